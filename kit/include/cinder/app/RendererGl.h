// The OpenGL renderer request: a double-buffered compatibility context with a 16-bit depth
// buffer and a multisampling level. When the display offers no pixel format with the requested
// samples, the window is created with the next lower level, down to none.
#pragma once

#include <memory>

namespace cinder::app {

class RendererGl {
 public:
  enum AntiAliasing { AA_NONE = 0, AA_MSAA_2, AA_MSAA_4, AA_MSAA_6, AA_MSAA_8, AA_MSAA_16, AA_MSAA_32 };

  explicit RendererGl(int antiAliasing = AA_MSAA_16) : mAntiAliasing(antiAliasing) {}

  int getAntiAliasing() const { return mAntiAliasing; }          // the requested level
  static int samplesForLevel(int level);                         // 0, 2, 4, 6, 8, 16, 32

  // Filled in by the window once created: the level that the display actually gave.
  int getGrantedAntiAliasing() const { return mGranted; }
  void setGrantedAntiAliasing(int level) { mGranted = level; }

 private:
  int mAntiAliasing;
  int mGranted = AA_NONE;
};

using RendererGlRef = std::shared_ptr<RendererGl>;

}  // namespace cinder::app
