// Audio graph nodes. Threads: the graph is built and changed on the main thread, under the
// context lock (connect takes it); the context's render thread pulls it once per block under the
// same lock and calls process(). Enabling and disabling a node flips an atomic flag without the
// lock, from any thread, and runs the node's own reaction at once on the calling thread. A node
// that feeds several destinations is processed once per block and hands all of them the same
// signal. Each node holds the nodes that feed it; a node is owned by whoever holds it.
//
// Samples are 32-bit floats, full scale +-1.0, planar (one channel's frames after another's), at
// the context's sample rate; a block is 1..kMaxFramesPerBlock frames of 1..kMaxChannels channels.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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
    Format()
        : mChannels(0), mChannelMode(ChannelMode::MATCHES_INPUT), mAutoEnable(AutoEnable::UNDETERMINED) {}
    Format& channels(size_t count) {
      mChannels = count;
      return *this;
    }  // 0..kMaxChannels; 0: none given
    Format& channelMode(ChannelMode mode) {
      mChannelMode = mode;
      return *this;
    }
    Format& autoEnable(AutoEnable value) {
      mAutoEnable = value;
      return *this;
    }
    size_t getChannels() const { return mChannels; }
    ChannelMode getChannelMode() const { return mChannelMode; }
    AutoEnable getAutoEnable() const { return mAutoEnable; }

   private:
    size_t mChannels;
    ChannelMode mChannelMode;
    AutoEnable mAutoEnable;
  };

  static constexpr size_t kMaxChannels = 8;  // per node
  static constexpr size_t kMaxFramesPerBlock = 1024;

  explicit Node(const Format& format = Format());
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // dest pulls this node on every rendered block; a node may feed several destinations, all
  // with the same signal. Both nodes must belong to a context. Returns dest. Main thread.
  const NodeRef& connect(const NodeRef& dest);

  void enable();   // no-op when enabled; any thread
  void disable();  // no-op when disabled; any thread
  void setEnabled(bool enabled) { enabled ? enable() : disable(); }
  bool isEnabled() const { return mEnabled.load(); }  // any thread

  // 0..kMaxChannels; 0 until it has something to match.
  size_t getNumChannels() const { return mNumChannels; }

 protected:
  virtual void enableProcessing() {}   // reaction to enable(), on the calling thread
  virtual void disableProcessing() {}  // reaction to disable(), on the calling thread
  virtual void initialize() {}         // once, when the context adopts the node; main thread

  // Render thread, under the context lock: transforms (or, for input nodes, produces) the
  // block in place. buffer holds getNumChannels() planar channels of `frames` samples each,
  // already the mix of the inputs. Called only while enabled; a disabled node gives silence.
  // No allocation, no I/O, no lock.
  virtual void process(float* buffer, size_t frames) = 0;

  virtual bool enablesOnConnect() const { return true; }    // the class's automatic enabling
  virtual bool isPulledByContext() const { return false; }  // pulled on every block on its own
  virtual size_t ownChannelCount() const { return 0; }      // for nodes that produce sound
  // The channel count changed (under the context lock, main thread).
  virtual void channelsChanged() {}

  // Recomputes the channel count from the graph and passes the change downstream. Caller holds
  // the context lock.
  void updateChannels();

  std::atomic<bool> mEnabled{false};
  bool mIgnoresInputs = false;  // produces its own sound
  size_t mNumChannels = 0;
  Format mFormat;
  Context* mContext = nullptr;

 private:
  friend class Context;
  const float* pull(uint64_t block, size_t frames);  // render thread

  std::vector<NodeRef> mInputs;
  std::vector<std::weak_ptr<Node>> mOutputs;
  std::vector<float> mBuffer;  // kMaxChannels * kMaxFramesPerBlock, made once
  uint64_t mLastBlock = 0;
  bool mEverConnected = false;
};

// A node that produces sound of its own (file player, live input). Its inputs, if any, are
// ignored. Disabled until enabled, unless its format says otherwise.
class InputNode : public Node {
 public:
  explicit InputNode(const Format& format = Format());

 protected:
  bool enablesOnConnect() const override { return false; }
};

}  // namespace cinder::audio
