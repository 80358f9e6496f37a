// The galaxy scene: 50,000 generated stars, of which the first "Star Count" are drawn as soft
// additive point sprites. Vertex i follows spectrum bin i mod 1024: the bin's place gives its
// hue, the bin's level its saturation, brightness, size and pull towards the centre. The cloud
// turns about Y (and a fifth as fast about X) at "Angular Velcity" plus a term that follows the
// low band.
//
// Main thread only; from setup on, with the window's GL context current. The scene owns its
// "Stars" panel, its star mesh and its program; it reads the shell's processed spectrum and never
// writes it. While current it keeps program point size, point sprites and additive blending on.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Random.h"
#include "Visualizer.h"
#include "cinder/Vector.h"
#include "cinder/gl/GlslProg.h"
#include "cinder/gl/Vbo.h"

class Galaxy : public Visualizer {
 public:
  Galaxy(std::vector<float>* spectrum, cinder::audio::MonitorSpectralNodeRef monitor);

  void setup() override;           // program, defaults, panel, mesh; raises on a bad shader
  void activate() override;        // point size from the program, sprites, additive blending
  void deactivate() override;      // all three off; blend factors stay
  void update(float dt) override;  // dt in seconds
  void draw() override;            // the first starCount stars
  cinder::params::InterfaceGlRef getParams() override;  // "Stars"; empty before setup

 private:
  friend struct GalaxyProbe;  // tests look inside

  // Builds the "Stars" panel unless one exists. Only setup calls it, and setup runs once: the
  // scene has one panel for its life.
  void buildParams();
  static std::string starCountOptions(uint32_t maxStars);  // "min=1 max=<maxStars> step=1000"
  void createMesh();
  void generateStars();     // the only user of the random source: 4 draws per star
  void updateAttributes();  // hue and magnitude of every vertex from the spectrum
  void buildBinHues();      // for the spectrum's current length

  uint32_t maxStars;                      // stars generated, vertices in the mesh
  cinder::params::InterfaceGlRef params;  // "Stars"
  cinder::gl::VboMeshRef mesh;            // positions static, hue and magnitude dynamic
  cinder::gl::GlslProgRef shader;         // stars.vert + stars.frag
  std::vector<float> binHues;             // bin i's hue, i / bins: built with the mesh
  std::mt19937 rng;                       // this scene's own engine, seeded once
  UniformFloatDistribution dist;          // 0..1
  int32_t starCount;                      // stars drawn, 1..maxStars ("Star Count")
  float minGalaxyRadius;                  // the cloud is scaled by the mean of the two radii
  float maxGalaxyRadius;
  float minStarRadius;     // sprite width in pixels at magnitude 0
  float maxStarRadius;     // ... at magnitude 1
  float minSaturation;     // 0..1, at magnitude 0
  float maxSaturation;     // 0..1, at magnitude 1
  float minBrightness;     // HSV value 0..1, at magnitude 0
  float maxBrightness;     // HSV value 0..1, at magnitude 1
  float angularVelocity;   // degrees per second, and per update at low-band level 1
  cinder::Vec3f rotation;  // degrees about X, Y, Z, kept in [0, 360)
};
