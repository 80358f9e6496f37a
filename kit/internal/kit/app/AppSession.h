// Kit-internal: one run of an application on the window layer, from the settings hook to the
// destruction of the application object. The launcher drives it with its paced loop; the test
// harness drives the same object a frame or a batch of messages at a time, so both go through
// the same window creation, sizing and message handling. Portable: the window itself is the
// window backend's (kit/src/app/AppBackend.h). Main thread only; at most one session exists at
// a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cinder/app/AppBasic.h"

namespace cinder::app::detail {

// Replaces the window part of the application's settings (the harness runs full-screen
// applications in a window of the test's size).
struct WindowOverride {
  bool fullScreen = false;
  int32_t width = 640;  // pixels, when not full screen
  int32_t height = 480;
};

class AppSession {
 public:
  // Takes the application object. Runs prepareSettings, creates the window and its GL context
  // (falling back through the multisampling levels), runs setup and sizes the window once.
  // Throws std::runtime_error with the backend's reason when no window can be made; whatever a
  // hook throws passes through. On a throw the application object is destroyed before the
  // window.
  AppSession(std::unique_ptr<AppBasic> app, RendererGlRef renderer, const std::string& title,
             std::vector<std::string> args, const WindowOverride* windowOverride);
  ~AppSession();  // destroys the application object (if finish() has not), then the window
  AppSession(const AppSession&) = delete;
  AppSession& operator=(const AppSession&) = delete;

  void runLoop();        // paced frames until the window closes or the application quits
  void updateAndDraw();  // one frame's update and draw, nothing presented
  void present();        // swaps the buffers and counts the frame
  void pumpEvents();     // handles every waiting window message, then returns
  void finish();         // the shutdown hook, then destroys the application object

  bool quitRequested() const;
  AppBasic* app() const;                       // null after finish()
  const AppBasic::Settings& settings() const;  // as prepareSettings left them

  struct State;

 private:
  std::unique_ptr<State> mState;
};

}  // namespace cinder::app::detail
