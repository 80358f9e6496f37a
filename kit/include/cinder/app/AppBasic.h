// The application framework: a base class whose hooks the kit calls on the main thread, and
// the launcher that runs them. Everything here is for the main thread only.
//
// Order of calls: prepareSettings (before the window exists), setup (window and GL context
// exist), then per frame update and draw. Key-down and file-drop events are delivered only
// between one frame's draw and the next frame's update. The launcher destroys the application
// object after the loop ends (the window was closed or quit() was called).
//
// Frame pacing: period 1/frameRate seconds. When a frame is early the loop sleeps while still
// handling window messages; when it has fallen more than one second behind, it moves its
// schedule forward by whole periods instead of catching up.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cinder/DataSource.h"
#include "cinder/Vector.h"
#include "cinder/app/FileDropEvent.h"
#include "cinder/app/KeyEvent.h"
#include "cinder/app/RendererGl.h"
#include "cinder/app/Window.h"

namespace cinder::app {

// Which display full screen covers; the defaults take the primary display.
struct FullScreenOptions {
  int display = -1;  // display index from 0; -1: none chosen (the primary display)
};

class AppBasic {
 public:
  using FullScreenOptions = cinder::app::FullScreenOptions;

  // What prepareSettings() may ask for, before the window exists.
  class Settings {
   public:
    void setFrameRate(float framesPerSecond) { mFrameRate = framesPerSecond; }  // above 0
    float getFrameRate() const { return mFrameRate; }                           // frames per second
    void setFullScreen(bool fullScreen = true, const FullScreenOptions& options = FullScreenOptions()) {
      mFullScreen = fullScreen;
      mFullScreenOptions = options;
    }
    bool isFullScreen() const { return mFullScreen; }  // at the desktop's size, no border
    const FullScreenOptions& getFullScreenOptions() const { return mFullScreenOptions; }
    void setWindowSize(int32_t w, int32_t h) { mWindowSize = {w, h}; }  // pixels, when not full screen
    Vec2i getWindowSize() const { return mWindowSize; }

   private:
    float mFrameRate = 60.0f;
    bool mFullScreen = false;
    FullScreenOptions mFullScreenOptions;
    Vec2i mWindowSize{640, 480};
  };

  AppBasic();  // starts the application timer
  virtual ~AppBasic();
  AppBasic(const AppBasic&) = delete;
  AppBasic& operator=(const AppBasic&) = delete;

  // Hooks; each does nothing by default.
  virtual void prepareSettings(Settings* /*settings*/) {}
  virtual void setup() {}
  virtual void shutdown() {}
  virtual void update() {}
  virtual void draw() {}
  virtual void resize() {}
  virtual void keyDown(KeyEvent /*event*/) {}
  virtual void keyUp(KeyEvent /*event*/) {}
  virtual void mouseDown() {}
  virtual void mouseUp() {}
  virtual void mouseMove() {}
  virtual void fileDrop(FileDropEvent /*event*/) {}

  // Seconds since this object was constructed; never stopped or reset.
  double getElapsedSeconds() const;
  uint32_t getElapsedFrames() const { return mFrames; }  // frames presented so far

  WindowRef getWindow() const { return mWindow; }  // empty before setup()
  int32_t getWindowWidth() const;                  // drawing area in pixels; 0 without a window
  int32_t getWindowHeight() const;
  Vec2i getWindowSize() const;

  void hideCursor();  // absolute, not counted
  void showCursor();
  void quit();  // ends the loop after the current frame

  // The command line, program first, as the launcher keeps it for the application (the
  // framework's promise; this program reads none of it).
  const std::vector<std::string>& getArgs() const { return mArgs; }

  static AppBasic* get() { return sInstance; }  // the one application object, or null

  // Runs the application until its loop ends, then destroys it. Returns 0 after a normal end;
  // when an exception leaves a hook, writes its text to standard error and returns 1.
  static int executeLaunch(AppBasic* app, RendererGlRef renderer, const char* title, int argc,
                           char* const argv[]);

  // Kit-internal: how the session sets the window, the arguments and the frame count.
  struct Internal;

 private:
  friend struct Internal;
  std::function<double()> mClock;  // seconds, monotonic; the test clock or the real one
  double mStartSeconds = 0.0;
  uint32_t mFrames = 0;
  WindowRef mWindow;
  std::vector<std::string> mArgs;
  static AppBasic* sInstance;
};

// The application's window size etc., for code that is not the application class; all but
// getApp() need the application object to exist.
AppBasic* getApp();
WindowRef getWindow();
int32_t getWindowWidth();
int32_t getWindowHeight();
Vec2i getWindowSize();
double getElapsedSeconds();

// Embedded resources, addressed by name, numeric identifier and type name.
struct ResourceId {
  const char* name;
  int id;
  const char* type;
};

class ResourceLoadExc : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The resource's bytes, with its name as the data's file name. Raises ResourceLoadExc with
// "Failed to load resource: #<id> type: <type>" when no such resource is built in.
DataSourceRef loadResource(const std::string& name, int id, const std::string& type);
inline DataSourceRef loadResource(const ResourceId& res) { return loadResource(res.name, res.id, res.type); }

// The debug console: standard error here.
std::ostream& console();

// Test support: replaces the clock behind the application timer (seconds, monotonic).
// Must be set before the application object is constructed; an empty function restores the
// real clock. The launcher's loop waits on the application's clock, so a clock that does not
// advance suits the harness and the timer, not the launcher.
namespace testing {
void setClockForTesting(std::function<double()> clock);
}  // namespace testing

}  // namespace cinder::app
