// What the program makes of its sound, in one place: the levels of the audio graph's two
// branches, the formats its nodes and its spectral monitor are made with, the ramp that shapes
// the monitor's magnitudes into the processed spectrum, the bands the scenes read from it, and
// the outline the spectrum overlay draws of it. The shell builds its graph and shapes its
// spectrum with these; the track-levels tool, which analyses a track offline, uses the same, so
// what it prints is what the scenes see. Depends on the kit's audio and path headers only. Pure
// functions and constants: any thread.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "cinder/Path2d.h"
#include "cinder/audio/MonitorSpectralNode.h"
#include "cinder/audio/Node.h"

namespace analysis {

// The player feeds two gains: one to the loudspeakers, one to the monitor. The monitor's
// magnitudes are small (MonitorSpectralNode::getMagnitudeSpectrum gives a full-scale sine's), so
// its branch is amplified.
inline constexpr float kOutputGain = 0.9f;     // linear factor of what is heard
inline constexpr float kAnalysisGain = 10.9f;  // linear factor of what the monitor analyses

// Each node takes the channel count of the nodes that feed it; whether it starts enabled is
// left to its class.
cinder::audio::Node::Format nodeFormat();
// The node format above with 512-frame Hann windows, zero-padded to a 2048-point transform:
// 1024 magnitudes per request.
cinder::audio::MonitorSpectralNode::Format monitorFormat();

// Starting values of the ramp's three settings (the "Spectrum" panel tunes them live).
inline constexpr float kDefaultVisualGain = 50.0f;  // overall gain
inline constexpr float kDefaultRampStart = 0.05f;   // factor at the first bin, times the gain
inline constexpr float kDefaultRampEnd = 1.0f;      // factor at the last bin, times the gain

// Shapes the magnitudes in place: bin i of n is multiplied by a factor rising linearly from
// rampStart * visualGain at bin 0 to rampEnd * visualGain at bin n - 1, and clamped above at
// 1.0. The float arithmetic is fixed in its order (results are compared exactly). n >= 2.
void applyRamp(std::vector<float>& spectrum, float visualGain, float rampStart, float rampEnd);

// The frequency bands as (start, end) fractions of the spectrum's length: low, middle, high.
inline constexpr std::array<std::pair<float, float>, 3> kBands{{{0.0f, 0.2f}, {0.3f, 0.6f}, {0.7f, 0.96f}}};

// Mean level of the spectrum between two fractions of its length (0..1): bins
// trunc(n * start) through trunc(n * end), both included, summed and divided by their distance
// (end - start). 0 when end lies below start. Raises std::out_of_range for a bin past the end.
float bandLevel(const std::vector<float>& spectrum, float startFraction, float endFraction);

// The overlay's horizontal step per bin, width / 512 (as width x 0.001953125 in 32-bit float),
// for the spectrum's outline and the overlay's two ticks alike: bins past 512 lie beyond the
// right edge.
inline float overlayStep(float width) { return width * 0.001953125f; }

// The overlay's outline of the processed spectrum in a window of width x height pixels, y down:
// the path is cleared (keeping its storage), starts at the bottom-left corner (0, height), and
// has one point per bin, at y = (1 - value) * height - 1, bin i at x = i steps of overlayStep()
// added one by one in 32-bit float from 0.
void buildSpectrumPath(cinder::Path2d& path, const std::vector<float>& spectrum, float width, float height);

}  // namespace analysis
