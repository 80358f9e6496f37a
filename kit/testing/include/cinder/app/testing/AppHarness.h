// Test support: runs an application object in-process through the kit's own window layer, the
// same code the launcher uses, but one step at a time under the test's control. Construction
// does what the launcher does before its first frame (prepareSettings, the window and its GL
// context with the multisampling fallback, setup, the first sizing); frame() is one frame
// without pacing; pumpEvents() handles the waiting window messages exactly as the loop does
// between frames. Input is pushed as real SDL events, so it takes the path of real input
// (raw observers, key-down signal, keyDown/fileDrop hooks).
//
// Needs an X server (the test command starts Xvfb). Main thread only; one harness at a time,
// and no launcher running beside it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cinder/app/AppBasic.h"

namespace cinder::app::detail {
class AppSession;
}

namespace cinder::app::testing {

// The window the harness gives the application, in place of what its settings ask for; by
// default, not full screen and of the settings' default size.
struct AppHarnessOptions {
  bool fullScreen = false;                            // true: the desktop's size at the display's origin
  Vec2i size = AppBasic::Settings().getWindowSize();  // pixels, when not full screen
};

class AppHarness {
 public:
  // Takes ownership of `app`. Throws what the window layer or a hook throws; the application
  // object is then already destroyed.
  AppHarness(AppBasic* app, RendererGlRef renderer, const std::string& title = "VelmoApp",
             const AppHarnessOptions& options = AppHarnessOptions());
  ~AppHarness();  // the shutdown hook, destruction of the application object, then the window
  AppHarness(const AppHarness&) = delete;
  AppHarness& operator=(const AppHarness&) = delete;

  AppBasic& app() const;
  const AppBasic::Settings& settings() const;  // as prepareSettings left them (before the options)
  const RendererGl& renderer() const;          // getGrantedAntiAliasing(): the level the display gave

  void frame();          // update, draw, present: one frame of the loop without its pacing
  void updateAndDraw();  // update and draw only; the picture stays in the back buffer for pixel()
  void present();        // the buffer swap that ends a frame (counts it as presented)
  void pumpEvents();     // handles every waiting window message, as the loop does between frames

  // Presses and releases a key: `code` is a kit key code (KeyEvent::KEY_*, a character) or an
  // SDL keycode; `modifiers` are KeyEvent modifier bits (left-hand keys); `repeats` further
  // key-downs come as auto-repeats before the release. Pumps the messages.
  void sendKey(int32_t code, uint32_t modifiers = 0, int repeats = 0);
  void dropFiles(const std::vector<std::string>& paths);  // one drop, in this order; pumps
  // A pointer motion message to window pixel (x, y); pumps. The X pointer itself stays put.
  void movePointer(int32_t x, int32_t y);
  void closeWindow();          // the window's close message; pumps
  bool quitRequested() const;  // the window was closed, or quit()

  std::array<uint8_t, 4> pixel(int32_t x, int32_t y) const;  // RGBA of the back buffer, y down

 private:
  RendererGlRef mRenderer;
  std::unique_ptr<detail::AppSession> mSession;
};

}  // namespace cinder::app::testing
