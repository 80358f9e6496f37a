#include "Visualizer.h"

Visualizer::Visualizer(cinder::audio::MonitorSpectralNodeRef monitor_, std::vector<float>* spectrum_)
    : bands{{{0.0f, 0.2f}, {0.3f, 0.6f}, {0.7f, 0.96f}}}, monitor(std::move(monitor_)), spectrum(spectrum_) {}

float Visualizer::bandLevel(float startFraction, float endFraction) const {
  const float n = static_cast<float>(spectrum->size());
  const auto end = static_cast<uint32_t>(n * endFraction);
  const auto start = static_cast<uint32_t>(n * startFraction);
  if (end < start) return 0.0f;

  float sum = 0.0f;
  for (uint32_t i = start; i <= end; ++i) sum += spectrum->at(i);
  // The divisor is the distance between the two bins, one less than the number summed.
  return sum / static_cast<float>(end - start);
}

void addFloatParam(cinder::params::InterfaceGl& panel, const char* label, float* value, const char* options) {
  const std::string optionText(options);
  panel.addParam(label, value, optionText, false);
}
