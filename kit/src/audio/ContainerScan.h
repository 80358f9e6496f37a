// What the media decoder's reader learns from a file's own bytes before FFmpeg's demuxer sees
// them, reading only headers: where the ID3v2 tags in front of the audio end, where a FLAC
// file's picture blocks are, and the length of every link of a chained Ogg stream. Internal to
// the kit; each reads through a cursor of its own, from the cursor's start, and never throws.
//
// Why: a demuxer reads a tag's cover picture, of whatever size, into memory while it opens, on
// the main thread; and FFmpeg's Ogg demuxer gives the length of a chained stream's last link
// only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "OpenFile.h"

namespace cinder::audio::detail {

// Bytes taken by the ID3v2 tags at the start (0 without one). A tag whose stated size does not
// fit in the data is not counted.
uint64_t leadingTagsSize(ByteCursor cursor);

// In FLAC data: the offsets of the header bytes of its picture blocks (the byte that holds the
// block's type). Empty for other data.
std::vector<uint64_t> flacPictureBlocks(ByteCursor cursor);
// The header byte `byte` of such a block, as a padding block of the same length, so that a
// demuxer steps over it.
inline uint8_t asPadding(uint8_t byte) { return uint8_t((byte & 0x80) | 1); }

// In Ogg data of two or more links, one after another, each of one stream (Vorbis, Opus, FLAC
// or Speex): the frames of all of them, as they decode, counted at the first link's rate.
// Nothing for a single link, for multiplexed streams, for another codec, or when the pages
// cannot be followed within `maxBytes` of reading.
std::optional<double> oggChainFrames(ByteCursor cursor, uint64_t maxBytes);

}  // namespace cinder::audio::detail
