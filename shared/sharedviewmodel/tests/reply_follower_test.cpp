/*
 * Exercises the follower that merges the repository's display states into the chat on screen. A
 * test puts local state into the shared ShownChat, usually an echo of a sent message, passes a
 * display state to observe() and reads the rows and the responding flag straight afterwards. The
 * sent ids are shared with the follower too, which removes an id once its row has arrived.
 * Successive observe() calls on one follower matter, because it compares what it is given with the
 * stream, review and rows it saw before.
 */
#include "shared/sharedviewmodel/chat/reply_follower.hpp"

#include <gtest/gtest.h>

#include <boost/describe/enum_to_string.hpp>

#include <cctype>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shared/sharedviewmodel/chat/turn_warmup.hpp"
#include "shared/sharedviewmodel/chat/watched_reply_telemetry.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"

namespace vorla::sharedviewmodel::reply_follower_test {
namespace {

using testing::FakeChatRepo;

// Stores each event as its name, followed by a space and the properties as compact JSON if there
// are some. Whole event sequences can then be compared as plain strings, order included.
class RecordingAnalytics final : public lumar::IAnalyticsService {
 public:
  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) override {
    std::lock_guard lock(mutex_);
    events_.push_back(name + (params ? " " + params->dump() : ""));
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  // Mutable because events() is const and still has to lock; it returns a copy, so a caller reads
  // without the lock.
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

model::ChatMessage row(const std::string& id, const std::string& text, std::int64_t timestamp,
                       const std::string& sender = "Vorla") {
  model::ChatMessage message;
  message.id = id;
  message.text = text;
  message.timestamp = timestamp;
  message.senderName = sender;
  // The sender's name alone decides whose row it is: "You" marks the user's own message, and the
  // default stands for a reply.
  message.isCurrentUser = sender == "You";
  return message;
}

model::content_block::ToolUse toolUse(const std::string& name, model::ToolUseStatus status) {
  model::content_block::ToolUse use;
  // Derived from the tool's name, so two uses of the same tool in one message would share an id.
  use.toolUseId = name + "-use";
  use.toolName = name;
  use.status = status;
  return use;
}

// The conversation is the "c1" the fixture shows. Leaving out the stream means that no reply is
// streaming in this state.
chat::ChatDisplayState display(std::vector<model::ChatMessage> rows, std::optional<model::StreamState> stream = {}) {
  chat::ChatDisplayState d;
  d.conversationId = "c1";
  d.messages = std::move(rows);
  d.streamState = std::move(stream);
  return d;
}

// An unfinished reply "r1" by default, whose preview row gets the id "agent-r1". Another
// conversation can be passed to test a stream that doesn't belong to the chat shown.
model::StreamState streaming(bool complete = false, std::optional<std::string> conversation = "c1") {
  model::StreamState stream;
  stream.conversationId = std::move(conversation);
  stream.isComplete = complete;
  stream.replyId = "r1";
  stream.aggregateText = "partial";
  return stream;
}

class ReplyFollowerTest : public ::testing::Test {
 protected:
  // Two separate values say which conversation is shown: the id in the chat's state and
  // displayedConversationId. They agree here; some tests below make them differ on purpose.
  ReplyFollowerTest() {
    shown->state.set(shownState());
    shown->displayedConversationId.set("c1");
  }

  static ChatUiState shownState() {
    ChatUiState s;
    s.editRest().conversationId = "c1";
    return s;
  }

  // Does to the chat what a send does: appends the user's row and turns responding on. The
  // timestamp is fixed at 100, so tests place the repository's rows before, level with or after it
  // through their own timestamps.
  void echo(const std::string& id, const std::string& text, bool failed = false) {
    shown->state.update([&](ChatUiState s) {
      auto message = row(id, text, 100, "You");
      message.deliveryFailed = failed;
      s.editRest().messages = s.rest().messages.withAppended(message);
      s.editRest().isResponding = true;
      return s;
    });
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    // The copy is named so that it outlives the loop, which walks a list reached through it.
    const auto now = shown->state.value();
    for (const auto& m : now.rest().messages) out.push_back(m.id);
    return out;
  }

  std::shared_ptr<ShownChat> shown = std::make_shared<ShownChat>();
  platform::MutableStateStream<std::set<std::string>> sentIds{{}};
  std::shared_ptr<FakeChatRepo> chatRepo = std::make_shared<FakeChatRepo>();
  std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
  std::shared_ptr<WatchedReplyTelemetry> telemetry = std::make_shared<WatchedReplyTelemetry>(chatRepo, analytics);
  // Declared after the state, ids and telemetry it takes, since members are initialised in the
  // order of declaration. The null argument is the connector read; without a fifth argument this
  // follower can't ask whether a reply is active.
  ReplyFollower follower{shown, sentIds, telemetry, nullptr};
  // One that asks the repository whether a reply is still active.
  ReplyFollower asking{shown, sentIds, telemetry, nullptr, [repo = chatRepo] { return repo->replyActive.load(); }};
};

TEST_F(ReplyFollowerTest, LocalEchoStaysUntilTheRepositoryShowsItsTextFromYou) {
  echo("local-5", "hello");
  echo("local-6", "lost", true);
  follower.observe(display({row("a", "earlier", 50)}));
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "local-5", "local-6"}));
  follower.observe(display({row("a", "earlier", 50), row("m1", "hello", 100, "You"), row("m2", "lost", 100, "You")}));
  // m1 has the text of local-5 and comes from "You", so it replaces that echo. local-6 failed to
  // send and stays although m2 has the same text. All three have timestamp 100, so the
  // repository's rows come before the echo.
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "m1", "m2", "local-6"}));
}

TEST_F(ReplyFollowerTest, EchoWithARepositoryIdLeavesWhenItsRowArrives) {
  // Marks "s1" as an id the repository will use, so the echo is matched by id, and a display state
  // without that row doesn't remove it.
  sentIds.set({"s1"});
  echo("s1", "hi");
  follower.observe(display({}));
  EXPECT_EQ(ids(), std::vector<std::string>{"s1"});
  follower.observe(display({row("s1", "hi", 100, "You")}));
  EXPECT_EQ(ids(), std::vector<std::string>{"s1"});
  // The id is dropped once its row has arrived; from then on the repository's list alone decides
  // whether the row is shown.
  EXPECT_TRUE(sentIds.value().empty());
  EXPECT_TRUE(shown->state.value().rest().messages[0].senderName == "You");
}

TEST_F(ReplyFollowerTest, AnEchoSentWhileADisplayStateIsMergedStays) {
  // The send lands while the follower merges: after it has taken the sent ids, before it writes
  // the state (here from the connector read, which comes in between).
  bool sent = false;
  ReplyFollower racing{shown, sentIds, telemetry, [&] {
                         if (!sent) {
                           sent = true;
                           // The id is recorded before the echo appears, so the row can't be seen
                           // without the id that protects it.
                           sentIds.update([](std::set<std::string> ids) {
                             ids.insert("s1");
                             return ids;
                           });
                           echo("s1", "hi");
                         }
                         return std::vector<model::dto::Connector>{};
                       }};
  racing.observe(display({row("a", "earlier", 50)}));
  // The display state had no "s1" and the follower had read the ids before it was added, yet the
  // echo must survive the write.
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "s1"}));
  racing.observe(display({row("a", "earlier", 50), row("s1", "hi", 100, "You")}));
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "s1"}));
  EXPECT_TRUE(sentIds.value().empty());
}

TEST_F(ReplyFollowerTest, RepositoryRowsComeFirstOnEqualTimestampsAndThePreviewLast) {
  echo("local-1", "mine");
  follower.observe(display({row("x", "theirs", 100), row("late", "later", 900)}, streaming()));
  // x and local-1 are both at 100, so the repository's row goes first. The preview closes the list
  // whatever the timestamps are, here after a row at 900.
  EXPECT_EQ(ids(), (std::vector<std::string>{"x", "local-1", "late", "agent-r1"}));
  EXPECT_TRUE(shown->state.value().rest().isResponding);
}

TEST_F(ReplyFollowerTest, NoPreviewOnAnIdClashOrForAnotherConversationsStream) {
  // The preview row of reply "r1" is "agent-r1".
  follower.observe(display({row("agent-r1", "stored", 10)}, streaming()));
  // The stored row already has the id the preview would get; adding the preview would put the same
  // id in the list twice.
  EXPECT_EQ(ids(), std::vector<std::string>{"agent-r1"});
  follower.observe(display({}, streaming(false, "other")));
  EXPECT_TRUE(ids().empty());
  EXPECT_FALSE(shown->state.value().rest().isResponding);
}

TEST_F(ReplyFollowerTest, RespondingLastsFromTheSendUntilTheStreamCompletes) {
  echo("local-1", "question");
  // No stream yet isn't the end: the send turned responding on, and the reply may still be to
  // come.
  follower.observe(display({}));
  EXPECT_TRUE(shown->state.value().rest().isResponding);
  follower.observe(display({}, streaming()));
  EXPECT_TRUE(shown->state.value().rest().isResponding);
  follower.observe(display({}, streaming(true)));
  EXPECT_FALSE(shown->state.value().rest().isResponding);
}

// Display states are conflated: a short reply may stream and end between two of them.
TEST_F(ReplyFollowerTest, AReplyWhoseStreamWasNeverSeenEndsRespondingOnceNothingIsComingAnyMore) {
  echo("local-1", "question");
  const auto question = row("m1", "question", 100, "You");
  const auto answer = row("a1", "answer", 200);
  // Responding must hold as long as either the send is unfinished or the repository reports an
  // active reply. It ends at the third step, where neither is true and no stream was ever
  // observed.
  struct Step {
    const char* what;
    bool asked;         // a send not yet handed to the repository
    bool replyActive;   // the repository reads a reply as active
    std::vector<model::ChatMessage> rows;
    bool responding;
  };
  const std::vector<Step> steps = {
      {"the send is on its way", true, false, {}, true},
      {"the repository has it", false, true, {question}, true},
      {"the reply came and went unseen, the repository is done", false, false, {question, answer}, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // The AskedReply counts as a pending send for as long as it exists. Held inside the loop, it
    // ends with its step.
    std::optional<AskedReply> asked;
    if (step.asked) asked.emplace(*shown);
    chatRepo->replyActive = step.replyActive;
    asking.observe(display(step.rows));
    EXPECT_EQ(shown->state.value().rest().isResponding, step.responding);
  }
  // Each AskedReply gave back its count when it was destroyed; one left over would keep the chat
  // responding.
  EXPECT_EQ(shown->repliesAsked.load(), 0);
}

// A new chat's first message: the send has created conversation "c1" and displays it, and the
// chat takes its id a little later. The turn's display states and that moment come in any
// order; in every one the turn ends the responding and the rows hold the reply.
TEST_F(ReplyFollowerTest, ANewChatsFirstTurnEndsWhateverMomentTheChatTakesItsConversationsId) {
  const auto question = row("human-t1", "question", 100, "You");
  // The stored answer has the id of the preview for reply "r1", so it takes the preview's place
  // and the reply isn't shown twice.
  const auto answer = row("agent-r1", "answer", 200);
  // A stream that has begun but has no text yet, just a processing block.
  auto preparing = streaming();
  preparing.aggregateText.clear();
  preparing.contentBlocks = {model::content_block::Processing{model::ProcessingStage::PREPARING_RESPONSE,
                                                              std::nullopt, std::nullopt}};
  struct Order {
    const char* what;
    std::vector<std::string> steps;
  };
  // Each order ends the turn, with the chat taking its id before, during or after it. Where "takes
  // id" comes last, no observe() follows, so the "ended" state must already have settled the rows
  // and the flag while the chat had no id of its own.
  const std::vector<Order> orders = {
      {"the id first", {"takes id", "opened", "preparing", "streaming", "ended"}},
      {"the id while the reply is prepared", {"opened", "preparing", "takes id", "streaming", "ended"}},
      {"the id after the end, the stream seen", {"opened", "preparing", "streaming", "ended", "takes id"}},
      {"the id after the end, no stream seen", {"opened", "ended", "takes id"}},
      {"the id after the end, the end alone seen", {"ended", "takes id"}},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.what);
    // Starts each order from a chat without a conversation id, as the state left by the previous
    // one already has "c1".
    shown->state.set(ChatUiState{});
    shown->state.update([](ChatUiState s) {
      s.editRest().isNewChat = true;
      return s;
    });
    sentIds.set({"human-t1"});
    echo("human-t1", "question");
    // The conversation is displayed while the chat's own state doesn't name it yet, which is the
    // gap this test is about.
    shown->displayedConversationId.set("c1");
    // Made afresh for each order, as it keeps the stream it saw last.
    ReplyFollower following{shown, sentIds, telemetry, nullptr, [repo = chatRepo] { return repo->replyActive.load(); }};
    for (const auto& step : order.steps) {
      if (step == "takes id") {
        // As the display of the conversation created does.
        shown->state.update([](ChatUiState s) {
          s.editRest().conversationId = "c1";
          s.editRest().isNewChat = false;
          return s;
        });
      } else if (step == "opened") {
        following.observe(display({}));
      } else if (step == "preparing") {
        chatRepo->replyActive = true;
        following.observe(display({question}, preparing));
      } else if (step == "streaming") {
        following.observe(display({question}, streaming()));
      } else if (step == "ended") {
        // Cleared before the display state is observed, because the follower asks about the active
        // reply while it merges.
        chatRepo->replyActive = false;
        following.observe(display({question, answer}));
      }
    }
    EXPECT_FALSE(shown->state.value().rest().isResponding);
    EXPECT_EQ(ids(), (std::vector<std::string>{"human-t1", "agent-r1"}));
  }
}

TEST_F(ReplyFollowerTest, StreamEndingForTheDisplayedConversationClearsRespondingElsewhere) {
  follower.observe(display({}, streaming()));
  shown->state.update([](ChatUiState s) {
    // The chat's state no longer names a conversation, but displayedConversationId is still "c1".
    // The end of that conversation's stream must therefore still turn responding off.
    s.editRest().conversationId.reset();
    s.editRest().isResponding = true;
    return s;
  });
  follower.observe(display({}));
  EXPECT_FALSE(shown->state.value().rest().isResponding);
}

TEST_F(ReplyFollowerTest, AReviewForcesRespondingOffAndANewOneClearsItsFlagAndError) {
  chat::SharedReplyReview first("c1", "t1", "author", 1, "text", "sha", {}, false, false);
  auto withReview = display({}, streaming());
  withReview.sharedReview = first;
  follower.observe(withReview);
  // The stream is unfinished and would keep responding on by itself; the review outweighs it.
  EXPECT_FALSE(shown->state.value().rest().isResponding);
  shown->state.update([](ChatUiState s) {
    s.editRest().isReviewSubmitting = true;
    s.editRest().reviewError = "failed";
    return s;
  });
  // The same review again must leave the submitting flag alone, or any display state arriving
  // during a submit would clear it.
  follower.observe(withReview);
  EXPECT_TRUE(shown->state.value().rest().isReviewSubmitting);
  // Differs in its turn id alone, which is enough to make it a new review.
  auto second = first.copy([](chat::SharedReplyReview& r) { r.turnId = "t2"; });
  withReview.sharedReview = second;
  follower.observe(withReview);
  EXPECT_FALSE(shown->state.value().rest().isReviewSubmitting);
  EXPECT_FALSE(shown->state.value().rest().reviewError.has_value());
}

TEST_F(ReplyFollowerTest, AStreamedUpdateKeepsTheSettledRowsAndMakesOnlyThePreview) {
  auto shownRows = [&] { return shown->state.value().rest().messages; };
  auto stream = streaming();
  auto d = display({row("a", "question", 10, "You"), row("b", "answer", 20)}, stream);
  follower.observe(d);
  // A snapshot whose head() holds the settled rows, apart from the preview at the end.
  const auto first = shownRows();
  for (const char* text : {"partial and", "partial and more"}) {
    d.streamState->aggregateText = text;
    follower.observe(d);
    // Tests for shared storage, not just equal rows: a streamed update must reuse the settled list
    // and build nothing but the preview.
    EXPECT_TRUE(shownRows().head().sharesValuesWith(first.head())) << text;
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "agent-r1"}));
    EXPECT_EQ(shownRows().back().text, text);
  }

  // Sent while it streams: the echo is kept among the settled rows, before the preview.
  echo("local-7", "and?");
  d.streamState->aggregateText = "partial and more still";
  follower.observe(d);
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "local-7", "agent-r1"}));

  // Rows changed by someone else are made again from the repository's rows, not kept.
  shown->state.update([](ChatUiState s) {
    // Going through a vector builds a new list, so the follower can no longer take the rows on
    // screen for the ones it made.
    auto rows = s.rest().messages.toVector();
    rows[1].text = "changed here";
    s.editRest().messages = std::move(rows);
    return s;
  });
  d.streamState->aggregateText = "partial and more still, and on";
  follower.observe(d);
  EXPECT_EQ(shownRows()[1].text, "answer");
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "local-7", "agent-r1"}));

  // New rows from the repository: a new settled list.
  const auto before = shownRows();
  d.messages = std::vector<model::ChatMessage>{row("a", "question", 10, "You"), row("b", "answer, edited", 20)};
  follower.observe(d);
  // The edited answer needs a list of its own; reusing the earlier one would leave the old text on
  // screen.
  EXPECT_FALSE(shownRows().head().sharesValuesWith(before.head()));
  EXPECT_EQ(shownRows()[1].text, "answer, edited");
}

TEST_F(ReplyFollowerTest, HistoryFlagsFreezeTheRows) {
  for (auto flag :
       {&ChatUiRest::isLoadingInitialHistory, &ChatUiRest::historyLoadFailed, &ChatUiRest::isShowingKeptHistory}) {
    auto frozen = shownState();
    frozen.editRest().*flag = true;
    shown->state.set(frozen);
    follower.observe(display({row("a", "x", 1)}, streaming()));
    // The whole state is compared, so a frozen chat must ignore the new row, the preview and the
    // responding flag alike.
    EXPECT_EQ(shown->state.value(), frozen);
  }
}

TEST_F(ReplyFollowerTest, FailedReplyReportsItsFailedToolThenTheReplyOnce) {
  auto reply = row("r9", "sorry", 200);
  reply.contentBlocks = {toolUse("get_weather", model::ToolUseStatus::FAILED),
                         toolUse("search", model::ToolUseStatus::COMPLETED)};
  reply.replyFinishReason = model::GenerationFinishReason::PROVIDER_FAILURE;
  // Guards the dereference below: the finish reason has to yield a recovery kind.
  ASSERT_TRUE(reply.replyRecoveryKind());
  auto kind = boost::describe::enum_to_string(*reply.replyRecoveryKind(), "");
  std::string lower(kind);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  // The reply is first seen streaming and then as a stored row without a stream, which is the
  // moment its failure is reported.
  follower.observe(display({row("q", "question", 100, "You")}, streaming()));
  follower.observe(display({row("q", "question", 100, "You"), reply}));
  // The failed tool comes first and is the only one named; "search" completed and appears just in
  // the count of two calls, one of them failed.
  EXPECT_EQ(analytics->events(),
            (std::vector<std::string>{R"(hosted_tool_failed {"tool":"get_weather"})",
                                      R"(hosted_reply_failed {"failure":")" + lower +
                                          R"(","tool_calls":2,"failed_tool_calls":1})"}));
  follower.observe(display({}));
  // Neither an emptied display nor a fresh chat state makes the same reply count again when it
  // streams and ends a second time.
  shown->state.set(shownState());
  follower.observe(display({row("q", "question", 100, "You"), reply}, streaming()));
  follower.observe(display({row("q", "question", 100, "You"), reply}));
  EXPECT_EQ(analytics->events().size(), 2U);
}

TEST(TelemetryNames, OnlyShortLowerCaseAsciiNamesAreReported) {
  struct Case {
    std::string name;
    bool reported;
  };
  // A name needs 1 to 48 characters and a small letter first. Digits and underscores may follow,
  // so "get_weather2" passes and "9x" doesn't. Capitals, hyphens and bytes outside ASCII rule a
  // name out.
  for (const auto& c : {Case{"a", true}, Case{std::string(48, 'w'), true}, Case{"get_weather2", true},
                        Case{"Tool", false}, Case{"9x", false}, Case{"a-b", false}, Case{std::string(49, 'w'), false},
                        Case{"", false}, Case{"caf\xC3\xA9", false}}) {
    EXPECT_EQ(isTelemetryName(c.name), c.reported) << c.name;
  }
}

}  // namespace
}  // namespace vorla::sharedviewmodel::reply_follower_test
