#pragma once
// The user's judgement of single replies: a thumbs-up or thumbs-down rating, and the mark that
// a report on a bad reply was filed. Replies are read and saved only through the chat
// repository of the conversation open on screen, which keeps the rating and report with the
// conversation; this repository stores nothing itself. Every rating and report also sends
// product-analytics events describing the reply's generation.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/time/clock.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/feedback/response_unavailable.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/model/feedback.hpp"
#include "shared/services/settings_repo.hpp"

namespace vorla::chat {

class IResponseFeedbackRepo {
 public:
  virtual ~IResponseFeedbackRepo() = default;
  // The first row of the open conversation with that id, or none.
  virtual std::optional<model::ChatMessage> getMessage(const std::string& conversationId,
                                                       const std::string& messageId) = 0;
  // Marks the reply reported once; a later report changes nothing. Fails with
  // ResponseUnavailableException when the reply cannot be reached.
  virtual void markResponseReported(const model::ResponseReportContext& context, model::ResponseReportReason reason,
                                    const std::optional<std::string>& note, const std::string& identifier,
                                    const std::string& url) = 0;
  // Fails with ResponseUnavailableException when the reply cannot be reached.
  virtual void rate(const std::string& conversationId, const std::string& messageId,
                    model::HumanRatingValue value) = 0;
  // Only a reply rated thumbs-down, with a question before it, can be reported.
  virtual std::optional<model::ResponseReportContext> responseReportContext(const std::string& conversationId,
                                                                            const std::string& messageId) = 0;
};

class ResponseFeedbackRepo final : public IResponseFeedbackRepo {
 public:
  using HostedChat = std::function<std::shared_ptr<IChatRepo>()>;
  using HostedTrace =
      std::function<std::optional<std::string>(const std::string& conversationId, const std::string& messageId)>;

  static constexpr const char* RATED_EVENT = "local_response_rated";
  static constexpr const char* METRIC_EVENT = "$ai_metric";
  static constexpr const char* REPORTED_EVENT = "local_response_reported";

  // `hostedChat` is asked anew on every use (none while no chat repository exists).
  // `hostedTrace` none: the chat repository's turnTrace. `clock` stamps ratings and reports.
  ResponseFeedbackRepo(std::shared_ptr<services::ISettingsRepo> settingsRepo,
                       std::shared_ptr<lumar::IAnalyticsService> analytics, HostedChat hostedChat,
                       HostedTrace hostedTrace = nullptr, const platform::WallClock& clock = platform::systemWallClock());

  std::optional<model::ChatMessage> getMessage(const std::string& conversationId,
                                               const std::string& messageId) override;
  void markResponseReported(const model::ResponseReportContext& context, model::ResponseReportReason reason,
                            const std::optional<std::string>& note, const std::string& identifier,
                            const std::string& url) override;
  void rate(const std::string& conversationId, const std::string& messageId, model::HumanRatingValue value) override;
  std::optional<model::ResponseReportContext> responseReportContext(const std::string& conversationId,
                                                                    const std::string& messageId) override;

  // The analytics properties of a saved reply's generation, absent values left out.
  // IllegalArgumentError "Required value was null." when the reply carries no generation facts.
  static lumar::AnalyticsProperties generationProperties(const model::ChatMessage& reply);

 private:
  std::vector<model::ChatMessage> messages(const std::string& conversationId);
  model::ChatMessage save(const std::string& conversationId, const model::ChatMessage& message);
  model::GenerationMetadata backfilled(const model::ChatMessage& reply);
  std::int64_t nowMillis() const { return clock_.now().time_since_epoch().count(); }

  std::shared_ptr<services::ISettingsRepo> settingsRepo_;
  std::shared_ptr<lumar::IAnalyticsService> analytics_;
  HostedChat hostedChat_;
  HostedTrace hostedTrace_;
  const platform::WallClock& clock_;
};

}  // namespace vorla::chat
