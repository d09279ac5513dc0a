#pragma once
// Judging single replies on the chat screen: rating one, opening a report on one (the newest
// request wins), reporting a failed reply (rated down first), and the author's review of a
// family member's reply before it is shared.
//
// Each checks the state first so a stale tap does nothing, then works in the view model's
// scope. The review's busy flag is set by one compare-and-set and cleared on every way out;
// all other writes are one update of the state stream.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/async/scope.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/feedback/response_feedback_repo.hpp"
#include "shared/chat/timing/runner_chat_timing.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/chat/shown_chat.hpp"

namespace vorla::sharedviewmodel {

class ResponseReviews {
 public:
  static constexpr const char* CANNOT_RATE = "This reply can no longer be rated.";
  static constexpr const char* RATING_FAILED = "Couldn’t save your rating. Try again.";
  static constexpr const char* REPORT_FAILED = "Couldn’t open a report for this reply. Try again.";

  // `responseFeedbackRepo` may be null: then nothing is rated or reported.
  ResponseReviews(std::shared_ptr<chat::IResponseFeedbackRepo> responseFeedbackRepo, platform::Scope scope,
                  std::shared_ptr<ShownChat> shownChat, model::ToastManager& toasts);

  void rateResponse(const std::string& messageId, model::HumanRatingValue value);
  void prepareResponseReport(const std::string& messageId);
  void reportFailedReply(const std::string& messageId);

  std::int32_t reportRequests() const { return reportRequests_.load(); }

 private:
  // Shows `context` only while its conversation shows and no newer report was asked for.
  void showReportContext(const std::string& conversationId, std::int32_t request,
                         const model::ResponseReportContext& context);

  std::shared_ptr<chat::IResponseFeedbackRepo> responseFeedbackRepo_;
  platform::Scope scope_;
  std::shared_ptr<ShownChat> shownChat_;
  model::ToastManager& toasts_;
  std::atomic<std::int32_t> reportRequests_{0};
};

class SharedReplyReviews {
 public:
  static constexpr const char* REVIEW_FAILED = "Could not confirm this review. Check the connection and try again.";

  // `logSink` receives the line of a failed review.
  SharedReplyReviews(std::shared_ptr<chat::IChatRepo> chatRepo, platform::Scope scope,
                     std::shared_ptr<ShownChat> shownChat,
                     chat::RunnerChatTiming::Sink logSink = chat::RunnerChatTiming::defaultSink());

  void reviewSharedReply(const chat::SharedReplyReview& review, chat::SharedReplyAction action);

 private:
  void runReview(const chat::SharedReplyReview& review, chat::SharedReplyAction action);

  std::shared_ptr<chat::IChatRepo> chatRepo_;
  platform::Scope scope_;
  std::shared_ptr<ShownChat> shownChat_;
  chat::RunnerChatTiming::Sink logSink_;
};

}  // namespace vorla::sharedviewmodel
