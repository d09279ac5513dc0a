#include "platform/async/wait.hpp"

#include <algorithm>

#include "platform/async/job.hpp"
#include "platform/async/timer_clock.hpp"

namespace platform {

namespace {
// Spinning pays only while the permit tends to come within the spin. After a few parks in a row
// whose spin came to nothing (a loaded machine, where the spinning thread holds a processor the
// thread it waits for needs), a thread sleeps at once, and tries a spin again now and then.
constexpr unsigned kFruitlessSpinsBeforeSleeping = 3;
constexpr unsigned kParksBetweenTrials = 16;
thread_local unsigned tlFruitlessSpins = 0;
thread_local unsigned tlParksWithoutSpin = 0;

bool spinsThisTime() {
  if (tlFruitlessSpins < kFruitlessSpinsBeforeSleeping) return true;
  if (++tlParksWithoutSpin < kParksBetweenTrials) return false;
  tlParksWithoutSpin = 0;
  return true;
}
}  // namespace

void Parker::park(bool spin) {
  // Most waits in the job tree are for short tasks: looking for the permit for a few
  // microseconds first spares both threads the cost of a sleep and a wake-up.
  if (spin && spinsThisTime()) {
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    while (!permit_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spinUntil) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (permit_.load(std::memory_order_acquire)) {
      tlFruitlessSpins = 0;
    } else if (tlFruitlessSpins < kFruitlessSpinsBeforeSleeping) {
      ++tlFruitlessSpins;
    }
  }
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return permit_.load(std::memory_order_relaxed); });
  permit_ = false;
}

void Parker::unpark() {
  {
    std::lock_guard lock(mutex_);
    permit_ = true;
  }
  // Notified after unlocking, so that the woken thread does not block on the mutex at once.
  // Safe: a parker is shared and only ever waited on by its own thread.
  cv_.notify_all();
}

void WaitList::remove(const std::shared_ptr<Parker>& parker) {
  auto it = std::find(waiters_.begin(), waiters_.end(), parker);
  if (it != waiters_.end()) waiters_.erase(it);
}

void WaitList::wakeAll() {
  for (auto& parker : waiters_) parker->unpark();
}

namespace {
// A plain pointer (no destructor): usable from exit handlers, like the current job.
thread_local ParkObserver* tlParkObserver = nullptr;

// Set once this thread's parker is destroyed: waits in exit handlers (which run after the main
// thread's thread-locals are gone) then get a parker of their own.
thread_local bool tlParkerGone = false;

struct ParkerHolder {
  std::shared_ptr<Parker> parker = std::make_shared<Parker>();
  ~ParkerHolder() { tlParkerGone = true; }
};

std::shared_ptr<Parker> threadParker() {
  if (tlParkerGone) return std::make_shared<Parker>();
  thread_local ParkerHolder holder;
  return holder.parker;
}
}  // namespace

void setThreadParkObserver(ParkObserver* observer) { tlParkObserver = observer; }

WaitScope::WaitScope(std::optional<std::chrono::nanoseconds> deadline)
    : parker_(threadParker()), job_(currentJob()), deadline_(deadline) {
  if (job_) {
    std::weak_ptr<Parker> weak = parker_;
    hookId_ = job_->addCancelHook([weak] {
      if (auto p = weak.lock()) p->unpark();
    });
  }
  if (deadline_) {
    clock_ = currentClock();
    std::weak_ptr<Parker> weak = parker_;
    timerId_ = clock_->schedule(*deadline_, [weak] {
      if (auto p = weak.lock()) p->unpark();
    });
  }
}

WaitScope::~WaitScope() {
  if (job_) job_->removeCancelHook(hookId_);
  if (clock_) clock_->cancelTimer(timerId_);
}

void WaitScope::throwIfCancelled() const {
  if (job_ && job_->isCancelled()) std::rethrow_exception(job_->cancellationCause());
}

BlockingSection::BlockingSection() : observer_(tlParkObserver) {
  if (observer_) observer_->parking();
}

BlockingSection::~BlockingSection() {
  if (observer_) observer_->resumed();
}

void WaitScope::park(bool spin) {
  BlockingSection blocking;
  parker_->park(spin);
}

bool WaitScope::cancelledOrLate() const { return (job_ && job_->isCancelled()) || deadlinePassed(); }

bool WaitScope::deadlinePassed() const { return deadline_ && clock_->now() >= *deadline_; }

}  // namespace platform
