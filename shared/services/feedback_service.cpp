/*
 * Sends a feedback report in two steps: obtain the session token, then post the request with it to
 * the configured feedback URL. The token step comes first, so a signed-out user fails before
 * anything is posted.
 */
#include "shared/services/feedback_service.hpp"

namespace vorla::services {

WebToolException feedbackSignInRequired() { return WebToolException("auth_required", "Sign in to send feedback."); }

FeedbackService::FeedbackService(std::function<std::shared_ptr<platform::HttpClient>()> httpClient,
                                 std::shared_ptr<AccessTokenProvider> tokens, WebToolsConfig config,
                                 WebToolAppInfoSource app, std::chrono::milliseconds timeout)
    : caller_(std::move(httpClient), std::move(tokens), std::move(config), std::move(app), timeout) {}

std::optional<model::dto::FeedbackData> FeedbackService::submit(const model::dto::FeedbackRequest& request) {
  // The sign-in error is built on every call, ready for the caller to raise when there is no
  // token.
  auto token = caller_.requireToken(feedbackSignInRequired());
  return caller_.post<model::dto::FeedbackData>(caller_.config().feedbackUrl, request, token);
}

}  // namespace vorla::services
