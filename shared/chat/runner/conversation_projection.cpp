/*
 * Turns history pages and live turn progress into the rows, stream state and review that the chat
 * display observes. Pages read from history come in through showOpened, showEarlier and showRead,
 * which check them first; showSubmitted, showRetried and showTurnEnd build pages locally from one
 * already known. Both kinds end in publish, which runs under mutex_ and replaces the single
 * observable values and then displayState_ as a whole. basePage_ is the page that a new turn
 * extends, lastPage_ the one last published, and localTurn_ the turn started here whose reply may
 * still be proven without another read.
 */
#include "shared/chat/runner/conversation_projection.hpp"

#include <algorithm>

#include "platform/bytes/hex.hpp"
#include "shared/chat/chat_checks.hpp"
#include "shared/chat/feedback/response_unavailable.hpp"
#include "shared/chat/runner/conversation_reads.hpp"
#include "shared/chat/runner/runner_chat_rules.hpp"

namespace vorla::chat {
namespace {

using runner::RunnerTurnStatus;

// The aliasing constructor with an empty owner gives a pointer that never deletes the system
// clock, which is not owned here.
std::shared_ptr<const platform::WallClock> systemClock() {
  return std::shared_ptr<const platform::WallClock>(std::shared_ptr<void>(), &platform::systemWallClock());
}

// Why a turn that failed on the runner ended, from the runner's failure word.
model::GenerationFinishReason finishReasonOf(const std::optional<std::string>& failure) {
  using Reason = model::GenerationFinishReason;
  if (!failure) return Reason::PROVIDER_FAILURE;
  if (*failure == "context_limit") return Reason::CONTEXT_LIMIT;
  if (*failure == "tool_budget") return Reason::TOOL_BUDGET;
  if (*failure == "inference_unavailable") return Reason::PROVIDER_UNAVAILABLE;
  if (*failure == "inference_busy") return Reason::PROVIDER_BUSY;
  if (*failure == "inference_unauthorized" || *failure == "inference_no_credential") {
    return Reason::PROVIDER_UNAUTHORIZED;
  }
  if (*failure == "inference_deadline") return Reason::PROVIDER_DEADLINE;
  return Reason::PROVIDER_FAILURE;
}

runner::RunnerTurnView localTurnView(const std::string& turnId, const std::string& authorId, RunnerTurnStatus status,
                                     std::int64_t revision) {
  runner::RunnerTurnView turn;
  turn.id = turnId;
  turn.authorId = authorId;
  turn.status = status;
  turn.revision = revision;
  return turn;
}

}  // namespace

// The pointers in k have been moved away by the time rows_ is built, so it takes the members
// chatRows_ and cryptoBox_. Members are initialised in declaration order, so both must stay
// declared before rows_.
ConversationProjection::ConversationProjection(Collaborators k)
    : access_(std::move(k.access)),
      cryptoBox_(std::move(k.cryptoBox)),
      history_(std::move(k.history)),
      chatRows_(std::move(k.chatRows)),
      feedback_(std::move(k.feedback)),
      ownerChanged_(std::move(k.ownerChanged)),
      requireOwner_(std::move(k.requireOwner)),
      onTitleSaved_(std::move(k.onTitleSaved)),
      onPageShown_(std::move(k.onPageShown)),
      onActivity_(std::move(k.onActivity)),
      rows_(chatRows_, cryptoBox_, k.clock ? std::move(k.clock) : systemClock()) {}

void ConversationProjection::setTimedTurn(
    std::optional<std::pair<std::string, std::shared_ptr<RunnerChatTiming>>> timedTurn) {
  mutex_.withLock([&] { timedTurn_ = std::move(timedTurn); });
}

std::optional<std::string> ConversationProjection::shownReplyTurnId() const {
  const auto id = shownReplyTurnId_.load();
  return id ? std::optional(*id) : std::nullopt;
}

void ConversationProjection::setShownReplyTurnId(std::optional<std::string> turnId) {
  shownReplyTurnId_.store(turnId ? std::make_shared<const std::string>(std::move(*turnId)) : nullptr);
}

std::optional<std::pair<std::string, std::shared_ptr<RunnerChatTiming>>> ConversationProjection::timedTurn() {
  return mutex_.withLock([&] { return timedTurn_; });
}

// The draft is kept in two places: publish builds a new ChatDisplayState and copies returnedDraft_
// into it, so a draft set only in the display state would vanish with the next page.
void ConversationProjection::returnDraft(const std::string& text) {
  returnedDraft_.set(text);
  displayState_.update([&](ChatDisplayState state) {
    state.returnedDraft = text;
    return state;
  });
}

std::optional<space::ConversationHistoryPage> ConversationProjection::basePage() {
  return mutex_.withLock([&] { return basePage_; });
}

// Clears only the draft the caller names. If the field went from "a" to "b" meanwhile, clearing
// "a" returns false and "b" stays.
bool ConversationProjection::clearReturnedDraft(const std::string& draft) {
  if (!returnedDraft_.compareAndSet(std::optional(draft), std::nullopt)) return false;
  displayState_.update([&](ChatDisplayState state) {
    if (state.returnedDraft == std::optional(draft)) state.returnedDraft.reset();
    return state;
  });
  return true;
}

void ConversationProjection::reset() {
  mutex_.withLock([&] {
    timedTurn_.reset();
    rows_.clear();
    // Without a last page, requireConsistent compares with revision 0 again, so a next
    // conversation at revision 3 is accepted even after one at revision 9.
    lastPage_.set(std::nullopt);
    shownTurn_.reset();
    commandRecovery_.set(std::nullopt);
    returnedDraft_.set(std::nullopt);
    currentConversationId_.set(std::nullopt);
    currentStreamState_.set(std::nullopt);
    sharingTurnId_.set(std::nullopt);
    messages_.set({});
    displayState_.set(ChatDisplayState{});
    hasMoreHistory_.set(false);
  });
}

std::optional<LivePreview> ConversationProjection::livePreview() {
  return mutex_.withLock([&] { return livePreview_; });
}

void ConversationProjection::markTimed(const std::string& turnId, RunnerChatTiming::Stage stage) {
  if (timedTurn_ && timedTurn_->first == turnId && timedTurn_->second) timedTurn_->second->mark(stage);
}

// Rows come as a function because they must be made after useFeedback; rows built beforehand would
// be mapped with the earlier feedback.
void ConversationProjection::publish(const space::ConversationHistoryPage& page, const RowsOf& rowsOf, bool opened) {
  rows_.useFeedback(feedback_->saved().value());
  publish(page, rowsOf(), opened);
}

// Refuses a page that does not belong here before anything is changed. Equal revisions pass: after
// revision 7, both 7 and 8 are accepted and 6 is not. A private draft may appear only for its own
// author, and only while the turn awaits review.
void ConversationProjection::requireConsistent(const space::ConversationHistoryPage& page) const {
  requireOwner_();
  check(page.access == access_);
  check(currentConversationId_.value() == std::optional(page.snapshot.conversationId));
  const auto last = lastPage_.value();
  check(page.snapshot.revision >= (last ? last->snapshot.revision : 0));
  check(page.messageIds.size() == page.snapshot.messages.size());
  if (page.latestTurn && page.latestTurn->privateDraft) {
    check(page.latestTurn->authorId == access_.accountId &&
          page.latestTurn->status == RunnerTurnStatus::AWAITING_REVIEW);
  }
}

// Makes the review of a turn and decides whether it shows as being shared. It reads the previous
// lastPage_ and displayState_, so publish must call it before replacing them. It also updates
// sharingTurnId_.
SharedReplyReview ConversationProjection::buildReview(const space::ConversationHistoryPage& page,
                                                      const runner::RunnerTurnView& turn) {
  check(isFamily(page.snapshot.audience));
  runner::RunnerReplyContent::Rendered rendered;
  // An empty draft without events has nothing to render (and cannot be rendered).
  if (turn.privateDraft && (!turn.privateDraft->empty() || turn.privateEventsJson)) {
    rendered = runner::RunnerReplyContent::render(*turn.privateDraft, turn.privateEventsJson, true);
  }
  const std::string& conversationId = page.snapshot.conversationId;
  SharedReplyReview review(conversationId, turn.id, turn.authorId, turn.revision, turn.privateDraft, turn.draftSha256,
                           rendered.blocks, false, turn.draftHeldBack || rendered.excluded);

  bool sharing = false;
  const bool own = turn.authorId == access_.accountId;
  if (own) {
    // An own reply counts as being shared only if the turn was started here and is not settled,
    // its events, text and hash are present, personal() is none and no content was excluded.
    // Anything less leaves sharing false.
    sharing = localTurn_ && localTurn_->receipt.turnId == turn.id && turn.privateEventsJson.has_value() &&
              review.personal().isNone() && review.text && review.sha256 && !review.contentExcluded &&
              !settledTurns_.contains(turn.id);
  } else if (!settledTurns_.contains(turn.id)) {
    // For another member's turn the flag already on show is kept. A turn not shown yet counts as
    // being shared only when the last page was of this conversation too; with no last page the
    // flag stays false.
    const auto shown = displayState_.value().sharedReview;
    if (shown && shown->turnId == turn.id) {
      sharing = shown->sharing;
    } else {
      const auto last = lastPage_.value();
      const auto lastConversation = last ? std::optional(last->snapshot.conversationId) : std::nullopt;
      sharing = lastConversation == currentConversationId_.value();
    }
  }
  review = review.copy([&](SharedReplyReview& r) { r.sharing = sharing; });
  sharingTurnId_.set(sharing && own && !sharedTurns_.contains(turn.id) ? std::optional(turn.id) : std::nullopt);
  return review;
}

void ConversationProjection::publish(const space::ConversationHistoryPage& page, const std::vector<SharedRow>& rows,
                                     bool opened) {
  requireOwner_();
  const space::ConversationHistoryPage shown = rows_.withLocalFailures(page);
  const auto& turn = shown.latestTurn;
  const std::string& conversationId = shown.snapshot.conversationId;
  const bool generating = turn && turn->status == RunnerTurnStatus::GENERATING;

  if (opened && turn && !generating) markTimed(turn->id, RunnerChatTiming::Stage::HISTORY_COMMITTED);
  // Only a page that reaches the end of the conversation can be extended by a new turn. With 40
  // messages, a page over 20 to 40 becomes the base, while an earlier one over 0 to 20 leaves it
  // alone.
  if (shown.totalMessages == shown.snapshot.nextMessageOffset) basePage_ = shown;
  if (shown.title && onTitleSaved_) onTitleSaved_(conversationId, *shown.title);

  ChatRows composed(rows_.compose(shown, rows));

  std::optional<model::StreamState> stream;
  // A stream already open for this reply is kept, so a page read midway does not discard what it
  // shows; otherwise a preparing state is made. A turn whose reply is already shown as a row gets
  // no stream, or the reply would appear twice.
  if (generating && std::optional(turn->id) != shownReplyTurnId()) {
    const std::string replyId = rows_.messageId(conversationId, turn->id, true);
    auto current = currentStreamState_.value();
    if (current && current->conversationId == std::optional(conversationId) &&
        current->replyId == std::optional(replyId)) {
      stream = std::move(current);
    } else {
      stream = preparingResponse(conversationId, replyId);
    }
  }

  std::optional<SharedReplyReview> review;
  if (turn && turn->status == RunnerTurnStatus::AWAITING_REVIEW) {
    review = buildReview(shown, *turn);
  } else {
    sharingTurnId_.set(std::nullopt);
  }

  const auto metrics = lastHostedMetrics_.value();
  if (metrics && (!turn || metrics->turnId != turn->id)) lastHostedMetrics_.set(std::nullopt);

  lastPage_.set(shown);
  shownTurn_ = shown.latestTurn;
  rows_.messages = composed;
  messages_.set(composed);
  currentStreamState_.set(stream);
  hasMoreHistory_.set(rows_.loadedOffset.load() > 0);

  // The state is set in one go, so its observers get rows, stream and review of the same page. The
  // recovery and the returned draft do not come from the page and would be lost if not copied in.
  ChatDisplayState display;
  display.conversationId = conversationId;
  display.messages = composed;
  display.streamState = std::move(stream);
  display.sharedReview = std::move(review);
  display.commandRecovery = commandRecovery_.value();
  if (const auto* family = std::get_if<runner::RunnerAudienceFamily>(&shown.snapshot.audience.value)) {
    display.familyId = family->familyId;
  }
  display.returnedDraft = returnedDraft_.value();
  display.isReplyToOtherMember = generating && turn->authorId != access_.accountId;
  displayState_.set(std::move(display));

  // These callbacks run with mutex_ still held, so they must not wait for another thread that
  // needs it. All values are set by then.
  if (onPageShown_) onPageShown_(shown.snapshot);
  if (onActivity_) onActivity_(conversationId, shown.snapshot.revision, turn);
}

void ConversationProjection::showOpened(const space::ConversationHistoryPage& page, std::int32_t loadedOffset) {
  requireConsistent(page);
  rows_.loadedOffset = loadedOffset;
  mutex_.withLock([&] { publish(page, [&] { return rows_.mapMessages(page); }, true); });
}

void ConversationProjection::showEarlier(const space::ConversationHistoryPage& page) {
  requireConsistent(page);
  // An earlier page must end exactly where the loaded rows begin. With rows loaded from 40, a page
  // over 20 to 40 fits and moves the start to 20; one ending at 30 would leave a gap and is
  // refused.
  check(page.snapshot.nextMessageOffset == rows_.loadedOffset.load());
  rows_.loadedOffset = page.snapshot.messageOffset;
  mutex_.withLock([&] { publish(page, [&] { return rows_.mergeEarlier(page); }, true); });
}

void ConversationProjection::showRead(const space::ConversationHistoryPage& page) {
  requireConsistent(page);
  mutex_.withLock([&] { publish(page, [&] { return rows_.mergeRead(page); }, true); });
}

void ConversationProjection::showSubmitted(const runner::RunnerCommandReceipt& receipt, const std::string& text,
                                           const std::vector<runner::RunnerAttachment>& attachments,
                                           const std::vector<runner::RunnerStoredMention>& mentions) {
  mutex_.withLock([&] {
    requireOwner_();
    if (!basePage_) requiredValueWasNull();
    // This is a copy, since publish may replace basePage_ with the extended page. localTurn_ has
    // to keep the page from before the question, because proveReply counts messages and adds rows
    // from there.
    const space::ConversationHistoryPage base = *basePage_;
    const std::string humanId = rows_.messageId(base.snapshot.conversationId, receipt.turnId, false);

    runner::RunnerMessage message;
    message.turnId = receipt.turnId;
    message.authorId = access_.accountId;
    message.assistant = false;
    message.text = text;
    message.createdAtMs = rows_.localTimestamp();
    message.attachments = attachments;
    message.mentions = mentions;

    const auto turn = localTurnView(receipt.turnId, access_.accountId, RunnerTurnStatus::GENERATING, receipt.revision);
    const auto page = ProjectionRows::extended(base, receipt.revision, {{message, humanId}}, turn, message.createdAtMs);
    localTurn_ = LocalTurn{receipt, text, base, false, attachments, mentions};
    rows_.putLocal(chatRows_->row(message, humanId, false, false));
    publish(page, [&] { return rows_.mergeRead(page); }, false);
  });
}

void ConversationProjection::showRetried(const runner::RunnerCommandReceipt& receipt, const std::string& text,
                                         const space::ConversationHistoryPage& page) {
  mutex_.withLock([&] {
    requireOwner_();
    const auto turn = localTurnView(receipt.turnId, access_.accountId, RunnerTurnStatus::GENERATING, receipt.revision);
    const auto retried = ProjectionRows::extended(page, receipt.revision, {}, turn, page.snapshot.lastActivityAtMs);
    // The true records that the question is already on the page, so proveReply expects one new
    // message instead of two and adds only the reply. Attachments and mentions stay empty because
    // no question is built again.
    localTurn_ = LocalTurn{receipt, text, page, true, {}, {}};
    publish(retried, [&] { return rows_.mergeRead(retried); }, false);
  });
}

// At most one of three steps takes effect: a failure is shown with its reason, a published reply
// is proven and committed, or the live preview is shown ahead of the stored reply. A page is
// returned only for a proven reply.
std::optional<space::ConversationHistoryPage> ConversationProjection::showTurnEnd(
    const runner::RunnerProgress& progress) {
  return mutex_.withLock([&]() -> std::optional<space::ConversationHistoryPage> {
    const auto& ended = progress.turn;

    // A turn started here that failed on the runner: shown ended with the runner's reason.
    if (ended.status == RunnerTurnStatus::FAILED && basePage_ && basePage_->latestTurn &&
        basePage_->latestTurn->id == ended.id && basePage_->latestTurn->status == RunnerTurnStatus::GENERATING) {
      const space::ConversationHistoryPage base = *basePage_;
      runner::RunnerTurnView turn = *base.latestTurn;
      turn.status = RunnerTurnStatus::FAILED;
      turn.revision = ended.revision;
      const auto page = ProjectionRows::extended(base, ended.revision, {}, turn, base.snapshot.lastActivityAtMs);
      const auto reason = finishReasonOf(progress.failure);
      rows_.localFinishReasons[turn.id] = reason;
      // The search runs from the newest message back to the question of this turn; when the page
      // does not hold it, askedAt stays absent and the row is made without it.
      std::optional<std::int64_t> askedAt;
      const auto& messages = base.snapshot.messages;
      for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (!it->assistant && it->turnId == turn.id) {
          askedAt = it->createdAtMs;
          break;
        }
      }
      const std::string replyId = rows_.messageId(base.snapshot.conversationId, turn.id, true);
      rows_.putLocal(endedReplyRow(replyId, askedAt, reason));
      localTurn_.reset();
      currentStreamState_.set(std::nullopt);
      publish(page, [&] { return rows_.mergeRead(page); }, false);
    }

    if (auto committed = proveReply(progress)) return committed;
    showReplyAhead(progress);
    return std::nullopt;
  });
}

// Commits the reply from the live preview without reading history, provided that the completion
// confirms it. Any mismatch returns nullopt before anything is changed, so showTurnEnd can fall
// back to showReplyAhead. Callers hold mutex_.
std::optional<space::ConversationHistoryPage> ConversationProjection::proveReply(
    const runner::RunnerProgress& progress) {
  const auto& ended = progress.turn;
  if (!progress.completion || !localTurn_ || localTurn_->receipt.turnId != ended.id) return std::nullopt;
  if (!livePreview_ || livePreview_->turnId != ended.id || ended.status != RunnerTurnStatus::PUBLISHED) {
    return std::nullopt;
  }
  const auto& completion = *progress.completion;
  const auto cursor = completion.cursor();
  // The cursors must be equal, since a preview at another point than the completion may lack part
  // of the reply.
  if (!cursor || livePreview_->reply.cursor != cursor) return std::nullopt;
  const LocalTurn local = *localTurn_;
  // The reply must be the very next revision and the only other new content. For a question
  // accepted at revision 12 on a page of 10 messages, the completion has to say revision 13 and 12
  // messages, or 11 messages for a retry.
  if (completion.conversationRevision != local.receipt.revision + 1) return std::nullopt;
  if (completion.messageCount != local.page.totalMessages + (local.humanShown ? 1 : 2)) return std::nullopt;
  if (local.page.snapshot.createdAtMs && completion.userCreatedAtMs < *local.page.snapshot.createdAtMs) {
    return std::nullopt;
  }

  auto [text, eventsJson] = ProjectionRows::encodePreview(livePreview_->reply);
  const platform::Bytes textBytes(text.begin(), text.end());
  // Counts and cursors can agree while the text differs, so the bytes of the previewed text must
  // also give the completion's hash, compared as hex.
  if (platform::toHex(cryptoBox_->sha256(textBytes)) != completion.replyTextSha256) return std::nullopt;
  const ProvenReply proven{completion, local, std::move(text), std::move(eventsJson)};

  const std::string& conversationId = local.page.snapshot.conversationId;
  const std::string humanId = rows_.messageId(conversationId, ended.id, false);
  const std::string replyId = rows_.messageId(conversationId, ended.id, true);

  runner::RunnerMessage reply;
  reply.turnId = ended.id;
  reply.authorId = access_.accountId;
  reply.assistant = true;
  reply.text = proven.text;
  reply.createdAtMs = proven.completion.replyCreatedAtMs;
  reply.eventsJson = proven.eventsJson;

  std::vector<std::pair<runner::RunnerMessage, std::string>> additions;
  if (!proven.localTurn.humanShown) {
    runner::RunnerMessage human;
    human.turnId = ended.id;
    human.authorId = access_.accountId;
    human.assistant = false;
    human.text = proven.localTurn.text;
    human.createdAtMs = proven.completion.userCreatedAtMs;
    human.attachments = proven.localTurn.attachments;
    human.mentions = proven.localTurn.mentions;
    additions.emplace_back(std::move(human), humanId);
  }
  additions.emplace_back(std::move(reply), replyId);

  const auto turn = localTurnView(ended.id, access_.accountId, ended.status, ended.revision);
  auto page = ProjectionRows::extended(proven.localTurn.page, proven.completion.conversationRevision, additions, turn,
                                       proven.completion.replyCreatedAtMs);
  if (proven.completion.title) page.title = proven.completion.title;

  // The local and provisional copies of both rows are removed before publish, so that the rows of
  // the committed page stand for them.
  for (const auto& rowId : {"human-" + humanId, "agent-" + replyId}) {
    rows_.localRows.erase(rowId);
    rows_.provisionalRows.erase(rowId);
  }
  localTurn_.reset();
  currentStreamState_.set(std::nullopt);
  markTimed(ended.id, RunnerChatTiming::Stage::TERMINAL_OBSERVED);
  publish(page, [&] { return rows_.mergeRead(page); }, false);
  return page;
}

// Shows a published reply that could not be proven: the preview becomes a provisional row, while
// basePage_ and lastPage_ stay as they were. It applies to own turns only and does nothing without
// a preview that has a cursor.
void ConversationProjection::showReplyAhead(const runner::RunnerProgress& progress) {
  const auto& ended = progress.turn;
  if (std::optional(ended.id) == shownReplyTurnId() || ended.status != RunnerTurnStatus::PUBLISHED ||
      ended.authorId != access_.accountId) {
    return;
  }
  if (!livePreview_ || livePreview_->turnId != ended.id || !livePreview_->reply.cursor) return;

  auto [text, eventsJson] = ProjectionRows::encodePreview(livePreview_->reply);
  runner::RunnerMessage reply;
  reply.turnId = ended.id;
  reply.authorId = access_.accountId;
  reply.assistant = true;
  reply.text = std::move(text);
  reply.createdAtMs = rows_.localTimestamp();
  reply.eventsJson = std::move(eventsJson);
  const std::string replyId = rows_.messageId(progress.conversationId, ended.id, true);
  model::ChatMessage row = chatRows_->row(reply, replyId, false, false);
  const std::string rowId = row.id;

  rows_.useFeedback(feedback_->saved().value());
  rows_.putLocal(std::move(row));
  rows_.provisionalRows.put(rowId, ProjectionRows::Provisional{ended.id, true});
  // From here on publish opens no stream for this turn, even if a page that arrives late still has
  // it generating.
  shownReplyTurnId_.store(std::make_shared<const std::string>(ended.id));
  markTimed(ended.id, RunnerChatTiming::Stage::TERMINAL_OBSERVED);
  currentStreamState_.set(std::nullopt);
  const auto last = lastPage_.value();
  if (!last) requiredValueWasNull();

  ChatRows composed(rows_.compose(*last, rows_.messages.elements()));
  rows_.messages = composed;
  messages_.set(composed);
  displayState_.update([&](ChatDisplayState state) {
    state.messages = composed;
    state.streamState.reset();
    return state;
  });
}

// Ends a turn locally when access was lost, and returns false when the last page does not have
// this turn generating. The same page is published again; what changes is the record made first in
// lostTurns and localFinishReasons.
bool ConversationProjection::endForLostAccess(const std::string& turnId) {
  return mutex_.withLock([&] {
    requireOwner_();
    const auto last = lastPage_.value();
    if (!last || !last->latestTurn || last->latestTurn->id != turnId ||
        last->latestTurn->status != RunnerTurnStatus::GENERATING) {
      return false;
    }
    rows_.lostTurns.insert(turnId);
    rows_.localFinishReasons[turnId] = model::GenerationFinishReason::ACCESS_REVOKED;
    if (localTurn_ && localTurn_->receipt.turnId == turnId) localTurn_.reset();
    currentStreamState_.set(std::nullopt);
    publish(*last, [&] { return rows_.mergeRead(*last); }, false);
    return true;
  });
}

// Both sharingTurnId_ and the review on show can mark a reply as being shared. Their turns go into
// settledTurns_, which keeps buildReview from raising the flag again on the next page. Callers
// hold mutex_.
void ConversationProjection::settleReview() {
  if (const auto sharing = sharingTurnId_.value()) {
    settledTurns_.insert(*sharing);
    sharingTurnId_.set(std::nullopt);
  }
  const auto review = displayState_.value().sharedReview;
  if (review && review->sharing) {
    settledTurns_.insert(review->turnId);
    displayState_.update([](ChatDisplayState state) {
      if (state.sharedReview) state.sharedReview = state.sharedReview->copy([](SharedReplyReview& r) { r.sharing = false; });
      return state;
    });
  }
}

void ConversationProjection::settleSharing(const std::string& turnId, bool shared) {
  mutex_.withLock([&] {
    // A completed share clears only sharingTurnId_ and leaves the review's flag as it is.
    // Otherwise the turn is settled even when its review is not on show, so that a later page does
    // not show it as being shared.
    if (shared) {
      sharedTurns_.insert(turnId);
      if (sharingTurnId_.value() == std::optional(turnId)) sharingTurnId_.set(std::nullopt);
      return;
    }
    settledTurns_.insert(turnId);
    const auto review = displayState_.value().sharedReview;
    if (review && review->turnId == turnId) settleReview();
  });
}

void ConversationProjection::dropPreviewForReview() {
  currentStreamState_.set(std::nullopt);
  mutex_.withLock([&] { settleReview(); });
  displayState_.update([](ChatDisplayState state) {
    state.streamState.reset();
    return state;
  });
}

void ConversationProjection::applyTitle(const std::string& conversationId, const std::string& title) {
  std::optional<space::ConversationHistoryPage> changedBase;
  mutex_.withLock([&] {
    requireOwner_();
    if (currentConversationId_.value() != std::optional(conversationId)) return;
    if (auto last = lastPage_.value()) {
      last->title = title;
      lastPage_.set(std::move(last));
    }
    // The base needs the title too, because the next local turn extends it and would bring the old
    // title back through publish.
    if (basePage_) {
      basePage_->title = title;
      changedBase = basePage_;
    }
  });
  // This runs after the lock is released, so neither the callback nor the recording holds up other
  // changes. For a conversation that is not the current one, only the callback runs.
  if (onTitleSaved_) onTitleSaved_(conversationId, title);
  if (changedBase) history_->record(*changedBase);
}

model::ChatMessage ConversationProjection::saveResponseFeedback(const std::string& conversationId,
                                                                const model::ChatMessage& message) {
  return mutex_.withLock([&] {
    if (ownerChanged_.value() || currentConversationId_.value() != std::optional(conversationId)) {
      throw ResponseUnavailableException();
    }
    requireOwner_();
    const auto& rows = rows_.messages;
    const bool rateable = std::any_of(rows.begin(), rows.end(), [&](const model::ChatMessage& row) {
      return row.id == message.id && isSettledReply(row);
    });
    if (!rateable) throw ResponseUnavailableException();

    // The metrics are passed on only if they belong to the rated reply, which is checked by
    // rebuilding its row id from "agent-" and the message id of the metrics' turn. Other replies
    // are saved without metrics.
    feedback_->save(conversationId, message, [&]() -> std::optional<HostedReplyMetrics> {
      const auto metrics = lastHostedMetrics_.value();
      if (!metrics || message.id != "agent-" + rows_.messageId(conversationId, metrics->turnId, true)) {
        return std::nullopt;
      }
      return metrics;
    });

    rows_.useFeedback(feedback_->saved().value());
    const ChatRows shown = rows_.messages;
    messages_.set(shown);
    displayState_.update([&](ChatDisplayState state) {
      state.messages = shown;
      return state;
    });
    const auto found =
        std::find_if(shown.begin(), shown.end(), [&](const model::ChatMessage& row) { return row.id == message.id; });
    if (found == shown.end()) throw platform::NoSuchElementError();
    return *found;
  });
}

void ConversationProjection::showCommandRecovery(std::optional<ChatCommandRecovery> recovery) {
  // commandRecovery_ is set as well as the display state, because publish copies it into the next
  // state it builds; nullopt removes the recovery from both.
  requireOwner_();
  commandRecovery_.set(recovery);
  displayState_.update([&](ChatDisplayState state) {
    state.commandRecovery = recovery;
    return state;
  });
}

// Takes one off the count of active work. Each call has to match one earlier increase, or the
// count would end up too low.
void ConversationProjection::finishActiveRead(ConversationReads& reads) {
  reads.activeWork_.update([](std::int32_t count) { return count - 1; });
}

}  // namespace vorla::chat
