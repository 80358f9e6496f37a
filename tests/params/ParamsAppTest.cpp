// A panel inside a running application, through the kit's own window layer: real SDL key and
// pointer events, the window's key-down signal, the application's keyDown behind it.
#include <gtest/gtest.h>

#include <vector>

#include "cinder/app/AppBasic.h"
#include "cinder/app/testing/AppHarness.h"
#include "cinder/gl/gl.h"
#include "cinder/params/Params.h"

namespace {

using cinder::Vec2i;
using cinder::app::KeyEvent;

class PanelApp : public cinder::app::AppBasic {
 public:
  void setup() override {
    stars = cinder::params::InterfaceGl::create("Stars", Vec2i(225, 200));
    stars->addParam("Minimum Radius", &minStarRadius, "min=1.0 max=1000.0 step=1.0 keyIncr=q keyDecr=a");
  }
  void draw() override {
    cinder::gl::clear(cinder::ColorA(0, 0, 0, 1));
    stars->draw();
  }
  void keyDown(KeyEvent event) override { keys.push_back(event.getCode()); }

  cinder::params::InterfaceGlRef stars;
  float minStarRadius = 5.0f;
  std::vector<int32_t> keys;
};

TEST(ParamsInApp, KeysThePanelTakesNeverReachTheApplication) {
  cinder::app::testing::AppHarness harness(new PanelApp, std::make_shared<cinder::app::RendererGl>());
  auto& app = static_cast<PanelApp&>(harness.app());

  harness.movePointer(400, 300);  // away from the panel
  harness.sendKey('q');
  harness.sendKey('q', 0, 2);  // held: each auto-repeat acts again
  EXPECT_EQ(app.minStarRadius, 9.0f);
  harness.sendKey(KeyEvent::KEY_RIGHT, KeyEvent::ALT_DOWN);
  harness.sendKey(KeyEvent::KEY_SPACE);
  EXPECT_EQ(app.keys, (std::vector<int32_t>{KeyEvent::KEY_RIGHT, KeyEvent::KEY_SPACE}));

  harness.movePointer(100, 100);  // over the panel
  harness.sendKey(KeyEvent::KEY_RIGHT, KeyEvent::ALT_DOWN);
  EXPECT_EQ(app.keys.size(), 2u);

  harness.updateAndDraw();
  const auto drawn = harness.pixel(100, 100);
  EXPECT_NE(drawn[0] + drawn[1] + drawn[2], 0);
  harness.present();

  app.stars->hide();
  harness.sendKey('q');
  harness.sendKey(KeyEvent::KEY_RIGHT, KeyEvent::ALT_DOWN);
  EXPECT_EQ(app.minStarRadius, 9.0f);
  EXPECT_EQ(app.keys.size(), 4u);
  harness.updateAndDraw();
  const auto hidden = harness.pixel(100, 100);
  EXPECT_EQ(hidden[0] + hidden[1] + hidden[2], 0);
}

}  // namespace
