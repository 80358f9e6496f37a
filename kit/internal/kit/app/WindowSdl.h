// Kit-internal: what the panels' drawing backend, the test harness and the tests' own window
// need of the SDL window backend (kit/src/app/AppSdl.cpp). Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>

namespace cinder::app::detail {

// The GL context every window of ours asks for, set before SDL_CreateWindow: a 2.1
// compatibility context, double-buffered, a 16-bit depth buffer and `samples` samples a pixel
// (0: no multisampling).
void setGlContextAttributes(int samples);

// The application's window and its GL context; null while no window exists.
SDL_Window* sdlWindow();
SDL_GLContext sdlGlContext();

// The modifier keys held now, as KeyEvent's modifier bits (SHIFT_DOWN, ALT_DOWN, ...).
uint32_t heldModifiers();

// Observers see every SDL event the window handles, before the kit turns it into its own
// events. Used by the panels for pointer and text input. They belong to the current window:
// they are dropped when it closes, and one registered while no window exists is ignored.
using RawEventObserver = std::function<void(const SDL_Event&)>;
void addRawEventObserver(RawEventObserver observer);

}  // namespace cinder::app::detail
