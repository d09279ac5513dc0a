/*
 * Leads the PIN setup from the intro through entering, confirming and saving a PIN to a result.
 * start opens a run under a fresh id or joins the one in progress; the step handlers then each
 * name the step they belong to and the change to make from it. A run ends by gaining a result,
 * which clearInvocation, given that run's id, then clears away.
 */
#include "shared/flowcoordinator/pin_setup_flow.hpp"

#include "shared/model/uuid.hpp"

namespace vorla::flowcoordinator {

namespace {

using PinStep = PinSetupStep;
using PinSetupHistory = lumar::FlowHistory<PinSetupStep>;

}  // namespace

// Decides in onSaved whether a saved PIN leads to the DONE step; in the other modes the run
// completes at once.
bool showsDone(PinSetupMode mode) { return mode == PinSetupMode::CHANGE || mode == PinSetupMode::AFTER_RESET; }

PinSetupFlowState PinSetupFlowState::withStep(PinSetupStep step) const {
  PinSetupFlowState next = *this;
  next.currentStep = step;
  switch (step) {
    case PinStep::SAVING:
    case PinStep::DONE:
      // A history of this one visit leaves nothing to go back to, so the PIN entry steps cannot be
      // reached again once saving has begun.
      next.navigation = PinSetupHistory::restore({step});
      break;
    case PinStep::IDLE:
      next.navigation = PinSetupHistory{};
      break;
    case PinStep::INTRO:
    case PinStep::CREATE:
    case PinStep::CONFIRM:
      next.navigation = navigation.moveTo(step);
      break;
  }
  return next;
}

// Rebuilds the history instead of popping it, because after a failed save it holds only SAVING.
// With INTRO put before CREATE, back still leads to the intro.
PinSetupFlowState PinSetupFlowCoordinator::restartCreate(const PinSetupFlowState& state) {
  PinSetupFlowState next = state;
  next.currentStep = PinStep::CREATE;
  next.navigation = PinSetupHistory::restore({PinStep::INTRO, PinStep::CREATE});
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
    // Asking again for the running mode hands back the same id; asking for another mode replaces
    // the run, and its old id no longer matches.
    if (state.invocation && isActive(state) && state.mode == mode) {
      invocation = *state.invocation;
      return state;
    }
    invocation = drawn;
    return PinSetupFlowState{PinStep::IDLE, mode, drawn, std::nullopt, PinSetupHistory{}};
  });
  // The id was drawn before the update, so a different one here means an existing run was joined,
  // and its step must not be touched.
  if (invocation != drawn) return invocation;
  // Only this run moves: a run started meanwhile on another thread is left as it is.
  updateState([&](const PinSetupFlowState& state) {
    return state.currentStep == PinStep::IDLE && state.invocation == drawn ? state.withStep(PinStep::INTRO) : state;
  });
  return invocation;
}

void PinSetupFlowCoordinator::onIntroAccepted() {
  atStep(PinStep::INTRO, [](const PinSetupFlowState& s) { return s.withStep(PinStep::CREATE); });
}

void PinSetupFlowCoordinator::onFirstPinAccepted() {
  atStep(PinStep::CREATE, [](const PinSetupFlowState& s) { return s.withStep(PinStep::CONFIRM); });
}

void PinSetupFlowCoordinator::onMismatch() { atStep(PinStep::CONFIRM, restartCreate); }

void PinSetupFlowCoordinator::onSaving() {
  atStep(PinStep::CONFIRM, [](const PinSetupFlowState& s) { return s.withStep(PinStep::SAVING); });
}

void PinSetupFlowCoordinator::onSaveFailed() { atStep(PinStep::SAVING, restartCreate); }

void PinSetupFlowCoordinator::onSaved() {
  atStep(PinStep::SAVING, [](const PinSetupFlowState& s) {
    return s.mode && showsDone(*s.mode) ? s.withStep(PinStep::DONE) : finished(s, PinSetupResult::COMPLETED);
  });
}

void PinSetupFlowCoordinator::onDoneAcknowledged() {
  atStep(PinStep::DONE, [](const PinSetupFlowState& s) { return finished(s, PinSetupResult::COMPLETED); });
}

FlowBackResult PinSetupFlowCoordinator::requestBack() {
  FlowBackResult answer = FlowBackResult::BLOCKED;
  updateState([&](const PinSetupFlowState& state) {
    if (!isActive(state) || state.currentStep == PinStep::SAVING) {
      answer = FlowBackResult::BLOCKED;
      return state;
    }
    answer = FlowBackResult::NAVIGATED;
    // The PIN is already saved at this point, so leaving counts as completed, not cancelled.
    if (state.currentStep == PinStep::DONE) return finished(state, PinSetupResult::COMPLETED);
    const auto previous = state.navigation.previous();
    // With INTRO, CREATE, CONFIRM visited, back goes to CREATE, then to INTRO, and the next one
    // cancels the run; that too is answered NAVIGATED.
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
    return isActive(state) && state.currentStep != PinStep::SAVING ? finished(state, PinSetupResult::CANCELLED) : state;
  });
}

void PinSetupFlowCoordinator::clearInvocation(const std::string& invocation) {
  updateState([&](const PinSetupFlowState& state) {
    // Both tests matter: a late call with an old id leaves a newer run alone, and a run without a
    // result is not wiped while in use.
    return state.invocation == invocation && state.result ? initialState() : state;
  });
}

}  // namespace vorla::flowcoordinator
