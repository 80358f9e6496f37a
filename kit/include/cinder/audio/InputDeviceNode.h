// Live input from a capture device, made by Context::createInputDeviceNode and disabled until
// enabled. Enabling it starts the capture stream, disabling stops it (both at once, on the
// calling thread, which may be any thread but the render thread); disabled, it gives silence.
// Its channel count is the device's input channel count (at most 8) unless the format gives
// one. The capture thread's frames reach the render thread through a lock-free queue; after a
// stall at most two blocks of them are kept, so the input never lags by more. Construction and
// the getters: main thread.
#pragma once

#include <memory>

#include "cinder/audio/Device.h"
#include "cinder/audio/Node.h"

namespace cinder::audio {

class InputDeviceNode : public InputNode {
 public:
  InputDeviceNode(const DeviceRef& device, const Format& format = Format());
  ~InputDeviceNode() override;
  bool isCapturing() const;  // the capture stream is open (the driver accepted it)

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
