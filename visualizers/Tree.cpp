// The fractal tree scene. Low band: the ring's turn and the hue drift; bins 1..branchCount: the
// sway of the matching branch at every fork. Draws through the kit's GL helpers; main thread
// only.
#include "Tree.h"

#include <cmath>
#include <string>

#include "Angles.h"
#include "cinder/KitAssert.h"
#include "cinder/Utilities.h"
#include "cinder/app/AppBasic.h"
#include "cinder/gl/gl.h"

namespace {

// The shapes must come out the same on every run and library, so the transcendental functions
// are taken in double on the float argument and rounded back once.
float cos32(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float sin32(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float sqrt32(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
float fmod32(float x, float y) {
  return static_cast<float>(std::fmod(static_cast<double>(x), static_cast<double>(y)));
}

constexpr float kRegenPeriod = 3.0f;  // seconds between regenerations
constexpr float kTwoPi = 6.2831855f;

}  // namespace

Tree::Tree(std::vector<float>* spectrum_, cinder::audio::MonitorSpectralNodeRef monitor_)
    : Visualizer(std::move(monitor_), spectrum_),
      maxDepth(5),
      rng(kSceneSeed),
      dist(0.0f, 1.0f),
      branchColor(0, 0, 0, 0),
      backgroundColor(0, 0, 0, 0),
      regenCountdown(0.0f),
      hue1(0.0f),
      hue2(0.0f) {}

void Tree::setup() {
  branchCount = 2;
  minLengthFactor = 0.5f;
  maxLengthFactor = 0.8f;
  // Radians, not degrees: the drawn angle spans 144 radians, nearly 23 turns, so a branch may
  // point in any direction. That is the scene's look; narrowing it to degrees would change it.
  minAngleOffset = -72.0f;
  maxAngleOffset = 72.0f;
  angleFlexibility = 0.5f;
  rotation = 0.0f;
  rotationSpeed = 30.0f;
  colorMorphSpeed = 1.0f;
  treeCount = 3;
  buildParams();
}

std::string Tree::angleFlexibilityOptions() {
  return "min=" + cinder::toString(-180.0f) + " max=" + cinder::toString(180.0f);
}

void Tree::buildParams() {
  params = cinder::params::InterfaceGl::create("FractalTree", kPanelSize, kPanelColor);
  addFloatParam(*params, "Min Length Factor", &minLengthFactor, "min=0.0");
  addFloatParam(*params, "Max Length Factor", &maxLengthFactor, "min=0.0");
  addFloatParam(*params, "Min Angle Offset", &minAngleOffset, "max=0.0");
  addFloatParam(*params, "Max Angle Offset", &maxAngleOffset, "min=0.0");
  addFloatParam(*params, "Color Morph Speed", &colorMorphSpeed, "min=0.0 max=1.0");
  params->addParam("Rotation Speed", &rotationSpeed, false);
  params->addParam("Tree Count", &treeCount, "min=1 max=10", false);
  params->addParam("Angle Flexibility", &angleFlexibility, angleFlexibilityOptions(), false);
}

void Tree::activate() { regenerate(); }

void Tree::deactivate() {}

void Tree::update(float dt) {
  regenCountdown = regenCountdown - dt;
  if (regenCountdown < 0.0f) regenerate();

  const auto& low = bands[0];
  const float level = bandLevel(low.first, low.second);
  rotation = wrapDegrees((level * dt) * rotationSpeed + rotation);

  // The low band read a second time, for the colour. It equals `level` (the spectrum has not
  // changed); the colour's own read is by design, two band reads a frame, so it stays.
  const float colorLevel = bandLevel(low.first, low.second);
  const float morph = (colorMorphSpeed * colorLevel) * dt;
  hue1 = fmod32(hue1 + morph, 1.0f);
  hue2 = fmod32(hue2 + morph, 1.0f);

  branchColor = cinder::ColorA(cinder::hsvToRGB(cinder::Vec3f(hue1, 0.4f, 0.9f)), 1.0f);
  backgroundColor = cinder::ColorA(cinder::hsvToRGB(cinder::Vec3f(hue2, 0.65f, 0.06f)), 1.0f);
}

void Tree::draw() {
  cinder::gl::clear(backgroundColor);
  glColor4f(branchColor.r, branchColor.g, branchColor.b, branchColor.a);
  cinder::gl::rotate(cinder::Vec3f(0.0f, 0.0f, rotation));
  glLineWidth(2.0f);
  for (const TreeShape& shape : trees) drawBranch(shape.trunkStart, shape.trunkEnd, shape.branches, 0);
  glLineWidth(1.0f);
}

cinder::params::InterfaceGlRef Tree::getParams() { return params; }

float Tree::currentWindowHeight() const { return static_cast<float>(cinder::app::getWindowHeight()); }

void Tree::regenerate() { regenerate(currentWindowHeight()); }

void Tree::regenerate(float windowHeight) {
  regenCountdown = kRegenPeriod;
  trees.resize(treeCount > 0 ? static_cast<size_t>(treeCount) : 0);

  const float step = kTwoPi / static_cast<float>(treeCount);
  const float c = cos32(step), s = sin32(step);

  cinder::Vec2f start(0.0f, 0.6f * windowHeight);
  cinder::Vec2f end(0.0f, 0.35f * windowHeight);
  for (int32_t i = 0; i < treeCount; ++i) {
    std::vector<Branch> branches;
    for (int32_t k = 0; k < branchCount; ++k) {
      const float u1 = dist(rng);
      const float lengthFactor = minLengthFactor + u1 * (maxLengthFactor - minLengthFactor);
      const float u2 = dist(rng);
      const float angle = minAngleOffset + u2 * (maxAngleOffset - minAngleOffset);
      const float ca = cos32(angle), sa = sin32(angle);
      branches.push_back({lengthFactor, {ca, -sa, sa, ca}});
    }
    trees[static_cast<size_t>(i)] = {start, end, std::move(branches)};

    // Each trunk is the previous one turned, so the rounding accumulates round the ring.
    start = cinder::Vec2f(start.x * c + start.y * s, -start.x * s + start.y * c);
    end = cinder::Vec2f(end.x * c + end.y * s, -end.x * s + end.y * c);
  }

  hue1 = dist(rng);
  hue2 = oppositeHue(hue1);
}

float Tree::oppositeHue(float hue) { return fmod32(hue + 0.5f, 1.0f); }

void Tree::drawBranch(const cinder::Vec2f& start, const cinder::Vec2f& end,
                      const std::vector<Branch>& branches, int32_t depth) {
  cinder::gl::drawLine(start, end);
  if (depth >= maxDepth) return;
  if (branches.empty()) return;
  KIT_ASSERT(!spectrum->empty());

  const float dx = end.x - start.x, dy = end.y - start.y;
  const float len = sqrt32(dy * dy + dx * dx);
  // A segment without a finite, non-zero length has no direction: it grows no children.
  if (!(len > 0.0f) || !std::isfinite(len)) return;
  const float nx = dx / len, ny = dy / len;

  const float lo = -0.5f * angleFlexibility, hi = 0.5f * angleFlexibility;
  const size_t binCount = spectrum->size();
  for (size_t k = 0; k < branches.size(); ++k) {
    const Branch& branch = branches[k];
    const float v = (*spectrum)[(k + 1) % binCount];
    const float sway = v * (hi - lo) + lo;
    const float c = cos32(sway), s = sin32(sway);

    const Matrix22f& m = branch.rotation;
    const float r0 = m[0] * c - m[2] * s;
    const float r1 = m[1] * c - m[3] * s;
    const float r2 = m[0] * s + m[2] * c;
    const float r3 = m[1] * s + m[3] * c;

    const float childLength = len * branch.lengthFactor;
    const cinder::Vec2f childEnd(end.x + (r0 * nx + r2 * ny) * childLength,
                                 end.y + (r1 * nx + r3 * ny) * childLength);
    // A child that overflows the float range would put infinities into the picture.
    if (!std::isfinite(childEnd.x) || !std::isfinite(childEnd.y)) continue;
    drawBranch(end, childEnd, branches, depth + 1);
  }
}
