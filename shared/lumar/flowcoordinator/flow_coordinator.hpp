#pragma once
// The base of every flow coordinator: the flow's current state in a state stream, moved
// between steps. A flow's state record is a FlowState: it names its current step and makes a
// copy of itself at another step (recording it in its history where it keeps one).

#include <concepts>
#include <optional>
#include <utility>

#include "platform/async/state_stream.hpp"

namespace lumar {

// The current step of a flow state, whether the state keeps it as a field or computes it.
template <class State>
auto currentStepOf(const State& state) {
  if constexpr (requires { state.currentStep(); }) {
    return state.currentStep();
  } else {
    return state.currentStep;
  }
}

template <class State, class Step>
concept FlowState = std::equality_comparable<State> && std::equality_comparable<Step> &&
                    requires(const State& state, const Step& step) {
                      { currentStepOf(state) } -> std::convertible_to<Step>;
                      { state.withStep(step) } -> std::convertible_to<State>;
                    };

template <class State, class Step>
  requires FlowState<State, Step>
class FlowCoordinator {
 public:
  virtual ~FlowCoordinator() = default;
  FlowCoordinator(const FlowCoordinator&) = delete;
  FlowCoordinator& operator=(const FlowCoordinator&) = delete;

  platform::StateStream<State> state() const { return state_.asStateStream(); }

  State currentState() const { return state_.value(); }
  void setCurrentState(State state) { state_.set(std::move(state)); }

  // Nothing happens when the step is already current. Read and write are one update, so that
  // two movers never overwrite each other's step.
  void moveTo(const Step& step) {
    state_.update([&](const State& current) -> State {
      if (currentStepOf(current) == step) return current;
      return current.withStep(step);
    });
  }

  void reset() { state_.set(initialState_); }
  // Absent means the initial state.
  void reset(std::optional<State> state) { state_.set(state ? std::move(*state) : initialState_); }

 protected:
  explicit FlowCoordinator(State initialState) : initialState_(initialState), state_(std::move(initialState)) {}

  // One compare-and-set read-modify-write of the state: `fn` maps the current state to the
  // next and may run more than once when another writer got in first, so it must do nothing
  // but compute. Returns the state stored. Every operation that reads the state and stores a
  // state made from it goes through here (or moveTo), so writers on several threads lose
  // nothing.
  template <class F>
  State updateState(F&& fn) {
    return state_.update([&](const State& current) -> State { return fn(current); });
  }

  const State& initialState() const { return initialState_; }

 private:
  const State initialState_;
  platform::MutableStateStream<State> state_;
};

}  // namespace lumar
