// The one contract between the portable audio graph and the device backend (SDL2 here):
// the default output device whose callback renders, the driver's device list, and capture
// streams. Internal to the kit.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cinder/audio/Device.h"

namespace cinder::audio::backend {

// Called on the device's own thread with room for `frames` interleaved frames.
using RenderFn = void (*)(void* user, float* interleaved, size_t frames);
// Called on the capture device's own thread with `frames` captured interleaved frames.
using CaptureFn = void (*)(void* user, const float* interleaved, size_t frames);

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;  // closes the device; the callback has returned after it
  virtual void start() = 0;
  size_t sampleRate = 0;  // Hz
  size_t channels = 0;
  size_t framesPerBlock = 0;  // the device's buffer
};

// Opens the default output device as 32-bit float at its own rate; raises std::runtime_error
// naming the driver and its reason.
std::unique_ptr<OutputDevice> openDefaultOutput(RenderFn render, void* user);

std::vector<DeviceRef> enumerateDevices();  // capture first, then output
// The driver's default capture device; the first capture device when the driver names none.
DeviceRef defaultCaptureDevice(const std::vector<DeviceRef>& devices);

class CaptureStream {
 public:
  virtual ~CaptureStream() = default;  // stops and closes; the callback has returned after it
};
// Starts capture on the device at that rate and channel count; empty when the driver refuses.
std::unique_ptr<CaptureStream> openCapture(const Device& device, size_t sampleRate, size_t channels,
                                           CaptureFn capture, void* user);

}  // namespace cinder::audio::backend
