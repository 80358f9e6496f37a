// The Ogg Vorbis reader on libvorbisfile, for data named *.ogg: from a local regular file or
// from memory. Chained streams may change rate or channels between links; the conversion
// follows them.
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>

#include "DecodedSource.h"

namespace cinder::audio {

namespace {

const char* vorbisError(int code) {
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
    default:
      return "unknown error";
  }
}

struct Bytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  FILE* file = nullptr;
};

size_t readBytes(void* ptr, size_t size, size_t count, void* source) {
  auto* bytes = static_cast<Bytes*>(source);
  if (bytes->file) return std::fread(ptr, size, count, bytes->file);
  if (size == 0) return 0;
  const size_t n = std::min(count, (bytes->size - bytes->position) / size);
  if (n == 0) return 0;  // empty data has no buffer to copy from
  std::memcpy(ptr, bytes->data + bytes->position, n * size);
  bytes->position += n * size;
  return n;
}

int seekBytes(void* source, ogg_int64_t offset, int whence) {
  auto* bytes = static_cast<Bytes*>(source);
  if (bytes->file) return fseeko(bytes->file, offset, whence);
  const ogg_int64_t base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? ogg_int64_t(bytes->position)
                                                : ogg_int64_t(bytes->size);
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > ogg_int64_t(bytes->size)) return -1;
  bytes->position = size_t(target);
  return 0;
}

long tellBytes(void* source) {
  auto* bytes = static_cast<Bytes*>(source);
  return bytes->file ? long(ftello(bytes->file)) : long(bytes->position);
}

// Vorbis orders channels L C R ...; FFmpeg's native layouts order them L R C ... .
const int* vorbisToNativeOrder(int channels) {
  static const int three[] = {0, 2, 1};
  static const int five[] = {0, 2, 1, 3, 4};
  static const int six[] = {0, 2, 1, 5, 3, 4};
  static const int eight[] = {0, 2, 1, 7, 5, 6, 3, 4};
  switch (channels) {
    case 3:
      return three;
    case 5:
      return five;
    case 6:
      return six;
    case 8:
      return eight;
    default:
      return nullptr;
  }
}

constexpr int kMaxConsecutiveHoles = 64;

}  // namespace

class SourceFileOggVorbis : public detail::DecodedSource {
 public:
  SourceFileOggVorbis(const DataSourceRef& data, size_t targetRate)
      : DecodedSource("SourceFileOggVorbis", data->getFilePath(), targetRate), mData(data) {
    const std::string prefix = "Failed to open Ogg Vorbis file with error: ";
    if (data->isFilePath())
      detail::requireRegularFile(prefix + "the file cannot be read (SourceFileOggVorbis): ",
                                 data->getFilePath());
    const int status = openStream();
    if (status != 0)
      throw AudioFileExc(prefix + vorbisError(status) + " (SourceFileOggVorbis: " + mPath + ").");
    const vorbis_info* info = ov_info(&mFile, -1);
    const detail::StreamShape shape = shapeOf(info);
    const ogg_int64_t frames = ov_pcm_total(&mFile, -1);
    try {
      setShape(shape, frames > 0 ? frames : 0);
      requireAudio();
    } catch (const AudioFileExc& exc) {
      closeStream();
      throw AudioFileExc(prefix + exc.what());
    }
  }

  ~SourceFileOggVorbis() override { closeStream(); }

  SourceFileRef cloneWithSampleRate(size_t sampleRate) const override {
    return std::make_shared<SourceFileOggVorbis>(mData, sampleRate);
  }

 protected:
  bool decodeNext() override {
    if (!mOpen) return false;
    for (int holes = 0; holes < kMaxConsecutiveHoles; ++holes) {
      float** pcm = nullptr;
      int link = 0;
      const long frames = ov_read_float(&mFile, &pcm, 4096, &link);
      if (frames == 0) return false;
      if (frames == OV_HOLE) continue;  // a gap in the data: go on after it
      if (frames < 0) return false;
      const detail::StreamShape shape = shapeOf(ov_info(&mFile, link));
      const uint8_t* planes[kMaxFileChannels] = {};
      const int channels = shape.layout.nb_channels;
      if (channels < 1 || channels > int(kMaxFileChannels)) return true;
      const int* order = vorbisToNativeOrder(channels);
      for (int c = 0; c < channels; ++c)
        planes[c] = reinterpret_cast<const uint8_t*>(pcm[order ? order[c] : c]);
      deliver(shape, planes, int(frames));
      return true;
    }
    return false;
  }

  bool rewind() override {
    if (mOpen && ov_seekable(&mFile) && ov_pcm_seek(&mFile, 0) == 0) return true;
    closeStream();
    return openStream() == 0;
  }

 private:
  static detail::StreamShape shapeOf(const vorbis_info* info) {
    detail::StreamShape shape;
    if (!info) return shape;
    shape.format = AV_SAMPLE_FMT_FLTP;
    shape.sampleRate = int(info->rate);
    av_channel_layout_default(&shape.layout, info->channels);
    return shape;
  }

  int openStream() {
    mBytes = Bytes{};
    if (mData->isFilePath()) {
      mBytes.file = std::fopen(mData->getFilePath().c_str(), "rb");
      if (!mBytes.file) return OV_EREAD;
    } else {
      mBytes.data = mData->getData();
      mBytes.size = mData->getSize();
    }
    const ov_callbacks callbacks{readBytes, seekBytes, nullptr, tellBytes};
    const int status = ov_open_callbacks(&mBytes, &mFile, nullptr, 0, callbacks);
    if (status != 0) {
      if (mBytes.file) std::fclose(mBytes.file);
      mBytes.file = nullptr;
      return status;
    }
    mOpen = true;
    return 0;
  }

  void closeStream() {
    if (mOpen) ov_clear(&mFile);
    mOpen = false;
    if (mBytes.file) std::fclose(mBytes.file);
    mBytes.file = nullptr;
  }

  DataSourceRef mData;
  Bytes mBytes;
  OggVorbis_File mFile{};
  bool mOpen = false;
};

namespace detail {
SourceFileRef openWithVorbis(const DataSourceRef& data, size_t sampleRate) {
  return std::make_shared<SourceFileOggVorbis>(data, sampleRate);
}
}  // namespace detail

}  // namespace cinder::audio
