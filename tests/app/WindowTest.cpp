// The window the kit makes: its size and place, its multisampling, the default matrices it
// sets at every sizing, and the cursor. Pixels are read back from the drawn frame.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "HookApp.h"
#include "cinder/app/testing/AppHarness.h"
#include "cinder/gl/gl.h"

namespace {

using namespace cinder;
using namespace cinder::app;
using cinder::app::testing::AppHarness;
using velmo::testing::HookApp;
using velmo::testing::Log;

// Opens a harness around a window of w by h pixels, with the first option false (full screen off,
// as the full-screen test passes true) and no multisampling unless asked; the tests draw and read
// pixels through the returned harness.
std::unique_ptr<AppHarness> openWindow(HookApp* app, int32_t w, int32_t h,
                                       RendererGl::AntiAliasing aa = RendererGl::AA_NONE) {
  return std::make_unique<AppHarness>(app, std::make_shared<RendererGl>(aa), "VelmoApp",
                                      cinder::app::testing::AppHarnessOptions{false, {w, h}});
}

// A pixel counts as lit when its red, green and blue bytes are each above 128, nearer the white
// that drawPoint draws than the black it clears to.
bool lit(const std::array<uint8_t, 4>& rgba) { return rgba[0] > 128 && rgba[1] > 128 && rgba[2] > 128; }

// Reads the whole back buffer, so it must run after a draw and before present swaps it away.
int litPixels(int32_t w, int32_t h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int count = 0;
  // Steps four bytes per pixel and tests only the red byte; the scene is white on black, so red
  // alone tells lit from dark.
  for (size_t i = 0; i < rgba.size(); i += 4) count += rgba[i] > 128;
  return count;
}

// Clears to opaque black and draws one white point one pixel wide in immediate mode, through
// whatever model-view and projection matrices are current.
void drawPoint(float x, float y, float z) {
  gl::clear(ColorA(0, 0, 0, 1));
  glPointSize(1.0f);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_POINTS);
  glVertex3f(x, y, z);
  glEnd();
}

TEST(AppWindow, DefaultMatricesMapThePlaneZeroOntoPixels) {
  auto log = std::make_shared<Log>();
  auto* app = new HookApp(log);
  auto harness = openWindow(app, 1366, 767);
  // Points go to pixel centres: one at a pixel corner lights whichever neighbour the rasteriser's
  // rounding picks. The shell's origin (683, 383) is the corner of pixel (683, 383).
  struct Case {
    const char* what;
    Vec2f origin;  // translation before drawing
    Vec3f point;
    int litCount;  // pixels lit
    Vec2i pixel;   // the one lit, when it is known
  } cases[] = {
      {"top-left pixel", {0, 0}, {0.5f, 0.5f, 0}, 1, {0, 0}},
      {"inner pixel", {0, 0}, {100.5f, 200.5f, 0}, 1, {100, 200}},
      {"bottom-right pixel", {0, 0}, {1365.5f, 766.5f, 0}, 1, {1365, 766}},
      {"origin moved to the centre", {683, 383}, {0.5f, 0.5f, 0}, 1, {683, 383}},
      {"nearer the eye, still drawn", {683, 383}, {0, 0, 500}, 1, {-1, -1}},
      {"in front of the near plane (0.9 d = 598)", {683, 383}, {0, 0, 620}, 0, {-1, -1}},
  };
  for (const Case& c : cases) {
    // The lambda captures the case by reference, which holds because the draw runs inside this
    // iteration.
    app->onDraw = [&c] {
      gl::pushModelView();
      gl::translate(c.origin);
      drawPoint(c.point.x, c.point.y, c.point.z);
      gl::popModelView();
    };
    harness->updateAndDraw();
    EXPECT_EQ(litPixels(1366, 767), c.litCount) << c.what;
    if (c.pixel.x >= 0) {
      EXPECT_TRUE(lit(harness->pixel(c.pixel.x, c.pixel.y))) << c.what;
    }
    // Presented only after the checks, so each check reads the frame this case just drew.
    harness->present();
  }
}

TEST(AppWindow, SizeChangeSetsTheMatricesAgainAndCallsResize) {
  auto log = std::make_shared<Log>();
  auto* app = new HookApp(log);
  auto harness = openWindow(app, 320, 240);
  SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 400, 300);
  // The window system applies the new size asynchronously: events are pumped for up to five
  // seconds until the application sees it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (app->getWindowSize() == Vec2i(320, 240) && std::chrono::steady_clock::now() < deadline) {
    harness->pumpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(app->getWindowSize(), Vec2i(400, 300));
  // One resize came when the window opened, as the lifecycle test logs, and one for this change.
  EXPECT_EQ(std::count(log->begin(), log->end(), "resize"), 2);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 400);
  EXPECT_EQ(viewport[3], 300);
  // The centre of the bottom-right pixel of the new 400 by 300 size, which lands only if the
  // projection was rebuilt for it.
  app->onDraw = [] { drawPoint(399.5f, 299.5f, 0); };
  harness->frame();  // Mesa gives the window's buffers their new size at the next swap
  harness->updateAndDraw();
  EXPECT_TRUE(lit(harness->pixel(399, 299)));
}

TEST(AppWindow, FullScreenCoversTheDesktop) {
  auto log = std::make_shared<Log>();
  auto* app = new HookApp(log);
  // Full screen on, with no size given; the window is expected to take the desktop's size.
  AppHarness harness(app, std::make_shared<RendererGl>(RendererGl::AA_NONE), "VelmoApp", {true});
  SDL_DisplayMode desktop;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  EXPECT_EQ(app->getWindowSize(), Vec2i(desktop.w, desktop.h));
  EXPECT_EQ(app->getWindow()->getPosition(), Vec2i(0, 0));
  app->onDraw = [&] { drawPoint(desktop.w - 0.5f, desktop.h - 0.5f, 0); };
  harness.updateAndDraw();
  EXPECT_TRUE(lit(harness.pixel(desktop.w - 1, desktop.h - 1)));
}

TEST(AppWindow, MultisamplingFallsBackToWhatTheDisplayOffers) {
  // Xvfb offers visuals with 0 or 4 samples only.
  struct Case {
    RendererGl::AntiAliasing requested, granted;
    int samples;
  } cases[] = {
      {RendererGl::AA_MSAA_16, RendererGl::AA_MSAA_4, 4},
      {RendererGl::AA_MSAA_8, RendererGl::AA_MSAA_4, 4},
      {RendererGl::AA_NONE, RendererGl::AA_NONE, 0},
  };
  for (const Case& c : cases) {
    // Each case gets a new application and harness; the previous one is destroyed when its
    // iteration ends.
    auto harness = openWindow(new HookApp(std::make_shared<Log>()), 64, 64, c.requested);
    EXPECT_EQ(harness->renderer().getGrantedAntiAliasing(), c.granted) << c.requested;
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, c.samples) << c.requested;
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    // Whatever the samples, the window still has a depth buffer of at least 16 bits.
    EXPECT_GE(depthBits, 16);
  }
}

TEST(AppWindow, CursorVisibilityIsAbsolute) {
  auto harness = openWindow(new HookApp(std::make_shared<Log>()), 64, 64);
  AppBasic& app = harness->app();
  // Two hides followed by one show leave the cursor shown, so calls are not counted against each
  // other.
  app.hideCursor();
  app.hideCursor();
  app.showCursor();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  app.showCursor();
  app.hideCursor();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

}  // namespace
