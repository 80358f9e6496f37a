// The fractal tree scene drawn through the kit's window layer: what reaches OpenGL, and the
// picture read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "LineRecorder.h"
#include "SceneHarness.h"
#include "SceneProbes.h"

namespace {

using namespace velmo::testing;

// The harness window's height. Trunk and branch geometry scales with it.
constexpr double kHeight = 1080.0;

// The ring as it should look, worked out independently in double precision: every child is its
// parent's direction turned by its branch's angle plus the sway, lengthFactor times as long.
std::vector<Segment> expectedRing(double height, double sway, int trees = 3, int branches = 2,
                                  int maxDepth = 5) {
  // Two draws per branch, length factor then angle, in tree-then-branch order. The hue draw that
  // follows is not needed for geometry.
  const std::vector<float> u = referenceDraws(static_cast<size_t>(2 * trees * branches));
  std::vector<Segment> out;
  for (int t = 0; t < trees; ++t) {
    struct Spec {
      double lengthFactor, angle;
    };
    std::vector<Spec> set;
    for (int k = 0; k < branches; ++k) {
      const size_t draw = static_cast<size_t>(2 * (t * branches + k));
      // For example u = 0.5 gives length factor 0.65 and angle 0. The angle range -72..72 is used
      // as is in cos and sin.
      set.push_back({0.5 + u[draw] * (0.8 - 0.5), -72.0 + u[draw + 1] * 144.0});
    }
    // Depth first, each segment pushed before its children, in the order the recorder is compared
    // against index by index.
    auto grow = [&](auto& self, double x0, double y0, double x1, double y1, int depth) -> void {
      out.push_back({x0, y0, x1, y1});
      // With 2 branches and depth 5 one tree gives 1 + 2 + ... + 32 = 63 segments.
      if (depth >= maxDepth) return;
      const double length = std::hypot(x1 - x0, y1 - y0);
      const double dx = (x1 - x0) / length, dy = (y1 - y0) / length;
      for (const Spec& b : set) {
        // A turn by q in the y-down plane: (x cos q + y sin q, -x sin q + y cos q).
        const double q = b.angle + sway, l = length * b.lengthFactor;
        self(self, x1, y1, x1 + (dx * std::cos(q) + dy * std::sin(q)) * l,
             y1 + (-dx * std::sin(q) + dy * std::cos(q)) * l, depth + 1);
      }
    };
    // Tree t sits at angle 2 pi t / trees. Tree 0 runs from (0, 648) to (0, 378) at height 1080,
    // below the centre and pointing towards it.
    const double ring = 2.0 * std::numbers::pi * t / trees;
    grow(grow, 0.6 * height * std::sin(ring), 0.6 * height * std::cos(ring), 0.35 * height * std::sin(ring),
         0.35 * height * std::cos(ring), 0);
  }
  return out;
}

class TreeGl : public ::testing::Test {
 protected:
  // app is declared before harness, so it is still null when passed in. The harness must leave it
  // pointing at the running application before app->scene is set.
  TreeGl() : harness(makeSceneHarness(app)) {
    app->scene = &tree;
    tree.setup();
  }

  // The recorder collects the lines drawn between its construction and finish(), so draw() must
  // run in between.
  std::vector<Segment> recordDraw() {
    LineRecorder recorder;
    tree.draw();
    return recorder.finish();
  }

  SceneApp* app = nullptr;
  std::unique_ptr<cinder::app::testing::AppHarness> harness;
  std::vector<float> spectrum = std::vector<float>(1024, 0.0f);
  Tree tree{&spectrum, nullptr};
  TreeProbe probe{tree};
};

TEST_F(TreeGl, SegmentCountsFollowBranchesAndDepth) {
  struct Case {
    const char* name;
    int32_t trees, branches, maxDepth;
    size_t segments;
  };
  // Per tree the count is 1 + b + ... + b^depth: 3 * 63 = 189. Three branches to depth 2 give 3 *
  // 13 = 39. No branches or depth 0 leave one trunk per tree.
  const Case cases[] = {
      {"defaults", 3, 2, 5, 189},
      {"one tree", 1, 2, 5, 63},
      {"no branches: trunks alone", 3, 0, 5, 3},
      {"depth 0: trunks alone", 3, 2, 0, 3},
      {"three branches, depth 2", 3, 3, 2, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe.treeCount() = c.trees;
    probe.branchCount() = c.branches;
    probe.maxDepth() = c.maxDepth;
    // Changed counts only take effect when the shape is regenerated.
    probe.regenerate(static_cast<float>(kHeight));
    EXPECT_EQ(recordDraw().size(), c.segments);
  }
}

// The cases fit a sway of (level - 0.5) times flexibility: level 0 at flexibility 0.5 gives -0.25,
// and level 0.5 gives none.
TEST_F(TreeGl, BranchesSwayByTheirBinAcrossTheFlexibility) {
  struct Case {
    float level, flexibility;
    double sway;  // radians added to every branch's own angle
  };
  for (const Case c :
       {Case{0.0f, 0.5f, -0.25}, Case{1.0f, 0.5f, 0.25}, Case{0.0f, 1.0f, -0.5}, Case{0.5f, 0.5f, 0.0}}) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", flexibility " << c.flexibility);
    std::vector<float> levels(1024, c.level);
    // A fresh tree so its engine starts at the first outputs, the ones referenceDraws returns.
    Tree fresh(&levels, nullptr);  // its first regeneration, as expectedRing assumes
    fresh.setup();
    TreeProbe(fresh).angleFlexibility() = c.flexibility;
    TreeProbe(fresh).regenerate(static_cast<float>(kHeight));
    LineRecorder recorder;
    fresh.draw();
    const std::vector<Segment> got = recorder.finish();
    const std::vector<Segment> want = expectedRing(kHeight, c.sway);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // Only end points are compared, since each start is its parent's end.
      ASSERT_NEAR(got[i].x1, want[i].x1, 0.02) << "segment " << i;
      ASSERT_NEAR(got[i].y1, want[i].y1, 0.02) << "segment " << i;
    }
  }
}

TEST_F(TreeGl, SegmentsWithoutALengthGrowNoChildren) {
  struct Case {
    const char* name;
    float minFactor, maxFactor, height;
    size_t segments;
  };
  // The trunk is 0.25 * 1080 = 270 px. Factor 1e17 gives children 2.7e19 long, whose square
  // exceeds the float range. 1e-30 gives a square that underflows to 0. 1e37 makes the child
  // length itself overflow, so only the trunks are drawn.
  const Case cases[] = {
      {"both length factors 0", 0.0f, 0.0f, 1080.0f, 9},       // trunk and two empty children per tree
      {"window height 0", 0.5f, 0.8f, 0.0f, 3},                // empty trunks
      {"squared length overflows", 1e17f, 1e17f, 1080.0f, 9},  // children 2.7e19 px long
      {"length underflows", 1e-30f, 1e-30f, 1080.0f, 9},
      {"child length overflows", 1e37f, 1e37f, 1080.0f, 3},  // trunks alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe.minLengthFactor() = c.minFactor;
    probe.maxLengthFactor() = c.maxFactor;
    probe.regenerate(c.height);
    LineRecorder recorder;
    tree.draw();
    const std::vector<Segment> lines = recorder.finish();
    EXPECT_EQ(lines.size(), c.segments);
    // Whatever is drawn must have finite coordinates.
    for (const Segment& s : lines)
      ASSERT_TRUE(std::isfinite(s.x0) && std::isfinite(s.y0) && std::isfinite(s.x1) && std::isfinite(s.y1));
  }
}

// Pixel colour against a float colour, to within the rounding of an 8-bit channel.
::testing::AssertionResult showsColour(const std::array<uint8_t, 4>& px, const cinder::ColorA& c) {
  // Up to 2 levels of difference per channel is accepted; alpha is not compared.
  const float want[3] = {c.r * 255.0f, c.g * 255.0f, c.b * 255.0f};
  for (int i = 0; i < 3; ++i)
    if (std::fabs(px[i] - want[i]) > 2.0f)
      return ::testing::AssertionFailure()
             << "pixel (" << int(px[0]) << ", " << int(px[1]) << ", " << int(px[2]) << "), expected ("
             << want[0] << ", " << want[1] << ", " << want[2] << ")";
  return ::testing::AssertionSuccess();
}

TEST_F(TreeGl, FirstFrameAfterTheFirstActivationIsBlack) {
  tree.activate();
  // Activation grows the trees for the window height: 0.35 * 1080 = 378.
  ASSERT_EQ(probe.trees()[0].trunkEnd, cinder::Vec2f(0.0f, 0.35f * 1080.0f))
      << "grown for the window's height";
  EXPECT_EQ(probe.branchColor(), cinder::ColorA(0, 0, 0, 0));
  EXPECT_EQ(probe.backgroundColor(), cinder::ColorA(0, 0, 0, 0));
  harness->updateAndDraw();
  for (int y = 0; y < 1080; y += 9)
    for (int x = 0; x < 1920; x += 9)
      ASSERT_TRUE(showsColour(harness->pixel(x, y), {0, 0, 0, 1})) << x << ", " << y;
}

TEST_F(TreeGl, SilentRingShowsTheIndependentlyComputedBranches) {
  tree.activate();
  // One silent update sets the colours and draws with sway -0.25, level 0 at the default
  // flexibility.
  tree.update(1.0f / 80.0f);
  harness->updateAndDraw();
  const std::vector<Segment> ring = expectedRing(kHeight, -0.25);

  // Keeps 5 px inside the 960 by 540 half extents of a window whose origin is its centre.
  auto onScreen = [](double x, double y) { return std::fabs(x) < 955 && std::fabs(y) < 535; };
  int checked = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Segment& s = ring[i];
    const double mx = (s.x0 + s.x1) / 2, my = (s.y0 + s.y1) / 2;
    // Only midpoints on screen of segments at least 8 px long are checked.
    if (!onScreen(mx, my) || std::hypot(s.x1 - s.x0, s.y1 - s.y0) < 8.0) continue;
    // floor keeps negative coordinates on the right pixel, so -0.5 maps to pixel 959, not 960.
    EXPECT_TRUE(showsColour(harness->pixel(960 + int(std::floor(mx)), 540 + int(std::floor(my))),
                            probe.branchColor()))
        << "midpoint of segment " << i;
    ++checked;
  }
  EXPECT_GT(checked, 50);

  // Pixels at least 6 px from every branch show the background.
  auto distance = [](const Segment& s, double px, double py) {
    const double vx = s.x1 - s.x0, vy = s.y1 - s.y0, len2 = vx * vx + vy * vy;
    // The projection is clamped to the segment's ends; a zero-length segment measures from its
    // start.
    const double t = len2 > 0 ? std::clamp(((px - s.x0) * vx + (py - s.y0) * vy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(s.x0 + t * vx - px, s.y0 + t * vy - py);
  };
  int background = 0;
  // A grid of 21 by 37 points, from which those within 6 px of any branch are skipped.
  for (int y = -500; y <= 500; y += 50)
    for (int x = -900; x <= 900; x += 50) {
      double nearest = 1e9;
      for (const Segment& s : ring) nearest = std::min(nearest, distance(s, x + 0.5, y + 0.5));
      if (nearest < 6.0) continue;
      EXPECT_TRUE(showsColour(harness->pixel(960 + x, 540 + y), probe.backgroundColor())) << x << ", " << y;
      ++background;
    }
  EXPECT_GT(background, 100);
}

}  // namespace
