// Key events as the application and the panels receive them: one per key-down, per auto-repeat
// of a held key and per key-up. A value: the kit delivers it on the main thread.
#pragma once

#include <cstdint>

namespace cinder::app {

class KeyEvent {
 public:
  // Key codes (the character code for printable keys, letters in lower case).
  enum : int32_t {
    KEY_UNKNOWN = 0,
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_RETURN = 13,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    KEY_a = 97,
    KEY_t = 116,
    KEY_z = 122,
    KEY_DELETE = 127,
    KEY_UP = 273,
    KEY_DOWN = 274,
    KEY_RIGHT = 275,
    KEY_LEFT = 276,
    KEY_HOME = 278,
    KEY_END = 279,
  };
  // Modifier bits, set while either key of the pair is down.
  enum : uint32_t {
    SHIFT_DOWN = 0x0008,
    ALT_DOWN = 0x0010,
    CTRL_DOWN = 0x0020,
    META_DOWN = 0x0040,  // the system ("Windows") key
  };

  KeyEvent() = default;
  KeyEvent(int32_t code, char ch, uint32_t modifiers) : mCode(code), mChar(ch), mModifiers(modifiers) {}

  int32_t getCode() const { return mCode; }             // a KEY_ code; KEY_UNKNOWN for others
  char getChar() const { return mChar; }                // the character typed, 0 when none
  uint32_t getModifiers() const { return mModifiers; }  // the *_DOWN bits
  bool isShiftDown() const { return mModifiers & SHIFT_DOWN; }
  bool isAltDown() const { return mModifiers & ALT_DOWN; }
  bool isControlDown() const { return mModifiers & CTRL_DOWN; }

  // Set by a key-down handler of the window that took the key; the application's keyDown()
  // never sees a handled key.
  bool isHandled() const { return mHandled; }
  void setHandled(bool handled = true) { mHandled = handled; }

 private:
  int32_t mCode = KEY_UNKNOWN;
  char mChar = 0;
  uint32_t mModifiers = 0;
  bool mHandled = false;
};

}  // namespace cinder::app
