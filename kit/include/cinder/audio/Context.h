// The master audio context: one per process, created on first use. It owns the output device,
// whose callback is the render thread: once per block it pulls the graph from the output node
// and from every node that is pulled on its own (the spectral monitor), under the context lock.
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

  // A live-input node on that capture device.
  InputDeviceNodeRef createInputDeviceNode(const DeviceRef& device, const Node::Format& format = Node::Format());

  const OutputNodeRef& getOutput() const;  // renders to the default output device
  size_t getSampleRate() const;            // of the output device, Hz
  size_t getFramesPerBlock() const;

  void enable();   // starts the render thread
  void disable();
  bool isEnabled() const;

  std::mutex& getMutex();  // the context lock

 private:
  void adopt(const NodeRef& node);
};

}  // namespace cinder::audio
