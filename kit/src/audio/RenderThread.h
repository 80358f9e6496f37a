// Which thread is the render thread: a flag of the calling thread, set for the duration of each
// device callback, so that checks of the render thread's contract (no allocation, no lock but the
// context's) can tell its calls from everyone else's. Internal to the kit; tests reach it through
// the kit's source directory. Any thread; reading the flag is a thread-local load.
#pragma once

namespace cinder::audio::detail {

bool isRenderThread();  // true while the calling thread is inside the device's render callback

// Marks the calling thread as the render thread for the scope's lifetime (the device callback
// does this; checks use it to prove that their hooks see what they count). Not nested.
class RenderThreadScope {
 public:
  RenderThreadScope();
  ~RenderThreadScope();
  RenderThreadScope(const RenderThreadScope&) = delete;
  RenderThreadScope& operator=(const RenderThreadScope&) = delete;
};

}  // namespace cinder::audio::detail
