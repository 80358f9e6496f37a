// The file player: a read thread decodes ahead into a lock-free queue (the ring); the render
// thread takes from it and never waits. A generation number ties queued frames to the source
// and position they were decoded for: every restart (a start, a seek, a new source) raises it
// under the context lock, and the read thread publishes frames only while its generation is
// current. A change of track leaves no gap: a new source is held until a start or a seek says
// where it begins, and until the new frames come the ring's old frames play on.
//
// The states of a generation, and who moves it from one to the next:
//
//   state     | what the read thread does                 | entered when (by)
//   ----------+-------------------------------------------+--------------------------------------
//   holding   | takes the new source, decodes nothing     | setSourceFile() (main thread)
//   seeking   | seeks the source to where it begins       | start(), seek() (main thread)
//   first     | publishes the first frames, replacing the | the seek is done (read thread)
//             | ring's old ones under the context lock    |
//   filling   | decodes while the ring has room, else     | the first frames are out (read thread)
//             | waits to be woken                         |
//   done      | nothing; the end is known (`endAt`)       | a short read: the source ended (read
//             |                                           | thread)
//
// Beside it, two flags the render thread reads: `bridging`, set by a restart when the ring still
// holds frames to play on (they play without moving the position) and cleared by the first
// frames; and `eof`, set by the render thread once it has played to `endAt` (it then disables
// the player), cleared by enabling. The render thread also wakes the read thread when the ring
// is less than half full.
//
// Lock order: the context lock, then the reader's.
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
std::atomic<bool> gSourceChangesTakenAtOnce{false};
}  // namespace

namespace testing {
void setSourceChangesTakenAtOnceForTesting(bool on) { gSourceChangesTakenAtOnce = on; }
}  // namespace testing

struct FilePlayerNode::Reader {
  detail::SampleRing ring{kQueueSamples};
  std::binary_semaphore wake{0};       // the render thread asks for more
  std::atomic<bool> wakeAsked{false};  // keeps the semaphore's count at most 1
  std::mutex* contextLock = nullptr;   // the context's, which the render thread holds

  // Shared between the main and the read thread, under `lock`.
  std::mutex lock;
  uint64_t generation = 1;
  SourceFileRef pendingSource;  // to be taken by the read thread
  size_t pendingSeek = 0;
  bool seekPending = false;  // a restart the read thread has not taken yet
  // The newest restart handed over a new source to hold, decoding nothing until the next one
  // (the position then stays where the old source was).
  bool holding = false;
  bool quit = false;
  uint64_t takenGeneration = 1;  // the newest generation the read thread has taken
  std::condition_variable taken;
  // Where the current generation's source ends, as the ring's running sample count; kNoEnd
  // until the read thread has read its last frames. Set before those frames are published, so
  // the render thread that takes them sees the end with them: the end is never an underrun.
  static constexpr size_t kNoEnd = SIZE_MAX;
  std::atomic<size_t> endAt{kNoEnd};

  // Written under the context lock (by the main or the read thread), read by the render thread.
  // While `bridging`, the ring still holds frames of an earlier generation: they play on, so
  // that a track being heard goes on until the first frames of what replaces it are ready,
  // without moving the position, which is already the new generation's (or, while `holding`,
  // stays where the old source was).
  std::atomic<bool> bridging{false};
  std::atomic<size_t> ringChannels{0};  // the channel count of the frames in the ring

  // Render side (under the context lock).
  std::atomic<size_t> position{0};
  std::atomic<size_t> underruns{0};  // blocks played short before the end
  std::atomic<bool> eof{false};
  size_t channels = 0;
  std::vector<float> scratch = std::vector<float>(Node::kMaxChannels * Node::kMaxFramesPerBlock);

  std::thread thread;

  // Main thread, under the context lock (so the render thread is not consuming): the read
  // thread is told to start anew from `frame`, with `newSource` when there is one; with
  // `hold`, to take the source and decode nothing until the next restart (the position is then
  // kept). With `playOn`, what the ring holds keeps playing until the new frames replace it;
  // otherwise it is dropped now, and silence plays until they come.
  uint64_t restart(size_t frame, const SourceFileRef& newSource, bool playOn, bool hold = false) {
    std::lock_guard<std::mutex> guard(lock);
    ++generation;
    if (newSource) pendingSource = newSource;
    pendingSeek = frame;
    seekPending = true;
    holding = hold;
    if (!hold) position = frame;
    endAt = kNoEnd;
    bridging = playOn && ring.readable() > 0;
    if (!bridging) ring.discardAll();
    askForMore();
    return generation;
  }

  // Main thread, without the context lock: returns once the read thread has taken generation
  // `g` (or is quitting).
  void waitTaken(uint64_t g) {
    std::unique_lock<std::mutex> guard(lock);
    taken.wait(guard, [&] { return takenGeneration >= g || quit; });
  }

  void askForMore() {
    if (!wakeAsked.exchange(true)) wake.release();
  }

  // Read thread, holding `lock`: frames of generation `mine` into the ring, with the end when
  // they are the last. The first frames of a generation also need the context lock (taken
  // first): they replace whatever the ring still plays of the one before.
  void publish(const float* samples, size_t frames, size_t sourceChannels, bool first, bool last) {
    if (first) {
      ring.discardAll();
      ringChannels = sourceChannels;
      bridging = false;
    }
    if (last) endAt.store(ring.published() + frames * sourceChannels, std::memory_order_release);
    if (frames > 0) ring.push(samples, frames * sourceChannels);
  }

  void run(SourceFileRef source) {
    std::vector<float> decoded;
    uint64_t mine = 1;
    bool done = false, first = false;
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(lock);
        if (quit) return;
        if (pendingSource) source = std::move(pendingSource);
        if (seekPending) {
          seekPending = false;
          mine = takenGeneration = generation;
          taken.notify_all();
          // Holding, nothing is decoded: the new source waits for where it is to begin.
          done = holding;
          first = !holding;
          if (holding) continue;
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
      // A generation's first frames replace what the ring holds: they need no room.
      if (done || (!first && ring.writable() / sourceChannels < kDecodeFrames)) {
        wake.try_acquire_for(std::chrono::milliseconds(20));
        wakeAsked = false;
        continue;
      }
      decoded.resize(kDecodeFrames * sourceChannels);
      const size_t frames = source->read(decoded.data(), kDecodeFrames);
      // A short read is the end of the source (a reader fills what it is asked for until then).
      const bool last = frames < kDecodeFrames;
      std::unique_lock<std::mutex> context;
      if (first) context = std::unique_lock<std::mutex>(*contextLock);
      std::lock_guard<std::mutex> guard(lock);
      if (mine != generation) continue;
      publish(decoded.data(), frames, sourceChannels, first, last);
      first = false;
      done = last;
    }
  }
};

FilePlayerNode::FilePlayerNode(const SourceFileRef& source, [[maybe_unused]] bool isReadAsync,
                               const Format& format)
    : InputNode(format), mReader(std::make_unique<Reader>()), mSource(source) {
  KIT_ASSERT(source && "a file player needs a source");
  mReader->channels = mReader->ringChannels = source->getNumChannels();
}

FilePlayerNode::~FilePlayerNode() {
  {
    std::lock_guard<std::mutex> guard(mReader->lock);
    mReader->quit = true;
  }
  mReader->taken.notify_all();
  mReader->askForMore();
  if (mReader->thread.joinable()) mReader->thread.join();
}

void FilePlayerNode::conform(SourceFile& source) const {
  if (mContext && source.getSampleRate() != mContext->getSampleRate())
    source.setSampleRate(mContext->getSampleRate());
}

void FilePlayerNode::initialize() {
  conform(*mSource);
  mReader->channels = mReader->ringChannels = mSource->getNumChannels();
  mReader->contextLock = &mContext->getMutex();
  mReader->thread = std::thread([reader = mReader.get(), source = mSource] { reader->run(source); });
}

size_t FilePlayerNode::ownChannelCount() const { return mReader->channels; }

void FilePlayerNode::enableProcessing() { mReader->eof = false; }

void FilePlayerNode::start() {
  KIT_ASSERT(mContext);
  std::lock_guard<std::mutex> lock(mContext->getMutex());
  // A new source waiting to begin: what is left of the old one plays until its first frames.
  mReader->restart(0, nullptr, mReader->holding);
  enable();
}

void FilePlayerNode::stop() { disable(); }

void FilePlayerNode::seek(size_t frame) {
  KIT_ASSERT(mContext);
  std::lock_guard<std::mutex> lock(mContext->getMutex());
  mReader->restart(frame, nullptr, mReader->holding);
}

void FilePlayerNode::setSourceFile(const SourceFileRef& source) {
  KIT_ASSERT(mContext && source);
  // Before the lock, so the sound goes on: the source is not read by anyone yet.
  conform(*source);
  const SourceFileRef& next = source;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(mContext->getMutex());
    const bool wasEnabled = isEnabled();
    disable();
    mSource = next;
    // The new source begins where the next start or seek says, and nothing of it is decoded
    // before: the read thread never works towards a position nobody asked for. Until then,
    // what is queued of the old one plays on when the player was playing.
    generation = mReader->restart(mReader->position, next, wasEnabled, true);
    if (mReader->channels != next->getNumChannels()) {
      mReader->channels = next->getNumChannels();
      updateChannels();
    }
    if (wasEnabled) enable();
  }
  if (gSourceChangesTakenAtOnce && mReader->thread.joinable()) mReader->waitTaken(generation);
}

const SourceFileRef& FilePlayerNode::getSourceFile() const { return mSource; }
bool FilePlayerNode::isEof() const { return mReader->eof.load(); }
size_t FilePlayerNode::getReadPosition() const { return mReader->position.load(); }
size_t FilePlayerNode::getNumFrames() const { return mSource->getNumFrames(); }
size_t FilePlayerNode::getNumUnderruns() const { return mReader->underruns.load(std::memory_order_relaxed); }
size_t FilePlayerNode::getNumFramesQueued() const {
  if (mReader->bridging) return 0;  // what the ring holds is of an earlier generation
  return mReader->ring.readable() / std::max<size_t>(mReader->ringChannels, 1);
}

void FilePlayerNode::process(float* buffer, size_t frames) {
  Reader& reader = *mReader;
  // The ring holds the source's channels; the node's count may differ when its format says,
  // and while bridging, the ring's frames may be of a source with another count.
  const size_t queued = reader.ringChannels.load(std::memory_order_relaxed), channels = mNumChannels;
  if (channels == 0 || queued == 0) return;
  const size_t got = reader.ring.pop(reader.scratch.data(), frames * queued) / queued;
  for (size_t c = 0; c < channels; ++c) {
    const size_t from = std::min(c, queued - 1);
    float* out = buffer + c * frames;
    for (size_t i = 0; i < got; ++i) out[i] = reader.scratch[i * queued + from];
    std::fill(out + got, out + frames, 0.0f);
  }
  if (reader.bridging.load(std::memory_order_relaxed)) {
    // The earlier generation's last frames: the new one's have not come yet.
    if (got < frames) reader.underruns.fetch_add(1, std::memory_order_relaxed);
    return;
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
