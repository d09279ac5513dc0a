/*
 * Turns history pages and progress readings into updates of the shared projection. Page reads and
 * progress readings run under this object's mutex, so a page cannot be swapped in while a reading
 * is being applied. A reading is first checked against the turn on screen; its preview is then
 * folded into the projection's live preview, and the result is either published as the current
 * stream or, once the turn has stopped generating, passed to the projection as the turn's end. The
 * context figures follow the latest turn of the last shown page, so they are worked out again
 * after a page changes.
 */
#include "shared/chat/runner/conversation_reads.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/core/errors.hpp"
#include "shared/chat/chat_checks.hpp"
#include "shared/chat/runner/runner_chat_rules.hpp"

namespace vorla::chat {
namespace {

using runner::RunnerTurnStatus;

// Runs its action on every way out of the block that made it.
template <class F>
class OnExit {
 public:
  // The action runs inside a destructor, also while an exception unwinds, so it must not throw.
  // Copies are forbidden because each copy would run the action once more.
  explicit OnExit(F action) : action_(std::move(action)) {}
  ~OnExit() { action_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  F action_;
};

// Token counts are 64-bit but the usage figures are 32-bit: 3,000,000,000 becomes 2,147,483,647
// instead of wrapping to a negative number.
std::int32_t clamped(std::int64_t count) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

// Keeps the event, joining it to the last kept one when both are text or both are thinking.
void keep(std::vector<runner::ReplyEvent>& events, const runner::ReplyEvent& event) {
  // Only neighbours are joined, so the order of the reply survives: text "a", text "b", thinking
  // "c", text "d" are kept as three events, "ab", "c" and "d".
  if (!events.empty()) {
    auto& last = events.back();
    if (auto* text = std::get_if<runner::reply_event::TextDelta>(&last)) {
      if (const auto* more = std::get_if<runner::reply_event::TextDelta>(&event)) {
        text->text += more->text;
        return;
      }
    }
    if (auto* thinking = std::get_if<runner::reply_event::ThinkingDelta>(&last)) {
      if (const auto* more = std::get_if<runner::reply_event::ThinkingDelta>(&event)) {
        thinking->text += more->text;
        return;
      }
    }
  }
  events.push_back(event);
}

void markFirstContent(RunnerChatTiming& timing, const std::vector<model::ContentBlock>& blocks) {
  using Stage = RunnerChatTiming::Stage;
  for (const auto& block : blocks) {
    if (const auto* text = std::get_if<model::content_block::Text>(&block)) {
      // An empty text or thinking block does not count as content yet. The whole list is walked
      // for each published stream, so a later reading marks the same stage again.
      if (!text->text.empty()) timing.mark(Stage::FIRST_TEXT);
    } else if (const auto* thinking = std::get_if<model::content_block::Thinking>(&block)) {
      if (!thinking->text.empty()) timing.mark(Stage::FIRST_THINKING);
    } else if (std::holds_alternative<model::content_block::ToolUse>(block)) {
      timing.mark(Stage::FIRST_TOOL);
    }
  }
}

}  // namespace

ConversationReads::ConversationReads(std::shared_ptr<space::IConversationHistory> history,
                                     space::ConversationHistoryAccess access,
                                     std::shared_ptr<ConversationProjection> projection,
                                     std::function<void()> requireOwner)
    : history_(std::move(history)),
      access_(std::move(access)),
      projection_(std::move(projection)),
      requireOwner_(std::move(requireOwner)) {}

// Figures are shown only when they belong to the latest turn of the last page. With figures kept
// for turn A and a page whose latest turn is B, or with no page at all, usage falls back to zeros
// plus the reserve.
void ConversationReads::showKeptContext() {
  const auto last = projection_->lastPage_.value();
  const auto turnId = last && last->latestTurn ? std::optional(last->latestTurn->id) : std::nullopt;
  const auto kept = keptContext_.value();
  ContextUsage usage{0, 0, kReserveTokens, 0, 0, 0};
  if (kept && std::optional(kept->turnId) == turnId) {
    usage.usedTokens = clamped(kept->promptTokens);
    usage.maxTokens = clamped(kept->windowTokens);
  }
  contextUsage_.set(usage);
}

void ConversationReads::loadKeptContext(const std::string& conversationId) {
  mutex_.withLock([&] {
    requireOwner_();
    auto window = history_->contextWindow(access_, conversationId);
    // Checked again because the owner may have changed during the history read; figures read for
    // the former owner are then never stored or shown.
    requireOwner_();
    keptContext_.set(std::move(window));
    showKeptContext();
  });
}

void ConversationReads::matchContextToPage() {
  mutex_.withLock([&] { showKeptContext(); });
}

void ConversationReads::loadMore() {
  // Taken before the lock, so that a second load while one runs returns at once.
  if (!isLoadingMore_.compareAndSet(false, true)) return;
  // Made outside the locked block, so the flag is lowered after the mutex is released, and also
  // when a step below throws.
  OnExit done([this] { isLoadingMore_.set(false); });
  mutex_.withLock([&] {
    requireOwner_();
    if (!projection_->hasMoreHistory_.value()) return;
    const auto conversationId = projection_->currentConversationId_.value();
    if (!conversationId) requiredValueWasNull();
    // The requested page has to end at this offset, the first message already loaded;
    // `showEarlier` rejects one that leaves a gap or overlaps.
    const std::int32_t before = projection_->loadedOffset();
    auto page = history_->cachedPage(access_, *conversationId, before);
    const auto shown = projection_->lastPage_.value();
    // A cached page is used only at the revision on screen. With revision 8 shown and revision 7
    // cached, joining them could mix two states of the conversation, so the page is read anew.
    if (!page || !shown || page->snapshot.revision != shown->snapshot.revision) {
      page = history_->page(*conversationId, before);
    }
    projection_->showEarlier(*page);
  });
}

void ConversationReads::refresh(bool quiet, const std::function<bool()>& shouldRead) {
  mutex_.withLock([&] {
    requireOwner_();
    // Asked only once the lock is held, because another read may have finished while this one
    // waited and made it needless.
    if (!shouldRead()) return;
    if (!quiet) isSyncing_.set(true);
    OnExit done([&] {
      if (!quiet) isSyncing_.set(false);
    });
    const auto conversationId = projection_->currentConversationId_.value();
    if (!conversationId) requiredValueWasNull();
    const auto page = history_->page(*conversationId, std::nullopt);
    // Cleared only after the history returned a page, so a read that throws leaves the request for
    // a refresh standing.
    refreshNeeded_.store(false);
    projection_->showRead(page);
    showKeptContext();
  });
}

bool ConversationReads::endForLostAccess(const std::string& turnId) {
  return mutex_.withLock([&] { return projection_->endForLostAccess(turnId); });
}

void ConversationReads::resetContext() {
  keptContext_.set(std::nullopt);
  contextUsage_.set(ContextUsage{0, 0, kReserveTokens, 0, 0, 0});
}

// Takes no lock, which lets `refresh` call it as its condition while holding the mutex. It turns
// false once the last page shows the turn as no longer busy or has another latest turn.
bool ConversationReads::pending() const {
  const auto shownAhead = projection_->shownReplyTurnId();
  if (!shownAhead) return false;
  const auto last = projection_->lastPage_.value();
  return last && last->latestTurn && last->latestTurn->id == *shownAhead && runner::isBusy(last->latestTurn->status);
}

void ConversationReads::awaitFinishedTurnInHistory() {
  if (pending()) refresh(true, [this] { return pending(); });
}

void ConversationReads::applyPreview(const runner::RunnerProgressPreview& preview, const std::string& turnId) {
  // This state belongs to the projection; the caller holds both this object's mutex and the
  // projection's. A preview of another turn discards what was gathered before.
  auto& live = projection_->livePreview_;
  if (!live || live->turnId != turnId) {
    live.emplace();
    live->turnId = turnId;
  }
  auto& reply = live->reply;

  auto decoded = runner::RunnerReplyContent::decode(preview.eventsJson);
  // The last preview of a finished turn ends with the reply's closing result: the end of the
  // reply, not content (the re-encoded reply gets its own).
  if (!decoded.events.empty() && std::holds_alternative<runner::reply_event::Result>(decoded.events.back())) {
    decoded.events.pop_back();
  }
  // A preview with a base only adds to what is held, so attempt and position must both match: if
  // the held cursor is at 40, base 40 continues and base 55 throws before any event is applied. A
  // preview without a base starts the reply over and also lifts an earlier `skipped`.
  if (preview.base) {
    if (reply.cursor != std::optional(runner::RunnerProgressCursor{preview.attemptId, *preview.base})) {
      throw PreviewGap();
    }
  } else {
    reply.events.clear();
    reply.replay = runner::ReplyReplay();
    reply.skipped = false;
  }
  if (decoded.skipped || decoded.excluded) reply.skipped = true;
  for (const auto& event : decoded.events) {
    if (!reply.skipped) {
      keep(reply.events, event);
      // Counted after joining, so a long run of text deltas is one event; the 257th separate event
      // trips the limit.
      if (reply.events.size() > kMaxKeptEvents) {
        // Too long to keep: the reply is never re-encoded, but the shown stream goes on.
        reply.skipped = true;
        reply.events.clear();
      }
    }
    // Applied even when nothing is kept any more, since the shown stream comes from the replay and
    // not from the kept events.
    reply.replay.apply(event);
  }
  reply.cursor = preview.cursor();
}

ProgressOutcome ConversationReads::applyProgress(const runner::RunnerProgress& progress) {
  return mutex_.withLock([&]() -> ProgressOutcome {
    requireOwner_();
    auto& projection = *projection_;
    check(projection.currentConversationId_.value() == std::optional(progress.conversationId));
    // Copied out so that the projection's mutex is free again: later steps take it themselves and
    // it is not re-entrant. An empty outer optional means no page was shown and fails; an empty
    // inner one means a page without a turn, and the reading is ignored.
    const auto shown = projection.mutex_.withLock([&] { return projection.shownTurn_; });
    if (!shown) requiredValueWasNull();
    const auto& latest = *shown;
    const auto& turn = progress.turn;
    if (!latest || latest->id != turn.id || latest->status != RunnerTurnStatus::GENERATING) {
      return progress_outcome::Shown{};
    }
    // With revision 5 on screen, a reading that ends the turn may carry 5 or more, while one still
    // generating must carry exactly 5, as checked further down.
    check(turn.authorId == latest->authorId && turn.revision >= latest->revision);

    if (progress.context && progress.context->promptTokens >= 1 && progress.context->windowTokens >= 1) {
      space::SavedContextWindow window(turn.id, progress.context->promptTokens, progress.context->windowTokens);
      // Readings can repeat the same figures; comparing first avoids a history write for each of
      // them.
      if (keptContext_.value() != std::optional(window)) {
        keptContext_.set(window);
        showKeptContext();
        history_->saveContextWindow(access_, progress.conversationId, window);
      }
    }

    std::shared_ptr<RunnerChatTiming> timing = projection.mutex_.withLock([&] {
      const auto& timed = projection.timedTurn_;
      return timed && timed->first == latest->id ? timed->second : nullptr;
    });
    if (timing) timing->mark(RunnerChatTiming::Stage::FIRST_PROGRESS);

    // Applied before the end is handled, because `showTurnEnd` works from the live preview and the
    // final reading may bring the last part of the reply.
    if (progress.preview) {
      check(latest->authorId == access_.accountId);
      projection.mutex_.withLock([&] { applyPreview(*progress.preview, latest->id); });
    }

    if (turn.status != RunnerTurnStatus::GENERATING) return endTurn(progress, timing);
    check(turn.revision == latest->revision);
    if (std::optional(latest->id) == projection.shownReplyTurnId()) return progress_outcome::Shown{};

    const std::string& replyId = replyIdOf(progress.conversationId, latest->id);
    // A reading without a preview must not replace a reply already streaming with the "preparing"
    // placeholder.
    if (!progress.preview) {
      const auto current = projection.currentStreamState_.value();
      if (current && current->conversationId == std::optional(progress.conversationId) &&
          current->replyId == std::optional(replyId)) {
        return progress_outcome::Shown{};
      }
    }

    projection.mutex_.withLock([&] {
      std::optional<model::StreamState> stream;
      const auto& live = projection.livePreview_;
      if (progress.preview && live && live->turnId == turn.id) {
        auto snapshot = live->reply.replay.accumulator().snapshot();
        if (!snapshot.contentBlocks.empty()) {
          snapshot.conversationId = progress.conversationId;
          snapshot.replyId = replyId;
          stream = std::move(snapshot);
        }
      }
      if (!stream) stream = preparingResponse(progress.conversationId, replyId);
      if (timing) markFirstContent(*timing, stream->contentBlocks);
      projection.currentStreamState_.set(stream);
      projection.displayState_.update([&](ChatDisplayState state) {
        state.streamState = stream;
        return state;
      });
    });
    return progress_outcome::Shown{};
  });
}

// The reference points into `replyId_` and holds only until a call for another turn replaces it;
// callers hold the mutex.
const std::string& ConversationReads::replyIdOf(const std::string& conversationId, const std::string& turnId) {
  if (!replyId_ || replyId_->conversationId != conversationId || replyId_->turnId != turnId) {
    replyId_ = ReplyId{conversationId, turnId, projection_->messageId(conversationId, turnId, true)};
  }
  return replyId_->id;
}

ProgressOutcome ConversationReads::endTurn(const runner::RunnerProgress& progress,
                                           const std::shared_ptr<RunnerChatTiming>& timing) {
  if (progress.timing && timing) {
    for (const auto& [stage, elapsedMs] : progress.timing->stages) {
      timing->logLine("trace=" + timing->traceId() + " runner_stage=" + stage +
                      " runner_elapsed_ms=" + std::to_string(elapsedMs));
    }
  }
  // Raised before the end is shown, so observers see the work while it runs. The count goes 0, 1,
  // 0 on failure or without a page, and stays at 1 for a committed page until `finishActiveRead`.
  activeWork_.update([](std::int32_t count) { return count + 1; });
  std::optional<space::ConversationHistoryPage> committed;
  try {
    committed = projection_->showTurnEnd(progress);
  } catch (...) {
    activeWork_.update([](std::int32_t count) { return count - 1; });
    throw;
  }
  // A committed page keeps the work counted until the reply observer recorded it.
  if (!committed) activeWork_.update([](std::int32_t count) { return count - 1; });

  if (timing) {
    timing->mark(RunnerChatTiming::Stage::TERMINAL_OBSERVED);
    projection_->setLastHostedMetrics(HostedReplyMetrics::derive(
        progress.turn.id, timing->marked(RunnerChatTiming::Stage::FIRST_TEXT),
        timing->marked(RunnerChatTiming::Stage::TERMINAL_OBSERVED), progress.timing));
  }
  if (committed) return progress_outcome::Committed{std::move(*committed)};
  return progress_outcome::Read{};
}

}  // namespace vorla::chat
