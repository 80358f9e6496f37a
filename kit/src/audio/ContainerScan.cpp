// Header walks over ID3v2 tags, FLAC metadata blocks and Ogg pages, as each format lays them
// out; no library, and nothing but headers is read.
#include "ContainerScan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace cinder::audio::detail {

namespace {

// Walks end there: real files have a few tags or metadata blocks, and pages by the thousand
// (a page holds about a second of audio); anything longer costs the main thread for nothing.
constexpr int kMaxHeaders = 1024;
constexpr size_t kMaxPages = size_t(1) << 17;

// Exactly n bytes at offset, or false.
bool readAt(ByteCursor& cursor, uint64_t offset, void* dest, size_t n) {
  if (cursor.seek(int64_t(offset), SEEK_SET) < 0) return false;
  auto* to = static_cast<uint8_t*>(dest);
  while (n > 0) {
    const long got = cursor.read(to, n);
    if (got <= 0) return false;
    to += got;
    n -= size_t(got);
  }
  return true;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct OggPage {
  uint8_t flags = 0;
  int64_t granule = -1;
  uint32_t serial = 0;
  uint64_t bodyAt = 0, end = 0;
  bool bos() const { return flags & 0x02; }
};

bool readOggPage(ByteCursor& cursor, uint64_t offset, OggPage& page) {
  // A page's header is 27 bytes and a segment table of up to 255: read at once, as far as the
  // data goes.
  uint8_t header[27 + 255];
  const size_t n =
      size_t(std::min<uint64_t>(sizeof(header), cursor.size() - std::min(offset, cursor.size())));
  if (n < 27 || !readAt(cursor, offset, header, n) || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0)
    return false;
  const size_t segments = header[26];
  if (27 + segments > n) return false;
  uint64_t body = 0;
  for (size_t i = 0; i < segments; ++i) body += header[27 + i];
  page.flags = header[5];
  std::memcpy(&page.granule, header + 6, 8);  // little-endian, as the machine
  page.serial = le32(header + 14);
  page.bodyAt = offset + 27 + segments;
  page.end = page.bodyAt + body;
  return page.end <= cursor.size();
}

// A link's first page holds its identification header alone: the codec, its rate, and what the
// decoder drops from the start.
struct OggLink {
  uint32_t serial = 0;
  double rate = 0.0;
  int64_t preSkip = 0, lastGranule = -1;
};

bool readOggLink(ByteCursor& cursor, const OggPage& page, OggLink& link) {
  uint8_t id[48] = {};
  const uint64_t size = std::min<uint64_t>(sizeof(id), page.end - page.bodyAt);
  if (!readAt(cursor, page.bodyAt, id, size_t(size))) return false;
  link.serial = page.serial;
  if (size >= 16 && id[0] == 1 && std::memcmp(id + 1, "vorbis", 6) == 0) {
    link.rate = le32(id + 12);
  } else if (size >= 12 && std::memcmp(id, "OpusHead", 8) == 0) {
    link.rate = 48000;  // what Opus always decodes to
    link.preSkip = int64_t(id[10]) | int64_t(id[11]) << 8;
  } else if (size >= 30 && id[0] == 0x7F && std::memcmp(id + 1, "FLAC", 4) == 0) {
    link.rate = double(uint32_t(id[27]) << 12 | uint32_t(id[28]) << 4 | uint32_t(id[29]) >> 4);
  } else if (size >= 40 && std::memcmp(id, "Speex   ", 8) == 0) {
    link.rate = le32(id + 36);
  }
  return link.rate > 0.0;
}

// The serial number of the stream's last page: a chained stream ends in another link than it
// begins with.
std::optional<uint32_t> lastPageSerial(ByteCursor& cursor) {
  const uint64_t size = cursor.size();
  uint8_t tail[65536 + 282];
  const size_t n = size_t(std::min<uint64_t>(size, sizeof(tail)));
  if (!readAt(cursor, size - n, tail, n)) return std::nullopt;
  for (size_t at = n < 27 ? 0 : n - 27 + 1; at > 0; --at) {
    OggPage page;
    if (std::memcmp(tail + at - 1, "OggS", 4) == 0 && readOggPage(cursor, size - n + at - 1, page))
      return page.serial;
  }
  return std::nullopt;
}

}  // namespace

uint64_t leadingTagsSize(ByteCursor cursor) {
  uint64_t end = 0;
  for (int tag = 0; tag < kMaxHeaders; ++tag) {
    uint8_t h[10];
    if (!readAt(cursor, end, h, sizeof(h)) || std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF ||
        ((h[6] | h[7] | h[8] | h[9]) & 0x80))
      return end;
    // The size is syncsafe: seven bits a byte. A footer of 10 bytes may follow (version 4).
    const uint64_t size = uint64_t(h[6]) << 21 | uint64_t(h[7]) << 14 | uint64_t(h[8]) << 7 | h[9];
    const uint64_t next = end + 10 + size + ((h[5] & 0x10) ? 10 : 0);
    if (next > cursor.size()) return end;
    end = next;
  }
  return end;
}

std::vector<uint64_t> flacPictureBlocks(ByteCursor cursor) {
  std::vector<uint64_t> pictures;
  uint8_t h[4];
  if (!readAt(cursor, 0, h, 4) || std::memcmp(h, "fLaC", 4) != 0) return pictures;
  constexpr int kPicture = 6;
  uint64_t at = 4;
  for (int block = 0; block < kMaxHeaders && readAt(cursor, at, h, 4); ++block) {
    if ((h[0] & 0x7F) == kPicture) pictures.push_back(at);
    if (h[0] & 0x80) break;  // the last block before the audio
    at += 4 + (uint64_t(h[1]) << 16 | uint64_t(h[2]) << 8 | h[3]);
  }
  return pictures;
}

std::optional<double> oggChainFrames(ByteCursor cursor, uint64_t maxBytes) {
  cursor.limitReads(maxBytes);
  OggPage page;
  if (!readOggPage(cursor, 0, page) || !page.bos()) return std::nullopt;
  if (lastPageSerial(cursor) == page.serial) return std::nullopt;  // one link: the demuxer knows it

  std::vector<OggLink> links;
  bool afterBos = false;
  size_t pages = 0;
  for (uint64_t at = 0; at < cursor.size(); at = page.end) {
    if (++pages > kMaxPages || !readOggPage(cursor, at, page)) return std::nullopt;
    if (page.bos()) {
      OggLink link;
      // Two streams begun together are multiplexed, not chained.
      if (afterBos || !readOggLink(cursor, page, link)) return std::nullopt;
      links.push_back(link);
    } else {
      if (links.empty() || page.serial != links.back().serial) return std::nullopt;
      if (page.granule >= 0) links.back().lastGranule = page.granule;
    }
    afterBos = page.bos();
  }
  if (links.size() < 2) return std::nullopt;
  double frames = 0.0;
  for (const OggLink& link : links)
    if (link.lastGranule > link.preSkip)
      frames += double(link.lastGranule - link.preSkip) * links.front().rate / link.rate;
  return frames;
}

}  // namespace cinder::audio::detail
