#include "platform/async/mutex.hpp"

#include <algorithm>

#include "platform/core/errors.hpp"

namespace platform {

void Mutex::lock() {
  WaitScope wait;
  std::unique_lock lock(mutex_);
  if (!locked_ && queue_.empty()) {
    wait.throwIfCancelled();
    locked_ = true;
    return;
  }
  auto ticket = std::make_shared<Ticket>();
  queue_.push_back(ticket);
  try {
    wait.until(lock, waiters_, [&] { return ticket->granted; });
  } catch (...) {
    if (ticket->granted) {
      // Handed over just as we were cancelled: pass it on.
      lock.unlock();
      unlock();
    } else {
      std::erase(queue_, ticket);
    }
    throw;
  }
}

bool Mutex::tryLock() {
  std::lock_guard lock(mutex_);
  if (locked_ || !queue_.empty()) return false;
  locked_ = true;
  return true;
}

void Mutex::unlock() {
  std::lock_guard lock(mutex_);
  if (!locked_) throw IllegalStateError("Mutex is not locked");
  if (queue_.empty()) {
    locked_ = false;
    return;
  }
  // Ownership passes straight to the oldest waiter, so nobody can barge in.
  queue_.front()->granted = true;
  queue_.pop_front();
  waiters_.wakeAll();
}

bool Mutex::isLocked() const {
  std::lock_guard lock(mutex_);
  return locked_;
}

std::size_t Mutex::queueLength() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace platform
