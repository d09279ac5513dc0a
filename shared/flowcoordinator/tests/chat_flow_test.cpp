/*
 * Checks how the chat state, the note in focus, the visibility and the pending answer and mention
 * requests change together when a chat is started, selected, created or reset. Most tests call the
 * coordinator directly and read its streams at once; they build it without an access stream, so no
 * access change can reset it. The reset is tested twice, on ChatAccessWatch alone and through a
 * coordinator that follows a stream. Access states and requests are told apart as objects, not by
 * content, which is why the helpers make a new object on each call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"

namespace vorla::flowcoordinator::chat_flow_test {
namespace {

using model::AccountAccessState;
using model::account_access::Revoked;
using model::account_access::SpaceReady;
using model::account_access::Unavailable;
using testing::awaitValue;

const NoteKey kNoteN{"space-1", "note-n"};
const NoteKey kNoteM{"space-1", "note-m"};

AccountAccessStatePtr access(AccountAccessState state) {
  return std::make_shared<const AccountAccessState>(std::move(state));
}
// The ids are the same on each call, so two results are equal in content and differ only as
// objects.
AccountAccessStatePtr ready() { return access(SpaceReady{"account-1", "device-1", "space-1"}); }

// Only the note varies, so two requests for one note can be told apart only by their pointers.
ChatAnswerRequestPtr answerFor(const NoteKey& note) {
  return std::make_shared<const ChatAnswerRequest>(ChatAnswerRequest{note, "p1", "Yes, Tuesday works."});
}

class ChatFlowTest : public ::testing::Test {
 protected:
  // The scope is cancelled while `chat_` still exists. After that `chat_` is destroyed before
  // `scope_`, being declared after it.
  ~ChatFlowTest() override { scope_.cancel(); }

  platform::Scope scope_ = platform::Scope::create();
  ChatFlowCoordinator chat_{std::nullopt, scope_};
};

TEST_F(ChatFlowTest, EveryNewChatStartIsANewState) {
  auto main = std::make_shared<platform::ManualDispatcher>();
  std::vector<ChatFlowState> seen;
  auto subscription = chat_.state().subscribe(main, [&](const ChatFlowState& s) { seen.push_back(s); });
  // The dispatcher delivers only when drained, so a drain after each step gives three separate
  // entries: the initial state, then one for each start.
  main->drain();
  chat_.startNewChat(false, std::nullopt, std::nullopt);
  main->drain();
  // Same arguments as before, so the revision, now 2, is all that sets this state apart from the
  // last. Without it a second press on "new chat" would look like no change.
  chat_.startNewChat(false, std::nullopt, std::nullopt);
  main->drain();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].newChatRevision, 1);
  EXPECT_EQ(seen[2].newChatRevision, 2);
  // The full text is compared, so a field added to ChatFlowState or a changed order shows up here.
  EXPECT_EQ(platform::toText(seen[2]),
            "ChatFlowState(currentStep=NEW_CHAT, conversationId=null, targetMessageId=null, newChatRevision=2, "
            "isSharedDraft=false, note=null)");
  // Ends the delivery into `seen` before the calls below change the state again.
  subscription.cancel();
  main->drain();

  chat_.startNewChat(true, kNoteN, true);
  const ChatFlowState aboutNote = chat_.currentState();
  EXPECT_TRUE(aboutNote.isSharedDraft);
  EXPECT_EQ(aboutNote.note, kNoteN);
  EXPECT_EQ(chat_.noteFocus().value(), kNoteN);
  EXPECT_TRUE(chat_.isShown().value());
  EXPECT_FALSE(chat_.isFeedBar());
}

TEST_F(ChatFlowTest, SelectingAConversationKeepsTheNoteInTheFocusOnly) {
  EXPECT_TRUE(chat_.isFeedBar());
  chat_.show();
  chat_.startNewChat(true, std::nullopt, std::nullopt);
  // Goes on from the new chat: the revision and the shared draft flag stay, while the note goes to
  // the focus and not into the state.
  chat_.selectConversation("c1", "m9", kNoteN, std::nullopt);
  const ChatFlowState state = chat_.currentState();
  EXPECT_EQ(state.currentStep, ChatFlowStep::CHATTING);
  EXPECT_EQ(state.conversationId, "c1");
  EXPECT_EQ(state.targetMessageId, "m9");
  EXPECT_EQ(state.newChatRevision, 1);
  EXPECT_TRUE(state.isSharedDraft);
  EXPECT_FALSE(state.note);
  EXPECT_EQ(chat_.noteFocus().value(), kNoteN);
  EXPECT_TRUE(chat_.isShown().value());  // `show` none keeps it
  EXPECT_FALSE(chat_.isFeedBar());

  chat_.consumeTargetMessage();
  EXPECT_FALSE(chat_.currentState().targetMessageId);
  // An absent note and an absent `show` differ: no note clears the focus, whereas only an explicit
  // false hides the chat.
  chat_.selectConversation("c2", std::nullopt, std::nullopt, false);
  EXPECT_FALSE(chat_.isShown().value());
  EXPECT_FALSE(chat_.noteFocus().value());
}

TEST_F(ChatFlowTest, ACreatedConversationKeepsThePendingTarget) {
  chat_.selectConversation("c1", "m1", std::nullopt, std::nullopt);
  chat_.startNewChat(false, kNoteN, std::nullopt);
  // The created conversation takes over the target found in the state. startNewChat had dropped
  // m1, so c2 has none, while m3 below survives the change from c3 to c4.
  chat_.onConversationCreated("c2");
  ChatFlowState state = chat_.currentState();
  EXPECT_EQ(state.currentStep, ChatFlowStep::CHATTING);
  EXPECT_EQ(state.conversationId, "c2");
  EXPECT_FALSE(state.targetMessageId);  // the new chat had none
  EXPECT_FALSE(state.note);

  chat_.selectConversation("c3", "m3", std::nullopt, std::nullopt);
  chat_.onConversationCreated("c4");
  EXPECT_EQ(chat_.currentState().targetMessageId, "m3");
  EXPECT_EQ(chat_.currentState().conversationId, "c4");
}

TEST_F(ChatFlowTest, AnAnswerRequestLivesAsLongAsTheFocusIsOnItsNote) {
  struct Row {
    const char* name;
    std::function<void(ChatFlowCoordinator&)> then;
    bool kept;
  };
  const std::vector<Row> rows{
      {"conversation about the same note", [](auto& c) { c.selectConversation("c1", std::nullopt, kNoteN, {}); }, true},
      {"new chat about the same note", [](auto& c) { c.startNewChat(false, kNoteN, {}); }, true},
      {"focus cleared", [](auto& c) { c.clearNoteFocus(); }, false},
      {"new chat about another note", [](auto& c) { c.startNewChat(false, kNoteM, {}); }, false},
      {"conversation without a note", [](auto& c) { c.selectConversation("c1", std::nullopt, std::nullopt, {}); },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new coordinator for each row, so no request or focus carries over. The focus is put on the
    // note before the request for it is made.
    ChatFlowCoordinator chat(std::nullopt, scope_);
    chat.selectConversation("c0", std::nullopt, kNoteN, std::nullopt);
    const ChatAnswerRequestPtr request = answerFor(kNoteN);
    chat.requestAnswer(request);
    row.then(chat);
    // Compares pointers: a kept request is the same object, not an equal copy.
    EXPECT_EQ(chat.requestedAnswer().value(), row.kept ? request : nullptr);
  }
}

TEST_F(ChatFlowTest, AConsumeClearsOnlyTheRequestItNames) {
  chat_.requestMentionCapability(model::ToolCapability{"calendar", "Calendar", ""});
  // The coordinator builds the mention request itself, so the test has to fetch the pointer from
  // the stream to be able to name it later.
  const ChatMentionRequestPtr older = chat_.requestedMention().value();
  chat_.requestMentionCapability(model::ToolCapability{"calendar", "Calendar", ""});
  const ChatMentionRequestPtr newer = chat_.requestedMention().value();
  ASSERT_TRUE(older && newer);
  EXPECT_NE(older, newer);  // equal in value, yet another request
  // A late consume of the older request must not remove the newer one, which nobody has handled
  // yet.
  EXPECT_FALSE(chat_.consumeMentionRequest(older));
  EXPECT_EQ(chat_.requestedMention().value(), newer);
  EXPECT_TRUE(chat_.consumeMentionRequest(newer));
  EXPECT_FALSE(chat_.requestedMention().value());
  // Nothing is pending any more, so consuming the same request twice reports false the second
  // time.
  EXPECT_FALSE(chat_.consumeMentionRequest(newer));

  const ChatAnswerRequestPtr first = answerFor(kNoteN);
  const ChatAnswerRequestPtr second = answerFor(kNoteN);
  chat_.requestAnswer(first);
  chat_.requestAnswer(second);
  EXPECT_FALSE(chat_.consumeAnswerRequest(first));
  EXPECT_EQ(chat_.requestedAnswer().value(), second);
  EXPECT_TRUE(chat_.consumeAnswerRequest(second));
  EXPECT_FALSE(chat_.requestedAnswer().value());
}

TEST(ChatAccessWatch, ResetsWhenTheRememberedReadyAccessIsReplaced) {
  const AccountAccessStatePtr readyA = ready();
  const AccountAccessStatePtr readyB = ready();  // equal in value, another object
  const AccountAccessStatePtr revoked = access(Revoked{});
  const AccountAccessStatePtr unavailable = access(Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED});
  // `resets[i]` is the answer expected from observing `values[i]`, so both lists need the same
  // length.
  struct Row {
    const char* name;
    AccountAccessStatePtr initial;
    std::vector<AccountAccessStatePtr> values;
    std::vector<bool> resets;
  };
  // Worked row, A, B, B: A is the remembered object, so false; B is another one, so true, and it
  // is remembered in turn; the second B then gives false. In the last row the loss of A resets
  // once, and B after it gives false because no ready access is remembered.
  const std::vector<Row> rows{
      {"the first ready", unavailable, {unavailable, readyA}, {false, false}},
      {"the current value first", readyA, {readyA}, {false}},
      {"a new object equal in value", readyA, {readyA, readyB, readyB}, {false, true, false}},
      {"ready then revoked", readyA, {readyA, revoked}, {false, true}},
      {"revoked then ready", revoked, {revoked, readyA}, {false, false}},
      {"ready, unavailable, ready", nullptr, {readyA, unavailable, readyB}, {false, true, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChatAccessWatch watch(row.initial);
    std::vector<bool> resets;
    for (const auto& value : row.values) resets.push_back(watch.observe(value));
    EXPECT_EQ(resets, row.resets);
  }
}

// The collector of a coordinator built over an access stream, for the two changes that reset.
TEST(ChatFlowAccessThreads, AReplacedReadySpaceResetsTheChat) {
  struct Row {
    const char* name;
    AccountAccessStatePtr next;
  };
  const std::vector<Row> rows{{"a new ready object equal in value", ready()}, {"revoked", access(Revoked{})}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto scope = platform::Scope::create();
    platform::MutableStateStream<AccountAccessStatePtr> accountAccess(ready());
    {
      // The inner block destroys the coordinator while the stream and the scope it was built on
      // still exist.
      ChatFlowCoordinator chat(accountAccess.asStateStream(), scope);
      // Together with the mention request this moves each value checked below away from its reset
      // value, so a reset that misses one is noticed.
      chat.selectConversation("c1", std::nullopt, kNoteN, true);
      chat.requestMentionCapability(model::ToolCapability{"mail", "Mail", ""});
      accountAccess.set(row.next);
      // The collector reacts in its own time, so the reset is awaited here. The other streams are
      // then read without waiting, so they must have been cleared by the time NEW_CHAT is visible.
      const ChatFlowState reset =
          awaitValue(chat.state(), [](const ChatFlowState& s) { return s.currentStep == ChatFlowStep::NEW_CHAT; });
      // The reset counts as the start of a new chat, so the revision goes from 0 to 1.
      EXPECT_EQ(reset.newChatRevision, 1);
      EXPECT_FALSE(reset.isSharedDraft);
      EXPECT_FALSE(reset.note);
      EXPECT_FALSE(chat.isShown().value());
      EXPECT_FALSE(chat.noteFocus().value());
      EXPECT_FALSE(chat.requestedMention().value());
    }
    scope.cancel();
  }
}

}  // namespace
}  // namespace vorla::flowcoordinator::chat_flow_test
