// Kit-internal: the panel library's model under cinder::params::InterfaceGl, and the contract
// it holds with its drawing backend. Main thread only. No library type appears here.
//
// The model (InterfaceGl.cpp, OptionText.cpp) holds every live panel in creation order, reads
// option texts, keeps values within their limits, keeps each panel's "visible" state and
// routes keys, for the application's window and pointer (the window layer's). The drawing backend
// (InterfaceGlImgui.cpp) draws the visible panels, tells the model where each panel and line ended up on
// screen, and types into a value's text field.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cinder/Vector.h"
#include "cinder/app/KeyEvent.h"
#include "cinder/app/Window.h"
#include "cinder/params/Params.h"

namespace cinder::params::detail {

// An option text read: the options that could be read, and one line per option that could not.
struct OptionText {
  std::optional<double> min, max, step;  // in the parameter's own units
  char keyIncr = 0, keyDecr = 0;         // a printable character, 0 when none
  std::vector<std::string> problems;     // e.g. "\"bogus=1\": unknown option"
};
// Reads "key=value" pairs separated by blanks: min, max, step (> 0), keyIncr and keyDecr (one
// printable character; a capital letter means Shift and the letter). Keys are case-insensitive.
OptionText parseOptionText(std::string_view text);

enum class ParamType { Float, Int32, Bool };

struct Rect {
  Vec2i min, max;  // window pixels, max exclusive
  bool contains(Vec2i p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
};

struct Param {
  std::string label;
  ParamType type = ParamType::Float;
  void* target = nullptr;  // float*, int32_t* or bool*, owned by the caller
  bool readOnly = false;
  std::string optionText;  // as given at registration
  std::optional<double> min, max, step;
  char keyIncr = 0, keyDecr = 0;
  Rect line;  // where the backend last drew this line; empty until then

  double value() const;        // the bound variable's value (bool: 0 or 1)
  void set(double value);      // clamps into [min, max], rounds for ints, writes the variable
  double stepSize() const;     // step, or the default: 1 for ints, 1% of a finite float range, else 1
  void stepBy(int direction);  // one step up (+1) or down (-1), clamped; a bool is set on or off
};

std::vector<InterfaceGl::Panel*>& livePanels();  // in creation order

// Offers a key to the visible panels of that window as the library does (typing into a
// value first, then the panel under the pointer, then the others); true when one took it.
bool routeKey(app::Window* window, const app::KeyEvent& event);

// What the model asks of the drawing backend.
namespace backend {
void panelCreated();    // may start drawing once the window exists
void panelDestroyed();  // ends drawing with the last panel
void drawPanels(app::Window* window);
bool isTyping(app::Window* window);        // a value's text field has the keyboard
void typeKey(const app::KeyEvent& event);  // hands a taken key to that text field
}  // namespace backend

}  // namespace cinder::params::detail

namespace cinder::params {

struct InterfaceGl::Panel {
  std::string title;
  Vec2i size;                         // pixels, as created
  ColorA color;                       // background, RGBA 0..1
  Vec2i position;                     // where it first appears: its slot in the cascade
  detail::Rect bounds;                // where it is on screen now
  std::vector<detail::Param> params;  // in the order added
  bool visible = true;
  int typeInto = -1;              // line whose text field to open at the next frame
  app::Window* window = nullptr;  // null when created without a window: takes no keys
  uint64_t serial = 0;            // unique per panel, for the backend's window identity

  Panel();
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;
};

}  // namespace cinder::params
