// Kit-internal: what the panel backend needs of the SDL window layer. Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>

namespace cinder::app::detail {

// The application's window and its GL context; null before the window exists.
SDL_Window* sdlWindow();
SDL_GLContext sdlGlContext();

// Observers see every SDL event the window layer handles, before the kit turns it into its
// own events. Used by the panels for pointer and text input. They belong to the current window:
// they are dropped when it closes, and one registered while no window exists is ignored.
using RawEventObserver = std::function<void(const SDL_Event&)>;
void addRawEventObserver(RawEventObserver observer);

// Increments once per presented frame; lets per-frame caches know a new frame began.
uint64_t presentedFrameCount();

// The last pointer position the window was told of, in window pixels.
void lastPointerPosition(int32_t* x, int32_t* y);

}  // namespace cinder::app::detail
