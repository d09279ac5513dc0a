// The display state's records, the send failure, personal use and the reply metrics.
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/chat/hosted_reply_metrics.hpp"

namespace vorla::chat::chat_records_test {
namespace {

using model::content_block::Text;
using model::content_block::ToolUse;

// Builds a tool call for the tests. Leaving out the connectors gives a call with no presentation
// at all, which is a different case from a presentation whose connector list is empty.
ToolUse tool(std::string name, model::ToolUseStatus status = model::ToolUseStatus::COMPLETED,
             std::optional<std::vector<std::string>> connectors = std::nullopt) {
  // Braced initialisers are evaluated left to right, so "id-" + name reads the name before the
  // next element moves it away. Swapping the two would build the id from a moved-from string.
  ToolUse use{"id-" + name, std::move(name), std::nullopt, std::nullopt, std::nullopt, std::nullopt, status};
  if (connectors) {
    model::ToolPresentation presentation;
    // The list is made present before the loop, so it exists even when no connector is added, and
    // the pushes below have something to dereference.
    presentation.connectors.emplace();
    for (const auto& c : *connectors) presentation.connectors->push_back({c, c, "", std::nullopt, {}});
    use.presentation = presentation;
  }
  return use;
}

// The empty state pins the exact text form, field order included. The filled state then shows that
// the review and the recovery appear as placeholders while the other fields are printed.
TEST(ChatDisplayStateTest, TextFormRedactsReviewAndRecovery) {
  ChatDisplayState empty;
  EXPECT_FALSE(empty.isShared());
  EXPECT_EQ(empty.toText(),
            "ChatDisplayState(conversationId=null, messages=[], streamState=null, sharedReview=null, "
            "commandRecovery=null, familyId=null, returnedDraft=null, isReplyToOtherMember=false)");

  ChatDisplayState state;
  state.conversationId = "conv";
  state.familyId = "fam";
  state.sharedReview = SharedReplyReview("conv", "secret-turn", "author", 3, "private draft", "abc", {Text{"x", false}},
                                         false, false);
  state.commandRecovery = ChatCommandRecovery{"conv", "secret-command", ChatCommandAction::SEND, "typed text", "turn"};
  const std::string text = state.toText();
  EXPECT_TRUE(state.isShared());
  EXPECT_NE(text.find("sharedReview=SharedReplyReview(REDACTED), commandRecovery=ChatCommandRecovery(REDACTED)"),
            std::string::npos);
  // Each string sits in a field of the review or the recovery, so finding one here would mean that
  // a draft, a typed message or an id had reached the state's text.
  for (const char* secret : {"private draft", "secret-turn", "secret-command", "typed text"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  // The records redact themselves, so printing one on its own reveals no more than printing the
  // whole state.
  EXPECT_EQ(platform::toText(*state.sharedReview), "SharedReplyReview(REDACTED)");
  EXPECT_EQ(platform::toText(*state.commandRecovery), "ChatCommandRecovery(REDACTED)");
}

// Approval needs both the text and its digest, unless content was excluded, in which case it is
// allowed without them. Accepting is stricter: the exclusion that permits approval rules it out.
// So text "t" with digest "d" gives both, the same pair with excluded content gives approval
// alone, and text without a digest gives neither.
TEST(SharedReplyReviewTest, ApprovalNeedsTheDraftAndItsDigestUnlessContentWasExcluded) {
  const struct {
    std::optional<std::string> text;
    std::optional<std::string> sha;
    bool excluded;
    bool canApprove;
    bool canAccept;
  } cases[] = {
      {"t", "d", false, true, true},
      {std::nullopt, std::nullopt, true, true, false},
      {"t", std::nullopt, false, false, false},
      {"t", "d", true, true, false},
  };
  for (const auto& c : cases) {
    const SharedReplyReview review("c", "t", "a", 1, c.text, c.sha, {}, false, c.excluded);
    EXPECT_EQ(review.canApprove(), c.canApprove);
    EXPECT_EQ(review.canAccept(), c.canAccept);
  }
  const SharedReplyReview one("c", "t", "a", 1, "x", "d", {tool("github_search", model::ToolUseStatus::COMPLETED, {{"GitHub"}})},
                              false, false);
  EXPECT_EQ(one.personal().apps, std::vector<std::string>{"GitHub"});
  // The personal-use summary must follow the copy's own blocks. Were it carried over from the
  // source, the copy would still report GitHub after its blocks were emptied.
  const auto changed = one.copy([](SharedReplyReview& r) { r.contentBlocks = {}; });
  EXPECT_TRUE(changed.personal().isNone());
  EXPECT_NE(changed, one);
  // A copy with no edits equals its source, and changing the revision from 1 to 2 is enough to
  // make them differ.
  EXPECT_EQ(one.copy([](SharedReplyReview&) {}), one);
  EXPECT_NE(one.copy([](SharedReplyReview& r) { r.revision = 2; }), one);
}

// The first argument is what canRetryAsNew returns; every other detail is optional and reads as
// false or absent when not given.
TEST(ChatSendExceptionTest, DefaultsAndMessage) {
  const ChatSendException plain(true);
  EXPECT_STREQ(plain.what(), "Message delivery could not be confirmed");
  EXPECT_TRUE(plain.canRetryAsNew());
  EXPECT_FALSE(plain.hostChanged() || plain.notConnected() || plain.hostBusy() || plain.replyRunning());
  EXPECT_EQ(plain.listGate(), std::nullopt);
  EXPECT_EQ(plain.releaseGate(), std::nullopt);
  EXPECT_EQ(plain.attachmentProblem(), std::nullopt);

  // Designated initialisers set two details and leave the rest at their defaults. The message
  // stays the general one, so callers have to read the flags to learn the cause.
  const ChatSendException busy(false, {.hostBusy = true, .attachmentProblem = runner::RunnerAttachmentProblem::TOO_MANY});
  EXPECT_STREQ(busy.what(), "Message delivery could not be confirmed");
  EXPECT_TRUE(busy.hostBusy());
  EXPECT_EQ(busy.attachmentProblem(), runner::RunnerAttachmentProblem::TOO_MANY);
}

TEST(PersonalUseTest, SummarisesTheToolsAReplyUsed) {
  using S = model::ToolUseStatus;
  // Expected values list the apps, then unnamedApp, location and locationUnavailable. An
  // unfinished get_location counts as unavailable, but one completed call is enough to turn that
  // into an obtained location. Connector names are gathered once each in order of first use: Mail,
  // then Mail and Drive, gives [Mail, Drive]. An app call that names no connector sets unnamedApp,
  // while web_search and get_weather leave no trace.
  const struct {
    const char* name;
    std::vector<model::ContentBlock> blocks;
    PersonalUse expected;
  } cases[] = {
      {"runner tools only", {tool("web_search"), tool("get_weather"), Text{"hi", false}}, {}},
      {"location pending", {tool("get_location", S::IN_PROGRESS)}, {{}, false, false, true}},
      {"location obtained once", {tool("get_location", S::IN_PROGRESS), tool("get_location")}, {{}, false, true, false}},
      {"one app twice", {tool("mail_read", S::COMPLETED, {{"Mail"}}), tool("mail_send", S::COMPLETED, {{"Mail", "Drive"}})},
       {{"Mail", "Drive"}, false, false, false}},
      {"app without presentation", {tool("calendar_read")}, {{}, true, false, false}},
      {"app with no connectors", {tool("calendar_read", S::COMPLETED, {{}})}, {{}, true, false, false}},
  };
  for (const auto& c : cases) {
    const auto use = PersonalUse::of(c.blocks);
    EXPECT_EQ(use, c.expected) << c.name << ": " << platform::toText(use);
  }
  EXPECT_EQ(platform::toText(PersonalUse{{"Mail"}, true, false, false}),
            "PersonalUse(apps=[Mail], unnamedApp=true, location=false, locationUnavailable=false)");
}

// With six actions and RETRY at 5, a new or reordered action changes these numbers and has to be
// reflected here.
TEST(RecordsTest, EnumerationsAndShownRevision) {
  EXPECT_EQ(allChatCommandActions().size(), 6u);
  EXPECT_EQ(static_cast<int>(ChatCommandAction::RETRY), 5);
  EXPECT_EQ(platform::toText(allSharedReplyActions()), "[ACCEPT, DENY, CANCEL]");
  EXPECT_EQ(platform::toText(ShownRevision{"c", 7}), "ShownRevision(conversationId=c, revision=7)");
  // Equal values must hash alike, or lookups in unordered containers would miss them.
  EXPECT_EQ(std::hash<ShownRevision>()({"c", 7}), std::hash<ShownRevision>()({"c", 7}));
  EXPECT_EQ(platform::toText(UnreadHistory(unread_history::Offline{})), "Offline");
  EXPECT_EQ(platform::toText(UnreadHistory(unread_history::Failed{})), "Failed");
}

TEST(HostedReplyMetricsTest, DerivesFiguresFromTheStages) {
  using Stages = std::vector<std::pair<std::string, std::int64_t>>;
  // The prompt used 40 tokens, 8 of them cached, and the completion 500; every speed below is
  // worked out from those 500.
  const runner::RunnerUsage usage{1, 40, 500, 8};
  // Generation time sums the span from each first byte to the end of its attempt. One call gives
  // 1100 - 100 = 1000 ms, so 500 tokens in one second. With a retry it is (400 - 100) + (900 -
  // 500) = 700 ms, counted as one call and one retried attempt. Dropped stages make the counts
  // unknowable, so they stay absent, though the first byte is still reported. An open call or an
  // end before its start leaves the time absent; a time of 0 is kept but gives no speed.
  const struct {
    const char* name;
    Stages stages;
    std::optional<std::int64_t> firstByte;
    std::optional<std::int32_t> calls;
    std::optional<std::int32_t> retried;
    std::optional<std::int64_t> generation;
    std::optional<double> perSecond;
  } cases[] = {
      {"one call", {{"first_byte", 100}, {"attempt_ok", 1100}}, 100, 1, 0, 1000, 500.0},
      {"a retried attempt",
       {{"first_byte", 100}, {"attempt_x", 400}, {"first_byte", 500}, {"attempt_ok", 900}}, 100, 1, 1, 700, 500.0 / 0.7},
      {"stages dropped", {{"first_byte", 100}, {"stages_dropped", 200}, {"attempt_ok", 1100}}, 100, {}, {}, {}, {}},
      {"a call in flight", {{"first_byte", 100}, {"attempt_ok", 300}, {"first_byte", 400}}, 100, 2, 0, {}, {}},
      {"no generation time", {{"first_byte", 100}, {"attempt_ok", 100}}, 100, 1, 0, 0, {}},
      {"an attempt before its first byte", {{"first_byte", 500}, {"attempt_ok", 400}}, 500, 1, 0, {}, {}},
  };
  for (const auto& c : cases) {
    const auto m = HostedReplyMetrics::derive("turn", 5, 9, runner::RunnerTiming{c.stages, usage});
    EXPECT_EQ(m.providerFirstByteMs, c.firstByte) << c.name;
    EXPECT_EQ(m.modelCalls, c.calls) << c.name;
    EXPECT_EQ(m.retriedAttempts, c.retried) << c.name;
    EXPECT_EQ(m.generationMs, c.generation) << c.name;
    // Doubles are compared exactly here, which is why the retry case writes its figure as the
    // division 500.0 / 0.7 instead of a rounded decimal.
    EXPECT_EQ(m.tokensPerSecond, c.perSecond) << c.name;
    // The tokens come from the usage whatever the stages say.
    EXPECT_EQ(m.completionTokens, 500) << c.name;
    EXPECT_EQ(m.promptTokens, 40) << c.name;
    EXPECT_EQ(m.cachedPromptTokens, 8) << c.name;
  }
  // Without timing, just the turn id and the two given times are filled; the remaining figures
  // keep their defaults.
  EXPECT_EQ(HostedReplyMetrics::derive("t", 1, 2, std::nullopt), (HostedReplyMetrics{"t", 1, 2}));
  EXPECT_EQ(platform::toText(HostedReplyMetrics::derive("t", 1, 2, runner::RunnerTiming{{{"first_byte", 100}, {"attempt_ok", 1100}}, usage})),
            "HostedReplyMetrics(turnId=t, firstTextMs=1, totalMs=2, providerFirstByteMs=100, modelCalls=1, "
            "retriedAttempts=0, generationMs=1000, promptTokens=40, completionTokens=500, cachedPromptTokens=8, "
            "tokensPerSecond=500.0)");
}

}  // namespace
}  // namespace vorla::chat::chat_records_test
