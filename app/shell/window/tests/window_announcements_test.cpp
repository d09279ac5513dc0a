// The announcements' followers on a virtual clock, spoken into a recording poster: the reply's
// start and end after the settle, the stopped reply, a reply started while the chat is away, the
// growing waiting count, and the toasts with their Ctrl+Z.
#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/mac_announcements.hpp"
#include "app/shell/window/mac_announcement_followers.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"

namespace vorla::app::window_announcements_test {
namespace {

using namespace std::chrono_literals;
using sharedviewmodel::ChatUiState;
using sharedviewmodel::NotesUiState;
namespace keyflags = platform::keyflags;

ChatUiState chatState(std::optional<std::string> conversation, bool responding,
                      std::vector<model::ChatMessage> messages = {}) {
  ChatUiState state;
  state.editRest().conversationId = std::move(conversation);
  state.editRest().isResponding = responding;
  state.editRest().messages = std::move(messages);
  return state;
}

model::ChatMessage row(bool isCurrentUser, std::optional<model::GenerationFinishReason> finish = std::nullopt,
                       std::string id = {}, std::string text = {}) {
  model::ChatMessage message;
  message.id = std::move(id);
  message.text = std::move(text);
  message.isCurrentUser = isCurrentUser;
  message.replyFinishReason = finish;
  return message;
}

class AnnouncementFollowersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MacAnnouncements::setPosterForTesting([this](MacAnnouncementAlert& alert) { spoken << alert.text(); });
    followers.setChatStateReader([this] { return current; });
    followers.setFrontReader([this] { return front; });
  }
  void TearDown() override { MacAnnouncements::setPosterForTesting(nullptr); }

  void advance(std::chrono::milliseconds by) {
    main->drain();
    for (auto step = by.count(); step > 0; step -= 10) {
      clock->advanceBy(10ms);
      main->drain();
    }
  }
  // The chat's state changes to `state` (also what a settle reads).
  void reply(ChatUiState state, bool shown = true) {
    current = state;
    followers.replyChanged(state, shown);
  }

  // The chat's state, shown or not, then a wait, then all that was said by then.
  struct Step {
    ChatUiState state;
    bool shown;
    std::chrono::milliseconds then;
    QStringList said;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Each case's steps played on followers of its own.
  template <std::size_t N>
  void play(const Case (&cases)[N]) {
    for (const Case& each : cases) {
      SCOPED_TRACE(each.name);
      MacAnnouncementFollowers fresh{toasts, platform::MainTaskContext{main, clock}};
      fresh.setChatStateReader([this] { return current; });
      spoken.clear();
      int at = 0;
      for (const Step& step : each.steps) {
        SCOPED_TRACE(at++);
        current = step.state;
        fresh.replyChanged(step.state, step.shown);
        advance(step.then);
        EXPECT_EQ(spoken.join(" | ").toStdString(), step.said.join(" | ").toStdString());
      }
    }
  }

  model::ToastManager toasts;
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  MacAnnouncementFollowers followers{toasts, platform::MainTaskContext{main, clock}};
  ChatUiState current;
  MacAnnouncementFollowers::Front front{true, true};
  QStringList spoken;
};

TEST_F(AnnouncementFollowersTest, AReplyIsAnnouncedOnceItHasSettled) {
  // Started and ended within the settle time: one announcement.
  reply(chatState("c", false));
  reply(chatState("c", true));
  advance(400ms);
  reply(chatState("c", false, {row(true), row(false)}));
  advance(790ms);
  EXPECT_TRUE(spoken.isEmpty());
  advance(10ms);
  EXPECT_EQ(spoken, QStringList{QStringLiteral("Vorla replied")});

  // Running longer: its start (once its row came after the person's), then its end.
  spoken.clear();
  reply(chatState("c", true, {row(true), row(false), row(true)}));
  reply(chatState("c", true, {row(true), row(false), row(true), row(false, std::nullopt, "r2")}));
  advance(800ms);
  EXPECT_EQ(spoken, QStringList{QStringLiteral("Vorla is replying")});
  reply(chatState("c", false, {row(true), row(false), row(true), row(false, std::nullopt, "r2")}));
  advance(800ms);
  EXPECT_EQ(spoken, (QStringList{QStringLiteral("Vorla is replying"), QStringLiteral("Vorla replied")}));
}

// A reply is said only when one came in this run: a send that failed leaves the person's own row
// last, or takes it back into the composer, leaving the reply from before last; a retried reply
// that failed stays as it was. None of these is said (the failure is said by its own line). A
// reply that failed is said by its row's text of the failure.
TEST_F(AnnouncementFollowersTest, AStoppedReplyIsSaidToBeStoppedAFailedOneByItsFailureAndNoReplyNothing) {
  struct Case {
    const char* name;
    std::vector<model::ChatMessage> before;  // as the chat begins responding
    std::vector<model::ChatMessage> after;   // as it ends
    const char* said;
  };
  model::ChatMessage divider;
  divider.isDivider = true;
  model::ChatMessage otherMember = row(false);
  otherMember.familyMemberId = "m1";
  const model::ChatMessage asked = row(true, std::nullopt, "u1", "Dentist Thursday at 3");
  const model::ChatMessage answered = row(false, std::nullopt, "r1", "Noted.");
  const model::ChatMessage failedReply = row(false, model::GenerationFinishReason::PROVIDER_FAILURE, "r1");
  model::ChatMessage retried = answered;
  retried.text = "Noted, for Thursday.";
  model::ChatMessage reworded = answered;
  reworded.formattedTimestamp = "1 min ago";
  // A family reply stopped before it was shared: the row says "Reply not shared".
  model::ChatMessage withheld = row(false, std::nullopt, "agent-r2");
  withheld.replyWithheld = true;
  model::ChatMessage membersMessage = row(false, std::nullopt, "human-m2", "Dentist Friday at 4");
  membersMessage.familyMemberId = "m1";
  const Case cases[] = {
      {"stopped by the user", {}, {row(true), row(false, model::GenerationFinishReason::MANUAL_STOP)}, "Stopped"},
      {"stopped, past a divider and another member's row",
       {},
       {row(false, model::GenerationFinishReason::MANUAL_STOP), divider, otherMember},
       "Stopped"},
      {"failed", {}, {row(true), row(false, model::GenerationFinishReason::PROVIDER_FAILURE)},
       "The model ran into a problem."},
      {"too slow to answer", {asked}, {asked, row(false, model::GenerationFinishReason::PROVIDER_DEADLINE, "r2")},
       "The model took too long to answer."},
      {"stopped when the person switched chats, not a failure",
       {asked},
       {asked, row(false, model::GenerationFinishReason::CONVERSATION_SWITCH, "r2")},
       "Vorla replied"},
      {"a new reply after earlier ones", {asked, answered}, {asked, answered, asked, row(false, {}, "r2")},
       "Vorla replied"},
      {"a retried reply that now says something", {asked, failedReply}, {asked, retried}, "Noted, for Thursday."},
      {"a family reply not shared", {asked}, {asked, withheld}, "Reply not shared"},
      {"another member's message whose reply was not shared",
       {asked, answered, membersMessage},
       {asked, answered, membersMessage, withheld},
       "Reply not shared"},
      {"the user's own row last", {}, {row(false, model::GenerationFinishReason::MANUAL_STOP), row(true)}, nullptr},
      {"no rows", {}, {}, nullptr},
      {"a failed send taken back into the composer", {asked, answered, asked}, {asked, answered}, nullptr},
      {"a failed send taken back, the earlier reply's time reworded", {asked, answered}, {asked, reworded}, nullptr},
      {"a retried reply that failed again", {asked, failedReply}, {asked, failedReply}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spoken.clear();
    reply(chatState("c", false, c.before));
    reply(chatState("c", true, c.before));
    reply(chatState("c", false, c.after));
    advance(800ms);
    EXPECT_EQ(spoken, c.said != nullptr ? QStringList{QString::fromUtf8(c.said)} : QStringList{});
  }
}

// A message the person stopped on its way, in a new chat or an open one, is said to be stopped
// once it settles: no reply ended, the chat's count of stopped sends grew. Sent again within the
// settle, the new send is what counts; a stop in a chat not on screen is not said.
TEST_F(AnnouncementFollowersTest, AMessageStoppedOnItsWayIsSaidToBeStoppedOnce) {
  const model::ChatMessage asked = row(true, std::nullopt, "u1", "Dentist Thursday at 3");
  const model::ChatMessage answered = row(false, std::nullopt, "r1", "Noted.");
  const model::ChatMessage echo = row(true, std::nullopt, "local-1", "And Friday?");
  struct Case {
    const char* name;
    std::optional<std::string> conversation;
    std::vector<model::ChatMessage> before;
    bool sentAgain;
    bool shown;
    const char* said;
  };
  const Case cases[] = {
      {"a new chat", std::nullopt, {}, false, true, "Stopped"},
      {"an open conversation", "c", {asked, answered}, false, true, "Stopped"},
      {"sent again within the settle", "c", {asked, answered}, true, true, nullptr},
      {"the chat not on screen", "c", {asked, answered}, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spoken.clear();
    reply(chatState(c.conversation, false, c.before), c.shown);
    auto sending = c.before;
    sending.push_back(echo);
    reply(chatState(c.conversation, true, sending), c.shown);
    advance(800ms);
    ChatUiState stopped = chatState(c.conversation, false, c.before);
    stopped.editRest().stoppedSends = 1;
    reply(stopped, c.shown);
    if (c.sentAgain) {
      advance(300ms);
      ChatUiState again = chatState(c.conversation, true, sending);
      again.editRest().stoppedSends = 1;
      reply(again, c.shown);
    }
    advance(2000ms);
    EXPECT_EQ(spoken, c.said != nullptr ? QStringList{QString::fromUtf8(c.said)} : QStringList{});
  }
}

// A message stopped on its way that reached the conversation all the same (its answer came once
// the network was back) is said to be sent, once it settles: after its stop was said, or in its
// place when it came within the stop's settle; not when the chat is not on screen.
TEST_F(AnnouncementFollowersTest, AStoppedMessageThatWasSentAfterAllIsSaidToBeSentOnce) {
  const model::ChatMessage asked = row(true, std::nullopt, "u1", "Dentist Thursday at 3");
  const model::ChatMessage answered = row(false, std::nullopt, "r1", "Noted.");
  const model::ChatMessage echo = row(true, std::nullopt, "human-2", "And Friday?");
  struct Case {
    const char* name;
    std::chrono::milliseconds landsAfter;
    bool shown;
    QStringList said;
    // Another chat opened after the stop: the message lands while it shows, and is found sent on
    // coming back, with the state that shows the first chat again.
    bool awayAndBack = false;
  };
  const QString sent = QStringLiteral("Message was sent before it could be stopped");
  const Case cases[] = {
      {"after the stop was said", 3000ms, true, {QStringLiteral("Stopped"), sent}},
      {"within the stop's settle", 300ms, true, {sent}},
      {"the chat not on screen", 3000ms, false, {}},
      {"found sent on coming back to its chat", 3000ms, true, {QStringLiteral("Stopped"), sent}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spoken.clear();
    reply(chatState("c", false, {asked, answered}), c.shown);
    reply(chatState("c", true, {asked, answered, echo}), c.shown);
    advance(800ms);
    ChatUiState stopped = chatState("c", false, {asked, answered});
    stopped.editRest().stoppedSends = 1;
    reply(stopped, c.shown);
    advance(c.landsAfter);
    if (c.awayAndBack) {
      ChatUiState other = chatState("d", false, {});
      other.editRest().stoppedSends = 1;
      reply(other, c.shown);
      advance(2000ms);
    }
    ChatUiState landed = chatState("c", false, {asked, answered, echo});
    landed.editRest().stoppedSends = 1;
    landed.editRest().sentAfterStop = 1;
    reply(landed, c.shown);
    advance(2000ms);
    EXPECT_EQ(spoken.join(QStringLiteral(" | ")).toStdString(), c.said.join(QStringLiteral(" | ")).toStdString());
  }
}

// A reply that came is said by its own words once it settles, never while it streams: its first
// paragraph as plain text, the first sentence of a long one; a reply with no words as "Vorla
// replied".
TEST_F(AnnouncementFollowersTest, AReplyIsSaidByItsFirstParagraphOnceItSettles) {
  const std::string longParagraph =
      "Thursday works. " + std::string(30, 'x') + " " + std::string(200, 'y') + " and more after it.";
  struct Case {
    const char* name;
    std::string text;
    const char* said;
  };
  const Case cases[] = {
      {"one line", "Noted for Thursday at 3.", "Noted for Thursday at 3."},
      {"two paragraphs", "Done, it's in your notes.\n\nI'll remind you the evening before.", "Done, it's in your notes."},
      {"a paragraph over two lines", "First line\nand its second line.\n\nNext.", "First line and its second line."},
      {"Markdown marks", "\n**Sure** — here is _your_ `list`:\n\n- milk\n- eggs", "Sure — here is your list:"},
      {"a heading first", "## Your week\n\nMonday: dentist.", "Your week"},
      {"a code block first", "```\nls -la\n```\n\nThat lists the files.", "ls -la"},
      {"a long paragraph", longParagraph, "Thursday works."},
      {"no words", "  \n\n", "Vorla replied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spoken.clear();
    reply(chatState("c", false, {}));
    reply(chatState("c", true, {row(true, std::nullopt, "u1", "Dentist?")}));
    // Streaming: the words come as the reply runs, and nothing of them is said.
    reply(chatState("c", true, {row(true, std::nullopt, "u1", "Dentist?"), row(false, std::nullopt, "r1", "Not")}));
    advance(800ms);
    EXPECT_EQ(spoken, QStringList{QStringLiteral("Vorla is replying")});
    reply(chatState("c", false, {row(true, std::nullopt, "u1", "Dentist?"), row(false, std::nullopt, "r1", c.text)}));
    advance(790ms);
    EXPECT_EQ(spoken, QStringList{QStringLiteral("Vorla is replying")});
    advance(10ms);
    EXPECT_EQ(spoken, (QStringList{QStringLiteral("Vorla is replying"), QString::fromUtf8(c.said)}));
  }
}

// A send still on its way is not a reply: while the person's own row is last (or, for a retry,
// the reply that was there), nothing has answered, and nothing is said of it; "Vorla is replying"
// once the reply's first row has come, and never for a send that failed before anything came,
// in a chat on screen (the card, the quick chat's panel) or a new chat shown after its send.
TEST_F(AnnouncementFollowersTest, ASendNothingHasAnsweredIsNotSaidToBeReplying) {
  const model::ChatMessage asked = row(true, std::nullopt, "u1", "Dentist Thursday at 3");
  const model::ChatMessage answered = row(false, std::nullopt, "r1", "Noted.");
  const model::ChatMessage askedAgain = row(true, std::nullopt, "u2", "And Friday?");
  const model::ChatMessage failedReply = row(false, model::GenerationFinishReason::PROVIDER_FAILURE, "r1");
  model::ChatMessage memberAsked = row(false, std::nullopt, "m1", "Sam: and for me?");
  memberAsked.familyMemberId = "sam";
  model::ChatMessage retrying = failedReply;
  retrying.replyFinishReason.reset();
  retrying.text = "Noted";
  const QString replying = QStringLiteral("Vorla is replying");
  const auto c = [](bool responding, std::vector<model::ChatMessage> rows, std::optional<std::string> id = "c") {
    return chatState(std::move(id), responding, std::move(rows));
  };
  const Case cases[] = {
      {"unanswered, then the send fails (its text back in the composer)",
       {{c(false, {asked, answered}), true, 0ms, {}},
        {c(true, {asked, answered, askedAgain}), true, 10000ms, {}},
        {c(false, {asked, answered}), true, 2000ms, {}}}},
      {"unanswered, then the send fails (its row left)",
       {{c(false, {asked, answered}), true, 0ms, {}},
        {c(true, {asked, answered, askedAgain}), true, 10000ms, {}},
        {c(false, {asked, answered, askedAgain}), true, 2000ms, {}}}},
      {"a new chat's first send, unanswered, shown after it",
       {{c(false, {}, std::nullopt), false, 0ms, {}},
        {c(true, {asked}), false, 300ms, {}},
        {c(true, {asked}), true, 10000ms, {}},
        {c(false, {}, std::nullopt), true, 2000ms, {}}}},
      {"a retry of a failed reply, unanswered",
       {{c(false, {asked, failedReply}), true, 0ms, {}},
        {c(true, {asked, failedReply}), true, 10000ms, {}},
        {c(false, {asked, failedReply}), true, 2000ms, {}}}},
      {"answered after a long wait: replying once its row came",
       {{c(false, {asked, answered}), true, 0ms, {}},
        {c(true, {asked, answered, askedAgain}), true, 5000ms, {}},
        {c(true, {asked, answered, askedAgain, row(false, std::nullopt, "r2", "Fri")}), true, 800ms, {replying}},
        {c(false, {asked, answered, askedAgain, row(false, std::nullopt, "r2", "Friday is free.")}), true, 800ms,
         {replying, QStringLiteral("Friday is free.")}}}},
      {"another member's question, its reply's row coming with the start, unchanged to its end",
       {{c(false, {asked, answered}), true, 0ms, {}},
        {c(true, {asked, answered, memberAsked, row(false, std::nullopt, "r3", "For Sam: Friday.")}), true, 800ms,
         {replying}},
        {c(false, {asked, answered, memberAsked, row(false, std::nullopt, "r3", "For Sam: Friday.")}), true, 800ms,
         {replying, QStringLiteral("For Sam: Friday.")}}}},
      {"a retry answered after a wait",
       {{c(false, {asked, failedReply}), true, 0ms, {}},
        {c(true, {asked, failedReply}), true, 3000ms, {}},
        {c(true, {asked, retrying}), true, 800ms, {replying}}}},
  };
  play(cases);
}

// A send refused because a reply runs is said by its alert ("Vorla is answering another
// message…"): the reply's start is not said besides, over the alert's reading, whether the refusal
// came while the send was on its way or once the reply's first row came; the reply's end still is.
TEST_F(AnnouncementFollowersTest, ASendRefusedWhileAReplyRunsLeavesTheReplysStartToItsAlert) {
  const model::ChatMessage asked = row(true, std::nullopt, "u1", "Dentist Thursday at 3");
  const model::ChatMessage answering = row(false, std::nullopt, "r1", "Noted");
  const model::ChatMessage answered = row(false, std::nullopt, "r1", "Noted for Thursday.");
  const auto refused = [](ChatUiState state) {
    state.editRest().sendFailure = sharedviewmodel::ChatFailureMessages::replyRunning();
    return state;
  };
  const QString end = QStringLiteral("Noted for Thursday.");
  const Case cases[] = {
      {"refused while the send is on its way",
       {{chatState("c", false), true, 0ms, {}},
        {chatState("c", true, {asked}), true, 300ms, {}},
        {refused(chatState("c", true, {asked})), true, 300ms, {}},
        {refused(chatState("c", true, {asked, answering})), true, 2000ms, {}},
        {chatState("c", false, {asked, answered}), true, 800ms, {end}}}},
      {"refused once the reply's first row came, before it is said",
       {{chatState("c", false), true, 0ms, {}},
        {chatState("c", true, {asked}), true, 300ms, {}},
        {chatState("c", true, {asked, answering}), true, 400ms, {}},
        {refused(chatState("c", true, {asked, answering})), true, 2000ms, {}},
        {chatState("c", true, {asked, answering}), true, 1000ms, {}},
        {chatState("c", false, {asked, answered}), true, 800ms, {end}}}},
  };
  play(cases);
}

TEST_F(AnnouncementFollowersTest, AReplyStartedInANewChatWhileItIsAwayWaitsUntilTheChatIsShown) {
  reply(chatState(std::nullopt, false), false);
  reply(chatState("new", true), false);
  advance(2000ms);
  EXPECT_TRUE(spoken.isEmpty());
  // Shown while still running: its start follows the settle.
  reply(chatState("new", true, {row(true), row(false)}), true);
  advance(800ms);
  EXPECT_EQ(spoken, QStringList{QStringLiteral("Vorla is replying")});

  // Switching conversations while a reply runs, or a hidden chat's reply ending: nothing, and
  // the pending settle is dropped.
  spoken.clear();
  reply(chatState("other", false), true);
  reply(chatState("third", true), true);
  reply(chatState("third", false), false);
  advance(2000ms);
  EXPECT_TRUE(spoken.isEmpty());
  EXPECT_FALSE(followers.isSettlePending());
}

TEST_F(AnnouncementFollowersTest, TheWaitingCountIsSpokenOnlyWhenItGrowsWithTheFeedInFront) {
  auto notes = [](int waiting, bool loading = false, bool chatShown = false,
                  flowcoordinator::NotesFlowStep step = flowcoordinator::NotesFlowStep::FEED) {
    NotesUiState state;
    state.isLoading = loading;
    state.isChatShown = chatShown;
    state.step = step;
    state.waiting.resize(static_cast<std::size_t>(waiting));
    return state;
  };
  // The first count only records; loading is ignored, counts and all.
  followers.waitingChanged(notes(2));
  followers.waitingChanged(notes(5, true));
  EXPECT_TRUE(spoken.isEmpty());
  followers.waitingChanged(notes(3));
  EXPECT_EQ(spoken, QStringList{QStringLiteral("3 waiting for your okay")});

  struct Case {
    const char* name;
    NotesUiState next;
    MacAnnouncementFollowers::Front front;
  };
  const Case quiet[] = {
      {"fewer", notes(2), {true, true}},
      {"as many", notes(3), {true, true}},
      {"a chat shown", notes(4, false, true), {true, true}},
      {"another window key", notes(4), {true, false}},
      {"not ready", notes(4), {false, true}},
      {"a note in focus", notes(4, false, false, flowcoordinator::NotesFlowStep::FOCUS), {true, true}},
  };
  for (const Case& c : quiet) {
    SCOPED_TRACE(c.name);
    // Back at 3, unspoken.
    front = {false, false};
    followers.waitingChanged(notes(3));
    spoken.clear();
    front = c.front;
    followers.waitingChanged(c.next);
    front = {true, true};
    EXPECT_TRUE(spoken.isEmpty());
  }
}

// A message that ends with its own full stop was told with a second one ("kept there as a
// draft.. Open chat with Ctrl+Z.").
TEST_F(AnnouncementFollowersTest, AnActionToastIsSpokenWithItsKeyWhichRunsItOnce) {
  {
    toasts.showActionToast("Message in \u201CTrip\u201D was not sent. It\u2019s kept there as a draft.", "x", "Open chat",
                           [] {});
    followers.toastChanged(toasts.toastState().value());
    EXPECT_EQ(spoken, QStringList{QStringLiteral("Message in \u201CTrip\u201D was not sent. It\u2019s kept there as a "
                                                 "draft. Open chat with Ctrl+Z.")});
    spoken.clear();
  }
  int undone = 0;
  const std::string id = toasts.showActionToast("Conversation deleted", "trash_2", "Undo", [&] { ++undone; });
  followers.toastChanged(toasts.toastState().value());
  EXPECT_EQ(spoken, QStringList{QStringLiteral("Conversation deleted. Undo with Ctrl+Z.")});
  EXPECT_TRUE(followers.isUndoArmed());

  // Only Command alone counts (Caps Lock aside), and only "z".
  EXPECT_FALSE(followers.handleUndoKey(keyflags::command | keyflags::shift, QStringLiteral("z"), nullptr));
  EXPECT_FALSE(followers.handleUndoKey(keyflags::command | keyflags::option, QStringLiteral("z"), nullptr));
  EXPECT_FALSE(followers.handleUndoKey(keyflags::control, QStringLiteral("z"), nullptr));
  EXPECT_FALSE(followers.handleUndoKey(keyflags::command, QStringLiteral("y"), nullptr));
  EXPECT_EQ(undone, 0);
  EXPECT_TRUE(followers.handleUndoKey(keyflags::command | keyflags::capsLock, QStringLiteral("Z"), nullptr));
  EXPECT_EQ(undone, 1);
  EXPECT_FALSE(followers.isUndoArmed());
  EXPECT_FALSE(followers.handleUndoKey(keyflags::command, QStringLiteral("z"), nullptr));
  EXPECT_EQ(undone, 1);

  // A plain toast after an action toast: its message alone, and the key is ordinary again.
  spoken.clear();
  toasts.showActionToast("Archived", "archive", "Undo", [&] { ++undone; });
  followers.toastChanged(toasts.toastState().value());
  toasts.showToast("Copied", "check_circle");
  followers.toastChanged(toasts.toastState().value());
  EXPECT_EQ(spoken.last(), QStringLiteral("Copied"));
  EXPECT_FALSE(followers.isUndoArmed());
  EXPECT_FALSE(followers.handleUndoKey(keyflags::command, QStringLiteral("z"), nullptr));
  // An action toast no longer current is not run.
  toasts.showActionToast("Deleted", "trash_2", "Undo", [&] { ++undone; });
  followers.toastChanged(toasts.toastState().value());
  toasts.dismissToast();
  EXPECT_FALSE(followers.handleUndoKey(keyflags::command, QStringLiteral("z"), nullptr));
  followers.toastChanged(nullptr);
  EXPECT_FALSE(followers.isUndoArmed());
  EXPECT_EQ(undone, 1);
}

TEST(MacAnnouncementsTest, StartRunsTheStarterOnceAndEachAnnouncementIsPosted) {
  QStringList spoken;
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { spoken << alert.text(); });
  int starts = 0;
  MacAnnouncements::setStarter([&] { ++starts; });
  MacAnnouncements::shared().resetForTesting();
  MacAnnouncements::shared().start();
  MacAnnouncements::shared().start();
  EXPECT_EQ(starts, 1);
  MacAnnouncements::announce(QStringLiteral("Saved"));
  MacAnnouncements::announce(QStringLiteral("Saved"));
  EXPECT_EQ(spoken, (QStringList{QStringLiteral("Saved"), QStringLiteral("Saved")}));
  MacAnnouncements::setStarter(nullptr);
  MacAnnouncements::setPosterForTesting(nullptr);
}

}  // namespace
}  // namespace vorla::app::window_announcements_test
