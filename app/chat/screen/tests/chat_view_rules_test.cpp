// The chat view's rules: the identity of a chat without an id, the latest reply and the mascot's
// rest after it, the members' colour map, the history error's two texts, refused drops, the
// journey carrying on into a conversation a first message created, and when a focus request is
// honoured.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/chat/screen/chat_view_rules.hpp"

namespace vorla::app::chat_view_rules_test {
namespace {

using model::ChatMessage;
using model::GenerationFinishReason;
using sharedviewmodel::ChatUiState;
using sharedviewmodel::FamilyMemberRow;

// The text is always "hi", so tests that use this helper can tell messages apart by id alone.
ChatMessage own(std::string id) {
  ChatMessage m;
  m.id = std::move(id);
  m.text = "hi";
  m.isCurrentUser = true;
  return m;
}
// Sets neither isCurrentUser nor familyMemberId: the defaults of those two fields are what make
// this message a reply. The text can be passed because an empty one changes whether the reply
// counts as finished.
ChatMessage reply(std::string id, std::string text = "Hello") {
  ChatMessage m;
  m.id = std::move(id);
  m.text = std::move(text);
  return m;
}
ChatMessage divider(std::string id) {
  ChatMessage m;
  m.id = std::move(id);
  m.isDivider = true;
  return m;
}
// Starts from own() and clears the flag, so familyMemberId is the one thing that separates this
// message from a reply.
ChatMessage member(std::string id) {
  ChatMessage m = own(std::move(id));
  m.isCurrentUser = false;
  m.familyMemberId = "Bea";
  return m;
}
// All fields but the messages keep their defaults, so a test sets through editRest() just the
// condition it is about.
ChatUiState withMessages(std::vector<ChatMessage> messages) {
  ChatUiState state;
  state.editRest().messages = std::move(messages);
  return state;
}

TEST(ChatViewRules, AChatWithoutAnIdIsTheNewChat) {
  ChatUiState state;
  EXPECT_EQ(ChatViewRules::conversationKey(state), "new-chat");
  state.editRest().conversationId = "c1";
  EXPECT_EQ(ChatViewRules::conversationKey(state), "c1");
}

// The search runs from the newest message backwards and ends at the user's own. With r1, u1, m it
// passes over m, meets u1 and gives none; it does not go on to the older r1.
TEST(ChatViewRules, TheLatestReplySkipsDividersAndOtherMembersAndIsNeverTheUsersOwn) {
  struct Case {
    const char* what;
    std::vector<ChatMessage> messages;
    bool responding;
    const char* expected;  // null: none
  };
  // Built ahead of the table because reply() has no parameter for the withheld flag.
  ChatMessage withheld = reply("r2");
  withheld.replyWithheld = true;
  const std::vector<Case> cases{
      {"the newest reply", {own("u1"), reply("r1")}, false, "r1"},
      {"past a divider and a member's message", {own("u1"), reply("r1"), divider("d"), member("m")}, false, "r1"},
      {"the user's own newest", {reply("r1"), own("u1")}, false, nullptr},
      {"the user's own behind a member's", {reply("r1"), own("u1"), member("m")}, false, nullptr},
      {"withheld", {own("u1"), withheld}, false, nullptr},
      {"while responding", {own("u1"), reply("r1")}, true, nullptr},
      {"only dividers and members", {divider("d"), member("m")}, false, nullptr},
      {"no messages", {}, false, nullptr},
  };
  for (const auto& c : cases) {
    ChatUiState state = withMessages(c.messages);
    state.editRest().isResponding = c.responding;
    const ChatMessage* latest = ChatViewRules::latestReply(state);
    if (c.expected) {
      // ASSERT rather than EXPECT, as the next line dereferences the pointer. A failure here ends
      // the whole test, so the later cases do not run.
      ASSERT_NE(latest, nullptr) << c.what;
      EXPECT_EQ(latest->id, c.expected) << c.what;
    } else {
      EXPECT_EQ(latest, nullptr) << c.what;
    }
  }
}

// Trouble outranks focus: SPEND_CAP rests in trouble even when focused, while MANUAL_STOP, which
// can continue, still follows the focus and gives attentive. Finished is stricter than not being
// in trouble, since a reply with any finish reason in the table is unfinished, including those
// that can continue.
TEST(ChatViewRules, TheMascotRestsInTroubleAfterAReplyThatCannotContinue) {
  struct Case {
    std::optional<GenerationFinishReason> reason;
    bool focused;
    QuibState rest;
    bool finished;
  };
  const std::vector<Case> cases{
      {std::nullopt, false, QuibState::ready, true},
      {std::nullopt, true, QuibState::attentive, true},
      {GenerationFinishReason::PROVIDER_FAILURE, false, QuibState::trouble, false},  // TRY_AGAIN
      {GenerationFinishReason::SPEND_CAP, true, QuibState::trouble, false},          // NONE
      {GenerationFinishReason::MANUAL_STOP, true, QuibState::attentive, false},      // CONTINUE
      {GenerationFinishReason::MAX_TOKENS, false, QuibState::ready, false},          // CONTINUE
  };
  for (const auto& c : cases) {
    ChatMessage last = reply("r1");
    last.replyFinishReason = c.reason;
    const ChatUiState state = withMessages({own("u1"), last});
    // The label holds the reason's number but not the focus, so a failure in either of the first
    // two cases prints "completed".
    const std::string what = c.reason ? std::to_string(static_cast<int>(*c.reason)) : "completed";
    EXPECT_EQ(ChatViewRules::restingQuibState(state, c.focused), c.rest) << what;
    EXPECT_EQ(ChatViewRules::replyFinished(state), c.finished) << what;
  }
  // A finished reply needs text; without a latest reply the rest follows the focus alone.
  EXPECT_FALSE(ChatViewRules::replyFinished(withMessages({own("u1"), reply("r1", "")})));
  EXPECT_EQ(ChatViewRules::restingQuibState(withMessages({own("u1")}), true), QuibState::attentive);
}

TEST(ChatViewRules, MemberColoursAreKeyedInLowerCaseAndTheFirstRowWins) {
  // The value is the row's position in the list, not a running count of distinct members. "AB"
  // takes 0 under the key "ab", the second row folds to the same key and is dropped, and "Cai"
  // still gets 2 because the dropped row keeps its place.
  const std::vector<FamilyMemberRow> rows{{"AB"}, {"ab"}, {"Cai"}};
  EXPECT_EQ(ChatViewRules::memberColors(rows), (ChatMemberColors{{"ab", 0}, {"cai", 2}}));
  EXPECT_TRUE(ChatViewRules::memberColors({}).empty());
  // The list's inputs carry them, and the inference label only while the statistics show.
  ChatUiState state;
  state.editRest().inferenceStatsLabel = "12 tok/s";
  EXPECT_EQ(ChatViewRules::listRowInputs(state, ChatViewRules::memberColors(rows)).inferenceStatsLabel, std::nullopt);
  state.editRest().showInferenceStats = true;
  const auto inputs = ChatViewRules::listRowInputs(state, ChatViewRules::memberColors(rows));
  EXPECT_EQ(inputs.inferenceStatsLabel, "12 tok/s");
  EXPECT_EQ(inputs.memberColors.at("ab"), 0);
}

TEST(ChatViewRules, TheHistoryErrorTellsOfflineFromAnyOtherFailure) {
  ChatUiState state;
  // Being offline is not an error by itself: the text appears once historyLoadFailed is set, and
  // the offline flag then just picks which one.
  state.editRest().isHistoryOffline = true;
  EXPECT_EQ(ChatViewRules::historyErrorText(state), std::nullopt);
  state.editRest().historyLoadFailed = true;
  EXPECT_EQ(ChatViewRules::historyErrorText(state), "You’re offline. This chat opens when you reconnect.");
  state.editRest().isHistoryOffline = false;
  EXPECT_EQ(ChatViewRules::historyErrorText(state), "Could not load this conversation.");
}

TEST(ChatViewRules, DropsAreRefusedForAnAgentsConversationOrWithoutAModel) {
  ChatUiState state;
  EXPECT_TRUE(ChatViewRules::acceptsDrops(state));
  state.editRest().agentConversation = sharedviewmodel::AgentConversation{"link-1", "Agent", "ic_bot"};
  EXPECT_FALSE(ChatViewRules::acceptsDrops(state));
  // Cleared first so that the missing model alone causes the refusal below.
  state.editRest().agentConversation.reset();
  state.editRest().isModelMissing = true;
  EXPECT_FALSE(ChatViewRules::acceptsDrops(state));
}

TEST(ChatViewRules, OnlyANewChatsFirstMessageInFlightCarriesTheJourneyOn) {
  ChatUiState created = withMessages({own("u0"), reply("r0"), own("u1")});
  created.editRest().conversationId = "c1";
  std::set<std::string> moving{"u1"};
  // Captures the set by reference, so assigning to moving further down changes the answers of this
  // same predicate.
  const auto isMoving = [&](const std::string& id) { return moving.contains(id); };
  EXPECT_TRUE(ChatViewRules::carriesMotionOn("new-chat", created, isMoving));
  // Another conversation, a created one that loads its history, or a motion of another message.
  EXPECT_FALSE(ChatViewRules::carriesMotionOn("c0", created, isMoving));
  // A copy, so that created stays free of the loading flag for the checks after it.
  ChatUiState loading = created;
  loading.editRest().isLoadingInitialHistory = true;
  EXPECT_FALSE(ChatViewRules::carriesMotionOn("new-chat", loading, isMoving));
  moving = {"u0"};
  // u0 is the user's own and in flight, but u1 is the newest own message, and that is the one that
  // has to be moving.
  EXPECT_FALSE(ChatViewRules::carriesMotionOn("new-chat", created, isMoving));
  EXPECT_FALSE(ChatViewRules::carriesMotionOn("new-chat", withMessages({reply("r0")}), isMoving));
  // With an empty argument in place of the predicate, nothing counts as moving.
  EXPECT_FALSE(ChatViewRules::carriesMotionOn("new-chat", created, {}));
}

TEST(ChatViewRules, AFocusRequestWaitsForTheScreenTheModelAndTheFirstPage) {
  using C = ChatViewRules::FocusConditions;
  // The flags are filled in by position, so reordering the fields of FocusConditions would still
  // compile but change what each line checks. This is the one accepted combination here; each line
  // below flips a single flag of it, which shows that every condition can block the request alone.
  EXPECT_TRUE(ChatViewRules::takesPendingFocus(C{true, true, false, false}));
  EXPECT_FALSE(ChatViewRules::takesPendingFocus(C{false, true, false, false}));
  EXPECT_FALSE(ChatViewRules::takesPendingFocus(C{true, false, false, false}));
  EXPECT_FALSE(ChatViewRules::takesPendingFocus(C{true, true, true, false}));
  EXPECT_FALSE(ChatViewRules::takesPendingFocus(C{true, true, false, true}));
}

}  // namespace
}  // namespace vorla::app::chat_view_rules_test
