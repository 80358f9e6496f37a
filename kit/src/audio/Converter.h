// Turns decoded audio of any sample format, speaker layout and rate into interleaved 32-bit
// float at one output rate, mono or stereo: the conversion both readers share. Internal to the
// kit; the backend is libswresample (ConverterSwresample.cpp), whose types stay there.
//
// Decoders describe what they hand over in the kit's own terms (StreamShape): each channel is
// named by the speaker it belongs to, in the decoder's own channel order. Wider layouts are
// mixed down to stereo by the speakers' positions (centre and surrounds into both sides, the
// low-frequency channels left out), so the same content gives the same stereo whichever
// decoder read it. One converter per reader; one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cinder/audio/Source.h"

namespace cinder::audio::detail {

enum class SampleFormat : uint8_t { None, U8, S16, S32, S64, Float, Double };

// Speaker positions, as in the WAVE extensible speaker mask, then the further positions the
// media decoders name. Unknown: the decoder does not say; a layout with an unknown (or a
// repeated) speaker is taken as the usual layout for its channel count.
enum class Speaker : uint8_t {
  Unknown,
  FrontLeft,
  FrontRight,
  FrontCenter,
  LowFrequency,
  BackLeft,
  BackRight,
  FrontLeftOfCenter,
  FrontRightOfCenter,
  BackCenter,
  SideLeft,
  SideRight,
  TopCenter,
  TopFrontLeft,
  TopFrontCenter,
  TopFrontRight,
  TopBackLeft,
  TopBackCenter,
  TopBackRight,
  StereoLeft,  // a stereo downmix's left, as some files carry
  StereoRight,
  WideLeft,
  WideRight,
  SurroundDirectLeft,
  SurroundDirectRight,
  LowFrequency2,
  TopSideLeft,
  TopSideRight,
  BottomFrontCenter,
  BottomFrontLeft,
  BottomFrontRight,
};

// How decoded frames arrive.
struct StreamShape {
  SampleFormat format = SampleFormat::None;
  bool planar = false;  // one plane per channel, else one interleaved plane
  int sampleRate = 0;   // Hz
  int numChannels = 0;  // the decoder's count; speakers are named for at most the readers' limit
  std::array<Speaker, SourceFile::kMaxFileChannels> speakers{};  // speakers[i]: where channel i belongs

  bool operator==(const StreamShape&) const = default;
};

class Converter {
 public:
  // outRate in Hz (> 0); outChannels 1 or 2, into which any input is mixed.
  Converter(size_t outRate, size_t outChannels);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Appends `frames` frames, as `planes` holds them (one pointer per channel when planar, else
  // one), to `out` as interleaved float at the output rate. A shape other than the previous
  // call's lets out what the old conversion still held first. A resampler holds some frames
  // back: they come out with later input or drain(). False when no conversion can be set up
  // for the shape (these frames are then dropped). The shape must have 1 to
  // SourceFile::kMaxFileChannels channels and a rate > 0.
  bool convert(const StreamShape& shape, const uint8_t* const* planes, int frames, std::vector<float>& out);
  // The end of the data: appends what is held back and forgets the shape.
  void drain(std::vector<float>& out);
  // Forgets what is held back and the shape, as before a seek.
  void reset();

  struct State;

 private:
  size_t mOutRate, mOutChannels;
  std::unique_ptr<State> mState;
};

}  // namespace cinder::audio::detail
