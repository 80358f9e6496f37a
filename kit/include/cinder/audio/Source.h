// Decoded audio sources: the platform media decoder (FFmpeg) for most formats, the Ogg Vorbis
// reader for files named *.ogg. A source is opened, checked and its first audio decoded when
// it is made (main thread); reading happens afterwards on one thread at a time (the file
// player's read thread). Sources deliver one or two channels: mono stays mono, anything wider
// is mixed down to stereo.
//
// What is refused, with AudioFileExc: anything but a regular local file or bytes in memory
// (directories, FIFOs, devices, URLs), playlists and other formats that open further files,
// sample rates outside 8..384 kHz, more than 8 channels, and data in which no audio decodes.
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
  static constexpr size_t kMinSampleRate = 8000;    // Hz
  static constexpr size_t kMaxSampleRate = 384000;  // Hz
  static constexpr size_t kMaxFileChannels = 8;

  virtual ~SourceFile() = default;

  size_t getSampleRate() const { return mSampleRate; }              // Hz, after conversion
  size_t getNativeSampleRate() const { return mNativeSampleRate; }  // Hz, as stored in the file
  size_t getNumChannels() const { return mNumChannels; }            // 1 or 2, as delivered
  size_t getNumFrames() const { return mNumFrames; }    // at getSampleRate(); an estimate for some formats
  const std::string& getPath() const { return mPath; }  // file path or resource name

  // Reads up to maxFrames interleaved frames into dest; returns the frames written, 0 at the
  // end. Non-finite samples come out as 0. Never throws: corrupt data is skipped, or ends the
  // source early.
  virtual size_t read(float* dest, size_t maxFrames) = 0;
  // To the given frame (at getSampleRate()); past the end, the source is at its end.
  virtual void seek(size_t frame) = 0;

  // A fresh, independent source over the same data, converting to sampleRate (0: the file's
  // own). Opens the data again; raises AudioFileExc. Main thread.
  virtual SourceFileRef cloneWithSampleRate(size_t sampleRate) const = 0;
  SourceFileRef clone() const { return cloneWithSampleRate(mSampleRate); }

 protected:
  size_t mSampleRate = 0, mNativeSampleRate = 0, mNumChannels = 0, mNumFrames = 0;
  std::string mPath;
};

// Opens a source on the data. sampleRate 0 keeps the file's own rate; any other value converts
// to it. The data's file name picks the reader: extension "ogg" (exactly, lower case) the Ogg
// Vorbis reader, anything else the platform media decoder. Raises AudioFileExc.
SourceFileRef load(const DataSourceRef& data, size_t sampleRate = 0);

// The Ogg Vorbis reader (libvorbisfile). Error texts begin
// "Failed to open Ogg Vorbis file with error: ".
class SourceFileOggVorbis;
// The platform media decoder (FFmpeg). Reads local regular files and memory only. Error texts
// begin "SourceFileFfmpeg: ".
class SourceFileFfmpeg;

}  // namespace cinder::audio
