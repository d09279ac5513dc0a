#include "shared/model/agent_event.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::model::agent_event_test {
namespace {

using codec::Json;
namespace ev = agent_event;

std::optional<AgentEvent> flat(const char* text) { return parseAgentEvent(Json::parse(text)); }

struct ReadCase {
  const char* json;
  std::optional<AgentEvent> expected;
};

TEST(AgentEventReadTest, ReadsFlatObjectsByTheValueRules) {
  const ReadCase cases[] = {
      {R"({"type":"ack","anything":[1]})", ev::Ack{}},
      {R"({"type":"text_delta","text":"hi"})", ev::TextDelta{"hi"}},
      {R"({"type":"text_delta","text":"   "})", std::nullopt},
      {R"({"type":"text_delta","text":"\u00a0\u3000"})", std::nullopt},
      {R"({"type":"text_delta","text":42})", ev::TextDelta{"42"}},
      {R"({"type":"text_delta","text":true})", ev::TextDelta{"true"}},
      // A number's text is that of the parsed value, not the literal as written.
      {R"({"type":"text_delta","text":4.50})", ev::TextDelta{"4.5"}},
      {R"({"type":"text_delta","text":null})", std::nullopt},
      {R"({"type":"text_delta"})", std::nullopt},
      {R"({"type":"session_id","id":"s1"})", ev::SessionId{"s1"}},
      {R"({"type":"session_id","session_id":"s1"})", std::nullopt},
      {R"({"type":"result","session_id":""})", ev::Result{"", std::nullopt}},
      {R"({"type":"result","session_id":"s","duration_ms":"12ab"})", ev::Result{"s", std::nullopt}},
      {R"({"type":"result","duration_ms":"-15"})", ev::Result{std::nullopt, -15}},
      {R"({"type":"result","duration_ms":1500})", ev::Result{std::nullopt, 1500}},
      {R"({"type":"result","duration_ms":1.5})", ev::Result{std::nullopt, std::nullopt}},
      {R"({"type":"result","duration_ms":true})", ev::Result{std::nullopt, std::nullopt}},
      {R"({"type":"thinking_start"})", ev::ThinkingStart{}},
      {R"({"type":"thinking_stop","duration_ms":250})", ev::ThinkingStop{250}},
      {R"({"type":"thinking_stop"})", ev::ThinkingStop{std::nullopt}},
      {R"({"type":"thinking_delta","text":"hmm"})", ev::ThinkingDelta{"hmm"}},
      {R"({"type":"assistant_message","text":"all"})", ev::AssistantMessage{"all"}},
      {R"({"type":"tool_use_start","name":"get_weather","id":"t1"})", ev::ToolUseStart{"get_weather", "t1"}},
      {R"({"type":"tool_use_start","name":"get_weather"})", std::nullopt},
      {R"({"type":"tool_use_delta","input_json":"{\"a\":"})", ev::ToolUseDelta{"{\"a\":"}},
      {R"({"type":"tool_use_stop","x":{}})", ev::ToolUseStop{}},
      {R"({"type":"tool_progress","progress":"50%"})", ev::ToolProgress{"50%"}},
      {R"({"type":"tool_result","tool_use_id":"t1","content":"ok"})", ev::ToolResult{"t1", "ok", {}, {}, false}},
      {R"({"type":"tool_result","tool_use_id":"t1","content":"ok","is_error":"TRUE"})",
       ev::ToolResult{"t1", "ok", {}, {}, true}},
      {R"({"type":"tool_result","tool_use_id":"t1","content":"ok","is_error":"yes"})",
       ev::ToolResult{"t1", "ok", {}, {}, false}},
      {R"({"type":"tool_result","tool_use_id":"t1","content":"ok","is_error":true,"grounding":""})",
       ev::ToolResult{"t1", "ok", {}, "", true}},
      {R"({"type":"tool_result","tool_use_id":"t1","content":""})", std::nullopt},
      {R"({"type":"tool_result","tool_use_id":"t1"})", std::nullopt},
      {R"({"type":"tool_result","content":"ok"})", std::nullopt},
      {R"({"type":"tool_result","tool_use_id":"t1","content":"ok","presentation":[1]})",
       ev::ToolResult{"t1", "ok", {}, {}, false}},
      {R"({"type":"tool_result","tool_use_id":"t1","content":"ok","presentation":{"type":"nope"}})",
       ev::ToolResult{"t1", "ok", {}, {}, false}},
      {R"({"type":"tool_use_summary","summary":"Looked it up","tool_use_id":null})",
       ev::ToolUseSummary{"Looked it up", std::nullopt}},
      {R"({"type":"tool_use_summary","summary":"s","tool_use_id":"t1"})", ev::ToolUseSummary{"s", "t1"}},
      {R"({"type":"tool_result_grounding_delta","tool_use_id":"t1","text":""})",
       ev::ToolResultGroundingDelta{"t1", ""}},
      {R"({"type":"tool_result_grounding_delta","tool_use_id":"t1"})", std::nullopt},
      {R"({"type":"Text_delta","text":"hi"})", std::nullopt},
      {R"({"type":"generation_metadata","text":"hi"})", std::nullopt},
      {R"({"type":"processing_start"})", std::nullopt},
      {R"({"type":"tool_result_grounding","tool_use_id":"t","grounding":"g"})", std::nullopt},
      {R"({"text":"hi"})", std::nullopt},
      {R"({"type":null,"text":"hi"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(flat(c.json), c.expected) << platform::toText(flat(c.json));
  }
}

TEST(AgentEventReadTest, ReadsThePresentationOfAToolResult) {
  auto event = flat(R"({"type":"tool_result","tool_use_id":"t1","content":"ok",
                        "presentation":{"type":"location","location":{"address":"1 Main St"}}})");
  ASSERT_TRUE(event);
  const auto& result = std::get<ev::ToolResult>(*event);
  ASSERT_TRUE(result.presentation);
  EXPECT_EQ(result.presentation->location->address, "1 Main St");
}

TEST(AgentEventReadTest, ObjectsAndArraysWhereAValueBelongsFailTheRead) {
  EXPECT_THROW(flat(R"({"type":"text_delta","text":{"a":1}})"), std::invalid_argument);
  EXPECT_THROW(flat(R"({"type":"result","duration_ms":[1]})"), std::invalid_argument);
  EXPECT_THROW(flat(R"({"type":"tool_result","tool_use_id":"t","content":"c","is_error":[true]})"),
               std::invalid_argument);
  EXPECT_THROW(flat(R"({"type":{"x":1},"text":"hi"})"), std::invalid_argument);
  EXPECT_THROW(flat(R"({"type":["text_delta"]})"), std::invalid_argument);
}

TEST(AgentEventReadTest, ReadsTheStoredContainerAndAnExplicitTag) {
  EXPECT_EQ(readStoredAgentEvent(Json::parse(R"({"type":"text_delta","payload":{"text":"hi"}})")),
            AgentEvent(ev::TextDelta{"hi"}));
  // The payload's own "type" is not the tag in the stored form.
  EXPECT_EQ(readStoredAgentEvent(Json::parse(R"({"type":"ack","payload":{"type":"text_delta"}})")),
            AgentEvent(ev::Ack{}));
  EXPECT_EQ(readStoredAgentEvent(Json::parse(R"({"payload":{"text":"hi"}})")), std::nullopt);
  EXPECT_EQ(parseAgentEvent(std::nullopt, Json::parse(R"({"text":"hi"})")), std::nullopt);
  EXPECT_EQ(parseAgentEvent("text_delta", Json::parse(R"({"text":"hi"})")), AgentEvent(ev::TextDelta{"hi"}));
}

TEST(AgentEventTextTest, PrintsMembersByName) {
  EXPECT_EQ(platform::toText(AgentEvent(ev::Ack{})), "Ack");
  EXPECT_EQ(platform::toText(AgentEvent(ev::ToolUseStop{})), "ToolUseStop");
  EXPECT_EQ(platform::toText(AgentEvent(ev::Result{std::nullopt, 5})), "Result(sessionId=null, durationMs=5)");
  EXPECT_EQ(platform::toText(AgentEvent(ev::ToolUseStart{"web_search", "t1"})), "ToolUseStart(name=web_search, id=t1)");
}

std::vector<std::string> storedTexts(const std::vector<AgentEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) {
    auto written = writeAgentEvent(event);
    out.push_back(written ? toStoredJson(*written).dump() : "-");
  }
  return out;
}

TEST(AgentEventWriteTest, WritesOnlyTheWritersTags) {
  EXPECT_EQ(writeAgentEvent(ev::Ack{}), std::nullopt);
  EXPECT_EQ(writeAgentEvent(ev::SessionId{"s"}), std::nullopt);
  EXPECT_EQ(writeAgentEvent(ev::AssistantMessage{"a"}), std::nullopt);
  EXPECT_EQ(writeAgentEvent(ev::ToolUseDelta{"{"}), std::nullopt);
  EXPECT_EQ(writeAgentEvent(ev::ToolUseStop{}), std::nullopt);
  EXPECT_EQ(writeAgentEvent(ev::ToolProgress{"p"}), std::nullopt);
  EXPECT_EQ(writeAgentEvent(ev::ProcessingStop{}), std::nullopt);
  EXPECT_EQ(writeAgentEvent(ev::ToolResultGrounding{"t", "g"}), std::nullopt);
  EXPECT_EQ(storedTexts({ev::Result{"s", 5}, ev::ThinkingStop{std::nullopt}, ev::ThinkingStop{7},
                         ev::ToolResult{"t", "c", std::nullopt, std::nullopt, false}}),
            (std::vector<std::string>{
                R"({"type":"result","payload":{}})",
                R"({"type":"thinking_stop","payload":{}})",
                R"({"type":"thinking_stop","payload":{"duration_ms":7}})",
                R"({"type":"tool_result","payload":{"tool_use_id":"t","content":"c"}})",
            }));
}

TEST(AgentEventWriteTest, WrittenEventsReadBack) {
  ToolPresentation presentation{"location", {}, {}, {}, LocationPresentation{"1 Main St", {}, "Springfield", {}},
                                {}, {}};
  std::vector<AgentEvent> events = {
      ev::ThinkingStart{},
      ev::ThinkingDelta{"Let me think"},
      ev::ThinkingStop{1200},
      ev::TextDelta{"Hello"},
      ev::ToolUseStart{"get_location", "t1"},
      ev::ToolUseSummary{"Found you", "t1"},
      ev::ToolResult{"t1", "result", presentation, "grounding", true},
      ev::ToolResultGroundingDelta{"t1", "piece"},
  };
  for (const auto& event : events) {
    auto written = writeAgentEvent(event);
    ASSERT_TRUE(written) << platform::toText(event);
    EXPECT_EQ(readStoredAgentEvent(toStoredJson(*written)), event);
    Json flatObject = written->payload;
    flatObject["type"] = written->type;
    EXPECT_EQ(parseAgentEvent(flatObject), event);
  }
}

TEST(AgentEventWriteTest, ReplyEventsDropProcessingAndEmptyThinking) {
  std::vector<ContentBlock> blocks = {
      content_block::Processing{ProcessingStage::READING_DOCUMENT, 1, 2},
      content_block::Thinking{"**Thinking**:", false, 10},
      content_block::Thinking{"Weigh the options", false, std::nullopt},
      content_block::Text{"Answer", false},
      content_block::ToolUse{"t1", "web_search", "Searched", "found", std::nullopt, "g", ToolUseStatus::FAILED},
      content_block::ToolUse{"t2", "read_source", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             ToolUseStatus::IN_PROGRESS},
  };
  EXPECT_EQ(storedTexts(finishedReplyEvents(blocks, "ignored")),
            (std::vector<std::string>{
                R"({"type":"thinking_start","payload":{}})",
                R"({"type":"thinking_delta","payload":{"text":"Weigh the options"}})",
                R"({"type":"thinking_stop","payload":{}})",
                R"({"type":"text_delta","payload":{"text":"Answer"}})",
                R"({"type":"tool_use_start","payload":{"name":"web_search","id":"t1"}})",
                R"({"type":"tool_use_summary","payload":{"summary":"Searched","tool_use_id":"t1"}})",
                R"({"type":"tool_result","payload":{"tool_use_id":"t1","content":"found","grounding":"g","is_error":true}})",
                R"({"type":"tool_use_start","payload":{"name":"read_source","id":"t2"}})",
                R"({"type":"result","payload":{}})",
            }));
}

TEST(AgentEventWriteTest, ReplyWithoutBlocksIsItsTextOrOnlyTheResult) {
  EXPECT_EQ(storedTexts(finishedReplyEvents({content_block::Processing{ProcessingStage::PROCESSING, {}, {}}}, "")),
            (std::vector<std::string>{R"({"type":"result","payload":{}})"}));
  EXPECT_EQ(storedTexts(finishedReplyEvents({}, "Plain reply")),
            (std::vector<std::string>{R"({"type":"text_delta","payload":{"text":"Plain reply"}})",
                                      R"({"type":"result","payload":{}})"}));
}

TEST(AgentEventWriteTest, LongGroundingTravelsAsDeltasWithoutSplittingASurrogatePair) {
  // 47,999 units, then an emoji whose high surrogate sits at index 47,999: 48,001 units.
  std::string grounding(47'999, 'a');
  grounding += "\U0001F600";
  ASSERT_EQ(platform::utf16Length(grounding), 48'001u);
  std::vector<ContentBlock> blocks = {
      content_block::ToolUse{"t1", "read_source", std::nullopt, "done", std::nullopt, grounding,
                             ToolUseStatus::COMPLETED}};
  auto events = finishedReplyEvents(blocks, "");
  ASSERT_EQ(events.size(), 5u);
  const auto& result = std::get<ev::ToolResult>(events[1]);
  EXPECT_EQ(result.grounding, std::nullopt);
  EXPECT_FALSE(writeAgentEvent(events[1])->payload.contains("grounding"));
  const auto& first = std::get<ev::ToolResultGroundingDelta>(events[2]);
  const auto& second = std::get<ev::ToolResultGroundingDelta>(events[3]);
  EXPECT_EQ(platform::utf16Length(first.text), 47'999u);
  EXPECT_EQ(second.text, "\U0001F600");
  EXPECT_EQ(platform::utf16Length(second.text), 2u);
  EXPECT_EQ(first.toolUseId, "t1");
  EXPECT_TRUE(std::holds_alternative<ev::Result>(events[4]));
}

TEST(AgentEventWriteTest, GroundingAtTheLimitTravelsInlineAndLongerIsChunked) {
  std::string exact(48'000, 'g');
  auto events = finishedReplyEvents(
      {content_block::ToolUse{"t", "x", std::nullopt, "r", std::nullopt, exact, ToolUseStatus::COMPLETED}}, "");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<ev::ToolResult>(events[1]).grounding, exact);

  auto chunks = splitGrounding(std::string(100'000, 'g'));
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].size(), 48'000u);
  EXPECT_EQ(chunks[1].size(), 48'000u);
  EXPECT_EQ(chunks[2].size(), 4'000u);

  // A long grounding without a result still travels as deltas.
  events = finishedReplyEvents({content_block::ToolUse{"t", "x", std::nullopt, std::nullopt, std::nullopt,
                                                       std::string(48'001, 'g'), ToolUseStatus::IN_PROGRESS}},
                               "");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<ev::ToolResultGroundingDelta>(events[1]));
}

}  // namespace
}  // namespace vorla::model::agent_event_test
