#pragma once
// Scopes launch tasks into the job tree; blocking helpers run blocks with structured
// cancellation (child scopes, time limits, other dispatchers, non-cancellable sections).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/async/dispatcher.hpp"
#include "platform/async/job.hpp"
#include "platform/async/timer_clock.hpp"

namespace platform {

namespace detail {
template <class T>
using ValueOrUnit = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct DeferredState {
  std::shared_ptr<Job> job;
  std::mutex mutex;
  std::optional<ValueOrUnit<T>> value;
};
}  // namespace detail

// The result of async(): awaited by any number of callers. Cancelling an awaiter does not
// cancel the task; the task's failure reaches every awaiter.
template <class T>
class Deferred {
 public:
  Deferred() = default;
  explicit Deferred(std::shared_ptr<detail::DeferredState<T>> state) : state_(std::move(state)) {}

  const std::shared_ptr<Job>& job() const { return state_->job; }
  void start() const { state_->job->start(); }
  void cancel(std::string message = "Job was cancelled") const { state_->job->cancel(std::move(message)); }
  bool isCompleted() const { return state_->job->isCompleted(); }

  T await() const {
    state_->job->start();
    state_->job->join();
    if (auto failure = state_->job->failure()) std::rethrow_exception(failure);
    std::lock_guard lock(state_->mutex);
    if (!state_->value || state_->job->isCancelled()) {
      auto cause = state_->job->cancellationCause();
      if (cause) std::rethrow_exception(cause);
      throw CancellationError("Deferred was cancelled");
    }
    if constexpr (!std::is_void_v<T>) return *state_->value;
  }

 private:
  std::shared_ptr<detail::DeferredState<T>> state_;
};

class Scope {
 public:
  // A scope over an existing job; tasks inherit the job's context.
  explicit Scope(std::shared_ptr<Job> job) : job_(std::move(job)) {}

  // A new root scope (supervisor by default) on `dispatcher` (default pool when null).
  static Scope create(Job::Kind kind = Job::Kind::Supervisor, std::shared_ptr<Dispatcher> dispatcher = nullptr,
                      std::shared_ptr<TimerClock> clock = nullptr);
  // A scope whose job is a child of `parent` (cancelled with it).
  static Scope child(const std::shared_ptr<Job>& parent, Job::Kind kind = Job::Kind::Supervisor,
                     std::shared_ptr<Dispatcher> dispatcher = nullptr);

  const std::shared_ptr<Job>& job() const { return job_; }
  bool isActive() const { return job_->isActive(); }

  std::shared_ptr<Job> launch(std::function<void()> body, Start start = Start::Default) const;

  template <class F, class R = std::invoke_result_t<F>>
  Deferred<R> async(F body, Start start = Start::Default) const {
    auto state = std::make_shared<detail::DeferredState<R>>();
    Job::Options options;
    options.failureHeld = true;
    // The body may run before launch() returns: it touches the value only, never state->job.
    state->job = Job::launch(job_, options, start, [s = state, body = std::move(body)]() mutable {
      if constexpr (std::is_void_v<R>) {
        body();
        std::lock_guard lock(s->mutex);
        s->value.emplace();
      } else {
        auto result = body();
        std::lock_guard lock(s->mutex);
        s->value.emplace(std::move(result));
      }
    });
    return Deferred<R>(std::move(state));
  }

  void cancel(std::string message = "Scope was cancelled") const { job_->cancel(std::move(message)); }
  // Waits until every task launched so far has completed.
  void join() const { job_->joinChildren(); }

 private:
  std::shared_ptr<Job> job_;
};

// Runs `fn(scope)` on this thread in a child scope of the current job, then waits for every
// task launched in it. The first failure (of the block or of a task) cancels the rest and is
// rethrown once all have ended.
template <class F>
auto withChildScope(F fn) -> std::invoke_result_t<F, Scope&>;

// Runs `fn` on this thread as a block of `scope`: cancelling that scope cancels the block;
// cancelling the caller does not (the caller sees its cancellation when the block returns).
template <class F>
auto withScope(const Scope& scope, F fn) -> std::invoke_result_t<F>;

// Runs `fn` so that it finishes even when the caller is cancelled.
template <class F>
auto withNonCancellable(F fn) -> std::invoke_result_t<F>;

// Runs `fn` with a time limit on the current clock: TimeoutError when it runs out.
template <class F>
auto withTimeout(std::chrono::nanoseconds limit, F fn) -> std::invoke_result_t<F>;

// As withTimeout, but an absent result when the time runs out.
template <class F>
auto withTimeoutOrNull(std::chrono::nanoseconds limit, F fn)
    -> std::optional<detail::ValueOrUnit<std::invoke_result_t<F>>>;

// Runs `fn` on `dispatcher` while the caller waits; its failure is rethrown here.
template <class F>
auto withDispatcher(std::shared_ptr<Dispatcher> dispatcher, F fn) -> std::invoke_result_t<F>;

// Waits `duration` on the current clock; a cancellation point.
void delay(std::chrono::nanoseconds duration);

// ---------------------------------------------------------------------------------------------

namespace detail {

// A job for a block that runs on the caller's thread; its failure goes to the caller.
std::shared_ptr<Job> blockJob(const std::shared_ptr<Job>& parent, Job::Kind kind, JobContext context = {});

template <class F, class... Args>
auto runCapturing(F& fn, std::exception_ptr& error, Args&... args)
    -> std::optional<ValueOrUnit<std::invoke_result_t<F, Args&...>>> {
  using R = std::invoke_result_t<F, Args&...>;
  try {
    if constexpr (std::is_void_v<R>) {
      fn(args...);
      return std::monostate{};
    } else {
      return fn(args...);
    }
  } catch (...) {
    error = std::current_exception();
    return std::nullopt;
  }
}

template <class V>
auto unwrap(std::optional<V>&& value) {
  if constexpr (std::is_same_v<V, std::monostate>) {
    return;
  } else {
    return std::move(*value);
  }
}

// Runs `fn(args...)` on this thread as the body of `job`, waits for the job's tasks (they may
// refer to the caller's locals), then rethrows the job's failure or the block's own error.
// `checkCaller`: the caller's cancellation is seen when the block returns.
template <class F, class... Args>
auto runBlock(const std::shared_ptr<Job>& job, bool checkCaller, F& fn, Args&... args)
    -> std::invoke_result_t<F, Args&...> {
  std::exception_ptr error;
  std::optional<ValueOrUnit<std::invoke_result_t<F, Args&...>>> result;
  {
    CurrentJobGuard guard(job);
    result = runCapturing(fn, error, args...);
  }
  job->bodyFinished(error);
  job->joinNonCancellable();
  if (auto failure = job->failure()) std::rethrow_exception(failure);
  if (error) std::rethrow_exception(error);
  if (checkCaller) ensureActive();
  return unwrap(std::move(result));
}

}  // namespace detail

template <class F>
auto withChildScope(F fn) -> std::invoke_result_t<F, Scope&> {
  auto job = detail::blockJob(currentJob(), Job::Kind::Normal);
  Scope scope(job);
  return detail::runBlock(job, true, fn, scope);
}

template <class F>
auto withScope(const Scope& scope, F fn) -> std::invoke_result_t<F> {
  return detail::runBlock(detail::blockJob(scope.job(), Job::Kind::Normal), true, fn);
}

template <class F>
auto withNonCancellable(F fn) -> std::invoke_result_t<F> {
  // A root job that nobody cancels, keeping the caller's dispatcher, clock and elements.
  auto caller = currentJob();
  JobContext context = caller ? caller->context() : JobContext{};
  return detail::runBlock(detail::blockJob(nullptr, Job::Kind::Normal, context), false, fn);
}

template <class F>
auto withTimeoutOrNull(std::chrono::nanoseconds limit, F fn)
    -> std::optional<detail::ValueOrUnit<std::invoke_result_t<F>>> {
  auto caller = currentJob();
  auto job = detail::blockJob(caller, Job::Kind::Normal);
  auto clock = currentClock();
  auto timedOut = std::make_shared<std::atomic<bool>>(false);
  std::weak_ptr<Job> weak = job;
  auto message = "Timed out waiting for " +
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) + " ms";
  auto timer = clock->schedule(clock->now() + limit, [weak, timedOut, message] {
    if (auto j = weak.lock()) {
      timedOut->store(true);
      j->cancel(message);
    }
  });
  std::exception_ptr error;
  std::optional<detail::ValueOrUnit<std::invoke_result_t<F>>> result;
  {
    CurrentJobGuard guard(job);
    result = detail::runCapturing(fn, error);
  }
  clock->cancelTimer(timer);
  job->bodyFinished(error);
  job->joinNonCancellable();
  if (auto failure = job->failure()) std::rethrow_exception(failure);
  ensureActive();
  // A block that returned wins over a timer that fired as it returned.
  if (timedOut->load() && error && isCancellation(error)) return std::nullopt;
  if (error) std::rethrow_exception(error);
  return result;
}

template <class F>
auto withTimeout(std::chrono::nanoseconds limit, F fn) -> std::invoke_result_t<F> {
  auto result = withTimeoutOrNull(limit, std::move(fn));
  if (!result) {
    throw TimeoutError("Timed out waiting for " +
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) + " ms");
  }
  return detail::unwrap(std::move(result));
}

template <class F>
auto withDispatcher(std::shared_ptr<Dispatcher> dispatcher, F fn) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  auto caller = currentJob();
  auto result = std::make_shared<std::optional<detail::ValueOrUnit<R>>>();
  auto error = std::make_shared<std::exception_ptr>();
  Job::Options options{Job::Kind::Normal, JobContext{dispatcher, nullptr, nullptr}, false};
  auto job = Job::launch(caller, std::move(options), Start::Default, [result, error, &fn] {
    *result = detail::runCapturing(fn, *error);
    if (*error) std::rethrow_exception(*error);
  });
  // The body refers to `fn` on this stack: wait for it even when cancelled (a body that has
  // not started is dropped by the cancellation, so this never waits for `dispatcher`).
  job->joinNonCancellable();
  if (auto failure = job->failure()) std::rethrow_exception(failure);
  ensureActive();
  if (*error) std::rethrow_exception(*error);
  if (!*result) {
    if (auto cause = job->cancellationCause()) std::rethrow_exception(cause);
    throw CancellationError();
  }
  return detail::unwrap(std::move(*result));
}

}  // namespace platform
