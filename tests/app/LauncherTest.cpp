// Failures the launcher reports, an exception that leaves a hook or a display that does not
// open: one line on standard error and status 1, without a core dump. Each case runs the
// launcher in a child process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "HookApp.h"

namespace {

using namespace cinder::app;
using velmo::testing::HookApp;
using velmo::testing::Log;

// A display number no X server of this machine's tests takes.
constexpr const char* kNoDisplay = ":7331";

[[noreturn]] void launch(const char* failingHook) {
  auto* app = new HookApp(std::make_shared<Log>());
  const std::string hook = failingHook;
  if (hook == "setup") app->onSetup = [] { loadResource("init.mp3", 999, "XYZ"); };
  if (hook == "draw") app->onDraw = [] { throw std::runtime_error("draw failed: no program"); };
  std::exit(AppBasic::executeLaunch(app, std::make_shared<RendererGl>(RendererGl::AA_NONE), "VelmoApp", 0,
                                    nullptr));
}

TEST(AppLauncherDeathTest, ExceptionLeavingAHookExitsWithStatusOneAndItsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(launch("setup"), ::testing::ExitedWithCode(1),
              "^VelmoApp: Failed to load resource: #999 type: XYZ\n$");
  EXPECT_EXIT(launch("draw"), ::testing::ExitedWithCode(1), "^VelmoApp: draw failed: no program\n$");
}

// SDL falls back to its offscreen driver when no X display opens; the launcher ends there with
// one line, unless SDL_VIDEODRIVER asks for that driver. (Without XDG_RUNTIME_DIR, the Wayland
// library SDL tries first writes a line of its own before it.)
[[noreturn]] void launchWithoutADisplay(const char* videoDriver) {
  ::setenv("DISPLAY", kNoDisplay, 1);
  if (videoDriver)
    ::setenv("SDL_VIDEODRIVER", videoDriver, 1);
  else
    ::unsetenv("SDL_VIDEODRIVER");
  auto* app = new HookApp(std::make_shared<Log>());
  app->onSetup = [] { AppBasic::get()->quit(); };
  std::exit(AppBasic::executeLaunch(app, std::make_shared<RendererGl>(RendererGl::AA_NONE), "VelmoApp", 0,
                                    nullptr));
}

TEST(AppLauncherDeathTest, WithoutADisplayTheOffscreenDriverIsRefusedUnlessNamed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(launchWithoutADisplay(nullptr), ::testing::ExitedWithCode(1),
              "(^|\n)VelmoApp: Cannot open a display: no X display opens at DISPLAY='" +
                  std::string(kNoDisplay) +
                  "', and SDL's offscreen driver shows nothing; SDL_VIDEODRIVER=offscreen runs the program "
                  "without one\\.\n$");
  EXPECT_EXIT(launchWithoutADisplay("offscreen"), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
