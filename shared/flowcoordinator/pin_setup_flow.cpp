#include "shared/flowcoordinator/pin_setup_flow.hpp"

#include "shared/model/uuid.hpp"

namespace vorla::flowcoordinator {

namespace {

using Step = PinSetupStep;
using History = lumar::FlowHistory<PinSetupStep>;

}  // namespace

bool showsDone(PinSetupMode mode) { return mode == PinSetupMode::CHANGE || mode == PinSetupMode::AFTER_RESET; }

PinSetupFlowState PinSetupFlowState::withStep(PinSetupStep step) const {
  PinSetupFlowState next = *this;
  next.currentStep = step;
  switch (step) {
    case Step::SAVING:
    case Step::DONE:
      next.navigation = History::restore({step});
      break;
    case Step::IDLE:
      next.navigation = History{};
      break;
    case Step::INTRO:
    case Step::CREATE:
    case Step::CONFIRM:
      next.navigation = navigation.moveTo(step);
      break;
  }
  return next;
}

PinSetupFlowState PinSetupFlowCoordinator::restartCreate(const PinSetupFlowState& state) {
  PinSetupFlowState next = state;
  next.currentStep = Step::CREATE;
  next.navigation = History::restore({Step::INTRO, Step::CREATE});
  return next;
}

PinSetupFlowState PinSetupFlowCoordinator::finished(const PinSetupFlowState& state, PinSetupResult result) {
  PinSetupFlowState next = state;
  next.result = result;
  return next;
}

std::string PinSetupFlowCoordinator::start(PinSetupMode mode) {
  const std::string drawn = model::randomUuid(model::defaultRandomSource());
  std::string invocation;
  updateState([&](const PinSetupFlowState& state) {
    if (state.invocation && isActive(state) && state.mode == mode) {
      invocation = *state.invocation;
      return state;
    }
    invocation = drawn;
    return PinSetupFlowState{Step::IDLE, mode, drawn, std::nullopt, History{}};
  });
  if (invocation != drawn) return invocation;
  // Only this run moves: a run started meanwhile on another thread is left as it is.
  updateState([&](const PinSetupFlowState& state) {
    return state.currentStep == Step::IDLE && state.invocation == drawn ? state.withStep(Step::INTRO) : state;
  });
  return invocation;
}

void PinSetupFlowCoordinator::onIntroAccepted() {
  atStep(Step::INTRO, [](const PinSetupFlowState& s) { return s.withStep(Step::CREATE); });
}

void PinSetupFlowCoordinator::onFirstPinAccepted() {
  atStep(Step::CREATE, [](const PinSetupFlowState& s) { return s.withStep(Step::CONFIRM); });
}

void PinSetupFlowCoordinator::onMismatch() { atStep(Step::CONFIRM, restartCreate); }

void PinSetupFlowCoordinator::onSaving() {
  atStep(Step::CONFIRM, [](const PinSetupFlowState& s) { return s.withStep(Step::SAVING); });
}

void PinSetupFlowCoordinator::onSaveFailed() { atStep(Step::SAVING, restartCreate); }

void PinSetupFlowCoordinator::onSaved() {
  atStep(Step::SAVING, [](const PinSetupFlowState& s) {
    return s.mode && showsDone(*s.mode) ? s.withStep(Step::DONE) : finished(s, PinSetupResult::COMPLETED);
  });
}

void PinSetupFlowCoordinator::onDoneAcknowledged() {
  atStep(Step::DONE, [](const PinSetupFlowState& s) { return finished(s, PinSetupResult::COMPLETED); });
}

FlowBackResult PinSetupFlowCoordinator::requestBack() {
  FlowBackResult answer = FlowBackResult::BLOCKED;
  updateState([&](const PinSetupFlowState& state) {
    if (!isActive(state) || state.currentStep == Step::SAVING) {
      answer = FlowBackResult::BLOCKED;
      return state;
    }
    answer = FlowBackResult::NAVIGATED;
    if (state.currentStep == Step::DONE) return finished(state, PinSetupResult::COMPLETED);
    const auto previous = state.navigation.previous();
    if (!previous) return finished(state, PinSetupResult::CANCELLED);
    PinSetupFlowState next = state;
    next.currentStep = previous->step;
    next.navigation = state.navigation.popTo(previous->id);
    return next;
  });
  return answer;
}

void PinSetupFlowCoordinator::cancel() {
  updateState([](const PinSetupFlowState& state) {
    return isActive(state) && state.currentStep != Step::SAVING ? finished(state, PinSetupResult::CANCELLED) : state;
  });
}

void PinSetupFlowCoordinator::clearInvocation(const std::string& invocation) {
  updateState([&](const PinSetupFlowState& state) {
    return state.invocation == invocation && state.result ? initialState() : state;
  });
}

}  // namespace vorla::flowcoordinator
