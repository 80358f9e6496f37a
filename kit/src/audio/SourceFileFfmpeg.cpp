// The platform media decoder on FFmpeg (libavformat, libavcodec): MP3, WAV, FLAC, Ogg, Opus,
// AAC/M4A and the rest of what FFmpeg demuxes, from a local regular file or from memory.
// Outside data stays audio: only the file protocol, every nested open refused, and demuxers
// that read playlists or other files turned away before they read anything.
#include <algorithm>
#include <cstring>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "DecodedSource.h"

namespace cinder::audio {

namespace {

std::string ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

// Demuxers that follow references to further files or addresses, or read file patterns.
bool isRefusedDemuxer(const char* name) {
  static constexpr std::string_view refused[] = {
      "hls", "applehttp",          "dash",       "concat", "image2", "sdp", "rtsp", "rtp",
      "sap", "webm_dash_manifest", "ffmetadata", "tee",    "hds",    "smil"};
  for (std::string_view word : refused) {
    std::string_view names(name);
    size_t start = 0;
    while (start <= names.size()) {
      const size_t comma = std::min(names.find(',', start), names.size());
      if (names.substr(start, comma - start) == word) return true;
      start = comma + 1;
    }
  }
  return false;
}

int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position = 0;
};

int readMemory(void* opaque, uint8_t* buffer, int size) {
  auto* memory = static_cast<MemoryReader*>(opaque);
  const size_t left = memory->size - memory->position;
  if (left == 0) return AVERROR_EOF;
  const size_t n = std::min(left, size_t(size));
  std::memcpy(buffer, memory->data + memory->position, n);
  memory->position += n;
  return int(n);
}

int64_t seekMemory(void* opaque, int64_t offset, int whence) {
  auto* memory = static_cast<MemoryReader*>(opaque);
  if (whence & AVSEEK_SIZE) return int64_t(memory->size);
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = int64_t(memory->position);
      break;
    case SEEK_END:
      base = int64_t(memory->size);
      break;
    default:
      return AVERROR(EINVAL);
  }
  const int64_t target = base + offset;
  if (target < 0 || target > int64_t(memory->size)) return AVERROR(EINVAL);
  memory->position = size_t(target);
  return target;
}

constexpr int kIoBufferSize = 32768;
constexpr int kMaxConsecutiveErrors = 64;

}  // namespace

class SourceFileFfmpeg : public detail::DecodedSource {
 public:
  SourceFileFfmpeg(const DataSourceRef& data, size_t targetRate)
      : DecodedSource("SourceFileFfmpeg", data->getFilePath(), targetRate), mData(data) {
    // The program's only diagnostic output is its own: FFmpeg's complaints about damaged data
    // would otherwise reach standard error from the read thread.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    if (data->isFilePath())
      detail::requireRegularFile("SourceFileFfmpeg: Failed to open ", data->getFilePath());
    openStream();
    detail::StreamShape shape;
    shape.format = mCodec->sample_fmt;
    shape.sampleRate = mCodec->sample_rate;
    av_channel_layout_copy(&shape.layout, &mCodec->ch_layout);
    int64_t frames = 0;
    if (mStream->duration > 0)
      frames = av_rescale_q(mStream->duration, mStream->time_base, AVRational{1, shape.sampleRate});
    else if (mFormat->duration > 0)
      frames = av_rescale(mFormat->duration, shape.sampleRate, AV_TIME_BASE);
    try {
      setShape(shape, frames);
      requireAudio();
    } catch (...) {
      av_channel_layout_uninit(&shape.layout);
      closeStream();
      throw;
    }
    av_channel_layout_uninit(&shape.layout);
  }

  ~SourceFileFfmpeg() override { closeStream(); }

  SourceFileRef cloneWithSampleRate(size_t sampleRate) const override {
    return std::make_shared<SourceFileFfmpeg>(mData, sampleRate);
  }

 protected:
  bool decodeNext() override {
    if (!mCodec) return false;
    int errors = 0;
    while (errors < kMaxConsecutiveErrors) {
      const int received = avcodec_receive_frame(mCodec, mFrame);
      if (received == 0) {
        detail::StreamShape shape;
        shape.format = AVSampleFormat(mFrame->format);
        shape.sampleRate = mFrame->sample_rate;
        shape.layout = mFrame->ch_layout;  // borrowed for the call
        deliver(shape, mFrame->extended_data, mFrame->nb_samples);
        av_frame_unref(mFrame);
        return true;
      }
      if (received == AVERROR_EOF) return false;
      if (received != AVERROR(EAGAIN)) {
        // A frame the decoder could not make: skip it and go on with the next packet.
        ++errors;
        continue;
      }
      if (mFlushed) return false;
      const int read = av_read_frame(mFormat, mPacket);
      if (read < 0) {
        // The end, or data that cannot be read further: let the decoder give what it holds.
        avcodec_send_packet(mCodec, nullptr);
        mFlushed = true;
        continue;
      }
      if (mPacket->stream_index == mStream->index) {
        if (avcodec_send_packet(mCodec, mPacket) < 0) ++errors;
      }
      av_packet_unref(mPacket);
    }
    return false;
  }

  bool rewind() override {
    closeStream();
    try {
      openStream();
    } catch (const AudioFileExc&) {
      return false;
    }
    return true;
  }

 private:
  // Opens demuxer and decoder at the start of the data; raises AudioFileExc.
  void openStream() {
    mFormat = avformat_alloc_context();
    mFormat->io_open = refuseNestedOpen;
    mFormat->protocol_whitelist = av_strdup("file");
    int status = 0;
    if (mData->isFilePath()) {
      AVDictionary* options = nullptr;
      av_dict_set(&options, "protocol_whitelist", "file", 0);
      status = avio_open2(&mIo, ("file:" + mData->getFilePath()).c_str(), AVIO_FLAG_READ, nullptr, &options);
      av_dict_free(&options);
      if (status < 0) failOpen(ffmpegError(status));
    } else {
      mMemory = MemoryReader{mData->getData(), mData->getSize()};
      auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
      mIo = avio_alloc_context(buffer, kIoBufferSize, 0, &mMemory, readMemory, nullptr, seekMemory);
    }
    mFormat->pb = mIo;
    mFormat->flags |= AVFMT_FLAG_CUSTOM_IO;

    const AVInputFormat* demuxer = nullptr;
    status = av_probe_input_buffer2(mIo, &demuxer, mData->getFilePath().c_str(), nullptr, 0, 0);
    if (status < 0) failOpen("it is in no format FFmpeg knows (" + ffmpegError(status) + ").");
    if (isRefusedDemuxer(demuxer->name))
      failOpen(std::string("its format (") + demuxer->name +
               ") refers to other files, which are not opened.");

    status = avformat_open_input(&mFormat, mData->getFilePath().c_str(), demuxer, nullptr);
    if (status < 0) {
      mFormat = nullptr;  // freed by avformat_open_input
      failOpen("its " + std::string(demuxer->name) + " data cannot be read (" + ffmpegError(status) + ").");
    }
    status = avformat_find_stream_info(mFormat, nullptr);
    if (status < 0) failOpen("its streams cannot be read (" + ffmpegError(status) + ").");
    const AVCodec* decoder = nullptr;
    status = av_find_best_stream(mFormat, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (status < 0)
      failOpen(status == AVERROR_STREAM_NOT_FOUND ? "it holds no audio stream." : ffmpegError(status));
    mStream = mFormat->streams[status];
    const AVCodecParameters* params = mStream->codecpar;
    // Refused before a decoder or resampler is made for them.
    if (params->sample_rate < int(kMinSampleRate) || params->sample_rate > int(kMaxSampleRate))
      failOpen("sample rate " + std::to_string(params->sample_rate) + " Hz is outside 8000..384000 Hz.");
    if (params->ch_layout.nb_channels < 1 || params->ch_layout.nb_channels > int(kMaxFileChannels))
      failOpen(std::to_string(params->ch_layout.nb_channels) + " channels, not 1 to 8.");

    mCodec = avcodec_alloc_context3(decoder);
    status = avcodec_parameters_to_context(mCodec, params);
    if (status >= 0) status = avcodec_open2(mCodec, decoder, nullptr);
    if (status < 0) failOpen("no decoder opens for it (" + ffmpegError(status) + ").");
    mFrame = av_frame_alloc();
    mPacket = av_packet_alloc();
    mFlushed = false;
  }

  [[noreturn]] void failOpen(const std::string& reason) {
    closeStream();
    fail(reason);
  }

  void closeStream() {
    av_packet_free(&mPacket);
    av_frame_free(&mFrame);
    avcodec_free_context(&mCodec);
    avformat_close_input(&mFormat);
    if (mIo) {
      if (mData->isFilePath()) {
        avio_closep(&mIo);
      } else {
        av_freep(&mIo->buffer);
        avio_context_free(&mIo);
      }
    }
    mStream = nullptr;
  }

  DataSourceRef mData;
  MemoryReader mMemory{nullptr, 0};
  AVIOContext* mIo = nullptr;
  AVFormatContext* mFormat = nullptr;
  AVCodecContext* mCodec = nullptr;
  AVStream* mStream = nullptr;
  AVFrame* mFrame = nullptr;
  AVPacket* mPacket = nullptr;
  bool mFlushed = false;
};

namespace detail {
SourceFileRef openWithFfmpeg(const DataSourceRef& data, size_t sampleRate) {
  return std::make_shared<SourceFileFfmpeg>(data, sampleRate);
}
}  // namespace detail

}  // namespace cinder::audio
