/*
 * Runs the loop that follows a busy turn, from launch to its end or failure. Each pass reads the
 * projection's latest turn again and either waits for a review or collects progress, handing what
 * arrives to the reads, the projection and the history. A pass answers whether another should
 * follow, and the loop also stops once the turn is no longer busy. Errors a pass does not absorb
 * leave the loop and reach endWatch, while cancellation ends the watch silently.
 */
#include "shared/chat/runner/reply_observer.hpp"

#include <variant>

#include "platform/async/flow.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/chat_checks.hpp"
#include "shared/runner/conversation_records.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::chat {

namespace {

bool isBusyTurn(const std::optional<runner::RunnerTurnView>& turn) { return turn && runner::isBusy(turn->status); }

// Raises `counter` to `value` unless it already holds as much.
void raiseTo(std::atomic<std::int64_t>& counter, std::int64_t value) {
  // A failed exchange reloads `seen`, so the loop ends as soon as another thread has stored as
  // much: with 5 stored, raising to 3 changes nothing.
  auto seen = counter.load();
  while (seen < value && !counter.compare_exchange_weak(seen, value)) {
  }
}

}  // namespace

ReplyObserver::ReplyObserver(Collaborators collaborators) : c_(std::move(collaborators)) {}

std::shared_ptr<platform::Job> ReplyObserver::watch() const {
  std::lock_guard lock(watchMutex_);
  return watch_;
}

std::optional<runner::RunnerTurnView> ReplyObserver::latestTurn() const {
  const auto page = c_.projection->lastPage().value();
  return page ? page->latestTurn : std::nullopt;
}

// The running watch and the title watch are cancelled before the checks, so a call in the
// background still stops them. Generations are raised under the lock and start at 1, which leaves
// 0 free to mean that none waits.
void ReplyObserver::observeReply(bool justSubmitted) {
  std::lock_guard lock(watchMutex_);
  if (watch_) watch_->cancel();
  if (c_.titleWatch) c_.titleWatch->cancel();
  if (!c_.isForeground()) return;
  if (!isBusyTurn(latestTurn())) return;
  const auto generation = ++reviewWait_.generation;
  watch_ = c_.scope.launch([this, generation, justSubmitted] {
    try {
      watchReply(generation, justSubmitted);
    } catch (const platform::CancellationError&) {
    } catch (...) {
      const auto error = std::current_exception();
      if (platform::isCancellation(error)) return;
      try {
        // endWatch checks for cancellation itself, so a watch replaced in the meantime throws here
        // and ends without reporting.
        endWatch(error);
      } catch (const platform::CancellationError&) {
      }
    }
  });
}

void ReplyObserver::watchReply(std::int64_t generation, bool justSubmitted) {
  ProgressWatch watch;
  watch.pause = !justSubmitted;
  for (;;) {
    if (!isBusyTurn(latestTurn())) return;
    const auto page = c_.projection->lastPage().value();
    bool more;
    if (page && page->latestTurn && page->latestTurn->status == runner::RunnerTurnStatus::AWAITING_REVIEW) {
      more = awaitReview(*page->latestTurn, generation);
    } else {
      more = followProgress(watch);
    }
    if (!more) return;
  }
}

// False ends the watch: another member's turn is followed only while its review is being shared.
// True sends the loop back to read the turn again.
bool ReplyObserver::awaitReview(const runner::RunnerTurnView& turn, std::int64_t generation) {
  const bool own = turn.authorId == c_.access.accountId;
  if (!own) {
    const auto review = c_.projection->displayState().value().sharedReview;
    if (!review || !review->sharing) return false;
  }
  if (c_.projection->sharingTurnId().value() == std::optional(turn.id)) {
    shareWithoutReview(turn.id);
    return true;
  }
  // Only raised, never lowered, so a watch that is already replaced cannot overwrite the mark of a
  // newer one.
  raiseTo(reviewWait_.awaitedGeneration, generation);
  std::optional<std::optional<space::ConversationHistoryPage>> found;
  try {
    found = platform::withTimeoutOrNull(REVIEW_LIMIT, [&] {
      return c_.projection->lastPage().waitUntil([&](const std::optional<space::ConversationHistoryPage>& page) {
        return !page || !page->latestTurn || !(*page->latestTurn == turn);
      });
    });
  } catch (...) {
    // Cleared only if the mark is still this watch's own; a newer watch's generation stays.
    auto expected = generation;
    reviewWait_.awaitedGeneration.compare_exchange_strong(expected, 0);
    throw;
  }
  auto expected = generation;
  reviewWait_.awaitedGeneration.compare_exchange_strong(expected, 0);
  // The outer optional is empty after the time limit, the inner one when the page went away. Both
  // fall through to a refresh.
  if (found && found->has_value()) return true;
  c_.reads->refresh(false, [] { return true; });
  if (!own) c_.projection->settleSharing(turn.id, false);
  return true;
}

// The projection is told the outcome on every path, so cancellation is kept aside and thrown again
// only after settleSharing has run.
void ReplyObserver::shareWithoutReview(const std::string& turnId) {
  bool shared = false;
  std::exception_ptr cancelled;
  try {
    const auto review = c_.projection->displayState().value().sharedReview;
    if (review && review->turnId == turnId && review->sharing) {
      c_.reviewSharedReply(*review, SharedReplyAction::ACCEPT);
      shared = true;
    }
  } catch (...) {
    const auto error = std::current_exception();
    // Another error raised while the job is being cancelled also counts as cancellation;
    // ensureActive supplies the exception to pass on.
    if (platform::isCancellation(error)) {
      cancelled = error;
    } else if (platform::isCurrentJobCancelled()) {
      try {
        platform::ensureActive();
      } catch (...) {
        cancelled = std::current_exception();
      }
    } else {
      c_.errorReporting->captureException(error);
    }
  }
  platform::withNonCancellable([&] { c_.projection->settleSharing(turnId, shared); });
  if (cancelled) std::rethrow_exception(cancelled);
}

// One reading of the progress stream. The pause flag is set again at once, so only a preview gap
// lets the next pass start without delay.
bool ReplyObserver::followProgress(ProgressWatch& watch) {
  if (watch.pause) platform::delay(PASS_PAUSE);
  watch.pause = true;
  const auto page = c_.projection->lastPage().value();
  if (!page) requiredValueWasNull();
  if (!page->latestTurn) requiredValueWasNull();
  const auto turn = *page->latestTurn;
  c_.ownership->requireOwner();
  const auto conversationId = page->snapshot.conversationId;
  try {
    const auto updates = c_.execution->progressUpdates(
        conversationId, turn.id, watch.after, [projection = c_.projection, conversationId](const std::string& title) {
          projection->applyTitle(conversationId, title);
        });
    platform::collect(updates, [&](const runner::RunnerProgress& progress) { progressStep(progress, watch); });
    return true;
  } catch (const PreviewGap&) {
    // `after` moves only at the end of a completed step, so the next reading resumes from the last
    // cursor reached.
    watch.pause = false;
    return true;
  } catch (const runner::RunnerClientException& e) {
    if (runner::isUnavailable(e.failure())) {
      platform::ensureActive();
      pauseAfterUnavailable(std::current_exception(), watch);
      return true;
    }
    // Checked only for failures other than unavailability. Unless the turn is ended here, the
    // runner's error goes on to endWatch.
    if (endedByRevokedAccess(*page) && c_.reads->endForLostAccess(turn.id)) return false;
    throw;
  }
}

void ReplyObserver::progressStep(const runner::RunnerProgress& progress, ProgressWatch& watch) {
  platform::ensureActive();
  // Any progress that arrives ends a run of failures, so the count covers consecutive ones only.
  watch.failures = 0;
  if (progress.deviceRequest && c_.deviceAnswers) c_.deviceAnswers->answerDeviceRequest(progress);
  const auto outcome = c_.reads->applyProgress(progress);
  if (std::holds_alternative<progress_outcome::Read>(outcome)) {
    c_.reads->refresh(true, [] { return true; });
  } else if (const auto* committed = std::get_if<progress_outcome::Committed>(&outcome)) {
    recordCommitted(committed->page, progress);
  }
  // Moved last: a step that throws leaves the cursor where it was.
  if (progress.preview) watch.after = progress.preview->cursor();
}

// With FAILURES_SHOWN at 3, the first failure in a row is reported, the third tells the user, and
// later ones only wait. Retries are at least 1250 ms apart, since the next pass adds its own 250
// ms pause.
void ReplyObserver::pauseAfterUnavailable(const std::exception_ptr& error, ProgressWatch& watch) {
  c_.ownership->requireOwner();
  if (watch.failures == 0) c_.errorReporting->captureException(error);
  if (watch.failures <= FAILURES_SHOWN - 1) {
    ++watch.failures;
    if (watch.failures == FAILURES_SHOWN) c_.onRefreshFailed();
  }
  platform::delay(UNAVAILABLE_PAUSE);
}

void ReplyObserver::recordCommitted(const space::ConversationHistoryPage& page, const runner::RunnerProgress& progress) {
  // The destructor finishes the active read on every way out, including when a record call throws.
  struct FinishRead {
    ConversationReads& reads;
    ~FinishRead() { ConversationProjection::finishActiveRead(reads); }
  } finish{*c_.reads};
  c_.ownRootWrites->record(page, progress.completion ? progress.completion->rootRecordRevision : std::nullopt);
  c_.history->record(page);
  if (const auto timed = c_.projection->timedTurn();
      timed && page.latestTurn && timed->first == page.latestTurn->id && timed->second) {
    timed->second->mark(RunnerChatTiming::Stage::HISTORY_COMMITTED);
  }
}

bool ReplyObserver::endedByRevokedAccess(const space::ConversationHistoryPage& page) {
  if (!std::holds_alternative<runner::RunnerAudiencePersonal>(page.snapshot.audience.value)) return false;
  if (!page.latestTurn || page.latestTurn->authorId != c_.access.accountId) return false;
  try {
    // A check that fails counts as not revoked, so the error that led here is kept. Cancellation
    // still passes through.
    return c_.personalAccessRevoked();
  } catch (...) {
    platform::rethrowIfCancelled();
    return false;
  }
}

void ReplyObserver::endWatch(const std::exception_ptr& error) {
  platform::ensureActive();
  // After a change of owner the failure belongs to a session no longer shown, so nothing is
  // reported or marked.
  if (c_.ownership->ownerChanged().value() || !c_.ownership->isCurrent()) return;
  c_.errorReporting->captureException(error);
  c_.reads->markRefreshNeeded();
  c_.projection->dropPreviewForReview();
  c_.onRefreshFailed();
}

}  // namespace vorla::chat
