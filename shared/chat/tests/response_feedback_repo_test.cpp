/*
 * Drives a ResponseFeedbackRepo over one open conversation held in memory and checks what each
 * call leaves behind. A rating or report goes in through the repo, changes the matching row of
 * `chat`, raises its `saves` counter and adds events to `analytics`, so the tests read their
 * results from those two objects. The repo gets its time from a clock set by hand, which makes the
 * stored times exact. Reports build on ratings: a report context exists only after the reply was
 * rated DOWN.
 */
#include "shared/chat/feedback/response_feedback_repo.hpp"

#include <gtest/gtest.h>

#include "shared/chat/tests/feedback_test_support.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::chat::response_feedback_repo_test {
namespace {

using model::ChatMessage;
using model::HumanRatingValue;
using model::ResponseReportReason;
using testing_support::OpenConversation;

const std::string kConversation = "conversation-1";

ChatMessage question() {
  ChatMessage row;
  row.id = "human-1";
  row.senderName = "You";
  row.text = "What is the capital of Australia?";
  row.timestamp = 1'000;
  row.isCurrentUser = true;
  return row;
}

// The blocks name web_search twice and notes once, while the facts list web_search alone. This
// difference shows where a tool list came from: one entry means it was taken from the facts, two
// means it was gathered from the blocks.
ChatMessage answer(bool withFacts) {
  ChatMessage row;
  row.id = "agent-1";
  row.senderName = "Vorla";
  row.text = "Canberra.";
  row.timestamp = 2'000;
  row.contentBlocks = {model::content_block::ToolUse{"t1", "web_search"}, model::content_block::Text{"Canberra.", false},
                       model::content_block::ToolUse{"t2", "web_search"}, model::content_block::ToolUse{"t3", "notes"}};
  if (withFacts) {
    model::GenerationMetadata facts;
    facts.generationId = "gen-1";
    facts.sessionId = "session-1";
    facts.modelId = "model-a";
    facts.modelDisplayName = "Model A";
    facts.modelRevision = "r7";
    facts.responseStyle = "precise";
    facts.usedTools = {"web_search"};
    facts.systemPromptVersion = "chat-system-v2";
    row.generationMetadata = facts;
  }
  return row;
}

// Holds one question, one answer with facts and a trace for that answer. A test that needs a reply
// without facts replaces `chat->rows` before its first call.
class ResponseFeedbackRepoTest : public ::testing::Test {
 protected:
  ResponseFeedbackRepoTest() {
    chat->conversationId = kConversation;
    chat->rows = {question(), answer(true)};
    chat->traces["agent-1"] = "{\"step\":1}\n";
    // The current setting is creative while the answer's own facts say precise, so a style filled
    // in from the settings can be told from one recorded with the reply.
    settings->settings.responseStyle = model::ResponseStyle::CREATIVE;
    settings->settings.thinkingEnabled = true;
    // 5'000 lies after both row timestamps (1'000 and 2'000), so a rating stamped with the reply's
    // time would not match.
    clock.set(platform::Instant{platform::Millis{5'000}});
  }

  std::vector<std::string> eventNames() {
    std::vector<std::string> names;
    for (const auto& [name, properties] : analytics->events()) names.push_back(name);
    return names;
  }

  std::shared_ptr<OpenConversation> chat = std::make_shared<OpenConversation>();
  // Kept apart from `chat` so that a test can take the chat repository away by setting this to
  // null and still inspect the rows and counters through `chat`.
  std::shared_ptr<IChatRepo> hosted = chat;
  std::shared_ptr<testing_support::FixedSettings> settings = std::make_shared<testing_support::FixedSettings>();
  std::shared_ptr<testing_support::RecordingAnalytics> analytics =
      std::make_shared<testing_support::RecordingAnalytics>();
  platform::ManualWallClock clock;
  // Declared last because members are built in declaration order and this one takes the settings,
  // analytics and clock above it. The lambda reads `hosted` when it is called, so a later change
  // to that pointer reaches the repo.
  ResponseFeedbackRepo repo{settings, analytics, [this] { return hosted; }, nullptr, clock};
};

TEST_F(ResponseFeedbackRepoTest, RatingSavesOnceAndSendsTheGenerationEvents) {
  repo.rate(kConversation, "agent-1", HumanRatingValue::UP);
  repo.rate(kConversation, "agent-1", HumanRatingValue::UP);  // the same value again: nothing
  EXPECT_EQ(chat->saves, 1);
  EXPECT_EQ(chat->row("agent-1").humanRating, (model::HumanRating{HumanRatingValue::UP, 5'000}));
  // Two events after two calls: the first call sent both, and the repeated value neither saved nor
  // sent.
  ASSERT_EQ(eventNames(), (std::vector<std::string>{"local_response_rated", "$ai_metric"}));

  auto rated = analytics->events()[0].second;
  std::vector<std::string> keys;
  for (const auto& [key, value] : rated.items()) keys.push_back(key);
  // The comparison covers order as well as presence, so adding, dropping or moving a property in
  // the rated event fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"local_generation_id", "$ai_trace_id", "$ai_generation_id",
                                            "local_session_id", "local_model_id", "local_model_display_name",
                                            "local_model_revision", "response_style", "thinking_enabled",
                                            "tool_names", "tool_count", "had_web_tool",
                                            "generation_metadata_backfilled", "system_prompt_version",
                                            "telemetry_schema_version", "rating"}));
  EXPECT_EQ(rated["local_model_revision"], "r7");
  EXPECT_EQ(rated["had_web_tool"], true);
  // The count follows the facts' single web_search entry, not the three tool blocks of the row.
  EXPECT_EQ(rated["tool_count"], 1);
  EXPECT_EQ(rated["telemetry_schema_version"], 1);
  EXPECT_EQ(rated["rating"], "up");
  auto metric = analytics->events()[1].second;
  EXPECT_EQ(metric["$ai_metric_name"], "human_rating");
  EXPECT_EQ(metric["$ai_metric_value"], 1);
  EXPECT_EQ(metric["$ai_span_id"], "gen-1");
  EXPECT_EQ(metric["rating"], "up");

  // Moving the clock on shows that a changed rating gets a new time: 5'000 becomes 9'000.
  clock.set(platform::Instant{platform::Millis{9'000}});
  repo.rate(kConversation, "agent-1", HumanRatingValue::DOWN);
  EXPECT_EQ(chat->row("agent-1").humanRating, (model::HumanRating{HumanRatingValue::DOWN, 9'000}));
  EXPECT_EQ(analytics->events().back().first, "$ai_metric");
  // The metric turns the rating into a number, 1 for UP and 0 for DOWN.
  EXPECT_EQ(analytics->events().back().second["$ai_metric_value"], 0);
}

TEST_F(ResponseFeedbackRepoTest, AReplyWithoutFactsIsSavedBackfilled) {
  chat->rows = {question(), answer(false)};
  repo.rate(kConversation, "agent-1", HumanRatingValue::DOWN);
  const auto& facts = chat->row("agent-1").generationMetadata;
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->modelId, "unknown");
  EXPECT_EQ(facts->modelDisplayName, "Unknown model");
  EXPECT_EQ(facts->systemPromptVersion, "chat-system-v1");
  EXPECT_TRUE(facts->backfilled);
  EXPECT_TRUE(model::isInCanonicalForm(facts->generationId));
  // With no recorded session to name, the backfilled facts use the new generation id for the
  // session too.
  EXPECT_EQ(facts->sessionId, facts->generationId);
  EXPECT_EQ(facts->responseStyle, "creative");
  EXPECT_TRUE(facts->thinkingEnabled);
  EXPECT_EQ(facts->usedTools, (std::vector<std::string>{"web_search", "notes"}));  // once each, in order
  // The time comes from the row's timestamp, not from the clock, which stands at 5'000 when the
  // rating is made.
  EXPECT_EQ(facts->generatedAt, 2'000);
  EXPECT_EQ(facts->finishReason, model::GenerationFinishReason::COMPLETED);

  auto rated = analytics->events()[0].second;
  EXPECT_EQ(rated["generation_metadata_backfilled"], true);
  // Values that the backfill cannot know are left out of the event altogether instead of being
  // sent as null or empty.
  for (const char* absent : {"local_model_revision", "runtime_provider_id", "inference_backend"})
    EXPECT_FALSE(rated.contains(absent)) << absent;
  EXPECT_EQ(rated["had_web_tool"], true);  // "notes" names no built-in tool and counts as false

  // An empty generation id gets a fresh one, which the metric names.
  auto emptyId = answer(true);
  emptyId.generationMetadata->generationId = "";
  chat->rows = {question(), emptyId};
  repo.rate(kConversation, "agent-1", HumanRatingValue::UP);
  auto fresh = chat->row("agent-1").generationMetadata->generationId;
  EXPECT_TRUE(model::isInCanonicalForm(fresh));
  EXPECT_EQ(analytics->events().back().second["$ai_span_id"], fresh);
}

TEST_F(ResponseFeedbackRepoTest, AnUnreachableReplyFailsAndNothingHappens) {
  // Catches by hand because the message text matters as well as the type. ADD_FAILURE runs only if
  // rate returns normally.
  auto expectUnavailable = [&](const std::string& conversation, const std::string& message) {
    try {
      repo.rate(conversation, message, HumanRatingValue::UP);
      ADD_FAILURE() << "rated " << conversation << " " << message;
    } catch (const ResponseUnavailableException& e) {
      EXPECT_STREQ(e.what(), "This response is no longer available.");
    }
  };
  expectUnavailable("conversation-2", "agent-1");  // not the open conversation
  expectUnavailable(kConversation, "agent-9");
  hosted = nullptr;  // no chat repository at all
  EXPECT_EQ(repo.getMessage(kConversation, "agent-1"), std::nullopt);
  expectUnavailable(kConversation, "agent-1");
  EXPECT_THROW(repo.markResponseReported(model::ResponseReportContext{kConversation, "agent-1"},
                                         ResponseReportReason::OTHER, std::nullopt, "id", "url"),
               ResponseUnavailableException);
  // Checked after all the failed calls together: none of them may send an event or save, even when
  // the conversation is open and just the message id is unknown.
  EXPECT_TRUE(analytics->events().empty());
  EXPECT_EQ(chat->saves, 0);
}

TEST_F(ResponseFeedbackRepoTest, OnlyAThumbsDownReplyCanBeReported) {
  EXPECT_EQ(repo.responseReportContext(kConversation, "agent-1"), std::nullopt);  // unrated
  repo.rate(kConversation, "agent-1", HumanRatingValue::UP);
  EXPECT_EQ(repo.responseReportContext(kConversation, "agent-1"), std::nullopt);
  repo.rate(kConversation, "agent-1", HumanRatingValue::DOWN);
  // The context gathers the prompt from the question row, the response, rating and facts from the
  // answer row, and the trace stored under the answer's id.
  auto context = repo.responseReportContext(kConversation, "agent-1");
  ASSERT_TRUE(context);
  EXPECT_EQ(context->prompt, "What is the capital of Australia?");
  EXPECT_EQ(context->response, "Canberra.");
  EXPECT_EQ(context->rating, HumanRatingValue::DOWN);
  EXPECT_EQ(context->generationMetadata, chat->row("agent-1").generationMetadata);
  EXPECT_EQ(context->generationTraceJsonl, "{\"step\":1}\n");
  EXPECT_EQ(repo.responseReportContext(kConversation, "human-1"), std::nullopt);
}

TEST_F(ResponseFeedbackRepoTest, AReplyIsMarkedReportedOnce) {
  repo.rate(kConversation, "agent-1", HumanRatingValue::DOWN);
  auto context = *repo.responseReportContext(kConversation, "agent-1");
  // The rating was made at 5'000, so the 7'000 expected below can only be the time of the report.
  clock.set(platform::Instant{platform::Millis{7'000}});
  // A note of nothing but blanks counts as no note: it is stored as nullopt and sent as had_note
  // false.
  repo.markResponseReported(context, ResponseReportReason::OUTDATED, "   ", "feedback-1", "https://f.example/1");
  EXPECT_EQ(chat->row("agent-1").responseReport,
            (model::ResponseReport{ResponseReportReason::OUTDATED, std::nullopt, 7'000, "feedback-1",
                                   "https://f.example/1"}));
  auto reported = analytics->events().back();
  EXPECT_EQ(reported.first, "local_response_reported");
  EXPECT_EQ(reported.second["reason"], "outdated");
  EXPECT_EQ(reported.second["had_note"], false);

  // Snapshots taken after the first report. The second call differs in reason, note, id and
  // address, so any trace of it would show in the counters or in the stored identifier.
  auto saves = chat->saves;
  auto events = analytics->events().size();
  repo.markResponseReported(context, ResponseReportReason::OTHER, "Later", "feedback-2", "https://f.example/2");
  EXPECT_EQ(chat->saves, saves);
  EXPECT_EQ(analytics->events().size(), events);
  EXPECT_EQ(chat->row("agent-1").responseReport->identifier, "feedback-1");
}

}  // namespace
}  // namespace vorla::chat::response_feedback_repo_test
