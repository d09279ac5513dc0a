#pragma once
// What the flow tests share: a bounded wait on a state stream and a one-shot gate that a
// blocking hook parks in while the test acts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"

namespace vorla::flowcoordinator::testing {

using namespace std::chrono_literals;

// The value once it satisfies `pred`; TimeoutError after ten seconds.
template <class T, class Pred>
T awaitValue(const platform::StateStream<T>& stream, Pred pred) {
  return platform::withTimeout(10s, [&] { return stream.waitUntil(pred); });
}

// A hook calls pass() once: it tells the test it has arrived, then waits until the test opens.
// Open it before joining the thread that passes it: no ASSERT in between.
class Gate {
 public:
  ~Gate() { open(); }

  void pass() {
    arrived_.set_value();
    opened_.wait();
  }
  // True when a hook arrived within ten seconds.
  bool awaitArrival() { return arrivedFuture_.wait_for(10s) == std::future_status::ready; }
  void open() {
    if (isOpen_.exchange(true)) return;
    open_.set_value();
  }

 private:
  std::atomic<bool> isOpen_{false};
  std::promise<void> arrived_;
  std::future<void> arrivedFuture_ = arrived_.get_future();
  std::promise<void> open_;
  std::shared_future<void> opened_ = open_.get_future().share();
};

}  // namespace vorla::flowcoordinator::testing
