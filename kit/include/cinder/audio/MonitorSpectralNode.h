// Analyses what feeds it. On the render thread each block is appended whole to a queue of
// 1024 frames per channel (a block that does not fit is dropped). On the main thread each call
// of getMagnitudeSpectrum() takes the oldest windowSize frames (or reuses the last window when
// fewer wait), averages the channels, applies the window, zero-pads to fftSize, transforms, and
// smooths the fftSize / 2 magnitudes with the previous ones.
#pragma once

#include <vector>

#include "cinder/audio/Node.h"

namespace cinder::audio {

enum class WindowType { BLACKMAN = 0, HAMMING = 1, HANN = 2, RECT = 3 };

class MonitorSpectralNode : public Node {
 public:
  struct Format : public Node::Format {
    Format() : mWindowSize(512), mFftSize(2048), mWindowType(WindowType::HANN) {}
    Format& windowSize(size_t frames) { mWindowSize = frames; return *this; }
    Format& fftSize(size_t points) { mFftSize = points; return *this; }
    Format& windowType(WindowType type) { mWindowType = type; return *this; }
    size_t getWindowSize() const { return mWindowSize; }
    size_t getFftSize() const { return mFftSize; }
    WindowType getWindowType() const { return mWindowType; }

   private:
    size_t mWindowSize;
    size_t mFftSize;
    WindowType mWindowType;
  };

  explicit MonitorSpectralNode(const Format& format = Format());
  ~MonitorSpectralNode() override;

  // fftSize / 2 smoothed magnitudes, computed now. Main thread.
  const std::vector<float>& getMagnitudeSpectrum();
  size_t getNumBins() const;
  float getSmoothingFactor() const;    // 0.5
  void setSmoothingFactor(float factor);
};

using MonitorSpectralNodeRef = std::shared_ptr<MonitorSpectralNode>;

}  // namespace cinder::audio
