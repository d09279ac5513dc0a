#pragma once
// A result that some code completes by hand (a reply that arrives by callback, a one-shot
// flag), awaited like the result of async().

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"

namespace platform {

namespace detail {
template <class T>
struct CompletableState {
  std::shared_ptr<DeferredState<T>> deferred = std::make_shared<DeferredState<T>>();
  std::mutex mutex;
  bool settled = false;
};
}  // namespace detail

// Settled once: complete(), completeExceptionally() and cancel() return true for the call
// that settled it and false afterwards. Any number of callers await it; an awaiter's own
// cancellation ends only its wait. Cancelling `parent` cancels it; its failure fails a normal
// parent, as async()'s does, but is otherwise held for its awaiters: one nobody awaits is not
// reported as uncaught. A copy is the same deferred.
template <class T>
class CompletableDeferred {
 public:
  explicit CompletableDeferred(const std::shared_ptr<Job>& parent = nullptr)
      : state_(std::make_shared<detail::CompletableState<T>>()) {
    Job::Options options;
    options.failureHeld = true;
    state_->deferred->job = Job::createExternal(parent, std::move(options));
  }

  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  bool complete(U value) {
    if (!settle()) return false;
    {
      std::lock_guard lock(state_->deferred->mutex);
      state_->deferred->value.emplace(std::move(value));
    }
    return finish();
  }

  template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
  bool complete() {
    if (!settle()) return false;
    {
      std::lock_guard lock(state_->deferred->mutex);
      state_->deferred->value.emplace();
    }
    return finish();
  }

  // Every awaiter gets `error` (a CancellationError counts as cancelling it).
  bool completeExceptionally(std::exception_ptr error) {
    if (!error) throw IllegalArgumentError("A completable deferred needs a failure to fail with");
    if (!settle()) return false;
    job()->bodyFinished(std::move(error));
    return true;
  }

  // Every awaiter gets a CancellationError with `message`.
  bool cancel(std::string message = "Job was cancelled") {
    if (!settle()) return false;
    return job()->cancel(std::move(message));
  }

  // The value, or the failure or cancellation it was settled with; waits until settled.
  T await() const { return asDeferred().await(); }

  bool isCompleted() const { return job()->isCompleted(); }
  bool isCancelled() const { return job()->isCancelled(); }
  const std::shared_ptr<Job>& job() const { return state_->deferred->job; }
  Deferred<T> asDeferred() const { return Deferred<T>(state_->deferred); }

 private:
  bool settle() {
    std::lock_guard lock(state_->mutex);
    if (state_->settled || !job()->isActive()) return false;
    state_->settled = true;
    return true;
  }

  bool finish() {
    job()->complete();
    // A parent cancelled in the same instant settled it first.
    return !job()->isCancelled();
  }

  std::shared_ptr<detail::CompletableState<T>> state_;
};

}  // namespace platform
