/*
 * Turns a tap on one reply into repository work and carries the outcome back as a toast or a state
 * update. Each entry point reads a snapshot of the shown chat, returns without effect when the tap
 * does not fit it, and otherwise launches a task that holds its own copies of the ids. Both ways
 * of opening a report draw numbers from one counter, which decides whose context may show. A
 * review raises a busy flag in the state before its task starts, and the task lowers it as it
 * ends.
 */
#include "shared/sharedviewmodel/chat/response_reviews.hpp"

#include <algorithm>
#include <utility>

#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"

namespace vorla::sharedviewmodel {

namespace {

constexpr const char* kAlert = "alert_circle";

// The result points into the messages of `state`, so it must not outlive that snapshot; null when
// no row has the id.
const model::ChatMessage* rowWithId(const ChatUiState& state, const std::string& messageId) {
  auto row = std::find_if(state.rest().messages.begin(), state.rest().messages.end(),
                          [&](const model::ChatMessage& m) { return m.id == messageId; });
  return row == state.rest().messages.end() ? nullptr : &*row;
}

}  // namespace

ResponseReviews::ResponseReviews(std::shared_ptr<chat::IResponseFeedbackRepo> responseFeedbackRepo,
                                 platform::Scope scope, std::shared_ptr<ShownChat> shownChat,
                                 model::ToastManager& toasts)
    : responseFeedbackRepo_(std::move(responseFeedbackRepo)),
      scope_(std::move(scope)),
      shownChat_(std::move(shownChat)),
      toasts_(toasts) {}

void ResponseReviews::rateResponse(const std::string& messageId, model::HumanRatingValue value) {
  auto state = shownChat_->state.value();
  if (!responseFeedbackRepo_ || !state.rest().conversationId || !rowWithId(state, messageId)) return;
  scope_.launch([this, conversationId = *state.rest().conversationId, messageId, value] {
    try {
      responseFeedbackRepo_->rate(conversationId, messageId, value);
    } catch (const chat::ResponseUnavailableException&) {
      toasts_.showToast(CANNOT_RATE, kAlert);
    } catch (...) {
      // A failure that is not ordinary leaves the task unchanged and raises no toast.
      if (!platform::isOrdinaryFailure(std::current_exception())) throw;
      toasts_.showToast(RATING_FAILED, kAlert);
    }
  });
}

void ResponseReviews::prepareResponseReport(const std::string& messageId) {
  auto conversationId = shownChat_->state.value().rest().conversationId;
  if (!responseFeedbackRepo_ || !conversationId) return;
  // fetch_add returns the old value, so the first request is number 1. If requests 1 and 2 are
  // both out and 1 finishes last, showReportContext finds the counter at 2 and drops it.
  const std::int32_t r = reportRequests_.fetch_add(1) + 1;
  scope_.launch([this, conversationId = *conversationId, messageId, r] {
    auto context = responseFeedbackRepo_->responseReportContext(conversationId, messageId);
    if (context) showReportContext(conversationId, r, *context);
  });
}

void ResponseReviews::reportFailedReply(const std::string& messageId) {
  auto state = shownChat_->state.value();
  if (!responseFeedbackRepo_ || !state.rest().conversationId) return;
  const auto* row = rowWithId(state, messageId);
  if (!row) return;
  auto kind = row->replyRecoveryKind();
  if (!kind || !model::isFailure(*kind)) return;
  const std::int32_t r = reportRequests_.fetch_add(1) + 1;
  scope_.launch([this, conversationId = *state.rest().conversationId, messageId, r] {
    // Declared outside the try so that a failed rating, a failed lookup and an empty lookup all
    // end in the same toast. A rating that throws also skips the lookup.
    std::optional<model::ResponseReportContext> context;
    try {
      responseFeedbackRepo_->rate(conversationId, messageId, model::HumanRatingValue::DOWN);
      context = responseFeedbackRepo_->responseReportContext(conversationId, messageId);
    } catch (...) {
      if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    }
    if (context) {
      showReportContext(conversationId, r, *context);
    } else {
      toasts_.showToast(REPORT_FAILED, kAlert);
    }
  });
}

void ResponseReviews::showReportContext(const std::string& conversationId, std::int32_t request,
                                        const model::ResponseReportContext& context) {
  shownChat_->state.update([&](ChatUiState s) {
    // Tested inside the update, against the very state being written: a chat switch or newer
    // request during the repository call leaves that state as it is.
    if (s.rest().conversationId == conversationId && reportRequests_.load() == request)
      s.editRest().responseReportContext = context;
    return s;
  });
}

SharedReplyReviews::SharedReplyReviews(std::shared_ptr<chat::IChatRepo> chatRepo, platform::Scope scope,
                                       std::shared_ptr<ShownChat> shownChat, chat::RunnerChatTiming::Sink logSink)
    : chatRepo_(std::move(chatRepo)),
      scope_(std::move(scope)),
      shownChat_(std::move(shownChat)),
      logSink_(std::move(logSink)) {}

void SharedReplyReviews::reviewSharedReply(const chat::SharedReplyReview& review, chat::SharedReplyAction action) {
  auto b = shownChat_->state.value();
  if (b.rest().sharedReview != review || b.rest().conversationId != review.conversationId ||
      b.rest().isReviewSubmitting || b.rest().commandRecovery) {
    return;
  }
  // Cancelling needs no permission. A review with canApprove() true and canAccept() false can be
  // denied or cancelled, but not accepted.
  bool allowed = action == chat::SharedReplyAction::CANCEL ||
                 (action == chat::SharedReplyAction::ACCEPT && review.canAccept()) ||
                 (action == chat::SharedReplyAction::DENY && review.canApprove());
  if (!allowed) return;
  // Edited as a copy, because `b` must stay as it was read to serve as the expected value of the
  // compare-and-set.
  auto submitting = b;
  submitting.editRest().isReviewSubmitting = true;
  submitting.editRest().reviewError.reset();
  if (!shownChat_->state.compareAndSet(b, std::move(submitting))) return;
  // Dispatched on the view model's pool: the repository call must not begin on the caller's
  // (user interface) thread. The compare-and-set above already keeps a second tap out.
  scope_.launch([this, review, action] { runReview(review, action); });
}

void SharedReplyReviews::runReview(const chat::SharedReplyReview& review, chat::SharedReplyAction action) {
  // Lowers the busy flag from a destructor, so a normal return, a handled failure and a rethrow
  // all pass through it. It is declared before the try, so the error text is written while the
  // flag is still up. If another review shows by then, that one's flag is left alone.
  struct ClearBusy {
    ShownChat& shown;
    const chat::SharedReplyReview& review;
    ~ClearBusy() {
      shown.state.update([&](ChatUiState s) {
        if (s.rest().sharedReview == review) s.editRest().isReviewSubmitting = false;
        return s;
      });
    }
  } clear{*shownChat_, review};
  try {
    chatRepo_->reviewSharedReply(review, action);
  } catch (...) {
    auto failure = std::current_exception();
    if (!platform::isOrdinaryFailure(failure)) throw;
    chat::RunnerChatTiming::logSendFailed(chat::RunnerChatTiming::SendStep::REVIEW, failure, logSink_);
    // The fixed text stands in when the failure has no message of its own for the user.
    auto text = ChatFailureMessages::userMessage(failure).value_or(REVIEW_FAILED);
    shownChat_->state.update([&](ChatUiState s) {
      if (s.rest().sharedReview == review && s.rest().conversationId == review.conversationId)
        s.editRest().reviewError = text;
      return s;
    });
  }
}

}  // namespace vorla::sharedviewmodel
