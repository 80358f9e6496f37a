// Kit-internal: what the panels' drawing backend on Dear ImGui (InterfaceGlImgui.cpp) needs of
// the SDL window backend, replaceable by tests that draw panels into a window of their own.
// Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>

#include "kit/app/WindowSdl.h"

namespace cinder::params::detail {

// By default the application's window, from the window layer.
struct ImguiHost {
  std::function<SDL_Window*()> sdlWindow;  // null while no window exists
  std::function<SDL_GLContext()> glContext;
  std::function<uint64_t()> presentedFrameCount;                           // +1 per presented frame
  std::function<void(app::detail::RawEventObserver)> addRawEventObserver;  // every SDL event
};

}  // namespace cinder::params::detail

namespace cinder::params::testing {
// The backend uses this host from now on; a host with no window function restores the
// application's. Only while no panel exists.
void setImguiHostForTesting(detail::ImguiHost host);
}  // namespace cinder::params::testing
