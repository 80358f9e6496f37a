// The device list on SDL's dummy driver, which lists one capture and one output device and
// cannot say how many channels either has: capture devices first, a capture device without
// channels is no input, and a live input on a device with channels (put in place by the test)
// captures only while enabled.
#include "AudioTestSupport.h"

using namespace cinder::audio;

TEST(AudioDevices, CaptureDevicesComeFirstAndTheDummyCaptureDeviceIsNoInput) {
  const std::vector<DeviceRef>& devices = Device::getDevices();
  size_t captures = 0, outputs = 0;
  for (const DeviceRef& device : devices) {
    if (device->isCapture()) {
      EXPECT_EQ(outputs, 0u) << "capture device '" << device->getName() << "' listed after an output device";
      EXPECT_EQ(device->getNumInputChannels(), 0u)
          << "the dummy driver gives no channel count for '" << device->getName() << "'";
      EXPECT_EQ(device->getNumOutputChannels(), 0u) << "a capture device has no output channels";
      ++captures;
    } else {
      ++outputs;
    }
  }
  EXPECT_GE(captures, 1u) << "the dummy driver lists a capture device";
  EXPECT_GE(outputs, 1u) << "the dummy driver lists an output device";
  EXPECT_EQ(&Device::getDevices(), &devices) << "built once and kept";
  EXPECT_FALSE(Device::getDefaultInput()) << "a capture device without channels is no usable input";
}

TEST(AudioDevices, ALiveInputCapturesOnlyWhileEnabled) {
  std::string captureName;
  for (const DeviceRef& device : Device::getDevices())
    if (device->isCapture()) captureName = device->getName();
  auto capture = std::make_shared<Device>(captureName, true, 2);
  cinder::audio::testing::setDeviceListForTesting({capture, std::make_shared<Device>("speakers", false, 2)},
                                                  capture);
  ASSERT_EQ(Device::getDefaultInput(), capture);

  Context* ctx = Context::master();
  InputDeviceNodeRef input = ctx->createInputDeviceNode(Device::getDefaultInput());
  auto monitor = ctx->makeNode(new MonitorSpectralNode());
  input->connect(monitor);
  EXPECT_EQ(input->getNumChannels(), 2u);
  EXPECT_FALSE(input->isEnabled());
  EXPECT_FALSE(input->isCapturing());
  input->enable();
  EXPECT_TRUE(input->isCapturing()) << "the capture stream starts at once";
  input->disable();
  EXPECT_FALSE(input->isCapturing());

  cinder::audio::testing::setDeviceListForTesting({}, nullptr);
  EXPECT_FALSE(Device::getDefaultInput());
  cinder::audio::testing::resetDeviceListForTesting();
  EXPECT_FALSE(Device::getDevices().empty());
}
