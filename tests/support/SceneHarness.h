// GL test support for the scenes: a test application that frames a scene the way the shell
// does (black clear, origin at the window centre), run through the kit's own window layer.
#pragma once

#include <memory>
#include <vector>

#include "Visualizer.h"
#include "cinder/app/AppBasic.h"
#include "cinder/app/testing/AppHarness.h"
#include "cinder/gl/gl.h"

namespace velmo::testing {

class SceneApp : public cinder::app::AppBasic {
 public:
  void draw() override {
    cinder::gl::setMatricesWindowPersp(getWindowWidth(), getWindowHeight());
    cinder::gl::clear(cinder::ColorA(0, 0, 0, 1));
    cinder::gl::pushModelView();
    cinder::gl::translate(cinder::Vec2f(getWindowWidth() / 2.0f, getWindowHeight() / 2.0f));
    if (scene) scene->draw();
    cinder::gl::popModelView();
  }

  Visualizer* scene = nullptr;
};

// A 1920 x 1080 window without multisampling, so that pixels are exact.
inline std::unique_ptr<cinder::app::testing::AppHarness> makeSceneHarness(SceneApp*& app) {
  app = new SceneApp;
  cinder::app::testing::AppHarnessOptions options;
  options.size = {1920, 1080};
  return std::make_unique<cinder::app::testing::AppHarness>(
      app, std::make_shared<cinder::app::RendererGl>(cinder::app::RendererGl::AA_NONE), "scenes", options);
}

}  // namespace velmo::testing
