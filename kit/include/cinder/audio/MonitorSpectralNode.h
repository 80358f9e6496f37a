// Analyses what feeds it and passes it on unchanged; the context pulls it on every block.
// On the render thread each block is appended whole to a lock-free queue of 1024 frames per
// channel (a block that does not fit is dropped). On the main thread each call of
// getMagnitudeSpectrum() takes the oldest windowSize frames (or reuses the last window when
// fewer wait), averages the channels, applies the window, zero-pads to fftSize, transforms
// (a real FFT planned once), and smooths the fftSize / 2 magnitudes with the previous ones.
// The queue has one writer (the render thread) and one reader (the main thread).
#pragma once

#include <memory>
#include <vector>

#include "cinder/audio/Node.h"

namespace cinder::audio {

enum class WindowType { BLACKMAN = 0, HAMMING = 1, HANN = 2, RECT = 3 };

class MonitorSpectralNode : public Node {
 public:
  struct Format : public Node::Format {
    Format() : mWindowSize(512), mFftSize(2048), mWindowType(WindowType::HANN) {}
    Format& windowSize(size_t frames) {
      mWindowSize = frames;
      return *this;
    }  // 1..1024
    Format& fftSize(size_t points) {
      mFftSize = points;
      return *this;
    }  // >= windowSize
    Format& windowType(WindowType type) {
      mWindowType = type;
      return *this;
    }
    size_t getWindowSize() const { return mWindowSize; }
    size_t getFftSize() const { return mFftSize; }
    WindowType getWindowType() const { return mWindowType; }

   private:
    size_t mWindowSize;
    size_t mFftSize;
    WindowType mWindowType;
  };

  static constexpr size_t kQueueFrames = 1024;  // per channel

  explicit MonitorSpectralNode(const Format& format = Format());
  ~MonitorSpectralNode() override;

  // fftSize / 2 smoothed magnitudes, computed now; each call consumes a window. Main thread.
  const std::vector<float>& getMagnitudeSpectrum();
  size_t getNumBins() const { return mFftSize / 2; }
  size_t getWindowSize() const { return mWindowSize; }
  size_t getFftSize() const { return mFftSize; }
  float getSmoothingFactor() const { return mSmoothing; }  // 0..1, 0.5 by default
  void setSmoothingFactor(float factor) { mSmoothing = factor; }
  size_t getNumFramesQueued() const;  // waiting for the next request

  struct Analysis;

 protected:
  void process(float* buffer, size_t frames) override;
  bool isPulledByContext() const override { return true; }
  void channelsChanged() override;

 private:
  size_t mWindowSize, mFftSize;
  float mSmoothing = 0.5f;
  std::unique_ptr<Analysis> mAnalysis;
};

using MonitorSpectralNodeRef = std::shared_ptr<MonitorSpectralNode>;

}  // namespace cinder::audio
