// What both readers share: checks on the data before a decoder sees it, and the conversion of
// decoded frames (any sample format, layout and rate) to interleaved float at the target rate
// with one or two channels, through libswresample. Internal to the kit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "cinder/audio/Source.h"

struct SwrContext;

namespace cinder::audio::detail {

// Raises AudioFileExc (prefix + path + reason) unless path names a regular file that can be
// read. Never opens the file, so a FIFO cannot block.
void requireRegularFile(const std::string& prefix, const std::string& path);

// How decoded audio arrives from a decoder.
struct StreamShape {
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;
  int sampleRate = 0;
  AVChannelLayout layout{};
};

class DecodedSource : public SourceFile {
 public:
  ~DecodedSource() override;
  size_t read(float* dest, size_t maxFrames) override;
  void seek(size_t frame) override;

 protected:
  DecodedSource(std::string readerName, std::string path, size_t targetRate);

  // Decoders: hand the next decoded frames to deliver(); false at the end of the data (or
  // when it cannot be read further). Never throw.
  virtual bool decodeNext() = 0;
  // Back to the first frame; false when the data cannot be read again.
  virtual bool rewind() = 0;

  // Sets the delivered shape from the stream's first shape; raises AudioFileExc for rates and
  // channel counts outside the limits. nativeFrames may be 0 when unknown.
  void setShape(const StreamShape& shape, int64_t nativeFrames);
  // Converts one decoded frame; reconfigures when its shape differs from the previous one and
  // skips frames whose shape is outside the limits. planes as in AVFrame::extended_data.
  void deliver(const StreamShape& shape, const uint8_t* const* planes, int frames);
  // Decodes until some audio is waiting; raises AudioFileExc when none ever comes.
  void requireAudio();

  [[noreturn]] void fail(const std::string& reason) const;
  static bool shapeWithinLimits(const StreamShape& shape);

  std::string mReaderName;
  size_t mTargetRate;

 private:
  bool configure(const StreamShape& shape);
  void drainConverter();

  SwrContext* mSwr = nullptr;
  StreamShape mInShape;
  std::vector<float> mPending;  // converted, interleaved
  size_t mPendingOffset = 0;    // samples already read
  bool mEnded = false;
};

}  // namespace cinder::audio::detail
