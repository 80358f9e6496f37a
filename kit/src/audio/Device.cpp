// The device list, built on the first query and kept; a test may put its own in place. Main
// thread only.
#include "cinder/audio/Device.h"

#include "AudioBackend.h"

namespace cinder::audio {

namespace {
struct DeviceList {
  bool built = false;
  std::vector<DeviceRef> devices;
  DeviceRef defaultInput;
};

DeviceList& deviceList() {
  static DeviceList list;
  if (!list.built) {
    list.devices = backend::enumerateDevices();
    list.defaultInput = backend::defaultCaptureDevice(list.devices);
    list.built = true;
  }
  return list;
}
}  // namespace

const std::vector<DeviceRef>& Device::getDevices() { return deviceList().devices; }

DeviceRef Device::getDefaultInput() {
  const DeviceRef& device = deviceList().defaultInput;
  // A capture device without channels has nothing to listen to.
  if (!device || device->getNumInputChannels() == 0) return nullptr;
  return device;
}

namespace testing {
void setDeviceListForTesting(std::vector<DeviceRef> devices, DeviceRef defaultInput) {
  DeviceList& list = deviceList();
  list.devices = std::move(devices);
  list.defaultInput = std::move(defaultInput);
}

void resetDeviceListForTesting() {
  DeviceList& list = deviceList();
  list.built = false;
}
}  // namespace testing

}  // namespace cinder::audio
