// The fractal tree scene: a ring of fractal trees drawn as lines in one light colour over a dark
// background of the opposite hue. The low band turns the ring and drifts both hues, every branch
// sways with its own spectrum bin, and the trees are grown anew every 3 seconds and on every
// activation.
//
// Main thread only. The scene owns its trees, its random source and its "FractalTree" panel;
// it reads the shell's processed spectrum and never writes it. Blending stays off while it draws.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Random.h"
#include "Visualizer.h"
#include "cinder/Color.h"
#include "cinder/Vector.h"

// A 2x2 matrix stored column by column: e0 row 0 col 0, e1 row 1 col 0, e2 row 0 col 1, e3 row 1
// col 1. Applied to (x, y) it gives (e0 x + e2 y, e1 x + e3 y).
using Matrix22f = std::array<float, 4>;

// One branch template, applied at every fork of its tree.
struct Branch {
  float lengthFactor;  // child length / parent length
  Matrix22f rotation;  // turns the parent's direction into the child's (before the sway)
};

// One tree of the ring, in the drawing plane (pixels, origin at the window centre, y down).
struct TreeShape {
  cinder::Vec2f trunkStart;
  cinder::Vec2f trunkEnd;        // where the first fork grows
  std::vector<Branch> branches;  // this tree's own set, in the order it was drawn
};

class Tree : public Visualizer {
 public:
  Tree(std::vector<float>* spectrum, cinder::audio::MonitorSpectralNodeRef monitor);

  void setup() override;                                // defaults, then the panel
  void activate() override;                             // grows new trees; no GL state
  void deactivate() override;                           // nothing to undo
  void update(float dt) override;                       // dt in seconds
  void draw() override;                                 // clears to the background colour
  cinder::params::InterfaceGlRef getParams() override;  // empty before setup

 private:
  friend struct TreeProbe;  // tests look inside

  // Builds the "FractalTree" panel and stores it, releasing any panel stored before. Only setup
  // calls it, and setup runs once: the scene has one panel for its life.
  void buildParams();
  static std::string angleFlexibilityOptions();  // "min=-180.000000 max=180.000000"
  static float oppositeHue(float hue);           // half a turn on, in [0, 1)

  void regenerate();                    // for the window's current height
  void regenerate(float windowHeight);  // pixels
  float currentWindowHeight() const;

  // Draws the segment start..end and, below maxDepth, one child per branch of the set.
  void drawBranch(const cinder::Vec2f& start, const cinder::Vec2f& end, const std::vector<Branch>& branches,
                  int32_t depth);

  int32_t maxDepth;                       // recursion depth of drawBranch, trunk = 0
  std::mt19937 rng;                       // this scene's own engine, seeded once
  UniformFloatDistribution dist;          // 0..1
  std::vector<TreeShape> trees;           // rebuilt by every regeneration
  cinder::ColorA branchColor;             // recomputed by every update
  cinder::ColorA backgroundColor;         // recomputed by every update
  int32_t branchCount;                    // branches at each fork
  float minLengthFactor;                  // "Min Length Factor"
  float maxLengthFactor;                  // "Max Length Factor"
  float minAngleOffset;                   // radians, "Min Angle Offset"
  float maxAngleOffset;                   // radians, "Max Angle Offset"
  float regenCountdown;                   // seconds until the trees are grown anew
  float hue1;                             // branch hue, fraction of a turn
  float hue2;                             // background hue, half a turn from hue1
  float rotation;                         // degrees about Z, kept in [0, 360)
  float rotationSpeed;                    // degrees per second at low-band level 1
  float angleFlexibility;                 // radians, width of every branch's sway range
  float colorMorphSpeed;                  // hue turns per second at low-band level 1
  int32_t treeCount;                      // trees in the ring, 1..10 on the panel
  cinder::params::InterfaceGlRef params;  // "FractalTree"
};
