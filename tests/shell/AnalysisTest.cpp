// The spectrum's shaping and the overlay's outline of it, as pure functions on the shell's
// starting values (the shell test checks that the shell starts with them and passes its own).
#include <gtest/gtest.h>

#include <vector>

#include "Analysis.h"

namespace {

using analysis::kDefaultRampEnd;
using analysis::kDefaultRampStart;
using analysis::kDefaultVisualGain;

void rampAtDefaults(std::vector<float>& spectrum) {
  analysis::applyRamp(spectrum, kDefaultVisualGain, kDefaultRampStart, kDefaultRampEnd);
}

TEST(AnalysisRamp, FactorsRiseLinearlyFromFirstToLastBin) {
  // A power of two scales exactly, so value * 1024 is the factor itself.
  std::vector<float> spectrum(1024, 1.0f / 1024.0f);
  rampAtDefaults(spectrum);
  const struct {
    size_t bin;
    float factor;
  } cases[] = {{0, 2.5f},         {1, 2.546432f},     {511, 26.226784f},
               {512, 26.273216f}, {1022, 49.953568f}, {1023, 50.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(spectrum[c.bin] * 1024.0f, c.factor) << "bin " << c.bin;
  EXPECT_EQ(spectrum[0] * 1024.0f, 2.5f);
  EXPECT_EQ(spectrum[1023] * 1024.0f, 50.0f);
}

TEST(AnalysisRamp, ClampsAboveAtOne) {
  std::vector<float> spectrum(1024, 0.0f);
  spectrum[0] = 0.2f;
  spectrum[1] = 0.4f / 2.546432f;
  spectrum[1023] = 0.5f;
  rampAtDefaults(spectrum);
  EXPECT_EQ(spectrum[0], 0.5f);
  EXPECT_EQ(spectrum[1023], 1.0f);
  for (float v : spectrum) EXPECT_LE(v, 1.0f);

  spectrum.assign(1024, 0.4f);  // 0.4 * 2.5 rounds to exactly 1.0 and stays
  rampAtDefaults(spectrum);
  EXPECT_EQ(spectrum[0], 1.0f);
}

TEST(AnalysisRamp, EqualEndsGiveOneFactor) {
  std::vector<float> spectrum(1024, 1.0f / 1024.0f);
  analysis::applyRamp(spectrum, kDefaultVisualGain, 0.5f, 0.5f);
  for (float v : spectrum) ASSERT_EQ(v * 1024.0f, 25.0f);
}

TEST(AnalysisSpectrumPath, SpansTwiceTheWidthAlongTheBottom) {
  std::vector<float> spectrum(1024, 0.0f);
  cinder::Path2d path;
  analysis::buildSpectrumPath(path, spectrum, 1920.0f, 1080.0f);
  ASSERT_EQ(path.getNumPoints(), 1025u);
  EXPECT_EQ(path.getPoint(0), cinder::Vec2f(0.0f, 1080.0f));
  EXPECT_EQ(path.getPoint(1 + 511), cinder::Vec2f(1916.25f, 1079.0f));
  EXPECT_EQ(path.getPoint(1 + 512), cinder::Vec2f(1920.0f, 1079.0f));
  EXPECT_EQ(path.getPoint(1 + 1023), cinder::Vec2f(3836.25f, 1079.0f));

  spectrum[5] = 1.0f;
  analysis::buildSpectrumPath(path, spectrum, 1920.0f, 1080.0f);  // cleared first: new values
  ASSERT_EQ(path.getNumPoints(), 1025u);
  EXPECT_EQ(path.getPoint(1 + 5).y, -1.0f);
}

}  // namespace
