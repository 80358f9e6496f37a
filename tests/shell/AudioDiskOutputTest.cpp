// The program's whole graph through SDL's disk driver, a real output path without a sound card:
// the shell's own setupAudio builds it (the embedded track through the player, one gain to the
// output and one to the monitor) on an application object that has no window. What SDL writes
// must be the track decoded at the device rate, times 0.9, after the silence of the first
// blocks, and the monitor's spectrum must move with it.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "AudioTestSupport.h"
#include "Resources.h"
#include "VelmoApp.h"
#include "VelmoAppProbe.h"
#include "Wait.h"

using namespace cinder::audio;
using namespace velmo::testing;

namespace {

std::vector<float> readSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

size_t firstSound(const std::vector<float>& v, float scale) {
  for (size_t i = 0; i < v.size(); ++i)
    if (std::abs(v[i] * scale) > 1e-3f) return i;
  return v.size();
}

}  // namespace

TEST(AudioDiskOutput, WritesTheTrackAtNineTenthsAndTheSpectrumMoves) {
  const std::string written = scratch("disk-output.raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", written.c_str(), 1);
  VelmoApp app;
  VelmoAppProbe shell{app};
  shell.setupAudio();
  Context* ctx = Context::master();
  const size_t rate = ctx->getSampleRate();
  const size_t channels = ctx->getOutput()->getNumChannels();

  // SDL writes in real time. Wait until the spectrum, requested 80 times a second as the frames
  // do, has moved and SDL has written the two seconds compared below after the silence of the
  // first blocks, all of it before the player is switched off; 30 s at most.
  const size_t compared = 2 * rate * channels;
  std::optional<size_t> soundFrom;  // the first sounding sample, once SDL has written one
  size_t writtenSamples = 0;
  float loudest = 0.0f;
  waitUntil(
      [&] {
        for (float value : shell.monitor()->getMagnitudeSpectrum()) loudest = std::max(loudest, value);
        if (!soundFrom) {
          const std::vector<float> samples = readSamples(written);
          writtenSamples = samples.size();
          if (firstSound(samples, 1.0f) < samples.size()) soundFrom = firstSound(samples, 1.0f);
        } else {
          std::error_code unknown;
          const uintmax_t bytes = std::filesystem::file_size(written, unknown);
          if (!unknown) writtenSamples = size_t(bytes / sizeof(float));
        }
        return loudest > 0.01f && soundFrom && writtenSamples >= *soundFrom + compared;
      },
      std::chrono::seconds(30), std::chrono::microseconds(12500));
  shell.player()->disable();
  EXPECT_GT(loudest, 0.01f) << "the spectrum moves with the track";
  ASSERT_TRUE(soundFrom) << "no sound in the " << writtenSamples << " samples SDL wrote within 30 s";
  EXPECT_GE(writtenSamples, *soundFrom + compared)
      << "samples SDL wrote within 30 s, sound from " << *soundFrom;

  const std::vector<float> samples = readSamples(written);
  ASSERT_GT(samples.size(), rate * channels) << "SDL wrote at least a second";

  SourceFileRef reference = load(cinder::app::loadResource(RES_INIT_MP3), rate);
  std::vector<float> decoded(rate * 2 * reference->getNumChannels());
  decoded.resize(reference->read(decoded.data(), rate * 2) * reference->getNumChannels());
  const size_t start = firstSound(samples, 1.0f) / channels * channels;
  const size_t lead = firstSound(decoded, 0.9f) / channels * channels;
  ASSERT_LT(start, samples.size());
  ASSERT_GE(start, lead);
  const size_t offset = start - lead;
  const size_t compare = std::min(samples.size() - offset, decoded.size());
  ASSERT_GT(compare, rate * channels / 2) << "at least half a second to compare";
  size_t mismatches = 0;
  for (size_t i = 0; i < compare; ++i)
    if (std::abs(samples[offset + i] - 0.9f * decoded[i]) > 1e-6f) ++mismatches;
  EXPECT_EQ(mismatches, 0u) << "of " << compare << " samples, from sample " << offset;
}
