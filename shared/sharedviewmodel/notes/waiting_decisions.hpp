#pragma once
// The decisions the user takes on the waiting items: apply or dismiss a suggested change to a
// family note, approve or dismiss an action proposal. Each shows at once (the item is marked in
// flight or hidden as declined), writes as one task per item and turns a failure into a notice.
// And the request that asks the screen to open its waiting sheet on some proposals, forgotten
// after a while or once the sheet has opened.

#include <boost/describe.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/time/clock.hpp"
#include "shared/note/action_proposal_repo.hpp"
#include "shared/note/suggested_update_repo.hpp"
#include "shared/sharedviewmodel/notes/declines.hpp"
#include "shared/sharedviewmodel/notes/note_rows.hpp"
#include "shared/sharedviewmodel/notes/proposal_cards.hpp"

namespace vorla::sharedviewmodel {

// The ids of the notes or cards whose work is in flight: `markBusy` adds one and answers
// whether it was not there yet (one task per id); `clearBusy` takes it out.
bool markBusy(platform::MutableStateStream<std::set<std::string>>& busy, const std::string& id);
void clearBusy(platform::MutableStateStream<std::set<std::string>>& busy, const std::string& id);

// The waiting sheet's current request: each new request and each opening of the sheet takes
// the next generation; no ids is no request.
struct Pending {
  std::int64_t generation = 0;
  std::set<std::string> ids;

  bool operator==(const Pending&) const = default;
  // "Pending(generation=3, ids=[a, b])".
  std::string toText() const;
};
BOOST_DESCRIBE_STRUCT(Pending, (), (generation, ids))

// Asks the screen to open the waiting sheet on some proposals; the ids stay requested for
// `HOLD_FOR` on the scope's clock unless the sheet opens first. Changes by compare-and-set only.
class WaitingSheetRequest {
 public:
  static constexpr std::chrono::minutes HOLD_FOR{1};

  explicit WaitingSheetRequest(platform::Scope scope);

  // The ids of the latest request, passing on only changes.
  platform::Flow<std::set<std::string>> requested() const;
  platform::StateStream<Pending> pending() const { return pending_.asStateStream(); }

  // A new request on `ids`; a non-empty one is forgotten after HOLD_FOR unless something newer
  // came in between. Returns at once.
  void request(const std::set<std::string>& ids);
  // The sheet opened: the request is fulfilled.
  void waitingOpened();

 private:
  platform::Scope scope_;
  platform::MutableStateStream<Pending> pending_{Pending{}};
};

// Carries out the four waiting decisions. `busy` is the view model's set of ids in flight,
// shared with the note writes.
class WaitingDecisions {
 public:
  using Clock = std::function<platform::Instant()>;
  using RefreshNotes = std::function<void()>;
  using OnNoteUpdateFailed = std::function<void()>;
  using OnProposalError = std::function<void(const std::string& proposalId, ProposalDecisionError error)>;

  WaitingDecisions(std::shared_ptr<note::ISuggestedUpdateRepo> suggestions,
                   std::shared_ptr<note::IActionProposalRepo> proposals,
                   platform::MutableStateStream<std::set<std::string>> busy, Declines& declines, platform::Scope scope,
                   WaitingSheetRequest& waitingSheet, Clock clock, RefreshNotes refreshNotes,
                   OnNoteUpdateFailed onNoteUpdateFailed, OnProposalError onProposalError);

  // Each returns at once; the repository work runs as a task of the scope.
  void applySuggestion(const NoteRow& note);
  void dismissSuggestion(const NoteRow& note);
  void approveProposal(const ProposalCard& card);
  void dismissProposal(const ProposalCard& card);
  // After a failed approval or dismissal: a notice only while the proposal still waits, and a
  // failed dismissal asks for the sheet on it again.
  void decisionFailed(const ProposalCard& card, ProposalDecisionError error);

 private:
  std::optional<note::SuggestedUpdateRecord> openUpdate(const std::string& id) const;
  std::optional<note::ActionProposalRecord> proposal(const ProposalCard& card) const;
  // True when the id was not in flight before.
  bool addBusy(const std::string& id);
  void removeBusy(const std::string& id);

  std::shared_ptr<note::ISuggestedUpdateRepo> suggestions_;
  std::shared_ptr<note::IActionProposalRepo> proposals_;
  platform::MutableStateStream<std::set<std::string>> busy_;
  Declines& declines_;
  platform::Scope scope_;
  WaitingSheetRequest& waitingSheet_;
  Clock clock_;
  RefreshNotes refreshNotes_;
  OnNoteUpdateFailed onNoteUpdateFailed_;
  OnProposalError onProposalError_;
};

}  // namespace vorla::sharedviewmodel
