// Audio graph nodes. The graph is built and changed on the main thread; the context's render
// thread pulls it once per block under the context lock. Enabling and disabling a node flips
// an atomic flag without the lock, and runs the node's own reaction on the calling thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace cinder::audio {

class Context;
class Node;
using NodeRef = std::shared_ptr<Node>;

class Node : public std::enable_shared_from_this<Node> {
 public:
  enum class ChannelMode {
    SPECIFIED = 0,      // the format's channel count
    MATCHES_INPUT = 1,  // the largest channel count among the nodes feeding it
    MATCHES_OUTPUT = 2  // the channel count of the node it feeds
  };
  enum class AutoEnable { OFF = 0, ON = 1, UNDETERMINED = 2 };  // undetermined: the class decides

  struct Format {
    Format() : mChannels(0), mChannelMode(ChannelMode::MATCHES_INPUT), mAutoEnable(AutoEnable::UNDETERMINED) {}
    Format& channels(size_t count) { mChannels = count; return *this; }
    Format& channelMode(ChannelMode mode) { mChannelMode = mode; return *this; }
    Format& autoEnable(AutoEnable value) { mAutoEnable = value; return *this; }
    size_t getChannels() const { return mChannels; }
    ChannelMode getChannelMode() const { return mChannelMode; }
    AutoEnable getAutoEnable() const { return mAutoEnable; }

   private:
    size_t mChannels;
    ChannelMode mChannelMode;
    AutoEnable mAutoEnable;
  };

  explicit Node(const Format& format = Format());
  virtual ~Node();

  // dest pulls this node on every rendered block; a node may feed several destinations, all
  // with the same signal. Returns dest.
  const NodeRef& connect(const NodeRef& dest);

  void enable();
  void disable();
  void setEnabled(bool enabled) { enabled ? enable() : disable(); }
  bool isEnabled() const { return mEnabled.load(); }

  size_t getNumChannels() const { return mNumChannels; }
  Context* getContext() const { return mContext; }

  struct Internal;  // render-side state, defined by the graph

 protected:
  virtual void enableProcessing() {}   // reaction to enable(), on the calling thread
  virtual void disableProcessing() {}  // reaction to disable(), on the calling thread

  std::atomic<bool> mEnabled{false};
  size_t mNumChannels = 0;
  Format mFormat;
  Context* mContext = nullptr;
  std::shared_ptr<Internal> mInternal;

  friend class Context;
};

// A node that produces sound of its own (file player, live input). Disabled until enabled.
class InputNode : public Node {
 public:
  using Node::Node;
};

}  // namespace cinder::audio
