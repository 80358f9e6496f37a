// Fuzzes the audio source layer the way a dropped file reaches it: bytes under a file name whose
// extension picks the reader, opened at the file's own rate and then converted to the device's
// (as the file player takes a drop) or opened at a device rate, then read to the end, rewound,
// read again and cloned. The first input byte chooses the name, the
// rate and whether the bytes come from memory (as the embedded track does) or from a file on
// disk (as a drop does; the file is deleted as soon as it is open, so everything after reads
// through the one open file); the rest is the data. A source that opens must keep its
// promises: a sane shape, frame counts within the request, and no NaN or infinity in what it
// delivers. AudioFileExc is the one way to refuse data; any other exception escapes and counts
// as a crash. Single-threaded, as libFuzzer calls it.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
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

// A file of the given bytes, in a directory of this process's own (removed at exit; the
// files in it are removed as soon as they are open).
std::string writeFile(const char* name, const std::vector<uint8_t>& bytes) {
  struct ScratchDir {
    std::string path;
    ScratchDir() {
      char pattern[] = "/tmp/velmo-fuzz-XXXXXX";
      require(::mkdtemp(pattern) != nullptr, "no scratch directory");
      path = pattern;
    }
    ~ScratchDir() { ::rmdir(path.c_str()); }
  };
  static const ScratchDir dir;
  const std::string path = dir.path + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  return path;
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
  const bool fromFile = (data[0] >> 5) & 1;
  // Memory sources do not copy; the bytes outlive every source made from them.
  const std::vector<uint8_t> bytes(data + 1, data + size);
  try {
    cinder::audio::SourceFileRef src;
    if (fromFile) {
      const std::string path = writeFile(name, bytes);
      try {
        src = cinder::audio::load(cinder::DataSource::fromFile(path), rate);
      } catch (...) {
        ::unlink(path.c_str());
        throw;
      }
      ::unlink(path.c_str());
    } else {
      src = cinder::audio::load(cinder::DataSource::fromMemory(bytes.data(), bytes.size(), name), rate);
    }
    require(src != nullptr, "load returned no source");
    require(src->getNumChannels() >= 1 && src->getNumChannels() <= 2, "channel count outside 1..2");
    require(src->getSampleRate() > 0, "sample rate 0");
    require(rate == 0 || src->getSampleRate() == rate, "not converted to the asked rate");
    if (rate == 0) {
      // As the file player takes a dropped file: converted to the device's rate before any read.
      src->setSampleRate(48000);
      require(src->getSampleRate() == 48000, "not converted to the device's rate");
    }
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
