#include "shared/runner/reply_events.hpp"

#include <array>
#include <utility>

namespace vorla::runner {

namespace {

using namespace reply_event;

const WireConfig& replyCodec() {
  static const WireConfig config{"type", UndefinedKeys::Skip};
  return config;
}

template <class T>
struct Type;
#define VORLA_EVENT_TYPE(T, word)                   \
  template <>                                       \
  struct Type<T> {                                  \
    static constexpr std::string_view value = word; \
  };
VORLA_EVENT_TYPE(ThinkingStart, "thinking_start")
VORLA_EVENT_TYPE(ThinkingDelta, "thinking_delta")
VORLA_EVENT_TYPE(ThinkingStop, "thinking_stop")
VORLA_EVENT_TYPE(TextDelta, "text_delta")
VORLA_EVENT_TYPE(ToolUseStart, "tool_use_start")
VORLA_EVENT_TYPE(ToolUseSummary, "tool_use_summary")
VORLA_EVENT_TYPE(ToolResult, "tool_result")
VORLA_EVENT_TYPE(Result, "result")
#undef VORLA_EVENT_TYPE

void read(ObjectReader&, ThinkingStart&) {}
void read(ObjectReader& r, ThinkingDelta& e) { e.text = r.text("text"); }
void read(ObjectReader& r, ThinkingStop& e) { e.durationMs = r.int64("duration_ms"); }
void read(ObjectReader& r, TextDelta& e) { e.text = r.text("text"); }
void read(ObjectReader& r, ToolUseStart& e) {
  e.name = r.text("name");
  e.id = r.text("id");
}
void read(ObjectReader& r, ToolUseSummary& e) {
  e.toolUseId = r.text("tool_use_id");
  e.summary = r.text("summary");
}
void read(ObjectReader& r, ToolResult& e) {
  e.toolUseId = r.text("tool_use_id");
  e.content = r.text("content");
  if (const Json* v = r.optional("presentation")) e.presentation = RawJson{*v};
  if (const Json* v = r.optional("is_error")) {
    if (!v->is_primitive()) failWire(platform::JsonErrorKind::WrongType, std::string("Expected a JSON primitive for 'is_error'"));
    e.isError = RawJson{*v};
  }
}
void read(ObjectReader&, Result&) {}

void write(Json&, const ThinkingStart&) {}
void write(Json& o, const ThinkingDelta& e) { o["text"] = e.text; }
void write(Json& o, const ThinkingStop& e) { o["duration_ms"] = e.durationMs; }
void write(Json& o, const TextDelta& e) { o["text"] = e.text; }
void write(Json& o, const ToolUseStart& e) {
  o["name"] = e.name;
  o["id"] = e.id;
}
void write(Json& o, const ToolUseSummary& e) {
  o["tool_use_id"] = e.toolUseId;
  o["summary"] = e.summary;
}
void write(Json& o, const ToolResult& e) {
  o["tool_use_id"] = e.toolUseId;
  o["content"] = e.content;
  if (e.presentation && !e.presentation->value.is_null()) o["presentation"] = e.presentation->value;
  if (e.isError && !e.isError->value.is_null()) o["is_error"] = e.isError->value;
}
void write(Json&, const Result&) {}

template <std::size_t I = 0>
ReplyEvent readByType(std::string_view type, const Json& value) {
  if constexpr (I == std::variant_size_v<ReplyEvent>) {
    failWire(platform::JsonErrorKind::WrongType, "Unknown type '" + std::string(type) + "' of ReplyEvent");
  } else {
    using T = std::variant_alternative_t<I, ReplyEvent>;
    if (Type<T>::value == type) {
      ObjectReader r(value, replyCodec(), "ReplyEvent." + std::string(type), /*tagged=*/true);
      T event;
      read(r, event);
      r.finish();
      return event;
    }
    return readByType<I + 1>(type, value);
  }
}

}  // namespace

std::string_view typeOf(const ReplyEvent& event) {
  return std::visit([](const auto& e) { return Type<std::decay_t<decltype(e)>>::value; }, event);
}

bool isKnownReplyEventType(std::string_view type) {
  bool known = false;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((known = known || Type<std::variant_alternative_t<I, ReplyEvent>>::value == type), ...);
  }(std::make_index_sequence<std::variant_size_v<ReplyEvent>>{});
  return known;
}

const std::vector<std::string_view>& replyEventContractKeys(std::string_view type) {
  static const std::vector<std::string_view> none;
  static const std::vector<std::string_view> text{"text"};
  static const std::vector<std::string_view> stop{"duration_ms"};
  static const std::vector<std::string_view> toolStart{"name", "id"};
  static const std::vector<std::string_view> toolSummary{"tool_use_id", "summary"};
  static const std::vector<std::string_view> toolResult{"tool_use_id", "content", "presentation", "is_error"};
  if (type == "thinking_delta" || type == "text_delta") return text;
  if (type == "thinking_stop") return stop;
  if (type == "tool_use_start") return toolStart;
  if (type == "tool_use_summary") return toolSummary;
  if (type == "tool_result") return toolResult;
  return none;
}

ReplyEvent decodeReplyEvent(const Json& value) {
  std::string type = readDiscriminator(value, replyCodec(), "ReplyEvent");
  return readByType(type, value);
}

Json encodeReplyEvent(const ReplyEvent& event) {
  Json out = Json::object();
  out["type"] = std::string(typeOf(event));
  std::visit([&](const auto& e) { write(out, e); }, event);
  return out;
}

std::vector<ReplyEvent> decodeReplyEvents(std::string_view eventsJson) {
  Json value = parseWireJson(eventsJson);
  if (!value.is_array()) failWire(platform::JsonErrorKind::WrongType, std::string("Reply events are a JSON array"));
  std::vector<ReplyEvent> events;
  events.reserve(value.size());
  for (const auto& element : value) events.push_back(decodeReplyEvent(element));
  return events;
}

std::string encodeReplyEvents(const std::vector<ReplyEvent>& events) {
  Json out = Json::array();
  for (const auto& e : events) out.push_back(encodeReplyEvent(e));
  return compactJson(out);
}

}  // namespace vorla::runner
