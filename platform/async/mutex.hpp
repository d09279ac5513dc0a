#pragma once
// A cancellable, non-reentrant mutex for tasks. Waiters take it in the order they asked
// (first come, first served); a waiter cancelled while queued leaves the queue. A task that
// asks again for the lock it holds (also from a block it runs on its own thread) gets an
// IllegalStateError instead of waiting forever; a thread outside any task counts as one task.

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/async/wait.hpp"

namespace platform {

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Waits for the lock; a cancellation point. Throws IllegalStateError when the calling task
  // holds it already.
  void lock();
  bool tryLock();
  void unlock();
  bool isLocked() const;
  // Tasks waiting for the lock.
  std::size_t queueLength() const;

  // Releases, when it goes out of scope, a lock the caller already holds.
  class Held {
   public:
    explicit Held(Mutex& mutex) : mutex_(mutex) {}
    ~Held() { mutex_.unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    Mutex& mutex_;
  };

  template <class F>
  auto withLock(F&& fn) -> decltype(fn()) {
    lock();
    Held held(*this);
    return fn();
  }

 private:
  // Who holds the lock: the task's job (empty outside any task) and its thread.
  struct Owner {
    std::weak_ptr<Job> job;
    std::thread::id thread;
  };
  struct Ticket {
    bool granted = false;
    Owner owner;
  };
  static Owner callerAsOwner();
  bool heldByCallerLocked() const;

  mutable std::mutex mutex_;
  WaitList waiters_;
  bool locked_ = false;
  Owner owner_;
  std::deque<std::shared_ptr<Ticket>> queue_;
};

}  // namespace platform
