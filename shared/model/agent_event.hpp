#pragma once
// The events in which a reply streams and in which a finished reply is stored, and their JSON
// form: a "type" tag and a snake_case payload, either side by side in one object (flat) or as
// {"type": tag, "payload": {...}} (stored).

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shared/model/codec/json_config.hpp"
#include "shared/model/content_block.hpp"
#include "shared/model/tool_presentation.hpp"

namespace vorla::model {

namespace agent_event {

struct Ack {
  bool operator==(const Ack&) const = default;
};
BOOST_DESCRIBE_STRUCT(Ack, (), ())

struct SessionId {
  std::string id;
  bool operator==(const SessionId&) const = default;
};
BOOST_DESCRIBE_STRUCT(SessionId, (), (id))

// The reply is complete.
struct Result {
  std::optional<std::string> sessionId;
  std::optional<std::int64_t> durationMs;
  bool operator==(const Result&) const = default;
};
BOOST_DESCRIBE_STRUCT(Result, (), (sessionId, durationMs))

// In memory only: never read from or written to JSON.
struct ProcessingStart {
  ProcessingStage stage = ProcessingStage::PROCESSING;
  std::optional<std::int32_t> current;
  std::optional<std::int32_t> total;
  bool operator==(const ProcessingStart&) const = default;
};
BOOST_DESCRIBE_STRUCT(ProcessingStart, (), (stage, current, total))

// In memory only.
struct ProcessingStop {
  bool operator==(const ProcessingStop&) const = default;
};
BOOST_DESCRIBE_STRUCT(ProcessingStop, (), ())

struct ThinkingStart {
  bool operator==(const ThinkingStart&) const = default;
};
BOOST_DESCRIBE_STRUCT(ThinkingStart, (), ())

struct ThinkingDelta {
  std::string text;
  bool operator==(const ThinkingDelta&) const = default;
};
BOOST_DESCRIBE_STRUCT(ThinkingDelta, (), (text))

struct ThinkingStop {
  std::optional<std::int64_t> durationMs;
  bool operator==(const ThinkingStop&) const = default;
};
BOOST_DESCRIBE_STRUCT(ThinkingStop, (), (durationMs))

struct TextDelta {
  std::string text;
  bool operator==(const TextDelta&) const = default;
};
BOOST_DESCRIBE_STRUCT(TextDelta, (), (text))

struct AssistantMessage {
  std::string text;
  bool operator==(const AssistantMessage&) const = default;
};
BOOST_DESCRIBE_STRUCT(AssistantMessage, (), (text))

struct ToolUseStart {
  std::string name;
  std::string id;
  bool operator==(const ToolUseStart&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolUseStart, (), (name, id))

struct ToolUseDelta {
  std::string inputJson;
  bool operator==(const ToolUseDelta&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolUseDelta, (), (inputJson))

struct ToolUseStop {
  bool operator==(const ToolUseStop&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolUseStop, (), ())

struct ToolProgress {
  std::string progress;
  bool operator==(const ToolProgress&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolProgress, (), (progress))

struct ToolResult {
  std::string toolUseId;
  std::string content;
  std::optional<ToolPresentation> presentation;
  std::optional<std::string> grounding;
  bool isError = false;
  bool operator==(const ToolResult&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolResult, (), (toolUseId, content, presentation, grounding, isError))

struct ToolUseSummary {
  std::string summary;
  std::optional<std::string> toolUseId;
  bool operator==(const ToolUseSummary&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolUseSummary, (), (summary, toolUseId))

// In memory only: the whole grounding of a tool result, delivered apart from it.
struct ToolResultGrounding {
  std::string toolUseId;
  std::string grounding;
  bool operator==(const ToolResultGrounding&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolResultGrounding, (), (toolUseId, grounding))

// The next piece of a grounding too long to travel inside its tool result.
struct ToolResultGroundingDelta {
  std::string toolUseId;
  std::string text;
  bool operator==(const ToolResultGroundingDelta&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolResultGroundingDelta, (), (toolUseId, text))

}  // namespace agent_event

using AgentEvent =
    std::variant<agent_event::Ack, agent_event::SessionId, agent_event::Result, agent_event::ProcessingStart,
                 agent_event::ProcessingStop, agent_event::ThinkingStart, agent_event::ThinkingDelta,
                 agent_event::ThinkingStop, agent_event::TextDelta, agent_event::AssistantMessage,
                 agent_event::ToolUseStart, agent_event::ToolUseDelta, agent_event::ToolUseStop,
                 agent_event::ToolProgress, agent_event::ToolResult, agent_event::ToolUseSummary,
                 agent_event::ToolResultGrounding, agent_event::ToolResultGroundingDelta>;

// Groundings longer than this many UTF-16 units travel as grounding-delta events.
inline constexpr std::size_t kMaxInlineGroundingLength = 48'000;

// Reads one event from its tag and payload. Unknown tags (compared case-sensitively), no tag,
// and a missing or blank required text give no event. A payload value that is a JSON object or
// array where text, a number or a boolean belongs throws IllegalArgumentError.
std::optional<AgentEvent> parseAgentEvent(const std::optional<std::string>& tag, const codec::Json& payload);
// A flat object: the tag is its "type"; a "type" that is an object or array throws
// IllegalArgumentError.
std::optional<AgentEvent> parseAgentEvent(const codec::Json& object);
// The stored form {"type": tag, "payload": {...}}.
std::optional<AgentEvent> readStoredAgentEvent(const codec::Json& stored);

struct AgentEventJson {
  std::string type;
  codec::Json payload;

  bool operator==(const AgentEventJson&) const = default;
};

// The tag and payload the reply writer stores for an event; absent for the events it never
// writes (acks, session ids, assistant messages, tool input and progress, and the in-memory
// members).
std::optional<AgentEventJson> writeAgentEvent(const AgentEvent& event);
// {"type": tag, "payload": {...}}.
codec::Json toStoredJson(const AgentEventJson& event);

// The events a finished reply is stored as: its blocks without processing blocks and thinking
// that says nothing, each block as its events (long groundings split into deltas); the whole
// reply text when no block remains; then always a result.
std::vector<AgentEvent> finishedReplyEvents(const std::vector<ContentBlock>& contentBlocks,
                                            std::string_view replyText);

// Splits a grounding into pieces of at most kMaxInlineGroundingLength UTF-16 units, never
// between the two halves of a surrogate pair.
std::vector<std::string> splitGrounding(std::string_view grounding);

}  // namespace vorla::model
