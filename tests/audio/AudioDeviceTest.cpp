// The default input, which is a capture device with channels or none, and a live input on a
// device with channels (put in place by the test), which captures only while enabled.
#include "AudioTestSupport.h"

using namespace cinder::audio;

// Only a capture device with at least one channel is returned as the default input; any other
// default, or none, gives a null pointer.
TEST(AudioDevices, TheDefaultInputIsACaptureDeviceWithChannels) {
  auto mic = std::make_shared<Device>("test microphone", true, 2);
  auto silent = std::make_shared<Device>("no channels", true, 0);  // as SDL's dummy and disk drivers report
  auto speakers = std::make_shared<Device>("test speakers", false, 2);
  struct Case {
    const char* what;
    DeviceRef defaultDevice;
    DeviceRef expected;
  } cases[] = {
      {"a capture device with channels", mic, mic},
      {"a capture device without channels", silent, nullptr},
      {"an output device", speakers, nullptr},
      {"none", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Every case installs the same three devices and changes only which is the default.
    cinder::audio::testing::setDeviceListForTesting({mic, silent, speakers}, c.defaultDevice);
    EXPECT_EQ(Device::getDefaultInput(), c.expected) << c.what;
  }
  // Puts back the real device list so later tests see the system's devices.
  cinder::audio::testing::resetDeviceListForTesting();
}

TEST(AudioDevices, ALiveInputCapturesOnlyWhileEnabled) {
  std::string captureName;
  // Takes the name of the last capture device the system lists; with none, the name stays empty.
  for (const DeviceRef& device : Device::getDevices())
    if (device->isCapture()) captureName = device->getName();
  // A fake two-channel device carrying a real capture device's name, so the input node opens that
  // device.
  auto capture = std::make_shared<Device>(captureName, true, 2);
  cinder::audio::testing::setDeviceListForTesting({capture, std::make_shared<Device>("speakers", false, 2)},
                                                  capture);
  ASSERT_EQ(Device::getDefaultInput(), capture);

  Context* ctx = Context::master();
  InputDeviceNodeRef input = ctx->createInputDeviceNode(Device::getDefaultInput());
  auto monitor = ctx->makeNode(new MonitorSpectralNode());
  input->connect(monitor);
  EXPECT_EQ(input->getNumChannels(), 2u);
  // Connecting does not enable an input node; it waits for enable, unlike the monitor.
  EXPECT_FALSE(input->isEnabled());
  EXPECT_FALSE(input->isCapturing());
  input->enable();
  EXPECT_TRUE(input->isCapturing()) << "the capture stream starts at once";
  input->disable();
  EXPECT_FALSE(input->isCapturing());

  // An empty list with no default gives no default input.
  cinder::audio::testing::setDeviceListForTesting({}, nullptr);
  EXPECT_FALSE(Device::getDefaultInput());
  cinder::audio::testing::resetDeviceListForTesting();
  EXPECT_FALSE(Device::getDevices().empty());
}
