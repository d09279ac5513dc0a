#pragma once
// The shared-state bridge: how a view model follows a state stream of the shared core.
//
// sharedStateStream subscribes at once (through lumar::watchLumarFlow) and hands each value to
// `onValue` on the main thread: the current value first, then every later one in the order the
// stream gives them; a state stream gives the latest after every change, also one equal to the
// value handed last when a change and its undo came before the owner's turn
// (lumar::followedChangesOf). The bridge buffers without bound and merges nothing; an absent
// value of an optional stream arrives as absent. A failure of the stream is logged by
// logSharedStateObservationFailure (nothing of the error itself), and `onEnd` then runs on the
// main thread after the values already on their way. Cancellation is never logged.
//
// The returned observation belongs to the view model. Destroying it (or cancel()) ends the
// observation on the spot: no value, no log line and no `onEnd` reaches the owner afterwards,
// and the bridge never subscribes again by itself. Destroy it on the main thread.
//
// Values are typed end to end, so a value of another type than the stream's cannot arrive.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/async/dispatcher.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/lumar/observation/flow_subscription.hpp"

namespace vorla::app {

// One fixed line in the system log: subsystem "ai.vorlaapp.vorla", category
// "FlowObservation", level error, "Shared state observation failed". `error` is ignored.
void logSharedStateObservationFailure(std::exception_ptr error);

namespace detail {
// Shared by an observation and the callbacks it handed to the shared core. Read and written
// on the main thread; atomic because the shared core may finish off it.
struct ObservationLife {
  std::atomic<bool> open{true};
};
}  // namespace detail

class SharedStateObservation {
 public:
  SharedStateObservation() = default;
  SharedStateObservation(std::shared_ptr<detail::ObservationLife> life, lumar::FlowSubscription subscription)
      : life_(std::move(life)), subscription_(std::move(subscription)) {}
  SharedStateObservation(SharedStateObservation&&) noexcept = default;
  SharedStateObservation& operator=(SharedStateObservation&& other) noexcept {
    if (this != &other) {
      cancel();
      life_ = std::move(other.life_);
      subscription_ = std::move(other.subscription_);
    }
    return *this;
  }
  SharedStateObservation(const SharedStateObservation&) = delete;
  SharedStateObservation& operator=(const SharedStateObservation&) = delete;
  ~SharedStateObservation() { cancel(); }

  // Ends the observation now: nothing more reaches the owner. Idempotent.
  void cancel() {
    if (life_) life_->open.store(false);
    if (subscription_) subscription_->cancel();
  }

  // Neither cancelled nor ended by the stream.
  bool isActive() const { return life_ && life_->open.load(); }

 private:
  std::shared_ptr<detail::ObservationLife> life_;
  std::optional<lumar::FlowSubscription> subscription_;
};

// Follows `flow`. `main` is the process's main dispatcher (immediate form) unless given.
template <class T>
[[nodiscard]] SharedStateObservation sharedStateStream(platform::Flow<T> flow,
                                                       std::type_identity_t<std::function<void(const T&)>> onValue,
                                                       std::function<void()> onEnd = {},
                                                       std::shared_ptr<platform::MainDispatcher> main = nullptr) {
  if (!main) main = platform::Dispatchers::mainImmediate();
  auto life = std::make_shared<detail::ObservationLife>();
  auto each = [life, onValue = std::move(onValue)](const T& value) {
    if (life->open.load()) onValue(value);
  };
  auto error = [life](std::exception_ptr failure) {
    if (life->open.load()) logSharedStateObservationFailure(std::move(failure));
  };
  // The end reaches the owner on the main thread only, where the owner is destroyed, so the
  // check and the call cannot be overtaken by the owner's destruction.
  auto finish = [life, onEnd = std::move(onEnd)] {
    if (!life->open.exchange(false)) return;
    if (onEnd) onEnd();
  };
  // The main dispatcher is held weakly, as the subscription's state holds it: that state keeps
  // this callback and a task queued on `main` keeps the state, so a strong hold would keep a
  // dispatcher that nobody drains any more, and its queue, for good.
  auto complete = [life, weakMain = std::weak_ptr<platform::MainDispatcher>(main), finish = std::move(finish)] {
    if (!life->open.load()) return;
    const auto main = weakMain.lock();
    if (main && !main->isMainThread()) {
      main->dispatch(finish);
    } else {
      finish();
    }
  };
  auto subscription =
      lumar::watchLumarFlow<T>(std::move(flow), std::move(each), std::move(error), std::move(complete), main);
  return SharedStateObservation(std::move(life), std::move(subscription));
}

template <class T>
[[nodiscard]] SharedStateObservation sharedStateStream(const platform::StateStream<T>& stream,
                                                       std::type_identity_t<std::function<void(const T&)>> onValue,
                                                       std::function<void()> onEnd = {},
                                                       std::shared_ptr<platform::MainDispatcher> main = nullptr) {
  return sharedStateStream<T>(lumar::followedChangesOf(stream), std::move(onValue), std::move(onEnd),
                              std::move(main));
}

}  // namespace vorla::app
