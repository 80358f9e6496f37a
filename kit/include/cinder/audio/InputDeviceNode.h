// Live input from a capture device. Enabling it starts the capture stream, disabling stops it
// (both at once, on the calling thread); disabled it gives silence. Its channel count is the
// device's input channel count unless the format gives one.
#pragma once

#include <memory>

#include "cinder/audio/Device.h"
#include "cinder/audio/Node.h"

namespace cinder::audio {

class InputDeviceNode : public InputNode {
 public:
  InputDeviceNode(const DeviceRef& device, const Format& format = Format());
  ~InputDeviceNode() override;
  const DeviceRef& getDevice() const { return mDevice; }
  bool isCapturing() const;  // the capture stream is open

  struct Capture;

 protected:
  void enableProcessing() override;
  void disableProcessing() override;
  void process(float* buffer, size_t frames) override;
  size_t ownChannelCount() const override;

 private:
  DeviceRef mDevice;
  std::unique_ptr<Capture> mCapture;
};

using InputDeviceNodeRef = std::shared_ptr<InputDeviceNode>;

}  // namespace cinder::audio
