// Plays a decoded source once, front to back. A read thread of its own decodes ahead into a
// lock-free queue, so the render thread never waits (frames not delivered in time play as
// silence). Disabled, it gives silence and keeps its position. At the end of its source it
// disables itself and sets its end flag; enabling it again plays nothing until start(). A
// source that fails while it is read ends there in the same way (its reader says why, once, on
// the console). Frame counts and positions are at the context's sample rate.
// Main thread, except where noted. The player owns its source and its read thread.
#pragma once

#include <memory>

#include "cinder/audio/Node.h"
#include "cinder/audio/Source.h"

namespace cinder::audio {

class FilePlayerNode : public InputNode {
 public:
  // The source must not be empty. isReadAsync is ignored: the player always decodes ahead on
  // its read thread, since decoding on the render thread could make it wait.
  FilePlayerNode(const SourceFileRef& source, bool isReadAsync = true, const Format& format = Format());
  ~FilePlayerNode() override;

  // Under the context lock: position 0, then enable. What is queued is dropped, and silence
  // plays until frame 0 is decoded; after setSourceFile(), what is queued of the old source
  // plays on until then instead.
  void start();
  void stop();  // disable
  // Under the context lock; frames at the context's rate. As start(), at `frame`, and without
  // enabling.
  void seek(size_t frame);

  // The source becomes the player's, which reads it on its read thread; nothing else may read
  // it afterwards. First, without the lock, converts it to the context's rate when its own
  // differs (SourceFile::setSampleRate: a source just opened converts the audio it decoded
  // while opening, and nothing is decoded again). Then under the context lock: note whether
  // enabled, disable, take the source, its length and channel count, reconfigure connections
  // when the count changes, re-enable if it was enabled. The read position is not reset. The
  // new source begins at the next start() or seek(), and nothing of it is decoded before.
  // Until its first frames are ready, what the player has queued of the old source plays on
  // when it was enabled (dropped when it was not), so that the change leaves no silence.
  void setSourceFile(const SourceFileRef& source);
  const SourceFileRef& getSourceFile() const;

  bool isEof() const;                 // the end was reached and nothing restarted it since
  size_t getReadPosition() const;     // frames played from the source
  size_t getNumFrames() const;        // of the source; an estimate for some formats
  size_t getNumFramesQueued() const;  // decoded ahead and waiting for the render thread
  // Blocks played short (the rest silence) because the read thread had not delivered: after a
  // start, a seek or a new source until decoding catches up, or when it falls behind. Counted
  // by the render thread since the player was made; any thread may read it.
  size_t getNumUnderruns() const;

  struct Reader;

 protected:
  void enableProcessing() override;
  void initialize() override;
  void process(float* buffer, size_t frames) override;
  size_t ownChannelCount() const override;

 private:
  void conform(SourceFile& source) const;  // to the context's rate
  std::unique_ptr<Reader> mReader;
  SourceFileRef mSource;
};

using FilePlayerNodeRef = std::shared_ptr<FilePlayerNode>;

namespace testing {
// On: every setSourceFile() returns only once its player's read thread has taken the new
// source, so the read thread takes it before whatever the caller does next, the order a
// preemption of the caller would give. Any thread.
void setSourceChangesTakenAtOnceForTesting(bool on);
}  // namespace testing

}  // namespace cinder::audio
