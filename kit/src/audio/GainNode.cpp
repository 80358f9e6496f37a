// The gain node: every sample times a constant. process() runs on the render thread (no
// allocation, no lock); the node is made and connected on the main thread.
#include "cinder/audio/GainNode.h"

namespace cinder::audio {

GainNode::GainNode(float gain, const Format& format) : Node(format), mGain(gain) {}

void GainNode::process(float* buffer, size_t frames) {
  for (size_t i = 0; i < mNumChannels * frames; ++i) buffer[i] *= mGain;
}

}  // namespace cinder::audio
