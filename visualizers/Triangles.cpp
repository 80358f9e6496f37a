// The triangles scene. Band i mod 3 drives triangle i: its level sets the turning speed and the
// ratio the base eases towards. Draws through the kit's GL helpers; main thread only.
#include "Triangles.h"

#include <algorithm>

#include "Angles.h"
#include "cinder/KitAssert.h"
#include "cinder/gl/gl.h"

Triangles::Triangles(std::vector<float>* spectrum_, cinder::audio::MonitorSpectralNodeRef monitor_)
    : Visualizer(std::move(monitor_), spectrum_), triangleCount(3), colorCount(3) {}

void Triangles::setup() {
  size = 215.0f;
  angularVelocity = 8000.0f;
  minRatio = 0.75f;
  maxRatio = 1.8f;
  ratioMorphSpeed = 7.0f;
  buildParams();
}

void Triangles::buildParams() {
  if (params) return;
  params = cinder::params::InterfaceGl::create("Triangles", kPanelSize, kPanelColor);
  params->addParam("Size", &size, false);
  params->addParam("Angular Velocity", &angularVelocity, false);
  params->addParam("Min Triangle Ratio", &minRatio, false);
  params->addParam("Max Triangle Ratio", &maxRatio, false);
  params->addParam("Ratio Morph Speed", &ratioMorphSpeed, false);
}

void Triangles::activate() {
  cinder::gl::enableAdditiveBlending();
  reset(triangleCount);
}

void Triangles::deactivate() { cinder::gl::disableAdditiveBlending(); }

void Triangles::reset(uint32_t count) {
  angles.resize(count);
  ratios.resize(count);
  const float step = 360.0f / static_cast<float>(angles.size());
  float angle = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    angles[i] = angle;
    ratios[i] = 0.8f;
    angle = angle + step;
  }
}

void Triangles::update(float dt) {
  // The fraction of the way to its target that each update takes a ratio, held within [0, 1]:
  // above 1 (one long frame, or a large speed) the ratio would overshoot, and above 2 land further
  // off each time until it overflowed.
  const float easing = std::clamp(dt * ratioMorphSpeed, 0.0f, 1.0f);
  for (size_t i = 0; i < angles.size(); ++i) {
    const auto& band = bands[i % bands.size()];
    const float level = bandLevel(band.first, band.second);
    angles[i] = wrapDegrees((angularVelocity * level) * dt + angles[i]);
    const float target = (maxRatio - minRatio) * level + minRatio;
    ratios[i] = (target - ratios[i]) * easing + ratios[i];
  }
}

void Triangles::draw() {
  cinder::gl::scale(cinder::Vec3f(size, size, 1.0f));
  KIT_ASSERT(colorCount > 0 && colorCount <= colors.size());
  for (size_t i = 0; i < angles.size(); ++i) {
    const float r = ratios[i];
    cinder::gl::pushModelView();
    cinder::gl::rotate(cinder::Vec3f(0.0f, 0.0f, angles[i]));
    const cinder::ColorA& color = colors[i % colorCount];
    glColor4f(color.r, color.g, color.b, color.a);
    cinder::gl::drawSolidTriangle(cinder::Vec2f(-r, -r), cinder::Vec2f(r, -r), cinder::Vec2f(0.0f, 1.0f));
    cinder::gl::popModelView();
  }
}

cinder::params::InterfaceGlRef Triangles::getParams() { return params; }
