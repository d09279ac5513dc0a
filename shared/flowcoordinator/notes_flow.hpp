#pragma once
// The notes screens show the feed of notes or one note in focus; this flow holds which, and
// which note. NoteKey, the identity of a note, travels with the chat flow and the notes screens.

#include <boost/describe.hpp>

#include <optional>
#include <string>

#include "platform/core/values.hpp"
#include "shared/lumar/flowcoordinator/flow_coordinator.hpp"

namespace vorla::flowcoordinator {

struct NoteKey {
  std::string spaceId;   // the space the note's record lives in
  std::string objectId;  // the note record's object id in that space

  bool operator==(const NoteKey&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteKey, (), (spaceId, objectId))

enum class NotesFlowStep {
  IDLE,   // the notes flow is not shown
  FEED,   // the feed of notes
  FOCUS,  // one note in focus
};
BOOST_DESCRIBE_ENUM(NotesFlowStep, IDLE, FEED, FOCUS)

// The note counts only at FOCUS.
struct NotesFlowState {
  NotesFlowStep currentStep = NotesFlowStep::IDLE;
  std::optional<NoteKey> note;

  NotesFlowState withStep(NotesFlowStep step) const { return {step, note}; }
  bool operator==(const NotesFlowState&) const = default;
};
BOOST_DESCRIBE_STRUCT(NotesFlowState, (), (currentStep, note))

// No history: back from a note goes to the feed. Every operation is one atomic change of the
// state, callable from any thread.
class NotesFlowCoordinator : public lumar::FlowCoordinator<NotesFlowState, NotesFlowStep> {
 public:
  NotesFlowCoordinator() : FlowCoordinator(NotesFlowState{}) {}

  bool isActive() const { return currentState().currentStep != NotesFlowStep::IDLE; }
  // FEED when not shown; otherwise nothing.
  void start();
  // FOCUS on the note, from any step.
  void openNote(const NoteKey& note) { setCurrentState(NotesFlowState{NotesFlowStep::FOCUS, note}); }
  // FEED without a note, from any step.
  void showFeed() { setCurrentState(NotesFlowState{NotesFlowStep::FEED, std::nullopt}); }
  // The focused note now goes by another key; nothing when no note is in focus.
  void noteReplaced(const NoteKey& note);
  // From FOCUS to the feed (true); elsewhere nothing, and the caller handles back (false).
  bool back();
  // Back to IDLE without a note.
  void dismiss() { setCurrentState(NotesFlowState{}); }
};

}  // namespace vorla::flowcoordinator
