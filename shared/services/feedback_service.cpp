#include "shared/services/feedback_service.hpp"

namespace vorla::services {

WebToolException feedbackSignInRequired() { return WebToolException("auth_required", "Sign in to send feedback."); }

FeedbackService::FeedbackService(std::function<std::shared_ptr<platform::HttpClient>()> httpClient,
                                 std::shared_ptr<AccessTokenProvider> tokens, WebToolsConfig config,
                                 WebToolAppInfoSource app, std::chrono::milliseconds timeout)
    : httpFactory_(std::move(httpClient)),
      tokens_(std::move(tokens)),
      config_(std::move(config)),
      app_(std::move(app)),
      timeout_(timeout) {}

std::shared_ptr<platform::HttpClient> FeedbackService::http() {
  std::lock_guard lock(httpMutex_);
  if (!http_) http_ = httpFactory_();
  return http_;
}

std::optional<model::dto::FeedbackData> FeedbackService::submit(const model::dto::FeedbackRequest& request) {
  auto token = tokens_->getCurrentToken();
  if (!token || platform::isBlank(*token)) throw feedbackSignInRequired();
  return postWebTool<model::dto::FeedbackData>(*http(), config_.feedbackUrl, request, *token, timeout_, app_());
}

}  // namespace vorla::services
