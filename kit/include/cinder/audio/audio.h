// The audio graph in one include: the context, devices, nodes and sources. Each header states
// its own thread rules; in short, the graph is built and changed on the main thread, enabling
// and disabling a node works from any thread, and the context's render thread pulls the graph.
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
inline Context* master() { return Context::master(); }  // main thread; see Context::master
}  // namespace cinder::audio
