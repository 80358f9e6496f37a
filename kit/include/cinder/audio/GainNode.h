// Multiplies every sample by a constant factor, fixed when the node is made. Enables itself when
// first connected. Made and connected on the main thread; processed on the render thread.
#pragma once

#include "cinder/audio/Node.h"

namespace cinder::audio {

class GainNode : public Node {
 public:
  explicit GainNode(float gain, const Format& format = Format());  // linear factor, any finite value

 protected:
  void process(float* buffer, size_t frames) override;

 private:
  const float mGain;
};

using GainNodeRef = std::shared_ptr<GainNode>;

}  // namespace cinder::audio
