// RGB and RGBA float colours (components 0..1) and the HSV-to-RGB conversion.
// Plain values and a pure function: any thread.
#pragma once

#include "cinder/Vector.h"

namespace cinder {

struct Color {
  float r = 0.0f, g = 0.0f, b = 0.0f;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
  constexpr bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct ColorA {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  constexpr ColorA() = default;
  constexpr ColorA(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr ColorA(const Color& c, float a_ = 1.0f) : r(c.r), g(c.g), b(c.b), a(a_) {}
  constexpr bool operator==(const ColorA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Six-sector HSV to RGB. hsv.x is the hue as a fraction of a full turn (1.0 counts as 0),
// hsv.y the saturation 0..1, hsv.z the value 0..1.
Color hsvToRGB(const Vec3f& hsv);

}  // namespace cinder
