#pragma once
// The one waiting primitive of the layer. Every blocking wait (delay, mutex, deferred, state
// stream, channel) parks its thread here, so that cancelling the current job or reaching a
// deadline on the current clock wakes it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

class Job;
class TimerClock;

// One per thread: a permit that unpark() grants and park() consumes.
class Parker {
 public:
  // `spin`: look for the permit for a few microseconds before sleeping.
  void park(bool spin = true);
  void unpark();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<bool> permit_{false};  // written under mutex_; read without it while spinning
};

// Hears when a thread is about to park inside a wait and when it goes on: a pool's worker
// installs its pool, which may then start a thread in place of the parked one.
class ParkObserver {
 public:
  virtual void parking() = 0;
  virtual void resumed() = 0;

 protected:
  ~ParkObserver() = default;
};

// The observer of the calling thread (null: none); the caller keeps it alive while installed.
void setThreadParkObserver(ParkObserver* observer);

// Marks a blocking call that does not wait through WaitScope (a poll on sockets, a blocking
// system call) as a park, so that the pool running it may start another thread meanwhile.
class BlockingSection {
 public:
  BlockingSection();
  ~BlockingSection();
  BlockingSection(const BlockingSection&) = delete;
  BlockingSection& operator=(const BlockingSection&) = delete;

 private:
  ParkObserver* observer_;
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
      park();
      lock.lock();
      list.remove(parker_);
    }
  }

  // As until(), over several objects at once, each with its own mutex and list: `held(i)` is
  // asked under object i's mutex (never two of them at a time) and the wait ends as soon as it
  // holds for one; returns that object's index, or nothing once the deadline passes.
  template <class Held>
  std::optional<std::size_t> untilAny(const std::vector<std::pair<std::mutex*, WaitList*>>& objects, Held held) {
    for (;;) {
      std::optional<std::size_t> found;
      std::size_t registered = 0;
      for (; registered < objects.size(); ++registered) {
        std::lock_guard lock(*objects[registered].first);
        if (held(registered)) {
          found = registered;
          break;
        }
        objects[registered].second->add(parker_);
      }
      // Any change after its object's check has woken this thread's parker, so parking here
      // misses none.
      if (!found && !cancelledOrLate()) park(false);
      for (std::size_t i = 0; i < registered; ++i) {
        std::lock_guard lock(*objects[i].first);
        objects[i].second->remove(parker_);
      }
      if (found) return found;
      throwIfCancelled();
      if (deadlinePassed()) return std::nullopt;
    }
  }

  void throwIfCancelled() const;
  bool deadlinePassed() const;

 private:
  void park(bool spin = true);
  bool cancelledOrLate() const;

  std::shared_ptr<Parker> parker_;
  std::shared_ptr<Job> job_;
  std::uint64_t hookId_ = 0;
  std::shared_ptr<TimerClock> clock_;
  std::optional<std::chrono::nanoseconds> deadline_;
  std::uint64_t timerId_ = 0;
};

}  // namespace platform
