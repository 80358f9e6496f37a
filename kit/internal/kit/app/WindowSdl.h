// Kit-internal: what the panels' drawing backend and the test harness need of the SDL window
// backend (kit/src/app/AppSdl.cpp). Main thread only.
#pragma once

#include <SDL.h>

#include <functional>

namespace cinder::app::detail {

// The application's window and its GL context; null while no window exists.
SDL_Window* sdlWindow();
SDL_GLContext sdlGlContext();

// Observers see every SDL event the window handles, before the kit turns it into its own
// events. Used by the panels for pointer and text input. They belong to the current window:
// they are dropped when it closes, and one registered while no window exists is ignored.
using RawEventObserver = std::function<void(const SDL_Event&)>;
void addRawEventObserver(RawEventObserver observer);

}  // namespace cinder::app::detail
