// The scene contract between the shell and its scenes, and the helpers every scene shares.
//
// The shell creates each scene once, calls setup() once, then activate() whenever the scene
// becomes current and deactivate() when another takes over; update(dt) and draw() reach the
// current scene only, draw() inside the shell's saved model-view matrix with the origin at the
// window centre. Scenes read the processed spectrum (1024 values, 0..1) and never write it.
// Scenes live until the process ends: nothing destroys one, so the contract has no virtual
// destructor. Main thread only.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "cinder/Color.h"
#include "cinder/Vector.h"
#include "cinder/audio/MonitorSpectralNode.h"
#include "cinder/params/Params.h"

class Visualizer {
 public:
  Visualizer(cinder::audio::MonitorSpectralNodeRef monitor, std::vector<float>* spectrum);

  virtual void setup() {}
  virtual void activate() = 0;
  virtual void deactivate() = 0;
  virtual void update(float dt) = 0;  // dt: seconds since the previous frame
  virtual void draw() = 0;
  virtual cinder::params::InterfaceGlRef getParams() { return {}; }  // empty: no panel

  // Mean level of the processed spectrum between two fractions of its length
  // (analysis::bandLevel).
  float bandLevel(float startFraction, float endFraction) const;

 protected:
  ~Visualizer() = default;  // never destroyed through the contract

  // (start, end) fractions of the spectrum's length: low, middle, high (analysis::kBands).
  std::array<std::pair<float, float>, 3> bands;
  cinder::audio::MonitorSpectralNodeRef monitor;  // shared with the shell; unused by the scenes
  const std::vector<float>* spectrum;             // the shell's processed spectrum
};

// Adds an editable float parameter whose option text is a plain string, in the tweak-bar
// definition syntax ("min=1.0 max=1000.0 step=1.0 keyIncr=q keyDecr=a").
void addFloatParam(cinder::params::InterfaceGl& panel, const char* label, float* value, const char* options);

// Every panel of the program, the shell's and each scene's, is made with this size in pixels
// and this background colour (RGBA 0..1).
inline constexpr cinder::Vec2i kPanelSize{225, 200};
inline constexpr cinder::ColorA kPanelColor{0.3f, 0.3f, 0.3f, 0.4f};
