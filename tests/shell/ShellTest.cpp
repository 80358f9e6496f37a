// The shell run in-process through the kit's real window and event path, with a clock the
// tests control: lifecycle, the scene roster and cycle, keys, panels, the spectrum ramp and
// overlay, and live input. Dropped files are tested in ShellDropTest.cpp.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Analysis.h"
#include "Galaxy.h"
#include "Tree.h"
#include "Triangles.h"
#include "VelmoApp.h"
#include "VelmoAppProbe.h"
#include "Wait.h"
#include "cinder/app/testing/AppHarness.h"
#include "cinder/gl/gl.h"

using cinder::app::KeyEvent;
using cinder::app::testing::AppHarness;
using cinder::app::testing::AppHarnessOptions;

namespace {

double gClock = 0.0;

// A scene that records what the shell asks of it.
class RecordingScene : public Visualizer {
 public:
  RecordingScene(std::string name, std::vector<std::string>* log, std::vector<float>* spectrum)
      : Visualizer(nullptr, spectrum), mName(std::move(name)), mLog(log) {}
  void setup() override { record("setup"); }
  void activate() override { record("activate"); }
  void deactivate() override { record("deactivate"); }
  void update(float) override { record("update"); }
  void draw() override {
    record("draw");
    glColor4f(1, 1, 1, 1);
    cinder::gl::drawSolidTriangle({0, 0}, {2, 0}, {0, 2});  // covers the pixel at the origin
  }

 private:
  void record(const char* what) { mLog->push_back(mName + "." + what); }
  std::string mName;
  std::vector<std::string>* mLog;
};

class ShellTest : public ::testing::Test {
 protected:
  void start(AppHarnessOptions options = fullScreen()) {
    gClock = 0.0;
    cinder::app::testing::setClockForTesting([] { return gClock; });
    app = new VelmoApp;
    harness =
        std::make_unique<AppHarness>(app, std::make_shared<cinder::app::RendererGl>(), "VelmoApp", options);
    // Panels are cascaded down the left edge; keep the pointer well away from them.
    harness->movePointer(1800, 1000);
  }
  void TearDown() override {
    harness.reset();
    cinder::app::testing::setClockForTesting({});
  }
  static AppHarnessOptions fullScreen() {
    AppHarnessOptions o;
    o.fullScreen = true;
    return o;
  }

  // Puts recording scenes in place of the real ones; the first is then current and active.
  void useRecordingScenes() {
    for (const char* name : {"A", "B", "C"})
      fakes.push_back(std::make_unique<RecordingScene>(name, &log, &probe().spectrum()));
    probe().visualizers() = {fakes[0].get(), fakes[1].get(), fakes[2].get()};
    probe().current() = 0;
  }
  void frameAfter(double seconds) {
    gClock += seconds;
    harness->frame();
  }

  VelmoAppProbe probe() { return VelmoAppProbe{*app}; }

  VelmoApp* app = nullptr;
  std::unique_ptr<AppHarness> harness;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<RecordingScene>> fakes;
};

bool cursorShown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

TEST_F(ShellTest, StartsOnTheGalaxyWithEverythingInPlace) {
  start();
  auto p = probe();
  EXPECT_EQ(harness->settings().getFrameRate(), 80.0f);
  EXPECT_TRUE(harness->settings().isFullScreen());
  EXPECT_STREQ(SDL_GetWindowTitle(SDL_GL_GetCurrentWindow()), "VelmoApp");

  ASSERT_EQ(p.visualizers().size(), 3u);
  EXPECT_NE(dynamic_cast<Galaxy*>(p.visualizers()[0]), nullptr);
  EXPECT_NE(dynamic_cast<Tree*>(p.visualizers()[1]), nullptr);
  EXPECT_NE(dynamic_cast<Triangles*>(p.visualizers()[2]), nullptr);
  EXPECT_EQ(p.current(), 0u);
  EXPECT_EQ(p.spectrum().size(), 1024u);
  EXPECT_EQ(p.countdown(), 15.0f);
  EXPECT_EQ(p.visualGain(), 50.0f);
  EXPECT_EQ(p.rampStart(), 0.05f);
  EXPECT_EQ(p.rampEnd(), 1.0f);
  EXPECT_EQ(p.startIdx(), 1);
  EXPECT_EQ(p.endIdx(), 511);
  EXPECT_FALSE(p.showParams());
  EXPECT_FALSE(p.displaySpectrum());
  EXPECT_FALSE(cursorShown());
  EXPECT_TRUE(p.player()->isEnabled());
  for (Visualizer* v : p.visualizers()) ASSERT_NE(v->getParams(), nullptr);
}

TEST_F(ShellTest, FirstIntervalSpansTheWholeStartAndMaySwitchAtOnce) {
  start();
  frameAfter(16.0);  // the start took 16 s of application time
  EXPECT_EQ(probe().deltaTime(), 16.0f);
  EXPECT_EQ(probe().current(), 1u);
  EXPECT_EQ(probe().countdown(), 15.0f);
}

TEST_F(ShellTest, CycleSwitchesWhenTheCountdownReachesZeroAndDrawsBeforeUpdate) {
  start();
  useRecordingScenes();
  frameAfter(0.0);
  for (int i = 0; i < 59; ++i) frameAfter(0.25);
  EXPECT_EQ(probe().current(), 0u);
  EXPECT_EQ(probe().countdown(), 0.25f);

  log.clear();
  frameAfter(0.25);  // lands exactly on 0
  EXPECT_EQ(probe().current(), 1u);
  EXPECT_EQ(probe().countdown(), 15.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"A.update", "A.deactivate", "B.activate", "B.draw"}));

  frameAfter(20.0);  // far below zero: the countdown restarts at exactly the period
  EXPECT_EQ(probe().current(), 2u);
  EXPECT_EQ(probe().countdown(), 15.0f);
  frameAfter(15.0);
  EXPECT_EQ(probe().current(), 0u);  // wraps after the last scene
}

TEST_F(ShellTest, KeySwitchUpdatesBeforeDrawAndLeavesTheCountdown) {
  start();
  useRecordingScenes();
  frameAfter(0.0);
  frameAfter(5.0);
  log.clear();
  harness->sendKey(KeyEvent::KEY_RIGHT, KeyEvent::ALT_DOWN);
  EXPECT_EQ(log, (std::vector<std::string>{"A.deactivate", "B.activate"}));
  EXPECT_EQ(probe().countdown(), 10.0f);
  log.clear();
  frameAfter(0.5);
  EXPECT_EQ(log, (std::vector<std::string>{"B.update", "B.draw"}));
  frameAfter(9.5);  // the countdown started before the key expires on time
  EXPECT_EQ(probe().current(), 2u);
}

TEST_F(ShellTest, ArrowsSwitchOnlyWithAlt) {
  start();
  useRecordingScenes();
  struct Case {
    int32_t code;
    uint32_t modifiers;
    uint32_t from, to;
  } cases[] = {
      {KeyEvent::KEY_RIGHT, 0, 0, 0},
      {KeyEvent::KEY_LEFT, KeyEvent::SHIFT_DOWN, 0, 0},
      {KeyEvent::KEY_RIGHT, KeyEvent::ALT_DOWN, 0, 1},
      {KeyEvent::KEY_RIGHT, KeyEvent::ALT_DOWN | KeyEvent::CTRL_DOWN, 1, 2},
      {KeyEvent::KEY_RIGHT, KeyEvent::ALT_DOWN | KeyEvent::SHIFT_DOWN, 2, 0},
      {KeyEvent::KEY_LEFT, KeyEvent::ALT_DOWN, 0, 2},
      {KeyEvent::KEY_LEFT, KeyEvent::ALT_DOWN, 2, 1},
      {KeyEvent::KEY_UP, KeyEvent::ALT_DOWN, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " mods " + std::to_string(c.modifiers) + " from " +
                 std::to_string(c.from));
    probe().current() = c.from;
    harness->sendKey(c.code, c.modifiers);
    EXPECT_EQ(probe().current(), c.to);
  }
}

TEST_F(ShellTest, SwitchPastTheRosterRaisesAndChangesNothing) {
  start();
  useRecordingScenes();
  probe().current() = 1;
  log.clear();
  try {
    probe().switchTo(3);
    FAIL() << "no range error";
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), "Invalid visualizer idx given");
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(probe().current(), 1u);

  probe().switchTo(1);  // the current scene is deactivated and activated again
  EXPECT_EQ(log, (std::vector<std::string>{"B.deactivate", "B.activate"}));
}

TEST_F(ShellTest, SpaceTogglesThePlayerWhateverTheModifiers) {
  start();
  auto player = probe().player();
  for (uint32_t mods :
       {0u, uint32_t(KeyEvent::SHIFT_DOWN), uint32_t(KeyEvent::CTRL_DOWN), uint32_t(KeyEvent::ALT_DOWN)}) {
    const bool before = player->isEnabled();
    harness->sendKey(KeyEvent::KEY_SPACE, mods);
    EXPECT_NE(player->isEnabled(), before) << "modifiers " << mods;
    harness->sendKey(KeyEvent::KEY_SPACE, mods);
    EXPECT_EQ(player->isEnabled(), before) << "modifiers " << mods;
  }
}

TEST_F(ShellTest, TShowsAndHidesEveryPanelWithTheCursor) {
  start();
  auto p = probe();
  auto panelsVisible = [&] {
    int visible = p.params().isVisible();
    for (Visualizer* v : p.visualizers()) visible += v->getParams()->isVisible();
    return visible;
  };
  // The library creates panels visible although the shell does not draw them yet.
  EXPECT_EQ(panelsVisible(), 4);
  EXPECT_FALSE(p.showParams());

  const uint32_t mods[] = {0, KeyEvent::SHIFT_DOWN, KeyEvent::CTRL_DOWN, KeyEvent::ALT_DOWN};
  for (int i = 0; i < 4; ++i) {
    harness->sendKey(KeyEvent::KEY_t, mods[i]);
    const bool shown = (i % 2) == 0;
    EXPECT_EQ(p.showParams(), shown) << i;
    EXPECT_EQ(cursorShown(), shown) << i;
    EXPECT_EQ(panelsVisible(), shown ? 4 : 0) << i;
  }
}

// The recording scenes have no panel (the contract's default): the shell shows, draws and hides
// its own panel past them.
TEST_F(ShellTest, PanelsAreDrawnOnlyWhileShown) {
  start();
  useRecordingScenes();  // a black picture but for the origin
  harness->updateAndDraw();
  const auto hidden = harness->pixel(60, 40);
  harness->present();
  harness->sendKey(KeyEvent::KEY_t);
  harness->frame();  // the panel library lays a new window out in its first frame
  harness->updateAndDraw();
  const auto shown = harness->pixel(60, 40);
  harness->present();
  harness->sendKey(KeyEvent::KEY_t);
  harness->updateAndDraw();
  const auto hiddenAgain = harness->pixel(60, 40);
  EXPECT_EQ(hidden[0] + hidden[1] + hidden[2], 0);
  EXPECT_GT(shown[0] + shown[1] + shown[2], 0) << "the first panel is cascaded at the top left";
  EXPECT_EQ(hiddenAgain[0] + hiddenAgain[1] + hiddenAgain[2], 0);
}

TEST_F(ShellTest, SceneOriginIsTheWindowCentreTruncated) {
  AppHarnessOptions options;
  options.size = {1366, 767};
  start(options);
  useRecordingScenes();
  harness->updateAndDraw();
  EXPECT_EQ(harness->pixel(683, 383)[0], 255);
  EXPECT_EQ(harness->pixel(682, 383)[0], 0);
  EXPECT_EQ(harness->pixel(683, 382)[0], 0);
}

TEST_F(ShellTest, ProcessedSpectrumMovesWithTheTrack) {
  start();
  // Frames, 20 ms of application time each, until the track the render thread plays in real time
  // has reached the processed spectrum; 10 s of real time at most.
  float loudest = 0.0f;
  velmo::testing::waitUntil(
      [&] {
        frameAfter(0.02);
        for (float v : probe().spectrum()) loudest = std::max(loudest, v);
        return loudest > 0.1f;
      },
      std::chrono::seconds(10));
  EXPECT_GT(loudest, 0.1f) << "the loudest processed bin within 10 s";
  for (float v : probe().spectrum()) {
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
  }
}

// ---------------------------------------------------------------------------------------------
// Spectrum shaping and overlay

// The ramp and the outline themselves are in AnalysisTest.cpp; here, that the shell shapes with
// its panel's three values and draws the outline at its window's size.
TEST_F(ShellTest, RampTakesTheSpectrumPanelsValues) {
  start();
  auto p = probe();
  p.visualGain() = 40.0f;
  p.rampStart() = 0.25f;
  p.rampEnd() = 0.75f;
  p.spectrum().assign(1024, 1.0f / 1024.0f);
  std::vector<float> expected = p.spectrum();
  analysis::applyRamp(expected, 40.0f, 0.25f, 0.75f);
  p.ramp();
  EXPECT_EQ(p.spectrum(), expected);
  EXPECT_EQ(p.spectrum()[0] * 1024.0f, 10.0f);
  EXPECT_EQ(p.spectrum()[1023] * 1024.0f, 30.0f);
}

TEST_F(ShellTest, OverlayPathSpansTwiceTheWindowsWidthAlongItsBottom) {
  start();
  auto p = probe();
  ASSERT_EQ(app->getWindowWidth(), 1920);
  ASSERT_EQ(app->getWindowHeight(), 1080);
  p.spectrum().assign(1024, 0.0f);
  p.buildPath();
  const cinder::Path2d& path = p.path();
  ASSERT_EQ(path.getNumPoints(), 1025u);
  EXPECT_EQ(path.getPoint(0), cinder::Vec2f(0.0f, 1080.0f));
  EXPECT_EQ(path.getPoint(1 + 512), cinder::Vec2f(1920.0f, 1079.0f));
}

TEST_F(ShellTest, OverlayTicksAndPathAreDrawnLastOverThePanels) {
  start();
  useRecordingScenes();
  auto p = probe();
  p.showParams() = true;
  harness->frame();  // lays the panels out
  harness->updateAndDraw();
  const auto panelAlone = harness->pixel(60, 107);
  harness->present();
  p.displaySpectrum() = true;
  p.spectrum().assign(1024, 0.9f);
  p.buildPath();
  app->draw();  // the shaped spectrum as set, not a fresh one from the monitor

  auto isLightRed = [](std::array<uint8_t, 4> px) { return px[0] == 255 && px[1] == 51 && px[2] == 51; };
  EXPECT_TRUE(isLightRed(harness->pixel(3, 1000)));
  EXPECT_FALSE(isLightRed(harness->pixel(3, 960)));  // the first tick rises to y = 972
  EXPECT_TRUE(isLightRed(harness->pixel(1916, 900)));
  EXPECT_FALSE(isLightRed(harness->pixel(1916, 850)));  // the second to y = 864

  // y = (1 - 0.9) * 1080 - 1 = 107, across the first panel at the top left.
  EXPECT_NE(panelAlone[0], 255) << "a panel lies under the path";
  const auto onPanel = harness->pixel(60, 107);
  EXPECT_EQ(onPanel[0], 255);
  EXPECT_EQ(onPanel[1], 255);
  EXPECT_EQ(onPanel[2], 255);
}

// ---------------------------------------------------------------------------------------------
// Live input

TEST_F(ShellTest, WithoutACaptureDeviceSaysSoOnceAndPlaysTheTrack) {
  using cinder::audio::Device;
  struct Case {
    const char* what;
    bool driversOwn;  // else the list below
    std::vector<cinder::audio::DeviceRef> devices;
  } cases[] = {
      {"the dummy driver's, whose capture device has no channels", true, {}},
      {"a capture device with channels, but no default input",
       false,
       {std::make_shared<Device>("test microphone", true, 2),
        std::make_shared<Device>("test speakers", false, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.driversOwn) cinder::audio::testing::setDeviceListForTesting(c.devices, nullptr);
    testing::internal::CaptureStderr();
    start();
    const std::string err = testing::internal::GetCapturedStderr();
    cinder::audio::testing::resetDeviceListForTesting();
    EXPECT_EQ(err, "No audio input!\n");
    EXPECT_EQ(probe().input(), nullptr);
    EXPECT_TRUE(probe().player()->isEnabled());
    harness.reset();
  }
}

TEST_F(ShellTest, ACaptureDeviceIsConnectedButKeptOff) {
  using cinder::audio::Device;
  auto mic = std::make_shared<Device>("test microphone", true, 2);
  auto speakers = std::make_shared<Device>("test speakers", false, 2);
  cinder::audio::testing::setDeviceListForTesting({mic, speakers}, mic);
  testing::internal::CaptureStderr();
  start();
  const std::string err = testing::internal::GetCapturedStderr();
  cinder::audio::testing::resetDeviceListForTesting();

  EXPECT_EQ(err.find("No audio input!"), std::string::npos);
  ASSERT_NE(probe().input(), nullptr);
  EXPECT_FALSE(probe().input()->isEnabled());
  EXPECT_TRUE(probe().player()->isEnabled());

  harness->dropFiles({"/nonexistent/file.wav"});  // a failed drop leaves the input off too
  EXPECT_FALSE(probe().input()->isEnabled());
}

}  // namespace
