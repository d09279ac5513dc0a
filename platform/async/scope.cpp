/*
 * Scopes and block jobs are built here as thin wrappers over Job's factories, while delay blocks
 * the calling thread itself through a timed wait.
 */
#include "platform/async/scope.hpp"

namespace platform {
namespace detail {

std::shared_ptr<Job> blockJob(const std::shared_ptr<Job>& parent, Job::Kind kind, JobContext context) {
  return Job::createBlock(parent, Job::Options{kind, std::move(context), false});
}

}  // namespace detail

Scope Scope::create(Job::Kind kind, std::shared_ptr<Dispatcher> dispatcher, std::shared_ptr<TimerClock> clock) {
  return Scope(Job::create(nullptr, kind, JobContext{std::move(dispatcher), std::move(clock), nullptr}));
}

Scope Scope::child(const std::shared_ptr<Job>& parent, Job::Kind kind, std::shared_ptr<Dispatcher> dispatcher) {
  return Scope(Job::create(parent, kind, JobContext{std::move(dispatcher), nullptr, nullptr}));
}

std::shared_ptr<Job> Scope::launch(std::function<void()> body, Start start) const {
  return Job::launch(job_, Job::Options{}, start, std::move(body));
}

void delay(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  auto clock = currentClock();
  // The deadline is fixed once, so waking early does not lengthen the delay: 50 ms begun at clock
  // time 200 ms ends at 250 ms.
  WaitScope wait(clock->now() + duration);
  std::mutex mutex;
  WaitList list;
  std::unique_lock lock(mutex);
  // The list is local and the condition never holds, so only the deadline or a cancellation ends
  // this wait.
  wait.until(lock, list, [] { return false; });
}

}  // namespace platform
