/*
 * Makes the conditional moves of the notes flow. Each one tests the step inside updateState and
 * returns the state unchanged when the step does not fit.
 */
#include "shared/flowcoordinator/notes_flow.hpp"

namespace vorla::flowcoordinator {

void NotesFlowCoordinator::start() {
  updateState([](const NotesFlowState& state) {
    return state.currentStep == NotesFlowStep::IDLE ? state.withStep(NotesFlowStep::FEED) : state;
  });
}

void NotesFlowCoordinator::noteReplaced(const NoteKey& note) {
  updateState([&](const NotesFlowState& state) {
    return state.currentStep == NotesFlowStep::FOCUS ? NotesFlowState{NotesFlowStep::FOCUS, note} : state;
  });
}

bool NotesFlowCoordinator::back() {
  bool wentBack = false;
  updateState([&](const NotesFlowState& state) {
    // Set inside the update, so the answer describes the same state the move was decided on.
    wentBack = state.currentStep == NotesFlowStep::FOCUS;
    return wentBack ? NotesFlowState{NotesFlowStep::FEED, std::nullopt} : state;
  });
  return wentBack;
}

}  // namespace vorla::flowcoordinator
