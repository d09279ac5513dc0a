/*
 * Checks the JSON form of reply events in both directions. Writing is strict about key order and
 * leaves absent fields out, while reading accepts any key order and extra keys but refuses missing
 * or wrongly typed ones. Single events and whole lists go through the same checks. The key tables
 * tested at the end tell known event types and their fields apart from unknown ones.
 */
#include "shared/runner/reply_events.hpp"

#include <gtest/gtest.h>

namespace vorla::runner::reply_events_test {
namespace {

using namespace reply_event;

ReplyEvent read(const char* text) { return decodeReplyEvent(parseWireJson(text)); }

TEST(ReplyEventCodecTest, WritesTypeFirstAndLeavesAbsentFieldsOut) {
  // Each pair is used both ways, so the text must match byte for byte when written and give an
  // equal event when read.
  const std::pair<ReplyEvent, const char*> rows[] = {
      {ThinkingStart{}, R"({"type":"thinking_start"})"},
      {ThinkingDelta{"hm"}, R"({"type":"thinking_delta","text":"hm"})"},
      {ThinkingStop{900}, R"({"type":"thinking_stop","duration_ms":900})"},
      {TextDelta{"hi"}, R"({"type":"text_delta","text":"hi"})"},
      {ToolUseStart{"weather", "t1"}, R"({"type":"tool_use_start","name":"weather","id":"t1"})"},
      {ToolUseSummary{"t1", "Looking"}, R"({"type":"tool_use_summary","tool_use_id":"t1","summary":"Looking"})"},
      {ToolResult{"t1", "ok", std::nullopt, std::nullopt}, R"({"type":"tool_result","tool_use_id":"t1","content":"ok"})"},
      {ToolResult{"t1", "ok", RawJson{Json::object()}, RawJson{Json(true)}},
       R"({"type":"tool_result","tool_use_id":"t1","content":"ok","presentation":{},"is_error":true})"},
      {Result{}, R"({"type":"result"})"},
  };
  std::vector<ReplyEvent> all;
  for (const auto& [event, text] : rows) {
    EXPECT_EQ(compactJson(encodeReplyEvent(event)), text);
    EXPECT_EQ(read(text), event) << text;
    all.push_back(event);
  }
  // The list form is checked by a round trip, which also proves that the order of the events is
  // kept.
  EXPECT_EQ(decodeReplyEvents(encodeReplyEvents(all)), all);
}

TEST(ReplyEventCodecTest, ReadsLeniently) {
  EXPECT_EQ(read(R"({"name":"n","extra":1,"type":"tool_use_start","id":"i"})"), ReplyEvent(ToolUseStart{"n", "i"}));
  EXPECT_EQ(read(R"({"text":"x","type":"text_delta"})"), ReplyEvent(TextDelta{"x"}));
  // A wrongly typed "is_error" is kept as raw JSON for the consumer to judge, while a null
  // presentation reads as absent.
  auto result = std::get<ToolResult>(read(R"({"type":"tool_result","tool_use_id":"t","content":"c","is_error":"yes","presentation":null})"));
  ASSERT_TRUE(result.isError.has_value());
  EXPECT_EQ(result.isError->value, Json("yes"));
  EXPECT_FALSE(result.presentation.has_value());
}

TEST(ReplyEventCodecTest, Failures) {
  // The number 9223372036854775808 is one more than a signed 64-bit integer can hold. An object or
  // array is refused for "is_error", although the string "yes" is accepted. The skippable marker
  // does not help here: this decoder throws on an unknown type, and skipping is left to
  // RunnerReplyContent::decode.
  for (const char* bad : {R"({"type":"thinking_delta"})", R"({"type":"thinking_stop","duration_ms":1.5})",
                          R"({"type":"thinking_stop","duration_ms":9223372036854775808})",
                          R"({"type":"text_delta","text":1})", R"({"text":"x"})", R"({"type":"other","skippable":true})",
                          R"({"type":"tool_result","tool_use_id":"t","content":"c","is_error":{}})",
                          R"({"type":"tool_result","tool_use_id":"t","content":"c","is_error":[true]})"}) {
    EXPECT_THROW(read(bad), WireFormatError) << bad;
  }
  EXPECT_THROW(decodeReplyEvents(R"({"type":"result"})"), WireFormatError);
  // Text after the closing bracket makes the whole input invalid, even though the list before it
  // is complete.
  EXPECT_THROW(decodeReplyEvents(R"([{"type":"result"}] x)"), WireFormatError);
}

TEST(ReplyEventCodecTest, ContractKeys) {
  EXPECT_TRUE(isKnownReplyEventType("thinking_start"));
  EXPECT_TRUE(isKnownReplyEventType("result"));
  EXPECT_FALSE(isKnownReplyEventType("skippable"));
  EXPECT_TRUE(replyEventContractKeys("result").empty());
  // The four are tool_use_id, content, presentation and is_error. The type key is not counted,
  // which is why "result" has none.
  EXPECT_EQ(replyEventContractKeys("tool_result").size(), 4u);
}

}  // namespace
}  // namespace vorla::runner::reply_events_test
