// Measures what the visualiser's scenes would see of a track: decodes it with the kit's reader
// at 48 kHz, feeds consecutive 512-frame blocks through the shell's analysis gain into a
// spectral monitor of the shell's format with the context disabled, requests one spectrum per
// block, and shapes it with the shell's ramp at its default settings. Prints, per second, the
// mean of each band as the scenes compute it (the shell's bands and band level), the peak of
// the low band, and the share of bins at 1.0 (mean and peak within the second); then a summary
// over the whole track. The levels, formats, ramp and bands come from app/Analysis.h, so the
// figures follow the program. Main thread only. Run with SDL_AUDIODRIVER=dummy.
//   track-levels <track> [--quiet]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Analysis.h"
#include "BlockSource.h"
#include "cinder/DataSource.h"
#include "cinder/audio/audio.h"

using namespace cinder::audio;

namespace {

constexpr size_t kRate = 48000;
constexpr size_t kBlock = 512;

struct Second {
  double band[3] = {0, 0, 0};
  double lowPeak = 0, satMean = 0, satPeak = 0;
  size_t windows = 0;
};

// One block's spectrum, shaped by the shell's ramp, added to its second.
void addWindow(Second& s, std::vector<float>& processed) {
  analysis::applyRamp(processed, analysis::kDefaultVisualGain, analysis::kDefaultRampStart,
                      analysis::kDefaultRampEnd);
  const size_t bins = processed.size();
  const auto saturated = size_t(std::count(processed.begin(), processed.end(), 1.0f));
  for (int b = 0; b < 3; ++b) {
    const double mean = analysis::bandLevel(processed, analysis::kBands[b].first, analysis::kBands[b].second);
    s.band[b] += mean;
    if (b == 0) s.lowPeak = std::max(s.lowPeak, mean);
  }
  const double share = double(saturated) / double(bins);
  s.satMean += share;
  s.satPeak = std::max(s.satPeak, share);
  ++s.windows;
}

// The track block by block through the shell's analysis gain into its monitor, one spectrum a
// block; the sums per second.
std::vector<Second> analyse(const SourceFileRef& source, size_t channels) {
  Context* ctx = Context::master();
  if (ctx->isEnabled()) ctx->disable();
  auto feed = ctx->makeNode(new velmo::BlockSource(channels));
  auto gain = ctx->makeNode(new GainNode(analysis::kAnalysisGain, analysis::nodeFormat()));
  auto monitor = ctx->makeNode(new MonitorSpectralNode(analysis::monitorFormat()));
  feed->connect(gain)->connect(monitor);

  std::vector<float> interleaved(kBlock * channels), processed;
  std::vector<Second> seconds;
  for (size_t block = 0;; ++block) {
    const size_t n = source->read(interleaved.data(), kBlock);
    if (n == 0) break;
    feed->next.assign(kBlock * channels, 0.0f);
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < channels; ++c) feed->next[c * kBlock + i] = interleaved[i * channels + c];
    ctx->render(nullptr, kBlock);
    processed = monitor->getMagnitudeSpectrum();
    const size_t second = block * kBlock / kRate;
    if (seconds.size() <= second) seconds.resize(second + 1);
    addWindow(seconds[second], processed);
  }
  return seconds;
}

// Turns each second's sums into means, prints them unless quiet, and then the summary.
void report(const char* track, std::vector<Second>& seconds, size_t channels, bool quiet) {
  if (!quiet) std::printf("  s    low   mid  high  lowpk  sat%%  satpk%%\n");
  double total[3] = {0, 0, 0}, satTotal = 0;
  size_t counted = 0, inLow = 0, inMid = 0, inHigh = 0, lowOver = 0, quietSeconds = 0, beatSat = 0;
  for (size_t t = 0; t < seconds.size(); ++t) {
    Second& s = seconds[t];
    if (s.windows == 0) continue;
    for (double& b : s.band) b /= double(s.windows);
    s.satMean /= double(s.windows);
    if (!quiet)
      std::printf("%3zu  %5.3f %5.3f %5.3f  %5.3f %5.1f %6.1f\n", t, s.band[0], s.band[1], s.band[2],
                  s.lowPeak, 100 * s.satMean, 100 * s.satPeak);
    for (int b = 0; b < 3; ++b) total[b] += s.band[b];
    satTotal += s.satMean;
    ++counted;
    inLow += s.band[0] >= 0.2 && s.band[0] <= 0.8;
    lowOver += s.band[0] > 0.8;
    inMid += s.band[1] >= 0.1 && s.band[1] <= 0.6;
    inHigh += s.band[2] >= 0.1 && s.band[2] <= 0.6;
    quietSeconds += s.band[0] < 0.05 && s.band[1] < 0.05 && s.band[2] < 0.05;
    beatSat += s.satPeak >= 0.05;
  }
  const double n = double(std::max<size_t>(counted, 1));
  std::printf("track %s: %zu s at %zu Hz, %zu channel(s)\n", track, counted, kRate, channels);
  std::printf("mean  low %.3f  mid %.3f  high %.3f  saturated %.1f%%\n", total[0] / n, total[1] / n,
              total[2] / n, 100 * satTotal / n);
  std::printf(
      "seconds in range: low 0.2-0.8 %zu (%.0f%%), low above 0.8 %zu, mid 0.1-0.6 %zu (%.0f%%), "
      "high 0.1-0.6 %zu (%.0f%%)\n",
      inLow, 100 * inLow / n, lowOver, inMid, 100 * inMid / n, inHigh, 100 * inHigh / n);
  std::printf("seconds with a peak of >=5%% bins at 1.0: %zu (%.0f%%); near-silent seconds: %zu\n", beatSat,
              100 * beatSat / n, quietSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <track> [--quiet]\n", argv[0]);
    return 2;
  }
  const bool quiet = argc > 2 && std::strcmp(argv[2], "--quiet") == 0;
  try {
    SourceFileRef source = load(cinder::loadFile(argv[1]), kRate);
    const size_t channels = source->getNumChannels();
    std::vector<Second> seconds = analyse(source, channels);
    report(argv[1], seconds, channels, quiet);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "track-levels: %s\n", e.what());
    return 1;
  }
  return 0;
}
