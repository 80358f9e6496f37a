// The spectral monitor on synthetic blocks rendered by hand: what each request takes from the
// queue, the channel mean, the Hann window's sum, the smoothing, and non-finite input.
#include "AudioTestSupport.h"

using namespace cinder::audio;
using audiotest::BlockSource;

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kBin = 64;
constexpr float kSettled = 255.5f / 4096.0f;  // sum of the 512 Hann values / 2 / 2048

MonitorSpectralNode::Format monitorFormat() {
  MonitorSpectralNode::Format format;
  format.windowSize(512).fftSize(2048).windowType(WindowType::HANN);
  return format;
}

struct Rig {
  explicit Rig(size_t channels, float gain = 1.0f) {
    ctx = Context::master();
    source = ctx->makeNode(new BlockSource(channels));
    monitor = ctx->makeNode(new MonitorSpectralNode(monitorFormat()));
    auto gainNode = ctx->makeNode(new GainNode(gain));
    source->connect(gainNode)->connect(monitor);
  }
  // Sets every channel's block to fn(channel, frame) and renders it.
  template <typename Fn>
  void feed(Fn fn) {
    const size_t channels = source->getNumChannels();
    source->next.assign(channels * kBlock, 0.0f);
    for (size_t c = 0; c < channels; ++c)
      for (size_t i = 0; i < kBlock; ++i) source->next[c * kBlock + i] = fn(c, i);
    ctx->render(nullptr, kBlock);
  }
  void feedSine(float amplitude = 1.0f) {
    feed([&](size_t, size_t i) {
      return amplitude * float(std::sin(2.0 * std::numbers::pi * double(kBin * i) / 2048.0));
    });
  }
  void feedSilence() {
    feed([](size_t, size_t) { return 0.0f; });
  }
  Context* ctx;
  std::shared_ptr<BlockSource> source;
  MonitorSpectralNodeRef monitor;
};

}  // namespace

TEST(AudioMonitor, SineSettlesInItsBinHalfThenThreeQuarters) {
  Rig rig(2);
  EXPECT_EQ(rig.monitor->getNumChannels(), 2u);
  EXPECT_TRUE(rig.monitor->isEnabled()) << "a monitor enables itself when first connected";
  const std::vector<float> first = rig.monitor->getMagnitudeSpectrum();
  ASSERT_EQ(first.size(), 1024u);
  EXPECT_EQ(first[kBin], 0.0f) << "nothing waits yet: the zero window is used";

  rig.feedSine();
  EXPECT_NEAR(rig.monitor->getMagnitudeSpectrum()[kBin], 0.5f * kSettled, 1e-4f);
  rig.feedSine();
  EXPECT_NEAR(rig.monitor->getMagnitudeSpectrum()[kBin], 0.75f * kSettled, 1e-4f);
  for (int i = 0; i < 30; ++i) {
    rig.feedSine();
    rig.monitor->getMagnitudeSpectrum();
  }
  const std::vector<float>& settled = rig.monitor->getMagnitudeSpectrum();
  EXPECT_NEAR(settled[kBin], kSettled, 1e-4f);
  EXPECT_LT(settled[kBin + 8], 1e-3f * kSettled) << "a Hann window leaks little eight bins away";
}

TEST(AudioMonitor, ThroughTheAnalysisGainSettlesNearTwoThirds) {
  Rig rig(2, 10.9f);
  for (int i = 0; i < 40; ++i) {
    rig.feedSine();
    rig.monitor->getMagnitudeSpectrum();
  }
  EXPECT_NEAR(rig.monitor->getMagnitudeSpectrum()[kBin], 10.9f * kSettled, 1e-3f);
  EXPECT_NEAR(rig.monitor->getMagnitudeSpectrum()[kBin], 0.68f, 0.005f);
}

TEST(AudioMonitor, SilenceHalvesEveryValuePerRequest) {
  Rig rig(1);
  for (int i = 0; i < 40; ++i) {
    rig.feedSine();
    rig.monitor->getMagnitudeSpectrum();
  }
  std::vector<float> before = rig.monitor->getMagnitudeSpectrum();
  for (int request = 0; request < 3; ++request) {
    rig.feedSilence();
    const std::vector<float>& now = rig.monitor->getMagnitudeSpectrum();
    for (size_t k = 0; k < now.size(); ++k) ASSERT_EQ(now[k], 0.5f * before[k]) << "bin " << k;
    before = now;
  }
}

TEST(AudioMonitor, ABlockThatDoesNotFitIsDropped) {
  Rig rig(1);
  rig.feedSilence();
  rig.feedSilence();
  EXPECT_EQ(rig.monitor->getNumFramesQueued(), 1024u);
  rig.feedSine();  // the queue is full: this block never reaches the analysis
  EXPECT_EQ(rig.monitor->getNumFramesQueued(), 1024u);
  EXPECT_EQ(rig.monitor->getMagnitudeSpectrum()[kBin], 0.0f);
  EXPECT_EQ(rig.monitor->getMagnitudeSpectrum()[kBin], 0.0f);
  EXPECT_EQ(rig.monitor->getNumFramesQueued(), 0u);
}

TEST(AudioMonitor, FewerThanAWindowWaitingReusesTheLastWindow) {
  Rig rig(1);
  rig.feedSine();
  EXPECT_NEAR(rig.monitor->getMagnitudeSpectrum()[kBin], 0.5f * kSettled, 1e-4f);
  // A quarter block of silence waits; the request takes the sine window again.
  rig.source->next.assign(kBlock, 0.0f);
  rig.ctx->render(nullptr, 128);
  EXPECT_NEAR(rig.monitor->getMagnitudeSpectrum()[kBin], 0.75f * kSettled, 1e-4f);
  EXPECT_EQ(rig.monitor->getNumFramesQueued(), 128u);
}

TEST(AudioMonitor, ChannelsAreAveraged) {
  struct Case {
    const char* name;
    float left, right, expected;
  };
  for (const Case& c : {Case{"in phase", 1.0f, 1.0f, kSettled}, Case{"one side", 1.0f, 0.0f, 0.5f * kSettled},
                        Case{"opposite", 1.0f, -1.0f, 0.0f}}) {
    Rig rig(2);
    for (int i = 0; i < 40; ++i) {
      rig.feed([&](size_t channel, size_t frame) {
        return (channel == 0 ? c.left : c.right) *
               float(std::sin(2.0 * std::numbers::pi * double(kBin * frame) / 2048.0));
      });
      rig.monitor->getMagnitudeSpectrum();
    }
    EXPECT_NEAR(rig.monitor->getMagnitudeSpectrum()[kBin], c.expected, 1e-4f) << c.name;
  }
}

TEST(AudioMonitor, NonFiniteInputGivesZeroAndRecovers) {
  Rig rig(2);
  rig.feed([](size_t, size_t i) { return i == 100 ? std::nanf("") : (i == 200 ? INFINITY : 0.25f); });
  for (float value : rig.monitor->getMagnitudeSpectrum()) ASSERT_EQ(value, 0.0f);
  rig.feedSine();
  EXPECT_NEAR(rig.monitor->getMagnitudeSpectrum()[kBin], 0.5f * kSettled, 1e-4f);
}
