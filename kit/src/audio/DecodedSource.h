// What both readers share: the limits a file's shape must keep, the bound on the work of
// finding its audio, the read position in the data, the conversion of what their decoder hands
// over (through Converter), buffering, exact seeking by decoding, the ends of a source, whether
// it is used up or fails, and the lines that report damage. Internal to the kit.
//
// A reader is made on the main thread, which opens, checks and decodes its first audio there
// (failures raise AudioFileExc); afterwards one thread at a time reads and seeks it (the file
// player's read thread). A failure found by reading ends the source as its end does and is
// written once, as one line, to the kit's console (standard error); so is, once for a source
// and all its clones, the first stretch of damaged data skipped.
//
// What is missing is damage too: when the data ends short of the length the stream states for
// itself, what a decoder never saw was dropped on the way (the container's reader skips what
// it cannot parse without a word). A file cut shorter while it plays is said once, as the cut.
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
  void setSampleRate(size_t sampleRate) override;

  // The most a reader reads while it opens: of the container's header (what tags and pictures
  // it holds inside included; leading ID3v2 tags are stepped over unread), then from there to
  // the first decoded audio. Past either, the data is refused.
  // Real files need a small part of the second; a file of zeros or junk would be read to its
  // end on the main thread without it.
  static constexpr uint64_t kMaxHeaderBytes = uint64_t(256) << 20;
  static constexpr uint64_t kMaxBytesToAudio = uint64_t(16) << 20;

  // The reason a stream of this rate (Hz) and channel count is refused, or "" within limits.
  static std::string shapeProblem(int sampleRate, int numChannels);
  // The path as messages show it: control characters escaped (\n, \t, \xNN), so a message
  // stays one line.
  static std::string printable(const std::string& path);
  // The damage phrase both readers use for audio that never came out of the decoder.
  static std::string leftOut(double seconds);

 protected:
  // data: a file or bytes in memory; shared: what the original shares with its clones (a clone
  // reads through its original's open file), or empty for an original; targetRate in Hz, 0 for
  // the file's own.
  DecodedSource(DataSourceRef data, SharedDataRef shared, size_t targetRate);

  // For the reader's constructor: opens the data's file unless it is open already (raises
  // AudioFileExc with openFailure() when it cannot be opened or is not a regular file).
  void openOnce();
  // mCursor at the start of the bytes (the open file's, or the data in memory), within the
  // opening's bounds when `bounded` (lifted by unbound()).
  void cursorAtStart(bool bounded);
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
  // delivered rate and channel count.
  void setShape(const StreamShape& shape);
  // The stream's length in frames at its first shape's rate (a link at another rate counted at
  // that rate); 0 when unknown. `stated`: the stream gives it itself (a header, the position of
  // its last page), rather than an estimate from its bit rate, so that ending well short of it
  // means data was lost.
  void setLength(double nativeFrames, bool stated);
  // Hands over one decoded frame; frames whose shape is outside the limits are skipped.
  void deliver(const StreamShape& shape, const uint8_t* const* planes, int frames);
  // Decodes until some audio has come, which is held as the decoder gave it until the first
  // read, so that a change of rate before then needs no second decoding; raises AudioFileExc
  // when none comes at all. For the reader's constructor.
  void requireAudio();
  // Notes why reading stopped; the first reason counts.
  void readFailed(const std::string& reason);
  // Damaged data was skipped: the first time for this source and its clones, one line says so.
  // Not while the file has been cut short: what ends at the cut is the cut, said on its own.
  void damageSkipped(const std::string& reason);
  // Why a read through the cursor failed when the cursor knows better than the decoder (the
  // file was cut short, or the opening's bound was reached); else `otherwise`.
  std::string readProblem(const std::string& otherwise) const;
  // Moves the opening's bound on to the stretch from the header to the first audio.
  void boundToAudio() {
    mInHeader = false;
    mCursor.limitReads(kMaxBytesToAudio);
  }
  void unbound() { mCursor.limitReads(ByteCursor::kNoBudget); }

  [[noreturn]] void fail(const std::string& reason) const;  // AudioFileExc with openFailure()
  static bool withinLimits(const StreamShape& shape);

  size_t mTargetRate;
  DataSourceRef mData;
  SharedDataRef mShared;
  ByteCursor mCursor;  // the decoder's read position in the bytes

 private:
  // Decoded frames as the decoder gave them: the first audio, kept from the opening.
  struct Held {
    StreamShape shape;
    std::vector<std::vector<uint8_t>> planes;
    int frames = 0;
  };

  bool decodeOrEnd();  // decodes the next frames, or drains and marks the end
  void startOver();    // back to frame 0 of the data, nothing pending
  void convertHeld();
  void checkLength();  // at the end of the data: was all of the stated length delivered?
  void reportFailure();
  size_t pendingFrames() const { return (mPending.size() - mPendingOffset) / mNumChannels; }
  static void writeLine(const std::string& text);

  std::unique_ptr<Converter> mConverter;
  Held mHeld;
  bool mHolding = false;        // requireAudio() is waiting for the first audio
  std::vector<float> mPending;  // converted, interleaved
  size_t mPendingOffset = 0;    // samples already read
  size_t mFrame = 0;            // where the next read starts, at the delivered rate
  double mNativeFrames = 0.0;   // the length at the first shape's rate
  bool mLengthStated = false;
  bool mEnded = false;
  bool mInHeader = false;  // which bound of the opening applies
  std::string mFailure;    // why reading stopped, empty while it has not
  bool mReported = false;  // the failure line has been written
};

}  // namespace cinder::audio::detail
