// Failures that leave a hook: the launcher reports them on standard error and the process ends
// with status 1, without a core dump. Each case runs the launcher in a child process.
#include <gtest/gtest.h>

#include <stdexcept>

#include "HookApp.h"

namespace {

using namespace cinder::app;
using velmo::testing::HookApp;
using velmo::testing::Log;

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

}  // namespace
