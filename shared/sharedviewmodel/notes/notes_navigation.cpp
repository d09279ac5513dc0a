// The notes view model's navigation between the feed and a note, the chat beside them, the
// quiet refreshes, the waiting decisions it hands on, and the opening of a pushed note, chat or
// proposal.

#include <set>
#include <string>

#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::sharedviewmodel {

namespace {

using flowcoordinator::NoteKey;
using flowcoordinator::NotesFlowStep;

// Runs `body`; a failure other than a cancellation is dropped.
template <class F>
void quietly(F&& body) {
  // A cancellation has to pass through, or a cancelled task would carry on with its next refresh.
  try {
    body();
  } catch (...) {
    platform::rethrowIfCancelled();
  }
}

}  // namespace

void NotesSharedViewModel::open(const NoteRow& note) { k_.coordinator->openNote(NoteKey{note.spaceId, note.objectId}); }

void NotesSharedViewModel::back() { k_.coordinator->back(); }

void NotesSharedViewModel::showFeed() {
  // The feed is selected and the chat hidden before the host presents, so the screens come up in
  // their final arrangement. The host may have no present callback.
  k_.coordinator->showFeed();
  k_.noteChats->hideChat();
  if (k_.host.present) k_.host.present();
}

void NotesSharedViewModel::closeChat() { k_.noteChats->hideChat(); }

void NotesSharedViewModel::startChat(const NoteRow& note) {
  k_.noteChats->startNew(NoteKey{note.spaceId, note.objectId}, note.isFamily);
}

void NotesSharedViewModel::openConversation(const NoteConversation& conversation) {
  const auto flow = k_.coordinator->state().value();
  // The note goes along as context only while it is in focus; on any other step flow.note is
  // ignored even if it is set.
  const std::optional<NoteKey> note = flow.currentStep == NotesFlowStep::FOCUS ? flow.note : std::nullopt;
  k_.noteChats->openConversation(conversation.conversationId, std::nullopt, note);
}

void NotesSharedViewModel::openConversation(const std::string& conversationId, const std::string& messageId) {
  k_.noteChats->openConversation(conversationId, messageId, std::nullopt);
}

void NotesSharedViewModel::refresh() {
  // Returns without waiting for the refresh, whereas refreshAndAwait does the same work within the
  // call.
  tasks_.scope().launch([this] { refreshQuietly(); });
}

void NotesSharedViewModel::refreshAndAwait() { refreshQuietly(); }

void NotesSharedViewModel::refreshNotesQuietly() {
  if (notes_) quietly([&] { notes_->refresh(); });
}

void NotesSharedViewModel::refreshQuietly() {
  // Each refresh has its own guard, so a failure in one still lets the following ones run. They
  // run one after another, and absent collaborators are skipped.
  refreshNotesQuietly();
  if (k_.suggestions) quietly([&] { k_.suggestions->refresh(); });
  if (k_.proposals) quietly([&] { k_.proposals->refresh(); });
}

void NotesSharedViewModel::open(const flowcoordinator::PushPointer& pointer) {
  // Either sign is enough, and this test comes first: a push with the proposal code takes this
  // path whatever its record kind.
  const bool proposal = pointer.recordKind == PROPOSAL_RECORD_KIND ||
                        pointer.code() == flowcoordinator::PushCode::ACTION_PROPOSAL;
  if (proposal) {
    k_.coordinator->showFeed();
    k_.noteChats->hideChat();
    if (k_.host.present) k_.host.present();
    // The pointer is captured by copy because the task can outlive the caller's reference.
    tasks_.scope().launch([this, pointer] {
      // The refresh comes before the states are read, so that the cards can include the proposal
      // that the push announces.
      refreshQuietly();
      const auto state = notes_ ? notes_->state().value() : note::NotesState{note::notes_state::Loading{}};
      const auto* ready = std::get_if<note::notes_state::Ready>(&state);
      const auto proposed = k_.proposals ? k_.proposals->state().value() : note::ActionProposals{};
      std::set<std::string> ids;
      for (const auto& card : waitingProposals(proposed, ready ? std::optional(*ready) : std::nullopt, busy_.value(),
                                               declines_->declined().value())) {
        if (card.status == ProposalCardStatus::AWAITING) ids.insert(card.id);
      }
      // The pushed id is requested even when no card exists for it yet, for example after a failed
      // refresh. The screen state opens the sheet once a requested id has an awaiting card.
      if (pointer.recordKind == PROPOSAL_RECORD_KIND) ids.insert(pointer.objectId);
      // One request carries the awaiting cards together with the pushed one, so the sheet can open
      // for any of them.
      waitingSheet_->request(ids);
    });
  } else if (pointer.recordKind == CONVERSATION_RECORD_KIND) {
    k_.noteChats->openConversation(pointer.objectId, std::nullopt, std::nullopt);
    if (k_.host.present) k_.host.present();
  } else if (pointer.recordKind == NOTE_RECORD_KIND) {
    k_.coordinator->openNote(NoteKey{pointer.spaceId, pointer.objectId});
    k_.noteChats->hideChat();
    if (k_.host.present) k_.host.present();
    tasks_.scope().launch([this] { refreshQuietly(); });
  }
  // Reached by every branch, also for a record kind that none of them handles, so the pointer does
  // not stay pending. It does not depend on the launched refresh having succeeded.
  k_.pushOpens->consumePointer(pointer);
}

// The decisions are passed to the helper that was built with the busy set, the declines and the
// sheet request, so their effects reach the screen state through those streams.
void NotesSharedViewModel::applySuggestion(const NoteRow& note) { waitingDecisions_->applySuggestion(note); }

void NotesSharedViewModel::dismissSuggestion(const NoteRow& note) { waitingDecisions_->dismissSuggestion(note); }

void NotesSharedViewModel::approveProposal(const ProposalCard& card) { waitingDecisions_->approveProposal(card); }

void NotesSharedViewModel::dismissProposal(const ProposalCard& card) { waitingDecisions_->dismissProposal(card); }

void NotesSharedViewModel::waitingOpened() { waitingSheet_->waitingOpened(); }

}  // namespace vorla::sharedviewmodel
