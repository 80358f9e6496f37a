// The audio graph: context, devices, nodes and sources.
#pragma once

#include "cinder/audio/Context.h"
#include "cinder/audio/Device.h"
#include "cinder/audio/FilePlayerNode.h"
#include "cinder/audio/GainNode.h"
#include "cinder/audio/InputDeviceNode.h"
#include "cinder/audio/MonitorSpectralNode.h"
#include "cinder/audio/Node.h"
#include "cinder/audio/OutputNode.h"
#include "cinder/audio/Source.h"

namespace cinder::audio {
inline Context* master() { return Context::master(); }
}  // namespace cinder::audio
