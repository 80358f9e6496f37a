// Checks of invariants that only a programming error can break (a node used before it belongs
// to a context, a mesh written past its end), in the kit and in the program alike. They stay on
// in every build type: NDEBUG does not remove them, so the builds that CI tests are the builds
// that check. A failed check writes the place and the condition to standard error in one piece
// and aborts the process; it never throws. What the outside world can do wrong (a bad file, a
// missing device) is reported with exceptions instead.
//
// Any thread, the render thread included: a failure allocates nothing before it aborts. Each
// check costs one branch; none is placed in a per-sample loop.
#pragma once

namespace cinder::detail {
[[noreturn]] void assertionFailed(const char* condition, const char* file, int line,
                                  const char* function) noexcept;
}  // namespace cinder::detail

// KIT_ASSERT(condition), or KIT_ASSERT(condition && "why it must hold").
#define KIT_ASSERT(condition)         \
  ((condition) ? static_cast<void>(0) \
               : ::cinder::detail::assertionFailed(#condition, __FILE__, __LINE__, __func__))
