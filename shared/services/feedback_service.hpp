#pragma once
// The one sender of feedback reports: a web-tool call to the backend's "feedback" function with
// the signed-in session's token. Nothing is retried; no token, no request.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "shared/model/dto/feedback_records.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/services/rpc/web_tools.hpp"

namespace vorla::services {

class IFeedbackService {
 public:
  virtual ~IFeedbackService() = default;
  // Blocks. The stored report's identifier and address, or none when the function gave none.
  virtual std::optional<model::dto::FeedbackData> submit(const model::dto::FeedbackRequest& request) = 0;
};

// The failure for a report sent without a signed-in session ("auth_required"); made, not thrown.
WebToolException feedbackSignInRequired();

class FeedbackService final : public IFeedbackService {
 public:
  // `httpClient` is looked up on the first call and then kept. `timeout` bounds the whole
  // request and each wait for data from the socket.
  FeedbackService(std::function<std::shared_ptr<platform::HttpClient>()> httpClient,
                  std::shared_ptr<AccessTokenProvider> tokens, WebToolsConfig config, WebToolAppInfoSource app,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(90'000));

  std::optional<model::dto::FeedbackData> submit(const model::dto::FeedbackRequest& request) override;

  std::chrono::milliseconds timeout() const { return caller_.timeout(); }

 private:
  WebToolCaller caller_;
};

}  // namespace vorla::services
