// The triangles scene drawn through the kit's window layer: the blending it leaves, the shape
// and the additive colours read back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "SceneHarness.h"
#include "SceneProbes.h"

namespace {

using namespace velmo::testing;

using Rgb = std::array<int, 3>;

class TrianglesGl : public ::testing::Test {
 protected:
  TrianglesGl() : harness(makeSceneHarness(app)) {
    app->scene = &scene;
    scene.setup();
  }

  Rgb at(int x, int y) const {  // drawing plane, origin at the window centre
    const auto px = harness->pixel(960 + x, 540 + y);
    return {px[0], px[1], px[2]};
  }

  SceneApp* app = nullptr;
  std::unique_ptr<cinder::app::testing::AppHarness> harness;
  std::vector<float> spectrum = std::vector<float>(1024, 0.0f);
  Triangles scene{&spectrum, nullptr};
  TrianglesProbe probe{scene};
};

TEST_F(TrianglesGl, ActivationBlendsAdditivelyAndRestartsTheTriangles) {
  scene.activate();
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint source = 0, destination = 0;
  glGetIntegerv(GL_BLEND_SRC, &source);
  glGetIntegerv(GL_BLEND_DST, &destination);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(destination, GL_ONE);

  spectrum.assign(1024, 0.7f);
  for (int i = 0; i < 10; ++i) scene.update(1.0f / 80.0f);
  ASSERT_NE(probe.angles()[0], 0.0f);
  scene.deactivate();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  scene.activate();
  EXPECT_EQ(probe.angles(), (std::vector<float>{0.0f, 120.0f, 240.0f}));
  EXPECT_EQ(probe.ratios(), std::vector<float>(3, 0.8f));
}

TEST_F(TrianglesGl, AtAngleZeroTheApexPointsDownAndTheBaseLiesAbove) {
  scene.activate();
  scene.reset(1);
  harness->updateAndDraw();
  const Rgb red{255, 0, 0}, black{0, 0, 0};
  // Apex 215 px below the centre, base 0.8 x 215 = 172 px above it and 172 px to each side.
  EXPECT_EQ(at(0, 210), red);
  EXPECT_EQ(at(0, 220), black);
  EXPECT_EQ(at(0, -168), red);
  EXPECT_EQ(at(0, -176), black);
  EXPECT_EQ(at(160, -170), red);
  EXPECT_EQ(at(-160, -170), red);
  EXPECT_EQ(at(180, -170), black);
}

// Which of the triangles at 0, 120 and 240 degrees (ratio 0.8, size 215) cover a point, each
// with a margin of 2 px, worked out from the corners; -1 when the point is too near an edge.
int coverage(double x, double y) {
  int mask = 0;
  for (int i = 0; i < 3; ++i) {
    // Into the triangle's own frame: undo its turn (which takes +x towards +y) and its scale.
    const double t = i * 2.0 * std::numbers::pi / 3.0;
    const double u = (x * std::cos(t) + y * std::sin(t)) / 215.0,
                 v = (-x * std::sin(t) + y * std::cos(t)) / 215.0;
    const double corners[3][2] = {{-0.8, -0.8}, {0.8, -0.8}, {0.0, 1.0}};
    double inside = 1e9;  // least distance inside any edge, in pixels (negative: outside)
    for (int e = 0; e < 3; ++e) {
      const double* a = corners[e];
      const double* b = corners[(e + 1) % 3];
      const double ex = b[0] - a[0], ey = b[1] - a[1];
      // The corners run counter-clockwise in the frame, so the inside lies to the left.
      const double d = (ex * (v - a[1]) - ey * (u - a[0])) / std::hypot(ex, ey) * 215.0;
      inside = std::min(inside, d);
    }
    if (std::fabs(inside) < 2.0) return -1;
    if (inside > 0) mask |= 1 << i;
  }
  return mask;
}

TEST_F(TrianglesGl, FirstFrameShowsTheStartingTrianglesWithTheirColoursAdded) {
  scene.activate();
  harness->updateAndDraw();  // the frame drawn before the first update
  std::set<int> seen;
  for (int y = -300; y <= 300; y += 6)
    for (int x = -300; x <= 300; x += 6) {
      const int mask = coverage(x + 0.5, y + 0.5);
      if (mask < 0) continue;
      const Rgb want{mask & 1 ? 255 : 0, mask & 2 ? 255 : 0, mask & 4 ? 255 : 0};
      ASSERT_EQ(at(x, y), want) << "at " << x << ", " << y << ", covered by mask " << mask;
      seen.insert(mask);
    }
  // Every combination appears: alone red, green, blue; yellow, magenta, cyan; white; black.
  EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
