#include "platform/async/timer_clock.hpp"

#include <thread>
#include <vector>

namespace platform {
namespace {

class SystemTimerClock final : public TimerClock {
 public:
  SystemTimerClock() {
    std::thread([this] { run(); }).detach();
  }

  std::chrono::nanoseconds now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }

  std::uint64_t schedule(std::chrono::nanoseconds deadline, Callback callback) override {
    std::lock_guard lock(mutex_);
    auto id = nextId_++;
    timers_.emplace(std::make_pair(deadline, id), std::move(callback));
    changed_.notify_one();
    return id;
  }

  void cancelTimer(std::uint64_t id) override {
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->first.second == id) {
        timers_.erase(it);
        return;
      }
    }
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (timers_.empty()) {
        changed_.wait(lock);
        continue;
      }
      auto first = timers_.begin();
      auto deadline = first->first.first;
      if (now() < deadline) {
        changed_.wait_until(lock, std::chrono::steady_clock::time_point(
                                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)));
        continue;
      }
      Callback callback = std::move(first->second);
      timers_.erase(first);
      lock.unlock();
      callback();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t nextId_ = 1;
  std::map<std::pair<std::chrono::nanoseconds, std::uint64_t>, Callback> timers_;
};

}  // namespace

std::shared_ptr<TimerClock> systemTimerClock() {
  // Never destroyed: its thread may still be waiting when the process exits.
  static auto* clock = new std::shared_ptr<TimerClock>(std::make_shared<SystemTimerClock>());
  return *clock;
}

std::chrono::nanoseconds VirtualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::uint64_t VirtualClock::schedule(std::chrono::nanoseconds deadline, Callback callback) {
  std::lock_guard lock(mutex_);
  auto id = nextId_++;
  timers_.emplace(std::make_pair(deadline, id), std::move(callback));
  changed_.notify_all();
  return id;
}

void VirtualClock::cancelTimer(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.second == id) {
      timers_.erase(it);
      changed_.notify_all();
      return;
    }
  }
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
      auto first = timers_.begin();
      if (first == timers_.end() || first->first.first > to) {
        if (to > now_) now_ = to;
        changed_.notify_all();
        return;
      }
      if (first->first.first > now_) now_ = first->first.first;
      callback = std::move(first->second);
      timers_.erase(first);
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

}  // namespace platform
