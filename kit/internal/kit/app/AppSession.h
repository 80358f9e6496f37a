// Kit-internal: one run of an application on the window layer, from the settings hook to the
// destruction of the application object, and what the window layer keeps across sessions for
// the panels (the presented frames, the pointer). The launcher drives a session with its paced
// loop; the test harness drives the same object a frame or a batch of messages at a time, so
// both go through the same window creation, sizing and message handling. Portable, free of any
// library type: the window itself is the window backend's (kit/src/app/AppBackend.h). Main
// thread only; at most one session exists at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cinder/app/AppBasic.h"

namespace cinder::app::detail {

class AppSession {
 public:
  // Takes the application object. Runs prepareSettings, creates the window and its GL context
  // (falling back through the multisampling levels), runs setup and sizes the window once. A
  // `windowOverride` says in place of the application's settings whether the window is full
  // screen and its size (the harness runs full-screen applications in a window of the test's
  // size).
  // Throws std::runtime_error with the backend's reason when no window can be made; whatever a
  // hook throws passes through. On a throw the application object is destroyed before the
  // window.
  AppSession(std::unique_ptr<AppBasic> app, RendererGlRef renderer, const std::string& title,
             std::vector<std::string> args, const AppBasic::Settings* windowOverride);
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

// Increments once per presented frame, across sessions; lets per-frame caches know a new frame
// began.
uint64_t presentedFrameCount();

// The last pointer position the window was told of, in window pixels; (0, 0) before any.
Vec2i lastPointerPosition();

}  // namespace cinder::app::detail
