// Test access to the tree's and the triangles' private state (the scenes befriend these
// structs), and the draws of a reference random source seeded as the scenes seed theirs.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "Random.h"
#include "Tree.h"
#include "Triangles.h"

struct TreeProbe {
  Tree& tree;

  void regenerate(float windowHeight) { tree.regenerate(windowHeight); }
  void drawBranch(const cinder::Vec2f& a, const cinder::Vec2f& b, const std::vector<Branch>& set,
                  int32_t depth) {
    tree.drawBranch(a, b, set, depth);
  }
  static float oppositeHue(float hue) { return Tree::oppositeHue(hue); }

  const std::vector<TreeShape>& trees() const { return tree.trees; }
  cinder::ColorA branchColor() const { return tree.branchColor; }
  cinder::ColorA backgroundColor() const { return tree.backgroundColor; }
  float& regenCountdown() { return tree.regenCountdown; }
  float& hue1() { return tree.hue1; }
  float& hue2() { return tree.hue2; }
  float& rotation() { return tree.rotation; }
  float& rotationSpeed() { return tree.rotationSpeed; }
  float& angleFlexibility() { return tree.angleFlexibility; }
  float& minLengthFactor() { return tree.minLengthFactor; }
  float& maxLengthFactor() { return tree.maxLengthFactor; }
  int32_t& branchCount() { return tree.branchCount; }
  int32_t& treeCount() { return tree.treeCount; }
  int32_t& maxDepth() { return tree.maxDepth; }
};

struct TrianglesProbe {
  Triangles& scene;

  const std::vector<float>& angles() const { return scene.angles; }
  const std::vector<float>& ratios() const { return scene.ratios; }
  float& size() { return scene.size; }
  float& angularVelocity() { return scene.angularVelocity; }
  float& ratioMorphSpeed() { return scene.ratioMorphSpeed; }
};

namespace velmo::testing {

// The draws a fresh engine seeded like every scene's gives, in order.
inline std::vector<float> referenceDraws(size_t count) {
  std::mt19937 engine(kSceneSeed);
  UniformFloatDistribution dist(0.0f, 1.0f);
  std::vector<float> draws(count);
  for (float& d : draws) d = dist(engine);
  return draws;
}

}  // namespace velmo::testing
