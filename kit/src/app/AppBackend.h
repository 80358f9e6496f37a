// The one contract between the portable application layer (AppBasic.cpp: hooks, settings,
// timer, launcher; AppSession.cpp: session, paced loop, event dispatch) and the window backend
// (WindowSdl.cpp, on SDL2 here): one window with its OpenGL context, its messages turned into
// the kit's events, the clock and the cursor. Internal to the kit. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "cinder/Vector.h"
#include "cinder/app/FileDropEvent.h"
#include "cinder/app/KeyEvent.h"
#include "cinder/app/RendererGl.h"

namespace cinder::app::backend {

// What the window's messages become, in the order they arrive. The session implements it; the
// backend calls it only from inside handleWaitingEvent() and waitForEvent().
class EventSink {
 public:
  enum class Pointer { MOVE, DOWN, UP };

  virtual void closeRequested() = 0;
  virtual void resized(Vec2i drawableSize) = 0;  // pixels
  virtual void moved(Vec2i position) = 0;        // top-left corner, desktop pixels
  virtual void keyDown(KeyEvent event) = 0;      // auto-repeats included
  virtual void keyUp(KeyEvent event) = 0;
  virtual void pointer(Pointer what, Vec2i position) = 0;  // window pixels
  virtual void fileDrop(FileDropEvent event) = 0;          // every path of one drop; never empty

 protected:
  ~EventSink() = default;
};

struct WindowRequest {
  std::string title;
  bool fullScreen = false;                                      // at the desktop's size on `display`
  int display = -1;                                             // -1: the primary display
  Vec2i size;                                                   // pixels, when not full screen
  RendererGl::AntiAliasing antiAliasing = RendererGl::AA_NONE;  // the level to try first
};

class GlWindow {
 public:
  virtual ~GlWindow() = default;  // deletes the GL context and the window

  virtual Vec2i drawableSize() const = 0;                            // pixels
  virtual Vec2i position() const = 0;                                // desktop pixels
  virtual RendererGl::AntiAliasing grantedAntiAliasing() const = 0;  // the level the display gave
  virtual void swapBuffers() = 0;
  // Handles one waiting message, if any; false when none waited.
  virtual bool handleWaitingEvent() = 0;
  // Waits up to `milliseconds` (> 0) for one message and handles it.
  virtual void waitForEvent(int milliseconds) = 0;
};

// Creates the window with its GL context current and unsynchronised to the display, falling
// back from the requested multisampling level down to none. Raises std::runtime_error with the
// backend's reason when no level gives a window.
std::unique_ptr<GlWindow> openWindow(const WindowRequest& request, EventSink& events);

double clockSeconds();                // monotonic seconds since the first call
void setCursorVisible(bool visible);  // absolute, not counted

}  // namespace cinder::app::backend
