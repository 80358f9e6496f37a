// The spectral monitor: analyses what feeds it and passes it on unchanged; the context pulls it
// on every block, whether or not anything pulls it downstream.
//
// Threads: the render thread appends every block it renders to a queue of kQueueFrames frames
// per channel; when the queue is full the oldest frames are pushed out, never the new block. The
// main thread asks for the spectrum (getMagnitudeSpectrum) and reads the queue without a lock.
// One writer, one reader; the render thread never waits for the reader.
//
// Which frames a request analyses: when fewer than windowSize frames have arrived since the end
// of the previous window, the previous window is used again (zeros before the first). Otherwise
// the window ends where the sound has got to: the newest block is taken to play out over its own
// length from the moment it was rendered (at the context's rate), so that between two blocks the
// windows move on at the sound's pace instead of a block at a time. The end is never before the
// previous window's end plus a window (consecutive windows do not overlap), never beyond the
// newest frame, and never more than one block behind it. So the analysis trails the sound by at
// most a block; while requests keep up (one per windowSize frames) consecutive windows are
// contiguous and every frame is analysed once; and when they come less often (80 a second take
// 40,960 of 48,000 frames) the frames left out are spread evenly between the windows, a short
// gap at each request, rather than left out half a block at a time.
//
// The analysis of a window: one mono signal, the mean of the channels; multiplied by the window
// function; followed by zeros up to fftSize samples and put through a real FFT (planned once,
// with no scaling of its own). The result has fftSize / 2 values, for the bins from 0 up to just
// below Nyquist; each is the bin's modulus over fftSize, blended with the value of the previous
// request at kSmoothing. A value that is not finite is kept as 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cinder/audio/Node.h"

namespace cinder::audio {

enum class WindowType { BLACKMAN = 0, HAMMING = 1, HANN = 2, RECT = 3 };  // any other value: rectangular

class MonitorSpectralNode : public Node {
 public:
  struct Format : public Node::Format {
    Format() : mWindowSize(512), mFftSize(2048), mWindowType(WindowType::HANN) {}
    Format& windowSize(size_t frames) {
      mWindowSize = frames;
      return *this;
    }  // frames per channel in each analysed window, 1..1024
    Format& fftSize(size_t points) {
      mFftSize = points;
      return *this;
    }  // even, >= windowSize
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

  // Per channel: room for a window trailing by a block, and for more than another block to be
  // written while the main thread copies that window.
  static constexpr size_t kQueueFrames = 4096;
  static constexpr float kSmoothing = 0.5f;  // share of the previous value in each smoothed one

  explicit MonitorSpectralNode(const Format& format = Format());  // main thread
  ~MonitorSpectralNode() override;

  // Main thread, once per frame: fftSize / 2 smoothed magnitudes (linear; a full-scale sine
  // through a Hann window of 512 settles near 0.062), computed now. Each call takes a window and
  // advances the smoothing. The reference stays valid for the node's life.
  const std::vector<float>& getMagnitudeSpectrum();
  size_t getWindowSize() const { return mWindowSize; }
  size_t getFftSize() const { return mFftSize; }
  // Main thread: frames that arrived since the previous window and are still queued
  // (0..kQueueFrames).
  size_t getNumFramesQueued() const;

  struct Analysis;

 protected:
  void process(float* buffer, size_t frames) override;
  bool isPulledByContext() const override { return true; }
  void channelsChanged() override;

 private:
  size_t mWindowSize, mFftSize;
  std::unique_ptr<Analysis> mAnalysis;
};

using MonitorSpectralNodeRef = std::shared_ptr<MonitorSpectralNode>;

namespace testing {
// The clock the monitors read, in nanoseconds on any fixed origin (the steady clock's by
// default; nullptr restores it): the render thread stamps each block with it and a request
// reads it to know how far the newest block has played. Set while no context renders.
void setMonitorClockForTesting(int64_t (*nanoseconds)());
}  // namespace testing

}  // namespace cinder::audio
