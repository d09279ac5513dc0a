#include "platform/async/mutex.hpp"

#include <algorithm>

#include "platform/async/job.hpp"
#include "platform/core/errors.hpp"

namespace platform {
namespace {
bool sameJob(const std::weak_ptr<Job>& a, const std::weak_ptr<Job>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

Mutex::Owner Mutex::callerAsOwner() { return Owner{currentJob(), std::this_thread::get_id()}; }

bool Mutex::heldByCallerLocked() const {
  if (!locked_ || owner_.thread != std::this_thread::get_id()) return false;
  auto job = currentJob();
  if (!job) return sameJob(owner_.job, std::weak_ptr<Job>());
  // The holder itself, or a block it runs on this thread (a child scope, a time limit).
  for (auto j = job; j; j = j->parent()) {
    if (sameJob(owner_.job, j)) return true;
  }
  return false;
}

void Mutex::lock() {
  WaitScope wait;
  std::unique_lock lock(mutex_);
  if (heldByCallerLocked()) {
    throw IllegalStateError("Mutex is already locked by this task: locking it again would wait forever");
  }
  if (!locked_ && queue_.empty()) {
    wait.throwIfCancelled();
    locked_ = true;
    owner_ = callerAsOwner();
    return;
  }
  auto ticket = std::make_shared<Ticket>();
  ticket->owner = callerAsOwner();
  queue_.push_back(ticket);
  try {
    wait.until(lock, waiters_, [&] { return ticket->granted; });
    // A waiter cancelled while it queued never holds the lock, even when the lock was handed
    // over before it woke to see the cancellation.
    wait.throwIfCancelled();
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
  owner_ = callerAsOwner();
  return true;
}

void Mutex::unlock() {
  std::lock_guard lock(mutex_);
  if (!locked_) throw IllegalStateError("Mutex is not locked");
  if (queue_.empty()) {
    locked_ = false;
    owner_ = Owner{};
    return;
  }
  // Ownership passes straight to the oldest waiter, so nobody can barge in.
  queue_.front()->granted = true;
  owner_ = std::move(queue_.front()->owner);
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
