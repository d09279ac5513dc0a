#pragma once
// The one waiting primitive of the layer. Every blocking wait (delay, mutex, deferred, state
// stream, channel) parks its thread here, so that cancelling the current job or reaching a
// deadline on the current clock wakes it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class Job;
class TimerClock;

// One per thread: a permit that unpark() grants and park() consumes.
class Parker {
 public:
  void park();
  void unpark();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool permit_ = false;
};

// The parked waiters of one object; guarded by that object's own mutex.
class WaitList {
 public:
  void add(const std::shared_ptr<Parker>& parker) { waiters_.push_back(parker); }
  void remove(const std::shared_ptr<Parker>& parker);
  void wakeAll();
  bool empty() const { return waiters_.empty(); }

 private:
  std::vector<std::shared_ptr<Parker>> waiters_;
};

// One wait of the current task. Build it BEFORE locking the object's mutex (it registers with
// the current job and clock, whose locks must never be taken inside an object's lock), then
// call until() with the lock held. Inside a non-cancellable section, or on a thread that runs
// no job, the wait is not cancellable.
class WaitScope {
 public:
  explicit WaitScope(std::optional<std::chrono::nanoseconds> deadline = std::nullopt);
  ~WaitScope();
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

  // Waits until pred() holds (true) or the deadline passes (false); throws CancellationError
  // when the current job is cancelled. `lock` is held whenever pred() runs and on return.
  template <class Pred>
  bool until(std::unique_lock<std::mutex>& lock, WaitList& list, Pred pred) {
    for (;;) {
      if (pred()) return true;
      throwIfCancelled();
      if (deadlinePassed()) return false;
      list.add(parker_);
      lock.unlock();
      parker_->park();
      lock.lock();
      list.remove(parker_);
    }
  }

  void throwIfCancelled() const;
  bool deadlinePassed() const;

 private:
  std::shared_ptr<Parker> parker_;
  std::shared_ptr<Job> job_;
  std::uint64_t hookId_ = 0;
  std::shared_ptr<TimerClock> clock_;
  std::optional<std::chrono::nanoseconds> deadline_;
  std::uint64_t timerId_ = 0;
};

}  // namespace platform
