#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace asynctest {
// Polls a condition with a real-time bound; for conditions no stream announces (thread counts).
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}
}  // namespace asynctest
