// Panels drawn into a real window through the kit's own window layer: what shows, what the
// scenes' GL state does to them (nothing), and a value typed into a panel, as a user would.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "HookApp.h"
#include "TestWindow.h"
#include "cinder/app/KeyEvent.h"
#include "cinder/app/testing/AppHarness.h"
#include "cinder/gl/gl.h"
#include "cinder/params/Params.h"
#include "kit/params/PanelModel.h"

namespace {

using cinder::Vec2i;
using cinder::app::KeyEvent;
using cinder::app::testing::AppHarness;
using cinder::params::InterfaceGl;
using cinder::params::InterfaceGlRef;
using velmo::testing::HookApp;

constexpr int kWidth = 640, kHeight = 700;

class ParamsGl : public ::testing::Test {
 protected:
  ParamsGl()
      : harness(makeApp(), std::make_shared<cinder::app::RendererGl>(cinder::app::RendererGl::AA_NONE),
                "panels", windowSize()) {
    harness.movePointer(pointer.x, pointer.y);
    spectrum = InterfaceGl::create("Spectrum", Vec2i(225, 200));
    spectrum->addParam("Gain", &gain, "min=0.01 max=100000.0");
    stars = InterfaceGl::create("Stars", Vec2i(225, 200));
    stars->addParam("Star Count", &starCount, "min=1 max=50000 step=1000");
  }
  ~ParamsGl() override {
    spectrum.reset();
    stars.reset();
  }

  // An application that draws a frame as the shell does (window matrices, a black clear, then
  // the scene, then draw() once per panel) and counts the keys that reach it.
  HookApp* makeApp() {
    auto* app = new HookApp(std::make_shared<velmo::testing::Log>());
    app->onDraw = [this] {
      cinder::gl::setMatricesWindowPersp(kWidth, kHeight);
      cinder::gl::clear(cinder::ColorA(0, 0, 0, 1));
      scene();
      for (int i = 0; i < 4; ++i) stars->draw();
    };
    app->onKeyDown = [this](KeyEvent) { ++keysReachingApp; };
    return app;
  }
  static cinder::app::testing::AppHarnessOptions windowSize() {
    cinder::app::testing::AppHarnessOptions options;
    options.size = {kWidth, kHeight};
    return options;
  }

  void drawFrame(const std::function<void()>& drawScene = [] {}) {
    scene = drawScene;
    harness.updateAndDraw();
    scene = [] {};
  }
  void present() { harness.present(); }
  void frame() {
    drawFrame();
    present();
  }
  // The pointer to `pointer`, then the key pressed and released; true when a panel took it (it
  // did not reach the application).
  bool press(int32_t code, uint32_t modifiers = 0) {
    const int before = keysReachingApp;
    harness.movePointer(pointer.x, pointer.y);
    harness.sendKey(code, modifiers);
    return keysReachingApp == before;
  }
  // Text as the window system sends it to a focused text field.
  void type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    harness.pumpEvents();
  }
  // A left click on the window at `at`, with Ctrl held or not, then a frame: the button is down
  // in that frame and up from the next.
  void click(Vec2i at, bool ctrl = false) {
    pointer = at;
    harness.movePointer(at.x, at.y);
    SDL_SetModState(ctrl ? KMOD_LCTRL : KMOD_NONE);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = at.x;
    e.button.y = at.y;
    EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    harness.pumpEvents();
    frame();
    SDL_SetModState(KMOD_NONE);
  }
  cinder::app::Window* window() const { return harness.app().getWindow().get(); }
  bool isBlack(Vec2i at) const {
    const auto px = harness.pixel(at.x, at.y);
    return px[0] == 0 && px[1] == 0 && px[2] == 0;
  }
  std::vector<uint8_t> region(Vec2i min, Vec2i max) const {
    const std::vector<uint8_t> all = velmo::testing::readBackBuffer(kWidth, kHeight);
    std::vector<uint8_t> out;
    for (int y = min.y; y < max.y; ++y)
      out.insert(out.end(), all.begin() + (y * kWidth + min.x) * 4, all.begin() + (y * kWidth + max.x) * 4);
    return out;
  }
  void savePicture(const std::string& path) const {
    velmo::testing::saveBackBufferPpm(path, kWidth, kHeight);
  }
  cinder::params::detail::Param& starCountLine() {
    return cinder::params::detail::livePanels()[1]->params[0];
  }

  std::function<void()> scene = [] {};
  int keysReachingApp = 0;
  Vec2i pointer{600, 690};
  AppHarness harness;
  float gain = 10.0f;
  int32_t starCount = 10000;
  InterfaceGlRef spectrum, stars;
};

TEST_F(ParamsGl, EveryDrawCallDrawsAllVisiblePanelsAndNothingOfHiddenOnes) {
  const Vec2i insideSpectrum(200, 150), insideStars(200, 360), outside(400, 300);
  drawFrame();
  EXPECT_FALSE(isBlack(insideSpectrum));
  EXPECT_FALSE(isBlack(insideStars));
  EXPECT_TRUE(isBlack(outside));
  present();

  stars->hide();
  spectrum->draw();
  EXPECT_FALSE(isBlack(insideSpectrum));
  drawFrame();
  if (!isBlack(insideStars)) savePicture("ParamsGl_hidden.ppm");
  EXPECT_TRUE(isBlack(insideStars));
  EXPECT_FALSE(isBlack(insideSpectrum));
}

TEST_F(ParamsGl, ManyDrawCallsInAFrameBuildOneImGuiFrame) {
  frame();
  const int before = ImGui::GetFrameCount();
  drawFrame();
  EXPECT_EQ(ImGui::GetFrameCount(), before + 1);
  present();
}

// A scene's leftovers: additive blending, point sprites, a bound program and vertex buffer, a
// moved model-view matrix. The panels look the same, and the state is as the scene left it.
TEST_F(ParamsGl, PanelsLookTheSameOverEveryScenesStateAndLeaveItAlone) {
  const Vec2i min(0, 0), max(250, 440);
  frame();  // the panels' first frame decides which is in front
  drawFrame();
  const std::vector<uint8_t> plain = region(min, max);
  present();

  const char* vs = "void main() { gl_Position = ftransform(); }";
  const char* fs = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";
  const GLuint program = glCreateProgram();
  for (auto [kind, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
  }
  glLinkProgram(program);
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  const float points[] = {0.0f, 0.0f, 0.0f};
  float sceneModelView[16];
  drawFrame([&] {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_POINT_SPRITE);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glUseProgram(program);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof points, points, GL_DYNAMIC_DRAW);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(320.0f, 350.0f, 0.0f);
    glGetFloatv(GL_MODELVIEW_MATRIX, sceneModelView);
  });
  const std::vector<uint8_t> overScene = region(min, max);
  if (overScene != plain) savePicture("ParamsGl_overScene.ppm");
  EXPECT_TRUE(overScene == plain);

  GLint dst = 0, bound = 0, current = 0;
  glGetIntegerv(GL_BLEND_DST, &dst);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(dst, GL_ONE);
  EXPECT_TRUE(glIsEnabled(GL_BLEND) && glIsEnabled(GL_POINT_SPRITE));
  EXPECT_EQ(static_cast<GLuint>(bound), buffer);
  EXPECT_EQ(static_cast<GLuint>(current), program);
  float modelView[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  glUseProgram(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &buffer);
  glDeleteProgram(program);
  glDisable(GL_BLEND);
  glDisable(GL_POINT_SPRITE);
  glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
  EXPECT_TRUE(std::equal(modelView, modelView + 16, sceneModelView));
  present();
}

TEST_F(ParamsGl, ATypedValueAboveTheLimitIsHeldAtTheLimit) {
  frame();
  const cinder::params::detail::Rect line = starCountLine().line;
  ASSERT_LT(line.min.y, line.max.y) << "the line was drawn";
  pointer = Vec2i((line.min.x + line.max.x) / 2, (line.min.y + line.max.y) / 2);

  EXPECT_TRUE(press(KeyEvent::KEY_RETURN));  // opens the value for typing, within a frame or two
  for (int i = 0; i < 3 && !cinder::params::detail::backend::isTyping(window()); ++i) frame();
  ASSERT_TRUE(cinder::params::detail::backend::isTyping(window()));
  EXPECT_TRUE(press('6'));  // while typing, keys are the text field's, the application's 't' too
  EXPECT_TRUE(press('t'));
  type("60000");
  frame();
  EXPECT_TRUE(press(KeyEvent::KEY_RETURN));
  frame();
  frame();
  EXPECT_EQ(starCount, 50000);
  EXPECT_FALSE(cinder::params::detail::backend::isTyping(window()));
  EXPECT_FALSE(press('t'));
}

// A plain click on a value starts a drag and leaves keys to the panels; Ctrl+click and a double
// click open the value for typing from the frame of the click on, while the button is still down.
TEST_F(ParamsGl, CtrlClickAndDoubleClickOpenAValueForTypingAPlainClickDoesNot) {
  using cinder::params::detail::backend::isTyping;
  frame();
  const cinder::params::detail::Rect line = starCountLine().line;
  ASSERT_LT(line.min.y, line.max.y) << "the line was drawn";
  // Points on the value, left of its label, far enough apart that no two clicks make a double.
  const auto onValue = [&](int32_t dx) { return Vec2i(line.min.x + dx, (line.min.y + line.max.y) / 2); };

  click(onValue(15));
  EXPECT_FALSE(isTyping(window())) << "dragging";
  frame();
  EXPECT_FALSE(isTyping(window())) << "the drag ended with the button";

  click(onValue(35), true);
  EXPECT_TRUE(isTyping(window())) << "Ctrl+click, the button still down";
  frame();
  EXPECT_TRUE(isTyping(window())) << "Ctrl+click, the button up";
  EXPECT_TRUE(press(KeyEvent::KEY_ESCAPE));
  for (int i = 0; i < 3 && isTyping(window()); ++i) frame();
  EXPECT_FALSE(isTyping(window())) << "Escape closed the field";

  click(onValue(55));
  EXPECT_FALSE(isTyping(window())) << "one click of two";
  frame();
  click(onValue(55));
  EXPECT_TRUE(isTyping(window())) << "double click";
  EXPECT_EQ(starCount, 10000) << "no drag moved the value";
}

}  // namespace
