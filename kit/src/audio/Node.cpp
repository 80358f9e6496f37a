// Nodes and their connections: connecting, enabling and disabling, the channel count each node
// takes from the graph, and pulling a node once per block with its inputs mixed to its channel
// count. Depends on the context for its lock (Context.cpp, which also states the render
// thread's contract). connect() and the channel updates run on the main thread, under the
// context lock; enable() and disable() on any thread, without it; pull() on the render thread.
#include "cinder/audio/Node.h"

#include <algorithm>
#include <mutex>

#include "cinder/KitAssert.h"
#include "cinder/audio/Context.h"

namespace cinder::audio {

namespace {

// Adds a block of `from` channels into one of `to` channels: mono is spread to every channel,
// a mix to mono is the mean, otherwise channel c goes to channel c modulo `to`.
void mixInto(float* dest, size_t to, const float* src, size_t from, size_t frames) {
  if (to == 0 || from == 0) return;
  if (from == to || from == 1) {
    for (size_t c = 0; c < to; ++c) {
      const float* in = src + (from == 1 ? 0 : c) * frames;
      float* out = dest + c * frames;
      for (size_t i = 0; i < frames; ++i) out[i] += in[i];
    }
  } else if (to == 1) {
    const float scale = 1.0f / float(from);
    for (size_t c = 0; c < from; ++c)
      for (size_t i = 0; i < frames; ++i) dest[i] += src[c * frames + i] * scale;
  } else {
    for (size_t c = 0; c < from; ++c) {
      float* out = dest + (c % to) * frames;
      for (size_t i = 0; i < frames; ++i) out[i] += src[c * frames + i];
    }
  }
}

}  // namespace

Node::Node(const Format& format) : mFormat(format), mBuffer(kMaxChannels * kMaxFramesPerBlock, 0.0f) {}

Node::~Node() = default;

const NodeRef& Node::connect(const NodeRef& dest) {
  KIT_ASSERT(dest && dest.get() != this);
  KIT_ASSERT(mContext && mContext == dest->mContext &&
             "nodes are made through the context before they connect");
  {
    std::lock_guard<std::mutex> lock(mContext->getMutex());
    dest->mInputs.push_back(shared_from_this());
    mOutputs.push_back(dest);
    updateChannels();
    dest->updateChannels();
  }
  for (Node* node : {this, dest.get()}) {
    if (node->mEverConnected) continue;
    node->mEverConnected = true;
    const AutoEnable mode = node->mFormat.getAutoEnable();
    if (mode == AutoEnable::ON || (mode == AutoEnable::UNDETERMINED && node->enablesOnConnect()))
      node->enable();
  }
  return dest;
}

void Node::enable() {
  if (!mEnabled.exchange(true)) enableProcessing();
}

void Node::disable() {
  if (mEnabled.exchange(false)) disableProcessing();
}

void Node::updateChannels() {
  size_t count = 0;
  const ChannelMode mode = mFormat.getChannelMode();
  if (mode == ChannelMode::SPECIFIED && mFormat.getChannels() > 0) {
    count = mFormat.getChannels();
  } else if (mIgnoresInputs) {
    count = mFormat.getChannels() > 0 ? mFormat.getChannels() : ownChannelCount();
  } else if (mode == ChannelMode::MATCHES_OUTPUT && !mOutputs.empty()) {
    if (NodeRef output = mOutputs.front().lock()) count = output->mNumChannels;
  } else {
    for (const NodeRef& input : mInputs) count = std::max(count, input->mNumChannels);
  }
  count = std::min(count, kMaxChannels);
  if (count == mNumChannels) return;
  mNumChannels = count;
  channelsChanged();
  for (const std::weak_ptr<Node>& weak : mOutputs)
    if (NodeRef output = weak.lock()) output->updateChannels();
  for (const NodeRef& input : mInputs)
    if (input->mFormat.getChannelMode() == ChannelMode::MATCHES_OUTPUT) input->updateChannels();
}

const float* Node::pull(uint64_t block, size_t frames) {
  float* buffer = mBuffer.data();
  if (mLastBlock == block) return buffer;
  mLastBlock = block;
  std::fill_n(buffer, mNumChannels * frames, 0.0f);
  for (const NodeRef& input : mInputs) {
    const float* in = input->pull(block, frames);
    if (!mIgnoresInputs) mixInto(buffer, mNumChannels, in, input->mNumChannels, frames);
  }
  if (mEnabled.load(std::memory_order_relaxed)) {
    process(buffer, frames);
  } else {
    std::fill_n(buffer, mNumChannels * frames, 0.0f);
  }
  return buffer;
}

InputNode::InputNode(const Format& format) : Node(format) { mIgnoresInputs = true; }

}  // namespace cinder::audio
