// The OpenGL renderer request: a double-buffered compatibility context with a 16-bit depth
// buffer and a multisampling level. When the display offers no pixel format with the requested
// samples, the window is created with the next lower level, down to none.
//
// Main thread only. Made before the launch and shared with the window layer, which records the
// level the display granted once the window exists.
#pragma once

#include <memory>

namespace cinder::app {

namespace detail {
struct RendererAccess;
}

class RendererGl {
 public:
  enum AntiAliasing { AA_NONE = 0, AA_MSAA_2, AA_MSAA_4, AA_MSAA_6, AA_MSAA_8, AA_MSAA_16, AA_MSAA_32 };

  explicit RendererGl(AntiAliasing antiAliasing = AA_MSAA_16) : mAntiAliasing(antiAliasing) {}

  AntiAliasing getAntiAliasing() const { return mAntiAliasing; }  // the requested level
  static int samplesForLevel(AntiAliasing level);                 // 0, 2, 4, 6, 8, 16, 32 samples

  // The level the display gave, once the window exists; AA_NONE before.
  AntiAliasing getGrantedAntiAliasing() const { return mGranted; }

 private:
  friend struct detail::RendererAccess;  // the window layer records the granted level
  AntiAliasing mAntiAliasing;
  AntiAliasing mGranted = AA_NONE;
};

using RendererGlRef = std::shared_ptr<RendererGl>;

}  // namespace cinder::app
