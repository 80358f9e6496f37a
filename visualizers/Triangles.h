// The triangles scene: three filled triangles in red, green and blue about the window centre,
// drawn with additive blending so that their overlaps mix. Triangle i follows band i mod 3
// (low, middle, high): the level turns it and widens its base.
//
// Main thread only. The scene owns its "Triangles" panel; it reads the shell's processed
// spectrum and never writes it. Additive blending is on from activate() to deactivate().
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Visualizer.h"
#include "cinder/Color.h"

class Triangles : public Visualizer {
 public:
  Triangles(std::vector<float>* spectrum, cinder::audio::MonitorSpectralNodeRef monitor);

  void setup() override;                                // defaults, then the panel
  void activate() override;                             // additive blending on, triangles reset
  void deactivate() override;                           // blending off
  void update(float dt) override;                       // dt in seconds
  void draw() override;                                 // leaves the scale by size in force
  cinder::params::InterfaceGlRef getParams() override;  // empty before setup

  void reset(uint32_t count);  // count triangles at evenly spaced angles from 0, ratio 0.8

 private:
  friend struct TrianglesProbe;  // tests look inside

  // Builds the "Triangles" panel unless one exists. Only setup calls it, and setup runs once: the
  // scene has one panel for its life.
  void buildParams();

  static constexpr std::array<cinder::ColorA, 3> colors{
      {cinder::ColorA(1, 0, 0, 1), cinder::ColorA(0, 1, 0, 1), cinder::ColorA(0, 0, 1, 1)}};

  uint32_t triangleCount;                 // triangles each activation makes
  uint32_t colorCount;                    // entries of colors in use
  std::vector<float> angles;              // degrees about Z, kept in [0, 360)
  std::vector<float> ratios;              // base half-width and distance from the centre, in sizes
  float size;                             // pixels, "Size"
  float angularVelocity;                  // degrees per second at level 1, "Angular Velocity"
  float minRatio;                         // ratio aimed at for level 0, "Min Triangle Ratio"
  float maxRatio;                         // ratio aimed at for level 1, "Max Triangle Ratio"
  float ratioMorphSpeed;                  // per second, "Ratio Morph Speed"
  cinder::params::InterfaceGlRef params;  // "Triangles"
};
