// The six-sector HSV-to-RGB conversion. Plain arithmetic on values: any thread.
#include "cinder/Color.h"

#include <cmath>

namespace cinder {

Color hsvToRGB(const Vec3f& hsv) {
  float hue = hsv.x, sat = hsv.y, val = hsv.z;
  if (sat <= 0.0f) return Color(val, val, val);

  if (hue >= 1.0f) hue = 0.0f;  // a full turn is red again
  const float sector = hue * 6.0f;
  const int i = static_cast<int>(std::floor(sector));
  const float f = sector - static_cast<float>(i);
  const float p = val * (1.0f - sat);
  const float q = val * (1.0f - sat * f);
  const float t = val * (1.0f - sat * (1.0f - f));
  switch (((i % 6) + 6) % 6) {
    case 0:
      return Color(val, t, p);
    case 1:
      return Color(q, val, p);
    case 2:
      return Color(p, val, t);
    case 3:
      return Color(p, q, val);
    case 4:
      return Color(t, p, val);
    default:
      return Color(val, p, q);
  }
}

}  // namespace cinder
