// The master audio context: the device's callback and the render pass over the graph, the
// nodes pulled on their own, and the render thread's flag. The device under it is reached
// through AudioBackend.h; nodes and their connections are in Node.cpp. Main thread, except the
// render callback and isRenderThread() (see below).
//
// The render thread's contract, all in one place:
// - it runs the device callback, takes the context lock for the whole callback, and pulls the
//   output node and the nodes pulled on their own once per block of at most 1024 frames;
// - every node is processed at most once per block (a block counter), so a node that feeds
//   two destinations hands both the same samples;
// - it allocates nothing, does no I/O, and takes no other lock: node buffers are made once
//   with the node, the player's and the monitor's queues are lock-free; the one system call it
//   may make is the futex wake that tells the player's read thread to decode more (besides
//   reading the steady clock, through the vDSO, to stamp each block for the monitor);
// - it never waits for another thread: the player plays silence for frames its read thread has
//   not delivered, and the monitor appends every block to its queue, pushing out the oldest
//   frames when the main thread has not taken them (MonitorSpectralNode.h says which it takes);
// - each callback marks its thread as the render thread (RenderThread.h), so that a test can
//   count what that thread allocates and locks (tests/shell/AudioRenderThreadTest.cpp);
// - the main thread changes the graph (connections, channel counts, the player's source) only
//   while it holds the context lock; enabling and disabling are atomic flags without it.
#include "cinder/audio/Context.h"

#include <algorithm>
#include <vector>

#include "AudioBackend.h"
#include "RenderThread.h"
#include "cinder/KitAssert.h"
#include "cinder/audio/InputDeviceNode.h"
#include "cinder/audio/OutputNode.h"

namespace cinder::audio {

namespace detail {
namespace {
thread_local bool tRendering = false;
}  // namespace
bool isRenderThread() { return tRendering; }
RenderThreadScope::RenderThreadScope() { tRendering = true; }
RenderThreadScope::~RenderThreadScope() { tRendering = false; }
}  // namespace detail

namespace {

class DeviceOutputNode : public OutputNode {
 public:
  DeviceOutputNode(size_t sampleRate, size_t channels, size_t framesPerBlock)
      : OutputNode(Format().channels(channels).channelMode(ChannelMode::SPECIFIED)),
        mSampleRate(sampleRate),
        mFramesPerBlock(framesPerBlock) {
    mNumChannels = channels;
    mEnabled = true;
  }
  size_t getSampleRate() const override { return mSampleRate; }
  size_t getFramesPerBlock() const override { return mFramesPerBlock; }

 protected:
  void process(float*, size_t) override {}

 private:
  size_t mSampleRate, mFramesPerBlock;
};

}  // namespace

struct Context::Impl {
  std::mutex mutex;
  std::unique_ptr<backend::OutputDevice> device;
  OutputNodeRef output;
  std::vector<Node*> pulledNodes;  // the nodes pulled on their own; removed by their destructors
  std::atomic<bool> enabled{false};
  uint64_t block = 0;
  size_t framesPerBlock = 0;

  // Caller holds the lock. dest is interleaved at the output's channel count.
  void renderLocked(float* dest, size_t frames) {
    ++block;
    const float* out = output->pull(block, frames);
    for (Node* node : pulledNodes) node->pull(block, frames);
    if (!dest) return;
    const size_t channels = output->getNumChannels();
    for (size_t i = 0; i < frames; ++i)
      for (size_t c = 0; c < channels; ++c) dest[i * channels + c] = out[c * frames + i];
  }

  static void renderCallback(void* user, float* dest, size_t frames) {
    const detail::RenderThreadScope rendering;
    auto* self = static_cast<Impl*>(user);
    const size_t channels = self->output->getNumChannels();
    std::lock_guard<std::mutex> lock(self->mutex);
    if (!self->enabled.load()) {
      std::fill_n(dest, frames * channels, 0.0f);
      return;
    }
    while (frames > 0) {
      const size_t n = std::min(frames, self->framesPerBlock);
      self->renderLocked(dest, n);
      dest += n * channels;
      frames -= n;
    }
  }
};

Context* Context::master() {
  static std::unique_ptr<Context> context(new Context);
  return context.get();
}

Context::Context() : mImpl(std::make_unique<Impl>()) {
  mImpl->device = backend::openDefaultOutput(&Impl::renderCallback, mImpl.get());
  const backend::OutputDevice& device = *mImpl->device;
  mImpl->framesPerBlock = std::min(device.framesPerBlock, Node::kMaxFramesPerBlock);
  auto output = std::make_shared<DeviceOutputNode>(device.sampleRate, device.channels, mImpl->framesPerBlock);
  output->mContext = this;
  mImpl->output = output;
  // The callback may run from here on; it renders silence until the context is enabled.
  mImpl->device->start();
}

Context::~Context() {
  mImpl->enabled = false;
  mImpl->device.reset();
}

void Context::adopt(const NodeRef& node) {
  KIT_ASSERT(node && !node->mContext && "a node belongs to one context, once");
  node->mContext = this;
  if (node->isPulledByContext()) {
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    mImpl->pulledNodes.push_back(node.get());
  }
  node->initialize();
  node->updateChannels();
}

void Context::forget(Node* node) {
  std::lock_guard<std::mutex> lock(mImpl->mutex);
  std::erase(mImpl->pulledNodes, node);
}

InputDeviceNodeRef Context::createInputDeviceNode(const DeviceRef& device, const Node::Format& format) {
  KIT_ASSERT(device && "a live input needs a capture device");
  return makeNode(new InputDeviceNode(device, format));
}

const OutputNodeRef& Context::getOutput() const { return mImpl->output; }
size_t Context::getSampleRate() const { return mImpl->output->getSampleRate(); }
size_t Context::getFramesPerBlock() const { return mImpl->framesPerBlock; }
void Context::enable() { mImpl->enabled = true; }
void Context::disable() { mImpl->enabled = false; }
bool Context::isEnabled() const { return mImpl->enabled.load(); }
std::mutex& Context::getMutex() { return mImpl->mutex; }

void Context::render(float* dest, size_t frames) {
  KIT_ASSERT(!isEnabled() && "the render thread pulls an enabled context");
  KIT_ASSERT(frames <= Node::kMaxFramesPerBlock);
  std::lock_guard<std::mutex> lock(mImpl->mutex);
  mImpl->renderLocked(dest, frames);
}

}  // namespace cinder::audio
