// Key routing through the kit's own window layer (real SDL key and pointer events, the window's
// key-down signal, the application's keyDown behind it), with panels laid out as the program
// lays out its four: the panel library takes a key or leaves it for the application.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "HookApp.h"
#include "cinder/app/KeyEvent.h"
#include "cinder/app/testing/AppHarness.h"
#include "cinder/params/Params.h"
#include "kit/params/PanelModel.h"

namespace {

using cinder::ColorA;
using cinder::Vec2i;
using cinder::app::KeyEvent;
using cinder::app::testing::AppHarness;
using cinder::params::InterfaceGl;
using cinder::params::InterfaceGlRef;
using velmo::testing::HookApp;

HookApp* keyRecordingApp(std::vector<int32_t>* reached) {
  auto* app = new HookApp(std::make_shared<velmo::testing::Log>());
  app->onKeyDown = [reached](KeyEvent event) { reached->push_back(event.getCode()); };
  return app;
}

cinder::app::testing::AppHarnessOptions desktopSized() {
  cinder::app::testing::AppHarnessOptions options;
  options.size = {1920, 1080};
  return options;
}

class ParamsKeyRouting : public ::testing::Test {
 protected:
  ParamsKeyRouting()
      : harness(keyRecordingApp(&reachedApp), std::make_shared<cinder::app::RendererGl>(), "panels",
                desktopSized()) {
    spectrum = InterfaceGl("Spectrum", Vec2i(225, 200), ColorA(0.3f, 0.3f, 0.3f, 0.4f));
    spectrum.addParam("Display Spectrum", &displaySpectrum);
    stars = InterfaceGl::create("Stars", Vec2i(225, 200));
    stars->addParam("Minimum Radius", &minStarRadius, "min=1.0 max=1000.0 step=1.0 keyIncr=q keyDecr=a");
    stars->addParam("Star Count", &starCount, "min=1 max=50000 step=1000");
    tree = InterfaceGl::create("FractalTree", Vec2i(225, 200));
    tree->addParam("Tree Count", &treeCount, "min=1 max=10");
  }
  ~ParamsKeyRouting() override {
    spectrum = InterfaceGl();
    stars.reset();
    tree.reset();
  }

  // The pointer to `pointer`, then the key pressed and released; true when a panel took it
  // (it did not reach the application).
  bool press(int32_t code, uint32_t modifiers = 0) {
    const size_t before = reachedApp.size();
    harness.movePointer(pointer.x, pointer.y);
    harness.sendKey(code, modifiers);
    return reachedApp.size() == before;
  }

  static cinder::params::detail::Param& line(const InterfaceGl& panel, const std::string& label) {
    for (InterfaceGl::Panel* p : cinder::params::detail::livePanels())
      if (p->title == panel.getTitle())
        for (auto& param : p->params)
          if (param.label == label) return param;
    throw std::runtime_error("no line " + label);
  }

  std::vector<int32_t> reachedApp;
  AppHarness harness;
  Vec2i pointer{1500, 900};  // away from every panel

  bool displaySpectrum = true;
  float minStarRadius = 5.0f;
  int32_t starCount = 10000;
  int32_t treeCount = 3;
  InterfaceGl spectrum;
  InterfaceGlRef stars, tree;
};

TEST_F(ParamsKeyRouting, PanelsCascadeDownTheLeftEdgeInCreationOrder) {
  const Vec2i expected[] = {{10, 10}, {10, 220}, {10, 430}};
  const auto& panels = cinder::params::detail::livePanels();
  ASSERT_EQ(panels.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(panels[i]->position, expected[i]) << panels[i]->title;
}

TEST_F(ParamsKeyRouting, ShortcutsActWhereverThePointerIsAndStopAtTheLimits) {
  for (Vec2i at : {Vec2i(1500, 900), Vec2i(100, 100), Vec2i(100, 300)}) {
    pointer = at;
    const float before = minStarRadius;
    EXPECT_TRUE(press('q'));
    EXPECT_EQ(minStarRadius, before + 1.0f);
  }
  EXPECT_TRUE(press('a'));
  EXPECT_EQ(minStarRadius, 7.0f);

  minStarRadius = 999.5f;
  EXPECT_TRUE(press('q'));
  EXPECT_TRUE(press('q'));
  EXPECT_EQ(minStarRadius, 1000.0f);

  // Another key than the shortcut: Shift, Ctrl or Alt with q.
  for (uint32_t mod : {KeyEvent::SHIFT_DOWN, KeyEvent::CTRL_DOWN, KeyEvent::ALT_DOWN})
    EXPECT_FALSE(press('q', mod));
  EXPECT_EQ(minStarRadius, 1000.0f);
  EXPECT_TRUE(reachedApp.size() == 3);
}

TEST_F(ParamsKeyRouting, HiddenPanelsTakeNoKeys) {
  stars->hide();
  EXPECT_FALSE(stars->isVisible());
  EXPECT_FALSE(press('q'));
  EXPECT_EQ(minStarRadius, 5.0f);

  spectrum.hide();
  pointer = Vec2i(100, 100);  // over the hidden "Spectrum"
  EXPECT_FALSE(press(KeyEvent::KEY_RIGHT, KeyEvent::ALT_DOWN));

  stars->show();
  spectrum.show();
  EXPECT_TRUE(press('q'));
  EXPECT_EQ(minStarRadius, 6.0f);
  EXPECT_TRUE(press(KeyEvent::KEY_RIGHT, KeyEvent::ALT_DOWN));
  EXPECT_EQ(reachedApp, (std::vector<int32_t>{'q', KeyEvent::KEY_RIGHT}));
}

TEST_F(ParamsKeyRouting, EnterAndArrowsOnlyUnderThePointerWhateverTheModifiers) {
  const uint32_t mods[] = {0, KeyEvent::ALT_DOWN, KeyEvent::ALT_DOWN | KeyEvent::CTRL_DOWN,
                           KeyEvent::ALT_DOWN | KeyEvent::SHIFT_DOWN};
  for (int32_t code :
       {int32_t(KeyEvent::KEY_RIGHT), int32_t(KeyEvent::KEY_LEFT), int32_t(KeyEvent::KEY_RETURN)})
    for (uint32_t mod : mods) {
      pointer = Vec2i(120, 430 + 150);  // inside "FractalTree"
      EXPECT_TRUE(press(code, mod)) << code << " " << mod;
      pointer = Vec2i(240, 100);  // right of the panels
      EXPECT_FALSE(press(code, mod)) << code << " " << mod;
    }
  EXPECT_EQ(reachedApp.size(), 12u);
  EXPECT_EQ(treeCount, 3);  // no line under the pointer: nothing changed
  // Keys the panels never take.
  pointer = Vec2i(100, 100);
  for (int32_t code : {int32_t(KeyEvent::KEY_SPACE), int32_t(KeyEvent::KEY_t)}) EXPECT_FALSE(press(code));
}

TEST_F(ParamsKeyRouting, KeysOnALineUnderThePointerWorkOnThatLine) {
  // Where the backend drew the lines.
  line(*stars, "Star Count").line = {{10, 260}, {235, 280}};
  line(spectrum, "Display Spectrum").line = {{10, 40}, {235, 60}};

  pointer = Vec2i(50, 270);
  EXPECT_TRUE(press(KeyEvent::KEY_RIGHT, KeyEvent::ALT_DOWN));
  EXPECT_EQ(starCount, 11000);
  starCount = 49500;
  EXPECT_TRUE(press(KeyEvent::KEY_RIGHT));
  EXPECT_EQ(starCount, 50000);
  EXPECT_TRUE(press(KeyEvent::KEY_LEFT));
  EXPECT_EQ(starCount, 49000);
  EXPECT_TRUE(press(KeyEvent::KEY_RETURN));
  EXPECT_EQ(cinder::params::detail::livePanels()[1]->typeInto, 1);  // its value opens for typing

  pointer = Vec2i(50, 50);
  EXPECT_TRUE(press(KeyEvent::KEY_RETURN));
  EXPECT_FALSE(displaySpectrum);
  EXPECT_TRUE(reachedApp.empty());
}

TEST_F(ParamsKeyRouting, AKeyActsOnceAndThePanelUnderThePointerFirst) {
  float spectrumValue = 0.0f, treeValue = 0.0f;
  spectrum.addParam("Shared", &spectrumValue, "step=1 keyIncr=x");
  tree->addParam("Shared", &treeValue, "step=1 keyIncr=x");

  EXPECT_TRUE(press('x'));  // pointer on no panel: the oldest panel with that key
  EXPECT_EQ(spectrumValue, 1.0f);
  EXPECT_EQ(treeValue, 0.0f);

  pointer = Vec2i(100, 500);  // over "FractalTree"
  EXPECT_TRUE(press('x'));
  EXPECT_EQ(spectrumValue, 1.0f);
  EXPECT_EQ(treeValue, 1.0f);

  // A panel rebuilt in place (as the tree scene does) and the first one gone: every key is
  // still routed once, by whichever panel is now the oldest.
  spectrum = InterfaceGl();
  tree = InterfaceGl::create("FractalTree", Vec2i(225, 200));
  tree->addParam("Shared", &treeValue, "step=1 keyIncr=x");
  pointer = Vec2i(1500, 900);
  EXPECT_TRUE(press('x'));
  EXPECT_EQ(treeValue, 2.0f);
  EXPECT_TRUE(press('q'));
  EXPECT_EQ(minStarRadius, 6.0f);
  EXPECT_TRUE(reachedApp.empty());
}

TEST_F(ParamsKeyRouting, ReadOnlyValuesIgnoreTheirKeys) {
  float shown = 4.0f;
  stars->addParam("Shown", &shown, "step=1 keyIncr=e", true);
  EXPECT_FALSE(press('e'));
  EXPECT_EQ(shown, 4.0f);
}

}  // namespace
