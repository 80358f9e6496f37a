// The platform media decoder on FFmpeg (libavformat, libavcodec): MP3, WAV, FLAC, Ogg, Opus,
// AAC/M4A and the rest of what FFmpeg demuxes, from a file opened once or from memory. FFmpeg
// reads only through the reader's own callbacks: it opens no file or protocol itself, every
// nested open is refused, and demuxers that read playlists or other files are turned away
// before they read anything. Made on the main thread; then read on one thread at a time.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "ContainerScan.h"
#include "DecodedSource.h"
#include "FfmpegChannels.h"
#include "OpenFile.h"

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

// The kit's terms for what FFmpeg's decoder delivers.
detail::SampleFormat sampleFormatOf(AVSampleFormat format) {
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      return detail::SampleFormat::U8;
    case AV_SAMPLE_FMT_S16:
      return detail::SampleFormat::S16;
    case AV_SAMPLE_FMT_S32:
      return detail::SampleFormat::S32;
    case AV_SAMPLE_FMT_S64:
      return detail::SampleFormat::S64;
    case AV_SAMPLE_FMT_FLT:
      return detail::SampleFormat::Float;
    case AV_SAMPLE_FMT_DBL:
      return detail::SampleFormat::Double;
    default:
      return detail::SampleFormat::None;
  }
}

detail::StreamShape shapeOf(AVSampleFormat format, int sampleRate, const AVChannelLayout& layout) {
  detail::StreamShape shape;
  shape.format = sampleFormatOf(format);
  shape.planar = av_sample_fmt_is_planar(format) != 0;
  shape.sampleRate = sampleRate;
  shape.numChannels = layout.nb_channels;
  // A layout in no known order leaves every speaker unknown: the usual layout for the count.
  if (layout.order != AV_CHANNEL_ORDER_UNSPEC)
    for (int c = 0; c < std::min(layout.nb_channels, int(SourceFile::kMaxFileChannels)); ++c)
      shape.speakers[size_t(c)] =
          detail::speakerOf(av_channel_layout_channel_from_index(&layout, unsigned(c)));
  return shape;
}

// Only audio decoders: FFmpeg would otherwise decode a cover picture (of any size) just to
// describe a stream that is never read.
const char* audioDecoders() {
  static const std::string names = [] {
    std::string list;
    void* at = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&at)) {
      if (!av_codec_is_decoder(codec) || codec->type != AVMEDIA_TYPE_AUDIO) continue;
      if (!list.empty()) list += ',';
      list += codec->name;
    }
    return list;
  }();
  return names.c_str();
}

constexpr int kIoBufferSize = 32768;
// A decoder that keeps failing without being given anything new is stuck, not skipping damage.
constexpr int kMaxErrorsWithoutInput = 64;
// Timestamps are not exact to the sample: containers that round them leave gaps of a
// millisecond between packets, and a Vorbis stream's packets in Ogg can be placed up to half a
// packet apart. Data the demuxer dropped leaves a gap of at least a packet, mostly of a page.
constexpr AVRational kLargestRoundingGap{1, 100};

}  // namespace

class SourceFileFfmpeg : public detail::DecodedSource {
 public:
  // Opens the data (a file once by its path; a clone reads through its original's open file)
  // and decodes its first audio; raises AudioFileExc.
  SourceFileFfmpeg(const DataSourceRef& data, size_t targetRate, detail::SharedDataRef shared = nullptr)
      : DecodedSource(data, std::move(shared), targetRate) {
    openOnce();
    start();
  }

  ~SourceFileFfmpeg() override { closeStream(); }

  SourceFileRef cloneWithSampleRate(size_t sampleRate) const override {
    return std::make_shared<SourceFileFfmpeg>(mData, sampleRate, mShared);
  }

 protected:
  bool decodeNext() override {
    if (!mCodec) return false;
    int errors = 0, lastError = 0;
    for (;;) {
      const int received = avcodec_receive_frame(mCodec, mFrame);
      if (received == 0) {
        deliver(shapeOf(AVSampleFormat(mFrame->format), mFrame->sample_rate, mFrame->ch_layout),
                mFrame->extended_data, mFrame->nb_samples);
        av_frame_unref(mFrame);
        return true;
      }
      if (received == AVERROR_EOF) return false;
      if (received != AVERROR(EAGAIN)) {
        // A frame the decoder could not make: left out, and decoding goes on after it.
        lastError = received;
        damaged(received);
        if (++errors < kMaxErrorsWithoutInput) continue;
        readFailed("its data no longer decodes (" + ffmpegError(lastError) + ")");
        return false;
      }
      if (mFlushed) return false;
      const int read = av_read_frame(mFormat, mPacket);
      if (read < 0) {
        // The end, or data that cannot be read further: let the decoder give what it holds.
        const int ioError = mFormat->pb ? mFormat->pb->error : 0;
        if (read != AVERROR_EOF || ioError < 0)
          readFailed(readProblem("its data cannot be read further (" +
                                 ffmpegError(ioError < 0 ? ioError : read) + ")"));
        avcodec_send_packet(mCodec, nullptr);
        mFlushed = true;
        continue;
      }
      if (mPacket->stream_index == mStream->index) {
        errors = 0;
        notePosition(*mPacket);
        // A packet the decoder refuses is damage too: left out.
        if (const int sent = avcodec_send_packet(mCodec, mPacket); sent < 0) damaged(sent);
      }
      av_packet_unref(mPacket);
    }
  }

  bool rewind() override {
    closeStream();
    const std::string why = openStream();
    if (why.empty()) return true;
    readFailed(why);
    return false;
  }

  std::string openFailure(const std::string& reason) const override {
    return sentence("Failed to create SourceReader from", reason);
  }
  std::string readFailure(const std::string& reason) const override {
    return sentence("Failed to read from", reason);
  }
  std::string damageNotice(const std::string& reason) const override {
    return sentence("Skipped damaged data in", reason);
  }

 private:
  // "SourceFileFfmpeg: <what> URL: <path>, <reason>." or, for embedded data, "... <what>
  // resource. <name>, <reason>.".
  std::string sentence(const std::string& what, const std::string& reason) const {
    return "SourceFileFfmpeg: " + what + (isFile() ? " URL: " : " resource. ") + printable(mPath) + ", " +
           reason + ".";
  }

  void damaged(int error) {
    damageSkipped("data that does not decode was left out (" + ffmpegError(error) + ")");
  }

  // The stream's own positions: a packet that begins later than the one before it ended, by
  // more than the longest packet so far, comes after data the demuxer dropped (Ogg pages that
  // fail their checksum, damaged FLAC frames). A packet without a position or a length (the
  // headers of a chained stream's next link) leaves nothing to compare the next one with.
  void notePosition(const AVPacket& packet) {
    if (packet.pts == AV_NOPTS_VALUE || packet.duration <= 0) {
      mNextPts = AV_NOPTS_VALUE;
      return;
    }
    mLargestGap = std::max(mLargestGap, packet.duration);
    if (mNextPts != AV_NOPTS_VALUE && packet.pts - mNextPts > mLargestGap)
      damageSkipped(leftOut(double(packet.pts - mNextPts) * av_q2d(mStream->time_base)));
    mNextPts = packet.pts + packet.duration;
  }

  void start() {
    // The program's only diagnostic output is its own: FFmpeg's complaints about damaged data
    // would otherwise reach standard error from the read thread.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    if (const std::string why = openStream(true); !why.empty()) fail(why);
    const detail::StreamShape shape = shapeOf(mCodec->sample_fmt, mCodec->sample_rate, mCodec->ch_layout);
    try {
      setShape(shape);
      setStatedLength(shape.sampleRate);
      requireAudio();
    } catch (...) {
      closeStream();
      throw;
    }
    unbound();
  }

  // The length the stream gives, less what the decoder drops at its start (Opus's pre-skip);
  // for a chained Ogg stream, that of all its links. Estimated from the bit rate, it states no
  // loss when the data ends short of it.
  void setStatedLength(int rate) {
    if (std::string_view(mFormat->iformat->name) == "ogg")
      if (const std::optional<double> chain = detail::oggChainFrames(mCursor, kMaxBytesToAudio)) {
        setLength(*chain, true);
        return;
      }
    double frames = 0.0;
    if (mStream->duration > 0)
      frames = double(av_rescale_q(mStream->duration, mStream->time_base, AVRational{1, rate}));
    else if (mFormat->duration > 0)
      frames = double(av_rescale(mFormat->duration, rate, AV_TIME_BASE));
    frames -= mStream->codecpar->initial_padding;
    setLength(frames, mFormat->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE);
  }

  // Opens demuxer and decoder at the start of the data; the reason it cannot, or "". bounded:
  // within the opening's bounds on reading (DecodedSource), which stay set until lifted.
  std::string openStream(bool bounded = false) {
    std::string why = tryOpenStream(bounded);
    if (!why.empty()) {
      why = readProblem(why);
      closeStream();
    }
    return why;
  }

  // What the demuxer reads: the data past the ID3v2 tags in front of it, with a FLAC file's
  // picture blocks shown as padding, so that no tag and no picture is read into memory.
  void startInput(bool bounded) {
    cursorAtStart(bounded);
    mCursor.startAt(detail::leadingTagsSize(mCursor));
    mHiddenBlocks = detail::flacPictureBlocks(mCursor);
  }

  // AVIO over the reader's cursor: FFmpeg never opens anything itself.
  static int readInput(void* opaque, uint8_t* buffer, int size) {
    auto& self = *static_cast<SourceFileFfmpeg*>(opaque);
    const uint64_t at = self.mCursor.tell();
    const long n = self.mCursor.read(buffer, size_t(std::max(size, 0)));
    if (n < 0) return AVERROR(self.mCursor.error());
    for (const uint64_t block : self.mHiddenBlocks)
      if (block >= at && block < at + uint64_t(n)) buffer[block - at] = detail::asPadding(buffer[block - at]);
    return n == 0 ? AVERROR_EOF : int(n);
  }

  static int64_t seekInput(void* opaque, int64_t offset, int whence) {
    auto& cursor = static_cast<SourceFileFfmpeg*>(opaque)->mCursor;
    if (whence & AVSEEK_SIZE) return int64_t(cursor.size());
    const int64_t target = cursor.seek(offset, whence & ~AVSEEK_FORCE);
    return target < 0 ? AVERROR(EINVAL) : target;
  }

  std::string tryOpenStream(bool bounded) {
    mFormat = avformat_alloc_context();
    if (!mFormat) return "FFmpeg has no memory for it";
    // Every byte comes through the callbacks below; no protocol is ever needed, and a demuxer
    // that would open a further file or address is refused.
    mFormat->io_open = refuseNestedOpen;
    mFormat->protocol_whitelist = av_strdup("none");
    mFormat->codec_whitelist = av_strdup(audioDecoders());
    startInput(bounded);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    mIo =
        buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, this, readInput, nullptr, seekInput) : nullptr;
    if (!mIo) {
      av_free(buffer);
      return "FFmpeg has no memory for it";
    }
    mFormat->pb = mIo;
    mFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (mCursor.size() == 0) return "it is empty";

    // The name is a hint for the probe only; nothing is opened by it.
    const AVInputFormat* demuxer = nullptr;
    int status = av_probe_input_buffer2(mIo, &demuxer, mPath.c_str(), nullptr, 0, 0);
    if (status < 0) {
      if (mCursor.error() != 0) return "it cannot be read (" + ffmpegError(AVERROR(mCursor.error())) + ")";
      return "it is in no format FFmpeg knows (" + ffmpegError(status) + ")";
    }
    if (isRefusedDemuxer(demuxer->name))
      return std::string("its format (") + demuxer->name + ") refers to other files, which are not opened";

    status = avformat_open_input(&mFormat, mPath.c_str(), demuxer, nullptr);
    if (status < 0) {
      mFormat = nullptr;  // freed by avformat_open_input
      return "its " + std::string(demuxer->name) + " data cannot be read (" + ffmpegError(status) + ")";
    }
    if (bounded) boundToAudio();
    status = avformat_find_stream_info(mFormat, nullptr);
    if (status < 0) return "its streams cannot be read (" + ffmpegError(status) + ")";
    const AVCodec* decoder = nullptr;
    status = av_find_best_stream(mFormat, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (status < 0)
      return status == AVERROR_STREAM_NOT_FOUND
                 ? "it holds no audio stream"
                 : "no audio stream can be chosen (" + ffmpegError(status) + ")";
    mStream = mFormat->streams[status];
    const AVCodecParameters* params = mStream->codecpar;
    // Refused before a decoder or resampler is made for them.
    if (std::string problem = shapeProblem(params->sample_rate, params->ch_layout.nb_channels);
        !problem.empty())
      return problem;

    mCodec = avcodec_alloc_context3(decoder);
    status = mCodec ? avcodec_parameters_to_context(mCodec, params) : AVERROR(ENOMEM);
    if (status >= 0) status = avcodec_open2(mCodec, decoder, nullptr);
    if (status < 0) return "no decoder opens for it (" + ffmpegError(status) + ")";
    mFrame = av_frame_alloc();
    mPacket = av_packet_alloc();
    if (!mFrame || !mPacket) return "FFmpeg has no memory for it";
    mFlushed = false;
    mNextPts = AV_NOPTS_VALUE;
    mLargestGap = av_rescale_q(1, kLargestRoundingGap, mStream->time_base);
    return {};
  }

  void closeStream() {
    av_packet_free(&mPacket);
    av_frame_free(&mFrame);
    avcodec_free_context(&mCodec);
    avformat_close_input(&mFormat);
    if (mIo) {
      av_freep(&mIo->buffer);
      avio_context_free(&mIo);
    }
    mStream = nullptr;
  }

  std::vector<uint64_t> mHiddenBlocks;  // offsets of FLAC picture block headers
  AVIOContext* mIo = nullptr;
  AVFormatContext* mFormat = nullptr;
  AVCodecContext* mCodec = nullptr;
  AVStream* mStream = nullptr;
  AVFrame* mFrame = nullptr;
  AVPacket* mPacket = nullptr;
  bool mFlushed = false;
  int64_t mNextPts = AV_NOPTS_VALUE;  // where the next packet should begin, in the stream's time base
  int64_t mLargestGap = 0;  // not yet damage: kLargestRoundingGap or the longest packet, in the time base
};

namespace detail {
SourceFileRef openWithFfmpeg(const DataSourceRef& data, size_t sampleRate) {
  return std::make_shared<SourceFileFfmpeg>(data, sampleRate);
}
}  // namespace detail

}  // namespace cinder::audio
