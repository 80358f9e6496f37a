// The readers' shared reading path: limits, conversion, buffering, exact seeking, and the one
// line that says why a source stopped early. Main thread while a reader opens, then one
// thread at a time (the file player's read thread).
#include "DecodedSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cinder::audio::detail {

DecodedSource::DecodedSource(DataSourceRef data, OpenFileRef file, size_t targetRate)
    : mTargetRate(targetRate), mData(std::move(data)), mFile(std::move(file)) {
  mPath = mData->getFilePath();
}

void DecodedSource::openOnce() {
  if (mFile || !mData->isFilePath()) return;
  OpenFile::Result opened = OpenFile::open(mData->getFilePath());
  if (!opened.file) fail(opened.reason);
  mFile = std::move(opened.file);
}

ByteCursor DecodedSource::cursorAtStart() const {
  return mFile ? ByteCursor(mFile) : ByteCursor(mData->getData(), mData->getSize());
}

uint64_t DecodedSource::byteSize() const { return mFile ? mFile->size() : mData->getSize(); }

void DecodedSource::fail(const std::string& reason) const { throw AudioFileExc(openFailure(reason)); }

void DecodedSource::readFailed(const std::string& reason) {
  if (mFailure.empty()) mFailure = reason;
}

void DecodedSource::reportFailure() {
  if (mFailure.empty() || mReported) return;
  mReported = true;
  // One write of the whole line, so that nothing another thread writes lands inside it.
  const std::string line = readFailure(mFailure) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool DecodedSource::withinLimits(const StreamShape& shape) {
  return shape.sampleRate >= int(kMinSampleRate) && shape.sampleRate <= int(kMaxSampleRate) &&
         shape.numChannels >= 1 && shape.numChannels <= int(kMaxFileChannels) &&
         shape.format != SampleFormat::None;
}

void DecodedSource::setShape(const StreamShape& shape, int64_t nativeFrames) {
  if (shape.sampleRate < int(kMinSampleRate) || shape.sampleRate > int(kMaxSampleRate))
    fail("sample rate " + std::to_string(shape.sampleRate) + " Hz is outside 8000..384000 Hz");
  if (shape.numChannels < 1 || shape.numChannels > int(kMaxFileChannels))
    fail(std::to_string(shape.numChannels) + " channels, not 1 to 8");
  mNativeSampleRate = size_t(shape.sampleRate);
  mSampleRate = mTargetRate ? mTargetRate : mNativeSampleRate;
  mNumChannels = shape.numChannels == 1 ? 1 : 2;
  mNumFrames = nativeFrames > 0
                   ? size_t(double(nativeFrames) * double(mSampleRate) / double(mNativeSampleRate) + 0.5)
                   : 0;
  mConverter = std::make_unique<Converter>(mSampleRate, mNumChannels);
}

void DecodedSource::deliver(const StreamShape& shape, const uint8_t* const* planes, int frames) {
  if (frames <= 0 || !withinLimits(shape)) return;
  mConverter->convert(shape, planes, frames, mPending);
}

bool DecodedSource::decodeOrEnd() {
  if (decodeNext()) return true;
  // Whatever the resampler still holds is the last of the sound, however short the file.
  mConverter->drain(mPending);
  mEnded = true;
  return false;
}

void DecodedSource::requireAudio() {
  while (mPending.size() == mPendingOffset && !mEnded) decodeOrEnd();
  if (mPending.size() == mPendingOffset)
    fail(mFailure.empty() ? "no audio could be decoded from it" : mFailure);
}

size_t DecodedSource::read(float* dest, size_t maxFrames) {
  size_t written = 0;
  while (written < maxFrames) {
    if (mPendingOffset == mPending.size()) {
      mPending.clear();
      mPendingOffset = 0;
      if (mEnded) {
        reportFailure();
        break;
      }
      decodeOrEnd();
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
  mConverter->reset();
  mFailure.clear();
  mEnded = !rewind();
  if (mEnded) {
    reportFailure();
    return;
  }
  // Decoders seek coarsely at best; decoding from the start and skipping is exact.
  float scratch[4096];
  while (frame > 0 && !mEnded) {
    const size_t n = read(scratch, std::min<size_t>(frame, 4096 / mNumChannels));
    if (n == 0) break;
    frame -= n;
  }
}

}  // namespace cinder::audio::detail
