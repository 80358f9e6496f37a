// Fuzzes the audio source layer the way a dropped file reaches it: bytes under a file name whose
// extension picks the reader, opened at the file's own rate or converted to a device rate, then
// read to the end, rewound, read again and cloned. The first input byte chooses the name and the
// rate; the rest is the file. A source that opens must keep its promises: a sane shape, frame
// counts within the request, and no NaN or infinity in what it delivers. AudioFileExc is the one
// way to refuse data; any other exception escapes and counts as a crash.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "cinder/DataSource.h"
#include "cinder/audio/Source.h"

namespace {

constexpr const char* kNames[] = {"drop.mp3", "drop.ogg", "drop.wav", "drop.flac",
                                  "drop",     "drop.OGG", "drop.m4a", "drop.aiff"};
constexpr size_t kRates[] = {0, 48000, 44100, 8000};
// A real file at 1 Hz converted to 48 kHz plays for a long time; the readers are checked on
// the first second, not timed on hours of interpolated silence.
constexpr size_t kMaxFrames = 48000;

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

size_t readAll(cinder::audio::SourceFile& src, size_t limit) {
  const size_t channels = src.getNumChannels();
  const size_t block = 1024;
  std::vector<float> buf(channels * block);
  size_t total = 0;
  while (total < limit) {
    size_t n = src.read(buf.data(), block);
    require(n <= block, "read returned more frames than asked");
    if (n == 0) break;
    for (size_t i = 0; i < n * channels; ++i) require(std::isfinite(buf[i]), "non-finite sample delivered");
    total += n;
  }
  return total;
}

}  // namespace

// FFmpeg's warnings about broken input would be most of the run's output and time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* name = kNames[data[0] % 8];
  const size_t rate = kRates[(data[0] >> 3) % 4];
  // Memory sources do not copy; the bytes outlive every source made from them.
  const std::vector<uint8_t> bytes(data + 1, data + size);
  try {
    auto src = cinder::audio::load(cinder::DataSource::fromMemory(bytes.data(), bytes.size(), name), rate);
    require(src != nullptr, "load returned no source");
    require(src->getNumChannels() >= 1 && src->getNumChannels() <= 2, "channel count outside 1..2");
    require(src->getSampleRate() > 0, "sample rate 0");
    require(rate == 0 || src->getSampleRate() == rate, "not converted to the asked rate");
    readAll(*src, kMaxFrames);
    src->seek(0);
    readAll(*src, 4096);
    auto copy = src->clone();
    require(copy && copy->getNumChannels() == src->getNumChannels(), "clone differs in shape");
    readAll(*copy, 4096);
  } catch (const cinder::audio::AudioFileExc&) {
  }
  return 0;
}
