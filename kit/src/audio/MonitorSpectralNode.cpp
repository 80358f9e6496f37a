// The spectral monitor. The render thread appends every block to a planar queue, pushing out
// the oldest frames when it is full; the main thread picks its window from the queue and computes
// the smoothed magnitude spectrum when asked. Which frames a window takes, and why, is in the
// header. Depends on the FFT (Fft.h) and the context's render pass.
//
// The queue's samples are atomics, written and read relaxed, with the running frame count
// published by a release store: the reader copies a window that trails the newest frame by at
// most a block and a window, and a block written meanwhile lands elsewhere in the queue. A main
// thread stalled long enough for the writer to come round (kQueueFrames less that distance, some
// 50 ms at 48 kHz) copies some newer frames into its window, which costs one odd spectrum and
// never a data race.
#include "cinder/audio/MonitorSpectralNode.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>

#include "Fft.h"
#include "cinder/KitAssert.h"
#include "cinder/audio/Context.h"

namespace cinder::audio {

namespace {

int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// Read on the render thread too: a vDSO clock read, no lock, no allocation.
std::atomic<int64_t (*)()> gClock{steadyNanoseconds};

std::vector<float> makeWindow(WindowType type, size_t size) {
  std::vector<float> window(size, 1.0f);
  if (size < 2) return window;
  const double denominator = double(size - 1);
  for (size_t i = 0; i < size; ++i) {
    const double phase = 2.0 * std::numbers::pi * double(i) / denominator;
    double value = 1.0;
    switch (type) {
      case WindowType::BLACKMAN:
        value = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
        break;
      case WindowType::HAMMING:
        value = 0.54 - 0.46 * std::cos(phase);
        break;
      case WindowType::HANN:
        value = 0.5 * (1.0 - std::cos(phase));
        break;
      default:
        break;
    }
    window[i] = float(value);
  }
  return window;
}
}  // namespace

static_assert((MonitorSpectralNode::kQueueFrames & (MonitorSpectralNode::kQueueFrames - 1)) == 0,
              "positions wrap by masking");
static_assert(MonitorSpectralNode::kQueueFrames >= 2 * Node::kMaxFramesPerBlock + 1024,
              "a window trailing by a block, and a block written while it is copied");

struct MonitorSpectralNode::Analysis {
  Analysis(const MonitorSpectralNode::Format& format)
      : fft(format.getFftSize()),
        window(makeWindow(format.getWindowType(), format.getWindowSize())),
        queue(Node::kMaxChannels * kQueueFrames),
        taken(Node::kMaxChannels * format.getWindowSize(), 0.0f),
        magnitudes(format.getFftSize() / 2, 0.0f) {}

  detail::RealFft fft;
  std::vector<float> window;

  // Written by the render thread. Channel c's frame at running position p lives at
  // c * kQueueFrames + p % kQueueFrames.
  std::vector<std::atomic<float>> queue;
  std::atomic<size_t> written{0};       // frames appended so far
  std::atomic<size_t> lastBlock{0};     // frames in the block appended last
  std::atomic<int64_t> lastBlockAt{0};  // when it was appended, on gClock

  // The main thread's own (channelsChanged runs there too, under the context lock).
  size_t windowEnd = 0;      // running position just after the last window taken
  size_t queueChannels = 0;  // of the frames queued since windowEnd was last set
  std::vector<float> taken;  // the last window's frames, planar
  size_t takenChannels = 0;
  std::vector<float> magnitudes;
};

MonitorSpectralNode::MonitorSpectralNode(const Format& format)
    : Node(format), mWindowSize(format.getWindowSize()), mFftSize(format.getFftSize()) {
  KIT_ASSERT(mWindowSize >= 1 && mWindowSize <= 1024 && mWindowSize <= mFftSize);
  mAnalysis = std::make_unique<Analysis>(format);
}

MonitorSpectralNode::~MonitorSpectralNode() {
  // Out of the render pass before any member goes.
  if (mContext) mContext->forget(this);
}

size_t MonitorSpectralNode::getNumFramesQueued() const {
  const Analysis& analysis = *mAnalysis;
  return std::min(analysis.written.load(std::memory_order_acquire) - analysis.windowEnd, kQueueFrames);
}

void MonitorSpectralNode::channelsChanged() {
  // Main thread under the context lock: the render thread is not writing, and the main thread
  // is the queue's reader, so the queue starts afresh at the new channel count.
  Analysis& analysis = *mAnalysis;
  analysis.windowEnd = analysis.written.load(std::memory_order_relaxed);
  analysis.queueChannels = mNumChannels;
}

void MonitorSpectralNode::process(float* buffer, size_t frames) {
  Analysis& analysis = *mAnalysis;
  const size_t at = analysis.written.load(std::memory_order_relaxed);
  for (size_t c = 0; c < mNumChannels; ++c) {
    std::atomic<float>* lane = analysis.queue.data() + c * kQueueFrames;
    const float* in = buffer + c * frames;
    for (size_t i = 0; i < frames; ++i)
      lane[(at + i) & (kQueueFrames - 1)].store(in[i], std::memory_order_relaxed);
  }
  analysis.lastBlock.store(frames, std::memory_order_relaxed);
  analysis.lastBlockAt.store(gClock.load(std::memory_order_relaxed)(), std::memory_order_relaxed);
  analysis.written.store(at + frames, std::memory_order_release);
}

const std::vector<float>& MonitorSpectralNode::getMagnitudeSpectrum() {
  Analysis& analysis = *mAnalysis;
  const size_t newest = analysis.written.load(std::memory_order_acquire);
  if (newest - analysis.windowEnd >= mWindowSize) {
    // How far the newest block has played by now; a block rendered meanwhile only makes the
    // answer earlier, never later than the frames there are.
    const size_t block = std::min(analysis.lastBlock.load(std::memory_order_relaxed), newest);
    const int64_t since =
        gClock.load(std::memory_order_relaxed)() - analysis.lastBlockAt.load(std::memory_order_relaxed);
    const size_t rate = mContext ? mContext->getSampleRate() : 0;
    const size_t played = since <= 0 ? 0 : std::min(block, size_t(double(since) * 1e-9 * double(rate)));
    const size_t end = std::min(newest, std::max(newest - block + played, analysis.windowEnd + mWindowSize));
    const size_t start = end - mWindowSize;
    const size_t channels = analysis.queueChannels;
    for (size_t c = 0; c < channels; ++c) {
      const std::atomic<float>* lane = analysis.queue.data() + c * kQueueFrames;
      float* to = analysis.taken.data() + c * mWindowSize;
      for (size_t i = 0; i < mWindowSize; ++i)
        to[i] = lane[(start + i) & (kQueueFrames - 1)].load(std::memory_order_relaxed);
    }
    analysis.takenChannels = channels;
    analysis.windowEnd = start + mWindowSize;
  }

  float* in = analysis.fft.input();
  const size_t channels = analysis.takenChannels;
  const float scale = channels > 1 ? 1.0f / float(channels) : 1.0f;
  for (size_t i = 0; i < mWindowSize; ++i) {
    float sample = 0.0f;
    if (channels == 1) {
      sample = analysis.taken[i];
    } else {
      for (size_t c = 0; c < channels; ++c) sample += analysis.taken[c * mWindowSize + i] * scale;
    }
    in[i] = sample * analysis.window[i];
  }
  std::fill(in + mWindowSize, in + mFftSize, 0.0f);
  analysis.fft.execute();

  const float* bins = analysis.fft.output();
  const size_t count = mFftSize / 2;
  const float normalisation = float(mFftSize);
  const float keep = kSmoothing, take = 1.0f - kSmoothing;
  for (size_t k = 0; k < count; ++k) {
    const float re = bins[2 * k];
    // The DC bin is real: its imaginary slot is read as 0. FFTW keeps the Nyquist term in a bin
    // of its own (fftSize / 2, left out of the result), so the slot is 0 already; a transform
    // that packs that term there would need this.
    const float im = k == 0 ? 0.0f : bins[2 * k + 1];
    float magnitude = float(std::sqrt(double(re * re + im * im))) / normalisation;
    if (!std::isfinite(magnitude)) magnitude = 0.0f;
    float& out = analysis.magnitudes[k];
    out = keep * out + take * magnitude;
    if (!std::isfinite(out)) out = 0.0f;
  }
  return analysis.magnitudes;
}

namespace testing {
void setMonitorClockForTesting(int64_t (*nanoseconds)()) {
  gClock = nanoseconds ? nanoseconds : steadyNanoseconds;
}
}  // namespace testing

}  // namespace cinder::audio
