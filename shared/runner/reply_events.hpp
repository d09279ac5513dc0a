#pragma once
// The events that say how a runner reply came about (thinking, answer text, tool calls, the
// end), and the reply codec that reads and writes them as JSON objects tagged by "type".

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

namespace reply_event {

struct ThinkingStart {
  bool operator==(const ThinkingStart&) const = default;
};
BOOST_DESCRIBE_STRUCT(ThinkingStart, (), ())

inline constexpr auto jsonSchema(std::type_identity<ThinkingStart>) {
  using namespace model::codec;
  using R = ThinkingStart;
  return recordSchema<R>("ReplyEvent.thinking_start");
}

struct ThinkingDelta {
  std::string text;
  bool operator==(const ThinkingDelta&) const = default;
};
BOOST_DESCRIBE_STRUCT(ThinkingDelta, (), (text))

inline constexpr auto jsonSchema(std::type_identity<ThinkingDelta>) {
  using namespace model::codec;
  using R = ThinkingDelta;
  return recordSchema<R>("ReplyEvent.thinking_delta", requiredField("text", &R::text));
}

struct ThinkingStop {
  std::int64_t durationMs = 0;
  bool operator==(const ThinkingStop&) const = default;
};
BOOST_DESCRIBE_STRUCT(ThinkingStop, (), (durationMs))

inline constexpr auto jsonSchema(std::type_identity<ThinkingStop>) {
  using namespace model::codec;
  using R = ThinkingStop;
  return recordSchema<R>("ReplyEvent.thinking_stop", requiredField("duration_ms", &R::durationMs));
}

struct TextDelta {
  std::string text;
  bool operator==(const TextDelta&) const = default;
};
BOOST_DESCRIBE_STRUCT(TextDelta, (), (text))

inline constexpr auto jsonSchema(std::type_identity<TextDelta>) {
  using namespace model::codec;
  using R = TextDelta;
  return recordSchema<R>("ReplyEvent.text_delta", requiredField("text", &R::text));
}

struct ToolUseStart {
  std::string name;
  std::string id;
  bool operator==(const ToolUseStart&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolUseStart, (), (name, id))

inline constexpr auto jsonSchema(std::type_identity<ToolUseStart>) {
  using namespace model::codec;
  using R = ToolUseStart;
  return recordSchema<R>("ReplyEvent.tool_use_start", requiredField("name", &R::name),
                         requiredField("id", &R::id));
}

struct ToolUseSummary {
  std::string toolUseId;
  std::string summary;
  bool operator==(const ToolUseSummary&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolUseSummary, (), (toolUseId, summary))

inline constexpr auto jsonSchema(std::type_identity<ToolUseSummary>) {
  using namespace model::codec;
  using R = ToolUseSummary;
  return recordSchema<R>("ReplyEvent.tool_use_summary", requiredField("tool_use_id", &R::toolUseId),
                         requiredField("summary", &R::summary));
}

// An optional JSON value kept as read: absent or null read as none, and a kept null is not
// written.
struct KeptJsonCodec {
  static constexpr bool acceptsNull = true;
  static bool leavesOut(const std::optional<RawJson>& value) { return value && value->value.is_null(); }
  static Json encode(const std::optional<RawJson>& value, const WireConfig& config);
  static std::optional<RawJson> decode(const Json& json, const WireConfig& config, std::string_view key,
                                       std::string_view serialName);
};

// The same for a JSON string, number or boolean; any other value fails with "Expected a JSON
// primitive for '<key>'".
struct KeptPrimitiveCodec : KeptJsonCodec {
  static std::optional<RawJson> decode(const Json& json, const WireConfig& config, std::string_view key,
                                       std::string_view serialName);
};

// `presentation` and `isError` are kept as raw JSON; the replay interprets them.
struct ToolResult {
  std::string toolUseId;
  std::string content;
  std::optional<RawJson> presentation;  // any JSON value; null reads as absent
  std::optional<RawJson> isError;       // a JSON string, number or boolean; null reads as absent
  bool operator==(const ToolResult&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolResult, (), (toolUseId, content, presentation, isError))

inline constexpr auto jsonSchema(std::type_identity<ToolResult>) {
  using namespace model::codec;
  using R = ToolResult;
  return recordSchema<R>("ReplyEvent.tool_result", requiredField("tool_use_id", &R::toolUseId),
                         requiredField("content", &R::content),
                         optionalField<KeptJsonCodec>("presentation", &R::presentation),
                         optionalField<KeptPrimitiveCodec>("is_error", &R::isError));
}

struct Result {
  bool operator==(const Result&) const = default;
};
BOOST_DESCRIBE_STRUCT(Result, (), ())

inline constexpr auto jsonSchema(std::type_identity<Result>) {
  using namespace model::codec;
  using R = Result;
  return recordSchema<R>("ReplyEvent.result");
}

}  // namespace reply_event

using ReplyEvent = std::variant<reply_event::ThinkingStart, reply_event::ThinkingDelta, reply_event::ThinkingStop,
                                reply_event::TextDelta, reply_event::ToolUseStart, reply_event::ToolUseSummary,
                                reply_event::ToolResult, reply_event::Result>;

// The "type" word of an event: its table's name after "ReplyEvent.".
std::string_view typeOf(const ReplyEvent& event);
// Whether `type` is one of the eight known words.
bool isKnownReplyEventType(std::string_view type);
// The keys of a known type's table, which an event may carry besides "type" (empty for an
// unknown type).
const std::vector<std::string_view>& replyEventContractKeys(std::string_view type);

// Reads one event by its "type" and its table; keys outside the table are skipped. Throws WireFormatError
// for a missing or unknown "type", a missing field or a value of the wrong type.
ReplyEvent decodeReplyEvent(const Json& value);
// "type" first, then the table's keys; absent optional fields are not written.
Json encodeReplyEvent(const ReplyEvent& event);

// The events JSON of a reply: one array of events, strict syntax.
std::vector<ReplyEvent> decodeReplyEvents(std::string_view eventsJson);
std::string encodeReplyEvents(const std::vector<ReplyEvent>& events);

}  // namespace vorla::runner
