// Test support: the panels the panel library holds, as they were registered. Every live panel
// in creation order, with its title, size and colour, and its parameters in the order added:
// label, kind, option text as given, read-only flag. A copy taken when called; it changes
// nothing in the library. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "cinder/Color.h"
#include "cinder/Vector.h"

namespace cinder::params::testing {

struct RegisteredParam {
  std::string label;
  std::string kind;        // "float", "int32" or "bool"
  std::string optionText;  // as given to addParam; empty when none
  bool readOnly = false;
};

struct RegisteredPanel {
  std::string title;
  Vec2i size;    // pixels, as created
  ColorA color;  // RGBA 0..1, as created
  std::vector<RegisteredParam> params;
};

std::vector<RegisteredPanel> registeredPanels();

}  // namespace cinder::params::testing
