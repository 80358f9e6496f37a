// Number-to-text conversions through the C library's formatting. Any thread.
#include "cinder/Utilities.h"

#include <cstdio>

namespace cinder {

std::string toString(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

}  // namespace cinder
