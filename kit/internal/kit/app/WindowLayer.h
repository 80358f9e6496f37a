// Kit-internal: what the panels' model needs of the window layer, free of any library type.
// Main thread only.
#pragma once

#include <cstdint>

#include "cinder/Vector.h"

namespace cinder::app::detail {

// Increments once per presented frame, across sessions; lets per-frame caches know a new frame
// began.
uint64_t presentedFrameCount();

// The last pointer position the window was told of, in window pixels; (0, 0) before any.
Vec2i lastPointerPosition();

}  // namespace cinder::app::detail
