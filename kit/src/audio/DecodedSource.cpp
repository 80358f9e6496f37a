// The conversion shared by both readers, on libswresample: every decoded frame, whatever its
// sample format, layout or rate, becomes interleaved float at the target rate, mono or stereo.
#include "DecodedSource.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace cinder::audio::detail {

void requireRegularFile(const std::string& prefix, const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw AudioFileExc(prefix + path + ", " + std::strerror(errno) + ".");
  const char* kind = nullptr;
  if (S_ISDIR(info.st_mode))
    kind = "a directory";
  else if (S_ISFIFO(info.st_mode))
    kind = "a FIFO";
  else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
    kind = "a device";
  else if (S_ISSOCK(info.st_mode))
    kind = "a socket";
  else if (!S_ISREG(info.st_mode))
    kind = "not a regular file";
  if (kind) throw AudioFileExc(prefix + path + ", it is " + kind + ", not an audio file.");
}

DecodedSource::DecodedSource(std::string readerName, std::string path, size_t targetRate)
    : mReaderName(std::move(readerName)), mTargetRate(targetRate) {
  mPath = std::move(path);
}

DecodedSource::~DecodedSource() {
  swr_free(&mSwr);
  av_channel_layout_uninit(&mInShape.layout);
}

void DecodedSource::fail(const std::string& reason) const {
  throw AudioFileExc(mReaderName + ": Failed to open " + mPath + ": " + reason);
}

bool DecodedSource::shapeWithinLimits(const StreamShape& shape) {
  return shape.sampleRate >= int(kMinSampleRate) && shape.sampleRate <= int(kMaxSampleRate) &&
         shape.layout.nb_channels >= 1 && shape.layout.nb_channels <= int(kMaxFileChannels) &&
         shape.format != AV_SAMPLE_FMT_NONE;
}

void DecodedSource::setShape(const StreamShape& shape, int64_t nativeFrames) {
  if (shape.sampleRate < int(kMinSampleRate) || shape.sampleRate > int(kMaxSampleRate))
    fail("sample rate " + std::to_string(shape.sampleRate) + " Hz is outside 8000..384000 Hz.");
  if (shape.layout.nb_channels < 1 || shape.layout.nb_channels > int(kMaxFileChannels))
    fail(std::to_string(shape.layout.nb_channels) + " channels, not 1 to 8.");
  mNativeSampleRate = size_t(shape.sampleRate);
  mSampleRate = mTargetRate ? mTargetRate : mNativeSampleRate;
  mNumChannels = shape.layout.nb_channels == 1 ? 1 : 2;
  mNumFrames = nativeFrames > 0
                   ? size_t(double(nativeFrames) * double(mSampleRate) / double(mNativeSampleRate) + 0.5)
                   : 0;
}

bool DecodedSource::configure(const StreamShape& shape) {
  swr_free(&mSwr);
  av_channel_layout_uninit(&mInShape.layout);
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, int(mNumChannels));
  const int status = swr_alloc_set_opts2(&mSwr, &outLayout, AV_SAMPLE_FMT_FLT, int(mSampleRate),
                                         const_cast<AVChannelLayout*>(&shape.layout), shape.format,
                                         shape.sampleRate, 0, nullptr);
  av_channel_layout_uninit(&outLayout);
  if (status < 0 || swr_init(mSwr) < 0) {
    swr_free(&mSwr);
    return false;
  }
  mInShape.format = shape.format;
  mInShape.sampleRate = shape.sampleRate;
  av_channel_layout_copy(&mInShape.layout, &shape.layout);
  return true;
}

void DecodedSource::deliver(const StreamShape& shape, const uint8_t* const* planes, int frames) {
  if (frames <= 0 || !shapeWithinLimits(shape)) return;
  if (!mSwr || shape.format != mInShape.format || shape.sampleRate != mInShape.sampleRate ||
      av_channel_layout_compare(&shape.layout, &mInShape.layout) != 0) {
    // A change of shape mid-stream: what the old converter still holds is let out first.
    if (mSwr) drainConverter();
    if (!configure(shape)) return;
  }
  const int capacity = swr_get_out_samples(mSwr, frames);
  if (capacity <= 0) return;
  const size_t start = mPending.size();
  mPending.resize(start + size_t(capacity) * mNumChannels);
  uint8_t* out = reinterpret_cast<uint8_t*>(mPending.data() + start);
  const int made = swr_convert(mSwr, &out, capacity, const_cast<const uint8_t**>(planes), frames);
  mPending.resize(start + size_t(made > 0 ? made : 0) * mNumChannels);
}

void DecodedSource::drainConverter() {
  if (!mSwr) return;
  const int capacity = swr_get_out_samples(mSwr, 0);
  if (capacity > 0) {
    const size_t start = mPending.size();
    mPending.resize(start + size_t(capacity) * mNumChannels);
    uint8_t* out = reinterpret_cast<uint8_t*>(mPending.data() + start);
    const int made = swr_convert(mSwr, &out, capacity, nullptr, 0);
    mPending.resize(start + size_t(made > 0 ? made : 0) * mNumChannels);
  }
  swr_free(&mSwr);
}

void DecodedSource::requireAudio() {
  while (mPending.size() == mPendingOffset) {
    if (!decodeNext()) fail("no audio could be decoded from it.");
  }
}

size_t DecodedSource::read(float* dest, size_t maxFrames) {
  size_t written = 0;
  while (written < maxFrames) {
    if (mPendingOffset == mPending.size()) {
      mPending.clear();
      mPendingOffset = 0;
      if (mEnded) break;
      if (!decodeNext()) {
        drainConverter();
        mEnded = true;
      }
      continue;
    }
    const size_t frames = std::min(maxFrames - written, (mPending.size() - mPendingOffset) / mNumChannels);
    const float* from = mPending.data() + mPendingOffset;
    float* to = dest + written * mNumChannels;
    for (size_t i = 0; i < frames * mNumChannels; ++i) to[i] = std::isfinite(from[i]) ? from[i] : 0.0f;
    mPendingOffset += frames * mNumChannels;
    written += frames;
  }
  return written;
}

void DecodedSource::seek(size_t frame) {
  mPending.clear();
  mPendingOffset = 0;
  swr_free(&mSwr);
  mEnded = !rewind();
  // Decoders seek coarsely at best; decoding from the start and skipping is exact.
  float scratch[4096];
  while (frame > 0 && !mEnded) {
    const size_t n = read(scratch, std::min<size_t>(frame, 4096 / mNumChannels));
    if (n == 0) break;
    frame -= n;
  }
}

}  // namespace cinder::audio::detail
