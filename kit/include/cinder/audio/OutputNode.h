// The context's output node: renders what feeds it to the default output device. Made by the
// context (never by hand), which owns it; its channel count is the device's. Connect to it on
// the main thread; its getters may be called from any thread (the values never change).
#pragma once

#include "cinder/audio/Node.h"

namespace cinder::audio {

class OutputNode : public Node {
 public:
  using Node::Node;
  virtual size_t getSampleRate() const = 0;      // Hz, the device's (48000 where the driver agrees)
  virtual size_t getFramesPerBlock() const = 0;  // frames the render thread pulls at a time, 1..1024
};

}  // namespace cinder::audio
