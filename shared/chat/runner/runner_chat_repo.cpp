/*
 * Runs one open conversation against the runner, with helper objects holding the shown page, the
 * reply watch, the pending commands and the history reads. Sending, reviewing, recovering,
 * cancelling and retrying run under one mutex through `locked`, and typically check the owner,
 * send the command, record the write and then refresh the page or follow the reply. A second mutex
 * guards the stop request, so that a stop can be noted while a send holds the first one. A third
 * guards the latest unread history change. Disconnecting marks the owner as changed, which makes
 * later owner checks fail.
 */
#include "shared/chat/runner/runner_chat_repo.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/account/auth/auth_failures.hpp"
#include "shared/chat/chat_checks.hpp"
#include "shared/family/runner_connection/runner_identity.hpp"
#include "shared/model/agent_tool/native_tool_capabilities.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::chat {

namespace {

using runner::RunnerClientException;
using runner::RunnerClientFailure;
using runner::RunnerTurnStatus;

[[noreturn]] void checkFailed() { throw platform::IllegalStateError("Check failed."); }
// A missing turn counts as not busy, so callers need no separate test for an empty conversation.
bool busy(const std::optional<runner::RunnerTurnView>& turn) { return turn && runner::isBusy(turn->status); }

bool busyLatest(const std::optional<space::ConversationHistoryPage>& page) { return page && busy(page->latestTurn); }

// The page holds the turn: its message reached the conversation.
bool holdsTurn(const space::ConversationHistoryPage& page, const std::string& turnId) {
  // The latest turn is kept apart from the snapshot's list, so it is tested on its own. A user
  // message carrying the turn id is enough even when no turn entry matches, while an assistant
  // message does not count as proof that the user's text arrived.
  if (page.latestTurn && page.latestTurn->id == turnId) return true;
  return std::any_of(page.snapshot.turns.begin(), page.snapshot.turns.end(),
                     [&](const auto& turn) { return turn.id == turnId; }) ||
         std::any_of(page.snapshot.messages.begin(), page.snapshot.messages.end(), [&](const runner::RunnerMessage& m) {
           return !m.assistant && m.turnId == turnId;
         });
}

// A turn sent again that the conversation already holds: nothing more is submitted.
struct TurnAlreadyThere {};

// Cancel leaves the switch and reaches the final return, so every path gives a value and nothing
// but an explicit ACCEPT can turn into an approval.
runner::RunnerPendingAction reviewAction(SharedReplyAction action) {
  switch (action) {
    case SharedReplyAction::ACCEPT:
      return runner::RunnerPendingAction::ACCEPT;
    case SharedReplyAction::DENY:
      return runner::RunnerPendingAction::DENY;
    case SharedReplyAction::CANCEL:
      break;
  }
  return runner::RunnerPendingAction::CANCEL;
}

// A failure of a runner call that answers nothing: the caller's own cancellation still ends it.
void dropUnlessCancelled() {
  // Belongs in a catch block, since the first call looks at the exception being handled. The
  // second asks the job itself, because a cancelled job may have surfaced here as some other
  // failure.
  platform::rethrowIfCancelled();
  platform::ensureActive();
}

// Whether `job` runs inside `scope` (so that joining the scope from it would wait for itself).
bool runsIn(const std::shared_ptr<platform::Job>& job, const platform::Scope& scope) {
  // Climbs from the job through its parents, so a task started by a task of the scope is found
  // too. A null job gives false at once.
  for (auto at = job; at; at = at->parent()) {
    if (at == scope.job()) return true;
  }
  return false;
}

bool activeJob(const std::shared_ptr<platform::Job>& job) { return job && job->isActive(); }

}  // namespace

// The order of construction matters: each helper is handed the ones built before it. The observer
// needs the projection, the reads, the title watch and the device answers, the pending commands
// need the observer, and the opening needs both of the last two.
RunnerChatRepo::RunnerChatRepo(Collaborators collaborators) : c_(std::move(collaborators)) {
  nowMillis_ = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  chatRows_ = std::make_shared<RunnerChatRows>(c_.access, c_.cryptoBox, c_.knownName, c_.knownCapability);
  ownership_ = std::make_shared<SessionOwnership>(c_.isCurrent);
  // One and the same owner check goes to the feedback, the projection, the reads and the
  // redelivery, so all of them stop accepting work at the same moment.
  const auto check = ownership_->check();
  feedback_ = std::make_shared<ReplyFeedback>(c_.history, c_.access, check);
  projection_ = std::make_shared<ConversationProjection>(
      ConversationProjection::Collaborators{.access = c_.access,
                                            .cryptoBox = c_.cryptoBox,
                                            .history = c_.history,
                                            .chatRows = chatRows_,
                                            .feedback = feedback_,
                                            .ownerChanged = ownership_->ownerChanged(),
                                            .requireOwner = check,
                                            .onTitleSaved = c_.onTitleSaved,
                                            .onPageShown = c_.onPageShown,
                                            .onActivity = c_.onActivity,
                                            .clock = c_.clock});
  reads_ = std::make_shared<ConversationReads>(c_.history, c_.access, projection_, check);
  // The callback holds the projection itself and not this object, so a title that arrives late
  // still finds a living projection.
  titleWatch_ = std::make_shared<TitleWatch>(
      c_.scope, c_.execution, projection_->currentConversationId(),
      [projection = projection_](const std::string& conversationId, const std::string& title) {
        projection->applyTitle(conversationId, title);
      });
  commandRedelivery_ = std::make_shared<CommandRedelivery>(c_.execution, check);
  ownRootWrites_ = std::make_shared<OwnRootWrites>(c_.access, c_.noteOwnWrite);
  deviceAnswers_ =
      std::make_shared<DeviceRequestAnswers>(c_.deviceTools, c_.access, c_.execution, c_.scope, c_.errorReporting);
  // The last callback enters through the ordinary review method, so a review started by the
  // observer takes the same lock and passes the same checks as one started by the user.
  replyObserver_ = std::make_shared<ReplyObserver>(ReplyObserver::Collaborators{
      c_.scope, c_.execution, c_.access, c_.history, ownership_, projection_, reads_, titleWatch_, deviceAnswers_,
      ownRootWrites_, c_.errorReporting, c_.onRefreshFailed, c_.personalAccessRevoked, c_.isForeground,
      [this](const SharedReplyReview& review, SharedReplyAction action) { reviewSharedReply(review, action); }});
  pendingCommands_ = std::make_shared<PendingCommands>(
      PendingCommands::Collaborators{c_.execution, commandRedelivery_, ownRootWrites_, ownership_, projection_, reads_,
                                     replyObserver_, sending_, nowMillis_});
  // The opening gets the variant that takes the lock itself. Operations here that already hold the
  // lock call the pending commands directly instead.
  opening_ = std::make_shared<ConversationOpening>(
      ConversationOpening::Collaborators{c_.history, c_.access, c_.scope, c_.errorReporting, ownership_, projection_,
                                         feedback_, reads_, pendingCommands_, replyObserver_,
                                         [this] { deliverPendingLocked(); }});
}

RunnerChatRepo::~RunnerChatRepo() {
  // The tasks of the scope reach into this object's collaborators: they end first.
  c_.scope.cancel();
  // The last reference can be dropped by a task of this very scope, and then the join is skipped.
  // Such a task must not use this object once the destructor has returned.
  if (!runsIn(platform::currentJob(), c_.scope)) c_.scope.join();
}

// Every operation that holds the lock reads, once it lets go, a history change that came
// meanwhile and found the lock held.
template <class F>
void RunnerChatRepo::locked(F&& fn) {
  // The exception is kept aside so that the missed change is read after a failed operation as well
  // as after a successful one. The reading has to wait until `withLock` has returned, because it
  // tries to take the same mutex.
  std::exception_ptr failure;
  try {
    mutex_.withLock(std::forward<F>(fn));
  } catch (...) {
    failure = std::current_exception();
  }
  readMissedChange();
  if (failure) std::rethrow_exception(failure);
}

// --- properties ---

bool RunnerChatRepo::ownerUnchanged() const { return !ownership_->ownerChanged().value() && c_.isCurrent(); }

bool RunnerChatRepo::isWatching() const { return activeJob(replyObserver_->watch()); }

// A running send counts as activity only while no reply id is marked as shown, and sending clears
// that mark before it submits. Otherwise the answer depends on the page's latest turn.
bool RunnerChatRepo::isReplyActive() const {
  if (!ownerUnchanged()) return false;
  if (!projection_->shownReplyTurnId() && sending_.value()) return true;
  return isReplyComing();
}

bool RunnerChatRepo::isReplyComing() const {
  const auto shownAhead = projection_->shownReplyTurnId();
  const auto page = projection_->lastPage().value();
  if (!ownerUnchanged()) return false;
  // A turn that generates but is already shown in full does not count as coming. With latest turn
  // t1 generating, a shown id of t1 gives false, and an empty shown id or t0 gives true.
  return page && page->latestTurn && page->latestTurn->status == RunnerTurnStatus::GENERATING &&
         std::optional(page->latestTurn->id) != shownAhead;
}

// Wider than an active reply: history reads still counted as running and a turn being shared also
// keep this true.
bool RunnerChatRepo::hasActiveWork() const {
  return isReplyActive() || reads_->activeWork().value() > 0 || projection_->sharingTurnId().value().has_value();
}

platform::Flow<bool> RunnerChatRepo::replyActivity() const {
  // Builds all four flows on first use, and `call_once` keeps two simultaneous callers from
  // building them twice. The flows capture this object, so they must not be collected after it is
  // gone.
  std::call_once(streamsBuilt_, [this] {
    // The value of each stream is dropped and replaced by 0: a tick says only that something
    // changed, and the state is then computed afresh. The shown reply id is not among the ticks,
    // so a change to it takes effect with the next change of a listed stream.
    const auto tick = [](auto stream) { return platform::map(stream.asFlow(), [](const auto&) { return 0; }); };
    replyActivity_ = platform::distinct(platform::map(
        platform::combine(std::vector<platform::Flow<int>>{tick(sending_.asStateStream()), tick(projection_->lastPage()),
                                                           tick(projection_->currentStreamState()),
                                                           tick(ownership_->ownerChanged())}),
        [this](const std::vector<int>&) { return isReplyActive(); }));
    // Leaves out the sending stream, because `isReplyComing` does not look at it.
    replyComing_ = platform::distinct(platform::map(
        platform::combine(std::vector<platform::Flow<int>>{tick(projection_->lastPage()),
                                                           tick(projection_->currentStreamState()),
                                                           tick(ownership_->ownerChanged())}),
        [this](const std::vector<int>&) { return isReplyComing(); }));
    returnedDraftHeld_ = platform::distinct(platform::map(
        projection_->returnedDraft().asFlow(), [](const std::optional<std::string>& draft) { return draft.has_value(); }));
    // Carries the conversation id beside the revision, so that revision 7 of one conversation can
    // be told from revision 7 of the next. Without a page the value is empty.
    shownRevision_ = platform::distinct(
        platform::map(projection_->lastPage().asFlow(), [](const std::optional<space::ConversationHistoryPage>& page) {
          return page ? std::optional(ShownRevision{page->snapshot.conversationId, page->snapshot.revision})
                      : std::nullopt;
        }));
  });
  return replyActivity_;
}

platform::Flow<bool> RunnerChatRepo::replyComing() const {
  // Called for its side effect: it makes sure the flows exist before one of them is returned. The
  // two getters below do the same.
  replyActivity();
  return replyComing_;
}

platform::Flow<bool> RunnerChatRepo::returnedDraftHeld() const {
  replyActivity();
  return returnedDraftHeld_;
}

platform::Flow<std::optional<ShownRevision>> RunnerChatRepo::shownRevision() const {
  replyActivity();
  return shownRevision_;
}

std::shared_ptr<platform::Job> RunnerChatRepo::stopJob() const {
  // Hands out a copy of the pointer so that callers can cancel or join the job without holding the
  // mutex. Joining under it would block every send and every further stop.
  std::lock_guard lock(stopMutex_);
  return stopJob_;
}

// --- connection ---

void RunnerChatRepo::connect(const std::string& conversationId) { opening_->connectWithSnapshot(conversationId); }

std::vector<model::ChatMessage> RunnerChatRepo::connectWithSnapshot(const std::string& conversationId) {
  return opening_->connectWithSnapshot(conversationId);
}

void RunnerChatRepo::deliverPendingLocked() {
  locked([&] { pendingCommands_->deliverPending(); });
}

void RunnerChatRepo::refreshAfterForeground() {
  locked([&] {
    requireOwner();
    if (!projection_->currentConversationId().value()) return;
    // The page is read first, so the pending command and the observer both start from the runner's
    // present state and not from what was shown before the app went to the background.
    refreshRead();
    if (pendingCommands_->offerPendingCommand()) pendingCommands_->deliverPending();
    replyObserver_->observeReply(false);
  });
}

void RunnerChatRepo::resumeRetained() {
  locked([&] {
    // Unlike the foreground refresh, this gives up quietly when the owner has changed, as there is
    // nothing left to resume.
    const auto conversationId = projection_->currentConversationId().value();
    if (!conversationId || !ownerUnchanged()) return;
    if (pendingCommands_->redeliversItself(*conversationId)) pendingCommands_->deliverPending();
    // A watch that is still active needs no help. Without one, the page is read again and followed
    // only if the last known turn was still running.
    if (!isWatching() && busyLatest(projection_->lastPage().value())) {
      reads_->refresh(true, [] { return true; });
      replyObserver_->observeReply(false);
    }
  });
}

void RunnerChatRepo::historyChanged(const std::string& conversationId, std::int64_t rootRecordRevision) {
  // A change to a conversation that is not shown is dropped here.
  if (projection_->currentConversationId().value() != std::optional(conversationId)) return;
  {
    std::lock_guard lock(missedMutex_);
    // Only the highest revision is worth keeping, since one read covers all earlier changes.
    // Revision 12 followed by a late 9 stays 12, while a change for another conversation replaces
    // the entry.
    if (!missedChange_ || missedChange_->conversationId != conversationId) {
      missedChange_ = MissedChange{conversationId, rootRecordRevision};
    } else {
      missedChange_->rootRecordRevision = std::max(missedChange_->rootRecordRevision, rootRecordRevision);
    }
  }
  readMissedChange();
}

void RunnerChatRepo::readMissedChange() {
  // Goes round again after each read, because a change can arrive while the lock is held here. Its
  // own caller then fails at `tryLock` and leaves, counting on this loop to find it.
  for (;;) {
    {
      std::lock_guard lock(missedMutex_);
      if (!missedChange_) return;
    }
    // Held by another operation: it reads the change as it lets go.
    if (!mutex_.tryLock()) return;
    // Takes over the lock that `tryLock` obtained and lets it go at the end of each round, before
    // the test at the top. Testing while still holding it would leave a gap in which a change is
    // stored and read by nobody.
    platform::Mutex::Held held(mutex_);
    std::optional<MissedChange> change;
    {
      std::lock_guard lock(missedMutex_);
      change = std::exchange(missedChange_, std::nullopt);
    }
    // Another thread may have taken the change between the first test and the lock.
    if (!change) continue;
    try {
      readIfBehind(change->conversationId, change->rootRecordRevision);
    } catch (...) {
      // An ordinary failure is reported and goes no further, since it would otherwise surface in
      // whatever operation happened to release the lock. Cancellation still passes through.
      platform::rethrowIfCancelled();
      if (c_.errorReporting) c_.errorReporting->captureException(std::current_exception());
    }
  }
}

void RunnerChatRepo::readIfBehind(const std::string& conversationId, std::int64_t rootRecordRevision) {
  if (!ownerUnchanged()) return;
  // Asked again although `historyChanged` already compared the ids: the user may have switched
  // conversations while the change waited for the lock.
  if (projection_->currentConversationId().value() != std::optional(conversationId)) return;
  // An active watch makes this read unnecessary, except while its awaited generation is not 0.
  if (isWatching() && replyObserver_->reviewWait().awaitedGeneration.load() == 0) return;
  if (activeJob(opening_->followUp())) return;
  const auto page = projection_->lastPage().value();
  // A page without a revision counts as 0. With change 5 such a page is read again, while a page
  // at 8 is left alone by change 8 or anything lower.
  if (!page || page->rootRecordRevision.value_or(0) >= rootRecordRevision) return;
  reads_->refresh(true, [] { return true; });
  if (busyLatest(projection_->lastPage().value())) replyObserver_->observeReply(false);
}

void RunnerChatRepo::disconnect() {
  // Comes first because the jobs below are cancelled but not joined. A task that is still
  // finishing then fails its owner check before it can write into state that is being reset.
  ownership_->markOwnerChanged();
  opening_->setOpened(false);
  projection_->setLastHostedMetrics(std::nullopt);
  reads_->resetContext();
  opening_->cancelFollowUp();
  if (auto watch = replyObserver_->watch()) watch->cancel();
  titleWatch_->cancel();
  if (auto stop = stopJob()) stop->cancel();
  projection_->reset();
}

// Ends only the following of the reply and the title. The conversation stays shown and owned, so
// `resumeRetained` can pick the reply up again.
void RunnerChatRepo::stopWatching() {
  if (auto watch = replyObserver_->watch()) watch->cancel();
  titleWatch_->cancel();
}

bool RunnerChatRepo::offersCapability(const std::string& capabilityId) const {
  return model::HostedRunnerTools::instance().offers(capabilityId);
}

std::optional<platform::Bytes> RunnerChatRepo::loadAttachmentImage(const std::string& attachmentId, bool) {
  // Looks through the rows already shown and fetches nothing. The flag in the signature is unnamed
  // and has no effect.
  for (const auto& row : projection_->messages().value()) {
    for (const auto& attachment : row.attachments) {
      if (attachment.kind != model::MessageAttachmentKind::IMAGE || attachment.id != std::optional(attachmentId)) {
        continue;
      }
      if (attachment.thumbnailBytes) return *attachment.thumbnailBytes;
      // Ends only the search in this row. A later row may hold the same attachment id with a
      // thumbnail.
      break;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<model::ChatMessage>> RunnerChatRepo::responseFeedbackMessages(
    const std::string& conversationId) {
  // An empty optional means that the conversation is not the one shown here, while an empty list
  // means that it is shown and has no messages.
  if (ownership_->ownerChanged().value()) return std::nullopt;
  if (projection_->currentConversationId().value() != std::optional(conversationId)) return std::nullopt;
  return projection_->messages().value().toVector();
}

std::optional<model::ChatMessage> RunnerChatRepo::saveResponseFeedback(const std::string& conversationId,
                                                                       const model::ChatMessage& message) {
  return projection_->saveResponseFeedback(conversationId, message);
}

// --- review, recovery, cancel and retry ---

void RunnerChatRepo::requireNoRecovery() const {
  // A command whose outcome is open has to be settled first, so that a new one is not placed on
  // top of a state nobody knows yet.
  if (projection_->commandRecovery().value()) {
    throw platform::IllegalStateError("Resolve the pending command first");
  }
}

void RunnerChatRepo::recordWrite(const space::ConversationHistoryPage& page,
                                 const runner::RunnerCommandReceipt& receipt) {
  ownRootWrites_->record(page, receipt.rootRecordRevision);
}

std::string RunnerChatRepo::replyRowId(const std::string& conversationId, const std::string& turnId) const {
  // The turn id cannot be read back out of a row id. Callers therefore build the row id for a
  // candidate turn and compare, so if `messageId` gives m1, the row is agent-m1.
  return "agent-" + projection_->messageId(conversationId, turnId, true);
}

void RunnerChatRepo::reviewSharedReply(const SharedReplyReview& review, SharedReplyAction action) {
  locked([&] {
    requireOwner();
    requireNoRecovery();
    // Refuses a tap on a review that is no longer the displayed one. The same comparison follows
    // the refresh below, because the runner may have moved on while the old review was still on
    // screen.
    if (projection_->displayState().value().sharedReview != std::optional(review) ||
        projection_->currentConversationId().value() != std::optional(review.conversationId)) {
      checkFailed();
    }
    refreshRead();
    if (projection_->displayState().value().sharedReview != std::optional(review)) {
      throw platform::IllegalStateError("The review changed");
    }
    const auto last = projection_->lastPage().value();
    if (!last || !last->latestTurn) requiredValueWasNull();
    const auto turn = *last->latestTurn;
    // Anyone allowed to reach this point may cancel, while denying or accepting needs the turn's
    // author and a review that can be approved. Accepting needs one thing more, that the reply
    // could be shown in full.
    if (action != SharedReplyAction::CANCEL && (turn.authorId != c_.access.accountId || !review.canApprove())) {
      checkFailed();
    }
    if (action == SharedReplyAction::ACCEPT && !review.canAccept()) {
      throw platform::IllegalStateError("The reply was not fully shown");
    }
    bool delivered = false;
    try {
      const auto receipt = c_.execution->review(review.conversationId, turn, reviewAction(action));
      // From here on the runner has the command, so a failure in the steps below is one of
      // bookkeeping or reading. The flag tells the recovery which of the two cases it is dealing
      // with.
      delivered = true;
      requireOwner();
      const auto page = projection_->lastPage().value();
      if (!page) requiredValueWasNull();
      recordWrite(*page, receipt);
      refreshRead();
      const auto next = projection_->lastPage().value();
      // A title is awaited only if the accepted turn is still the latest, is really published and
      // the page has no title yet. A newer turn or an existing title leaves nothing to wait for.
      if (action == SharedReplyAction::ACCEPT && next && !next->title && next->latestTurn &&
          next->latestTurn->id == turn.id && next->latestTurn->status == RunnerTurnStatus::PUBLISHED) {
        titleWatch_->watchTitle(turn.id);
      }
    } catch (...) {
      platform::rethrowIfCancelled();
      // Ends the handler with an owner error if the owner changed, so no recovery is offered to
      // somebody else. Otherwise the bare `throw` below passes on the original failure.
      requireOwner();
      pendingCommands_->recoverAfterFailure(delivered);
      throw;
    }
  });
}

runner::RunnerCommandReceipt RunnerChatRepo::submitDisplayedRevision(
    const space::ConversationHistoryPage& page, const std::string& text, const std::string& turnId,
    const std::vector<runner::RunnerAttachment>& attachments, const std::vector<std::string>& mentionedConnectors,
    const std::vector<std::string>& noteIds, const std::optional<model::AnsweredNotePart>& answering,
    const std::vector<runner::RunnerStoredMention>& mentions) {
  const auto submit = [&](const space::ConversationHistoryPage& on) {
    // Both attempts use the same turn id and differ only in conversation page and revision. That
    // shared id is what allows the check below to find the first attempt.
    return c_.execution->submit(on.snapshot.conversationId, on.snapshot.revision, text, turnId, attachments,
                                mentionedConnectors, noteIds, answering, mentions);
  };
  std::exception_ptr stale;
  try {
    return submit(page);
  } catch (const RunnerClientException& error) {
    if (error.failure() != RunnerClientFailure::CONFLICT && error.failure() != RunnerClientFailure::BUSY) throw;
    // Kept so that the refresh and the second attempt can run outside the catch block, and so that
    // the first failure can still be reported if another turn turns out to be running.
    stale = std::current_exception();
  }
  // The page the user saw is no longer the runner's: read the newest one and try once more,
  // unless a turn runs there now, or the turn is there already (sent before, its answer lost).
  refreshRead();
  const auto newest = projection_->lastPage().value();
  if (!newest) requiredValueWasNull();
  // Has to come before the busy test. If the first attempt did arrive, its own turn is probably
  // the one running, and the busy test would then report a failure for a message that was
  // delivered.
  if (holdsTurn(*newest, turnId)) throw TurnAlreadyThere{};
  // Somebody else's turn is running: it is followed so that the chat shows it, and the sender gets
  // the original failure.
  if (busy(newest->latestTurn)) {
    replyObserver_->observeReply(false);
    std::rethrow_exception(stale);
  }
  // The last attempt, now on the newest revision. If the user saw revision 4 and the runner is at
  // 6, this one goes out with 6, and a further failure reaches the caller unchanged.
  return submit(*newest);
}

void RunnerChatRepo::recoverCommand(const ChatCommandRecovery& recovery) {
  locked([&] {
    requireOwner();
    if (projection_->commandRecovery().value() != std::optional(recovery) ||
        projection_->currentConversationId().value() != std::optional(recovery.conversationId)) {
      checkFailed();
    }
    bool delivered = false;
    try {
      if (recovery.action == ChatCommandAction::REFRESH) {
        // Refreshing sends no command, so nothing can be undelivered. Setting the flag makes a
        // failed read below count as a failure after delivery.
        delivered = true;
      } else {
        const auto receipt = c_.execution->retryPending(recovery.conversationId, recovery.commandId);
        delivered = true;
        // The page can be absent here, and then the write is not recorded but the recovery goes
        // on.
        if (const auto page = projection_->lastPage().value()) recordWrite(*page, receipt);
      }
      requireOwner();
      // The page is read before the pending command is looked up, so that the restored state and
      // the observer build on what the runner holds now.
      refreshRead();
      pendingCommands_->restorePendingCommand();
      replyObserver_->observeReply(false);
    } catch (...) {
      platform::rethrowIfCancelled();
      // The helper decides which exception the caller sees, and it gets the original one along
      // with whether the command went through.
      std::rethrow_exception(pendingCommands_->failedRecovery(recovery, delivered, std::current_exception()));
    }
  });
}

bool RunnerChatRepo::clearReturnedDraft(const std::string& draft) { return projection_->clearReturnedDraft(draft); }

void RunnerChatRepo::cancelReply() {
  locked([&] {
    requireOwner();
    requireNoRecovery();
    const auto page = projection_->lastPage().value();
    if (!page) requiredValueWasNull();
    const auto turn = page->latestTurn;
    // Returns without an error when the reply has already ended or belongs to another account, so
    // a stop that comes a moment too late is harmless.
    if (!busy(turn) || turn->authorId != c_.access.accountId) return;
    bool delivered = false;
    try {
      cancelDisplayedTurn(page->snapshot.conversationId, *turn);
      delivered = true;
      requireOwner();
      const bool personal = std::holds_alternative<runner::RunnerAudiencePersonal>(page->snapshot.audience.value);
      // The observer shows the end of an own personal turn it still follows.
      if (!(personal && isWatching())) refreshRead();
    } catch (...) {
      platform::rethrowIfCancelled();
      requireOwner();
      pendingCommands_->recoverAfterFailure(delivered);
      throw;
    }
  });
}

void RunnerChatRepo::cancelDisplayedTurn(const std::string& conversationId, const runner::RunnerTurnView& turn) {
  const auto page = projection_->lastPage().value();
  if (!page) requiredValueWasNull();
  try {
    recordWrite(*page, c_.execution->review(conversationId, turn, runner::RunnerPendingAction::CANCEL));
    return;
  } catch (const RunnerClientException& error) {
    // Only a conflict means that the displayed turn was out of date. Any other failure goes to the
    // caller, who handles the recovery.
    if (error.failure() != RunnerClientFailure::CONFLICT) throw;
  }
  // The turn changed on the runner: cancel it once more while it still runs.
  refreshRead();
  const auto newest = projection_->lastPage().value();
  // The id must still match, so that a stop meant for t1 can never cancel a t2 that started since.
  // A turn that is gone or finished needs no cancelling, and the method returns as if it had
  // succeeded.
  if (!newest || !newest->latestTurn || newest->latestTurn->id != turn.id || !busy(newest->latestTurn)) return;
  recordWrite(*page, c_.execution->review(conversationId, *newest->latestTurn, runner::RunnerPendingAction::CANCEL));
}

bool RunnerChatRepo::takeStopAsked() {
  // Reads and clears the request in one step, so one stop ends at most one reply.
  std::lock_guard lock(stopMutex_);
  return std::exchange(stopAsked_, false);
}

// Runs while the send still holds the lock and therefore uses the inner cancel step, not
// `cancelReply`, which would take the lock again. An ordinary failure is not thrown, because the
// message itself was sent.
void RunnerChatRepo::cancelSubmitted() {
  bool delivered = false;
  try {
    const auto page = projection_->lastPage().value();
    if (!page || !page->latestTurn) requiredValueWasNull();
    cancelDisplayedTurn(page->snapshot.conversationId, *page->latestTurn);
    delivered = true;
    requireOwner();
    refreshRead();
  } catch (...) {
    platform::rethrowIfCancelled();
    // The reply goes on: it is followed as any other, and the chat says it could not be refreshed.
    if (ownerUnchanged()) {
      pendingCommands_->recoverAfterFailure(delivered);
      reads_->markRefreshNeeded();
      if (c_.onRefreshFailed) c_.onRefreshFailed();
    }
    replyObserver_->observeReply(true);
  }
}

void RunnerChatRepo::stopGeneration() {
  std::lock_guard lock(stopMutex_);
  // A send under way has no turn to cancel yet: the send cancels the one it submits.
  if (sendCalls_ > 0) {
    stopAsked_ = true;
    return;
  }
  // A second stop while the first is still working is dropped, since both would cancel the same
  // reply.
  if (activeJob(stopJob_)) return;
  // Runs as a task because cancelling blocks on the conversation's lock and on the runner, which
  // the caller of a stop should not have to wait for.
  stopJob_ = c_.scope.launch([this] {
    try {
      cancelReply();
    } catch (...) {
      // A stop ended by `disconnect` is no failure and must not mark the conversation as needing a
      // refresh. The exception and the job are both asked, since either alone can carry the
      // cancellation.
      if (platform::isCancellation(std::current_exception()) || platform::isCurrentJobCancelled()) return;
      if (ownerUnchanged()) {
        reads_->markRefreshNeeded();
        if (c_.onRefreshFailed) c_.onRefreshFailed();
      }
    }
  });
}

void RunnerChatRepo::interruptGeneration(model::GenerationFinishReason reason) {
  // Other finish reasons change nothing, and the reply goes on at the runner.
  if (reason == model::GenerationFinishReason::MANUAL_STOP) cancelReply();
}

void RunnerChatRepo::awaitReplyCompletion() {
  // Waits in the order in which work can follow on: the stream, then a stop, then the history
  // reads, then sharing. No stream at all counts as complete.
  projection_->currentStreamState().waitUntil(
      [](const std::optional<model::StreamState>& stream) { return !stream || stream->isComplete; });
  if (const auto stop = stopJob()) stop->join();
  reads_->activeWork().waitUntil([](std::int32_t count) { return count == 0; });
  projection_->sharingTurnId().waitUntil([](const std::optional<std::string>& turnId) { return !turnId; });
  // Tested last, because the stop and the reads waited for above are what can set it. A caller who
  // returns normally may take the shown page as up to date.
  if (reads_->refreshNeeded()) throw platform::IllegalStateError("Conversation refresh failed");
}

void RunnerChatRepo::retryGeneration(const std::string& messageId) {
  try {
    retryFailedTurn(messageId);
  } catch (const ChatSendException&) {
    throw;
  } catch (...) {
    dropUnlessCancelled();
  }
}

void RunnerChatRepo::retryFailedTurn(const std::string& messageId) {
  locked([&] {
    requireOwner();
    requireNoRecovery();
    const auto base = projection_->basePage();
    if (!base) requiredValueWasNull();
    const auto turn = base->latestTurn;
    // Only the latest turn can be retried, and only if it failed and belongs to this account.
    if (!turn || turn->status != RunnerTurnStatus::FAILED || turn->authorId != c_.access.accountId) {
      requiredValueWasNull();
    }
    const auto& conversationId = base->snapshot.conversationId;
    if (messageId != replyRowId(conversationId, turn->id)) checkFailed();
    const runner::RunnerMessage* human = nullptr;
    // Searches backwards, so the newest user message of the turn wins. The pointer refers into
    // `base`, which therefore has to stay alive and unchanged until the end of this function.
    for (auto it = base->snapshot.messages.rbegin(); it != base->snapshot.messages.rend() && !human; ++it) {
      if (!it->assistant && it->turnId == turn->id) human = &*it;
    }
    if (!human) requiredValueWasNull();
    const auto trace = std::make_shared<RunnerChatTiming>(c_.timingSink);
    // The retry keeps its turn id, and `isReplyComing` ignores a turn whose id is marked as shown.
    // Without clearing the mark, t1 generating for the second time would look as if its reply were
    // already there.
    projection_->setShownReplyTurnId(std::nullopt);
    bool delivered = false;
    try {
      const auto receipt = c_.execution->retry(conversationId, turn->id, base->snapshot.revision);
      delivered = true;
      requireOwner();
      if (receipt.turnId != turn->id) checkFailed();
      recordWrite(*base, receipt);
      projection_->setTimedTurn(std::pair(receipt.turnId, trace));
      trace->mark(RunnerChatTiming::Stage::ACKNOWLEDGED);
      // Shown before the observer starts, so the observer follows a turn that the page already
      // contains.
      projection_->showRetried(receipt, human->text, *base);
      replyObserver_->observeReply(true);
    } catch (...) {
      const auto failure = std::current_exception();
      if (platform::isCancellation(failure)) throw;
      trace->logSendFailed(delivered ? RunnerChatTiming::SendStep::AFTER_ACKNOWLEDGMENT
                                     : RunnerChatTiming::SendStep::SUBMIT,
                           failure);
      requireOwner();
      try {
        // Thrown again only to sort it by type. Of the runner's own failures, an unreachable
        // runner leads to recovery and a conflict to a fresh read, and either way the caller gets
        // no exception.
        std::rethrow_exception(failure);
      } catch (const RunnerClientException& error) {
        if (runner::isUnavailable(error.failure())) {
          pendingCommands_->recoverAfterFailure(delivered);
        } else if (error.failure() == RunnerClientFailure::CONFLICT) {
          refreshRead();
        }
        return;
      } catch (...) {
      }
      pendingCommands_->recoverAfterFailure(delivered);
      if (delivered) return;
      try {
        std::rethrow_exception(failure);
      } catch (const family::RunnerHostChangedException& changed) {
        // If a recovery is on offer, the user already has a way forward, and an invitation to send
        // again would compete with it.
        if (projection_->commandRecovery().value()) return;
        ChatSendException::Fields fields;
        fields.hostChanged = true;
        fields.notConnected = dynamic_cast<const family::RunnerNotConnectedException*>(&changed) != nullptr;
        // Leaves the function although a `catch (...)` follows, because handlers of the same `try`
        // do not catch what one of them throws.
        throw ChatSendException(true, fields);
      } catch (...) {
      }
    }
  });
}

// --- conversation commands ---

void RunnerChatRepo::moveToFamily(const std::string& conversationId) {
  // Fails at once and not after a wait for the lock. The owner is checked again inside, since it
  // can change during that wait.
  if (!ownerUnchanged()) checkFailed();
  locked([&] {
    requireOwner();
    try {
      c_.execution->moveToFamily(conversationId);
    } catch (...) {
      const auto failure = std::current_exception();
      if (!platform::isOrdinaryFailure(failure)) throw;
      // A reply lost on its way back may hide a move the runner made: the conversation, read
      // again, tells whether it is the family's now.
      if (!movedToFamily(conversationId)) std::rethrow_exception(failure);
    }
    // Another conversation may be moved than the one on screen, and then there is no shown page to
    // refresh.
    if (projection_->currentConversationId().value() == std::optional(conversationId)) refreshRead();
  });
}

bool RunnerChatRepo::movedToFamily(const std::string& conversationId) {
  try {
    const auto page = c_.history->page(conversationId, std::nullopt);
    return std::holds_alternative<runner::RunnerAudienceFamily>(page.snapshot.audience.value);
  } catch (...) {
    // A failed read counts as not moved, so the caller reports the original failure and never
    // claims a move that nobody confirmed.
    platform::rethrowIfCancelled();
    return false;
  }
}

std::optional<std::string> RunnerChatRepo::turnTrace(const std::string& conversationId, const std::string& messageId) {
  if (!ownerUnchanged()) return std::nullopt;
  if (projection_->currentConversationId().value() != std::optional(conversationId)) return std::nullopt;
  const auto page = projection_->lastPage().value();
  if (!page) return std::nullopt;
  std::vector<std::string> candidates;
  for (const auto& turn : page->snapshot.turns) candidates.push_back(turn.id);
  // Added separately, as the latest turn need not be in the snapshot's list. A duplicate does no
  // harm, because the search below stops at the first match.
  if (page->latestTurn) candidates.push_back(page->latestTurn->id);
  std::optional<std::string> traced;
  for (const auto& turnId : candidates) {
    if (replyRowId(conversationId, turnId) == messageId) {
      traced = turnId;
      break;
    }
  }
  if (!traced) return std::nullopt;
  try {
    const auto trace =
        platform::withTimeoutOrNull(TURN_TRACE_LIMIT, [&] { return c_.execution->turnTrace(conversationId, *traced); });
    // An expired time limit gives an empty trace, just like a failure or an unknown row, so the
    // caller sees one kind of absence.
    if (!trace) return std::nullopt;
    return platform::toJsonText(*trace);
  } catch (...) {
    dropUnlessCancelled();
    return std::nullopt;
  }
}

std::optional<std::string> RunnerChatRepo::retitle(const std::string& conversationId) {
  if (!ownerUnchanged()) return std::nullopt;
  std::optional<std::string> title;
  try {
    title = platform::withTimeoutOrNull(RETITLE_LIMIT, [&] { return c_.execution->retitle(conversationId); });
  } catch (...) {
    dropUnlessCancelled();
    return std::nullopt;
  }
  // Reached without a title when the time limit expired, and then the shown title stays as it is.
  if (title) projection_->applyTitle(conversationId, *title);
  return title;
}

void RunnerChatRepo::prepare(const std::string& conversationId) {
  if (!ownerUnchanged()) return;
  // Skipped while a reply runs in the conversation on screen. Any other conversation is still
  // prepared.
  if (projection_->currentConversationId().value() == std::optional(conversationId) && isReplyActive()) return;
  try {
    platform::withTimeoutOrNull(PREPARE_LIMIT, [&] { c_.execution->prepare(conversationId); });
  } catch (...) {
    dropUnlessCancelled();
  }
}

void RunnerChatRepo::loadMore() { reads_->loadMore(); }

void RunnerChatRepo::closeConversation(const std::string& conversationId) {
  // `disconnect` takes no id and closes whatever is shown, so a wrong id must be refused here.
  if (projection_->currentConversationId().value() != std::optional(conversationId)) checkFailed();
  disconnect();
}

// --- sending ---

void RunnerChatRepo::sendMessage(const std::string& text, const std::vector<model::PendingAttachment>& attachments,
                                 const std::vector<std::string>& capabilityIds,
                                 const std::vector<model::DraftToolMention>& mentions,
                                 const std::optional<std::string>& turnId, const std::vector<std::string>& noteIds,
                                 const std::optional<model::AnsweredNotePart>& answering) {
  {
    std::lock_guard lock(stopMutex_);
    // Counted before the preparation and before the wait for the lock, so a stop pressed during
    // either is kept for this send.
    ++sendCalls_;
    // Its turn still out (stopped while it was, then sent again unchanged): sending it again asks
    // for its reply again, and the stop was the first attempt's.
    if (turnId) {
      if (std::find(sendingTurns_.begin(), sendingTurns_.end(), *turnId) != sendingTurns_.end()) stopAsked_ = false;
      // The list may hold the same id twice when two attempts overlap. Each attempt removes one
      // entry when it ends, so the id stays listed until the last of them is done.
      sendingTurns_.push_back(*turnId);
    }
  }
  // A stop asked during a send that submitted nothing is the running reply's, if any.
  struct SendEnded {
    RunnerChatRepo& repo;
    const std::optional<std::string>& turnId;
    // Runs on every way out, including the early refusals below. It is declared before the lock is
    // taken, so it is destroyed after the lock is released.
    ~SendEnded() {
      bool stop = false;
      {
        std::lock_guard lock(repo.stopMutex_);
        if (turnId) {
          auto& turns = repo.sendingTurns_;
          if (const auto at = std::find(turns.begin(), turns.end(), *turnId); at != turns.end()) turns.erase(at);
        }
        // Only the last of several overlapping sends takes over the stop. With two under way, the
        // first to end brings the count to 1 and leaves the request for the other.
        if (--repo.sendCalls_ == 0) stop = std::exchange(repo.stopAsked_, false);
      }
      // Called outside the block above because `stopGeneration` locks the same mutex.
      if (stop) repo.stopGeneration();
    }
  } ended{*this, turnId};
  // Before the lock: nothing is traced, journaled or shown, and the text may be sent again.
  const auto& tools = model::HostedRunnerTools::instance();
  auto requested = capabilityIds;
  for (const auto& mention : mentions) requested.push_back(mention.capability.id);
  for (const auto& id : requested) {
    // A single capability that is not offered refuses the whole message. The true argument says
    // that the text may be sent again as a new message.
    if (!tools.offers(id)) throw ChatSendException(true);
  }
  // A blank text is fine as long as something is attached.
  if (platform::isBlank(text) && attachments.empty()) throw ChatSendException(true);
  const auto connectors = tools.mentionedConnectors(requested);
  std::vector<runner::RunnerStoredMention> stored;
  for (const auto& mention : mentions) stored.push_back({mention.capability.id, mention.start, mention.end});
  const auto kept = runner::RunnerStoredMention::keptText(text, stored);
  if (!attachments.empty() && !c_.attachmentPreparer) throw ChatSendException(true);
  std::vector<runner::RunnerAttachment> prepared;
  if (c_.attachmentPreparer) {
    try {
      prepared = c_.attachmentPreparer->prepareAttachments(attachments);
    } catch (const runner::RunnerAttachmentException& refused) {
      ChatSendException::Fields fields;
      fields.attachmentProblem = refused.problem();
      throw ChatSendException(true, fields);
    } catch (...) {
      platform::rethrowIfCancelled();
      throw ChatSendException(true);
    }
  }

  locked([&] {
    // Raised only after the lock was obtained, and lowered by the guard below on every way out
    // while the lock is still held.
    sending_.set(true);
    struct ResetSending {
      platform::MutableStateStream<bool>& sending;
      ~ResetSending() { sending.set(false); }
    } resetSending{sending_};
    const auto trace = std::make_shared<RunnerChatTiming>(c_.timingSink);
    // The two flags divide the send into three stages: not yet handed over, handed over without an
    // answer, and answered. `failedSend` decides from them whether the message may go out again.
    bool submitted = false;
    bool acknowledged = false;
    try {
      requireOwner();
      requireNoRecovery();
      // Has to come before the page is read, because the wait can change which page and revision
      // the message is sent on.
      reads_->awaitFinishedTurnInHistory();
      const auto page = projection_->lastPage().value();
      if (!page) requiredValueWasNull();
      // A caller that wants a repeated send to be recognised must pass its own id. A random one is
      // different each time, so the check below could never match it.
      const auto id = turnId.value_or(model::randomUuid(model::defaultRandomSource()));
      // The same turn sent again (taken back by a stop while it was out, then sent unchanged)
      // that reached the conversation after all: its message is there, once, as it is shown.
      if (holdsTurn(*page, id)) return;
      if (busy(page->latestTurn)) throw platform::IllegalStateError("Finish the current reply first");
      // Stopped before it was handed to the network: nothing is journaled or sent, and the message
      // can go again as new.
      if (takeStopAsked()) throw ChatSendException(true);
      projection_->setShownReplyTurnId(std::nullopt);
      opening_->setOpened(false);
      // Set before the call and not after it: once the call has begun, the message may have
      // reached the runner even if an exception comes back.
      submitted = true;
      // The block captures the id, the page and the prepared attachments by reference, so every
      // run of it sends the same message under the same turn.
      const auto receipt = commandRedelivery_->deliveringThroughLostConnection(page->snapshot.conversationId, [&] {
        return submitDisplayedRevision(*page, text, id, prepared, connectors, noteIds, answering, kept);
      });
      acknowledged = true;
      requireOwner();
      if (receipt.turnId != id) checkFailed();
      recordWrite(*page, receipt);
      projection_->setTimedTurn(std::pair(receipt.turnId, trace));
      trace->mark(RunnerChatTiming::Stage::ACKNOWLEDGED);
      projection_->showSubmitted(receipt, text, prepared, kept);
      // Catches a stop that came while the submission was blocking. The turn exists now, so it can
      // be cancelled directly instead of being followed.
      if (takeStopAsked()) {
        cancelSubmitted();
      } else {
        replyObserver_->observeReply(true);
      }
    } catch (const TurnAlreadyThere&) {
      // Read afresh just now: the conversation shows it.
    } catch (...) {
      // A failure before submission leaves the stop request alone, and the guard at the top turns
      // it into a stop of the reply already running.
      const auto failure = std::current_exception();
      // A stop asked while this message was out was this send's: it never reaches the next one.
      if (submitted) takeStopAsked();
      if (platform::isCancellation(failure)) throw;
      throw failedSend(failure, *trace, submitted, acknowledged);
    }
  });
}

ChatSendException RunnerChatRepo::failedSend(const std::exception_ptr& failure, const RunnerChatTiming& trace,
                                             bool submitted, bool acknowledged) {
  using Step = RunnerChatTiming::SendStep;
  trace.logSendFailed(!submitted ? Step::BEFORE_SUBMIT : !acknowledged ? Step::SUBMIT : Step::AFTER_ACKNOWLEDGMENT,
                      failure);
  // Throws instead of returning when the owner changed, so the details of this send never reach
  // the next owner.
  requireOwner();
  if (submitted) pendingCommands_->recoverAfterFailure(acknowledged);
  // Must follow the recovery above, which can put a command on offer. Not submitted gives true,
  // submitted without an answer gives true only if no recovery is on offer, and an acknowledged
  // message always gives false, as sending it again would double it.
  const bool canRetryAsNew = !submitted || (!acknowledged && !projection_->commandRecovery().value());

  bool hostChanged = false;
  bool notConnected = false;
  std::optional<RunnerClientFailure> runnerFailure;
  std::optional<runner::RunnerAttachmentProblem> refused;
  try {
    std::rethrow_exception(failure);
  } catch (const family::RunnerHostChangedException& changed) {
    hostChanged = true;
    // A host that is not connected is a special case of a changed host, so both flags are set for
    // it.
    notConnected = dynamic_cast<const family::RunnerNotConnectedException*>(&changed) != nullptr;
  } catch (const RunnerClientException& error) {
    runnerFailure = error.failure();
  } catch (const runner::RunnerAttachmentException& error) {
    refused = error.problem();
  } catch (...) {
  }
  ChatSendException::Fields fields;
  fields.network = account::isNetworkFailure(failure);
  // Reported only when the message can go out as new. While a command is pending, that command is
  // what has to be settled.
  fields.hostChanged = canRetryAsNew && hostChanged;
  fields.notConnected = canRetryAsNew && notConnected;
  if (runnerFailure) {
    // The gates and the busy host are reported whether or not the message can be sent again,
    // unlike the fields around them.
    if (runner::isListGate(*runnerFailure)) fields.listGate = runnerFailure;
    if (runner::isReleaseGate(*runnerFailure)) fields.releaseGate = runnerFailure;
    fields.hostBusy = *runnerFailure == RunnerClientFailure::HOST_BUSY;
  }
  fields.replyRunning = canRetryAsNew && busyLatest(projection_->lastPage().value());
  if (canRetryAsNew) {
    // A refusal raised on this side already names its problem, while the runner's two attachment
    // failures are translated into the same type. Any other failure leaves the field empty.
    if (refused) {
      fields.attachmentProblem = refused;
    } else if (runnerFailure == RunnerClientFailure::ATTACHMENT_LIMIT) {
      fields.attachmentProblem = runner::RunnerAttachmentProblem::CONVERSATION_FULL;
    } else if (runnerFailure == RunnerClientFailure::ATTACHMENT_REJECTED) {
      fields.attachmentProblem = runner::RunnerAttachmentProblem::REJECTED;
    }
  }
  return ChatSendException(canRetryAsNew, fields);
}

}  // namespace vorla::chat
