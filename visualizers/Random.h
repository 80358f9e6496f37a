// The scenes' random source: a standard MT19937 engine and a uniform float distribution that
// uses exactly one 32-bit engine output per draw, so each scene draws the same sequence on every
// run and on every standard library.
#pragma once

#include <cstdint>
#include <random>

// The seed of the scenes that draw random numbers (Galaxy, Tree): each seeds its own engine
// with it when it is constructed, and never again.
inline constexpr uint32_t kSceneSeed = 214;

// Uniform floats in [a, b]: the output x is rounded to the nearest float, scaled by 2^-32 and
// mapped to a + (b - a) * u. The 128 largest outputs round up to 2^32 and give exactly b.
class UniformFloatDistribution {
 public:
  UniformFloatDistribution(float a = 0.0f, float b = 1.0f) : mA(a), mB(b) {}

  float operator()(std::mt19937& engine) const {
    const uint32_t x = static_cast<uint32_t>(engine());
    const float u = static_cast<float>(x) * 0x1p-32f;
    return mA + (mB - mA) * u;
  }

 private:
  float mA, mB;
};
