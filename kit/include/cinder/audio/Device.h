// Audio devices as the system lists them: capture devices first, then output devices. The list
// is built on the first query and kept for the whole run. Main thread only, the getters of a
// Device included (a Device never changes once made).
//
// Channel counts are the driver's, 0..255. A driver that cannot say (SDL's dummy and disk
// drivers) reports 0 for its capture device, which therefore counts as no input.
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
  static const std::vector<DeviceRef>& getDevices();  // the same list on every call
  static DeviceRef getDefaultInput();                 // empty when there is none with input channels

  const std::string& getName() const { return mName; }  // the driver's name for it
  bool isCapture() const { return mCapture; }           // a capture device, else an output device
  size_t getNumInputChannels() const { return mCapture ? mChannels : 0; }  // 0 for output devices
  size_t getNumOutputChannels() const { return mCapture ? 0 : mChannels; }

  Device(std::string name, bool capture, size_t channels)
      : mName(std::move(name)), mCapture(capture), mChannels(channels) {}

 private:
  std::string mName;
  bool mCapture;
  size_t mChannels;
};

namespace testing {
// Replaces the device list and the default input for the rest of the run (or until called
// again), so that code can be tried with and without a capture device on any driver. A live
// input on a device the driver does not know stays silent. Main thread.
void setDeviceListForTesting(std::vector<DeviceRef> devices, DeviceRef defaultInput);
// Back to the driver's own list, built afresh on the next query.
void resetDeviceListForTesting();
}  // namespace testing

}  // namespace cinder::audio
