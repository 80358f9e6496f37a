// The order in which the kit calls an application's hooks, through the harness and through
// the launcher's own paced loop.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "HookApp.h"
#include "cinder/app/testing/AppHarness.h"

namespace {

using namespace cinder;
using namespace cinder::app;
using cinder::app::testing::AppHarness;
using velmo::testing::HookApp;
using velmo::testing::Log;

TEST(AppLifecycle, HooksRunInTheKitsOrder) {
  auto log = std::make_shared<Log>();
  auto* app = new HookApp(log);
  bool windowBeforeSettings = true, contextInSetup = false;
  Vec2i sizeInSetup;
  app->onSettings = [&](AppBasic::Settings*) {
    windowBeforeSettings = app->getWindow() || SDL_GL_GetCurrentWindow();
  };
  app->onSetup = [&] {
    contextInSetup = SDL_GL_GetCurrentContext() != nullptr;
    sizeInSetup = app->getWindowSize();
  };
  {
    AppHarness harness(app, std::make_shared<RendererGl>(RendererGl::AA_NONE), "VelmoApp",
                       {false, {320, 240}});
    EXPECT_EQ(*log, (Log{"prepareSettings", "setup", "resize"}));
    harness.frame();
    harness.sendKey('x');
    harness.dropFiles({"/tmp/a.mp3"});
    harness.frame();
    EXPECT_EQ(harness.app().getElapsedFrames(), 2u);
  }
  EXPECT_FALSE(windowBeforeSettings);
  EXPECT_TRUE(contextInSetup);
  EXPECT_EQ(sizeInSetup, Vec2i(320, 240));
  EXPECT_EQ(*log, (Log{"prepareSettings", "setup", "resize", "update", "draw", "keyDown", "fileDrop",
                       "update", "draw", "shutdown", "destroyed"}));
}

// The launcher's loop, paced at 80 frames per second full screen: messages queued while a frame
// runs are handled after its draw and before the next update, and closing the window ends the
// loop, then shutdown, then the application object is destroyed.
TEST(AppLifecycle, LauncherHandlesMessagesOnlyBetweenDrawAndUpdate) {
  auto log = std::make_shared<Log>();
  auto* app = new HookApp(log);
  int updates = 0;
  std::string title;
  Vec2i size, position;
  app->onSettings = [](AppBasic::Settings* s) {
    s->setFrameRate(80.0f);
    s->setFullScreen(true, FullScreenOptions());
  };
  app->onSetup = [&] {
    title = SDL_GetWindowTitle(SDL_GL_GetCurrentWindow());
    size = app->getWindowSize();
    position = app->getWindow()->getPosition();
  };
  app->onUpdate = [&] {
    SDL_Event e{};
    e.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    if (++updates == 2) {
      e.type = SDL_KEYDOWN;
      e.key.keysym.sym = SDLK_SPACE;
      SDL_PushEvent(&e);
      e.type = SDL_DROPFILE;
      e.drop.file = SDL_strdup("/tmp/b.ogg");
      SDL_PushEvent(&e);
    } else if (updates == 3) {
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      SDL_PushEvent(&e);
    }
  };
  char arg0[] = "VelmoApp";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(AppBasic::executeLaunch(app, std::make_shared<RendererGl>(), "VelmoApp", 1, argv), 0);

  EXPECT_EQ(*log, (Log{"prepareSettings", "setup", "resize", "update", "draw", "update", "draw", "keyDown",
                       "fileDrop", "update", "draw", "shutdown", "destroyed"}));
  EXPECT_EQ(title, "VelmoApp");
  SDL_Init(SDL_INIT_VIDEO);
  SDL_DisplayMode desktop;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  SDL_Quit();
  EXPECT_EQ(size, Vec2i(desktop.w, desktop.h));
  EXPECT_EQ(position, Vec2i(0, 0));
}

}  // namespace
