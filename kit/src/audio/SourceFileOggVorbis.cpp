// The Ogg Vorbis reader on libvorbisfile, for data named *.ogg: from a file opened once or
// from memory. Chained streams may change rate or channels between links; the conversion
// follows them. Channels are named by the speakers the Vorbis format assigns to their
// positions, so the shared conversion mixes them to the right sides. Made on the main thread;
// then read on one thread at a time.
#include <vorbis/vorbisfile.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "DecodedSource.h"
#include "OpenFile.h"

namespace cinder::audio {

namespace {

std::string vorbisError(int code) {
  switch (code) {
    case OV_EREAD:
      return "OV_EREAD, the data could not be read";
    case OV_ENOTVORBIS:
      return "OV_ENOTVORBIS, it is not Vorbis data";
    case OV_EVERSION:
      return "OV_EVERSION, a Vorbis version this reader does not know";
    case OV_EBADHEADER:
      return "OV_EBADHEADER, its Vorbis header is broken";
    case OV_EFAULT:
      return "OV_EFAULT, the decoder failed";
    case OV_EINVAL:
      return "OV_EINVAL, the Vorbis headers cannot be read";
    case OV_EBADLINK:
      return "OV_EBADLINK, a link of the stream is broken";
    case OV_ENOSEEK:
      return "OV_ENOSEEK, the data cannot be searched";
    case OV_EIMPL:
      return "OV_EIMPL, a feature this decoder does not have";
    default:
      return "libvorbisfile error " + std::to_string(code);
  }
}

// libvorbisfile's stdio-like callbacks over the reader's own cursor. A failed read returns 0
// with errno set, which the library reports as OV_EREAD.
size_t readBytes(void* ptr, size_t size, size_t count, void* source) {
  auto* cursor = static_cast<detail::ByteCursor*>(source);
  if (size == 0 || count == 0) return 0;
  const long n = cursor->read(ptr, size * count);
  if (n < 0) {
    errno = cursor->error();
    return 0;
  }
  return size_t(n) / size;
}

int seekBytes(void* source, ogg_int64_t offset, int whence) {
  return static_cast<detail::ByteCursor*>(source)->seek(offset, whence) < 0 ? -1 : 0;
}

long tellBytes(void* source) { return long(static_cast<detail::ByteCursor*>(source)->tell()); }

// Where each channel of a Vorbis stream belongs: the Vorbis format fixes the order for 1 to 8
// channels (mono is the centre speaker).
std::array<detail::Speaker, SourceFile::kMaxFileChannels> vorbisSpeakers(int channels) {
  using S = detail::Speaker;
  switch (channels) {
    case 1:
      return {S::FrontCenter};
    case 2:
      return {S::FrontLeft, S::FrontRight};
    case 3:
      return {S::FrontLeft, S::FrontCenter, S::FrontRight};
    case 4:
      return {S::FrontLeft, S::FrontRight, S::BackLeft, S::BackRight};
    case 5:
      return {S::FrontLeft, S::FrontCenter, S::FrontRight, S::BackLeft, S::BackRight};
    case 6:
      return {S::FrontLeft, S::FrontCenter, S::FrontRight, S::BackLeft, S::BackRight, S::LowFrequency};
    case 7:
      return {S::FrontLeft, S::FrontCenter, S::FrontRight,  S::SideLeft,
              S::SideRight, S::BackCenter,  S::LowFrequency};
    case 8:
      return {S::FrontLeft, S::FrontCenter, S::FrontRight, S::SideLeft,
              S::SideRight, S::BackLeft,    S::BackRight,  S::LowFrequency};
    default:
      return {};  // no order fixed by the format: the usual layout for the count
  }
}

}  // namespace

class SourceFileOggVorbis : public detail::DecodedSource {
 public:
  // Opens the data (a file once by its path; a clone reads through its original's open file)
  // and decodes its first audio; raises AudioFileExc.
  SourceFileOggVorbis(const DataSourceRef& data, size_t targetRate, detail::SharedDataRef shared = nullptr)
      : DecodedSource(data, std::move(shared), targetRate) {
    openOnce();
    start();
  }

  ~SourceFileOggVorbis() override { closeStream(); }

  SourceFileRef cloneWithSampleRate(size_t sampleRate) const override {
    return std::make_shared<SourceFileOggVorbis>(mData, sampleRate, mShared);
  }

 protected:
  bool decodeNext() override {
    if (!mOpen) return false;
    for (;;) {
      float** pcm = nullptr;
      int link = 0;
      const ogg_int64_t before = ov_pcm_tell(&mVorbis);
      const long frames = ov_read_float(&mVorbis, &pcm, 4096, &link);
      if (frames == 0) {
        // The end: the library takes a read that fails for one.
        if (mCursor.error() != 0) readFailed(reasonOf(OV_EREAD));
        return false;
      }
      if (frames == OV_HOLE) {  // pages missing: go on after the gap
        damageSkipped("pages are missing from its stream");
        continue;
      }
      if (frames < 0) {
        readFailed(reasonOf(int(frames)));
        return false;
      }
      const vorbis_info* info = ov_info(&mVorbis, link);
      // The library passes over packets that do not decode without a word; the stream's
      // position, which the pages carry, then moves on by more than was delivered.
      if (const ogg_int64_t after = ov_pcm_tell(&mVorbis); info && before >= 0 && after - frames > before)
        damageSkipped(leftOut(double(after - frames - before) / double(info->rate)));
      const detail::StreamShape shape = shapeOf(info);
      if (shape.numChannels < 1 || shape.numChannels > int(kMaxFileChannels)) return true;
      const uint8_t* planes[kMaxFileChannels] = {};
      for (int c = 0; c < shape.numChannels; ++c) planes[c] = reinterpret_cast<const uint8_t*>(pcm[c]);
      deliver(shape, planes, int(frames));
      return true;
    }
  }

  bool rewind() override {
    if (mOpen && atStart() == 0) return true;
    closeStream();
    const int status = openStream();
    if (status == 0) return true;
    readFailed(reasonOf(status));
    return false;
  }

  std::string openFailure(const std::string& reason) const override {
    return "Failed to open Ogg Vorbis file with error: " + reason + where();
  }

  std::string readFailure(const std::string& reason) const override {
    return "Failed to read Ogg Vorbis file with error: " + reason + where();
  }

  std::string damageNotice(const std::string& reason) const override {
    return "Skipped damaged data in Ogg Vorbis file: " + reason + where();
  }

 private:
  void start() {
    if (byteSize() == 0) fail("it is empty");
    if (const int status = openStream(true); status != 0) fail(reasonOf(status));
    try {
      setShape(shapeOf(ov_info(&mVorbis, 0)));
      setLength(lengthOfLinks(), true);
      requireAudio();
    } catch (...) {
      closeStream();
      throw;
    }
    unbound();
  }

  // Every link's frames, counted at the first link's rate: links of a chained stream may each
  // have a rate of their own.
  double lengthOfLinks() {
    const double firstRate = double(ov_info(&mVorbis, 0)->rate);
    double frames = 0.0;
    for (long link = 0; link < ov_streams(&mVorbis); ++link) {
      const vorbis_info* info = ov_info(&mVorbis, int(link));
      const ogg_int64_t linkFrames = ov_pcm_total(&mVorbis, int(link));
      if (info && info->rate > 0 && linkFrames > 0)
        frames += double(linkFrames) * firstRate / double(info->rate);
    }
    return frames;
  }

  std::string where() const { return (isFile() ? ", in " : ", in resource ") + printable(mPath) + "."; }

  // The library's code and what it means; a failed read also gives the system's reason, or the
  // cursor's own when it knows better.
  std::string reasonOf(int code) const {
    std::string reason = vorbisError(code);
    if (code == OV_EREAD && mCursor.error() != 0)
      reason += std::string(" (") + std::strerror(mCursor.error()) + ")";
    return code == OV_EREAD ? readProblem(reason) : reason;
  }

  static detail::StreamShape shapeOf(const vorbis_info* info) {
    detail::StreamShape shape;
    if (!info) return shape;
    shape.format = detail::SampleFormat::Float;
    shape.planar = true;
    shape.sampleRate = int(info->rate);
    shape.numChannels = info->channels;
    shape.speakers = vorbisSpeakers(info->channels);
    return shape;
  }

  // bounded: within the opening's bounds on reading (DecodedSource), which stay set until
  // lifted.
  int openStream(bool bounded = false) {
    cursorAtStart(bounded);
    const ov_callbacks callbacks{readBytes, seekBytes, nullptr, tellBytes};
    int status = ov_open_callbacks(&mCursor, &mVorbis, nullptr, 0, callbacks);
    mOpen = status == 0;
    if (bounded) boundToAudio();
    // The library leaves a stream wherever its survey of the links ended: past the whole first
    // link when that link's audio fits on one page. Every opening starts at the first frame.
    if (mOpen && ov_pcm_tell(&mVorbis) != 0) status = atStart();
    if (status != 0) closeStream();
    return status;
  }

  // To the first frame of the first link; 0, or the library's error.
  int atStart() {
    const int status = ov_pcm_seek(&mVorbis, 0);
    if (status != 0) return status;
    return ov_pcm_tell(&mVorbis) == 0 ? 0 : OV_EBADLINK;
  }

  void closeStream() {
    if (mOpen) ov_clear(&mVorbis);
    mOpen = false;
  }

  OggVorbis_File mVorbis{};
  bool mOpen = false;
};

namespace detail {
SourceFileRef openWithVorbis(const DataSourceRef& data, size_t sampleRate) {
  return std::make_shared<SourceFileOggVorbis>(data, sampleRate);
}
}  // namespace detail

}  // namespace cinder::audio
