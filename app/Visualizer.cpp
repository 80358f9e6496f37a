// The scene contract's shared parts: the bands and band level every scene reads (their
// arithmetic lives in Analysis.cpp, shared with the track-levels tool) and addFloatParam. Main
// thread.
#include "Visualizer.h"

#include "Analysis.h"

Visualizer::Visualizer(cinder::audio::MonitorSpectralNodeRef monitor_, std::vector<float>* spectrum_)
    : bands(analysis::kBands), monitor(std::move(monitor_)), spectrum(spectrum_) {}

float Visualizer::bandLevel(float startFraction, float endFraction) const {
  return analysis::bandLevel(*spectrum, startFraction, endFraction);
}

void addFloatParam(cinder::params::InterfaceGl& panel, const char* label, float* value, const char* options) {
  const std::string optionText(options);
  panel.addParam(label, value, optionText, false);
}
