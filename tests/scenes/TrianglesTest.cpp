// The triangles scene without a window: starting positions, turning and easing of the bases.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SceneProbes.h"

namespace {

class TrianglesScene : public ::testing::Test {
 protected:
  // The fixture runs setup and then reset(3), so every test starts from three triangles at 0, 120
  // and 240 degrees, each with ratio 0.8.
  TrianglesScene() {
    scene.setup();
    scene.reset(3);
  }

  // Level exactly 1 in the low band: bins 0..203 at 1, bin 204 at 0 (the divisor is 204).
  void setLowLevelOne() {
    // Only bins 0..203 are written and the rest are left as they are, so callers clear the
    // spectrum first unless it is still all zero.
    for (size_t i = 0; i < 204; ++i) spectrum[i] = 1.0f;
  }

  std::vector<float> spectrum = std::vector<float>(1024, 0.0f);
  // The scene gets the vector's address, so values assigned to spectrum before update are the ones
  // it reads.
  Triangles scene{&spectrum, nullptr};
  TrianglesProbe probe{scene};
};

TEST_F(TrianglesScene, ResetSpacesTheTrianglesEvenlyFromZero) {
  struct Case {
    uint32_t count;
    std::vector<float> angles;
  };
  for (const Case& c :
       {Case{3, {0.0f, 120.0f, 240.0f}}, Case{4, {0.0f, 90.0f, 180.0f, 270.0f}}, Case{0, {}}}) {
    // A count of 0 must leave both the angles and the ratios empty.
    scene.reset(c.count);
    EXPECT_EQ(probe.angles(), c.angles);
    EXPECT_EQ(probe.ratios(), std::vector<float>(c.count, 0.8f));
  }
}

TEST_F(TrianglesScene, OneUpdateTurnsAndEasesByTheLevel) {
  struct Case {
    const char* name;
    bool lowLevelOne;
    float dt, velocity, morphSpeed;
    float angle0, ratio0;  // triangle 0 after one update from 0 degrees and 0.8
  };
  // With dt 1/80 and morph speed 7 the step is k = 0.0875. In silence the ratio eases towards
  // 0.75: 0.8 - 0.05 × 0.0875 = 0.795625. At level 1 it eases towards 1.8: 0.8 + 1.0 × 0.0875 =
  // 0.8875, and the angle moves 8000 × 1/80 = 100 degrees. With dt 0.5 the angle moves 4000
  // degrees, which wraps to 40, and -100 wraps to 260.
  const Case cases[] = {
      {"silence", false, 1.0f / 80.0f, 8000.0f, 7.0f, 0.0f, 0.795625f},
      {"level 1", true, 1.0f / 80.0f, 8000.0f, 7.0f, 100.0f, 0.8875f},
      {"k = 1 lands on the target", true, 0.5f, 8000.0f, 2.0f, 40.0f, 1.8f},
      {"k above 1 is held at 1", false, 1.0f, 8000.0f, 7.0f, 0.0f, 0.75f},
      {"negative morph speed holds the ratio", true, 1.0f / 80.0f, 8000.0f, -7.0f, 100.0f, 0.8f},
      {"negative velocity turns back, wrapped", true, 1.0f / 80.0f, -8000.0f, 7.0f, 260.0f, 0.8875f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spectrum.assign(1024, 0.0f);
    if (c.lowLevelOne) setLowLevelOne();
    probe.angularVelocity() = c.velocity;
    probe.ratioMorphSpeed() = c.morphSpeed;
    scene.reset(3);
    scene.update(c.dt);
    EXPECT_NEAR(probe.angles()[0], c.angle0, 1e-4);
    EXPECT_NEAR(probe.ratios()[0], c.ratio0, 5e-7);
    // The middle and high bands are silent: those triangles only ease towards 0.75.
    EXPECT_EQ(probe.angles()[1], 120.0f);
    EXPECT_EQ(probe.angles()[2], 240.0f);
  }
}

TEST_F(TrianglesScene, EachTriangleFollowsBandIModThree) {
  struct Case {
    size_t firstBin, lastBin;  // set to 1, the rest 0
    std::vector<bool> turns;   // of five triangles
  };
  // Triangles 0 and 3 follow the low band, 1 and 4 the middle band, and 2 the high band.
  const Case cases[] = {
      {0, 203, {true, false, false, true, false}},
      {307, 613, {false, true, false, false, true}},
      {716, 982, {false, false, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bins " << c.firstBin << ".." << c.lastBin);
    spectrum.assign(1024, 0.0f);
    for (size_t i = c.firstBin; i <= c.lastBin; ++i) spectrum[i] = 1.0f;
    scene.reset(5);
    const std::vector<float> before = probe.angles();
    scene.update(1.0f / 80.0f);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(probe.angles()[i] != before[i], c.turns[i]) << "triangle " << i;
      if (c.turns[i]) {
        EXPECT_NEAR(probe.ratios()[i], 0.8875f, 5e-7) << "triangle " << i;
      }
    }
  }
}

TEST_F(TrianglesScene, LongRunsKeepAnglesInOneTurnAndRatiosBounded) {
  setLowLevelOne();
  // Every thousandth step uses dt 5, which forces large turns and a step k above 1, so this checks
  // that angles wrap and ratios stay clamped.
  for (int i = 0; i < 100000; ++i) scene.update(i % 1000 == 0 ? 5.0f : 1.0f / 80.0f);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GE(probe.angles()[i], 0.0f);
    EXPECT_LT(probe.angles()[i], 360.0f);
    EXPECT_GE(probe.ratios()[i], 0.75f);
    // The upper bound 1.8 is the ratio target at level 1.
    EXPECT_LE(probe.ratios()[i], 1.8f + 1e-6f);
  }
}

TEST_F(TrianglesScene, PanelIsBuiltOnce) {
  std::vector<float> s(1024, 0.0f);
  Triangles unset(&s, nullptr);
  EXPECT_EQ(unset.getParams(), nullptr);
  const auto panel = scene.getParams();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->getTitle(), "Triangles");
  // Calling setup a second time must return the same panel, not build a new one.
  scene.setup();
  EXPECT_EQ(scene.getParams(), panel);
}

}  // namespace
