// The spectral monitor on synthetic blocks rendered by hand: which frames each request takes from
// the queue, the channel mean, the Hann window's sum, the smoothing, and non-finite input.
#include "AudioTestSupport.h"

using namespace cinder::audio;
using namespace velmo::testing;

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kBin = 64;
constexpr float kSettled = 255.5f / 4096.0f;  // sum of the 512 Hann values / 2 / 2048

MonitorSpectralNode::Format monitorFormat() {
  MonitorSpectralNode::Format format;
  format.windowSize(512).fftSize(2048).windowType(WindowType::HANN);
  return format;
}

// The monitors' clock, in nanoseconds: still unless a test moves it, so that where a window
// falls depends on the frames rendered alone.
int64_t gNow = 0;

struct Rig {
  explicit Rig(size_t channels, float gain = 1.0f) {
    gNow = 0;
    cinder::audio::testing::setMonitorClockForTesting([] { return gNow; });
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

// Which frames a request analysed, told from the spectrum alone: every 512 frames of the stream
// (a "half" of a 1024-frame block) carry a tone of their own, starting in phase at the half's
// first frame, so a window that covers exactly one half shows one clean peak and a window across
// two halves shows two. Undoing the smoothing (out = 0.5 * previous + 0.5 * window) gives each
// request's own magnitudes.
struct HalvesStream {
  static constexpr size_t kHalf = 512;
  static constexpr size_t kTones = 40;  // distinct tones; the queue holds far fewer halves
  static size_t toneBin(size_t half) { return 16 + 24 * (half % kTones); }

  Rig rig{1};
  size_t written = 0;  // frames rendered so far
  std::vector<float> previous = std::vector<float>(1024, 0.0f);

  void render(size_t frames) {
    rig.source->next.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
      const size_t at = written + i;
      rig.source->next[i] =
          float(std::sin(2.0 * std::numbers::pi * double(toneBin(at / kHalf) * (at % kHalf)) / 2048.0));
    }
    rig.ctx->render(nullptr, frames);
    written += frames;
  }

  // The half the request analysed (its running index), or -1 when the window was not one half.
  long request() {
    const std::vector<float>& now = rig.monitor->getMagnitudeSpectrum();
    std::vector<size_t> loud;
    for (size_t tone = 0; tone < kTones; ++tone) {
      const size_t bin = toneBin(tone);
      if ((now[bin] - 0.5f * previous[bin]) / 0.5f > 0.05f * kSettled) loud.push_back(tone);
    }
    const size_t bin = loud.empty() ? 0 : toneBin(loud[0]);
    const float own = (now[bin] - 0.5f * previous[bin]) / 0.5f;
    previous = now;
    if (loud.size() != 1 || std::abs(own - kSettled) > 0.01f * kSettled) return -1;
    // The newest half with that tone that has been written whole.
    long half = long(written / kHalf) - 1;
    while (half >= 0 && size_t(half) % kTones != loud[0]) --half;
    return half;
  }
};

TEST(AudioMonitor, ABacklogIsSkippedToWithinOneBlockOfTheNewestThenReadInOrder) {
  HalvesStream stream;
  for (int block = 0; block < 5; ++block) stream.render(1024);  // 10 halves, more than the queue holds
  // The first window ends one block behind the newest frame; the next two follow on from it.
  EXPECT_EQ(stream.request(), 7);
  EXPECT_EQ(stream.request(), 8);
  EXPECT_EQ(stream.request(), 9);
  EXPECT_EQ(stream.request(), 9) << "nothing new: the last window again";
  stream.render(1024);
  EXPECT_EQ(stream.request(), 10);
  EXPECT_EQ(stream.request(), 11);
}

// Blocks arrive in lumps and requests at their own pace, both on one clock in frames (at 48 kHz,
// a request every 600 frames is 80 a second). Whatever the pace, no window trails the newest
// frame by more than a block and none goes backwards; while requests keep up (one per 512
// frames or more often), every half is analysed, in order.
TEST(AudioMonitor, WindowsStayWithinABlockAndMissNothingWhileRequestsKeepUp) {
  struct Case {
    size_t block, framesPerRequest;
    bool keepsUp;
  };
  for (const Case& c : {Case{1024, 512, true}, Case{1024, 300, true}, Case{1024, 480, true},
                        Case{256, 512, true}, Case{1024, 600, false}, Case{512, 900, false}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.block << "-frame blocks, a request every " << c.framesPerRequest << " frames");
    HalvesStream stream;
    long last = -1;
    size_t analysed = 0, requests = 0;
    constexpr size_t kFrames = 60 * HalvesStream::kHalf;
    size_t nextRequest = c.framesPerRequest;
    while (nextRequest <= kFrames) {
      if (stream.written + c.block <= nextRequest) {  // the block has been played by then
        stream.render(c.block);
        continue;
      }
      nextRequest += c.framesPerRequest;
      const long half = stream.request();
      ++requests;
      if (stream.written < HalvesStream::kHalf) continue;  // nothing yet: the zero window
      ASSERT_GE(half, 0) << "request " << requests << ": the window covered more than one half";
      ASSERT_GE(size_t(half + 1) * HalvesStream::kHalf + c.block, stream.written)
          << "request " << requests << ": half " << half << " trails the newest frame by more than a block";
      ASSERT_GE(half, last) << "request " << requests << " went backwards";
      if (half == last) continue;
      if (c.keepsUp) {
        ASSERT_EQ(half, last + 1) << "request " << requests << " skipped a half";
      }
      last = half;
      ++analysed;
    }
    // All but the newest block's, which no request has asked for yet.
    if (c.keepsUp) {
      EXPECT_GE(analysed + 2, stream.written / HalvesStream::kHalf);
    }
  }
}

// A 5 ms click (240 frames of 2 kHz) anywhere in the stream shows in some request's spectrum
// when 1024-frame blocks arrive in real time and requests come 80 times a second, with the clock
// following the sound. The requests cannot take every frame (80 x 512 of 48,000 a second): the
// ones they leave out must be spread thin between the windows, never a whole click's worth.
TEST(AudioMonitor, AClickAnywhereShowsAtEightyRequestsASecond) {
  constexpr size_t kBlockFrames = 1024, kClickFrames = 240, kClickBin = 85;  // 2 kHz at 48 kHz
  for (size_t offset = 0; offset < 3 * kBlockFrames; offset += 61) {
    Rig rig(1);
    const size_t rate = rig.ctx->getSampleRate();
    const size_t framesPerRequest = rate / 80, click = 8 * kBlockFrames + offset;
    const size_t firstRequest = (offset * 7) % framesPerRequest;  // requests fall anywhere in a block
    SCOPED_TRACE(::testing::Message() << "click at frame " << click << ", first request at " << firstRequest);
    std::vector<float> previous(1024, 0.0f);
    float loudest = 0.0f;
    size_t rendered = 0;
    for (size_t request = firstRequest; request < click + 3 * kBlockFrames; request += framesPerRequest) {
      // Every block due by the request's time, each rendered at the moment its sound begins.
      while (rendered <= request) {
        rig.source->next.resize(kBlockFrames);
        for (size_t i = 0; i < kBlockFrames; ++i) {
          const size_t at = rendered + i;
          rig.source->next[i] =
              at >= click && at < click + kClickFrames
                  ? 0.9f * float(std::sin(2.0 * std::numbers::pi * 2000.0 * double(at) / double(rate)))
                  : 0.0f;
        }
        gNow = int64_t(double(rendered) * 1e9 / double(rate));
        rig.ctx->render(nullptr, kBlockFrames);
        rendered += kBlockFrames;
      }
      gNow = int64_t(double(request) * 1e9 / double(rate));
      const std::vector<float>& now = rig.monitor->getMagnitudeSpectrum();
      loudest = std::max(loudest, (now[kClickBin] - 0.5f * previous[kClickBin]) / 0.5f);
      previous = now;
    }
    // Whole in a window the click gives some 0.04 in its bin; a glimpse at a window's edge
    // gives more than 1e-3 here, and 2.5e-4 already lifts the program's overlay (through the
    // analysis gain of 10.9 and the ramp's 6.4 at this bin) by more than ten pixels. A click
    // left out whole gives under 1e-4.
    EXPECT_GT(loudest, 2.5e-4f);
  }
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
