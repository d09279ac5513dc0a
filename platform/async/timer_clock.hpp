#pragma once
// Clocks that can wake sleepers: the system one (a timer thread) and a virtual one that tests
// advance by hand, so that delays, debounces and time limits run without real sleeping.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/time/clock.hpp"

namespace platform {

class TimerClock : public MonotonicClock {
 public:
  using Callback = std::function<void()>;
  // Runs `callback` once, on some thread, when now() reaches `deadline`. The id cancels it.
  // Callbacks must be short and must not block: they wake waiters.
  virtual std::uint64_t schedule(std::chrono::nanoseconds deadline, Callback callback) = 0;
  // Forgets a timer that has not fired yet; a timer that is firing may still run.
  virtual void cancelTimer(std::uint64_t id) = 0;
};

namespace detail {
// Pending timers by deadline (equal deadlines in scheduling order), with an index by id so that
// cancelling one costs no scan. Not synchronised: its clock's lock guards it.
class TimerQueue {
 public:
  using Callback = TimerClock::Callback;
  std::uint64_t add(std::chrono::nanoseconds deadline, Callback callback);
  // False when the timer has fired or was cancelled already.
  bool remove(std::uint64_t id);
  std::optional<std::chrono::nanoseconds> firstDeadline() const;
  bool hasDeadline(std::chrono::nanoseconds deadline) const;
  // Takes out the earliest timer's callback; the queue must not be empty.
  Callback popFirst();
  std::size_t size() const { return timers_.size(); }
  bool empty() const { return timers_.empty(); }

 private:
  std::uint64_t nextId_ = 1;
  std::map<std::pair<std::chrono::nanoseconds, std::uint64_t>, Callback> timers_;
  std::unordered_map<std::uint64_t, std::chrono::nanoseconds> deadlines_;
};
}  // namespace detail

// Wall-independent real time, one timer thread for the process.
std::shared_ptr<TimerClock> systemTimerClock();

namespace detail {
// No timer of the system clock is pending or firing (true when it was never made).
bool systemTimerClockIdle();
}  // namespace detail

// Virtual time for tests: stands still until advanced; advancing runs every timer due, in
// deadline order, on the advancing thread.
class VirtualClock final : public TimerClock {
 public:
  std::chrono::nanoseconds now() const override;
  std::uint64_t schedule(std::chrono::nanoseconds deadline, Callback callback) override;
  void cancelTimer(std::uint64_t id) override;

  void advanceBy(std::chrono::nanoseconds by);
  void advanceTo(std::chrono::nanoseconds to);
  // Runs the timers due at the current time (e.g. a zero delay).
  void runCurrent() { advanceBy(std::chrono::nanoseconds::zero()); }
  std::size_t pendingTimers() const;
  // Blocks (in real time, at most `bound`) until at least `count` timers are pending: lets a
  // test advance time only once the tasks under test have reached their waits.
  bool awaitPendingTimers(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  // The same for at most `count` pending timers: lets a test see a wait cancelled.
  bool awaitPendingTimersAtMost(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  // The same until a timer due at exactly `deadline` is pending: lets a test wait for one wait
  // among others (time stands still, so a delay started now is due at now() + its length).
  bool awaitTimerDueAt(std::chrono::nanoseconds deadline, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::chrono::nanoseconds now_{0};
  detail::TimerQueue timers_;
};

}  // namespace platform
