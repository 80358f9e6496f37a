// The readers' conversion on libswresample: the kit's shape of decoded audio becomes an
// FFmpeg sample format and a native-order channel layout; channels that arrive in another order
// (Vorbis puts the centre between left and right) are put in native order by the resampler's
// input channel map, so its downmix sees every speaker where it belongs. Called on one thread
// at a time per converter: the main thread while a reader opens, then the player's read thread.
#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "Converter.h"
#include "FfmpegChannels.h"
#include "cinder/KitAssert.h"

namespace cinder::audio::detail {

namespace {

AVSampleFormat ffmpegFormat(SampleFormat format, bool planar) {
  AVSampleFormat packed = AV_SAMPLE_FMT_NONE;
  switch (format) {
    case SampleFormat::U8:
      packed = AV_SAMPLE_FMT_U8;
      break;
    case SampleFormat::S16:
      packed = AV_SAMPLE_FMT_S16;
      break;
    case SampleFormat::S32:
      packed = AV_SAMPLE_FMT_S32;
      break;
    case SampleFormat::S64:
      packed = AV_SAMPLE_FMT_S64;
      break;
    case SampleFormat::Float:
      packed = AV_SAMPLE_FMT_FLT;
      break;
    case SampleFormat::Double:
      packed = AV_SAMPLE_FMT_DBL;
      break;
    case SampleFormat::None:
      return AV_SAMPLE_FMT_NONE;
  }
  return planar ? av_get_planar_sample_fmt(packed) : packed;
}

// The native-order layout of the shape's speakers, and for each of its channels the input
// channel that carries it. Without a full set of distinct named speakers: the usual layout for
// the count, in the decoder's order.
void layoutOf(const StreamShape& shape, AVChannelLayout* layout,
              std::array<int, SourceFile::kMaxFileChannels>& map, bool* reordered) {
  uint64_t mask = 0;
  bool named = true;
  for (int c = 0; c < shape.numChannels && named; ++c) {
    const AVChannel channel = ffmpegChannelOf(shape.speakers[size_t(c)]);
    named = channel != AV_CHAN_NONE && !(mask & (1ull << channel));
    if (named) mask |= 1ull << channel;
  }
  *reordered = false;
  if (!named) {
    av_channel_layout_default(layout, shape.numChannels);
    return;
  }
  av_channel_layout_from_mask(layout, mask);
  for (int c = 0; c < shape.numChannels; ++c) {
    const int native =
        av_channel_layout_index_from_channel(layout, ffmpegChannelOf(shape.speakers[size_t(c)]));
    map[size_t(native)] = c;
    if (native != c) *reordered = true;
  }
}

}  // namespace

struct Converter::State {
  SwrContext* swr = nullptr;
  StreamShape shape;
  // The resampler keeps a pointer to its channel map: it lives as long as the context.
  std::array<int, SourceFile::kMaxFileChannels> map{};
  int64_t framesIn = 0, framesOut = 0;  // since the shape was set

  ~State() { swr_free(&swr); }
};

Converter::Converter(size_t outRate, size_t outChannels)
    : mOutRate(outRate), mOutChannels(outChannels), mState(std::make_unique<State>()) {
  KIT_ASSERT(outRate > 0 && (outChannels == 1 || outChannels == 2));
}

Converter::~Converter() = default;

bool Converter::convert(const StreamShape& shape, const uint8_t* const* planes, int frames,
                        std::vector<float>& out) {
  KIT_ASSERT(shape.numChannels >= 1 && shape.numChannels <= int(SourceFile::kMaxFileChannels) &&
             shape.sampleRate > 0);
  State& s = *mState;
  if (frames <= 0) return true;
  if (!s.swr || !(shape == s.shape)) {
    // A change of shape mid-stream: what the old conversion still holds is let out first.
    drain(out);
    const AVSampleFormat format = ffmpegFormat(shape.format, shape.planar);
    if (format == AV_SAMPLE_FMT_NONE) return false;
    AVChannelLayout inLayout{}, outLayout{};
    bool reordered = false;
    layoutOf(shape, &inLayout, s.map, &reordered);
    av_channel_layout_default(&outLayout, int(mOutChannels));
    int status = swr_alloc_set_opts2(&s.swr, &outLayout, AV_SAMPLE_FMT_FLT, int(mOutRate), &inLayout, format,
                                     shape.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (status >= 0 && reordered) status = swr_set_channel_mapping(s.swr, s.map.data());
    if (status < 0 || swr_init(s.swr) < 0) {
      swr_free(&s.swr);
      return false;
    }
    s.shape = shape;
    s.framesIn = s.framesOut = 0;
  }
  const int capacity = swr_get_out_samples(s.swr, frames);
  if (capacity <= 0) return true;
  const size_t start = out.size();
  out.resize(start + size_t(capacity) * mOutChannels);
  uint8_t* to = reinterpret_cast<uint8_t*>(out.data() + start);
  const int made = swr_convert(s.swr, &to, capacity, const_cast<const uint8_t**>(planes), frames);
  out.resize(start + size_t(std::max(made, 0)) * mOutChannels);
  s.framesIn += frames;
  s.framesOut += std::max(made, 0);
  return true;
}

void Converter::drain(std::vector<float>& out) {
  State& s = *mState;
  if (!s.swr) return;
  int64_t limit = INT64_MAX;
  if (size_t(s.shape.sampleRate) != mOutRate) {
    // The resampler's own flush extends the data by only half its filter, so a stream shorter
    // than the filter would never come out at all. Silence after the end lets every frame out;
    // the output is then cut to the length the input had.
    limit =
        av_rescale_rnd(s.framesIn, int64_t(mOutRate), s.shape.sampleRate, AV_ROUND_NEAR_INF) - s.framesOut;
    if (limit > 0) swr_inject_silence(s.swr, s.shape.sampleRate / 100 + 256);
  }
  const int capacity = swr_get_out_samples(s.swr, 0);
  if (capacity > 0 && limit > 0) {
    const size_t start = out.size();
    out.resize(start + size_t(capacity) * mOutChannels);
    uint8_t* to = reinterpret_cast<uint8_t*>(out.data() + start);
    const int made = swr_convert(s.swr, &to, capacity, nullptr, 0);
    out.resize(start + size_t(std::clamp<int64_t>(made, 0, limit)) * mOutChannels);
  }
  reset();
}

void Converter::reset() {
  swr_free(&mState->swr);
  mState->shape = StreamShape{};
}

}  // namespace cinder::audio::detail
