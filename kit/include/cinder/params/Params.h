// Tweak panels: named panels of parameters bound to the caller's variables, edited live with
// the pointer and keyboard, drawn over the picture.
//
// Main thread only. Each panel registers itself with the window when created: it connects a
// handler to the window's key-down signal (in order of creation), and its "visible" state,
// on at creation, decides whether it takes keys. A visible panel takes the keyIncr/keyDecr
// shortcut keys of its parameters wherever the pointer is; the panel under the pointer is
// offered a key first and also takes Enter and the left and right arrows. Edits are written
// straight into the bound variables, between frames only, always within the option text's
// limits.
//
// Option texts use the tweak-bar definition syntax: space-separated key=value pairs, of
// which min, max, step, keyIncr and keyDecr are understood ("min=1.0 max=1000.0 step=1.0
// keyIncr=q keyDecr=a"). An option that cannot be read is reported on the console and ignored.
//
// A shortcut key is one character: a letter means that key without Shift, a capital letter
// the key with Shift; with Ctrl, Alt or the system key held it is another key. A shortcut
// changes its value by one step: the option's step, else 1 for integers and for floats without
// both limits, and a hundredth of the range for floats with both. On the line under the
// pointer, the arrows step its value, Enter opens it for typing (or flips a switch); while a
// value is being typed, every key goes to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cinder/Color.h"
#include "cinder/Vector.h"

namespace cinder::params {

class InterfaceGl;
using InterfaceGlRef = std::shared_ptr<InterfaceGl>;

class InterfaceGl {
 public:
  // What a registration returns. Every option is set through the option text, so it carries
  // nothing; callers drop it.
  class Options {};

  InterfaceGl();  // unbuilt: no panel until assigned from a built one
  // A panel of that title, size in pixels and colour (RGBA 0..1), placed where the library
  // puts panels created without a position: a cascade down the left edge, in creation order.
  InterfaceGl(const std::string& title, const Vec2i& size,
              const ColorA& color = ColorA(0.3f, 0.3f, 0.3f, 0.4f));
  static InterfaceGlRef create(const std::string& title, const Vec2i& size,
                               const ColorA& color = ColorA(0.3f, 0.3f, 0.3f, 0.4f));
  ~InterfaceGl();
  InterfaceGl(const InterfaceGl&) = delete;
  InterfaceGl& operator=(const InterfaceGl&) = delete;
  InterfaceGl(InterfaceGl&&) noexcept;
  InterfaceGl& operator=(InterfaceGl&&) noexcept;

  // Bound parameters. The variable must outlive the panel. The const char* forms keep an option
  // text given as a literal from converting to the read-only flag.
  Options addParam(const std::string& label, float* target, const std::string& optionsStr,
                   bool readOnly = false);
  Options addParam(const std::string& label, float* target, const char* optionsStr, bool readOnly = false);
  Options addParam(const std::string& label, float* target, bool readOnly = false);
  Options addParam(const std::string& label, int32_t* target, const std::string& optionsStr,
                   bool readOnly = false);
  Options addParam(const std::string& label, int32_t* target, const char* optionsStr, bool readOnly = false);
  Options addParam(const std::string& label, int32_t* target, bool readOnly = false);
  Options addParam(const std::string& label, bool* target, bool readOnly = false);

  // Draws every visible panel of the window (not only this one), with its own GL state set up
  // and restored around it.
  void draw();

  void show(bool visible = true);  // the library's "visible" state
  void hide() { show(false); }
  bool isVisible() const;

  const std::string& getTitle() const;

  // Kit-internal panel state (backend-defined).
  struct Panel;

 private:
  Options add(const std::string& label, void* target, int type, const std::string& optionsStr, bool readOnly);
  std::shared_ptr<Panel> mImpl;
};

}  // namespace cinder::params
