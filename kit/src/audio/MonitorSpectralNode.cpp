// The spectral monitor. The render thread appends whole blocks to a planar queue of 1024
// frames per channel (lock-free, one writer, one reader); the main thread computes the
// smoothed magnitude spectrum when asked.
#include "cinder/audio/MonitorSpectralNode.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <numbers>

#include "Fft.h"
#include "cinder/audio/Context.h"

namespace cinder::audio {

namespace {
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

struct MonitorSpectralNode::Analysis {
  Analysis(const MonitorSpectralNode::Format& format)
      : fft(format.getFftSize()),
        window(makeWindow(format.getWindowType(), format.getWindowSize())),
        queue(Node::kMaxChannels * kQueueFrames, 0.0f),
        taken(Node::kMaxChannels * format.getWindowSize(), 0.0f),
        magnitudes(format.getFftSize() / 2, 0.0f) {}

  detail::RealFft fft;
  std::vector<float> window;
  // The queue: channel c's frame at running position p lives at c * kQueueFrames + p % kQueueFrames.
  std::vector<float> queue;
  std::atomic<size_t> written{0}, read{0};
  std::atomic<size_t> channels{0};  // of the frames in the queue
  std::vector<float> taken;         // the last window's frames, planar
  size_t takenChannels = 0;
  std::vector<float> magnitudes;
};

MonitorSpectralNode::MonitorSpectralNode(const Format& format)
    : Node(format), mWindowSize(format.getWindowSize()), mFftSize(format.getFftSize()) {
  assert(mWindowSize >= 1 && mWindowSize <= kQueueFrames && mWindowSize <= mFftSize);
  mAnalysis = std::make_unique<Analysis>(format);
}

MonitorSpectralNode::~MonitorSpectralNode() {
  // Out of the render pass before any member goes.
  if (mContext) mContext->forget(this);
}

size_t MonitorSpectralNode::getNumFramesQueued() const {
  return mAnalysis->written.load(std::memory_order_acquire) - mAnalysis->read.load(std::memory_order_acquire);
}

void MonitorSpectralNode::channelsChanged() {
  // Main thread under the context lock: the render thread is not writing, and the main thread
  // is the queue's reader, so the queue can start afresh at the new channel count.
  Analysis& analysis = *mAnalysis;
  analysis.read.store(analysis.written.load());
  analysis.channels.store(mNumChannels);
}

void MonitorSpectralNode::process(float* buffer, size_t frames) {
  Analysis& analysis = *mAnalysis;
  const size_t written = analysis.written.load(std::memory_order_relaxed);
  const size_t waiting = written - analysis.read.load(std::memory_order_acquire);
  if (frames > kQueueFrames - waiting) return;  // does not fit whole: dropped
  const size_t channels = mNumChannels;
  for (size_t c = 0; c < channels; ++c) {
    float* lane = analysis.queue.data() + c * kQueueFrames;
    const float* in = buffer + c * frames;
    for (size_t i = 0; i < frames; ++i) lane[(written + i) % kQueueFrames] = in[i];
  }
  analysis.written.store(written + frames, std::memory_order_release);
}

const std::vector<float>& MonitorSpectralNode::getMagnitudeSpectrum() {
  Analysis& analysis = *mAnalysis;
  const size_t read = analysis.read.load(std::memory_order_relaxed);
  if (analysis.written.load(std::memory_order_acquire) - read >= mWindowSize) {
    const size_t channels = analysis.channels.load();
    for (size_t c = 0; c < channels; ++c) {
      const float* lane = analysis.queue.data() + c * kQueueFrames;
      float* to = analysis.taken.data() + c * mWindowSize;
      for (size_t i = 0; i < mWindowSize; ++i) to[i] = lane[(read + i) % kQueueFrames];
    }
    analysis.takenChannels = channels;
    analysis.read.store(read + mWindowSize, std::memory_order_release);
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
  const float keep = mSmoothing, take = 1.0f - mSmoothing;
  for (size_t k = 0; k < count; ++k) {
    const float re = bins[2 * k];
    const float im = k == 0 ? 0.0f : bins[2 * k + 1];  // FFTW's bin 0 has no imaginary part
    float magnitude = float(std::sqrt(double(re * re + im * im))) / normalisation;
    if (!std::isfinite(magnitude)) magnitude = 0.0f;
    float& out = analysis.magnitudes[k];
    out = keep * out + take * magnitude;
    if (!std::isfinite(out)) out = 0.0f;
  }
  return analysis.magnitudes;
}

}  // namespace cinder::audio
