#pragma once
// The events that say how a runner reply came about (thinking, answer text, tool calls, the
// end), and the reply codec that reads and writes them as JSON objects tagged by "type".

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/runner/wire_json.hpp"

namespace vorla::runner {

namespace reply_event {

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
  std::int64_t durationMs = 0;
  bool operator==(const ThinkingStop&) const = default;
};
BOOST_DESCRIBE_STRUCT(ThinkingStop, (), (durationMs))

struct TextDelta {
  std::string text;
  bool operator==(const TextDelta&) const = default;
};
BOOST_DESCRIBE_STRUCT(TextDelta, (), (text))

struct ToolUseStart {
  std::string name;
  std::string id;
  bool operator==(const ToolUseStart&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolUseStart, (), (name, id))

struct ToolUseSummary {
  std::string toolUseId;
  std::string summary;
  bool operator==(const ToolUseSummary&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolUseSummary, (), (toolUseId, summary))

// `presentation` and `isError` are kept as raw JSON; the replay interprets them.
struct ToolResult {
  std::string toolUseId;
  std::string content;
  std::optional<RawJson> presentation;  // any JSON value; null reads as absent
  std::optional<RawJson> isError;       // a JSON string, number or boolean; null reads as absent
  bool operator==(const ToolResult&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolResult, (), (toolUseId, content, presentation, isError))

struct Result {
  bool operator==(const Result&) const = default;
};
BOOST_DESCRIBE_STRUCT(Result, (), ())

}  // namespace reply_event

using ReplyEvent = std::variant<reply_event::ThinkingStart, reply_event::ThinkingDelta, reply_event::ThinkingStop,
                                reply_event::TextDelta, reply_event::ToolUseStart, reply_event::ToolUseSummary,
                                reply_event::ToolResult, reply_event::Result>;

// The "type" word of an event.
std::string_view typeOf(const ReplyEvent& event);
// Whether `type` is one of the eight known words.
bool isKnownReplyEventType(std::string_view type);
// The keys that an event of a known type may carry besides "type" (empty for an unknown type).
const std::vector<std::string_view>& replyEventContractKeys(std::string_view type);

// Reads one event by its "type"; keys outside its fields are skipped. Throws WireFormatError
// for a missing or unknown "type", a missing field or a value of the wrong type.
ReplyEvent decodeReplyEvent(const Json& value);
// "type" first, then the fields; absent optional fields are not written.
Json encodeReplyEvent(const ReplyEvent& event);

// The events JSON of a reply: one array of events, strict syntax.
std::vector<ReplyEvent> decodeReplyEvents(std::string_view eventsJson);
std::string encodeReplyEvents(const std::vector<ReplyEvent>& events);

}  // namespace vorla::runner
