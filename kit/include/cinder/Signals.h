// A minimal signal: handlers connected in order and called in that order, until one says stop.
// Not locked: connect and emit on one thread (the main thread for the window's signals).
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace cinder::signals {

template <typename Signature>
class Signal;

template <typename... Args>
class Signal<void(Args...)> {
 public:
  using Handler = std::function<void(Args...)>;

  void connect(Handler h) { mHandlers.push_back(std::move(h)); }

  // Calls the handlers in order; stops after the first for which stop() returns true.
  template <typename StopPredicate>
  void emitUntil(StopPredicate stop, Args... args) {
    for (auto& h : mHandlers) {
      h(args...);
      if (stop()) return;
    }
  }

 private:
  std::vector<Handler> mHandlers;
};

}  // namespace cinder::signals
