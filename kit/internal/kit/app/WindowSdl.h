// Kit-internal: what the panels' drawing backend, the test harness and the tests' own window
// need of the SDL window backend (kit/src/app/WindowSdl.cpp). Main thread only.
#pragma once

#include <SDL.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <utility>

#include "cinder/app/KeyEvent.h"

namespace cinder::app::detail {

// The kit's codes of the keys that are not characters against SDL's keycodes, in one table for
// both directions: the window turns SDL's key events into the kit's, the test harness turns kit
// keys into SDL's. A character key needs no entry: SDL's keycodes of the ASCII keys are their
// unshifted characters, as the kit's codes are.
inline constexpr std::pair<int32_t, SDL_Keycode> kSdlKeys[] = {
    {KeyEvent::KEY_UP, SDLK_UP},     {KeyEvent::KEY_DOWN, SDLK_DOWN}, {KeyEvent::KEY_RIGHT, SDLK_RIGHT},
    {KeyEvent::KEY_LEFT, SDLK_LEFT}, {KeyEvent::KEY_HOME, SDLK_HOME}, {KeyEvent::KEY_END, SDLK_END},
};

// The kit's modifier bits against SDL's: both keys of the pair, and the left-hand one.
struct SdlModifier {
  uint32_t bit;
  Uint16 either, left;
};
inline constexpr SdlModifier kSdlModifiers[] = {
    {KeyEvent::SHIFT_DOWN, KMOD_SHIFT, KMOD_LSHIFT},
    {KeyEvent::ALT_DOWN, KMOD_ALT, KMOD_LALT},
    {KeyEvent::CTRL_DOWN, KMOD_CTRL, KMOD_LCTRL},
    {KeyEvent::META_DOWN, KMOD_GUI, KMOD_LGUI},
};

// KEY_UNKNOWN for a key the kit has no code for.
inline int32_t kitKeyCode(SDL_Keycode sym) {
  for (const auto& [kit, sdl] : kSdlKeys)
    if (sdl == sym) return kit;
  if (sym >= 0 && sym < 128) return std::tolower(sym);
  return KeyEvent::KEY_UNKNOWN;
}

// A code without an entry is passed on as it is: a character, or an SDL keycode.
inline SDL_Keycode sdlKeycode(int32_t code) {
  for (const auto& [kit, sdl] : kSdlKeys)
    if (kit == code) return sdl;
  return code;
}

// A bit is set while either key of its pair is held.
inline uint32_t kitModifiers(Uint16 mod) {
  uint32_t bits = 0;
  for (const SdlModifier& m : kSdlModifiers)
    if (mod & m.either) bits |= m.bit;
  return bits;
}

// Each bit as its left-hand key.
inline Uint16 sdlModifiers(uint32_t bits) {
  Uint16 mod = KMOD_NONE;
  for (const SdlModifier& m : kSdlModifiers)
    if (bits & m.bit) mod |= m.left;
  return mod;
}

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
