// The master audio context: one per process, created on first use. It opens the default
// output device (32-bit float, at the device's own rate); the device's callback is the render
// thread. Once per block, under the context lock, the render thread pulls the graph from the
// output node and from every node pulled on its own (the spectral monitor).
//
// Threads: everything here is for the main thread, except that render() may stand in for the
// render thread while the context is disabled (tests, tools). The context owns its output node
// and knows the other nodes only weakly; nodes are owned by whoever holds them.
//
// The render thread's contract: no allocation, no I/O, no lock but the context's. The monitor
// hands samples to the main thread through a lock-free queue; the file player takes decoded
// frames from its read thread through another.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "cinder/audio/Device.h"
#include "cinder/audio/Node.h"

namespace cinder::audio {

class OutputNode;
class InputDeviceNode;
using OutputNodeRef = std::shared_ptr<OutputNode>;
using InputDeviceNodeRef = std::shared_ptr<InputDeviceNode>;

class Context {
 public:
  // The context; opens the default output device on first use. Raises std::runtime_error
  // naming the driver and its reason when no output device opens.
  static Context* master();

  // Binds a newly created node to this context and hands back the shared reference.
  template <typename NodeT>
  std::shared_ptr<NodeT> makeNode(NodeT* node) {
    std::shared_ptr<NodeT> ref(node);
    adopt(ref);
    return ref;
  }

  // A live-input node on that capture device (which must not be empty), disabled.
  InputDeviceNodeRef createInputDeviceNode(const DeviceRef& device,
                                           const Node::Format& format = Node::Format());

  const OutputNodeRef& getOutput() const;  // renders to the default output device
  size_t getSampleRate() const;            // of the output device, Hz
  size_t getFramesPerBlock() const;        // frames per rendered block, at most 1024

  void enable();   // starts the render thread pulling the graph
  void disable();  // stops it; silence on the device
  bool isEnabled() const;

  std::mutex& getMutex();  // the context lock; held by the render thread for each whole callback

  // Pulls one block of `frames` (1..1024) by hand, as the render thread does, and writes it
  // interleaved at the output's channel count into dest (32-bit floats; may be null). Only
  // while disabled.
  void render(float* dest, size_t frames);

  ~Context();

  struct Impl;

 private:
  Context();
  friend class MonitorSpectralNode;
  void adopt(const NodeRef& node);
  void forget(Node* node);  // a node pulled on its own is going away
  std::unique_ptr<Impl> mImpl;
};

}  // namespace cinder::audio
