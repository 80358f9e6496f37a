// The galaxy with a real window and GL context: the star field as uploaded, the attributes as
// streamed, sprites read back from the screen, the GL state it leaves, and where its program's
// attributes land.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GalaxyProbe.h"
#include "TestWindow.h"
#include "cinder/gl/GlslProg.h"
#include "cinder/gl/gl.h"

namespace {

using cinder::Vec3f;
using velmo::testing::TestWindow;

class GalaxyGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { window = new TestWindow(1920, 1080); }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }

  template <typename T>
  static std::vector<T> readBuffer(GLuint buffer, size_t count) {
    std::vector<T> data(count);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(T)), data.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return data;
  }

  // Draws the scene as the shell does: window matrices, black, origin at the window centre.
  static void drawFrame(Galaxy& galaxy) {
    window->beginFrame();
    cinder::gl::pushModelView();
    cinder::gl::translate(cinder::Vec2f(960.0f, 540.0f));
    galaxy.draw();
    cinder::gl::popModelView();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  static TestWindow* window;
};

TestWindow* GalaxyGl::window = nullptr;

uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

uint64_t fnv1a64(const void* data, size_t bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < bytes; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001B3ull;
  return hash;
}

// Pinned by tests/scenes/star_field_reference.py, an independent MT19937 and float computation.
constexpr uint64_t kStarFieldHash = 0xa1a78bd1f467ea28ull;
struct PinnedStar {
  size_t index;
  uint32_t x, y, z;
};
constexpr PinnedStar kPinnedStars[] = {
    {0, 0xbb9b9c93, 0x3bc6bcf1, 0x3be36551},
    {1, 0xbd3df717, 0x3d00e268, 0x3cb0cf39},
    {49999, 0xbb7fde98, 0xbc402b30, 0xbb84d1ab},
};

void expectReferenceField(const std::vector<Vec3f>& positions) {
  ASSERT_EQ(positions.size(), 50000u);
  for (const PinnedStar& star : kPinnedStars) {
    SCOPED_TRACE(star.index);
    EXPECT_EQ(bitsOf(positions[star.index].x), star.x);
    EXPECT_EQ(bitsOf(positions[star.index].y), star.y);
    EXPECT_EQ(bitsOf(positions[star.index].z), star.z);
  }
  EXPECT_EQ(fnv1a64(positions.data(), positions.size() * sizeof(Vec3f)), kStarFieldHash);
}

TEST_F(GalaxyGl, StarFieldIsTheReferenceOnEveryConstruction) {
  std::vector<float> spectrum(1024, 0.0f);
  Galaxy first(&spectrum, nullptr), second(&spectrum, nullptr);
  first.setup();
  second.setup();
  const GLuint firstBuffer = GalaxyProbe{first}.mesh()->getStaticVbo();
  const GLuint secondBuffer = GalaxyProbe{second}.mesh()->getStaticVbo();
  expectReferenceField(readBuffer<Vec3f>(firstBuffer, 50000));
  expectReferenceField(readBuffer<Vec3f>(secondBuffer, 50000));
}

TEST_F(GalaxyGl, AttributesFollowTheirBinEveryFrame) {
  std::vector<float> spectrum(1024);
  for (size_t i = 0; i < spectrum.size(); ++i) spectrum[i] = static_cast<float>(i + 1) / 2048.0f;
  Galaxy galaxy(&spectrum, nullptr);
  galaxy.setup();
  GalaxyProbe probe{galaxy};
  const cinder::gl::VboMeshRef& mesh = probe.mesh();
  const size_t hueAt = mesh->getCustomFloatOffset(0), magnitudeAt = mesh->getCustomFloatOffset(1);

  // Generation writes the hues before any frame.
  const std::vector<float> generated = readBuffer<float>(mesh->getDynamicVbo(), 2 * 50000);
  EXPECT_EQ(generated[hueAt + 0], 0.0f);
  EXPECT_EQ(generated[hueAt + 1023], 0.9990234375f);
  EXPECT_EQ(generated[hueAt + 1024], 0.0f);

  probe.updateAttributes();
  const std::vector<float> streamed = readBuffer<float>(mesh->getDynamicVbo(), 2 * 50000);
  EXPECT_EQ(streamed[hueAt + 0], 0.0f);
  EXPECT_EQ(streamed[hueAt + 1023], 0.9990234375f);
  EXPECT_EQ(streamed[hueAt + 1024], 0.0f);
  size_t wrong = 0;
  for (size_t i = 0; i < 50000; ++i) {
    const size_t bin = i % 1024;
    if (streamed[hueAt + i] != static_cast<float>(bin) / 1024.0f ||
        streamed[magnitudeAt + i] != spectrum[bin])
      ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  // Orphaning the dynamic buffer leaves the static positions alone.
  expectReferenceField(readBuffer<Vec3f>(mesh->getStaticVbo(), 50000));

  // With no bins nothing is mapped: the attributes keep what was last written.
  spectrum.clear();
  probe.updateAttributes();
  EXPECT_EQ(readBuffer<float>(mesh->getDynamicVbo(), 2 * 50000), streamed);
}

// A sprite as the star program draws it over black with additive blending: a disc of the given
// width centred at window point (cx, cy), pixel value 255 * colour * (1 - d)^3, d = 2 r / width.
struct SpriteModel {
  float cx, cy, width;
  float r, g, b;

  float alphaAt(int px, int py) const {
    const float dx = static_cast<float>(px) + 0.5f - cx, dy = static_cast<float>(py) + 0.5f - cy;
    const float d = 2.0f * std::sqrt(dx * dx + dy * dy) / width;
    return d > 1.0f ? 0.0f : (1.0f - d) * (1.0f - d) * (1.0f - d);
  }
};

// Largest difference, in 8-bit levels, between the screen and the model around the sprite.
int worstDifference(const TestWindow& window, const SpriteModel& model) {
  const std::vector<uint8_t> rgba = window.readAll();
  const int half = static_cast<int>(model.width / 2.0f) + 3;
  int worst = 0;
  for (int py = static_cast<int>(model.cy) - half; py <= static_cast<int>(model.cy) + half; ++py) {
    for (int px = static_cast<int>(model.cx) - half; px <= static_cast<int>(model.cx) + half; ++px) {
      const float alpha = model.alphaAt(px, py);
      const float expected[] = {255.0f * model.r * alpha, 255.0f * model.g * alpha, 255.0f * model.b * alpha};
      const uint8_t* pixel = &rgba[(static_cast<size_t>(py) * window.width() + px) * 4];
      for (int c = 0; c < 3; ++c) {
        const int difference = static_cast<int>(std::lround(std::fabs(pixel[c] - expected[c])));
        worst = std::max(worst, difference);
      }
    }
  }
  return worst;
}

// A galaxy set up and current, with its first stars moved to chosen places (model units,
// scaled by the galaxy factor `scale`) and every other star at the centre.
class GalaxySprites : public GalaxyGl {
 protected:
  void SetUp() override {
    galaxy = std::make_unique<Galaxy>(&spectrum, nullptr);
    galaxy->setup();
    galaxy->activate();
  }
  void TearDown() override { galaxy->deactivate(); }

  void placeStars(float scale, const std::vector<Vec3f>& first) {
    GalaxyProbe probe{*galaxy};
    probe.minGalaxyRadius() = scale;
    probe.maxGalaxyRadius() = scale;
    std::vector<Vec3f> positions(probe.maxStars(), Vec3f(0, 0, 0));
    std::copy(first.begin(), first.end(), positions.begin());
    probe.mesh()->bufferPositions(positions);
  }

  void expectSprite(const SpriteModel& model, const std::string& name) {
    const int worst = worstDifference(*window, model);
    EXPECT_LE(worst, 2) << name << ": picture kept as " << name << ".ppm";
    if (worst > 2) window->savePpm(name + ".ppm");
  }

  std::vector<float> spectrum = std::vector<float>(1024, 0.0f);
  std::unique_ptr<Galaxy> galaxy;
};

TEST_F(GalaxySprites, LoudAndSilentStarsMatchTheSpriteModel) {
  GalaxyProbe{*galaxy}.starCount() = 1;
  placeStars(200.0f, {Vec3f(2.0f, 0.5f, 0.0f)});  // 400 px right of the centre, 100 down

  // Bin 0 at full level: 75 px wide, hue 0 at saturation 0.8 and value 0.7 (red 0.7, green and
  // blue 0.7 * (1 - 0.8)), pulled 15 % of the way to the centre.
  spectrum[0] = 1.0f;
  drawFrame(*galaxy);
  expectSprite({960.0f + 340.0f, 540.0f + 85.0f, 75.0f, 0.7f, 0.14f, 0.14f}, "galaxy_loud_star");

  // A silent bin: 5 px wide, grey 0.25, where it was generated.
  spectrum[0] = 0.0f;
  drawFrame(*galaxy);
  expectSprite({960.0f + 400.0f, 540.0f + 100.0f, 5.0f, 0.25f, 0.25f, 0.25f}, "galaxy_silent_star");
}

TEST_F(GalaxySprites, AlphaProfileOfOneSprite) {
  // A white sprite 200 px wide centred on pixel (960, 540), so that pixel k to the right lies
  // at d = k / 100.
  GalaxyProbe probe{*galaxy};
  probe.starCount() = 1;
  probe.minStarRadius() = 200.0f;
  probe.minBrightness() = 1.0f;
  placeStars(1.0f, {Vec3f(0.5f, 0.5f, 0.0f)});
  drawFrame(*galaxy);
  const auto level = [](int x, int y) { return static_cast<int>(window->pixel(x, y)[0]); };
  EXPECT_NEAR(level(960, 540), 255, 1);  // centre: alpha 1
  EXPECT_NEAR(level(1010, 540), 32, 1);  // halfway to the edge: alpha 0.125
  EXPECT_NEAR(level(960, 590), 32, 1);
  EXPECT_EQ(level(1060, 540), 0);           // at the edge: alpha 0
  EXPECT_EQ(level(960 + 90, 540 + 90), 0);  // a corner

  // Without blending alpha no longer hides anything: the rim shows, the corners stay discarded.
  glDisable(GL_BLEND);
  drawFrame(*galaxy);
  EXPECT_EQ(level(960 + 99, 540), 255);       // d = 0.99, inside
  EXPECT_EQ(level(960 + 70, 540 + 70), 255);  // d = 0.99 on the diagonal
  EXPECT_EQ(level(960 + 90, 540 + 90), 0);    // d = 1.27: discarded
  EXPECT_EQ(level(960 + 99, 540 + 99), 0);
}

TEST_F(GalaxySprites, OnlyStarCountVerticesAreDrawn) {
  placeStars(200.0f, {Vec3f(2.0f, 0.5f, 0.0f), Vec3f(-2.0f, -0.5f, 0.0f)});
  GalaxyProbe probe{*galaxy};
  probe.starCount() = 1;
  drawFrame(*galaxy);
  EXPECT_GT(window->pixel(1360, 640)[0], 10);
  EXPECT_EQ(window->pixel(560, 440)[0], 0);

  probe.starCount() = 2;
  drawFrame(*galaxy);
  EXPECT_GT(window->pixel(560, 440)[0], 10);
}

TEST_F(GalaxySprites, OnlyTheMeanOfTheGalaxyRadiiCounts) {
  // The generated field at the default star count, half the bins loud.
  for (size_t i = 0; i < spectrum.size(); i += 2) spectrum[i] = 1.0f;
  GalaxyProbe probe{*galaxy};
  probe.minGalaxyRadius() = 200.0f;
  probe.maxGalaxyRadius() = 3000.0f;
  drawFrame(*galaxy);
  const std::vector<uint8_t> before = window->readAll();
  probe.minGalaxyRadius() = 3000.0f;
  probe.maxGalaxyRadius() = 200.0f;
  drawFrame(*galaxy);
  EXPECT_TRUE(window->readAll() == before);
  size_t lit = 0;
  for (size_t i = 0; i < before.size(); i += 4) lit += before[i] != 0;
  EXPECT_GT(lit, 100000u);
}

TEST_F(GalaxyGl, ActivateSetsSpritesAndAdditiveBlendingDeactivateClearsThem) {
  std::vector<float> spectrum(1024, 0.0f);
  Galaxy galaxy(&spectrum, nullptr);
  const auto expectState = [](bool on) {
    EXPECT_EQ(glIsEnabled(GL_BLEND), on ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_POINT_SPRITE), on ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE), on ? GL_TRUE : GL_FALSE);
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);  // the factors stay after deactivate
    EXPECT_EQ(destination, GL_ONE);
  };
  galaxy.activate();
  expectState(true);
  galaxy.activate();
  expectState(true);
  galaxy.deactivate();
  expectState(false);
  galaxy.activate();
  expectState(true);
  galaxy.deactivate();
}

TEST_F(GalaxyGl, StarProgramKeepsItsAttributesOffGlVertex) {
  std::vector<float> spectrum(1024, 0.0f);
  Galaxy galaxy(&spectrum, nullptr);
  galaxy.setup();
  const cinder::gl::GlslProgRef& shader = GalaxyProbe{galaxy}.shader();
  const GLint hue = shader->getAttribLocation("a_hue"), magnitude = shader->getAttribLocation("a_magnitude");
  EXPECT_GT(hue, 0);
  EXPECT_GT(magnitude, 0);
  EXPECT_NE(hue, magnitude);
}

}  // namespace
