// The fractal tree scene without a window: growth, countdown, hues and the ring's turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "SceneProbes.h"
#include "cinder/app/AppBasic.h"

namespace {

using namespace velmo::testing;

constexpr float kHeight = 1080.0f;

class TreeScene : public ::testing::Test {
 protected:
  // Each test starts from a set-up tree with its panel.
  TreeScene() { tree.setup(); }

  // Level exactly 1 in the low band: bins 0..203 at 1, bin 204 at 0 (the divisor is 204).
  void setLowLevelOne() {
    // The low band is bins 0..204 divided by 204, so 204 ones give exactly 1.
    spectrum.assign(1024, 0.0f);
    for (size_t i = 0; i < 204; ++i) spectrum[i] = 1.0f;
  }

  // The kit's application object without a window: activation and the countdown read the
  // window's height through it (0 here; the ring's geometry is tested at a given height).
  cinder::app::AppBasic app;
  std::vector<float> spectrum = std::vector<float>(1024, 0.0f);
  Tree tree{&spectrum, nullptr};
  TreeProbe probe{tree};
};

TEST_F(TreeScene, FirstRegenerationTakesTheFirstThirteenOutputsOfItsOwnEngine) {
  // Another scene's draws must not shift this one's: a second tree has its own engine.
  std::vector<float> otherSpectrum(1024, 0.0f);
  // Another tree regenerated twice; if engines were shared this tree's draws would start later.
  Tree other(&otherSpectrum, nullptr);
  other.setup();
  TreeProbe(other).regenerate(kHeight);
  TreeProbe(other).regenerate(kHeight);

  probe.regenerate(kHeight);
  // 13 draws for the first regeneration plus the first of the next.
  const std::vector<float> u = referenceDraws(14);
  ASSERT_EQ(probe.trees().size(), 3u);
  size_t next = 0;
  for (const TreeShape& shape : probe.trees()) {
    ASSERT_EQ(shape.branches.size(), 2u);
    for (const Branch& branch : shape.branches) {
      // Draws run tree by tree and branch by branch, length factor then angle: 12 in all, then
      // u[12] is the hue.
      const float lengthFactor = u[next++], angle = u[next++];
      EXPECT_FLOAT_EQ(branch.lengthFactor, 0.5f + lengthFactor * 0.3f);
      const double a = -72.0 + angle * 144.0;
      // The rotation is stored as cos, -sin, sin, cos of the branch angle.
      EXPECT_NEAR(branch.rotation[0], std::cos(a), 1e-4);
      EXPECT_NEAR(branch.rotation[1], -std::sin(a), 1e-4);
      EXPECT_NEAR(branch.rotation[2], std::sin(a), 1e-4);
      EXPECT_NEAR(branch.rotation[3], std::cos(a), 1e-4);
    }
  }
  EXPECT_EQ(probe.hue1(), u[12]);

  // Exactly 13 draws: the next regeneration starts at output 14.
  probe.regenerate(kHeight);
  EXPECT_FLOAT_EQ(probe.trees()[0].branches[0].lengthFactor, 0.5f + u[13] * 0.3f);
}

TEST_F(TreeScene, TrunksFormAnEvenRingTurnedCounterClockwise) {
  probe.regenerate(kHeight);
  const auto& trees = probe.trees();
  ASSERT_EQ(trees.size(), 3u);
  // At 1080 the trunk runs from 648 to 378.
  EXPECT_EQ(trees[0].trunkStart, cinder::Vec2f(0.0f, 0.6f * kHeight));
  EXPECT_EQ(trees[0].trunkEnd, cinder::Vec2f(0.0f, 0.35f * kHeight));

  // Turned by 2 pi / 3 in the y-down plane: the bottom trunk moves to the upper right.
  for (size_t i = 1; i < 3; ++i) {
    // Tree 1 at t = 2 pi / 3 starts near (561.2, -324).
    const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / 3.0;
    for (auto [got, y] :
         {std::pair{trees[i].trunkStart, 0.6 * kHeight}, {trees[i].trunkEnd, 0.35 * kHeight}}) {
      EXPECT_NEAR(got.x, y * std::sin(t), 1e-3) << "tree " << i;
      EXPECT_NEAR(got.y, y * std::cos(t), 1e-3) << "tree " << i;
    }
  }
  EXPECT_GT(trees[1].trunkStart.x, 0.0f);
  EXPECT_LT(trees[1].trunkStart.y, 0.0f);
  EXPECT_NE(trees[0].branches[0].lengthFactor, trees[1].branches[0].lengthFactor);
}

TEST_F(TreeScene, RegenerationFollowsTheCountsOfTheMoment) {
  struct Case {
    int32_t trees, branches;
    // Draws are trees * branches * 2 + 1: 5 trees of 2 give 21. With no trees the hue is still
    // drawn.
    size_t draws;  // engine outputs taken: two per branch, one hue
  };
  for (const Case c : {Case{3, 0, 1}, Case{5, 2, 21}, Case{1, 3, 7}, Case{0, 2, 1}}) {
    SCOPED_TRACE(testing::Message() << c.trees << " trees, " << c.branches << " branches");
    std::vector<float> s(1024, 0.0f);
    Tree fresh(&s, nullptr);
    fresh.setup();
    TreeProbe p{fresh};
    p.treeCount() = c.trees;
    p.branchCount() = c.branches;
    p.regenerate(kHeight);
    ASSERT_EQ(p.trees().size(), static_cast<size_t>(c.trees));
    for (const TreeShape& shape : p.trees())
      EXPECT_EQ(shape.branches.size(), static_cast<size_t>(c.branches));
    // hue1 is the regeneration's last draw.
    EXPECT_EQ(p.hue1(), referenceDraws(c.draws).back());
    if (c.trees > 1) {
      const double t = 2.0 * std::numbers::pi / c.trees;
      EXPECT_NEAR(p.trees()[1].trunkEnd.x, 0.35 * kHeight * std::sin(t), 1e-3);
    }
  }
}

TEST(TreeHues, BackgroundHueIsHalfATurnOn) {
  // Half a turn on, wrapped into the unit turn: 1.0 and 0.0 both give 0.5.
  EXPECT_EQ(TreeProbe::oppositeHue(0.25f), 0.75f);
  EXPECT_EQ(TreeProbe::oppositeHue(0.75f), 0.25f);
  EXPECT_EQ(TreeProbe::oppositeHue(1.0f), 0.5f);
  EXPECT_EQ(TreeProbe::oppositeHue(0.0f), 0.5f);
}

TEST_F(TreeScene, HuesStayInAUnitTurnAndHalfATurnApart) {
  setLowLevelOne();
  tree.activate();
  std::minstd_rand frames(7);
  for (int i = 0; i < 2000; ++i) {
    // dt varies between 0.005 and 0.0347 s, from a fixed seed so failures repeat.
    const float dt = 0.005f + 0.03f * static_cast<float>(frames() % 100) / 100.0f;
    tree.update(dt);
    ASSERT_GE(probe.hue1(), 0.0f);
    ASSERT_LT(probe.hue1(), 1.0f);
    ASSERT_GE(probe.hue2(), 0.0f);
    ASSERT_LT(probe.hue2(), 1.0f);
    // Distance around the circle: 0.9 and 0.4 are 0.5 apart, and so are 0.95 and 0.45.
    const float apart = std::fabs(probe.hue1() - probe.hue2());
    ASSERT_NEAR(std::min(apart, 1.0f - apart), 0.5f, 1e-5f) << "frame " << i;
  }
}

TEST_F(TreeScene, ColoursFollowTheHuesOfTheUpdate) {
  tree.activate();
  probe.hue1() = 0.1f;
  probe.hue2() = 0.6f;
  tree.update(0.01f);  // silence: the hues hold
  // Branches use hsv(hue1, 0.4, 0.9) and the background hsv(hue2, 0.65, 0.06), both opaque.
  EXPECT_EQ(probe.branchColor(), cinder::ColorA(cinder::hsvToRGB(cinder::Vec3f(0.1f, 0.4f, 0.9f)), 1.0f));
  EXPECT_EQ(probe.backgroundColor(),
            cinder::ColorA(cinder::hsvToRGB(cinder::Vec3f(0.6f, 0.65f, 0.06f)), 1.0f));
}

TEST_F(TreeScene, CountdownRegeneratesOnlyBelowZero) {
  tree.activate();
  const std::vector<float> u = referenceDraws(40);
  // Activation has already regenerated once, so the hue is its 13th draw.
  ASSERT_EQ(probe.hue1(), u[12]);

  tree.update(1.5f);
  tree.update(1.5f);
  // The countdown starts at 3 s; two updates of 1.5 s leave exactly 0.
  EXPECT_EQ(probe.regenCountdown(), 0.0f);
  EXPECT_EQ(probe.hue1(), u[12]) << "exactly 0 must not regenerate";

  tree.update(0.25f);
  EXPECT_EQ(probe.regenCountdown(), 3.0f) << "the overshoot is dropped";
  // Going below zero regenerates and restarts at 3, not 2.75; the hue is the second regeneration's
  // last draw, u[25].
  EXPECT_EQ(probe.hue1(), u[25]);

  tree.update(10.0f);  // one long frame: one regeneration
  EXPECT_EQ(probe.regenCountdown(), 3.0f);
  EXPECT_EQ(probe.hue1(), u[38]);
}

TEST_F(TreeScene, RingTurnsWithTheLowBandAndStaysInOneTurn) {
  struct Case {
    const char* name;
    float speed, dt;
    int frames;
    double expected;  // degrees, before wrapping
  };
  const Case cases[] = {
      {"one frame", 30.0f, 0.5f, 1, 15.0},
      {"past a full turn", 30.0f, 0.5f, 30, 450.0},
      {"negative speed", -30.0f, 0.5f, 3, -45.0},
  };
  setLowLevelOne();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.activate();
    // The tree is shared across cases, so the angle is reset and the tree activated each time.
    probe.rotation() = 0.0f;
    probe.rotationSpeed() = c.speed;
    // At full low level one update turns speed * dt degrees: 30 * 0.5 = 15.
    for (int i = 0; i < c.frames; ++i) tree.update(c.dt);
    EXPECT_GE(probe.rotation(), 0.0f);
    EXPECT_LT(probe.rotation(), 360.0f);
    // 450 wraps to 90 and -45 to 315; the second fmod handles negatives.
    const double wrapped = std::fmod(std::fmod(c.expected, 360.0) + 360.0, 360.0);
    EXPECT_NEAR(probe.rotation(), wrapped, 1e-3);
  }
}

TEST_F(TreeScene, SilenceHoldsTheRingAndTheHues) {
  tree.activate();
  const float hue = probe.hue1();
  // 100 updates make 1.25 s, under the 3 s countdown, so no regeneration changes the hue.
  for (int i = 0; i < 100; ++i) tree.update(0.0125f);
  EXPECT_EQ(probe.rotation(), 0.0f);
  EXPECT_EQ(probe.hue1(), hue);
}

TEST_F(TreeScene, PanelIsTheSameOnEveryCall) {
  std::vector<float> s(1024, 0.0f);
  Tree unset(&s, nullptr);
  // A tree that was never set up has no panel.
  EXPECT_EQ(unset.getParams(), nullptr);
  ASSERT_NE(tree.getParams(), nullptr);
  EXPECT_EQ(tree.getParams(), tree.getParams());
  EXPECT_EQ(tree.getParams()->getTitle(), "FractalTree");
}

}  // namespace
