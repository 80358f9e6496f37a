// Multiplies every sample by a constant factor.
#pragma once

#include "cinder/audio/Node.h"

namespace cinder::audio {

class GainNode : public Node {
 public:
  explicit GainNode(float gain, const Format& format = Format());
  float getValue() const;
  void setValue(float gain);
};

using GainNodeRef = std::shared_ptr<GainNode>;

}  // namespace cinder::audio
