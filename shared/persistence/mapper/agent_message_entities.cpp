/*
 * Turns a finished agent reply into one message row and the event rows that belong to it. The
 * reply's content events come first, followed by the generation facts, the human rating and the
 * response report, each only if the message has it. The helpers build each JSON payload, and
 * eventEntity wraps it in the stored envelope. The order in which items are collected decides
 * their positions and their timestamps.
 */
#include "platform/json/json.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/agent_event.hpp"
#include "shared/model/runtime_diagnostics.hpp"
#include "shared/model/uuid.hpp"
#include "shared/persistence/mapper/persistence_mappers.hpp"

namespace vorla::persistence::mapper {

namespace {

constexpr std::string_view kAgentRowPrefix = "agent-";

// Derives the stored id from a row id: "agent-42" gives "42" and "42" stays as it is. If nothing
// but blanks remains, as with "agent-", a random id is used, so the result is never blank. Only
// one prefix is removed.
std::string storedMessageId(const std::string& rowId) {
  std::string_view rest = rowId;
  if (rest.starts_with(kAgentRowPrefix)) rest.remove_prefix(kAgentRowPrefix.size());
  if (platform::isBlank(rest)) return model::randomUuid(model::defaultRandomSource());
  return std::string(rest);
}

using platform::putIfPresent;

// The stored key order of generation facts; it is not the record's field order.
Json generationMetadataPayload(const model::GenerationMetadata& metadata) {
  // The order of these statements is the stored key order, so moving a line changes the stored
  // text. Keys assigned directly are written for every reply, even when the value is false or an
  // empty list.
  Json payload = Json::object();
  payload["generation_id"] = metadata.generationId;
  payload["model_id"] = metadata.modelId;
  payload["model_display_name"] = metadata.modelDisplayName;
  putIfPresent(payload, "model_revision", metadata.modelRevision);
  putIfPresent(payload, "runtime_provider_id", metadata.runtimeProviderId);
  // Only the safe subset of the diagnostics is ever stored, never the raw text.
  putIfPresent(payload, "runtime_diagnostics", model::sanitizedRuntimeDiagnostics(metadata.runtimeDiagnostics));
  putIfPresent(payload, "backend", metadata.backend);
  payload["response_style"] = metadata.responseStyle;
  payload["thinking_enabled"] = metadata.thinkingEnabled;
  payload["used_tools"] = metadata.usedTools;
  putIfPresent(payload, "output_tokens", metadata.outputTokens);
  putIfPresent(payload, "time_to_first_token_ms", metadata.timeToFirstTokenMs);
  putIfPresent(payload, "tokens_per_second", metadata.tokensPerSecond);
  payload["generated_at"] = metadata.generatedAt;
  payload["stopped_early"] = metadata.stoppedEarly;
  payload["finish_reason"] = model::id(metadata.finishReason);
  payload["backfilled"] = metadata.backfilled;
  payload["session_id"] = metadata.sessionId;
  payload["system_prompt_version"] = metadata.systemPromptVersion;
  putIfPresent(payload, "agent_stop_reason", metadata.agentStopReason);
  payload["offered_tools"] = metadata.offeredTools;
  payload["authored_tools"] = metadata.authoredTools;
  payload["executed_tools"] = metadata.executedTools;
  payload["failed_tools"] = metadata.failedTools;
  payload["rejected_tools"] = metadata.rejectedTools;
  return payload;
}

Json humanRatingPayload(const model::HumanRating& rating) {
  Json payload = Json::object();
  payload["value"] = model::id(rating.value);
  payload["rated_at"] = rating.ratedAt;
  return payload;
}

Json responseReportPayload(const model::ResponseReport& report) {
  Json payload = Json::object();
  payload["reason"] = model::id(report.reason);
  putIfPresent(payload, "note", report.note);
  payload["submitted_at"] = report.submittedAt;
  payload["identifier"] = report.identifier;
  payload["url"] = report.url;
  return payload;
}

}  // namespace

MessageWithEvents agentMessageEntities(const std::string& conversationId, const model::ChatMessage& message,
                                       std::int64_t nowMillis) {
  // The id is settled once, before the events, because each event row copies it. A second call to
  // storedMessageId for a blank id would give a different random one.
  MessageEntity entity{storedMessageId(message.id), conversationId, std::nullopt, "agent", nowMillis, nowMillis};

  std::vector<model::AgentEventJson> items;
  for (const auto& event : model::finishedReplyEvents(message.contentBlocks, message.text)) {
    // An event with no stored form is skipped before numbering, so it leaves no gap: if the second
    // of three is skipped, the others get positions 0 and 1.
    if (auto written = model::writeAgentEvent(event)) items.push_back(std::move(*written));
  }
  if (message.generationMetadata) {
    items.push_back({"generation_metadata", generationMetadataPayload(*message.generationMetadata)});
  }
  if (message.humanRating) items.push_back({"human_rating", humanRatingPayload(*message.humanRating)});
  if (message.responseReport) items.push_back({"response_report", responseReportPayload(*message.responseReport)});

  std::vector<EventEntity> events;
  events.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto position = static_cast<std::int32_t>(i);
    // Each event is stamped one millisecond after the one before it. With nowMillis at 1000, three
    // events get 1000, 1001 and 1002, so sorting by creation time gives the same order as sorting
    // by position.
    events.push_back(eventEntity(entity.id, position, items[i].type, items[i].payload, nowMillis + position));
  }
  // The entity may be moved only now, since the loop above still reads its id.
  return {std::move(entity), std::move(events)};
}

}  // namespace vorla::persistence::mapper
