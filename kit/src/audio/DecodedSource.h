// What both readers share: the limits a file's shape must keep, the conversion of what their
// decoder hands over (through Converter), buffering, exact seeking by decoding from the start,
// and the ends of a source, whether it is used up or fails. Internal to the kit.
//
// A reader is made on the main thread, which opens, checks and decodes its first audio there
// (failures raise AudioFileExc); afterwards one thread at a time reads and seeks it (the file
// player's read thread). A failure found by reading ends the source as its end does and is
// written once, as one line, to the kit's console (standard error).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Converter.h"
#include "OpenFile.h"
#include "cinder/audio/Source.h"

namespace cinder::audio::detail {

class DecodedSource : public SourceFile {
 public:
  size_t read(float* dest, size_t maxFrames) override;
  void seek(size_t frame) override;

 protected:
  // data: a file or bytes in memory; file: the data's file when a reader already opened it
  // (clones read through their original's), else empty; targetRate in Hz, 0 for the file's own.
  DecodedSource(DataSourceRef data, OpenFileRef file, size_t targetRate);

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
  // The reader's sentences: a failure to open, and a failure found while reading; each names
  // the path and carries the reason (a phrase without a final stop).
  virtual std::string openFailure(const std::string& reason) const = 0;
  virtual std::string readFailure(const std::string& reason) const = 0;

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

  [[noreturn]] void fail(const std::string& reason) const;  // AudioFileExc with openFailure()
  static bool withinLimits(const StreamShape& shape);

  size_t mTargetRate;
  DataSourceRef mData;
  OpenFileRef mFile;  // empty for data in memory

 private:
  bool decodeOrEnd();  // decodes the next frames, or drains and marks the end
  void reportFailure();

  std::unique_ptr<Converter> mConverter;
  std::vector<float> mPending;  // converted, interleaved
  size_t mPendingOffset = 0;    // samples already read
  bool mEnded = false;
  std::string mFailure;    // why reading stopped, empty while it has not
  bool mReported = false;  // the failure line has been written
};

}  // namespace cinder::audio::detail
