// Audio devices as the system lists them: capture devices first, then output devices. The list
// is built on the first query and kept for the whole run. Main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace cinder::audio {

class Device;
using DeviceRef = std::shared_ptr<Device>;

class Device {
 public:
  static const std::vector<DeviceRef>& getDevices();
  static DeviceRef getDefaultInput();   // empty when there is none that can be used
  static DeviceRef getDefaultOutput();

  const std::string& getName() const { return mName; }
  bool isCapture() const { return mCapture; }
  size_t getNumInputChannels() const { return mCapture ? mChannels : 0; }   // 0 for output devices
  size_t getNumOutputChannels() const { return mCapture ? 0 : mChannels; }

  Device(std::string name, bool capture, size_t channels)
      : mName(std::move(name)), mCapture(capture), mChannels(channels) {}

 private:
  std::string mName;
  bool mCapture;
  size_t mChannels;
};

}  // namespace cinder::audio
