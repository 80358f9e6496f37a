// The application's one window: the size of its drawing area and its key-down signal.
// Main thread only.
#pragma once

#include <memory>

#include "cinder/Signals.h"
#include "cinder/Vector.h"
#include "cinder/app/KeyEvent.h"

namespace cinder::app {

class Window {
 public:
  int32_t getWidth() const { return mSize.x; }  // drawing area, pixels
  int32_t getHeight() const { return mSize.y; }
  Vec2i getSize() const { return mSize; }
  Vec2i getPosition() const { return mPosition; }  // top-left corner on the desktop

  // Key-down handlers run in connection order before the application's keyDown(); emission
  // stops at the first handler that marks the event handled, and a handled key never reaches
  // the application.
  signals::Signal<void(KeyEvent&)>& getSignalKeyDown() { return mSignalKeyDown; }

  // Kit-internal: how the window layer keeps the size and position up to date.
  struct Internal;

 private:
  friend struct Internal;
  Vec2i mSize;
  Vec2i mPosition;
  signals::Signal<void(KeyEvent&)> mSignalKeyDown;
};

using WindowRef = std::shared_ptr<Window>;

}  // namespace cinder::app
