// Test and benchmark access to the shell's members (VelmoApp befriends this struct). Main
// thread, as the shell.
#pragma once

#include <vector>

#include "VelmoApp.h"

// Reaches into the shell for what the tests check.
struct VelmoAppProbe {
  VelmoApp& a;
  std::vector<Visualizer*>& visualizers() { return a.visualizers; }
  uint32_t& current() { return a.currentVisualizer; }
  float& deltaTime() { return a.deltaTime; }
  float& countdown() { return a.cycleCountdown; }
  std::vector<float>& spectrum() { return a.processedSpectrum; }
  float& visualGain() { return a.visualGain; }
  float& rampStart() { return a.rampStart; }
  float& rampEnd() { return a.rampEnd; }
  bool& showParams() { return a.showParams; }
  bool& displaySpectrum() { return a.displaySpectrum; }
  int32_t& startIdx() { return a.startIdx; }
  int32_t& endIdx() { return a.endIdx; }
  cinder::params::InterfaceGl& params() { return a.params; }
  cinder::Path2d& path() { return a.spectrumPath; }
  cinder::audio::FilePlayerNodeRef player() { return a.playerNode; }
  cinder::audio::InputDeviceNodeRef input() { return a.inputNode; }
  cinder::audio::MonitorSpectralNodeRef monitor() { return a.monitorNode; }
  void switchTo(uint32_t idx) { a.switchVisualizer(idx); }
  void setupAudio() { a.setupAudio(); }  // the program's graph, without a window
  void ramp() { a.applySpectrumRamp(); }
  void buildPath() { a.buildSpectrumPath(); }
};
