#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vorla::runnerclient {

using SteadyClock = std::chrono::steady_clock;

// A cancellable context with a deadline, inherited by children: a child ends when its own
// deadline passes, when it is cancelled, or when its parent ends. Transfers and waits of the
// library poll it, so ending a context aborts the work that runs under it.
class Context {
 public:
  static std::shared_ptr<Context> background();
  static std::shared_ptr<Context> withTimeout(SteadyClock::duration timeout,
                                              std::shared_ptr<Context> parent = nullptr);

  void cancel();
  bool cancelled() const;
  bool done() const;
  // True when the context ended because a deadline (its own or an ancestor's) passed.
  bool deadlineExceeded() const;
  SteadyClock::time_point deadline() const;

  // Waits until `ready()` holds or the context ends or `until` passes; the predicate is
  // evaluated under `lock`. Returns the predicate's last value.
  template <typename Pred>
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyClock::time_point until,
                 Pred ready) const {
    using namespace std::chrono_literals;
    while (!ready()) {
      auto now = SteadyClock::now();
      if (done() || now >= until) return ready();
      auto slice = std::min({until, deadline(), now + 20ms});
      cv.wait_until(lock, slice);
    }
    return true;
  }

  Context(SteadyClock::time_point deadline, std::shared_ptr<Context> parent);

 private:
  SteadyClock::time_point deadline_;
  std::shared_ptr<Context> parent_;
  std::atomic<bool> cancelled_{false};
};

using ContextPtr = std::shared_ptr<Context>;

}  // namespace vorla::runnerclient
