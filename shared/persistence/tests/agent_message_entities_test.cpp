/*
 * Checks how agentMessageEntities turns a chat message into one message row and a run of numbered
 * events. Helpers build a message from its blocks and read the resulting events back, either as
 * raw payload text through envelopes or as decoded types through types. Comparing raw text pins
 * the order of JSON members as well as the absence of unset ones. The tests go from block order
 * and timestamps to ids, fallback text, tool events, long groundings and the trailing rating and
 * report.
 */
#include <gtest/gtest.h>

#include "platform/text/utf16.hpp"
#include "shared/model/runtime_diagnostics.hpp"
#include "shared/model/uuid.hpp"
#include "shared/persistence/mapper/persistence_mappers.hpp"

namespace vorla::persistence::mapper::agent_message_entities_test {
namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;

namespace block = model::content_block;

std::string textOf(const Bytes& payload) { return std::string(payload.begin(), payload.end()); }

// The default id carries the prefix that the mapper strips, so these messages are stored under
// "r1".
model::ChatMessage reply(std::vector<model::ContentBlock> blocks, std::string text = "", std::string id = "agent-r1") {
  model::ChatMessage message;
  message.id = std::move(id);
  message.text = std::move(text);
  message.contentBlocks = std::move(blocks);
  return message;
}

std::vector<std::string> envelopes(const std::vector<EventEntity>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(textOf(e.payload));
  return out;
}

std::vector<std::string> types(const std::vector<EventEntity>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(toEventRow(e).type);
  return out;
}

model::GenerationMetadata fullMetadata() {
  model::GenerationMetadata m;
  m.generationId = "gen-1";
  m.modelId = "model-a";
  m.modelDisplayName = "Model A";
  m.modelRevision = "rev-3";
  m.runtimeProviderId = "runner";
  m.backend = "gpu";
  m.responseStyle = "balanced";
  m.thinkingEnabled = true;
  m.usedTools = {"search"};
  m.offeredTools = {"search", "weather"};
  m.authoredTools = {"note"};
  m.executedTools = {"search"};
  m.failedTools = {"weather"};
  m.rejectedTools = {};
  m.agentStopReason = "end_turn";
  m.outputTokens = 42;
  m.timeToFirstTokenMs = 350;
  m.tokensPerSecond = 12.5;
  m.generatedAt = 1234;
  m.stoppedEarly = false;
  m.finishReason = model::GenerationFinishReason::MAX_TOKENS;
  m.backfilled = true;
  m.sessionId = "session-9";
  m.systemPromptVersion = "v7";
  return m;
}

TEST(AgentReply, ThinkingTextAndMetadataAreNumberedFromNow) {
  model::ChatMessage message = reply({block::Thinking{"Let me think about it.", false, 1500},
                                      block::Text{"The answer.", false}},
                                     "The answer.");
  message.generationMetadata = fullMetadata();
  // Text that does not parse as a JSON object is dropped: the expected metadata below has no
  // runtime_diagnostics member.
  message.generationMetadata->runtimeDiagnostics = "not a json object";
  const auto [entity, events] = agentMessageEntities("conv", message, kNow);

  EXPECT_EQ(entity, (MessageEntity{"r1", "conv", std::nullopt, "agent", kNow, kNow}));
  // Three events for the thinking block, one for the text, then result and metadata. The message
  // text equals the text block and adds no second text_delta.
  ASSERT_EQ(events.size(), 6u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].messageId, "r1");
    EXPECT_EQ(events[i].position, static_cast<std::int32_t>(i));
    // Stamps rise with the position, so the last of the six events carries kNow + 5 and sorting by
    // time gives the same order as sorting by position.
    EXPECT_EQ(events[i].createdAt, kNow + static_cast<std::int64_t>(i));
    EXPECT_EQ(events[i].updatedAt, events[i].createdAt);
  }
  EXPECT_EQ(envelopes(events),
            (std::vector<std::string>{
                R"({"type":"thinking_start","payload":{}})",
                R"({"type":"thinking_delta","payload":{"text":"Let me think about it."}})",
                R"({"type":"thinking_stop","payload":{"duration_ms":1500}})",
                R"({"type":"text_delta","payload":{"text":"The answer."}})",
                R"({"type":"result","payload":{}})",
                R"({"type":"generation_metadata","payload":{"generation_id":"gen-1","model_id":"model-a",)"
                R"("model_display_name":"Model A","model_revision":"rev-3","runtime_provider_id":"runner",)"
                R"("backend":"gpu","response_style":"balanced","thinking_enabled":true,"used_tools":["search"],)"
                R"("output_tokens":42,"time_to_first_token_ms":350,"tokens_per_second":12.5,"generated_at":1234,)"
                R"("stopped_early":false,"finish_reason":"max_tokens","backfilled":true,"session_id":"session-9",)"
                R"("system_prompt_version":"v7","agent_stop_reason":"end_turn","offered_tools":["search","weather"],)"
                R"("authored_tools":["note"],"executed_tools":["search"],"failed_tools":["weather"],)"
                R"("rejected_tools":[]}})",
            }));
}

TEST(AgentReply, MetadataLeavesOutAbsentMembersAndStoresOnlySanitizedDiagnostics) {
  // Sets four strings and leaves the rest at their defaults. Unset members such as backend vanish
  // from the JSON, while others are written with their default: generated_at 0, empty lists,
  // finish_reason completed.
  model::GenerationMetadata bare;
  bare.generationId = "g";
  bare.modelId = "m";
  bare.modelDisplayName = "M";
  bare.responseStyle = "precise";
  model::ChatMessage message = reply({});
  message.generationMetadata = bare;
  // Without blocks or text the events are just result and metadata, so back() is the metadata.
  EXPECT_EQ(envelopes(agentMessageEntities("c", message, kNow).second).back(),
            R"({"type":"generation_metadata","payload":{"generation_id":"g","model_id":"m","model_display_name":"M",)"
            R"("response_style":"precise","thinking_enabled":false,"used_tools":[],"generated_at":0,)"
            R"("stopped_early":false,"finish_reason":"completed","backfilled":false,"session_id":"",)"
            R"("system_prompt_version":"","offered_tools":[],"authored_tools":[],"executed_tools":[],)"
            R"("failed_tools":[],"rejected_tools":[]}})");

  const std::string raw = R"({"mode":"local","prompt":"the user's secret text"})";
  const auto sanitized = model::sanitizedRuntimeDiagnostics(raw);
  ASSERT_TRUE(sanitized);
  message.generationMetadata->runtimeDiagnostics = raw;
  const auto row = toEventRow(agentMessageEntities("c", message, kNow).second.back());
  // Compared with the sanitizer's own output, so this test checks that the mapper applies it and
  // does not repeat its rules.
  EXPECT_EQ(row.payload["runtime_diagnostics"], *sanitized);
  EXPECT_EQ(textOf(agentMessageEntities("c", message, kNow).second.back().payload).find("secret"), std::string::npos);
}

TEST(AgentReply, MessageIdDropsOnePrefixAndReplacesABlankRest) {
  struct Case {
    std::string rowId;
    std::optional<std::string> stored;  // absent: a fresh id
  };
  // Only one prefix comes off: "agent-agent-x" keeps its second. A rest that is empty or just
  // spaces and tabs counts as blank, and so does an empty id without the prefix.
  for (const auto& c : std::vector<Case>{{"agent-abc", "abc"},
                                         {"agent-agent-x", "agent-x"},
                                         {"plain-id", "plain-id"},
                                         {"agent-", std::nullopt},
                                         {"agent- \t", std::nullopt},
                                         {"", std::nullopt}}) {
    const auto first = agentMessageEntities("c", reply({}, "", c.rowId), kNow).first.id;
    if (c.stored) {
      EXPECT_EQ(first, *c.stored) << c.rowId;
    } else {
      EXPECT_EQ(first, model::canonicalUuid(first)) << c.rowId;
      // A second call with the same input has to give another id, which rules out one derived from
      // the row id.
      EXPECT_NE(first, agentMessageEntities("c", reply({}, "", c.rowId), kNow).first.id) << "drawn afresh";
    }
  }
}

TEST(AgentReply, MessageTextStandsInWhenNoBlockIsKept) {
  struct Case {
    std::vector<model::ContentBlock> blocks;
    std::string text;
    std::vector<std::string> expected;
  };
  // The message text stands in when no block yields an event. A thinking block of spaces yields
  // none, so "Hello" is stored; a Processing block yields none either, but the text block beside
  // it does, so "ignored" is not stored. In the last case the kept thinking block has no duration,
  // and its stop event has an empty payload.
  const std::vector<Case> cases = {
      {{}, "Hello", {R"({"type":"text_delta","payload":{"text":"Hello"}})", R"({"type":"result","payload":{}})"}},
      {{}, "", {R"({"type":"result","payload":{}})"}},
      {{block::Thinking{"   ", false, std::nullopt}},
       "Hello",
       {R"({"type":"text_delta","payload":{"text":"Hello"}})", R"({"type":"result","payload":{}})"}},
      {{block::Processing{}, block::Text{"Hi", true}},
       "ignored",
       {R"({"type":"text_delta","payload":{"text":"Hi"}})", R"({"type":"result","payload":{}})"}},
      {{block::Thinking{"Checking sources", false, std::nullopt}},
       "",
       {R"({"type":"thinking_start","payload":{}})", R"({"type":"thinking_delta","payload":{"text":"Checking sources"}})",
        R"({"type":"thinking_stop","payload":{}})", R"({"type":"result","payload":{}})"}},
  };
  for (const auto& c : cases) EXPECT_EQ(envelopes(agentMessageEntities("c", reply(c.blocks, c.text), kNow).second), c.expected);
}

TEST(AgentReply, ToolUsesAndTheirStatus) {
  // No result yet, so only the start event is stored.
  block::ToolUse bare{"t1", "search", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      model::ToolUseStatus::IN_PROGRESS};
  // A summary becomes an event of its own between start and result, and the failed status shows as
  // is_error on the result; a completed use leaves that member out.
  block::ToolUse failed{"t2", "weather", "Looking up", "no data", std::nullopt, "src",
                        model::ToolUseStatus::FAILED};
  block::ToolUse completed{"t3", "search", std::nullopt, "ok", std::nullopt, std::nullopt,
                           model::ToolUseStatus::COMPLETED};
  EXPECT_EQ(envelopes(agentMessageEntities("c", reply({bare, failed, completed}), kNow).second),
            (std::vector<std::string>{
                R"({"type":"tool_use_start","payload":{"name":"search","id":"t1"}})",
                R"({"type":"tool_use_start","payload":{"name":"weather","id":"t2"}})",
                R"({"type":"tool_use_summary","payload":{"summary":"Looking up","tool_use_id":"t2"}})",
                R"({"type":"tool_result","payload":{"tool_use_id":"t2","content":"no data","grounding":"src",)"
                R"("is_error":true}})",
                R"({"type":"tool_use_start","payload":{"name":"search","id":"t3"}})",
                R"({"type":"tool_result","payload":{"tool_use_id":"t3","content":"ok"}})",
                R"({"type":"result","payload":{}})",
            }));
}

TEST(AgentReply, LongGroundingsTravelAsDeltas) {
  // Exactly at the limit, so the grounding still travels inside tool_result.
  const std::string limit(48'000, 'g');
  block::ToolUse inside{"t1", "search", std::nullopt, "r", std::nullopt, limit, model::ToolUseStatus::COMPLETED};
  const auto kept = agentMessageEntities("c", reply({inside}), kNow).second;
  EXPECT_EQ(types(kept), (std::vector<std::string>{"tool_use_start", "tool_result", "result"}));
  EXPECT_EQ(toEventRow(kept[1]).payload["grounding"], limit);

  block::ToolUse longer = inside;
  // Twice the limit plus one: 96,001 splits into 48,000, 48,000 and 1, the smallest length that
  // needs three deltas.
  longer.grounding = std::string(96'001, 'g');
  const auto split = agentMessageEntities("c", reply({longer}), kNow).second;
  EXPECT_EQ(types(split), (std::vector<std::string>{"tool_use_start", "tool_result", "tool_result_grounding_delta",
                                                    "tool_result_grounding_delta", "tool_result_grounding_delta",
                                                    "result"}));
  // Once split, the grounding is left out of tool_result and found only in the deltas.
  EXPECT_FALSE(toEventRow(split[1]).payload.contains("grounding"));
  std::vector<std::size_t> sizes;
  // Indices 2 to 4 are the deltas; 0 and 1 are start and result, and 5 closes the reply. Each
  // delta names its tool use, which ties it to the result.
  for (std::size_t i = 2; i < 5; ++i) {
    const auto payload = toEventRow(split[i]).payload;
    EXPECT_EQ(payload["tool_use_id"], "t1");
    sizes.push_back(platform::utf16Length(payload["text"].get<std::string>()));
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{48'000, 48'000, 1}));
  // Deltas take positions and time stamps like other events, so the closing result moves to 5.
  EXPECT_EQ(split[5].position, 5);
  EXPECT_EQ(split[5].createdAt, kNow + 5);

  block::ToolUse noResult = inside;
  // With no result there is no tool_result event to carry the 48,000 characters inline.
  noResult.result.reset();
  EXPECT_EQ(types(agentMessageEntities("c", reply({noResult}), kNow).second),
            (std::vector<std::string>{"tool_use_start", "result"}))
      << "a short grounding without a result is not stored";
  // One over the limit makes two deltas, 48,000 and 1, and these need no tool_result before them.
  noResult.grounding = std::string(48'001, 'g');
  EXPECT_EQ(types(agentMessageEntities("c", reply({noResult}), kNow).second),
            (std::vector<std::string>{"tool_use_start", "tool_result_grounding_delta", "tool_result_grounding_delta",
                                      "result"}))
      << "a long one still is";
}

TEST(AgentReply, RatingAndReportFollowTheMetadata) {
  model::ChatMessage message = reply({}, "Hi");
  message.generationMetadata = fullMetadata();
  message.humanRating = model::HumanRating{model::HumanRatingValue::DOWN, 777};
  // The note is absent here, so the first expected report has no note member; it is set further
  // down and then appears between reason and submitted_at.
  message.responseReport =
      model::ResponseReport{model::ResponseReportReason::DID_NOT_FOLLOW_REQUEST, std::nullopt, 888, "R-1", "https://r/1"};
  auto events = agentMessageEntities("c", message, kNow).second;
  EXPECT_EQ(types(events), (std::vector<std::string>{"text_delta", "result", "generation_metadata", "human_rating",
                                                     "response_report"}));
  EXPECT_EQ(textOf(events[3].payload), R"({"type":"human_rating","payload":{"value":"down","rated_at":777}})");
  EXPECT_EQ(textOf(events[4].payload),
            R"({"type":"response_report","payload":{"reason":"did_not_follow_request","submitted_at":888,)"
            R"("identifier":"R-1","url":"https://r/1"}})");

  // Without metadata the report is still written and still comes last.
  message.generationMetadata.reset();
  message.responseReport->note = "wrong city";
  events = agentMessageEntities("c", message, kNow).second;
  EXPECT_EQ(textOf(events.back().payload),
            R"({"type":"response_report","payload":{"reason":"did_not_follow_request","note":"wrong city",)"
            R"("submitted_at":888,"identifier":"R-1","url":"https://r/1"}})");
}

}  // namespace
}  // namespace vorla::persistence::mapper::agent_message_entities_test
