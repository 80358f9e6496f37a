// BlockSource: an input node that plays, on every render, the planar block put in `next`, so
// that a caller driving the graph by hand (Context::render with the context disabled) decides
// exactly what the nodes after it see. Shared by tools/track-levels and the audio tests
// (target velmo_block_source). Main thread, between renders.
#pragma once

#include <cstddef>
#include <vector>

#include "cinder/audio/audio.h"

namespace velmo {

class BlockSource : public cinder::audio::InputNode {
 public:
  explicit BlockSource(size_t channels)
      : InputNode(Format().autoEnable(AutoEnable::ON)), mChannels(channels) {}
  std::vector<float> next;  // planar: channel c's frames follow channel c - 1's

 protected:
  size_t ownChannelCount() const override { return mChannels; }
  void process(float* buffer, size_t frames) override {
    for (size_t i = 0; i < frames * mChannels && i < next.size(); ++i) buffer[i] = next[i];
  }

 private:
  size_t mChannels;
};

}  // namespace velmo
