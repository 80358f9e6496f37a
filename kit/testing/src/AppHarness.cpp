// The test harness over the SDL window backend: the launcher's session, driven a step at a
// time, with input pushed into SDL's own event queue. Main thread only.
#include "cinder/app/testing/AppHarness.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <iostream>
#include <stdexcept>

#include "kit/app/AppSession.h"
#include "kit/app/WindowSdl.h"

namespace cinder::app::testing {
namespace {

// Every pushed event carries this id, so the window layer treats it as input to its own window.
uint32_t windowId() { return SDL_GetWindowID(detail::sdlWindow()); }

// Any return other than 1 means the event was not queued, and the throw carries SDL's error text.
void pushEvent(SDL_Event& e) {
  if (SDL_PushEvent(&e) != 1) throw std::runtime_error(std::string("SDL_PushEvent: ") + SDL_GetError());
}

}  // namespace

// The options go into a separate Settings given to the session, so settings() still reports what
// the application's prepareSettings chose. The title is used both as the window title and as the
// only entry of the argument list.
AppHarness::AppHarness(AppBasic* app, RendererGlRef renderer, const std::string& title,
                       const AppHarnessOptions& options)
    : mRenderer(renderer) {
  AppBasic::Settings window;  // its full-screen flag and size only
  window.setFullScreen(options.fullScreen);
  window.setWindowSize(options.size.x, options.size.y);
  // The raw pointer is wrapped before the session is built, so if that construction throws, the
  // temporary unique_ptr destroys the application.
  mSession = std::make_unique<detail::AppSession>(std::unique_ptr<AppBasic>(app), std::move(renderer), title,
                                                  std::vector<std::string>{title}, &window);
}

// A destructor must not throw, so a shutdown exception is written to stderr and dropped; mSession
// is still destroyed afterwards.
AppHarness::~AppHarness() {
  try {
    mSession->finish();
  } catch (const std::exception& e) {
    std::cerr << "AppHarness: shutdown threw: " << e.what() << std::endl;
  }
}

AppBasic& AppHarness::app() const { return *mSession->app(); }
const AppBasic::Settings& AppHarness::settings() const { return mSession->settings(); }
const RendererGl& AppHarness::renderer() const { return *mRenderer; }

// This is updateAndDraw followed by present. To read pixels, call updateAndDraw, then pixel, then
// present.
void AppHarness::frame() {
  mSession->updateAndDraw();
  mSession->present();
}
void AppHarness::updateAndDraw() { mSession->updateAndDraw(); }
void AppHarness::present() { mSession->present(); }
void AppHarness::pumpEvents() { mSession->pumpEvents(); }
bool AppHarness::quitRequested() const { return mSession->quitRequested(); }

// One event is built once and pushed several times: the keysym comes from the kit code, and the
// scancode from that keysym. With repeats = 2, the queue gets three key-downs and then one key-up,
// all handled by the single pump at the end.
void AppHarness::sendKey(int32_t code, uint32_t modifiers, int repeats) {
  SDL_Event e{};
  e.key.windowID = windowId();
  e.key.keysym.sym = detail::sdlKeycode(code);
  e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
  e.key.keysym.mod = detail::sdlModifiers(modifiers);
  for (int i = 0; i <= repeats; ++i) {
    e.type = SDL_KEYDOWN;
    e.key.timestamp = SDL_GetTicks();
    e.key.state = SDL_PRESSED;
    // Only the first key-down is a fresh press; every later one is flagged as an auto-repeat.
    e.key.repeat = i > 0;
    pushEvent(e);
  }
  // The release reuses the keysym, modifiers and timestamp of the last key-down.
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  e.key.repeat = 0;
  pushEvent(e);
  pumpEvents();
}

// Bracketing the files with DROPBEGIN and DROPCOMPLETE lets the window layer gather them into one
// drop event.
void AppHarness::dropFiles(const std::vector<std::string>& paths) {
  SDL_Event e{};
  e.drop.windowID = windowId();
  e.type = SDL_DROPBEGIN;
  pushEvent(e);
  for (const std::string& path : paths) {
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(path.c_str());  // the receiver frees it, as with SDL's own drops
    // A file string that failed to queue is freed here, while the drop-begin and any files already
    // queued stay in the queue.
    if (SDL_PushEvent(&e) != 1) {
      SDL_free(e.drop.file);
      throw std::runtime_error(std::string("SDL_PushEvent: ") + SDL_GetError());
    }
  }
  e.type = SDL_DROPCOMPLETE;
  e.drop.file = nullptr;
  pushEvent(e);
  pumpEvents();
}

// Pumping first lets any pointer reports already waiting be handled, so the motion pushed here is
// the last one seen.
void AppHarness::movePointer(int32_t x, int32_t y) {
  pumpEvents();  // pointer reports already waiting from the X server must not come after this one
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = windowId();
  e.motion.x = x;
  e.motion.y = y;
  pushEvent(e);
  pumpEvents();
}

void AppHarness::closeWindow() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId();
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  pushEvent(e);
  pumpEvents();
}

// GL counts rows from the bottom, so y is flipped: in a 240-pixel-high window, y = 0 reads row
// 239. The read uses the current context's back buffer, so call it after updateAndDraw and before
// present.
std::array<uint8_t, 4> AppHarness::pixel(int32_t x, int32_t y) const {
  std::array<uint8_t, 4> rgba{};
  const int32_t height = app().getWindowHeight();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

}  // namespace cinder::app::testing
