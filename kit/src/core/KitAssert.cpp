// The failure path of KIT_ASSERT: one write to standard error, then abort.
#include "cinder/KitAssert.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace cinder::detail {

void assertionFailed(const char* condition, const char* file, int line, const char* function) noexcept {
  char text[1024];
  const int length =
      std::snprintf(text, sizeof(text), "%s:%d: %s: check failed: %s\n", file, line, function, condition);
  if (length > 0) {
    const size_t size =
        static_cast<size_t>(length) < sizeof(text) ? static_cast<size_t>(length) : sizeof(text) - 1;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, size);
  }
  std::abort();
}

}  // namespace cinder::detail
