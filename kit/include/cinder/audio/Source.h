// Decoded audio sources: the platform media decoder (FFmpeg) for most formats, the Ogg Vorbis
// reader for files named *.ogg. A source is opened when it is made; reading happens on the
// file player's read thread.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "cinder/DataSource.h"

namespace cinder::audio {

// A file or resource that cannot be opened or read as audio. The text names the reader, the
// path and the reason.
class AudioFileExc : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SourceFile;
using SourceFileRef = std::shared_ptr<SourceFile>;

// Interleaved float samples at a fixed rate and channel count, read front to back.
class SourceFile {
 public:
  virtual ~SourceFile() = default;

  size_t getSampleRate() const { return mSampleRate; }        // Hz, after conversion
  size_t getNativeSampleRate() const { return mNativeSampleRate; }  // Hz, as stored in the file
  size_t getNumChannels() const { return mNumChannels; }
  size_t getNumFrames() const { return mNumFrames; }          // at getSampleRate(); an estimate for some formats

  // Reads up to maxFrames interleaved frames into dest; returns the frames written, 0 at the
  // end. Non-finite samples come out as 0. Never throws: corrupt data ends the source early.
  virtual size_t read(float* dest, size_t maxFrames) = 0;
  // Back to frame 0 (or the given frame, at getSampleRate()).
  virtual void seek(size_t frame) = 0;

  // A fresh, independent source over the same data.
  virtual SourceFileRef clone() const = 0;

 protected:
  size_t mSampleRate = 0, mNativeSampleRate = 0, mNumChannels = 0, mNumFrames = 0;
};

// Opens a source on the data. sampleRate 0 keeps the file's own rate; any other value converts
// to it. The data's file name picks the reader: extension "ogg" (exactly, lower case) the Ogg
// Vorbis reader, anything else the platform media decoder. Raises AudioFileExc.
SourceFileRef load(const DataSourceRef& data, size_t sampleRate = 0);

// The Ogg Vorbis reader (libvorbisfile). Error texts begin
// "Failed to open Ogg Vorbis file with error: ".
class SourceFileOggVorbis;
// The platform media decoder (FFmpeg). Reads local regular files and memory only.
class SourceFileFfmpeg;

}  // namespace cinder::audio
