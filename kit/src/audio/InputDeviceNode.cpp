// Live input: the backend's capture thread fills a lock-free queue, the render thread empties
// it. Keeping at most two blocks queued bounds the delay after a stall.
#include "cinder/audio/InputDeviceNode.h"

#include <algorithm>

#include "AudioBackend.h"
#include "SampleRing.h"
#include "cinder/audio/Context.h"

namespace cinder::audio {

// Shared between the backend's capture thread and the render thread: an interleaved ring of 8192
// frames per channel, plus scratch space for one block.
struct InputDeviceNode::Capture {
  explicit Capture(size_t channels)
      : channels(channels), ring(channels * 8192), scratch(channels * Node::kMaxFramesPerBlock) {}
  static void captured(void* user, const float* interleaved, size_t frames) {
    auto* self = static_cast<Capture*>(user);
    // Called on the capture thread; when the ring is short of room, the excess is dropped and the
    // count is trimmed to whole frames (two channels, five writable: four pushed).
    const size_t samples = std::min(frames * self->channels, self->ring.writable());
    self->ring.push(interleaved, samples - samples % self->channels);
  }
  size_t channels;
  detail::SampleRing ring;
  std::vector<float> scratch;
  std::unique_ptr<backend::CaptureStream> stream;
};

InputDeviceNode::InputDeviceNode(const DeviceRef& device, const Format& format)
    : InputNode(format), mDevice(device) {}

// Stops the stream first, while the Capture its callback points at still exists.
InputDeviceNode::~InputDeviceNode() {
  if (mCapture) mCapture->stream.reset();
}

size_t InputDeviceNode::ownChannelCount() const {
  return mDevice ? std::min(mDevice->getNumInputChannels(), kMaxChannels) : 0;
}

bool InputDeviceNode::isCapturing() const { return mCapture && mCapture->stream; }

void InputDeviceNode::enableProcessing() {
  if (!mContext || !mDevice || mNumChannels == 0) return;
  // The Capture outlives disable(); only the stream is reopened.
  if (!mCapture) mCapture = std::make_unique<Capture>(mNumChannels);
  if (!mCapture->stream)
    mCapture->stream = backend::openCapture(*mDevice, mContext->getSampleRate(), mNumChannels,
                                            &Capture::captured, mCapture.get());
}

void InputDeviceNode::disableProcessing() {
  if (mCapture) mCapture->stream.reset();
}

void InputDeviceNode::process(float* buffer, size_t frames) {
  // A Capture sized for another channel count leaves the buffer untouched.
  if (!mCapture || mCapture->channels != mNumChannels) return;
  detail::SampleRing& ring = mCapture->ring;
  const size_t channels = mNumChannels;
  const size_t backlog = ring.readable() / channels;
  // Drops the oldest frames beyond two blocks: with 512 frames and 1500 queued, 476 go, leaving
  // 1024.
  if (backlog > 2 * frames) ring.skip((backlog - 2 * frames) * channels);
  const size_t got = ring.pop(mCapture->scratch.data(), frames * channels) / channels;
  // Interleaved scratch to planar output; frames past got keep their previous values.
  for (size_t i = 0; i < got; ++i)
    for (size_t c = 0; c < channels; ++c) buffer[c * frames + i] = mCapture->scratch[i * channels + c];
}

}  // namespace cinder::audio
