// The readers' shared reading path: limits, conversion, buffering, exact seeking, and the lines
// that say why a source stopped early or what damage it skipped. Main thread while a reader
// opens, then one thread at a time (the file player's read thread).
#include "DecodedSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cinder::audio::detail {

namespace {

size_t bytesPerSample(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8:
      return 1;
    case SampleFormat::S16:
      return 2;
    case SampleFormat::S32:
    case SampleFormat::Float:
      return 4;
    case SampleFormat::S64:
    case SampleFormat::Double:
      return 8;
    case SampleFormat::None:
      break;
  }
  return 0;
}

// Containers state their length to within a few packets of what their decoders give (encoder
// delay and padding are counted by some and not by others): less than this short is no loss.
constexpr double kLengthSlackSeconds = 0.1;

}  // namespace

DecodedSource::DecodedSource(DataSourceRef data, SharedDataRef shared, size_t targetRate)
    : mTargetRate(targetRate),
      mData(std::move(data)),
      mShared(shared ? std::move(shared) : std::make_shared<SharedData>()) {
  mPath = mData->getFilePath();
}

void DecodedSource::openOnce() {
  if (mShared->file || !mData->isFilePath()) return;
  OpenFile::Result opened = OpenFile::open(mData->getFilePath());
  if (!opened.file) fail(opened.reason);
  mShared->file = std::move(opened.file);
}

void DecodedSource::cursorAtStart(bool bounded) {
  mCursor = mShared->file ? ByteCursor(mShared->file) : ByteCursor(mData->getData(), mData->getSize());
  mInHeader = bounded;
  if (bounded) mCursor.limitReads(kMaxHeaderBytes);
}

uint64_t DecodedSource::byteSize() const { return mShared->file ? mShared->file->size() : mData->getSize(); }

void DecodedSource::fail(const std::string& reason) const { throw AudioFileExc(openFailure(reason)); }

std::string DecodedSource::printable(const std::string& path) {
  std::string shown;
  shown.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    // C1 controls arrive in UTF-8 as 0xC2 0x80..0x9F; terminals act on them too.
    const bool c1 =
        c == 0xC2 && i + 1 < path.size() && (static_cast<unsigned char>(path[i + 1]) & 0xE0) == 0x80;
    if (c >= 0x20 && c != 0x7F && !c1) {
      shown += char(c);
      continue;
    }
    const unsigned code = c1 ? static_cast<unsigned char>(path[++i]) : c;
    switch (code) {
      case '\n':
        shown += "\\n";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '\t':
        shown += "\\t";
        break;
      default: {
        char escaped[8];
        std::snprintf(escaped, sizeof(escaped), c1 ? "\\u%04X" : "\\x%02X", code);
        shown += escaped;
      }
    }
  }
  return shown;
}

std::string DecodedSource::leftOut(double seconds) {
  char text[96];
  std::snprintf(text, sizeof(text), "%.2f s of its audio is missing or does not decode, and was left out",
                seconds);
  return text;
}

void DecodedSource::writeLine(const std::string& text) {
  // One write of the whole line, so that nothing another thread writes lands inside it.
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void DecodedSource::readFailed(const std::string& reason) {
  if (mFailure.empty()) mFailure = reason;
}

void DecodedSource::damageSkipped(const std::string& reason) {
  if (mCursor.cutShort()) return;
  if (!mShared->damageReported.exchange(true)) writeLine(damageNotice(reason));
}

std::string DecodedSource::readProblem(const std::string& otherwise) const {
  if (mCursor.cutShort()) return "it ends early: the file was cut short after it was opened";
  if (mCursor.overBudget())
    return mInHeader
               ? "no audio header found within its first " + std::to_string(kMaxHeaderBytes >> 20) + " MiB"
               : "no audio found within " + std::to_string(kMaxBytesToAudio >> 20) + " MiB after its header";
  return otherwise;
}

void DecodedSource::reportFailure() {
  if (mFailure.empty() || mReported) return;
  mReported = true;
  writeLine(readFailure(mFailure));
}

std::string DecodedSource::shapeProblem(int sampleRate, int numChannels) {
  if (sampleRate < int(kMinSampleRate) || sampleRate > int(kMaxSampleRate))
    return "sample rate " + std::to_string(sampleRate) + " Hz is outside " + std::to_string(kMinSampleRate) +
           ".." + std::to_string(kMaxSampleRate) + " Hz";
  if (numChannels < 1 || numChannels > int(kMaxFileChannels))
    return std::to_string(numChannels) + " channels, not 1 to " + std::to_string(kMaxFileChannels);
  return {};
}

bool DecodedSource::withinLimits(const StreamShape& shape) {
  return shapeProblem(shape.sampleRate, shape.numChannels).empty() && shape.format != SampleFormat::None;
}

void DecodedSource::setShape(const StreamShape& shape) {
  if (const std::string problem = shapeProblem(shape.sampleRate, shape.numChannels); !problem.empty())
    fail(problem);
  mNativeSampleRate = size_t(shape.sampleRate);
  mNumChannels = shape.numChannels == 1 ? 1 : 2;
  mSampleRate = 0;
  setSampleRate(mTargetRate);
}

void DecodedSource::setLength(double nativeFrames, bool stated) {
  mNativeFrames = std::max(nativeFrames, 0.0);
  mLengthStated = stated && mNativeFrames > 0.0;
  mNumFrames = size_t(mNativeFrames * double(mSampleRate) / double(mNativeSampleRate) + 0.5);
}

void DecodedSource::setSampleRate(size_t sampleRate) {
  const size_t rate = sampleRate ? sampleRate : mNativeSampleRate;
  if (rate == mSampleRate) return;
  // Fresh from the opening, the first audio is still held as decoded: the new conversion takes it
  // from there. Anything read since is read again from the start.
  const bool fresh = mFrame == 0 && mPending.empty() && !mEnded;
  mSampleRate = rate;
  mNumFrames = size_t(mNativeFrames * double(mSampleRate) / double(mNativeSampleRate) + 0.5);
  mConverter = std::make_unique<Converter>(mSampleRate, mNumChannels);
  if (!fresh) startOver();
}

void DecodedSource::deliver(const StreamShape& shape, const uint8_t* const* planes, int frames) {
  if (frames <= 0 || !withinLimits(shape)) return;
  if (!mHolding) {
    mConverter->convert(shape, planes, frames, mPending);
    return;
  }
  // Copied: the decoder reuses its buffers.
  const size_t planeCount = shape.planar ? size_t(shape.numChannels) : 1;
  const size_t bytes =
      size_t(frames) * bytesPerSample(shape.format) * (shape.planar ? 1 : size_t(shape.numChannels));
  mHeld.shape = shape;
  mHeld.planes.assign(planeCount, {});
  for (size_t p = 0; p < planeCount; ++p) mHeld.planes[p].assign(planes[p], planes[p] + bytes);
  mHeld.frames = frames;
}

void DecodedSource::convertHeld() {
  const uint8_t* planes[kMaxFileChannels] = {};
  for (size_t p = 0; p < mHeld.planes.size(); ++p) planes[p] = mHeld.planes[p].data();
  mConverter->convert(mHeld.shape, planes, mHeld.frames, mPending);
  mHeld = Held{};
}

bool DecodedSource::decodeOrEnd() {
  if (decodeNext()) return true;
  // Whatever the resampler still holds is the last of the sound, however short the file.
  mConverter->drain(mPending);
  mEnded = true;
  checkLength();
  return false;
}

void DecodedSource::checkLength() {
  if (!mLengthStated || mHolding || !mFailure.empty()) return;
  const size_t delivered = mFrame + pendingFrames();
  const auto slack = size_t(kLengthSlackSeconds * double(mSampleRate));
  if (delivered + slack < mNumFrames)
    damageSkipped(leftOut(double(mNumFrames - delivered) / double(mSampleRate)));
}

void DecodedSource::requireAudio() {
  mHolding = true;
  while (mHeld.frames == 0 && !mEnded) decodeOrEnd();
  mHolding = false;
  if (mHeld.frames == 0) fail(mFailure.empty() ? "no audio could be decoded from it" : mFailure);
}

size_t DecodedSource::read(float* dest, size_t maxFrames) {
  if (mHeld.frames > 0) convertHeld();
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
    const size_t frames = std::min(maxFrames - written, pendingFrames());
    const float* from = mPending.data() + mPendingOffset;
    float* to = dest + written * mNumChannels;
    for (size_t i = 0; i < frames * mNumChannels; ++i) to[i] = std::isfinite(from[i]) ? from[i] : 0.0f;
    mPendingOffset += frames * mNumChannels;
    mFrame += frames;
    written += frames;
  }
  return written;
}

void DecodedSource::startOver() {
  mHeld = Held{};
  mPending.clear();
  mPendingOffset = 0;
  mConverter->reset();
  mFailure.clear();
  mFrame = 0;
  mEnded = !rewind();
  if (mEnded) reportFailure();
}

void DecodedSource::seek(size_t frame) {
  // Decoders seek coarsely at best; decoding and skipping is exact. Forward from here when the
  // frame lies ahead (a fresh source asked for its start decodes nothing again), else from the
  // start of the data.
  if (frame < mFrame || mEnded) {
    startOver();
    if (mEnded) return;
  }
  float scratch[4096];
  while (frame > mFrame) {
    if (read(scratch, std::min<size_t>(frame - mFrame, 4096 / mNumChannels)) == 0) break;
  }
}

}  // namespace cinder::audio::detail
