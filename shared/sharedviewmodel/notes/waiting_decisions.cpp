/*
 * Carries out the user's decisions on suggested note updates and action proposals, and holds the
 * ids that the waiting sheet is asked to show. Applying and approving mark an id busy, then run as
 * a task in the scope; dismissing is handed to the declines object with a callback that does the
 * work. Each path looks its record up again when it runs, so it acts on the repository's current
 * state and not on what the screen showed. A failed proposal decision passes through
 * decisionFailed, which may ask for the sheet again.
 */
#include "shared/sharedviewmodel/notes/waiting_decisions.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"

namespace vorla::sharedviewmodel {

std::string Pending::toText() const {
  std::string text = "Pending(generation=" + std::to_string(generation) + ", ids=[";
  bool first = true;
  for (const auto& id : ids) {
    if (!first) text += ", ";
    text += id;
    first = false;
  }
  return text + "])";
}

WaitingSheetRequest::WaitingSheetRequest(platform::Scope scope) : scope_(std::move(scope)) {}

platform::Flow<std::set<std::string>> WaitingSheetRequest::requested() const {
  // A new generation alone changes the state but not the ids; distinct keeps such changes from
  // reaching the collector.
  return platform::distinct(platform::map(pending_.asStateStream().asFlow(), [](const Pending& p) { return p.ids; }));
}

void WaitingSheetRequest::request(const std::set<std::string>& ids) {
  // The generation rises even for an empty set, so a hold still running from an earlier request
  // can no longer clear anything.
  const Pending made = pending_.update([&](const Pending& current) { return Pending{current.generation + 1, ids}; });
  if (ids.empty()) return;
  // Captures the stream and the number instead of this, so the waiting task does not use the
  // request object.
  scope_.launch([pending = pending_, generation = made.generation]() mutable {
    platform::delay(HOLD_FOR);
    pending.update([&](const Pending& current) {
      // If request 4 is followed by request 5, the task of 4 finds generation 5 and leaves its ids
      // alone.
      return current.generation == generation ? Pending{generation, {}} : current;
    });
  });
}

void WaitingSheetRequest::waitingOpened() {
  // Clears the ids at once and outdates any running hold.
  pending_.update([](const Pending& current) { return Pending{current.generation + 1, {}}; });
}

WaitingDecisions::WaitingDecisions(std::shared_ptr<note::ISuggestedUpdateRepo> suggestions,
                                   std::shared_ptr<note::IActionProposalRepo> proposals,
                                   platform::MutableStateStream<std::set<std::string>> busy, Declines& declines,
                                   platform::Scope scope, WaitingSheetRequest& waitingSheet, Clock clock,
                                   RefreshNotes refreshNotes, OnNoteUpdateFailed onNoteUpdateFailed,
                                   OnProposalError onProposalError)
    : suggestions_(std::move(suggestions)),
      proposals_(std::move(proposals)),
      busy_(std::move(busy)),
      declines_(declines),
      scope_(std::move(scope)),
      waitingSheet_(waitingSheet),
      clock_(std::move(clock)),
      refreshNotes_(std::move(refreshNotes)),
      onNoteUpdateFailed_(std::move(onNoteUpdateFailed)),
      onProposalError_(std::move(onProposalError)) {}

// True only when this call added the id. The check and the insertion share one update, so the
// caller that gets true owns the mark and has to clear it.
bool markBusy(platform::MutableStateStream<std::set<std::string>>& busy, const std::string& id) {
  bool added = false;
  busy.update([&](const std::set<std::string>& current) {
    added = !current.contains(id);
    auto next = current;
    next.insert(id);
    return next;
  });
  return added;
}

void clearBusy(platform::MutableStateStream<std::set<std::string>>& busy, const std::string& id) {
  busy.update([&](const std::set<std::string>& current) {
    auto next = current;
    next.erase(id);
    return next;
  });
}

bool WaitingDecisions::addBusy(const std::string& id) { return markBusy(busy_, id); }

void WaitingDecisions::removeBusy(const std::string& id) { clearBusy(busy_, id); }

std::optional<note::SuggestedUpdateRecord> WaitingDecisions::openUpdate(const std::string& id) const {
  for (const auto& record : suggestions_->state().value().open) {
    if (record.objectId == id) return record;
  }
  return std::nullopt;
}

// The revision must match as well, so a proposal that changed after the card was made is not
// decided on the strength of the old card.
std::optional<note::ActionProposalRecord> WaitingDecisions::proposal(const ProposalCard& card) const {
  for (const auto& record : proposals_->state().value().all) {
    if (record.objectId == card.id && record.revision == card.revision) return record;
  }
  return std::nullopt;
}

void WaitingDecisions::applySuggestion(const NoteRow& note) {
  if (!suggestions_) return;
  if (!note.suggestion || note.suggestion->isReadOnly) return;
  const std::string suggestionId = note.suggestion->id;
  // An update that is already being declined must not be applied too. This and the other refusals
  // come before addBusy, since a return after it would leave the row marked.
  if (declines_.isDeclined(declined::Update{suggestionId})) return;
  // The busy mark uses the row's id, while the decline and the lookup use the suggestion's.
  const std::string rowId = note.id();
  if (!addBusy(rowId)) return;
  scope_.launch([this, rowId, suggestionId] {
    try {
      // If the suggestion is no longer open when the task runs, nothing is applied and no failure
      // is reported.
      if (const auto record = openUpdate(suggestionId)) {
        suggestions_->apply(*record);
        refreshNotes_();
      }
    } catch (...) {
      // Cancellation is not a failure to show: the mark is released and the exception passed on so
      // that the task ends as cancelled.
      if (platform::isCancellation(std::current_exception())) {
        removeBusy(rowId);
        throw;
      }
      onNoteUpdateFailed_();
    }
    removeBusy(rowId);
  });
}

void WaitingDecisions::dismissSuggestion(const NoteRow& note) {
  if (!suggestions_) return;
  if (!note.suggestion || note.suggestion->isReadOnly) return;
  // Only looks for a mark left by a running apply; dismissing sets none itself.
  if (busy_.value().contains(note.id())) return;
  const std::string suggestionId = note.suggestion->id;
  declines_.decline(declined::Update{suggestionId}, onNoteUpdateFailed_, [this, suggestionId] {
    const auto record = openUpdate(suggestionId);
    // False tells the caller that there was no open record left to dismiss.
    if (!record) return false;
    suggestions_->dismiss(*record);
    return true;
  });
}

void WaitingDecisions::approveProposal(const ProposalCard& card) {
  if (!proposals_) return;
  if (card.status != ProposalCardStatus::AWAITING) return;
  if (declines_.isDeclined(declined::Proposal{card.id})) return;
  if (!addBusy(card.id)) return;
  // The card is copied into the task, because the caller's reference may be gone by the time it
  // runs.
  scope_.launch([this, card] {
    try {
      if (const auto record = proposal(card)) proposals_->decide(*record, note::ProposalDecision::APPROVE);
    } catch (...) {
      if (platform::isCancellation(std::current_exception())) {
        removeBusy(card.id);
        throw;
      }
      decisionFailed(card, ProposalDecisionError::APPROVE);
    }
    removeBusy(card.id);
  });
}

void WaitingDecisions::dismissProposal(const ProposalCard& card) {
  if (!proposals_) return;
  if (card.status != ProposalCardStatus::AWAITING) return;
  if (busy_.value().contains(card.id)) return;
  declines_.decline(
      declined::Proposal{card.id}, [this, card] { decisionFailed(card, ProposalDecisionError::DISMISS); },
      [this, card] {
        const auto record = proposal(card);
        if (!record) return false;
        proposals_->decide(*record, note::ProposalDecision::DISMISS);
        return true;
      });
}

// Finds the record by id alone, unlike proposal(), so that a newer revision is judged by its
// present state.
void WaitingDecisions::decisionFailed(const ProposalCard& card, ProposalDecisionError error) {
  if (!proposals_) return;
  std::optional<note::ActionProposalRecord> record;
  for (const auto& candidate : proposals_->state().value().all) {
    if (candidate.objectId == card.id) {
      record = candidate;
      break;
    }
  }
  if (!record) return;
  bool awaiting = false;
  // Reusing proposalCards applies the same rule for awaiting as the screen does. A proposal that
  // has expired or been decided meanwhile gives no awaiting card, and its error is dropped.
  for (const auto& shown : proposalCards({*record}, clock_(), {})) {
    if (shown.status == ProposalCardStatus::AWAITING) awaiting = true;
  }
  if (!awaiting) return;
  onProposalError_(card.id, error);
  // Only a failed dismissal requests the sheet for this card; a failed approval just reports the
  // error.
  if (error == ProposalDecisionError::DISMISS) waitingSheet_.request({card.id});
}

}  // namespace vorla::sharedviewmodel
