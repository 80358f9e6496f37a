// The context's output node: renders what feeds it to the default output device.
#pragma once

#include "cinder/audio/Node.h"

namespace cinder::audio {

class OutputNode : public Node {
 public:
  using Node::Node;
  virtual size_t getSampleRate() const = 0;  // Hz
  virtual size_t getFramesPerBlock() const = 0;
};

}  // namespace cinder::audio
