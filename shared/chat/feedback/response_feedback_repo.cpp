/*
 * Stores a rating or a filed report on one reply and sends analytics about it. Each change reads
 * the row from the current chat repository, edits a copy, writes it back through save, and only
 * then logs events built from the row that save returned, so a failed save sends nothing. Rating
 * also fills in generation facts when the reply has none, since generationProperties refuses a
 * reply without them. A thumbs-down rating has to be stored before responseReportContext yields
 * anything, and markResponseReported works from such a context.
 */
#include "shared/chat/feedback/response_feedback_repo.hpp"

#include <algorithm>
#include <variant>

#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/agent_tools.hpp"
#include "shared/model/presentation/response_exchange.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::chat {

namespace {

using model::ChatMessage;
using model::HumanRatingValue;

// These values are stored with the reply when it is rated and are sent in analytics, so changing
// one leaves already rated replies with the former value.
constexpr const char* kBackfillModelId = "unknown";
constexpr const char* kBackfillModelName = "Unknown model";
constexpr const char* kBackfillPromptVersion = "chat-system-v1";

std::string freshId() { return model::randomUuid(model::defaultRandomSource()); }

std::optional<std::string> trimmedNote(const std::optional<std::string>& note) {
  if (!note) return std::nullopt;
  auto trimmed = platform::trim(*note);
  if (platform::isBlank(trimmed)) return std::nullopt;
  return trimmed;
}

}  // namespace

// The clock is kept by reference and must outlive this object.
ResponseFeedbackRepo::ResponseFeedbackRepo(std::shared_ptr<services::ISettingsRepo> settingsRepo,
                                           std::shared_ptr<lumar::IAnalyticsService> analytics, HostedChat hostedChat,
                                           HostedTrace hostedTrace, const platform::WallClock& clock)
    : settingsRepo_(std::move(settingsRepo)),
      analytics_(std::move(analytics)),
      hostedChat_(std::move(hostedChat)),
      hostedTrace_(std::move(hostedTrace)),
      clock_(clock) {
  // The fallback captures a copy of the provider rather than this object, and asks it again on
  // each call, so it follows a change of chat repository. It copies the member because the
  // parameter has already been moved from.
  if (!hostedTrace_) {
    hostedTrace_ = [chat = hostedChat_](const std::string& conversationId,
                                         const std::string& messageId) -> std::optional<std::string> {
      auto repo = chat();
      if (!repo) return std::nullopt;
      return repo->turnTrace(conversationId, messageId);
    };
  }
}

// No repository and a conversation the repository does not give rows for both come back as an
// empty list. Callers cannot tell them apart, which is why save makes its own check.
std::vector<ChatMessage> ResponseFeedbackRepo::messages(const std::string& conversationId) {
  auto repo = hostedChat_();
  if (!repo) return {};
  return repo->responseFeedbackMessages(conversationId).value_or(std::vector<ChatMessage>{});
}

// The result is a copy of the row; edits to it count only after save.
std::optional<ChatMessage> ResponseFeedbackRepo::getMessage(const std::string& conversationId,
                                                            const std::string& messageId) {
  for (auto& message : messages(conversationId))
    if (message.id == messageId) return message;
  return std::nullopt;
}

// Asks for the repository again, since it may have gone or changed since the row was read. The
// returned row is the one the repository reports as saved, and callers build their events from it.
ChatMessage ResponseFeedbackRepo::save(const std::string& conversationId, const ChatMessage& message) {
  auto repo = hostedChat_();
  // The rows themselves are not used here; having any answer at all shows that the conversation
  // can still be reached.
  if (!repo || !repo->responseFeedbackMessages(conversationId)) throw ResponseUnavailableException();
  auto saved = repo->saveResponseFeedback(conversationId, message);
  if (!saved) throw ResponseUnavailableException();
  return *saved;
}

// Builds generation facts for a reply that has none. Style and thinking come from the settings as
// they are now, not as they were when the reply was made, and one new id serves as both generation
// and session.
model::GenerationMetadata ResponseFeedbackRepo::backfilled(const ChatMessage& reply) {
  auto settings = settingsRepo_->get();
  auto id = freshId();
  model::GenerationMetadata metadata;
  metadata.generationId = id;
  metadata.sessionId = id;
  metadata.modelId = kBackfillModelId;
  metadata.modelDisplayName = kBackfillModelName;
  metadata.responseStyle = std::string(model::id(settings.responseStyle));
  metadata.thinkingEnabled = settings.thinkingEnabled;
  // Each tool is listed once, in order of first use: uses of A, B and A again give A, B, so
  // tool_count becomes 2, not 3.
  for (const auto& block : reply.contentBlocks) {
    const auto* toolUse = std::get_if<model::content_block::ToolUse>(&block);
    if (!toolUse) continue;
    if (std::find(metadata.usedTools.begin(), metadata.usedTools.end(), toolUse->toolName) == metadata.usedTools.end())
      metadata.usedTools.push_back(toolUse->toolName);
  }
  // The reply's own time, not the time of rating.
  metadata.generatedAt = reply.timestamp;
  metadata.stoppedEarly = false;
  metadata.finishReason = model::GenerationFinishReason::COMPLETED;
  // Passed on as generation_metadata_backfilled, which lets analytics separate these filled-in
  // facts from recorded ones.
  metadata.backfilled = true;
  metadata.systemPromptVersion = kBackfillPromptVersion;
  return metadata;
}

lumar::AnalyticsProperties ResponseFeedbackRepo::generationProperties(const ChatMessage& reply) {
  if (!reply.generationMetadata) throw platform::IllegalArgumentError("Required value was null.");
  const auto& m = *reply.generationMetadata;
  bool hadWebTool = false;
  for (const auto& tool : m.usedTools) {
    // A name the tool list does not know gives null. It cannot set had_web_tool but still counts
    // in tool_names and tool_count.
    const auto* info = model::AgentTools::instance().byId(tool);
    if (info && info->requiresWebTools) hadWebTool = true;
  }
  lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
  // The same generation id goes out under three names; rate adds it once more as the span id of
  // the metric event.
  properties["local_generation_id"] = m.generationId;
  properties["$ai_trace_id"] = m.generationId;
  properties["$ai_generation_id"] = m.generationId;
  properties["local_session_id"] = m.sessionId;
  properties["local_model_id"] = m.modelId;
  properties["local_model_display_name"] = m.modelDisplayName;
  if (m.modelRevision) properties["local_model_revision"] = *m.modelRevision;
  if (m.runtimeProviderId) properties["runtime_provider_id"] = *m.runtimeProviderId;
  if (m.backend) properties["inference_backend"] = *m.backend;
  properties["response_style"] = m.responseStyle;
  properties["thinking_enabled"] = m.thinkingEnabled;
  properties["tool_names"] = m.usedTools;
  properties["tool_count"] = static_cast<std::int64_t>(m.usedTools.size());
  properties["had_web_tool"] = hadWebTool;
  properties["generation_metadata_backfilled"] = m.backfilled;
  properties["system_prompt_version"] = m.systemPromptVersion;
  properties["telemetry_schema_version"] = 1;
  return properties;
}

void ResponseFeedbackRepo::rate(const std::string& conversationId, const std::string& messageId,
                                HumanRatingValue value) {
  auto reply = getMessage(conversationId, messageId);
  if (!reply) throw ResponseUnavailableException();
  // Repeating the current rating keeps its first time and sends no second event. Changing from up
  // to down passes this check and is saved and logged anew.
  if (reply->humanRating && reply->humanRating->value == value) return;

  auto metadata = reply->generationMetadata ? *reply->generationMetadata : backfilled(*reply);
  // Existing metadata may carry an empty id, and the events are tied together by it, so one is
  // made before saving.
  if (metadata.generationId.empty()) metadata.generationId = freshId();
  ChatMessage changed = *reply;
  // Saved together with the rating, so a later change of rating finds these facts and keeps the
  // same generation id.
  changed.generationMetadata = metadata;
  changed.humanRating = model::HumanRating{value, nowMillis()};
  auto saved = save(conversationId, changed);

  auto properties = generationProperties(saved);
  properties["rating"] = std::string(model::id(value));
  analytics_->logEvent(RATED_EVENT, properties);
  if (saved.generationMetadata) {
    // A copy, so the metric event also holds all the properties of the rated event; thumbs-up
    // counts as 1 and thumbs-down as 0.
    auto metric = properties;
    metric["$ai_metric_name"] = "human_rating";
    metric["$ai_metric_value"] = value == HumanRatingValue::UP ? 1 : 0;
    metric["$ai_span_id"] = saved.generationMetadata->generationId;
    analytics_->logEvent(METRIC_EVENT, metric);
  }
}

std::optional<model::ResponseReportContext> ResponseFeedbackRepo::responseReportContext(
    const std::string& conversationId, const std::string& messageId) {
  // Fetches all the rows instead of using getMessage, because the exchange is built from the reply
  // and the rows around it.
  auto rows = messages(conversationId);
  auto reply = std::find_if(rows.begin(), rows.end(), [&](const ChatMessage& row) { return row.id == messageId; });
  if (reply == rows.end()) return std::nullopt;
  if (!reply->humanRating || reply->humanRating->value != HumanRatingValue::DOWN) return std::nullopt;
  auto exchange = model::buildResponseExchange(rows, messageId);
  if (!exchange) return std::nullopt;
  // Asked for only after every check has passed; a missing trace does not prevent the report.
  auto trace = hostedTrace_(conversationId, messageId);
  return model::ResponseReportContext{conversationId,  messageId,
                                      exchange->currentPrompt, exchange->answer,
                                      HumanRatingValue::DOWN,  reply->generationMetadata,
                                      std::move(trace)};
}

void ResponseFeedbackRepo::markResponseReported(const model::ResponseReportContext& context,
                                                model::ResponseReportReason reason,
                                                const std::optional<std::string>& note, const std::string& identifier,
                                                const std::string& url) {
  auto reply = getMessage(context.conversationId, context.messageId);
  if (!reply) throw ResponseUnavailableException();
  // Returns before the save and the event, so a repeated call neither replaces the stored
  // identifier and url nor counts twice.
  if (reply->responseReport) return;  // the first report stays
  ChatMessage changed = *reply;
  changed.responseReport = model::ResponseReport{reason, trimmedNote(note), nowMillis(), identifier, url};
  auto saved = save(context.conversationId, changed);

  auto properties = generationProperties(saved);
  properties["reason"] = std::string(model::id(reason));
  // Uses the same blank test as trimmedNote, so the event agrees with the stored report. Only the
  // presence of a note is sent, not its text.
  properties["had_note"] = note && !platform::isBlank(*note);
  analytics_->logEvent(REPORTED_EVENT, properties);
}

}  // namespace vorla::chat
