#pragma once
// The shared view model of the home and notes screens. So far it holds the part the sidebar, the
// chat and the home feed read: it starts the notes flow while the root navigation presents the
// notes screens and dismisses it when it stops, its state follows the notes flow's step and
// whether the chat is shown, and showFeed, closeChat and back change them. The feed, the notes,
// the waiting items and the opened note's detail join the same class and collaborators record;
// the note and waiting actions the home feed calls are declared with them and do nothing yet.

#include <functional>
#include <memory>
#include <string_view>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/notes/notes_ui_state.hpp"

namespace vorla::sharedviewmodel {

// How the root navigation shows the notes screens; the container builds it from the root
// coordinator.
struct NotesHost {
  // The root flow is in one of the steps in which the notes screens exist.
  platform::Flow<bool> presented;
  // The root flow is at its main step, where the home screen is the front screen.
  platform::Flow<bool> inFront;
  // The root flow can take a push open (fewer steps than `presented`).
  platform::Flow<bool> ready;
  // Brings the root flow to its main step.
  std::function<void()> present;
};

class NotesSharedViewModel final : public lumar::SharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "notes";

  // What the view model is built from, in its order.
  struct Collaborators {
    std::shared_ptr<flowcoordinator::NotesFlowCoordinator> coordinator;
    // Its chat flow's shown flag is the chat's.
    std::shared_ptr<NoteChats> noteChats;
    NotesHost host;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    // Every task runs in a child of it.
    platform::Scope scope{std::shared_ptr<platform::Job>()};
  };

  // Starts following at once and never waits.
  explicit NotesSharedViewModel(Collaborators collaborators);
  // Cancels and joins the view model's tasks.
  ~NotesSharedViewModel() override;

  // Always has a value: the initial state (IDLE, loading) until the sources say more.
  platform::StateStream<NotesUiState> uiState() const { return state_.asStateStream(); }

  // The feed without a note, the chat hidden, and the root flow asked for its main step.
  void showFeed();
  // Hides the chat; its own state stays as it was.
  void closeChat();
  // From a note's detail back to the feed; elsewhere nothing.
  void back();

  // The note actions, the waiting decisions and the notice dismissals. They wait for the notes
  // and their writes: no note row or proposal card exists yet to call them with, and no notice
  // is ever raised, so each does nothing for now.
  // Shows the note's detail.
  void open(const NoteRow& note);
  void setPinned(const NoteRow& note, bool pinned);
  // A note that was let go comes back.
  void restore(const NoteRow& note);
  // Keeps a suggested note.
  void track(const NoteRow& note);
  // Rejects a suggested note.
  void notThis(const NoteRow& note);
  // Applies or dismisses the note's suggested change.
  void applySuggestion(const NoteRow& note);
  void dismissSuggestion(const NoteRow& note);
  void approveProposal(const ProposalCard& card);
  void dismissProposal(const ProposalCard& card);
  // Clears the proposal error, keeping noteUpdateFailed.
  void dismissProposalError();
  // Clears noteUpdateFailed, keeping the proposal error.
  void dismissNoteUpdateFailure();

 private:
  Collaborators k_;
  platform::MutableStateStream<NotesUiState> state_{NotesUiState{}};
  // Declared last: closed and joined first, while the followers can still use the members.
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
