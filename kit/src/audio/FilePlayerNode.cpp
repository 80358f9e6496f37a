// The file player: a read thread decodes ahead into a lock-free queue; the render thread takes
// from it and never waits. A generation number ties queued frames to the source and position
// they were decoded for: a start, a seek or a new source raises it under the context lock and
// empties the queue, and the read thread publishes frames only while its generation is current.
#include "cinder/audio/FilePlayerNode.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <thread>

#include "SampleRing.h"
#include "cinder/KitAssert.h"
#include "cinder/audio/Context.h"

namespace cinder::audio {

namespace {
constexpr size_t kQueueSamples = 1 << 16;  // about 0.7 s of stereo at 48 kHz
constexpr size_t kDecodeFrames = 2048;     // per step of the read thread
}  // namespace

struct FilePlayerNode::Reader {
  detail::SampleRing ring{kQueueSamples};
  std::binary_semaphore wake{0};       // the render thread asks for more
  std::atomic<bool> wakeAsked{false};  // keeps the semaphore's count at most 1

  // Shared between the main and the read thread, under `lock`.
  std::mutex lock;
  uint64_t generation = 1;
  SourceFileRef pendingSource;  // to be taken by the read thread
  size_t pendingSeek = 0;
  bool seekPending = false;
  bool quit = false;
  // Where the current generation's source ends, as the ring's running sample count; kNoEnd
  // until the read thread has read its last frames. Set before those frames are published, so
  // the render thread that takes them sees the end with them: the end is never an underrun.
  static constexpr size_t kNoEnd = SIZE_MAX;
  std::atomic<size_t> endAt{kNoEnd};

  // Render side (under the context lock).
  std::atomic<size_t> position{0};
  std::atomic<size_t> underruns{0};  // blocks played short before the end
  std::atomic<bool> eof{false};
  size_t channels = 0;
  std::vector<float> scratch = std::vector<float>(Node::kMaxChannels * Node::kMaxFramesPerBlock);

  std::thread thread;

  // Main thread, under the context lock (so the render thread is not consuming): the queue is
  // emptied and the read thread told to start anew from `frame`.
  void restart(size_t frame, const SourceFileRef& newSource) {
    std::lock_guard<std::mutex> guard(lock);
    ++generation;
    if (newSource) pendingSource = newSource;
    pendingSeek = frame;
    seekPending = true;
    endAt = kNoEnd;
    ring.discardAll();
    askForMore();
  }

  void askForMore() {
    if (!wakeAsked.exchange(true)) wake.release();
  }

  void run(SourceFileRef source) {
    std::vector<float> decoded;
    uint64_t mine = 1;
    bool done = false;
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(lock);
        if (quit) return;
        if (pendingSource) source = std::move(pendingSource);
        if (seekPending) {
          seekPending = false;
          mine = generation;
          done = false;
          const size_t frame = pendingSeek;
          // Seeking decodes: outside the lock, and its result counts for this generation only.
          guard.unlock();
          source->seek(frame);
          guard.lock();
          if (quit) return;
          if (mine != generation) continue;
        }
      }
      const size_t sourceChannels = source->getNumChannels();
      const size_t room = ring.writable() / sourceChannels;
      if (done || room < kDecodeFrames) {
        wake.try_acquire_for(std::chrono::milliseconds(20));
        wakeAsked = false;
        continue;
      }
      decoded.resize(kDecodeFrames * sourceChannels);
      const size_t frames = source->read(decoded.data(), kDecodeFrames);
      std::lock_guard<std::mutex> guard(lock);
      if (mine != generation) continue;
      // A short read is the end of the source (a reader fills what it is asked for until then).
      if (frames < kDecodeFrames) {
        done = true;
        endAt.store(ring.published() + frames * sourceChannels, std::memory_order_release);
      }
      if (frames > 0) ring.push(decoded.data(), frames * sourceChannels);
    }
  }
};

FilePlayerNode::FilePlayerNode(const SourceFileRef& source, [[maybe_unused]] bool isReadAsync,
                               const Format& format)
    : InputNode(format), mReader(std::make_unique<Reader>()), mSource(source) {
  KIT_ASSERT(source && "a file player needs a source");
  mReader->channels = source->getNumChannels();
}

FilePlayerNode::~FilePlayerNode() {
  {
    std::lock_guard<std::mutex> guard(mReader->lock);
    mReader->quit = true;
  }
  mReader->askForMore();
  if (mReader->thread.joinable()) mReader->thread.join();
}

SourceFileRef FilePlayerNode::conformed(const SourceFileRef& source) const {
  if (!mContext || source->getSampleRate() == mContext->getSampleRate()) return source;
  return source->cloneWithSampleRate(mContext->getSampleRate());
}

void FilePlayerNode::initialize() {
  mSource = conformed(mSource);
  mReader->channels = mSource->getNumChannels();
  mReader->thread = std::thread([reader = mReader.get(), source = mSource] { reader->run(source); });
}

size_t FilePlayerNode::ownChannelCount() const { return mReader->channels; }

void FilePlayerNode::enableProcessing() { mReader->eof = false; }

void FilePlayerNode::start() {
  KIT_ASSERT(mContext);
  std::lock_guard<std::mutex> lock(mContext->getMutex());
  mReader->position = 0;
  mReader->restart(0, nullptr);
  enable();
}

void FilePlayerNode::stop() { disable(); }

void FilePlayerNode::seek(size_t frame) {
  KIT_ASSERT(mContext);
  std::lock_guard<std::mutex> lock(mContext->getMutex());
  mReader->position = frame;
  mReader->restart(frame, nullptr);
}

void FilePlayerNode::setSourceFile(const SourceFileRef& source) {
  KIT_ASSERT(mContext && source);
  // The conversion decodes the start of the file again: done before the lock, so the sound goes
  // on, and a failure raises here with the player untouched.
  const SourceFileRef next = conformed(source);
  std::lock_guard<std::mutex> lock(mContext->getMutex());
  const bool wasEnabled = isEnabled();
  disable();
  mSource = next;
  mReader->restart(mReader->position, next);
  if (mReader->channels != next->getNumChannels()) {
    mReader->channels = next->getNumChannels();
    updateChannels();
  }
  if (wasEnabled) enable();
}

const SourceFileRef& FilePlayerNode::getSourceFile() const { return mSource; }
bool FilePlayerNode::isEof() const { return mReader->eof.load(); }
size_t FilePlayerNode::getReadPosition() const { return mReader->position.load(); }
size_t FilePlayerNode::getNumFrames() const { return mSource->getNumFrames(); }
size_t FilePlayerNode::getNumUnderruns() const { return mReader->underruns.load(std::memory_order_relaxed); }
size_t FilePlayerNode::getNumFramesQueued() const {
  return mReader->ring.readable() / std::max<size_t>(mReader->channels, 1);
}

void FilePlayerNode::process(float* buffer, size_t frames) {
  Reader& reader = *mReader;
  // The queue holds the source's channels; the node's count may differ when its format says.
  const size_t queued = reader.channels, channels = mNumChannels;
  if (channels == 0 || queued == 0) return;
  const size_t got = reader.ring.pop(reader.scratch.data(), frames * queued) / queued;
  for (size_t c = 0; c < channels; ++c) {
    const size_t from = std::min(c, queued - 1);
    float* out = buffer + c * frames;
    for (size_t i = 0; i < got; ++i) out[i] = reader.scratch[i * queued + from];
    std::fill(out + got, out + frames, 0.0f);
  }
  reader.position.store(reader.position.load(std::memory_order_relaxed) + got, std::memory_order_relaxed);
  if (reader.endAt.load(std::memory_order_relaxed) == Reader::kNoEnd &&
      reader.ring.readable() < kQueueSamples / 2)
    reader.askForMore();
  if (got == frames) return;
  // The end: everything decoded for this generation has been played. Under the context lock,
  // so a start() in between cannot be undone by a block of the old position.
  if (reader.ring.taken() == reader.endAt.load(std::memory_order_acquire)) {
    reader.eof = true;
    mEnabled = false;
  } else {
    reader.underruns.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace cinder::audio
