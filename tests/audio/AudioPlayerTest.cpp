// The file player and the graph around it, rendered by hand on the dummy driver: playing once
// to the end, the space-bar toggle after the end, start from frame 0, replacing the source
// (the old one playing on until the new one is ready, unless paused), and sources of another
// rate or channel count.
#include "AudioTestSupport.h"

using namespace cinder::audio;
using namespace velmo::testing;

namespace {

constexpr size_t kBlock = 512;

// A mono or stereo ramp: frame i of channel c holds (i + 1) / 100000 (negated on the right),
// so every frame tells where it came from.
std::string writeRamp(const std::string& name, size_t frames, size_t channels, size_t rate) {
  std::vector<float> samples(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels; ++c)
      samples[i * channels + c] = float(i + 1) / 100000.0f * (c == 1 ? -1.0f : 1.0f);
  const std::string path = scratch(name);
  writeWav(path, uint32_t(rate), uint16_t(channels), samples, true);
  return path;
}

struct Graph {
  Graph(const std::string& path, float gain = 1.0f) {
    ctx = Context::master();
    player = ctx->makeNode(new FilePlayerNode(load(cinder::loadFile(path), ctx->getSampleRate())));
    auto out = ctx->makeNode(new GainNode(gain));
    monitor = ctx->makeNode(new MonitorSpectralNode());
    auto analysis = ctx->makeNode(new GainNode(gain));
    player->connect(out)->connect(ctx->getOutput());
    player->connect(analysis)->connect(monitor);
  }
  // The output node keeps every graph ever connected to it: a finished test's player is
  // silenced so that it does not sound in the next test.
  ~Graph() { player->disable(); }
  void waitQueued(size_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (player->getNumFramesQueued() < frames && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(player->getNumFramesQueued(), frames) << "the read thread did not decode ahead";
  }
  std::vector<float> block() {
    std::vector<float> out(kBlock * 2);
    ctx->render(out.data(), kBlock);
    return out;
  }
  Context* ctx;
  FilePlayerNodeRef player;
  MonitorSpectralNodeRef monitor;
};

float rampAt(size_t frame) { return float(frame + 1) / 100000.0f; }

bool silent(const std::vector<float>& block) {
  return std::all_of(block.begin(), block.end(), [](float s) { return s == 0.0f; });
}

}  // namespace

TEST(AudioPlayer, PlaysOnceThenStaysSilentUntilStarted) {
  const size_t rate = Context::master()->getSampleRate();
  Graph graph(writeRamp("once.wav", 3 * kBlock + 100, 2, rate));
  EXPECT_FALSE(graph.player->isEnabled()) << "an input node waits to be enabled";
  graph.waitQueued(3 * kBlock + 100);
  EXPECT_TRUE(silent(graph.block())) << "disabled: silence";
  EXPECT_EQ(graph.player->getReadPosition(), 0u);

  graph.player->enable();
  for (size_t b = 0; b < 3; ++b) {
    const std::vector<float> out = graph.block();
    ASSERT_EQ(out[0], rampAt(b * kBlock));
    ASSERT_EQ(out[1], -rampAt(b * kBlock));
    ASSERT_EQ(out[2 * (kBlock - 1)], rampAt(b * kBlock + kBlock - 1));
  }
  std::vector<float> last = graph.block();
  EXPECT_EQ(last[2 * 99], rampAt(3 * kBlock + 99));
  EXPECT_EQ(last[2 * 100], 0.0f);
  EXPECT_FALSE(graph.player->isEnabled()) << "the end disables it";
  EXPECT_TRUE(graph.player->isEof());

  graph.player->enable();  // the space bar after the end
  EXPECT_FALSE(graph.player->isEof());
  EXPECT_TRUE(silent(graph.block()));
  EXPECT_FALSE(graph.player->isEnabled()) << "still at the end: off again within one block";

  graph.player->start();
  graph.waitQueued(kBlock);
  EXPECT_TRUE(graph.player->isEnabled());
  const std::vector<float> again = graph.block();
  EXPECT_EQ(again[0], rampAt(0)) << "start plays from frame 0";
  EXPECT_EQ(graph.player->getReadPosition(), kBlock);
}

TEST(AudioPlayer, DisabledKeepsItsPosition) {
  Graph graph(writeRamp("pause.wav", 8 * kBlock, 2, Context::master()->getSampleRate()));
  graph.waitQueued(8 * kBlock);
  graph.player->enable();
  graph.block();
  graph.player->disable();
  EXPECT_TRUE(silent(graph.block()));
  graph.player->enable();
  EXPECT_EQ(graph.block()[0], rampAt(kBlock));
}

TEST(AudioPlayer, ANewSourceBeginsAtStartAndTheOldPlaysOnUntilItIsReady) {
  const size_t rate = Context::master()->getSampleRate();
  const size_t otherRate = rate == 44100 ? 48000 : 44100;
  Graph graph(writeRamp("first.wav", 8 * kBlock, 2, rate));
  graph.waitQueued(8 * kBlock);
  graph.player->enable();
  graph.block();
  graph.block();

  // The second file is mono and at another rate: converted, and mono spread to both channels.
  const std::string second = writeRamp("second-mono.wav", 48000, 1, otherRate);
  graph.player->setSourceFile(load(cinder::loadFile(second), 0));
  EXPECT_EQ(graph.player->getReadPosition(), 2 * kBlock) << "replacing the source does not move the position";
  EXPECT_EQ(graph.player->getSourceFile()->getSampleRate(), rate);
  EXPECT_EQ(graph.player->getNumChannels(), 1u);
  EXPECT_EQ(graph.monitor->getNumChannels(), 1u) << "the graph follows the new channel count";
  EXPECT_TRUE(graph.player->isEnabled()) << "enabled before, enabled after";
  // Until a start, what is queued of the old source plays on (as the left channel: the player
  // is mono now), and nothing of the new one.
  EXPECT_EQ(graph.block()[0], rampAt(2 * kBlock));
  EXPECT_EQ(graph.player->getReadPosition(), 2 * kBlock);

  graph.player->start();
  EXPECT_EQ(graph.player->getReadPosition(), 0u);
  // The old source goes on until the new one's first frames are ready, then the new one
  // follows from its first frame, with no silence between (the read thread may be quicker than
  // the first block).
  std::vector<float> out = graph.block();
  for (size_t oldFrame = 3 * kBlock; out[0] == rampAt(oldFrame); oldFrame += kBlock) {
    ASSERT_FALSE(silent(out));
    graph.waitQueued(kBlock);  // the new source's frames: none while the old one plays on
    out = graph.block();
  }
  EXPECT_EQ(out[0], out[1]) << "mono reaches both channels";
  EXPECT_NEAR(out[0], rampAt(0) * float(double(rate) / double(otherRate)), 2e-5f)
      << "the new source's first frame";
  EXPECT_NEAR(out[2 * 10], rampAt(10) * float(double(otherRate) / double(rate)), 2e-5f);
  EXPECT_EQ(graph.player->getReadPosition(), kBlock);
}

TEST(AudioPlayer, ANewSourceWhilePausedDropsWhatWasQueuedOfTheOld) {
  const size_t rate = Context::master()->getSampleRate();
  Graph graph(writeRamp("paused-first.wav", 8 * kBlock, 2, rate));
  graph.waitQueued(8 * kBlock);
  graph.player->enable();
  graph.block();
  graph.player->disable();
  graph.player->setSourceFile(load(cinder::loadFile(writeRamp("paused-second.wav", 4 * kBlock, 1, rate)), 0));
  graph.player->enable();  // as a drop does: enable, then start
  EXPECT_TRUE(silent(graph.block())) << "the old source does not come back";
  graph.player->start();
  const std::vector<float> first = renderUntilSound(graph.ctx, kBlock);
  EXPECT_EQ(first[0], rampAt(0)) << "the new source, not what was left of the old";
  EXPECT_EQ(first[0], first[1]);
}

TEST(AudioPlayer, ConvertsAnotherRateToTheDeviceRateAtItsPitch) {
  Context* ctx = Context::master();
  const std::string path = scratch("tone-22050.wav");
  writeWav(path, 22050, 2, sine(441.0, 22050, 22050, 2));
  Graph graph(writeRamp("before-tone.wav", kBlock, 2, ctx->getSampleRate()));
  graph.player->setSourceFile(load(cinder::loadFile(path), 0));
  graph.player->start();
  std::vector<float> left;
  left.reserve(ctx->getSampleRate() / 2);
  graph.waitQueued(20 * kBlock);
  for (int b = 0; b < 20; ++b) {
    const std::vector<float> out = graph.block();
    for (size_t i = 0; i < kBlock; ++i) left.push_back(out[2 * i]);
  }
  EXPECT_NEAR(frequencyOf(left, double(ctx->getSampleRate())), 441.0, 1.0);
}

TEST(AudioPlayer, SixChannelsReachTheStereoOutputAndTheMonitorAsSound) {
  const std::string path = scratch("six.flac");
  run("ffmpeg -y -loglevel error -f lavfi -i 'sine=frequency=750:sample_rate=48000:duration=2' -af "
      "'volume=4,aformat=channel_layouts=5.1' -c:a flac '" +
      path + "'");
  Graph graph(path, 10.9f);
  EXPECT_EQ(graph.player->getNumChannels(), 2u);
  graph.waitQueued(8 * kBlock);
  graph.player->enable();
  float peak = 0.0f;
  for (int b = 0; b < 8; ++b)
    for (float s : graph.block()) {
      ASSERT_TRUE(std::isfinite(s));
      peak = std::max(peak, std::abs(s));
    }
  EXPECT_GT(peak, 0.5f);
  const std::vector<float>& spectrum = graph.monitor->getMagnitudeSpectrum();
  const size_t bin = size_t(std::lround(750.0 * 2048.0 / double(graph.ctx->getSampleRate())));
  EXPECT_GT(spectrum[bin], 10.0f * spectrum[bin + 30]) << "the tone, not noise";
}
