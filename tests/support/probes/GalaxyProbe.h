// Test and benchmark access to the galaxy's fields and inner steps (Galaxy befriends this struct).
#pragma once

#include "Galaxy.h"

// Gives tests references to a Galaxy's private fields, so a test can read them or overwrite them
// in place. maxStars, mesh and shader are read-only, and updateAttributes runs the galaxy's own
// step. The probe holds only a reference, so the galaxy must outlive it.
struct GalaxyProbe {
  Galaxy& galaxy;

  cinder::Vec3f& rotation() { return galaxy.rotation; }
  float& angularVelocity() { return galaxy.angularVelocity; }
  int32_t& starCount() { return galaxy.starCount; }
  float& minGalaxyRadius() { return galaxy.minGalaxyRadius; }
  float& maxGalaxyRadius() { return galaxy.maxGalaxyRadius; }
  float& minStarRadius() { return galaxy.minStarRadius; }
  float& maxStarRadius() { return galaxy.maxStarRadius; }
  float& minSaturation() { return galaxy.minSaturation; }
  float& maxSaturation() { return galaxy.maxSaturation; }
  float& minBrightness() { return galaxy.minBrightness; }
  float& maxBrightness() { return galaxy.maxBrightness; }
  uint32_t maxStars() const { return galaxy.maxStars; }
  const cinder::gl::VboMeshRef& mesh() const { return galaxy.mesh; }
  const cinder::gl::GlslProgRef& shader() const { return galaxy.shader; }
  void updateAttributes() { galaxy.updateAttributes(); }
};
