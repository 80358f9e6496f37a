// The session (kit/app/AppSession.h): one run of an application's hooks on the window layer
// (settings, window, setup, sizing, shutdown), its paced frame loop and the dispatch of window
// messages to the key-down signal and the hooks, with what the window layer keeps across
// sessions. The window itself is the window backend's, reached only through AppBackend.h; the
// matrices are the GL helpers'. Main thread only.
#include "kit/app/AppSession.h"

#include <chrono>
#include <thread>
#include <utility>

#include "AppBackend.h"
#include "cinder/KitAssert.h"
#include "cinder/gl/gl.h"
#include "kit/app/FramePacer.h"

namespace cinder::app {

struct Window::Internal {
  static void setSize(Window& window, Vec2i size) { window.mSize = size; }
  static void setPosition(Window& window, Vec2i position) { window.mPosition = position; }
};

struct AppBasic::Internal {
  static void setWindow(AppBasic& app, WindowRef window) { app.mWindow = std::move(window); }
  static void setArgs(AppBasic& app, std::vector<std::string> args) { app.mArgs = std::move(args); }
  static void countFrame(AppBasic& app) { ++app.mFrames; }
};

namespace detail {

struct RendererAccess {
  static void grant(RendererGl& renderer, RendererGl::AntiAliasing level) { renderer.mGranted = level; }
};

namespace {

// What the window layer keeps beyond one session: the session in progress, and the counters
// that only grow, so that per-frame caches never see a repeat.
struct WindowLayerState {
  AppSession::State* session = nullptr;
  uint64_t presentedFrames = 0;
  Vec2i pointer;
};

WindowLayerState& layer() {
  static WindowLayerState state;
  return state;
}

}  // namespace

struct AppSession::State final : backend::EventSink {
  RendererGlRef renderer;
  AppBasic::Settings settings;
  bool quit = false;
  std::unique_ptr<backend::GlWindow> window;
  std::unique_ptr<AppBasic> app;

  State(std::unique_ptr<AppBasic> a, RendererGlRef r) : renderer(std::move(r)), app(std::move(a)) {}
  ~State() {
    app.reset();  // while the window and its GL context are still there
    layer().session = nullptr;
  }

  void sizeWindow(Vec2i size) {
    Window::Internal::setSize(*app->getWindow(), size);
    gl::setMatricesWindowPersp(size.x, size.y);
    app->resize();
  }

  void closeRequested() override { quit = true; }
  void resized(Vec2i drawableSize) override {
    if (!(drawableSize == app->getWindow()->getSize())) sizeWindow(drawableSize);
  }
  void moved(Vec2i position) override { Window::Internal::setPosition(*app->getWindow(), position); }
  void keyDown(KeyEvent event) override {
    app->getWindow()->getSignalKeyDown().emitUntil([&event] { return event.isHandled(); }, event);
    if (!event.isHandled()) app->keyDown(event);
  }
  void keyUp(KeyEvent event) override { app->keyUp(event); }
  void pointer(Pointer what, Vec2i position) override {
    layer().pointer = position;
    switch (what) {
      case Pointer::MOVE:
        app->mouseMove();
        break;
      case Pointer::DOWN:
        app->mouseDown();
        break;
      case Pointer::UP:
        app->mouseUp();
        break;
    }
  }
  void fileDrop(FileDropEvent event) override { app->fileDrop(std::move(event)); }
};

uint64_t presentedFrameCount() { return layer().presentedFrames; }
Vec2i lastPointerPosition() { return layer().pointer; }

AppSession::AppSession(std::unique_ptr<AppBasic> app, RendererGlRef renderer, const std::string& title,
                       std::vector<std::string> args, const AppBasic::Settings* windowOverride) {
  KIT_ASSERT(app && renderer);
  KIT_ASSERT(!layer().session && "one session at a time");
  mState = std::make_unique<State>(std::move(app), std::move(renderer));
  layer().session = mState.get();
  State& s = *mState;
  AppBasic::Internal::setArgs(*s.app, std::move(args));

  s.app->prepareSettings(&s.settings);
  const AppBasic::Settings& shape = windowOverride ? *windowOverride : s.settings;
  backend::WindowRequest request;
  request.title = title;
  request.fullScreen = shape.isFullScreen();
  request.display = s.settings.getFullScreenOptions().display;
  request.size = shape.getWindowSize();
  request.antiAliasing = s.renderer->getAntiAliasing();
  s.window = backend::openWindow(request, s);
  RendererAccess::grant(*s.renderer, s.window->grantedAntiAliasing());

  auto window = std::make_shared<Window>();
  Window::Internal::setSize(*window, s.window->drawableSize());
  Window::Internal::setPosition(*window, s.window->position());
  AppBasic::Internal::setWindow(*s.app, window);

  s.app->setup();
  s.sizeWindow(s.window->drawableSize());
}

AppSession::~AppSession() = default;

void AppSession::updateAndDraw() {
  mState->app->update();
  mState->app->draw();
}

void AppSession::present() {
  mState->window->swapBuffers();
  AppBasic::Internal::countFrame(*mState->app);
  ++layer().presentedFrames;
}

void AppSession::pumpEvents() {
  while (!mState->quit && mState->window->handleWaitingEvent()) {
  }
}

void AppSession::runLoop() {
  State& s = *mState;
  FramePacer pacer(s.settings.getFrameRate());
  pacer.start(s.app->getElapsedSeconds());
  while (!s.quit) {
    updateAndDraw();
    present();
    if (s.quit) break;
    const double due = pacer.advance(s.app->getElapsedSeconds());
    // Sleep in the window's message wait, so that messages are handled as they come; the last
    // millisecond is slept precisely, since the wait counts whole milliseconds.
    for (;;) {
      const double remaining = due - s.app->getElapsedSeconds();
      if (s.quit || remaining <= 0.0) break;
      const int wholeMilliseconds = static_cast<int>(remaining * 1000.0);
      if (wholeMilliseconds == 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
      else
        s.window->waitForEvent(wholeMilliseconds);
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

}  // namespace detail

void AppBasic::quit() {
  if (detail::layer().session) detail::layer().session->quit = true;
}

}  // namespace cinder::app
