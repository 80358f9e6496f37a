// The galaxy scene: a fixed star field, recoloured from the spectrum every frame and turned by
// the low band. Draws through the kit's GL helpers, mesh and program; main thread only.
#include "Galaxy.h"

#include <algorithm>
#include <cmath>

#include "Angles.h"
#include "Resources.h"
#include "cinder/app/AppBasic.h"
#include "cinder/gl/gl.h"

using namespace cinder;

Galaxy::Galaxy(std::vector<float>* spectrum_, audio::MonitorSpectralNodeRef monitor_)
    : Visualizer(std::move(monitor_), spectrum_),
      maxStars(50000),
      rng(kSceneSeed),
      dist(0.0f, 1.0f),
      rotation(0, 0, 0) {}

void Galaxy::setup() {
  // The fragment source is asked for first, so with both missing the error names its resource.
  const DataSourceRef fragmentSource = app::loadResource(RES_STARS_FRAG);
  const DataSourceRef vertexSource = app::loadResource(RES_STARS_VERT);
  shader = gl::GlslProg::create(vertexSource, fragmentSource);

  starCount = 10000;
  minGalaxyRadius = 200.0f;
  maxGalaxyRadius = 15000.0f;
  minStarRadius = 5.0f;
  maxStarRadius = 75.0f;
  minSaturation = 0.0f;
  maxSaturation = 0.8f;
  minBrightness = 0.25f;
  maxBrightness = 0.7f;
  angularVelocity = 10.0f;

  buildParams();
  createMesh();  // needs the program's attribute locations
}

void Galaxy::activate() {
  glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
  glEnable(GL_POINT_SPRITE);
  gl::enableAdditiveBlending();
}

void Galaxy::deactivate() {
  glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
  glDisable(GL_POINT_SPRITE);
  gl::disableAdditiveBlending();
}

void Galaxy::update(float dt) {
  const float level = bandLevel(bands[0].first, bands[0].second);
  // The level term is added per update, not per second: the music's spin grows with the frame rate.
  const float d = angularVelocity * level + angularVelocity * dt;
  rotation.y = rotation.y + d;
  rotation.x = rotation.x + d * 0.2f;
  rotation.y = wrapDegrees(rotation.y);
  rotation.x = wrapDegrees(rotation.x);
}

void Galaxy::draw() {
  updateAttributes();

  gl::pushModelView();
  const float s = (maxGalaxyRadius + minGalaxyRadius) * 0.5f;
  gl::scale(Vec3f(s, s, s));
  gl::rotate(rotation);

  shader->bind();
  shader->uniform("u_minStarRadius", minStarRadius);
  shader->uniform("u_maxStarRadius", maxStarRadius);
  shader->uniform("u_minStarColorSaturation", minSaturation);
  shader->uniform("u_maxStarColorSaturation", maxSaturation);
  shader->uniform("u_minStarColorValue", minBrightness);
  shader->uniform("u_maxStarColorValue", maxBrightness);

  mesh->bindAllData();
  mesh->drawRange(0, static_cast<size_t>(starCount));

  gl::GlslProg::unbind();
  gl::popModelView();
}

params::InterfaceGlRef Galaxy::getParams() { return params; }

void Galaxy::buildParams() {
  if (params) return;
  params = params::InterfaceGl::create("Stars", kPanelSize, kPanelColor);

  params->addParam("Star Count", &starCount, starCountOptions(maxStars), false);
  addFloatParam(*params, "Min Galaxy Radius", &minGalaxyRadius, "min=10.0 max=100000.0 step=50.0");
  addFloatParam(*params, "Max Galaxy Radius", &maxGalaxyRadius, "min=10.0 max=100000.0 step=50.0");
  addFloatParam(*params, "Minimum Radius", &minStarRadius, "min=1.0 max=1000.0 step=1.0 keyIncr=q keyDecr=a");
  addFloatParam(*params, "Maximum Radius", &maxStarRadius, "min=1.0 max=1000.0 step=1.0 keyIncr=w keyDecr=s");
  addFloatParam(*params, "Minimum Saturation", &minSaturation,
                "min=0.0 max=1.0 step=0.05 keyIncr=i keyDecr=k");
  addFloatParam(*params, "Maximum Saturation", &maxSaturation,
                "min=0.0 max=1.0 step=0.05 keyIncr=o keyDecr=l");
  addFloatParam(*params, "Minimum Brightness", &minBrightness,
                "min=0.0 max=1.0 step=0.05 keyIncr=z keyDecr=h");
  addFloatParam(*params, "Maximum Brightness", &maxBrightness,
                "min=0.0 max=1.0 step=0.05 keyIncr=u keyDecr=j");
  // Spelt as users have always seen it on this panel.
  addFloatParam(*params, "Angular Velcity", &angularVelocity, "min=0.0 max=100.0 step=0.05");
}

std::string Galaxy::starCountOptions(uint32_t maxStars) {
  return "min=1 max=" + std::to_string(maxStars) + " step=1000";
}

void Galaxy::createMesh() {
  gl::VboMesh::Layout layout;
  layout.indices = gl::VboMesh::Storage::STATIC;
  layout.positions = gl::VboMesh::Storage::STATIC;
  layout.customFloats = 2;  // 0: hue, 1: magnitude
  mesh = gl::VboMesh::create(maxStars, maxStars, layout, GL_POINTS);

  std::vector<uint32_t> indices(maxStars);
  for (uint32_t i = 0; i < maxStars; ++i) indices[i] = i;

  shader->bind();
  mesh->setCustomDynamicLocation(0, shader->getAttribLocation("a_hue"));
  mesh->setCustomDynamicLocation(1, shader->getAttribLocation("a_magnitude"));
  gl::GlslProg::unbind();

  mesh->bufferIndices(indices);
  generateStars();
}

void Galaxy::generateStars() {
  gl::VboMesh::VertexIter iter = mesh->mapVertexBuffer();
  std::vector<Vec3f> positions;
  positions.reserve(maxStars);

  // With no bins yet every hue starts at 0; the first draw writes the real ones.
  buildBinHues();
  const auto n = static_cast<uint32_t>(binHues.size());
  for (uint32_t i = 0; i < maxStars; ++i) {
    const float r1 = dist(rng);
    const float r2 = dist(rng);
    const float theta = dist(rng) * 6.2831855f;
    const float z = dist(rng) * 2.0f - 1.0f;
    const float s = static_cast<float>(std::sqrt(static_cast<double>(1.0f - z * z)));
    const float x = static_cast<float>(std::cos(static_cast<double>(theta))) * s;
    const float y = static_cast<float>(std::sin(static_cast<double>(theta))) * s;
    positions.push_back(Vec3f(x * r2 * r1 * 0.25f, y * r2 * r1 * 0.25f, z * r2 * r1 * 0.25f));

    iter.setCustomFloat(0, n ? binHues[i % n] : 0.0f);
    ++iter;
  }

  mesh->bufferPositions(positions);
}  // the list goes first, then the iterator, which ends the mapping

void Galaxy::buildBinHues() {
  const auto n = static_cast<uint32_t>(spectrum->size());
  const auto binCount = static_cast<float>(n);
  binHues.resize(n);
  for (uint32_t bin = 0; bin < n; ++bin) binHues[bin] = static_cast<float>(bin) / binCount;
}

void Galaxy::updateAttributes() {
  const std::vector<float>& bins = *spectrum;
  if (bins.empty()) return;
  if (binHues.size() != bins.size()) buildBinHues();  // its length changed since the mesh was built

  // Vertex i takes bin i mod n: the vertices are written in runs of n, each attribute of a run as
  // one copy. Mapping orphans the buffer, so the constant hues are written again every frame.
  const auto n = static_cast<uint32_t>(bins.size());
  gl::VboMesh::VertexIter iter = mesh->mapVertexBuffer();
  for (uint32_t first = 0; first < maxStars; first += n) {
    const uint32_t run = std::min(n, maxStars - first);
    iter.setCustomFloats(0, binHues.data(), run);
    iter.setCustomFloats(1, bins.data(), run);
    iter += run;
  }
}
