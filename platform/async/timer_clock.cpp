#include "platform/async/timer_clock.hpp"

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/async/uncaught.hpp"
#include "platform/core/process_static.hpp"

namespace platform {

namespace detail {

std::uint64_t TimerQueue::add(std::chrono::nanoseconds deadline, Callback callback) {
  auto id = nextId_++;
  timers_.emplace(std::make_pair(deadline, id), std::move(callback));
  deadlines_.emplace(id, deadline);
  return id;
}

bool TimerQueue::remove(std::uint64_t id) {
  auto found = deadlines_.find(id);
  if (found == deadlines_.end()) return false;
  timers_.erase(std::make_pair(found->second, id));
  deadlines_.erase(found);
  return true;
}

std::optional<std::chrono::nanoseconds> TimerQueue::firstDeadline() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

bool TimerQueue::hasDeadline(std::chrono::nanoseconds deadline) const {
  const auto found = timers_.lower_bound(std::make_pair(deadline, std::uint64_t{0}));
  return found != timers_.end() && found->first.first == deadline;
}

TimerQueue::Callback TimerQueue::popFirst() {
  auto first = timers_.begin();
  deadlines_.erase(first->first.second);
  auto callback = std::move(first->second);
  timers_.erase(first);
  return callback;
}

}  // namespace detail

namespace {

class SystemTimerClock final : public TimerClock {
 public:
  SystemTimerClock() {
    std::thread([this] { run(); }).detach();
  }

  std::chrono::nanoseconds now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }

  std::uint64_t schedule(std::chrono::nanoseconds deadline, Callback callback) override {
    std::lock_guard lock(mutex_);
    auto id = timers_.add(deadline, std::move(callback));
    // The timer thread only needs to look again when it sleeps past this one's deadline: a
    // cancelled timer may leave it set to wake earlier, and then it looks anyway.
    if (sleeping_ && (!wakesAt_ || deadline < *wakesAt_)) changed_.notify_one();
    return id;
  }

  void cancelTimer(std::uint64_t id) override {
    std::lock_guard lock(mutex_);
    timers_.remove(id);
  }

  // No timer is pending and none is firing.
  bool idle() {
    std::lock_guard lock(mutex_);
    return timers_.empty() && !firing_;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      auto deadline = timers_.firstDeadline();
      if (!deadline || now() < *deadline) {
        sleeping_ = true;
        wakesAt_ = deadline;
        if (!deadline) {
          changed_.wait(lock);
        } else {
          changed_.wait_until(lock, std::chrono::steady_clock::time_point(
                                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(*deadline)));
        }
        sleeping_ = false;
        continue;
      }
      Callback callback = timers_.popFirst();
      firing_ = true;
      lock.unlock();
      // A callback that throws (one posting to a run loop that has gone, at the end of a
      // process) must not end the process nor the timers due after it.
      runCatchingUncaught(callback, "timer callback");
      callback = nullptr;
      lock.lock();
      firing_ = false;
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  detail::TimerQueue timers_;
  // Under mutex_: whether the timer thread sleeps, and until when (none: until notified);
  // whether a callback runs.
  bool sleeping_ = false;
  std::optional<std::chrono::nanoseconds> wakesAt_;
  bool firing_ = false;
};

std::atomic<bool> systemClockMade{false};

const std::shared_ptr<SystemTimerClock>& systemClock() {
  // Never destroyed: exit hooks (the analytics clients' closing) and the destructors of static
  // objects made before it wait on it while the process exits, after it would be destroyed.
  static const auto* clock = new std::shared_ptr<SystemTimerClock>([] {
    setBackgroundWorkEnd(&detail::endBackgroundWorkAtExit);
    systemClockMade.store(true);
    return std::make_shared<SystemTimerClock>();
  }());
  return *clock;
}

}  // namespace

std::shared_ptr<TimerClock> systemTimerClock() { return systemClock(); }

namespace detail {
bool systemTimerClockIdle() { return !systemClockMade.load() || systemClock()->idle(); }
}  // namespace detail

std::chrono::nanoseconds VirtualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::uint64_t VirtualClock::schedule(std::chrono::nanoseconds deadline, Callback callback) {
  std::lock_guard lock(mutex_);
  auto id = timers_.add(deadline, std::move(callback));
  changed_.notify_all();
  return id;
}

void VirtualClock::cancelTimer(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  if (timers_.remove(id)) changed_.notify_all();
}

void VirtualClock::advanceBy(std::chrono::nanoseconds by) {
  std::chrono::nanoseconds target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + by;
  }
  advanceTo(target);
}

void VirtualClock::advanceTo(std::chrono::nanoseconds to) {
  for (;;) {
    Callback callback;
    {
      std::lock_guard lock(mutex_);
      auto first = timers_.firstDeadline();
      if (!first || *first > to) {
        if (to > now_) now_ = to;
        changed_.notify_all();
        return;
      }
      if (*first > now_) now_ = *first;
      callback = timers_.popFirst();
      changed_.notify_all();
    }
    callback();
  }
}

std::size_t VirtualClock::pendingTimers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

bool VirtualClock::awaitPendingTimers(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return timers_.size() >= count; });
}

bool VirtualClock::awaitPendingTimersAtMost(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return timers_.size() <= count; });
}

bool VirtualClock::awaitTimerDueAt(std::chrono::nanoseconds deadline, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return timers_.hasDeadline(deadline); });
}

}  // namespace platform
