// The band average every scene reads its levels through.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "Visualizer.h"

namespace {

// The smallest concrete scene: empty overrides, and the using-declaration makes the protected
// bands table readable by the tests.
class BareScene : public Visualizer {
 public:
  explicit BareScene(std::vector<float>* spectrum) : Visualizer(nullptr, spectrum) {}
  void activate() override {}
  void deactivate() override {}
  void update(float) override {}
  void draw() override {}

  using Visualizer::bands;
};

// One spectrum with the bandLevel expected for each of the three fixed bands.
struct BandCase {
  const char* name;
  std::vector<float> spectrum;
  float low, middle, high;
};

// A 1024-bin spectrum, silent except for the given bin.
std::vector<float> single(size_t bin, float value) {
  std::vector<float> s(1024, 0.0f);
  s[bin] = value;
  return s;
}

TEST(VisualizerBandLevel, FixedBandsOverKnownSpectra) {
  // From these cases the low band spans bins 0 to 204 (205 bins), the middle starts at 307 and
  // sums 308 bins, and the high ends at 983 and sums 268; bins 205 to 306 and from 984 up fall in
  // no band.
  const BandCase cases[] = {
      {"silence", std::vector<float>(1024, 0.0f), 0.0f, 0.0f, 0.0f},
      // The divisor is one less than the number of bins summed, so a full band exceeds 1.
      {"all ones", std::vector<float>(1024, 1.0f), 205.0f / 204.0f, 308.0f / 307.0f, 268.0f / 267.0f},
      {"bin 0", single(0, 0.6f), 0.6f / 204.0f, 0.0f, 0.0f},
      {"bin 204, last of low", single(204, 1.0f), 1.0f / 204.0f, 0.0f, 0.0f},
      {"bin 205, between bands", single(205, 1.0f), 0.0f, 0.0f, 0.0f},
      {"bin 306, between bands", single(306, 1.0f), 0.0f, 0.0f, 0.0f},
      {"bin 307, first of middle", single(307, 1.0f), 0.0f, 1.0f / 307.0f, 0.0f},
      {"bin 983, last of high", single(983, 1.0f), 0.0f, 0.0f, 1.0f / 267.0f},
      {"bin 984, above high", single(984, 1.0f), 0.0f, 0.0f, 0.0f},
  };
  for (const BandCase& c : cases) {
    // A fresh copy each case, since the scene takes a pointer it may read through, and the case
    // itself is const.
    std::vector<float> spectrum = c.spectrum;
    BareScene scene(&spectrum);
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(scene.bandLevel(scene.bands[0].first, scene.bands[0].second), c.low);
    EXPECT_FLOAT_EQ(scene.bandLevel(scene.bands[1].first, scene.bands[1].second), c.middle);
    EXPECT_FLOAT_EQ(scene.bandLevel(scene.bands[2].first, scene.bands[2].second), c.high);
  }
}

TEST(VisualizerBandLevel, ReversedFractionsGiveZero) {
  std::vector<float> spectrum(1024, 1.0f);
  BareScene scene(&spectrum);
  // A start fraction above the end must yield zero rather than a negative sum or an error.
  EXPECT_EQ(scene.bandLevel(0.5f, 0.25f), 0.0f);
}

TEST(VisualizerBandLevel, ReadsTheSpectrumAtTheMomentOfTheCall) {
  std::vector<float> spectrum(1024, 0.0f);
  BareScene scene(&spectrum);
  EXPECT_EQ(scene.bandLevel(0.0f, 0.2f), 0.0f);
  spectrum.assign(1024, 1.0f);
  EXPECT_FLOAT_EQ(scene.bandLevel(0.0f, 0.2f), 205.0f / 204.0f);
}

TEST(VisualizerBandLevel, ReadPastTheEndRaisesOutOfRange) {
  std::vector<float> spectrum(10, 1.0f);
  BareScene scene(&spectrum);
  // Ten bins make fraction 1.0 name a bin past the end; the test expects std::out_of_range rather
  // than a read outside the vector.
  EXPECT_THROW(scene.bandLevel(0.0f, 1.0f), std::out_of_range);
}

}  // namespace
