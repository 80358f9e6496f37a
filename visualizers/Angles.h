// The scenes' angle wrap, shared by all three. Pure arithmetic: any thread.
#pragma once

#include <cmath>

// An angle in degrees moved into [0, 360). A float angle that only grows soon has a step
// coarser than the increment of one frame, and the turn stops; the remainder of a float by 360
// is exact, so the wrapped angle turns the picture exactly as the unwrapped one. The remainder
// is taken in double, as the scenes take their other functions.
inline float wrapDegrees(float degrees) {
  float wrapped = static_cast<float>(std::fmod(static_cast<double>(degrees), 360.0));
  if (wrapped < 0.0f) wrapped += 360.0f;
  return wrapped < 360.0f ? wrapped : 0.0f;  // a tiny negative angle plus 360 rounds to 360
}
