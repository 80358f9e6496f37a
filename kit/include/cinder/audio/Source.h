// Decoded audio sources: the platform media decoder (FFmpeg) for most formats, the Ogg Vorbis
// reader for data named *.ogg. Sources deliver interleaved 32-bit float, one or two channels:
// mono stays mono, anything wider is mixed down to stereo by its speaker positions.
//
// Threads: a source is made on the main thread, where its data is opened once, checked and its
// first audio decoded. Afterwards one thread at a time reads, seeks and converts it (the file
// player's read thread); cloneWithSampleRate() may be called from the main thread meanwhile.
//
// A file is opened exactly once, by the first source made from its data, and only when its
// path names a regular file; clones, rewinds and conversions read through that open file, up
// to the size it had when it was opened. A file deleted, or replaced by another under its name,
// plays on as it was opened. A file changed in place plays as it now is: overwritten bytes as
// overwritten, and a file cut shorter up to its new end, which ends the source there with one
// line (below).
//
// What is refused, with AudioFileExc: anything but a regular local file or bytes in memory
// (directories, FIFOs, devices, URLs; never opened to find out), playlists and other formats
// that open further files, sample rates outside 8..384 kHz, more than 8 channels, and data in
// which no audio decodes, or none within a bounded amount of reading (the readers' shared code,
// DecodedSource.h, sets the bound).
//
// Damaged data that the decoder cannot take is left out, and decoding goes on after it; the
// first such stretch is written as one line to the kit's console (standard error), once for a
// source and its clones. A failure found later, while reading, ends the source as its end does
// and is written once, as one line naming the reader, the path and the reason. Control
// characters in a path are shown escaped in every message, so each stays one line.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "cinder/DataSource.h"
#include "cinder/audio/Node.h"

namespace cinder::audio {

// Data that cannot be opened as audio. The text is the reader's sentence with the path (or the
// resource's name) and the reason; the lines written while reading follow the same pattern
// ("SourceFileFfmpeg: Failed to read from URL: ...", "SourceFileFfmpeg: Skipped damaged data
// in URL: ...", "Failed to read Ogg Vorbis file with error: ...", "Skipped damaged data in Ogg
// Vorbis file: ..."):
//   media decoder, file:     "SourceFileFfmpeg: Failed to create SourceReader from URL: <path>,
//                             file not found." or "... URL: <path>, <reason>."
//   media decoder, resource: "SourceFileFfmpeg: Failed to create SourceReader from resource.
//                             <name>, <reason>."
//   Ogg Vorbis reader:       "Failed to open Ogg Vorbis file with error: <reason>, in <path>."
//                             or "..., in resource <name>."
// A reason is one phrase, with the library's own words where it gave any.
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
  // The most channels a file may have (the readers refuse more): as many as a node carries.
  static constexpr size_t kMaxFileChannels = Node::kMaxChannels;

  virtual ~SourceFile() = default;

  size_t getSampleRate() const { return mSampleRate; }              // Hz, after conversion
  size_t getNativeSampleRate() const { return mNativeSampleRate; }  // Hz, as stored in the file
  size_t getNumChannels() const { return mNumChannels; }            // 1 or 2, as delivered
  // What the source will deliver, at getSampleRate(): all its links for a chained file; for
  // formats that state no length, an estimate from the bit rate.
  size_t getNumFrames() const { return mNumFrames; }
  const std::string& getPath() const { return mPath; }  // file path or resource name

  // Reads up to maxFrames interleaved frames into dest (room for maxFrames x channels); returns
  // the frames written: maxFrames until the end, fewer only when the end is reached, 0 after it. Non-finite
  // samples come out as 0. Never throws: corrupt frames are skipped; data that cannot be read further ends
  // the source early (reported once).
  virtual size_t read(float* dest, size_t maxFrames) = 0;
  // To the given frame (at getSampleRate()); past the end, the source is at its end. Never throws.
  virtual void seek(size_t frame) = 0;
  // From here on delivers at sampleRate in Hz (0: the file's own), from frame 0, its length
  // given at that rate. A source not read since it was opened converts the audio it decoded
  // while opening, so nothing is decoded twice; one that was read starts again from the
  // beginning of its data. Never throws.
  virtual void setSampleRate(size_t sampleRate) = 0;

  // A fresh, independent source over the same data, converting to sampleRate in Hz (0: the
  // file's own). Shares the open file: nothing is opened by name again. Raises AudioFileExc.
  virtual SourceFileRef cloneWithSampleRate(size_t sampleRate) const = 0;
  SourceFileRef clone() const { return cloneWithSampleRate(mSampleRate); }

 protected:
  size_t mSampleRate = 0, mNativeSampleRate = 0, mNumChannels = 0, mNumFrames = 0;
  std::string mPath;
};

// Opens a source on the data. sampleRate in Hz: 0 keeps the file's own rate, any other value
// converts to it. The data's file name picks the reader: extension "ogg" (exactly, lower case)
// the Ogg Vorbis reader, anything else the platform media decoder. Raises AudioFileExc.
// Main thread.
SourceFileRef load(const DataSourceRef& data, size_t sampleRate = 0);

}  // namespace cinder::audio
