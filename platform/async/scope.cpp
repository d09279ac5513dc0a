#include "platform/async/scope.hpp"

namespace platform {
namespace detail {

void runBody(const std::shared_ptr<Job>& job, Start start, const std::function<void()>& body) {
  if (start != Start::Atomic && job->isCancelled()) {
    job->bodyFinished(job->cancellationCause());
    return;
  }
  std::exception_ptr error;
  {
    CurrentJobGuard guard(job);
    try {
      body();
    } catch (...) {
      error = std::current_exception();
    }
  }
  job->bodyFinished(error);
}

void scheduleBody(const std::shared_ptr<Job>& job, Start start, std::function<void()> body) {
  job->markHasBody();
  auto dispatcher = job->context().dispatcher ? job->context().dispatcher : Dispatchers::defaultDispatcher();
  if (start == Start::Lazy) {
    // Holds the job weakly so that an unstarted job does not keep itself alive.
    std::weak_ptr<Job> weak = job;
    job->setLazyStarter([weak, dispatcher, body = std::move(body)]() mutable {
      if (auto strong = weak.lock()) {
        dispatcher->dispatch([strong, body = std::move(body)] { runBody(strong, Start::Default, body); });
      }
    });
    return;
  }
  dispatcher->dispatch([job, start, body = std::move(body)] { runBody(job, start, body); });
}

std::shared_ptr<Job> blockJob(const std::shared_ptr<Job>& parent, Job::Kind kind, JobContext context) {
  auto job = Job::create(parent, kind, std::move(context));
  job->markHasBody();
  job->setReportsFailureToParent(false);
  return job;
}

}  // namespace detail

Scope Scope::create(Job::Kind kind, std::shared_ptr<Dispatcher> dispatcher, std::shared_ptr<TimerClock> clock) {
  return Scope(Job::create(nullptr, kind, JobContext{std::move(dispatcher), std::move(clock), nullptr}));
}

Scope Scope::child(const std::shared_ptr<Job>& parent, Job::Kind kind, std::shared_ptr<Dispatcher> dispatcher) {
  return Scope(Job::create(parent, kind, JobContext{std::move(dispatcher), nullptr, nullptr}));
}

std::shared_ptr<Job> Scope::launch(std::function<void()> body, Start start) const {
  auto job = Job::create(job_, Job::Kind::Normal);
  detail::scheduleBody(job, start, std::move(body));
  return job;
}

void delay(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  auto clock = currentClock();
  WaitScope wait(clock->now() + duration);
  std::mutex mutex;
  WaitList list;
  std::unique_lock lock(mutex);
  wait.until(lock, list, [] { return false; });
}

}  // namespace platform
