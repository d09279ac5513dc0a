/*
 * Moves a link run through its steps by pure state changes inside updateState, each checked
 * against the run's id first. begin stores a run and returns its id; the on... events carry that
 * id back and advance the step through withStep, which also decides what back can return to.
 * requestBack walks that history, while finish and cancel put the initial state back. An event
 * that arrives late, twice or at the wrong step leaves the state as it is.
 */
#include "shared/flowcoordinator/agent_link_flow.hpp"

#include "shared/model/uuid.hpp"

namespace vorla::flowcoordinator {

namespace {

using History = lumar::FlowHistory<AgentLinkStep>;

// The stored id is optional, and an empty optional equals no string, so a state without a run
// never matches.
bool isAt(const AgentLinkFlowState& state, AgentLinkStep step, const std::string& invocation) {
  return state.invocation == invocation && state.currentStep == step;
}

}  // namespace

// Starts from a copy, so the run's id and the back block carry over; a caller that wants the block
// gone must clear it itself.
AgentLinkFlowState AgentLinkFlowState::withStep(AgentLinkStep step) const {
  AgentLinkFlowState next = *this;
  next.currentStep = step;
  if (step == AgentLinkStep::IDLE) {
    next.navigation = History{};
  } else if (step == AgentLinkStep::LINKED) {
    next.navigation = History::restore({step});
  } else if (currentStep == AgentLinkStep::CONFIRM_STARTED) {
    // The confirmation never stays behind in the stack.
    next.navigation = History::restore({step});
  } else {
    // Typing a code and then finding the agent gives the history ENTER_CODE, APPROVE, so back
    // returns to the code. Coming from CONFIRM_STARTED the history is APPROVE alone, and back ends
    // the flow.
    next.navigation = navigation.moveTo(step);
  }
  return next;
}

// Two writes, as a run always starts: the fresh state of the new run, then the move to its
// first step. The move applies only to that run, so a run begun meanwhile on another thread
// is not moved by this one.
std::string AgentLinkFlowCoordinator::begin(AgentLinkStep step) {
  const std::string drawn = model::randomUuid(model::defaultRandomSource());
  std::string invocation;
  updateState([&](const AgentLinkFlowState& state) {
    // Starting again at the step already shown keeps the run, so ids handed out before stay valid.
    // Starting at another step, such as from a link while a code is being typed, replaces the run,
    // and events with the old id are then ignored.
    if (state.currentStep == step && state.invocation) {
      invocation = *state.invocation;
      return state;
    }
    invocation = drawn;
    return AgentLinkFlowState{AgentLinkStep::IDLE, drawn, false, History{}};
  });
  // A different id means an existing run was reused, so there is no first step left to make.
  if (invocation != drawn) return invocation;
  updateState([&](const AgentLinkFlowState& state) {
    return isAt(state, AgentLinkStep::IDLE, drawn) ? state.withStep(step) : state;
  });
  return invocation;
}

void AgentLinkFlowCoordinator::onLinkedCodeRefused(const std::string& invocation) {
  updateState([&](const AgentLinkFlowState& state) {
    return isAt(state, AgentLinkStep::CONFIRM_STARTED, invocation) ? state.withStep(AgentLinkStep::ENTER_CODE) : state;
  });
}

void AgentLinkFlowCoordinator::onLookedUp(const std::string& invocation) {
  updateState([&](const AgentLinkFlowState& state) {
    const bool waiting =
        isAt(state, AgentLinkStep::ENTER_CODE, invocation) || isAt(state, AgentLinkStep::CONFIRM_STARTED, invocation);
    return waiting ? state.withStep(AgentLinkStep::APPROVE) : state;
  });
}

void AgentLinkFlowCoordinator::onLinked(const std::string& invocation) {
  updateState([&](AgentLinkFlowState state) {
    if (!isAt(state, AgentLinkStep::APPROVE, invocation)) return state;
    // withStep would carry the block over, and requestBack would then answer BLOCKED at LINKED.
    state.isBackBlocked = false;
    return state.withStep(AgentLinkStep::LINKED);
  });
}

void AgentLinkFlowCoordinator::setBackBlocked(const std::string& invocation, bool blocked) {
  updateState([&](AgentLinkFlowState state) {
    // The IDLE check also covers a run whose id begin has stored but whose first step is not yet
    // set.
    if (state.invocation != invocation || state.currentStep == AgentLinkStep::IDLE) return state;
    state.isBackBlocked = blocked;
    return state;
  });
}

FlowBackResult AgentLinkFlowCoordinator::requestBack() {
  FlowBackResult result = FlowBackResult::AT_ROOT;
  updateState([&](AgentLinkFlowState state) {
    const auto previous = state.navigation.previous();
    if (state.currentStep == AgentLinkStep::IDLE) {
      result = FlowBackResult::AT_ROOT;
      return state;
    }
    // Checked before the step and the history, so a block holds at every step of a run.
    if (state.isBackBlocked) {
      result = FlowBackResult::BLOCKED;
      return state;
    }
    result = FlowBackResult::NAVIGATED;
    if (state.currentStep == AgentLinkStep::LINKED || !previous) return initialState();
    state.currentStep = previous->step;
    // Step and history change in the same update, so currentStep keeps matching the visit that
    // back landed on.
    state.navigation = state.navigation.popTo(previous->id);
    return state;
  });
  return result;
}

void AgentLinkFlowCoordinator::finish(const std::string& invocation) {
  updateState([&](const AgentLinkFlowState& state) { return state.invocation == invocation ? initialState() : state; });
}

void AgentLinkFlowCoordinator::cancel() {
  updateState([&](const AgentLinkFlowState& state) {
    return state.currentStep != AgentLinkStep::IDLE ? initialState() : state;
  });
}

}  // namespace vorla::flowcoordinator
