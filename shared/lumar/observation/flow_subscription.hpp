#pragma once
// Watching a stream of the shared core with plain callbacks on the main thread: how the user
// interface observes the shared state streams.
//
// The stream is collected by a task on the default pool; each value is posted to the main
// thread, in order. A failure of the stream, or one thrown by onEach, ends the subscription
// and goes to onError; the subscription's own cancellation never does (a CancellationError
// from elsewhere, such as a result awaited from a scope that closed, is a failure).
// onComplete runs at most once, on the main thread, after every other callback: when the
// stream ends or fails, and when the owner calls cancel() on the main thread (then before
// cancel() returns). A cancel() off the main thread, or destroying the subscription,
// suppresses it: the owner may be gone by the time a posted onComplete would run. After
// cancel() no further onEach or onError runs, not even one already posted.
//
// Destroying or cancelling a subscription on the main thread never waits for the main thread:
// the collecting task is cancelled, work it queued on main that has not started is dropped,
// and the destructor waits only for the task to reach its next cancellation point.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/async/dispatcher.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/state_changes.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"

namespace lumar {

namespace detail {
// Shared by the subscription, its collecting task and its posted callbacks.
struct FlowSubscriptionState {
  std::atomic<bool> stopped{false};  // cancelled, or ended by a failure of onEach
  std::atomic<bool> completed{false};  // onComplete has run or will never run
  // Weak: tasks posted to main hold this state, and must not keep main's queue alive.
  std::weak_ptr<platform::MainDispatcher> main;
  std::function<void()> onComplete;  // read-only once the subscription exists
};

template <class T>
struct FlowSubscriptionCallbacks {
  std::function<void(const T&)> onEach;
  std::function<void(std::exception_ptr)> onError;
};
}  // namespace detail

// One subscription. Cancelled when destroyed; the destructor waits for the collecting task
// to end, which takes no longer than its next cancellation point.
class FlowSubscription {
 public:
  FlowSubscription(std::unique_ptr<OwnedCoroutineScope> scope, std::shared_ptr<detail::FlowSubscriptionState> state)
      : scope_(std::move(scope)), state_(std::move(state)) {}
  FlowSubscription(FlowSubscription&&) noexcept = default;
  FlowSubscription& operator=(FlowSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      scope_ = std::move(other.scope_);
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~FlowSubscription() { end(false); }

  // Stops the subscription. On the main thread onComplete runs now, unless it has already
  // run; elsewhere it is suppressed. Idempotent.
  void cancel() { end(true); }

 private:
  void end(bool completeOnMain) {
    if (!state_) return;
    state_->stopped.store(true);
    if (scope_) scope_->close();
    auto main = state_->main.lock();
    bool runNow = completeOnMain && main && main->isMainThread();
    if (!state_->completed.exchange(true) && runNow) state_->onComplete();
  }

  std::unique_ptr<OwnedCoroutineScope> scope_;
  std::shared_ptr<detail::FlowSubscriptionState> state_;
};

// Collects `flow`, delivering on `main` (by default the installed main dispatcher in its
// immediate form; IllegalStateError when none is installed).
template <class T>
[[nodiscard]] FlowSubscription subscribeToFlow(platform::Flow<T> flow,
                                               std::type_identity_t<std::function<void(const T&)>> onEach,
                                               std::function<void(std::exception_ptr)> onError,
                                               std::function<void()> onComplete,
                                               std::shared_ptr<platform::MainDispatcher> main = nullptr) {
  if (!main) main = platform::Dispatchers::mainImmediate();
  if (!main) throw platform::IllegalStateError("No main dispatcher is installed");
  auto state = std::make_shared<detail::FlowSubscriptionState>();
  state->main = main;
  state->onComplete = std::move(onComplete);
  auto callbacks = std::make_shared<const detail::FlowSubscriptionCallbacks<T>>(
      detail::FlowSubscriptionCallbacks<T>{std::move(onEach), std::move(onError)});
  // The waiting is done on the default pool; only deliveries go to the main thread.
  auto owned = std::make_unique<OwnedCoroutineScope>(
      OwnedCoroutineScope::ParentContext{nullptr, platform::Dispatchers::defaultDispatcher()});
  std::weak_ptr<platform::Job> weakSupervisor = owned->scope().job();

  auto task = owned->scope().launch([flow = std::move(flow), callbacks, main, state, weakSupervisor] {
    std::exception_ptr failure;
    try {
      flow.collect([&](const T& value) {
        main->dispatch([value, callbacks, state, weakSupervisor] {
          if (state->stopped.load()) return;
          std::exception_ptr observerFailure;
          try {
            callbacks->onEach(value);
          } catch (...) {
            observerFailure = std::current_exception();
          }
          // A failing observer ends the subscription like a failing stream.
          if (!observerFailure || state->stopped.exchange(true)) return;
          if (auto supervisor = weakSupervisor.lock()) supervisor->cancel();
          if (!platform::isCancellation(observerFailure)) callbacks->onError(observerFailure);
        });
      });
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) return;
    // Only the subscription's own cancellation is silent; any other failure, a cancellation
    // that surfaced from elsewhere included, goes to onError.
    if (platform::isCancellation(failure) && platform::isCurrentJobCancelled()) std::rethrow_exception(failure);
    // Posted outside the handler, so that the main thread holds the last reference.
    main->dispatch([failure = std::move(failure), callbacks, state] {
      if (!state->stopped.exchange(true)) callbacks->onError(failure);
    });
  });

  // Runs however the task ends, even when it was cancelled before it started. Posted after
  // every delivery of the task, so it comes last.
  task->invokeOnCompletion([main, state, callbacks, weakSupervisor] {
    main->dispatch([state, callbacks, weakSupervisor] {
      if (state->completed.exchange(true)) return;
      struct CloseAfter {
        std::weak_ptr<platform::Job> supervisor;
        ~CloseAfter() {
          if (auto job = supervisor.lock()) job->cancel();
        }
      } closeAfter{weakSupervisor};
      state->onComplete();
    });
  });
  return FlowSubscription(std::move(owned), std::move(state));
}

// The changes of a state stream as its followers hear them: the current value, then the latest
// after every change, also after a change undone before the follower's turn. A follower acts on
// what it is given and writes back (it drops an error it has shown): its own write and a new
// value equal to the one it was given last (the next attempt failing alike) may both come before
// its turn, where the stream's asFlow() sees nothing new and the new value would go unheard.
template <class T>
platform::Flow<T> followedChangesOf(const platform::StateStream<T>& stream) {
  return platform::changesOf(stream, [](const T& value) { return value; });
}

// Follows `stream` (followedChangesOf): no change goes unheard.
template <class T>
[[nodiscard]] FlowSubscription subscribeToFlow(const platform::StateStream<T>& stream,
                                               std::type_identity_t<std::function<void(const T&)>> onEach,
                                               std::function<void(std::exception_ptr)> onError,
                                               std::function<void()> onComplete,
                                               std::shared_ptr<platform::MainDispatcher> main = nullptr) {
  return subscribeToFlow<T>(followedChangesOf(stream), std::move(onEach), std::move(onError), std::move(onComplete),
                            std::move(main));
}

// The name under which the user interface's shared-state bridge observes the shared core: the
// same observation as subscribeToFlow, not a second path.
template <class T>
[[nodiscard]] inline FlowSubscription watchLumarFlow(platform::Flow<T> flow,
                                                     std::type_identity_t<std::function<void(const T&)>> onEach,
                                                     std::function<void(std::exception_ptr)> onError,
                                                     std::function<void()> onComplete,
                                                     std::shared_ptr<platform::MainDispatcher> main = nullptr) {
  return subscribeToFlow<T>(std::move(flow), std::move(onEach), std::move(onError), std::move(onComplete),
                            std::move(main));
}

}  // namespace lumar
