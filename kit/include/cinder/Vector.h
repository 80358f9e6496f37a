// Small value types for 2-D and 3-D geometry: float and integer vectors.
// Plain aggregates: any thread, no ownership.
#pragma once

#include <cstdint>

namespace cinder {

struct Vec2f {
  float x = 0.0f, y = 0.0f;  // pixels or model units
  constexpr Vec2f() = default;
  constexpr Vec2f(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2f operator+(const Vec2f& o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2f operator-(const Vec2f& o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2f operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2f& o) const { return x == o.x && y == o.y; }
};

struct Vec3f {
  float x = 0.0f, y = 0.0f, z = 0.0f;  // model units, or degrees about each axis for rotations
  constexpr Vec3f() = default;
  constexpr Vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3f operator+(const Vec3f& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3f operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vec3f& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct Vec2i {
  int32_t x = 0, y = 0;  // pixels
  constexpr Vec2i() = default;
  constexpr Vec2i(int32_t x_, int32_t y_) : x(x_), y(y_) {}
  constexpr bool operator==(const Vec2i& o) const { return x == o.x && y == o.y; }
};

}  // namespace cinder
