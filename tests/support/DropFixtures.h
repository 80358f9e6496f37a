// For the tests and benchmarks of drops (no GoogleTest): a file behind a large cover picture,
// and what the calling thread has read.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace velmo::testing {

// A cover picture in front of an MP3's audio, as tagging programs put it: an ID3v2.3 tag with
// one APIC frame holding a JPEG marker and then `pictureBytes` bytes of a generator seeded with
// `seed` (what a picture's bytes are to a reader that does not decode them). `audio` should
// carry no tag of its own (ffmpeg's `-id3v2_version 0`).
inline void writeBehindCoverPicture(const std::string& audio, const std::string& out, size_t pictureBytes,
                                    uint32_t seed) {
  std::string frame = std::string("\0image/jpeg\0\x03\0", 14) + "\xFF\xD8\xFF\xE0";
  frame.reserve(frame.size() + pictureBytes);
  for (size_t i = 0; i < pictureBytes; ++i) frame += char((seed = seed * 1664525u + 1013904223u) >> 24);
  const auto be32 = [](uint32_t v, bool syncsafe) {
    std::string bytes(4, '\0');
    for (int i = 3; i >= 0; --i, v >>= syncsafe ? 7 : 8)
      bytes[size_t(i)] = char(v & (syncsafe ? 0x7F : 0xFF));
    return bytes;
  };
  const std::string apic = "APIC" + be32(uint32_t(frame.size()), false) + std::string(2, '\0') + frame;
  std::ifstream in(audio, std::ios::binary);
  if (!in) throw std::runtime_error("no such audio: " + audio);
  std::ofstream file(out, std::ios::binary);
  file << "ID3" << std::string("\x03\x00\x00", 3) << be32(uint32_t(apic.size()), true) << apic << in.rdbuf();
}

// Bytes the calling thread has read since it began, by any read call (the kernel's count).
inline uint64_t bytesReadByThisThread() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  throw std::runtime_error("no read count in /proc/thread-self/io");
}

}  // namespace velmo::testing
