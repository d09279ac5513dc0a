/*
 * Translates agent events between JSON and the AgentEvent variant, and rebuilds an event list from
 * a finished reply. Reading finds the tag, then readTagged picks the fields that belong to it; an
 * unknown tag or a missing required field gives no event, while an object or array in place of a
 * primitive throws. Writing covers only part of the event types and yields none for the rest. Long
 * groundings are kept out of the tool result and travel as separate delta events, so the writer
 * and finishedReplyEvents must agree on the length limit.
 */
#include "shared/model/agent_event.hpp"

#include <fmt/format.h>

#include <charconv>

#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/presentation/thinking_text.hpp"
#include "shared/model/presentation/tool_presentation_json.hpp"

namespace vorla::model {

namespace {

using codec::Json;
namespace ev = agent_event;

// The value under the key, or null when it is missing or JSON null. An object or array where a
// primitive belongs is malformed stored data, not an absent value: the read fails.
const Json* primitiveAt(const Json& payload, const char* key) {
  // A payload that is not an object has no keys, so every field reads as absent and nothing is
  // thrown.
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(key);
  if (it == payload.end() || it->is_null()) return nullptr;
  if (it->is_object() || it->is_array()) {
    throw platform::IllegalArgumentError(fmt::format("Agent event value '{}' is not a JSON primitive", key));
  }
  return &*it;
}

// A string's content, or the literal text of a number or boolean (a number's text is
// nlohmann's: 4.50 reads back as "4.5").
std::string primitiveText(const Json& value) { return platform::primitiveContent(value); }

std::optional<std::string> optionalText(const Json& payload, const char* key) {
  const Json* value = primitiveAt(payload, key);
  if (value == nullptr) return std::nullopt;
  return primitiveText(*value);
}

// Stricter than optionalText: a blank text counts as missing too. A text that passes is returned
// untrimmed.
std::optional<std::string> requiredText(const Json& payload, const char* key) {
  auto text = optionalText(payload, key);
  if (!text || platform::isBlank(*text)) return std::nullopt;
  return text;
}

std::optional<std::int64_t> optionalInteger(const Json& payload, const char* key) {
  // Going through the text lets the number 1200 and the string "1200" read alike. A fraction such
  // as 4.5, or a value beyond 64 bits, gives none.
  auto text = optionalText(payload, key);
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  bool hadPlus = !digits.empty() && digits.front() == '+';
  if (hadPlus) digits.remove_prefix(1);
  // After a plus has been removed, a second sign is refused; "+-5" would otherwise be read as -5.
  if (digits.empty() || digits == "-" || (hadPlus && (digits.front() == '-' || digits.front() == '+'))) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<bool> optionalBoolean(const Json& payload, const char* key) {
  auto text = optionalText(payload, key);
  // "false" is the longest accepted word with five letters, so longer texts are turned away before
  // any copying. Case is ignored for ASCII letters: "True" is true.
  if (!text || text->size() > 5) return std::nullopt;
  std::string lower;
  for (char c : *text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::nullopt;
}

std::optional<ToolPresentation> presentationAt(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find("presentation");
  // Unlike the primitive fields, a presentation of the wrong kind is ignored and does not fail the
  // read, so the tool result survives without it.
  if (it == payload.end() || !it->is_object()) return std::nullopt;
  return parseToolPresentation(&*it);
}

// Required fields are checked one after the other, and the first missing one ends the read. A
// malformed later field therefore throws only if the fields before it were present.
std::optional<AgentEvent> readTagged(const std::string& tag, const Json& payload) {
  if (tag == "ack") return ev::Ack{};
  if (tag == "session_id") {
    auto id = requiredText(payload, "id");
    if (!id) return std::nullopt;
    return ev::SessionId{std::move(*id)};
  }
  if (tag == "result") {
    // Both values are optional, so a result event is read even from an empty payload.
    auto sessionId = optionalText(payload, "session_id");
    auto durationMs = optionalInteger(payload, "duration_ms");
    return ev::Result{std::move(sessionId), durationMs};
  }
  if (tag == "thinking_start") return ev::ThinkingStart{};
  if (tag == "thinking_delta") {
    auto text = requiredText(payload, "text");
    if (!text) return std::nullopt;
    return ev::ThinkingDelta{std::move(*text)};
  }
  if (tag == "thinking_stop") return ev::ThinkingStop{optionalInteger(payload, "duration_ms")};
  if (tag == "text_delta") {
    auto text = requiredText(payload, "text");
    if (!text) return std::nullopt;
    return ev::TextDelta{std::move(*text)};
  }
  if (tag == "assistant_message") {
    auto text = requiredText(payload, "text");
    if (!text) return std::nullopt;
    return ev::AssistantMessage{std::move(*text)};
  }
  if (tag == "tool_use_start") {
    auto name = requiredText(payload, "name");
    if (!name) return std::nullopt;
    auto id = requiredText(payload, "id");
    if (!id) return std::nullopt;
    return ev::ToolUseStart{std::move(*name), std::move(*id)};
  }
  if (tag == "tool_use_delta") {
    auto inputJson = requiredText(payload, "input_json");
    if (!inputJson) return std::nullopt;
    return ev::ToolUseDelta{std::move(*inputJson)};
  }
  if (tag == "tool_use_stop") return ev::ToolUseStop{};
  if (tag == "tool_progress") {
    auto progress = requiredText(payload, "progress");
    if (!progress) return std::nullopt;
    return ev::ToolProgress{std::move(*progress)};
  }
  if (tag == "tool_result") {
    auto toolUseId = requiredText(payload, "tool_use_id");
    if (!toolUseId) return std::nullopt;
    auto content = requiredText(payload, "content");
    if (!content) return std::nullopt;
    auto presentation = presentationAt(payload);
    auto grounding = optionalText(payload, "grounding");
    // A missing or unreadable flag means success; the writer relies on this when it leaves the
    // flag out.
    bool isError = optionalBoolean(payload, "is_error").value_or(false);
    return ev::ToolResult{std::move(*toolUseId), std::move(*content), std::move(presentation), std::move(grounding),
                          isError};
  }
  if (tag == "tool_use_summary") {
    auto summary = requiredText(payload, "summary");
    if (!summary) return std::nullopt;
    return ev::ToolUseSummary{std::move(*summary), optionalText(payload, "tool_use_id")};
  }
  if (tag == "tool_result_grounding_delta") {
    auto toolUseId = requiredText(payload, "tool_use_id");
    if (!toolUseId) return std::nullopt;
    // optionalText is used on purpose: a piece of a split grounding may be nothing but whitespace,
    // and dropping it would change the joined text.
    auto text = optionalText(payload, "text");
    if (!text) return std::nullopt;
    return ev::ToolResultGroundingDelta{std::move(*toolUseId), std::move(*text)};
  }
  return std::nullopt;
}

// The tag under "type": absent when missing or null; an object or array fails the read.
std::optional<std::string> tagOf(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find("type");
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_object() || it->is_array()) {
    throw platform::IllegalArgumentError("Agent event type is not a JSON primitive");
  }
  return primitiveText(*it);
}

Json emptyObject() { return Json::object(); }

}  // namespace

std::optional<AgentEvent> parseAgentEvent(const std::optional<std::string>& tag, const Json& payload) {
  if (!tag) return std::nullopt;
  return readTagged(*tag, payload);
}

// Here the fields lie beside "type" in the same object, so that object serves as the payload too.
// Stored events nest them under "payload" instead.
std::optional<AgentEvent> parseAgentEvent(const Json& object) { return parseAgentEvent(tagOf(object), object); }

std::optional<AgentEvent> readStoredAgentEvent(const Json& stored) {
  auto tag = tagOf(stored);
  // A tag exists only when the stored value is an object, so the find below is never reached for
  // any other kind of JSON.
  if (!tag) return std::nullopt;
  auto it = stored.find("payload");
  // A missing or non-object payload is read as an empty one: "ack" still gives an event, while
  // "text_delta" gives none for lack of its text. The static object lets both branches yield a
  // reference, so the payload is not copied.
  static const Json empty = Json::object();
  return parseAgentEvent(tag, it != stored.end() && it->is_object() ? *it : empty);
}

// The branch is chosen at compile time by the event's type. Each tag and key written here must
// match what readTagged looks for, or a stored event could not be read back.
std::optional<AgentEventJson> writeAgentEvent(const AgentEvent& event) {
  return std::visit(
      [](const auto& e) -> std::optional<AgentEventJson> {
        using E = std::decay_t<decltype(e)>;
        Json payload = emptyObject();
        if constexpr (std::is_same_v<E, ev::Result>) {
          // The payload stays empty: a session id or duration held by the event is not written.
          return AgentEventJson{"result", std::move(payload)};
        } else if constexpr (std::is_same_v<E, ev::ThinkingStart>) {
          return AgentEventJson{"thinking_start", std::move(payload)};
        } else if constexpr (std::is_same_v<E, ev::ThinkingDelta>) {
          payload["text"] = e.text;
          return AgentEventJson{"thinking_delta", std::move(payload)};
        } else if constexpr (std::is_same_v<E, ev::ThinkingStop>) {
          // An absent duration is left out and reads back as absent.
          if (e.durationMs) payload["duration_ms"] = *e.durationMs;
          return AgentEventJson{"thinking_stop", std::move(payload)};
        } else if constexpr (std::is_same_v<E, ev::TextDelta>) {
          payload["text"] = e.text;
          return AgentEventJson{"text_delta", std::move(payload)};
        } else if constexpr (std::is_same_v<E, ev::ToolUseStart>) {
          payload["name"] = e.name;
          payload["id"] = e.id;
          return AgentEventJson{"tool_use_start", std::move(payload)};
        } else if constexpr (std::is_same_v<E, ev::ToolResult>) {
          payload["tool_use_id"] = e.toolUseId;
          payload["content"] = e.content;
          if (e.presentation) payload["presentation"] = toJson(*e.presentation);
          // A grounding over the limit is left out here without notice. To keep it, the caller
          // must send it as grounding deltas, as finishedReplyEvents does.
          if (e.grounding && platform::utf16Length(*e.grounding) <= kMaxInlineGroundingLength) {
            payload["grounding"] = *e.grounding;
          }
          if (e.isError) payload["is_error"] = true;
          return AgentEventJson{"tool_result", std::move(payload)};
        } else if constexpr (std::is_same_v<E, ev::ToolUseSummary>) {
          payload["summary"] = e.summary;
          if (e.toolUseId) payload["tool_use_id"] = *e.toolUseId;
          return AgentEventJson{"tool_use_summary", std::move(payload)};
        } else if constexpr (std::is_same_v<E, ev::ToolResultGroundingDelta>) {
          payload["tool_use_id"] = e.toolUseId;
          payload["text"] = e.text;
          return AgentEventJson{"tool_result_grounding_delta", std::move(payload)};
        } else {
          // Ack, SessionId, AssistantMessage, ToolUseDelta, ToolUseStop and ToolProgress end up
          // here and have no written form. A new event type would also land here without a compile
          // error.
          return std::nullopt;
        }
      },
      event);
}

// Produces the nested shape that readStoredAgentEvent expects.
Json toStoredJson(const AgentEventJson& event) {
  Json out = Json::object();
  out["type"] = event.type;
  out["payload"] = event.payload;
  return out;
}

std::vector<std::string> splitGrounding(std::string_view grounding) {
  std::vector<std::string> chunks;
  // Two measures run side by side: chunkStart and offset are positions in the UTF-8 text, used for
  // cutting, while chunkUnits counts UTF-16 units against the limit. Cuts fall only between code
  // points, so a chunk may end one unit short of the limit.
  std::size_t chunkStart = 0;
  std::size_t chunkUnits = 0;
  platform::forEachCodePoint(grounding, [&](const platform::DecodedCodePoint& cp, std::size_t offset) {
    // A pair that would straddle the limit moves whole into the next chunk.
    if (chunkUnits + cp.utf16Units() > kMaxInlineGroundingLength) {
      chunks.emplace_back(grounding.substr(chunkStart, offset - chunkStart));
      chunkStart = offset;
      chunkUnits = 0;
    }
    chunkUnits += cp.utf16Units();
  });
  // Adds the remainder after the last cut. An empty grounding still gives one empty chunk, so the
  // result is never empty.
  if (chunkStart < grounding.size() || chunks.empty()) chunks.emplace_back(grounding.substr(chunkStart));
  return chunks;
}

// Replays the finished blocks in their order as the events that would have produced them. For a
// tool use the start comes first, then summary, result and grounding pieces, all with the same
// tool use id.
std::vector<AgentEvent> finishedReplyEvents(const std::vector<ContentBlock>& contentBlocks,
                                            std::string_view replyText) {
  std::vector<AgentEvent> events;
  bool anyBlock = false;
  for (const auto& block : contentBlocks) {
    if (std::holds_alternative<content_block::Processing>(block)) continue;
    if (const auto* thinking = std::get_if<content_block::Thinking>(&block)) {
      // A skipped thinking block does not set anyBlock, so the reply text can still stand in
      // below.
      if (!hasMeaningfulThinkingText(thinking->text)) continue;
      anyBlock = true;
      events.emplace_back(ev::ThinkingStart{});
      events.emplace_back(ev::ThinkingDelta{thinking->text});
      events.emplace_back(ev::ThinkingStop{thinking->durationMs});
    } else if (const auto* text = std::get_if<content_block::Text>(&block)) {
      anyBlock = true;
      events.emplace_back(ev::TextDelta{text->text});
    } else if (const auto* toolUse = std::get_if<content_block::ToolUse>(&block)) {
      anyBlock = true;
      events.emplace_back(ev::ToolUseStart{toolUse->toolName, toolUse->toolUseId});
      if (toolUse->summary) events.emplace_back(ev::ToolUseSummary{*toolUse->summary, toolUse->toolUseId});
      // The same limit as in writeAgentEvent: a grounding of exactly the maximum length stays
      // inline, one unit more sends it to the deltas. This way it is neither lost in writing nor
      // sent twice.
      bool groundingTooLong =
          toolUse->grounding && platform::utf16Length(*toolUse->grounding) > kMaxInlineGroundingLength;
      // A tool use without a result gets no ToolResult event, so its failed status is not passed
      // on either.
      if (toolUse->result) {
        events.emplace_back(ev::ToolResult{toolUse->toolUseId, *toolUse->result, toolUse->presentation,
                                           groundingTooLong ? std::nullopt : toolUse->grounding,
                                           toolUse->status == ToolUseStatus::FAILED});
      }
      if (groundingTooLong) {
        // The pieces follow the result in text order; joined again they give the full grounding.
        for (auto& chunk : splitGrounding(*toolUse->grounding)) {
          events.emplace_back(ev::ToolResultGroundingDelta{toolUse->toolUseId, std::move(chunk)});
        }
      }
    }
  }
  // The plain reply text is used only when no block produced an event; otherwise the text would
  // appear twice.
  if (!anyBlock && !replyText.empty()) events.emplace_back(ev::TextDelta{std::string(replyText)});
  // The list ends with a Result even when there was nothing else to report.
  events.emplace_back(ev::Result{});
  return events;
}

}  // namespace vorla::model
