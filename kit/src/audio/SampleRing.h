// A single-producer, single-consumer queue of interleaved float samples, lock-free on both
// sides and allocated once. Positions are running sample counts, so full and empty differ.
// One producer thread and one consumer thread (the player's read thread and the render thread,
// or the capture thread and the render thread); capacity() from either.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace cinder::audio::detail {

class SampleRing {
 public:
  explicit SampleRing(size_t capacity) : mData(capacity) {}

  size_t capacity() const { return mData.size(); }
  // Running counts since the ring was made: samples published, on the producer's side, and
  // taken (popped or skipped), on the consumer's side.
  size_t published() const { return mWrite.load(std::memory_order_relaxed); }
  size_t taken() const { return mRead.load(std::memory_order_relaxed); }
  size_t readable() const {
    return mWrite.load(std::memory_order_acquire) - mRead.load(std::memory_order_relaxed);
  }
  size_t writable() const {
    return capacity() - (mWrite.load(std::memory_order_relaxed) - mRead.load(std::memory_order_acquire));
  }

  // Producer: copies n samples behind the published ones (n <= writable()); they become
  // visible only with publish(n).
  void stage(const float* src, size_t n) const {
    const size_t at = mWrite.load(std::memory_order_relaxed) % capacity();
    const size_t first = std::min(n, capacity() - at);
    std::copy_n(src, first, mData.data() + at);
    std::copy_n(src + first, n - first, mData.data());
  }
  void publish(size_t n) {
    mWrite.store(mWrite.load(std::memory_order_relaxed) + n, std::memory_order_release);
  }
  void push(const float* src, size_t n) {
    stage(src, n);
    publish(n);
  }

  // Consumer: takes up to n samples; returns how many.
  size_t pop(float* dst, size_t n) {
    n = std::min(n, readable());
    const size_t at = mRead.load(std::memory_order_relaxed) % capacity();
    const size_t first = std::min(n, capacity() - at);
    std::copy_n(mData.data() + at, first, dst);
    std::copy_n(mData.data(), n - first, dst + first);
    mRead.store(mRead.load(std::memory_order_relaxed) + n, std::memory_order_release);
    return n;
  }
  void skip(size_t n) {
    mRead.store(mRead.load(std::memory_order_relaxed) + std::min(n, readable()), std::memory_order_release);
  }
  void discardAll() { skip(readable()); }

 private:
  mutable std::vector<float> mData;
  std::atomic<size_t> mWrite{0}, mRead{0};
};

}  // namespace cinder::audio::detail
