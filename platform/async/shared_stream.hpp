#pragma once
// Shared streams for events: every collector receives each value emitted while it collects,
// plus up to `replay` earlier ones. Each collector has a buffer of replay + extraBuffer values;
// when one is full, `emit` waits (Suspend) or a value is dropped (DropOldest / DropLatest).

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/wait.hpp"

namespace platform {

enum class BufferOverflow { Suspend, DropOldest, DropLatest };

template <class T>
class MutableSharedStream {
 public:
  explicit MutableSharedStream(std::size_t replay = 0, std::size_t extraBuffer = 0,
                               BufferOverflow overflow = BufferOverflow::Suspend)
      : core_(std::make_shared<Core>()) {
    core_->replay = replay;
    core_->capacity = std::max<std::size_t>(replay + extraBuffer, 1);
    core_->overflow = overflow;
  }

  // Hands `value` to every collector; with Suspend, waits while a collector's buffer is full.
  void emit(const T& value) {
    WaitScope wait;
    std::unique_lock lock(core_->mutex);
    if (core_->overflow == BufferOverflow::Suspend) {
      wait.until(lock, core_->waiters, [&] { return !anyFullLocked(); });
    }
    pushLocked(value);
  }

  // Never waits: false when a collector's buffer is full under Suspend.
  bool tryEmit(const T& value) {
    std::lock_guard lock(core_->mutex);
    if (core_->overflow == BufferOverflow::Suspend && anyFullLocked()) return false;
    pushLocked(value);
    return true;
  }

  std::vector<T> replayCache() const {
    std::lock_guard lock(core_->mutex);
    return {core_->replayCache.begin(), core_->replayCache.end()};
  }

  void resetReplayCache() {
    std::lock_guard lock(core_->mutex);
    core_->replayCache.clear();
  }

  std::size_t subscriptionCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->collectors.size();
  }

  // Blocks (cancellably, at most until cancelled) until at least `count` collectors are present.
  void awaitSubscribers(std::size_t count) const {
    WaitScope wait;
    std::unique_lock lock(core_->mutex);
    wait.until(lock, core_->waiters, [&] { return core_->collectors.size() >= count; });
  }

  // A hot stream never ends: collecting runs until the collecting task is cancelled or aborts.
  Flow<T> asFlow() const {
    auto core = core_;
    return Flow<T>([core](const typename Flow<T>::Emit& emit) {
      auto queue = std::make_shared<std::deque<T>>();
      {
        std::lock_guard lock(core->mutex);
        queue->assign(core->replayCache.begin(), core->replayCache.end());
        core->collectors.push_back(queue);
        core->waiters.wakeAll();
      }
      struct Leave {
        std::shared_ptr<Core> core;
        std::shared_ptr<std::deque<T>> queue;
        ~Leave() {
          std::lock_guard lock(core->mutex);
          std::erase(core->collectors, queue);
          core->waiters.wakeAll();
        }
      } leave{core, queue};
      for (;;) {
        std::optional<T> next;
        {
          WaitScope wait;
          std::unique_lock lock(core->mutex);
          wait.until(lock, core->waiters, [&] { return !queue->empty(); });
          next = std::move(queue->front());
          queue->pop_front();
          core->waiters.wakeAll();
        }
        emit(*next);
      }
    });
  }

 private:
  struct Core {
    std::mutex mutex;
    WaitList waiters;
    std::size_t replay = 0;
    std::size_t capacity = 1;
    BufferOverflow overflow = BufferOverflow::Suspend;
    std::deque<T> replayCache;
    std::vector<std::shared_ptr<std::deque<T>>> collectors;
  };

  bool anyFullLocked() const {
    for (const auto& queue : core_->collectors) {
      if (queue->size() >= core_->capacity) return true;
    }
    return false;
  }

  void pushLocked(const T& value) {
    if (core_->replay > 0) {
      core_->replayCache.push_back(value);
      while (core_->replayCache.size() > core_->replay) core_->replayCache.pop_front();
    }
    for (auto& queue : core_->collectors) {
      if (queue->size() >= core_->capacity) {
        if (core_->overflow == BufferOverflow::DropLatest) continue;
        if (core_->overflow == BufferOverflow::DropOldest) queue->pop_front();
      }
      queue->push_back(value);
    }
    core_->waiters.wakeAll();
  }

  std::shared_ptr<Core> core_;
};

}  // namespace platform
