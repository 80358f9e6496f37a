// The program's node formats, the spectrum ramp, the band level and the overlay's outline.
// Depends on the kit's audio node formats and paths only. Any thread: nothing here holds state.
#include "Analysis.h"

#include <cstdint>

namespace analysis {

cinder::audio::Node::Format nodeFormat() {
  return cinder::audio::Node::Format()
      .channels(0)
      .channelMode(cinder::audio::Node::ChannelMode::MATCHES_INPUT)
      .autoEnable(cinder::audio::Node::AutoEnable::UNDETERMINED);
}

cinder::audio::MonitorSpectralNode::Format monitorFormat() {
  cinder::audio::MonitorSpectralNode::Format format;
  static_cast<cinder::audio::Node::Format&>(format) = nodeFormat();
  format.windowSize(512).fftSize(2048).windowType(cinder::audio::WindowType::HANN);
  return format;
}

void applyRamp(std::vector<float>& spectrum, float visualGain, float rampStart, float rampEnd) {
  const size_t n = spectrum.size();
  const float g = visualGain;
  const float s = rampStart * g;
  const float e = rampEnd * g;
  const float last = static_cast<float>(static_cast<uint32_t>(n - 1));
  const float d = e - s;

  float i = 0.0f;
  for (float& value : spectrum) {
    const float factor = ((i / last) * d) + s;
    const float v = factor * value;
    value = v > 1.0f ? 1.0f : v;
    i += 1.0f;
  }
}

float bandLevel(const std::vector<float>& spectrum, float startFraction, float endFraction) {
  const float n = static_cast<float>(spectrum.size());
  const auto end = static_cast<uint32_t>(n * endFraction);
  const auto start = static_cast<uint32_t>(n * startFraction);
  if (end < start) return 0.0f;

  float sum = 0.0f;
  for (uint32_t i = start; i <= end; ++i) sum += spectrum.at(i);
  // The divisor is the distance between the two bins, one less than the number summed.
  return sum / static_cast<float>(end - start);
}

void buildSpectrumPath(cinder::Path2d& path, const std::vector<float>& spectrum, float width, float height) {
  path.clear();
  const float step = overlayStep(width);
  path.moveTo(cinder::Vec2f(0.0f, height));

  float x = 0.0f;
  for (float value : spectrum) {
    path.lineTo(cinder::Vec2f(x, (1.0f - value) * height - 1.0f));
    x = step + x;
  }
}

}  // namespace analysis
