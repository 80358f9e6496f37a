// The portable application framework: the application object with its timer, the free
// functions that reach it, the console, and the launcher, which runs the application in a
// session (AppSession.cpp). The clock and the cursor are the window backend's, reached only
// through AppBackend.h. Main thread only.
#include <iostream>
#include <stdexcept>
#include <utility>

#include "AppBackend.h"
#include "cinder/KitAssert.h"
#include "kit/app/AppSession.h"

namespace cinder::app {

namespace {

// Keeps one application object, whose constructor reads its start time from either an injected
// test clock or the backend clock, and whose destructor clears the instance pointer only if that
// pointer is still itself. The free functions reach that instance through get() and assert that
// one exists. executeLaunch takes ownership of the app, runs it in an AppSession, and turns any
// exception into a message and exit code 1.
std::function<double()>& clockForTesting() {
  static std::function<double()> clock;
  return clock;
}

}  // namespace

namespace testing {
// The clock is read only when an AppBasic is constructed, so it must be set before that; an empty
// function selects the backend clock.
void setClockForTesting(std::function<double()> clock) { clockForTesting() = std::move(clock); }
}  // namespace testing

AppBasic* AppBasic::sInstance = nullptr;

AppBasic::AppBasic() : mClock(clockForTesting() ? clockForTesting() : backend::clockSeconds) {
  KIT_ASSERT(!sInstance && "only one application object at a time");
  // The start is read from the same clock, so elapsed time stays consistent: 12.5 - 10.0 gives 2.5
  // seconds.
  mStartSeconds = mClock();
  sInstance = this;
}

AppBasic::~AppBasic() {
  // Destroying any AppBasic other than the registered one leaves the pointer alone.
  if (sInstance == this) sInstance = nullptr;
}

double AppBasic::getElapsedSeconds() const { return mClock() - mStartSeconds; }

// Before a session sets the window, these return 0 or a zero vector.
int32_t AppBasic::getWindowWidth() const { return mWindow ? mWindow->getWidth() : 0; }
int32_t AppBasic::getWindowHeight() const { return mWindow ? mWindow->getHeight() : 0; }
Vec2i AppBasic::getWindowSize() const { return mWindow ? mWindow->getSize() : Vec2i(); }

void AppBasic::hideCursor() { backend::setCursorVisible(false); }
void AppBasic::showCursor() { backend::setCursorVisible(true); }

namespace {
// Unlike getApp, which may return null, the getters below require an application object.
AppBasic& theApp() {
  KIT_ASSERT(AppBasic::get() && "no application object");
  return *AppBasic::get();
}
}  // namespace

AppBasic* getApp() { return AppBasic::get(); }
WindowRef getWindow() { return theApp().getWindow(); }
int32_t getWindowWidth() { return theApp().getWindowWidth(); }
int32_t getWindowHeight() { return theApp().getWindowHeight(); }
Vec2i getWindowSize() { return theApp().getWindowSize(); }
double getElapsedSeconds() { return theApp().getElapsedSeconds(); }

std::ostream& console() { return std::cerr; }

int RendererGl::samplesForLevel(AntiAliasing level) {
  // Indexed by level, so level 2 maps to 4 samples.
  static constexpr int kSamples[] = {0, 2, 4, 6, 8, 16, 32};
  KIT_ASSERT(level >= AA_NONE && level <= AA_MSAA_32);
  return kSamples[level];
}

int AppBasic::executeLaunch(AppBasic* app, RendererGlRef renderer, const char* title, int argc,
                            char* const argv[]) {
  // Owned from here on, so the app is deleted even if the session constructor throws.
  std::unique_ptr<AppBasic> owned(app);
  try {
    detail::AppSession session(std::move(owned), std::move(renderer), title,
                               std::vector<std::string>(argv, argv + argc), nullptr);
    session.runLoop();
    session.finish();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << title << ": " << e.what() << std::endl;
  } catch (...) {
    std::cerr << title << ": unknown exception" << std::endl;
  }
  return 1;
}

}  // namespace cinder::app
