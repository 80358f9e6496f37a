// The galaxy's arithmetic without a window: the random source, the turn per update, and the
// order of its setup's first failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "GalaxyProbe.h"
#include "Random.h"
#include "cinder/app/AppBasic.h"

namespace {

TEST(GalaxyRandomSource, OneOutputRoundedToFloatThenScaled) {
  std::mt19937 engine(214);
  UniformFloatDistribution dist(0.0f, 1.0f);
  // The first output of seed 214 is 207206517; the nearest float is 207206512 (spacing 16 there).
  EXPECT_EQ(dist(engine), 207206512.0f / 4294967296.0f);

  // Outputs from 2^32 - 128 up round to 2^32 and give exactly 1; the next lower ones give
  // 1 - 2^-24. Both occur in the stream often enough to be found by walking it.
  bool sawTop = false, sawBelowTop = false;
  for (uint64_t n = 0; n < (uint64_t{1} << 31) && !(sawTop && sawBelowTop); ++n) {
    const std::mt19937 before = engine;
    const uint32_t x = static_cast<uint32_t>(engine());
    if (x < 0xFFFFFF00u) continue;
    std::mt19937 replay = before;
    const float u = dist(replay);
    if (x >= 0xFFFFFF80u) {
      EXPECT_EQ(u, 1.0f) << x;
      sawTop = true;
    } else {
      EXPECT_EQ(u, 1.0f - 0x1p-24f) << x;
      sawBelowTop = true;
    }
  }
  EXPECT_TRUE(sawTop && sawBelowTop);
}

// A spectrum whose low band (bins 0..204, divided by 204) reads exactly `level` (0..1).
std::vector<float> lowBandAt(float level) {
  std::vector<float> spectrum(1024, 0.0f);
  for (size_t i = 0; i < 204; ++i) spectrum[i] = level;
  return spectrum;
}

struct TurnCase {
  const char* name;
  float level, dt, angularVelocity;
  float dy, dx;  // expected turn of one update, degrees
};

TEST(GalaxyUpdate, LevelTermPerUpdateAndAFifthAboutX) {
  const TurnCase cases[] = {
      {"silence turns 10 deg/s about Y, 2 about X", 0.0f, 1.0f, 10.0f, 10.0f, 2.0f},
      {"level alone, not scaled by dt", 0.5f, 0.0f, 10.0f, 5.0f, 1.0f},
      {"level and dt add", 0.5f, 0.5f, 10.0f, 10.0f, 2.0f},
      {"full level at 80 fps", 1.0f, 0.0125f, 10.0f, 10.0f + 10.0f * 0.0125f,
       (10.0f + 10.0f * 0.0125f) * 0.2f},
      {"no angular velocity, no turn", 1.0f, 0.5f, 0.0f, 0.0f, 0.0f},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> spectrum = lowBandAt(c.level);
    Galaxy galaxy(&spectrum, nullptr);
    GalaxyProbe probe{galaxy};
    probe.angularVelocity() = c.angularVelocity;
    probe.rotation() = cinder::Vec3f(0, 0, 0);
    galaxy.update(c.dt);
    EXPECT_EQ(probe.rotation().y, c.dy);
    EXPECT_EQ(probe.rotation().x, c.dx);
    EXPECT_EQ(probe.rotation().z, 0.0f);
  }
}

TEST(GalaxyUpdate, AnglesStayWithinATurn) {
  std::vector<float> spectrum = lowBandAt(0.5f);
  Galaxy galaxy(&spectrum, nullptr);
  GalaxyProbe probe{galaxy};
  probe.angularVelocity() = 10.0f;
  probe.rotation() = cinder::Vec3f(359.0f, 355.0f, 0.0f);
  galaxy.update(0.5f);  // 10 degrees about Y, 2 about X
  EXPECT_EQ(probe.rotation().y, 5.0f);
  EXPECT_EQ(probe.rotation().x, 1.0f);

  for (int i = 0; i < 999; ++i) galaxy.update(0.5f);
  EXPECT_EQ(probe.rotation().y, 275.0f);  // (355 + 10000) mod 360
  EXPECT_EQ(probe.rotation().x, 199.0f);  // (359 + 2000) mod 360
  EXPECT_EQ(probe.rotation().z, 0.0f);
}

TEST(GalaxyPanel, NoneBeforeSetup) {
  std::vector<float> spectrum(1024, 0.0f);
  Galaxy galaxy(&spectrum, nullptr);
  EXPECT_FALSE(galaxy.getParams());
}

}  // namespace
