// A real forward transform of a fixed size, planned once. Internal to the kit; the backend is
// FFTW3 single precision (FftFftw3.cpp). Not thread-safe: one user thread per transform, and
// plans are made on the main thread only.
#pragma once

#include <cstddef>
#include <memory>

namespace cinder::audio::detail {

class RealFft {
 public:
  explicit RealFft(size_t size);  // size points in, size / 2 + 1 complex bins out
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  float* input();               // size real values, to be filled before execute()
  void execute();               // unnormalised
  const float* output() const;  // size / 2 + 1 interleaved (re, im) pairs
  size_t size() const { return mSize; }

  struct Plan;

 private:
  size_t mSize;
  std::unique_ptr<Plan> mPlan;
};

}  // namespace cinder::audio::detail
