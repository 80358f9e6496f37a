// Text conversions used when composing panel option texts. Any thread.
#pragma once

#include <string>
#include <type_traits>

namespace cinder {

// Fixed-point notation with six digits after the point: -180.0 gives "-180.000000".
std::string toString(float value);

// Decimal digits of an integer, no padding: 512 gives "512".
template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
std::string toString(T value) {
  return std::to_string(value);
}

}  // namespace cinder
