// Live input from a capture device. Enabling it starts the capture stream, disabling stops it;
// disabled it gives silence.
#pragma once

#include "cinder/audio/Device.h"
#include "cinder/audio/Node.h"

namespace cinder::audio {

class InputDeviceNode : public InputNode {
 public:
  InputDeviceNode(const DeviceRef& device, const Format& format = Format());
  ~InputDeviceNode() override;
  const DeviceRef& getDevice() const;
};

using InputDeviceNodeRef = std::shared_ptr<InputDeviceNode>;

}  // namespace cinder::audio
