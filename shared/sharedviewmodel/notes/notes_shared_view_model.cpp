#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

#include <utility>

#include "platform/async/operators.hpp"
#include "shared/sharedviewmodel/derived_state.hpp"
#include "shared/sharedviewmodel/follow_logged.hpp"

namespace vorla::sharedviewmodel {

namespace {

constexpr const char* kTag = "NotesSharedViewModel";

}  // namespace

NotesSharedViewModel::NotesSharedViewModel(Collaborators collaborators)
    : SharedViewModel(std::string(SCREEN_NAME), collaborators.analytics, screenClassOf<NotesSharedViewModel>()),
      k_(std::move(collaborators)),
      tasks_(k_.scope) {
  // Presenting: the notes flow shows the feed while the host presents the notes screens and is
  // back at its start when it stops (a repeated value does nothing).
  followLogged<bool>(tasks_.scope(), kTag, "presenting", platform::distinct(k_.host.presented),
                     [coordinator = k_.coordinator](bool presented) {
                       if (presented) {
                         coordinator->start();
                       } else {
                         coordinator->dismiss();
                       }
                     });
  // The state: the notes flow's step and the chat's shown flag over the current state.
  const auto flow = k_.coordinator->state();
  const auto chatShown = k_.noteChats->chatShown();
  deriveIn<NotesUiState>(
      tasks_.scope(), state_,
      [this, flow, chatShown] {
        NotesUiState next = state_.value();
        next.step = flow.value().currentStep;
        next.isChatShown = chatShown.value();
        return next;
      },
      flow, chatShown);
}

NotesSharedViewModel::~NotesSharedViewModel() = default;

void NotesSharedViewModel::showFeed() {
  k_.coordinator->showFeed();
  k_.noteChats->hideChat();
  if (k_.host.present) k_.host.present();
}

void NotesSharedViewModel::closeChat() { k_.noteChats->hideChat(); }

void NotesSharedViewModel::back() { k_.coordinator->back(); }

// Waiting for the notes and their writes (see the header).
void NotesSharedViewModel::open(const NoteRow&) {}
void NotesSharedViewModel::setPinned(const NoteRow&, bool) {}
void NotesSharedViewModel::restore(const NoteRow&) {}
void NotesSharedViewModel::track(const NoteRow&) {}
void NotesSharedViewModel::notThis(const NoteRow&) {}
void NotesSharedViewModel::applySuggestion(const NoteRow&) {}
void NotesSharedViewModel::dismissSuggestion(const NoteRow&) {}
void NotesSharedViewModel::approveProposal(const ProposalCard&) {}
void NotesSharedViewModel::dismissProposal(const ProposalCard&) {}
void NotesSharedViewModel::dismissProposalError() {}
void NotesSharedViewModel::dismissNoteUpdateFailure() {}

}  // namespace vorla::sharedviewmodel
