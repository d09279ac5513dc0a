#pragma once
// A state of the concurrent chat repository that mirrors one state of the selected session's
// repository: it switches to the new session's state whenever the current session changes
// (cancelling the subscription to the previous one first), shows a fixed initial value while
// there is none, and delivers a value equal to the one before only once.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/async/dispatcher.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/subscription.hpp"
#include "shared/chat/sessions/chat_session.hpp"

namespace vorla::chat {

class SessionMirror {
 public:
  virtual ~SessionMirror() = default;
  // Called, serialised by the owner, with every new current session (null for none).
  virtual void follow(const std::shared_ptr<ChatSession>& session) = 0;
  // Takes the current session's value now, without waiting for its delivery: the owner calls
  // it when an operation on the session returns, so that a read right after it is current.
  virtual void sync() = 0;
};

template <class T>
class SelectedState final : public SessionMirror {
 public:
  using Selector = std::function<platform::StateStream<T>(IChatRepo&)>;
  // How a switch starts: the new session's value at once, or (for figures that belong to one
  // reply) the initial value, skipping the value the new session holds at the switch.
  enum class OnSwitch { TakeCurrent, SkipCurrent };

  SelectedState(T initial, Selector selector, OnSwitch onSwitch = OnSwitch::TakeCurrent)
      : initial_(initial), selector_(std::move(selector)), onSwitch_(onSwitch), state_(std::move(initial)) {}
  ~SelectedState() override { inner_.cancel(); }

  platform::StateStream<T> state() const { return state_.asStateStream(); }

  void sync() override {
    // Figures that belong to one reply only ever come from a delivery.
    if (onSwitch_ == OnSwitch::SkipCurrent) return;
    std::lock_guard lock(mutex_);
    if (source_) state_.set(source_->value());
  }

  void follow(const std::shared_ptr<ChatSession>& session) override {
    platform::Subscription previous;
    std::uint64_t generation;
    {
      std::lock_guard lock(mutex_);
      generation = ++generation_;
      previous = std::move(inner_);
    }
    // Once cancel() returns no callback of the previous session runs any more.
    previous.cancel();
    if (!session) {
      std::lock_guard lock(mutex_);
      if (generation == generation_) {
        source_.reset();
        state_.set(initial_);
      }
      return;
    }
    auto source = selector_(*session->repo());
    const T atSwitch = source.value();
    {
      std::lock_guard lock(mutex_);
      if (generation != generation_) return;
      source_ = source;
      state_.set(onSwitch_ == OnSwitch::TakeCurrent ? atSwitch : initial_);
    }
    auto skipping = std::make_shared<bool>(onSwitch_ == OnSwitch::SkipCurrent);
    auto subscription = source.subscribe(platform::Dispatchers::defaultDispatcher(),
                                         [this, generation, skipping, atSwitch](const T& value) {
                                           // Callbacks of one subscription never overlap.
                                           if (*skipping) {
                                             if (value == atSwitch) return;
                                             *skipping = false;
                                           }
                                           std::lock_guard lock(mutex_);
                                           if (generation == generation_) state_.set(value);
                                         });
    std::lock_guard lock(mutex_);
    if (generation == generation_) inner_ = std::move(subscription);
  }

 private:
  const T initial_;
  const Selector selector_;
  const OnSwitch onSwitch_;
  platform::MutableStateStream<T> state_;
  std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::optional<platform::StateStream<T>> source_;  // the current session's state
  platform::Subscription inner_;
};

}  // namespace vorla::chat
