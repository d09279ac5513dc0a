#pragma once
// A cancellable, non-reentrant mutex for tasks. Waiters take it in the order they asked
// (first come, first served); a waiter cancelled while queued leaves the queue.

#include <deque>
#include <memory>
#include <mutex>

#include "platform/async/wait.hpp"

namespace platform {

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Waits for the lock; a cancellation point.
  void lock();
  bool tryLock();
  void unlock();
  bool isLocked() const;
  // Tasks waiting for the lock.
  std::size_t queueLength() const;

  template <class F>
  auto withLock(F&& fn) -> decltype(fn()) {
    lock();
    struct Unlock {
      Mutex* m;
      ~Unlock() { m->unlock(); }
    } unlock{this};
    return fn();
  }

 private:
  struct Ticket {
    bool granted = false;
  };
  mutable std::mutex mutex_;
  WaitList waiters_;
  bool locked_ = false;
  std::deque<std::shared_ptr<Ticket>> queue_;
};

}  // namespace platform
