// The window backend on SDL2: the window with its OpenGL context and multisampling fallback,
// the translation of SDL's events into the kit's key, pointer and drop events, the raw-event
// observers of the panels, the performance counter behind the application timer, and the
// cursor. Implements AppBackend.h and WindowSdl.h; its state stays in this file. Main thread
// only.
#include "kit/app/WindowSdl.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AppBackend.h"

namespace cinder::app {

namespace backend {

namespace {

// Whether SDL_VIDEODRIVER (a driver name, or several separated by commas) names SDL's offscreen
// driver.
bool offscreenAskedFor() {
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  std::string names = hint ? hint : "";
  names += ',';
  for (size_t begin = 0, end; (end = names.find(',', begin)) != std::string::npos; begin = end + 1)
    if (SDL_strcasecmp(names.substr(begin, end - begin).c_str(), "offscreen") == 0) return true;
  return false;
}

// SDL's video subsystem for the life of a window. Audio is another service's subsystem, so
// only video is shut down here.
//
// When no X display opens, SDL falls back to its offscreen driver, whose windows nobody sees:
// the show would run invisibly. That driver is refused unless SDL_VIDEODRIVER asks for it.
struct SdlVideo {
  SdlVideo() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      throw std::runtime_error(std::string("Cannot start SDL video: ") + SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && SDL_strcasecmp(driver, "offscreen") == 0 && !offscreenAskedFor()) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      const char* display = std::getenv("DISPLAY");
      throw std::runtime_error(
          std::string("Cannot open a display: ") +
          (display ? "no X display opens at DISPLAY='" + std::string(display) + "'" : "DISPLAY is not set") +
          ", and SDL's offscreen driver shows nothing; SDL_VIDEODRIVER=offscreen runs the program without "
          "one.");
    }
  }
  ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

char typedChar(SDL_Keycode sym, Uint16 mod) {
  if (sym < 0 || sym >= 128) return 0;
  const bool upper = ((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0);
  return static_cast<char>(upper && std::islower(sym) ? std::toupper(sym) : sym);
}

KeyEvent keyEvent(const SDL_KeyboardEvent& key) {
  return KeyEvent(detail::kitKeyCode(key.keysym.sym), typedChar(key.keysym.sym, key.keysym.mod),
                  detail::kitModifiers(key.keysym.mod));
}

// SDL hands over the dropped path; it is ours to free.
std::string takeDroppedPath(SDL_DropEvent& drop) {
  std::string path = drop.file ? drop.file : "";
  SDL_free(drop.file);
  drop.file = nullptr;
  return path;
}

class SdlGlWindow;
SdlGlWindow* gCurrentWindow = nullptr;  // the one window, while it exists

class SdlGlWindow final : public GlWindow {
 public:
  SdlGlWindow(const WindowRequest& request, EventSink& events) : mEvents(events) {
    create(request);
    gCurrentWindow = this;
  }
  ~SdlGlWindow() override {
    gCurrentWindow = nullptr;
    if (mContext) SDL_GL_DeleteContext(mContext);
    if (mWindow) SDL_DestroyWindow(mWindow);
  }

  Vec2i drawableSize() const override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(mWindow, &w, &h);
    return {w, h};
  }
  Vec2i position() const override {
    int x = 0, y = 0;
    SDL_GetWindowPosition(mWindow, &x, &y);
    return {x, y};
  }
  RendererGl::AntiAliasing grantedAntiAliasing() const override { return mGranted; }
  void swapBuffers() override { SDL_GL_SwapWindow(mWindow); }

  bool handleWaitingEvent() override {
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    handle(e);
    return true;
  }
  void waitForEvent(int milliseconds) override {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, milliseconds)) handle(e);
  }

  SDL_Window* sdlWindow() const { return mWindow; }
  SDL_GLContext glContext() const { return mContext; }
  void addObserver(detail::RawEventObserver observer) { mObservers.push_back(std::move(observer)); }

 private:
  // A display that has no pixel format with the requested samples fails at SDL_CreateWindow
  // (the X visual is chosen there), so every level gets a window of its own.
  void create(const WindowRequest& request) {
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    int width = request.size.x, height = request.size.y;
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (request.fullScreen) {
      const int display = std::max(0, request.display);
      SDL_DisplayMode mode;
      SDL_Rect bounds;
      if (SDL_GetDesktopDisplayMode(display, &mode) != 0 || SDL_GetDisplayBounds(display, &bounds) != 0)
        throw std::runtime_error(std::string("Cannot read the display's mode: ") + SDL_GetError());
      // Without a window manager the full-screen flag alone leaves the window at its created size.
      x = bounds.x;
      y = bounds.y;
      width = mode.w;
      height = mode.h;
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }

    std::string reason;
    for (int level = request.antiAliasing; level >= RendererGl::AA_NONE; --level) {
      const auto antiAliasing = static_cast<RendererGl::AntiAliasing>(level);
      detail::setGlContextAttributes(RendererGl::samplesForLevel(antiAliasing));
      SDL_Window* window = SDL_CreateWindow(request.title.c_str(), x, y, width, height, flags);
      if (!window) {
        reason = SDL_GetError();
        continue;
      }
      SDL_GLContext context = SDL_GL_CreateContext(window);
      if (!context) {
        reason = SDL_GetError();
        SDL_DestroyWindow(window);
        continue;
      }
      mWindow = window;
      mContext = context;
      mGranted = antiAliasing;
      break;
    }
    if (!mWindow) throw std::runtime_error("Cannot create an OpenGL window: " + reason);

    if (SDL_GL_MakeCurrent(mWindow, mContext) != 0) {
      const std::string error = SDL_GetError();
      SDL_GL_DeleteContext(mContext);
      SDL_DestroyWindow(mWindow);
      throw std::runtime_error("Cannot make the OpenGL context current: " + error);
    }
    // The timer alone paces the loop; waiting for the display's refresh would fight it.
    SDL_GL_SetSwapInterval(0);
  }

  void deliverDrop() {
    FileDropEvent event(std::move(mDroppedFiles));
    mDroppedFiles.clear();
    mEvents.fileDrop(std::move(event));
  }

  void handle(SDL_Event& e) {
    // By index: an observer may register another.
    for (size_t i = 0; i < mObservers.size(); ++i) mObservers[i](e);

    switch (e.type) {
      case SDL_QUIT:
        mEvents.closeRequested();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
          mEvents.closeRequested();
        else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          mEvents.resized(drawableSize());
        else if (e.window.event == SDL_WINDOWEVENT_MOVED)
          mEvents.moved({e.window.data1, e.window.data2});
        break;
      case SDL_KEYDOWN:
        mEvents.keyDown(keyEvent(e.key));
        break;
      case SDL_KEYUP:
        mEvents.keyUp(keyEvent(e.key));
        break;
      case SDL_MOUSEMOTION:
        mEvents.pointer(EventSink::Pointer::MOVE, {e.motion.x, e.motion.y});
        break;
      case SDL_MOUSEBUTTONDOWN:
        mEvents.pointer(EventSink::Pointer::DOWN, {e.button.x, e.button.y});
        break;
      case SDL_MOUSEBUTTONUP:
        mEvents.pointer(EventSink::Pointer::UP, {e.button.x, e.button.y});
        break;
      case SDL_DROPBEGIN:
        mDropping = true;
        mDroppedFiles.clear();
        break;
      case SDL_DROPFILE:
        mDroppedFiles.push_back(takeDroppedPath(e.drop));
        if (!mDropping) deliverDrop();  // older SDL paths send files without a begin
        break;
      case SDL_DROPTEXT:
        takeDroppedPath(e.drop);
        break;
      case SDL_DROPCOMPLETE:
        if (mDropping && !mDroppedFiles.empty()) deliverDrop();
        mDropping = false;
        break;
      default:
        break;
    }
  }

  SdlVideo mVideo;  // first in, last out
  SDL_Window* mWindow = nullptr;
  SDL_GLContext mContext = nullptr;
  RendererGl::AntiAliasing mGranted = RendererGl::AA_NONE;
  EventSink& mEvents;
  std::vector<detail::RawEventObserver> mObservers;
  std::vector<std::string> mDroppedFiles;  // the drop being gathered
  bool mDropping = false;                  // between SDL_DROPBEGIN and SDL_DROPCOMPLETE
};

}  // namespace

std::unique_ptr<GlWindow> openWindow(const WindowRequest& request, EventSink& events) {
  return std::make_unique<SdlGlWindow>(request, events);
}

// Seconds since the first call; small values keep the double's resolution for long runs.
double clockSeconds() {
  static const Uint64 base = SDL_GetPerformanceCounter();
  static const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  return static_cast<double>(SDL_GetPerformanceCounter() - base) / frequency;
}

// SDL's cursor visibility is a state, not a counter, so both calls are absolute.
void setCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

}  // namespace backend

namespace detail {

void setGlContextAttributes(int samples) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
}

uint32_t heldModifiers() { return kitModifiers(static_cast<Uint16>(SDL_GetModState())); }

SDL_Window* sdlWindow() { return backend::gCurrentWindow ? backend::gCurrentWindow->sdlWindow() : nullptr; }
SDL_GLContext sdlGlContext() {
  return backend::gCurrentWindow ? backend::gCurrentWindow->glContext() : nullptr;
}

void addRawEventObserver(RawEventObserver observer) {
  if (backend::gCurrentWindow) backend::gCurrentWindow->addObserver(std::move(observer));
}

}  // namespace detail

}  // namespace cinder::app
