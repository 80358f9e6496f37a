// Waiting for what a test needs, with a deadline: the condition is polled until it holds or the
// time is up, and the caller's assertions then say what was last seen. Main thread.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace velmo::testing {

// Calls `seen` until it returns true (then true) or until `limit` of real time has passed (then
// false), waiting `poll` between calls.
inline bool waitUntil(const std::function<bool()>& seen, std::chrono::milliseconds limit,
                      std::chrono::microseconds poll = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!seen()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace velmo::testing
