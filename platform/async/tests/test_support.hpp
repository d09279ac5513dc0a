#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "platform/async/async.hpp"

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

// Counts events from any thread; a test waits for a number of them with a real-time bound.
class Counter {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  int count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  bool awaitCount(int count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return count_ >= count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int count_ = 0;
};

// Collects uncaught failures for the life of the fixture.
class UncaughtFailures {
 public:
  UncaughtFailures() {
    platform::setUncaughtFailureHandler([this](std::exception_ptr failure) {
      std::lock_guard lock(mutex_);
      messages_.push_back(platform::messageOf(failure).value_or("?"));
    });
  }
  ~UncaughtFailures() { platform::setUncaughtFailureHandler(nullptr); }
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};
}  // namespace asynctest
