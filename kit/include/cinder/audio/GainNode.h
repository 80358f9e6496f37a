// Multiplies every sample by a constant factor. Enables itself when first connected.
#pragma once

#include <atomic>

#include "cinder/audio/Node.h"

namespace cinder::audio {

class GainNode : public Node {
 public:
  explicit GainNode(float gain, const Format& format = Format());
  float getValue() const { return mGain.load(); }   // linear factor
  void setValue(float gain) { mGain.store(gain); }  // any thread

 protected:
  void process(float* buffer, size_t frames) override;

 private:
  std::atomic<float> mGain;
};

using GainNodeRef = std::shared_ptr<GainNode>;

}  // namespace cinder::audio
