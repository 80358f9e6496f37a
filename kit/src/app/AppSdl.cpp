// The application framework on SDL2: the application timer and cursor, the window with its
// OpenGL context and multisampling fallback, the paced frame loop, and the translation of SDL's
// events into the kit's key and drop events. Depends on SDL2 and on the kit's GL helpers for
// the window matrices. Main thread only.
#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "AppSession.h"
#include "FramePacer.h"
#include "PlatformSdl.h"
#include "cinder/gl/gl.h"

namespace cinder::app {

struct AppBasic::Internal {
  static void setWindow(AppBasic& app, WindowRef window) { app.mWindow = std::move(window); }
  static void setArgs(AppBasic& app, std::vector<std::string> args) { app.mArgs = std::move(args); }
  static void countFrame(AppBasic& app) { ++app.mFrames; }
};

namespace {

std::function<double()>& clockForTesting() {
  static std::function<double()> clock;
  return clock;
}

// Seconds since the first call; small values keep the double's resolution for long runs.
double performanceSeconds() {
  static const Uint64 base = SDL_GetPerformanceCounter();
  static const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  return static_cast<double>(SDL_GetPerformanceCounter() - base) / frequency;
}

}  // namespace

void setClockForTesting(std::function<double()> clock) { clockForTesting() = std::move(clock); }

AppBasic* AppBasic::sInstance = nullptr;

AppBasic::AppBasic() : mClock(clockForTesting() ? clockForTesting() : performanceSeconds) {
  assert(!sInstance && "only one application object at a time");
  mStartSeconds = mClock();
  sInstance = this;
}

AppBasic::~AppBasic() {
  if (sInstance == this) sInstance = nullptr;
}

double AppBasic::getElapsedSeconds() const { return mClock() - mStartSeconds; }

int32_t AppBasic::getWindowWidth() const { return mWindow ? mWindow->getWidth() : 0; }
int32_t AppBasic::getWindowHeight() const { return mWindow ? mWindow->getHeight() : 0; }
Vec2i AppBasic::getWindowSize() const { return mWindow ? mWindow->getSize() : Vec2i(); }

// SDL's cursor visibility is a state, not a counter, so both calls are absolute.
void AppBasic::hideCursor() { SDL_ShowCursor(SDL_DISABLE); }
void AppBasic::showCursor() { SDL_ShowCursor(SDL_ENABLE); }

namespace {
AppBasic& theApp() {
  assert(AppBasic::get() && "no application object");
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

int RendererGl::samplesForLevel(int level) {
  static constexpr int kSamples[] = {0, 2, 4, 6, 8, 16, 32};
  assert(level >= AA_NONE && level <= AA_MSAA_32);
  return kSamples[level];
}

namespace detail {
namespace {

// SDL's video subsystem for the life of a session. Audio is another service's subsystem, so
// only video is shut down here.
struct SdlVideo {
  SdlVideo() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      throw std::runtime_error(std::string("Cannot start SDL video: ") + SDL_GetError());
  }
  ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

struct GlWindow {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GlWindow() = default;
  ~GlWindow() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
  }
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;
};

}  // namespace

struct AppSession::State {
  SdlVideo video;
  GlWindow gl;
  RendererGlRef renderer;
  AppBasic::Settings settings;
  std::vector<RawEventObserver> observers;
  std::vector<std::string> droppedFiles;  // the drop being gathered
  bool dropping = false;                  // between SDL_DROPBEGIN and SDL_DROPCOMPLETE
  bool quit = false;
  std::unique_ptr<AppBasic> app;

  State(std::unique_ptr<AppBasic> a, RendererGlRef r) : renderer(std::move(r)), app(std::move(a)) {}
  ~State();
};

namespace {

// What outlives a session: the frame count only grows, so per-frame caches never see a repeat.
struct Platform {
  AppSession::State* session = nullptr;
  uint64_t presentedFrames = 0;
  int32_t pointerX = 0, pointerY = 0;
};

Platform& platform() {
  static Platform p;
  return p;
}

}  // namespace

AppSession::State::~State() {
  app.reset();  // while the GL context and the platform functions are still there
  platform().session = nullptr;
}

SDL_Window* sdlWindow() { return platform().session ? platform().session->gl.window : nullptr; }
SDL_GLContext sdlGlContext() { return platform().session ? platform().session->gl.context : nullptr; }
uint64_t presentedFrameCount() { return platform().presentedFrames; }

// Without a session no event can arrive, so an observer registered then has nothing to see.
void addRawEventObserver(RawEventObserver observer) {
  if (platform().session) platform().session->observers.push_back(std::move(observer));
}

void lastPointerPosition(int32_t* x, int32_t* y) {
  *x = platform().pointerX;
  *y = platform().pointerY;
}

namespace {

void setGlAttributes(int samples) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
}

// A display that has no pixel format with the requested samples fails at SDL_CreateWindow (the
// X visual is chosen there), so every level gets a window of its own.
void createGlWindow(AppSession::State& s, const AppBasic::Settings& settings, const std::string& title) {
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  int width = settings.getWindowSize().x, height = settings.getWindowSize().y;
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (settings.isFullScreen()) {
    const int display = std::max(0, settings.getFullScreenOptions().display);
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
  for (int level = s.renderer->getAntiAliasing(); level >= RendererGl::AA_NONE; --level) {
    setGlAttributes(RendererGl::samplesForLevel(level));
    SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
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
    s.gl.window = window;
    s.gl.context = context;
    s.renderer->setGrantedAntiAliasing(level);
    break;
  }
  if (!s.gl.window) throw std::runtime_error("Cannot create an OpenGL window: " + reason);

  if (SDL_GL_MakeCurrent(s.gl.window, s.gl.context) != 0)
    throw std::runtime_error(std::string("Cannot make the OpenGL context current: ") + SDL_GetError());
  // The timer alone paces the loop; waiting for the display's refresh would fight it.
  SDL_GL_SetSwapInterval(0);
}

Vec2i drawableSize(SDL_Window* window) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  return {w, h};
}

void sizeWindow(AppSession::State& s, Vec2i size) {
  s.app->getWindow()->setSize(size);
  gl::setMatricesWindowPersp(size.x, size.y);
  s.app->resize();
}

int32_t keyCode(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_UP:
      return KeyEvent::KEY_UP;
    case SDLK_DOWN:
      return KeyEvent::KEY_DOWN;
    case SDLK_RIGHT:
      return KeyEvent::KEY_RIGHT;
    case SDLK_LEFT:
      return KeyEvent::KEY_LEFT;
    case SDLK_HOME:
      return KeyEvent::KEY_HOME;
    case SDLK_END:
      return KeyEvent::KEY_END;
    default:
      break;
  }
  // SDL's keycodes of the ASCII keys are their unshifted characters, as the kit's codes are.
  if (sym >= 0 && sym < 128) return std::tolower(sym);
  return KeyEvent::KEY_UNKNOWN;
}

uint32_t modifierBits(Uint16 mod) {
  uint32_t bits = 0;
  if (mod & KMOD_SHIFT) bits |= KeyEvent::SHIFT_DOWN;
  if (mod & KMOD_ALT) bits |= KeyEvent::ALT_DOWN;
  if (mod & KMOD_CTRL) bits |= KeyEvent::CTRL_DOWN;
  if (mod & KMOD_GUI) bits |= KeyEvent::META_DOWN;
  return bits;
}

char typedChar(SDL_Keycode sym, Uint16 mod) {
  if (sym < 0 || sym >= 128) return 0;
  const bool upper = ((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0);
  return static_cast<char>(upper && std::islower(sym) ? std::toupper(sym) : sym);
}

KeyEvent keyEvent(const SDL_KeyboardEvent& key) {
  return KeyEvent(keyCode(key.keysym.sym), typedChar(key.keysym.sym, key.keysym.mod),
                  modifierBits(key.keysym.mod));
}

void deliverKeyDown(AppSession::State& s, KeyEvent event) {
  s.app->getWindow()->getSignalKeyDown().emitUntil([&event] { return event.isHandled(); }, event);
  if (!event.isHandled()) s.app->keyDown(event);
}

void deliverDrop(AppSession::State& s) {
  FileDropEvent event(std::move(s.droppedFiles));
  s.droppedFiles.clear();
  s.app->fileDrop(std::move(event));
}

// SDL hands over the dropped path; it is ours to free.
std::string takeDroppedPath(SDL_DropEvent& drop) {
  std::string path = drop.file ? drop.file : "";
  SDL_free(drop.file);
  drop.file = nullptr;
  return path;
}

void setPointer(int32_t x, int32_t y) {
  platform().pointerX = x;
  platform().pointerY = y;
}

void handleEvent(AppSession::State& s, SDL_Event& e) {
  // By index: an observer may register another.
  for (size_t i = 0; i < s.observers.size(); ++i) s.observers[i](e);

  switch (e.type) {
    case SDL_QUIT:
      s.quit = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        s.quit = true;
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        const Vec2i size = drawableSize(s.gl.window);
        if (!(size == s.app->getWindow()->getSize())) sizeWindow(s, size);
      } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
        s.app->getWindow()->setPosition({e.window.data1, e.window.data2});
      }
      break;
    case SDL_KEYDOWN:
      deliverKeyDown(s, keyEvent(e.key));
      break;
    case SDL_KEYUP:
      s.app->keyUp(keyEvent(e.key));
      break;
    case SDL_MOUSEMOTION:
      setPointer(e.motion.x, e.motion.y);
      s.app->mouseMove();
      break;
    case SDL_MOUSEBUTTONDOWN:
      setPointer(e.button.x, e.button.y);
      s.app->mouseDown();
      break;
    case SDL_MOUSEBUTTONUP:
      setPointer(e.button.x, e.button.y);
      s.app->mouseUp();
      break;
    case SDL_DROPBEGIN:
      s.dropping = true;
      s.droppedFiles.clear();
      break;
    case SDL_DROPFILE:
      s.droppedFiles.push_back(takeDroppedPath(e.drop));
      if (!s.dropping) deliverDrop(s);  // older SDL paths send files without a begin
      break;
    case SDL_DROPTEXT:
      takeDroppedPath(e.drop);
      break;
    case SDL_DROPCOMPLETE:
      if (s.dropping && !s.droppedFiles.empty()) deliverDrop(s);
      s.dropping = false;
      break;
    default:
      break;
  }
}

}  // namespace

AppSession::AppSession(std::unique_ptr<AppBasic> app, RendererGlRef renderer, const std::string& title,
                       std::vector<std::string> args, const WindowOverride* windowOverride) {
  assert(app && renderer);
  assert(!platform().session && "one session at a time");
  mState = std::make_unique<State>(std::move(app), std::move(renderer));
  platform().session = mState.get();
  State& s = *mState;
  AppBasic::Internal::setArgs(*s.app, std::move(args));

  s.app->prepareSettings(&s.settings);
  AppBasic::Settings windowSettings = s.settings;
  if (windowOverride) {
    windowSettings.setFullScreen(windowOverride->fullScreen);
    windowSettings.setWindowSize(windowOverride->width, windowOverride->height);
  }
  createGlWindow(s, windowSettings, title);

  auto window = std::make_shared<Window>();
  window->setSize(drawableSize(s.gl.window));
  int x = 0, y = 0;
  SDL_GetWindowPosition(s.gl.window, &x, &y);
  window->setPosition({x, y});
  AppBasic::Internal::setWindow(*s.app, window);

  s.app->setup();
  sizeWindow(s, drawableSize(s.gl.window));
}

AppSession::~AppSession() = default;

void AppSession::updateAndDraw() {
  mState->app->update();
  mState->app->draw();
}

void AppSession::present() {
  SDL_GL_SwapWindow(mState->gl.window);
  AppBasic::Internal::countFrame(*mState->app);
  ++platform().presentedFrames;
}

void AppSession::pumpEvents() {
  SDL_Event e;
  while (!mState->quit && SDL_PollEvent(&e)) handleEvent(*mState, e);
}

void AppSession::runLoop() {
  State& s = *mState;
  const bool paced = s.settings.isFrameRateEnabled();
  FramePacer pacer(paced ? s.settings.getFrameRate() : 1.0);
  pacer.start(s.app->getElapsedSeconds());
  while (!s.quit) {
    updateAndDraw();
    present();
    if (s.quit) break;
    if (!paced) {
      pumpEvents();
      continue;
    }
    const double due = pacer.advance(s.app->getElapsedSeconds());
    // Sleep in SDL's event wait, so that messages are handled as they come; the last
    // millisecond is slept precisely, since SDL waits in whole milliseconds.
    for (;;) {
      const double remaining = due - s.app->getElapsedSeconds();
      if (s.quit || remaining <= 0.0) break;
      const int wholeMilliseconds = static_cast<int>(remaining * 1000.0);
      SDL_Event e;
      if (wholeMilliseconds == 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
      else if (SDL_WaitEventTimeout(&e, wholeMilliseconds))
        handleEvent(s, e);
    }
    pumpEvents();
  }
}

void AppSession::finish() {
  if (!mState->app) return;
  mState->app->shutdown();
  mState->app.reset();
}

bool AppSession::quitRequested() const { return mState->quit; }
AppBasic* AppSession::app() const { return mState->app.get(); }
const AppBasic::Settings& AppSession::settings() const { return mState->settings; }
uint32_t AppSession::sdlWindowId() const { return SDL_GetWindowID(mState->gl.window); }

}  // namespace detail

void AppBasic::quit() {
  if (detail::platform().session) detail::platform().session->quit = true;
}

int AppBasic::executeLaunch(AppBasic* app, RendererGlRef renderer, const char* title, int argc,
                            char* const argv[]) {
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
