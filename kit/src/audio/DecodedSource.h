// What both readers share: the limits a file's shape must keep, the bound on the work of
// finding its audio, the conversion of what their decoder hands over (through Converter),
// buffering, exact seeking by decoding, the ends of a source, whether it is used up or fails,
// and the lines that report damage. Internal to the kit.
//
// A reader is made on the main thread, which opens, checks and decodes its first audio there
// (failures raise AudioFileExc); afterwards one thread at a time reads and seeks it (the file
// player's read thread). A failure found by reading ends the source as its end does and is
// written once, as one line, to the kit's console (standard error); so is, once for a source
// and all its clones, the first stretch of damaged data skipped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Converter.h"
#include "OpenFile.h"
#include "cinder/audio/Source.h"

namespace cinder::audio::detail {

// What a source and its clones share: the file, once opened (empty for data in memory), and
// whether damage in the data has been reported. Any thread.
struct SharedData {
  OpenFileRef file;
  std::atomic<bool> damageReported{false};
};
using SharedDataRef = std::shared_ptr<SharedData>;

class DecodedSource : public SourceFile {
 public:
  size_t read(float* dest, size_t maxFrames) override;
  void seek(size_t frame) override;

  // The most a reader reads while it opens: of the container's header (tags and pictures
  // included), then from there to the first decoded audio. Past either, the data is refused.
  // Real files need a small part of the second; a file of zeros or junk would be read to its
  // end on the main thread without it.
  static constexpr uint64_t kMaxHeaderBytes = uint64_t(256) << 20;
  static constexpr uint64_t kMaxBytesToAudio = uint64_t(16) << 20;

  // The reason a stream of this rate (Hz) and channel count is refused, or "" within limits.
  static std::string shapeProblem(int sampleRate, int numChannels);
  // The path as messages show it: control characters escaped (\n, \t, \xNN), so a message
  // stays one line.
  static std::string printable(const std::string& path);

 protected:
  // data: a file or bytes in memory; shared: what the original shares with its clones (a clone
  // reads through its original's open file), or empty for an original; targetRate in Hz, 0 for
  // the file's own.
  DecodedSource(DataSourceRef data, SharedDataRef shared, size_t targetRate);

  // For the reader's constructor: opens the data's file unless it is open already (raises
  // AudioFileExc with openFailure() when it cannot be opened or is not a regular file).
  void openOnce();
  // A new read position at the start of the bytes: the open file's, or the data in memory.
  ByteCursor cursorAtStart() const;
  uint64_t byteSize() const;  // of the file as opened, or of the data in memory
  bool isFile() const { return mData->isFilePath(); }

  // Decoders: hand the next decoded frames to deliver(); false at the end of the data, or when
  // it cannot be read further (say why with readFailed() first). Never throw.
  virtual bool decodeNext() = 0;
  // Back to the first frame; false (with readFailed()) when the data cannot be read again.
  virtual bool rewind() = 0;
  // The reader's sentences: a failure to open, a failure found while reading, and damaged data
  // skipped; each names the path (printable()) and carries the reason (a phrase without a
  // final stop).
  virtual std::string openFailure(const std::string& reason) const = 0;
  virtual std::string readFailure(const std::string& reason) const = 0;
  virtual std::string damageNotice(const std::string& reason) const = 0;

  // Checks the stream's first shape against the limits (AudioFileExc otherwise) and sets the
  // delivered rate, channel count and length. nativeFrames at the file's rate; 0 when unknown.
  void setShape(const StreamShape& shape, int64_t nativeFrames);
  // Converts one decoded frame; frames whose shape is outside the limits are skipped.
  void deliver(const StreamShape& shape, const uint8_t* const* planes, int frames);
  // Decodes until some audio is waiting, letting out what the conversion holds back at the end
  // of the data; raises AudioFileExc when there is none at all. For the reader's constructor.
  void requireAudio();
  // Notes why reading stopped; the first reason counts.
  void readFailed(const std::string& reason);
  // Damaged data was skipped: the first time for this source and its clones, one line says so.
  void damageSkipped(const std::string& reason);
  // Why a read through the cursor failed when the cursor knows better than the decoder (the
  // file was cut short, or the opening's bound was reached); else `otherwise`.
  std::string readProblem(const ByteCursor& cursor, const std::string& otherwise) const;
  // Bounds the cursor's reads while the reader opens: for the header of the data, then from
  // the header to the first audio; then no more.
  void boundHeader(ByteCursor& cursor) {
    mInHeader = true;
    cursor.limitReads(kMaxHeaderBytes);
  }
  void boundToAudio(ByteCursor& cursor) {
    mInHeader = false;
    cursor.limitReads(kMaxBytesToAudio);
  }
  static void unbound(ByteCursor& cursor) { cursor.limitReads(ByteCursor::kNoBudget); }

  [[noreturn]] void fail(const std::string& reason) const;  // AudioFileExc with openFailure()
  static bool withinLimits(const StreamShape& shape);

  size_t mTargetRate;
  DataSourceRef mData;
  SharedDataRef mShared;

 private:
  bool decodeOrEnd();  // decodes the next frames, or drains and marks the end
  void reportFailure();
  static void writeLine(const std::string& text);

  std::unique_ptr<Converter> mConverter;
  std::vector<float> mPending;  // converted, interleaved
  size_t mPendingOffset = 0;    // samples already read
  size_t mFrame = 0;            // where the next read starts, at the delivered rate
  bool mEnded = false;
  bool mInHeader = false;  // which bound of the opening applies
  std::string mFailure;    // why reading stopped, empty while it has not
  bool mReported = false;  // the failure line has been written
};

}  // namespace cinder::audio::detail
