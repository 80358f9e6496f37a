// Helpers for the tests of the audio kit and of the shell's sound: a scratch directory, fixture
// files made at test time (WAV written here, other formats by the ffmpeg and sox command-line
// tools, Ogg data damaged here), tone measurement, a node that plays given blocks, and a
// watchdog for calls that must not hang. Main thread.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "BlockSource.h"
#include "cinder/audio/audio.h"

namespace velmo::testing {

// The test program's scratch directory: made on first use, removed with everything in it when the
// program ends normally. Only the process that made it removes it (not a forked child).
class ScratchDir {
 public:
  ScratchDir()
      : mOwner(::getpid()),
        mPath(std::filesystem::temp_directory_path() / ("velmo-audio-" + std::to_string(mOwner))) {
    std::filesystem::create_directories(mPath);
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (::getpid() == mOwner) std::filesystem::remove_all(mPath, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return mPath; }

 private:
  const pid_t mOwner;
  const std::filesystem::path mPath;
};

inline const std::filesystem::path& scratchDir() {
  static const ScratchDir dir;
  return dir.path();
}

inline std::string scratch(const std::string& name) { return (scratchDir() / name).string(); }

// Runs a shell command that makes a fixture; the test fails when it does not succeed.
inline void run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  ASSERT_EQ(status, 0) << "fixture command failed: " << command;
}

// Writes a WAV file: 32-bit float when isFloat, otherwise 16-bit. samples are interleaved.
// The header's rate and channel count are written as given, however absurd.
inline void writeWav(const std::string& path, uint32_t rate, uint16_t channels,
                     const std::vector<float>& samples, bool isFloat = false) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint16_t bytes = isFloat ? 4 : 2;
  const uint32_t dataSize = uint32_t(samples.size() * bytes);
  out.write("RIFF", 4);
  u32(36 + dataSize);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(isFloat ? 3 : 1);
  u16(channels);
  u32(rate);
  u32(rate * channels * bytes);
  u16(uint16_t(channels * bytes));
  u16(uint16_t(bytes * 8));
  out.write("data", 4);
  u32(dataSize);
  for (float s : samples) {
    if (isFloat) {
      out.write(reinterpret_cast<const char*>(&s), 4);
    } else {
      const int16_t v = int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
      out.write(reinterpret_cast<const char*>(&v), 2);
    }
  }
}

inline std::vector<float> sine(double hz, double rate, size_t frames, size_t channels,
                               float amplitude = 0.5f) {
  std::vector<float> samples(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels; ++c)
      samples[i * channels + c] = amplitude * float(std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
  return samples;
}

// A stereo 1 kHz tone of `frames` frames at `rate` in the scratch directory: a WAV named
// <name>.wav when `codec` is empty, else encoded from that WAV by the ffmpeg tool into
// <name>.<ext> with `codec` (its arguments). Returns the path.
inline std::string shortTone(const std::string& name, const std::string& ext, const std::string& codec,
                             int rate, size_t frames) {
  const std::string wav = scratch(name + ".wav");
  writeWav(wav, uint32_t(rate), 2, sine(1000, rate, frames, 2));
  if (codec.empty()) return wav;
  const std::string path = scratch(name + "." + ext);
  run("ffmpeg -y -loglevel error -i '" + wav + "' " + codec + " '" + path + "'");
  return path;
}

// One sine per channel, channel c at (c + 1) x baseHz, interleaved.
inline std::vector<float> tonePerChannel(size_t channels, double baseHz, double rate, size_t frames,
                                         float amplitude = 0.5f) {
  std::vector<float> samples(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels; ++c)
      samples[i * channels + c] =
          amplitude * float(std::sin(2.0 * std::numbers::pi * baseHz * double(c + 1) * double(i) / rate));
  return samples;
}

// Amplitude of the sine at hz in one channel of interleaved samples (a single-bin DFT over
// the whole signal; exact for whole periods, close enough for many).
inline double toneLevel(const std::vector<float>& interleaved, size_t channels, size_t channel, double hz,
                        double rate) {
  const size_t frames = interleaved.size() / channels;
  double re = 0.0, im = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    const double phase = 2.0 * std::numbers::pi * hz * double(i) / rate;
    re += interleaved[i * channels + channel] * std::cos(phase);
    im += interleaved[i * channels + channel] * std::sin(phase);
  }
  return frames ? 2.0 * std::sqrt(re * re + im * im) / double(frames) : 0.0;
}

// Copies an Ogg file, making the audio packets from fraction `begin` of them to fraction `end`
// invalid (the first byte set to 0xFF, which no decoder takes for audio) while the pages stay
// intact, checksums recomputed: the data reads to its end, but does not decode in that stretch.
inline void breakOggAudioPackets(const std::string& from, const std::string& to, double begin,
                                 double end = 1.0) {
  std::ifstream in(from, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), {});
  std::vector<size_t> packets, pageStarts, pageEnds;
  bool packetStarts = true;
  for (size_t pos = 0; pos + 27 <= d.size();) {
    ASSERT_EQ(std::string(d.begin() + long(pos), d.begin() + long(pos) + 4), "OggS")
        << "not an Ogg page at " << pos;
    int64_t granule = 0;
    std::memcpy(&granule, &d[pos + 6], 8);
    const size_t segments = d[pos + 26];
    size_t offset = pos + 27 + segments;
    for (size_t i = 0; i < segments; ++i) {
      const bool continued = i == 0 && (d[pos + 5] & 1);
      if (packetStarts && !continued && granule != 0) packets.push_back(offset);  // headers: granule 0
      packetStarts = d[pos + 27 + i] < 255;
      offset += d[pos + 27 + i];
    }
    pageStarts.push_back(pos);
    pageEnds.push_back(offset);
    pos = offset;
  }
  ASSERT_GT(packets.size(), 100u) << "too few audio packets to stop decoding";
  const auto at = [&](double fraction) { return size_t(double(packets.size()) * fraction); };
  for (size_t i = at(begin); i < at(end); ++i) d[packets[i]] = 0xFF;
  for (size_t p = 0; p < pageStarts.size(); ++p) {
    std::memset(&d[pageStarts[p] + 22], 0, 4);
    uint32_t crc = 0;  // Ogg's CRC-32: polynomial 0x04c11db7, MSB first, no reflection or final xor
    for (size_t i = pageStarts[p]; i < pageEnds[p]; ++i) {
      crc ^= uint32_t(d[i]) << 24;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    std::memcpy(&d[pageStarts[p] + 22], &crc, 4);
  }
  std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), long(d.size()));
}

// Frequency of a mono signal from its rising zero crossings, in Hz.
inline double frequencyOf(const std::vector<float>& mono, double rate) {
  size_t first = 0, last = 0, count = 0;
  for (size_t i = 1; i < mono.size(); ++i) {
    if (mono[i - 1] < 0.0f && mono[i] >= 0.0f) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  }
  return count < 2 ? 0.0 : double(count - 1) * rate / double(last - first);
}

// Reads a whole source; returns interleaved samples.
inline std::vector<float> readAll(cinder::audio::SourceFile& source) {
  std::vector<float> all, chunk(4096 * source.getNumChannels());
  for (;;) {
    const size_t n = source.read(chunk.data(), 4096);
    if (n == 0) break;
    all.insert(all.end(), chunk.begin(), chunk.begin() + long(n * source.getNumChannels()));
  }
  return all;
}

// Fails the test instead of hanging when fn does not return in time.
inline void withWatchdog(const std::function<void()>& fn,
                         std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto task = std::async(std::launch::async, fn);
  if (task.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "watchdog: the call did not return within %lld s\n",
                 static_cast<long long>(limit.count()));
    std::abort();
  }
  task.get();
}

// Plays whatever the test puts in `next` (planar, channels x frames) on the next block.
using velmo::BlockSource;

// Renders blocks by hand until the output carries sound (the player's read thread fills its
// queue asynchronously; a silent block does not move the player on). Returns the first
// sounding block, interleaved at the output's channel count.
inline std::vector<float> renderUntilSound(cinder::audio::Context* ctx, size_t frames) {
  std::vector<float> block(frames * ctx->getOutput()->getNumChannels());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    ctx->render(block.data(), frames);
    for (float s : block)
      if (s != 0.0f) return block;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "no sound within 10 s";
  return block;
}

}  // namespace velmo::testing
