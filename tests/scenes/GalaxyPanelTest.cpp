// The "Stars" panel inside a running application: every shortcut key steps its own parameter.
#include <gtest/gtest.h>

#include <vector>

#include "GalaxyProbe.h"
#include "cinder/app/AppBasic.h"
#include "cinder/app/testing/AppHarness.h"

namespace {

// An application with no behaviour of its own, there only so the harness can run one and deliver
// keys.
class EmptyApp : public cinder::app::AppBasic {};

TEST(GalaxyPanel, ShortcutKeysStepTheirStarParameters) {
  cinder::app::testing::AppHarness harness(new EmptyApp, std::make_shared<cinder::app::RendererGl>());
  std::vector<float> spectrum(1024, 0.0f);
  Galaxy galaxy(&spectrum, nullptr);
  galaxy.setup();
  ASSERT_TRUE(galaxy.getParams());
  EXPECT_EQ(galaxy.getParams()->getTitle(), "Stars");

  GalaxyProbe probe{galaxy};
  // Each case pairs a shortcut's increase and decrease keys with the field it steps, that field's
  // default and the step.
  struct Case {
    char incr, decr;
    float* field;
    float start, step;
  } cases[] = {
      {'q', 'a', &probe.minStarRadius(), 5.0f, 1.0f},   {'w', 's', &probe.maxStarRadius(), 75.0f, 1.0f},
      {'i', 'k', &probe.minSaturation(), 0.0f, 0.05f},  {'o', 'l', &probe.maxSaturation(), 0.8f, 0.05f},
      {'z', 'h', &probe.minBrightness(), 0.25f, 0.05f}, {'u', 'j', &probe.maxBrightness(), 0.7f, 0.05f},
  };
  harness.movePointer(600, 400);  // away from the panel: only shortcuts act
  for (const Case& c : cases) {
    SCOPED_TRACE(c.incr);
    EXPECT_EQ(*c.field, c.start);
    harness.sendKey(c.incr);
    // EXPECT_NEAR because a float default plus 0.05 is not exact.
    EXPECT_NEAR(*c.field, c.start + c.step, 1e-6);
    harness.sendKey(c.decr);
    // Each case returns its field to the start, so later cases see untouched defaults.
    EXPECT_NEAR(*c.field, c.start, 1e-6);
  }
}

}  // namespace
