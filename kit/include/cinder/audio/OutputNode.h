// The context's output node: renders what feeds it to the default output device. Made by the
// context; its channel count is the device's.
#pragma once

#include "cinder/audio/Node.h"

namespace cinder::audio {

class OutputNode : public Node {
 public:
  using Node::Node;
  virtual size_t getSampleRate() const = 0;      // Hz
  virtual size_t getFramesPerBlock() const = 0;  // frames the render thread pulls at a time
};

}  // namespace cinder::audio
