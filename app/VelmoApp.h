// The application shell: owns the audio graph's endpoints, the processed spectrum, the
// "Spectrum" panel and overlay, and the roster of scenes, and drives them from the kit's hooks.
//
// Per frame: update copies and shapes the spectrum, updates the current scene and runs the
// 15-second cycle; draw clears to black, draws the current scene around the window centre, the
// panels while shown, and the overlay last. Keys and dropped files arrive between frames.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Visualizer.h"
#include "cinder/Path2d.h"
#include "cinder/app/AppBasic.h"
#include "cinder/audio/audio.h"
#include "cinder/params/Params.h"

class VelmoApp : public cinder::app::AppBasic {
 public:
  VelmoApp() = default;
  ~VelmoApp() override = default;

  void prepareSettings(Settings* settings) override;
  void setup() override;
  void update() override;
  void draw() override;
  void keyDown(cinder::app::KeyEvent event) override;
  void fileDrop(cinder::app::FileDropEvent event) override;

 private:
  friend struct VelmoAppProbe;  // tests look inside

  // Scene roster.
  void createVisualizers();
  void switchVisualizer(uint32_t idx);  // raises std::range_error for an index past the roster

  // Sound.
  void setupAudio();
  bool hasAudioInput();

  // Spectrum shaping and overlay.
  void buildSpectrumPanel();
  void applySpectrumRamp();
  void buildSpectrumPath();
  void drawSpectrumOverlay();

  // Panels and cursor together.
  void toggleParams();

  std::vector<Visualizer*> visualizers;  // Galaxy, Tree, Triangles; never destroyed
  uint32_t currentVisualizer;
  double lastTime;  // timer seconds at the previous update
  float deltaTime;  // seconds
  float visualGain;
  float rampStart;                              // ramp factor at the first bin, times visualGain
  float rampEnd;                                // ramp factor at the last bin, times visualGain
  float cyclePeriod;                            // seconds per scene
  float cycleCountdown;                         // seconds until the next automatic switch
  std::vector<float> processedSpectrum;         // 1024 values, 0..1, rewritten every update
  cinder::params::InterfaceGl params;           // "Spectrum"
  cinder::audio::InputDeviceNodeRef inputNode;  // empty without a capture device
  cinder::audio::MonitorSpectralNodeRef monitorNode;
  cinder::audio::FilePlayerNodeRef playerNode;
  cinder::Path2d spectrumPath;
  bool showParams;
  bool displaySpectrum;
  int32_t startIdx;
  int32_t endIdx;
};
