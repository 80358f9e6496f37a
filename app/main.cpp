// Entry point: the application object, an OpenGL renderer asking for 16-sample multisampling,
// and the kit's launcher.
#include <memory>

#include "VelmoApp.h"

int main(int argc, char* argv[]) {
  auto* app = new VelmoApp;  // the launcher destroys it after its loop
  auto renderer = std::make_shared<cinder::app::RendererGl>(cinder::app::RendererGl::AA_MSAA_16);
  return cinder::app::AppBasic::executeLaunch(app, renderer, "VelmoApp", argc, argv);
}
