#include "shared/sharedviewmodel/chat/chat_send.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/http/http_client.hpp"
#include "shared/sharedviewmodel/chat/chat_composer.hpp"
#include "shared/sharedviewmodel/chat/message_length.hpp"
#include "shared/sharedviewmodel/tests/chat_composer_stand_ins.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_stand_ins.hpp"

namespace vorla::sharedviewmodel::chat_send_test {
namespace {

using testing::FakeChatRepo;
using testing::FakeConversationRepo;
using testing::FakeNoteChats;

// One fixed time serves both the sender and the warmup, so an echo's id and timestamp can be
// compared exactly, and two sends in one test fall in the same millisecond.
constexpr std::int64_t kNow = 1700000000123;

// The content is a single filler byte; the tests look at the kind of an attachment and at how many
// there are, not at what it holds.
model::PendingAttachment image(const std::string& id) { return model::pending_attachment::Image{id, {1}, {}, 1, 1, {}}; }
model::PendingAttachment document(const std::string& id) {
  return model::pending_attachment::Document{id, "notes.pdf", {1}};
}

// Every delivery runs on the pool beside the test.
class ChatSendThreads : public ::testing::Test {
 protected:
  // Built in the body because the member initialisers have run by then: the sender takes the
  // repositories, the shown chat and the address of toasts from the fixture. The unanswered
  // callback is left out here; the test that needs it builds its own sender.
  ChatSendThreads() {
    send = std::make_unique<ChatSend>(ChatSend::Collaborators{.scope = scope,
                                                              .chatRepo = chatRepo,
                                                              .conversationRepo = conversationRepo,
                                                              .chatFlow = chatFlow,
                                                              .noteChats = noteChats,
                                                              .shownChat = shown,
                                                              .turnWarmup = warmup,
                                                              .modelRepo = catalogue,
                                                              .toasts = &toasts,
                                                              .nowMillis = [] { return kNow; },
                                                              .logSink =
                                                                  [this](const std::string& line) {
                                                                    // Lines are written by deliveries on the pool while
                                                                    // the test thread may read them through logs, so
                                                                    // both sides take the same mutex.
                                                                    std::lock_guard lock(logMutex);
                                                                    logLines.push_back(line);
                                                                  },
                                                              .networkFailed = [this] { ++networkFailures; }});
  }
  // Cancel, then join, before any member is destroyed: a delivery still running would call back
  // into this fixture through the log and network callbacks. Hooks that capture a test's own
  // locals need more than this, since those locals are gone before the destructor runs; such tests
  // settle, or cancel and join, themselves.
  ~ChatSendThreads() override {
    scope.cancel();
    scope.join();
  }

  // Puts a draft into the shown chat, as if it had been typed there. No conversation id means a
  // chat that has yet to be created; "c1" stands for an existing one. Messages, sendFailure and
  // the responding flags are left as they were, so a test that loops over cases has to reset them
  // itself.
  void compose(const std::string& text, std::vector<model::PendingAttachment> attachments = {},
               std::optional<std::string> conversationId = "c1") {
    shown->state.update([&](ChatUiState s) {
      s.editRest().conversationId = conversationId;
      s.inputText = text;
      // The cursor counts bytes of the UTF-8 text, not characters: "restore me" puts it at 10.
      s.inputCursor = static_cast<std::int32_t>(text.size());
      s.editRest().pendingAttachments = attachments;
      return s;
    });
  }

  // Waits until every started delivery has ended.
  void settle() {
    // The repository counts a send in starting when it begins and in started when its delivery is
    // over, failed or not, so equal counts mean nothing is under way. With no send begun both are
    // 0 and the wait returns at once, which lets a refused send be settled too. Ten seconds bound
    // the wait if a delivery gets stuck.
    platform::withTimeout(std::chrono::seconds(10), [&] {
      while (chatRepo->started.load() < chatRepo->starting.load()) platform::delay(std::chrono::milliseconds(1));
    });
  }

  // Joins text and icon as "message | icon", so one comparison covers both; no value means no
  // toast is up.
  std::optional<std::string> toast() const {
    auto notice = toasts.toastState().value();
    if (!notice) return std::nullopt;
    return notice->content().message + " | " + notice->content().icon;
  }

  // Hands out a copy made under the lock, so the caller can index it while deliveries go on
  // logging.
  std::vector<std::string> logs() {
    std::lock_guard lock(logMutex);
    return logLines;
  }

  // Declaration order matters from here down: chatFlow is built from scope, and warmup from
  // chatRepo, scope and shown, so each must come after what it takes.
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<FakeChatRepo> chatRepo = std::make_shared<FakeChatRepo>();
  std::shared_ptr<FakeConversationRepo> conversationRepo = std::make_shared<FakeConversationRepo>();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, scope);
  std::shared_ptr<FakeNoteChats> noteChats = std::make_shared<FakeNoteChats>();
  std::shared_ptr<ShownChat> shown = std::make_shared<ShownChat>();
  std::shared_ptr<TurnWarmup> warmup =
      std::make_shared<TurnWarmup>(chatRepo, scope, [] { return kNow; }, shown->state);
  std::shared_ptr<inference::ChoiceCatalogue> catalogue = std::make_shared<inference::ChoiceCatalogue>();
  model::ToastManager toasts;
  std::mutex logMutex;
  std::vector<std::string> logLines;
  // Atomic because the callback that raises it is run by a delivery, off the test thread.
  std::atomic<int> networkFailures{0};
  std::unique_ptr<ChatSend> send;
};

// No settle is needed: an accepted send has its echo in the message list by the time sendMessage
// returns, so an empty list right after the calls already proves the refusal.
TEST_F(ChatSendThreads, BlanksAloneOrABlockedChatSendNothing) {
  compose(" \n\t ");
  send->sendMessage();
  shown->state.update([](ChatUiState s) {
    s.inputText = "hi";
    s.editRest().isModelLoading = true;
    return s;
  });
  send->sendMessage();
  compose("hi");
  chatRepo->compacting.set(true);
  send->sendMessage();
  EXPECT_TRUE(shown->state.value().rest().messages.empty());
  EXPECT_EQ(chatRepo->starting.load(), 0);
}

// Appends whole pieces, so a multi-byte character is never split; zero times gives an empty
// string.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The limit counts the sent text's UTF-8 bytes; the count says how many characters, as a
// person sees them, must go from the end for the rest to fit.
TEST(MessageLength, CharactersToRemoveFromTheEndForTheTrimmedTextToFit) {
  // The cases are written relative to the limit, so it can change without editing them, as long as
  // it stays between 7 and 90,000 bytes: below that the subtractions wrap round, above it the
  // far-over drafts would fit.
  const std::size_t limit = MAX_MESSAGE_BYTES;
  const std::string e = "\xC3\xA9";                                               // é, 2 bytes
  const std::string euro = "\xE2\x82\xAC";                                       // €, 3 bytes
  const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👩‍👧, 11 bytes, one character
  struct Case {
    const char* name;
    std::string draft;
    std::size_t over;
  };
  // Some rows traced: limit - 7 plus five é is limit + 3 bytes; dropping one leaves limit + 1,
  // still too long, and dropping two leaves limit - 1, hence 2. The joined emoji after limit - 5
  // bytes makes limit + 6 and goes as one character. With "ab" before it, the emoji and the b must
  // go to land exactly on the limit. In the last-word row, removing the b turns the blanks before
  // it into trailing ones, which are trimmed as well, so 1 is enough.
  const std::vector<Case> cases = {
      {"empty", "", 0},
      {"one under", std::string(limit - 1, 'x'), 0},
      {"at the limit", std::string(limit, 'x'), 0},
      {"one over", std::string(limit + 1, 'x'), 1},
      {"far over", std::string(100'000, 'x'), 100'000 - limit},
      {"two-byte characters at the limit", repeated(e, limit / 2), 0},
      {"one two-byte character over", repeated(e, limit / 2 + 1), 1},
      {"a two-byte character one byte over", std::string(limit - 1, 'x') + e, 1},
      {"two-byte characters three bytes over", std::string(limit - 7, 'x') + repeated(e, 5), 2},
      {"three-byte characters far over", repeated(euro, 30'000), 30'000 - limit / 3},
      {"a joined emoji goes whole", std::string(limit - 5, 'x') + family, 1},
      {"a joined emoji after the cut", std::string(limit - 1, 'x') + "ab" + family, 2},
      {"whitespace around is not sent", "  \n" + std::string(limit, 'x') + "\n\n ", 0},
      {"whitespace before the last word is trimmed once it goes", std::string(limit - 6, 'x') + "          b", 1},
      {"trailing whitespace is not counted", std::string(limit + 2, 'x') + "\n\n", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(charactersOverMessageLimit(c.draft), c.over) << c.name;
  }
}

TEST_F(ChatSendThreads, ADraftOverTheLimitStartsNothingAndOneAtItIsSent) {
  // Read before the sends, so the test can show that the refused draft did not use up the id and
  // that the accepted one got it.
  const auto preallocated = warmup->draftConversationId();
  // One byte above the limit, the smallest draft that must be refused.
  const std::string tooLong = std::string(MAX_MESSAGE_BYTES, 'x') + "!";
  compose(tooLong, {}, std::nullopt);
  send->sendMessage();
  settle();
  auto state = shown->state.value();
  EXPECT_TRUE(conversationRepo->created().empty());
  EXPECT_EQ(chatRepo->starting.load(), 0);
  EXPECT_TRUE(state.rest().messages.empty());
  // The refusal leaves everything in place: the draft stays, and neither a sendFailure nor a toast
  // is raised by the sender.
  EXPECT_EQ(state.inputText, tooLong);
  EXPECT_EQ(state.rest().sendFailure, std::nullopt);
  EXPECT_EQ(warmup->draftConversationId(), preallocated);
  EXPECT_EQ(toast(), std::nullopt);

  // Whitespace around a text at the limit is trimmed off, and the rest goes.
  compose(" " + std::string(MAX_MESSAGE_BYTES, 'x') + "\n", {}, std::nullopt);
  send->sendMessage();
  settle();
  // ASSERT rather than EXPECT, because the next line indexes the first element and would read past
  // an empty list.
  ASSERT_EQ(conversationRepo->created().size(), 1U);
  EXPECT_EQ(conversationRepo->created()[0].conversationId, preallocated);
  ASSERT_EQ(chatRepo->sent().size(), 1U);
  // The draft was limit + 2 bytes with its space and newline; that exactly the limit arrives shows
  // the text is trimmed before it is measured and sent.
  EXPECT_EQ(chatRepo->sent()[0].text.size(), MAX_MESSAGE_BYTES);
}

// An attachment is enough to make a message: blank text stops a send only when nothing is
// attached. The document moves from the composer to the echo.
TEST_F(ChatSendThreads, DocumentAloneIsSentWithEmptyText) {
  compose("", {document("d1")});
  send->sendMessage();
  settle();
  ASSERT_EQ(chatRepo->sent().size(), 1U);
  EXPECT_EQ(chatRepo->sent()[0].text, "");
  EXPECT_TRUE(shown->state.value().rest().pendingAttachments.empty());
  ASSERT_EQ(shown->state.value().rest().messages.size(), 1U);
  EXPECT_EQ(shown->state.value().rest().messages[0].attachments.size(), 1U);
}

// One image the model cannot take holds back the whole message. The document beside it is not sent
// alone, and text and both attachments stay for the person to change.
TEST_F(ChatSendThreads, ImageTheModelCannotTakeShowsAToastAndKeepsTheComposer) {
  compose("look", {document("d1"), image("i1")});
  send->sendMessage();
  EXPECT_EQ(toast(),
            "This model does not support images. Select an image-capable model or remove the image. | alert_circle");
  EXPECT_EQ(shown->state.value().inputText, "look");
  EXPECT_EQ(shown->state.value().rest().pendingAttachments.size(), 2U);
  EXPECT_EQ(chatRepo->starting.load(), 0);
}

// With no id supplied by the repository, the echo is named "local-" plus the send time in
// milliseconds, here local-1700000000123. The text is trimmed for the echo as well as for the
// send.
TEST_F(ChatSendThreads, EchoWithoutSentIdTakesTheSendTimeAndClearsTheComposer) {
  chatRepo->replyActive = true;
  compose("  hello  ");
  send->sendMessage();
  auto state = shown->state.value();
  ASSERT_EQ(state.rest().messages.size(), 1U);
  // Refers into the state copy held above, so that copy must outlive it; later changes to the
  // shown chat do not reach it.
  const auto& echo = state.rest().messages[0];
  EXPECT_EQ(echo.id, "local-1700000000123");
  EXPECT_EQ(echo.text, "hello");
  EXPECT_EQ(echo.senderName, "You");
  EXPECT_EQ(echo.senderInitials, "Y");
  EXPECT_TRUE(echo.isCurrentUser);
  EXPECT_EQ(echo.timestamp, kNow);
  EXPECT_EQ(state.inputText, "");
  EXPECT_EQ(state.inputCursor, 0);
  EXPECT_TRUE(state.rest().isResponding);
  settle();
  // Only an id given by the repository is recorded here; the made-up local one is not, unlike m-7
  // in CreationUnderAnotherIdFailsAtConnect.
  EXPECT_TRUE(send->sentMessageIds().value().empty());
  EXPECT_EQ(chatRepo->sent().at(0).conversationId, "c1");
  EXPECT_TRUE(shown->state.value().rest().isResponding);
}

// The runner can stream the whole reply while the send still runs: the follower has seen it end
// when the send returns, and the repository may still read the turn as generating until its
// history is committed. The chat stays settled (no "Thinking" under a finished reply).
TEST_F(ChatSendThreads, AReplyThatEndedWhileTheSendRanStaysEnded) {
  chatRepo->replyActive = true;
  // Runs inside the hand-over, so the flag is cleared after sendMessage has set it and before the
  // delivery returns.
  chatRepo->onSend = [this](const std::string&) {
    shown->state.update([](ChatUiState s) {
      s.editRest().isResponding = false;  // as the reply follower sets it when the stream ends
      return s;
    });
  };
  compose("hello");
  send->sendMessage();
  settle();
  // The repository still reports an active reply at this point. In the echo test the same report
  // leaves the flag true, because nothing cleared it in between; a finished delivery must not set
  // it again.
  EXPECT_FALSE(shown->state.value().rest().isResponding);
}

TEST_F(ChatSendThreads, NewChatIsCreatedWithThePreallocatedIdAndANewOneTakesItsPlace) {
  auto preallocated = warmup->draftConversationId();
  compose("first", {}, std::nullopt);
  send->sendMessage();
  // Checked before settle on purpose: the id is replaced during sendMessage, so another new chat
  // started while this creation is still running cannot take the same one.
  EXPECT_NE(warmup->draftConversationId(), preallocated);
  settle();
  ASSERT_EQ(conversationRepo->created().size(), 1U);
  EXPECT_FALSE(conversationRepo->created()[0].shared);
  EXPECT_EQ(conversationRepo->created()[0].conversationId, preallocated);
  // The created chat, the connection, the displayed chat and the chat flow must all agree on the
  // one id; a mismatch would leave the person looking at a different chat from the one the message
  // went to.
  EXPECT_EQ(chatRepo->connected(), std::vector<std::string>{preallocated});
  EXPECT_EQ(shown->displayedConversationId.value(), preallocated);
  EXPECT_EQ(chatFlow->state().value().conversationId, preallocated);
}

// Nothing has reached the chat when its creation fails, so the message can go back whole: the echo
// is removed and text, cursor and attachment return. The log names the step that failed.
TEST_F(ChatSendThreads, FailedCreationRemovesTheEchoAndRestoresTheComposer) {
  conversationRepo->onCreate = [](bool, const std::optional<std::string>&) -> std::optional<std::string> {
    throw std::runtime_error("offline");
  };
  compose("restore me", {document("d1")}, std::nullopt);
  send->sendMessage();
  settle();
  auto state = shown->state.value();
  EXPECT_TRUE(state.rest().messages.empty());
  EXPECT_EQ(state.inputText, "restore me");
  EXPECT_EQ(state.inputCursor, 10);
  EXPECT_EQ(state.rest().pendingAttachments.size(), 1U);
  EXPECT_EQ(state.rest().sendFailure, "Message was not sent. Please try again.");
  ASSERT_EQ(logs().size(), 1U);
  EXPECT_NE(logs()[0].find("step=create_conversation"), std::string::npos);
}

// A send stopped by the network, at the chat's creation or at its hand-over, has the connection's
// security asked of the host again; a refusal by the other side does not.
TEST_F(ChatSendThreads, ASendStoppedByTheNetworkHasTheHostAskedAgain) {
  struct Case {
    const char* name;
    bool atCreation;
    // A factory rather than a stored exception, so the error is built at the moment the hook
    // throws it.
    std::function<std::exception_ptr()> failure;
    int asked;
  };
  const std::vector<Case> cases = {
      {"creation timed out", true, [] { return std::make_exception_ptr(platform::HttpTimeoutError("timed out")); }, 1},
      {"hand-over lost its connection", false,
       [] { return std::make_exception_ptr(platform::IoError("connection reset")); }, 1},
      {"creation failed under a cause from the network", true,
       [] {
         // The timeout is one level down, as the cause of a general error, so looking at the outer
         // error alone would miss it.
         return std::make_exception_ptr(platform::Error(
             "create failed", std::make_exception_ptr(platform::HttpTimeoutError("timed out"))));
       },
       1},
      {"hand-over stopped by the network, as the chat's repository reports it", false,
       [] {
         chat::ChatSendException::Fields fields;
         // Here the repository has already judged the failure, and the flag carries that in place
         // of a cause.
         fields.network = true;
         return std::make_exception_ptr(chat::ChatSendException(true, fields));
       },
       1},
      {"creation refused", true, [] { return std::make_exception_ptr(std::runtime_error("refused")); }, 0},
      {"hand-over refused", false, [] { return std::make_exception_ptr(std::runtime_error("refused")); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    networkFailures = 0;
    // Both hooks read c by reference, so each round has to settle before the loop moves on. Just
    // one of them throws in a round, chosen by atCreation.
    conversationRepo->onCreate = [&](bool, const std::optional<std::string>& id) -> std::optional<std::string> {
      if (c.atCreation) std::rethrow_exception(c.failure());
      return id;
    };
    chatRepo->onSend = [&](const std::string&) {
      if (!c.atCreation) std::rethrow_exception(c.failure());
    };
    // A chat without an id makes the send go through creation; "c1" takes it straight to the
    // hand-over.
    compose(c.name, {}, c.atCreation ? std::nullopt : std::optional<std::string>("c1"));
    send->sendMessage();
    settle();
    EXPECT_EQ(networkFailures.load(), c.asked);
    // A failed creation puts text back in the composer, a failed hand-over can leave an echo, and
    // both set sendFailure. compose would clear only the text, so all three are reset for the next
    // case.
    shown->state.update([](ChatUiState s) {
      s.editRest().sendFailure.reset();
      s.editRest().messages = {};
      s.inputText.clear();
      return s;
    });
  }
}

// A send whose step gets no answer has the host asked once its answer's wait is over (the send
// itself waits on for its own limit); one answered in time asks nothing.
TEST_F(ChatSendThreads, ASendWithNoAnswerHasTheHostAskedOnceItsWaitIsOver) {
  struct Case {
    const char* name;
    bool atCreation;
    bool answers;
  };
  const std::vector<Case> cases = {
      {"a new chat's creation gets no answer", true, false},
      {"the hand-over gets no answer", false, false},
      {"a new chat answered at once", true, true},
      {"a hand-over answered at once", false, true},
  };
  // Virtual time lets the test stand one millisecond before the end of the wait and then exactly
  // on it. It drives only the sender built here; the fixture's own sender stays on its own scope.
  auto clock = std::make_shared<platform::VirtualClock>();
  auto timed = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::atomic<int> asked{0};
  ChatSend waiting(ChatSend::Collaborators{.scope = timed,
                                           .chatRepo = chatRepo,
                                           .conversationRepo = conversationRepo,
                                           .chatFlow = chatFlow,
                                           .noteChats = noteChats,
                                           .shownChat = shown,
                                           .turnWarmup = warmup,
                                           .modelRepo = catalogue,
                                           .toasts = &toasts,
                                           .nowMillis = [] { return kNow; },
                                           .logSink = [](const std::string&) {},
                                           .unanswered = [&] { ++asked; }});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asked = 0;
    // True from the start for the answered cases, so the hook passes through at once; otherwise
    // the step hangs until the test sets it. It lives for one round and is captured by reference,
    // so the delivery must end within that round.
    platform::MutableStateStream<bool> answer{c.answers};
    const auto waitForAnswer = [&] { answer.asStateStream().waitUntil([](bool a) { return a; }); };
    conversationRepo->onCreate = [&](bool, const std::optional<std::string>& id) -> std::optional<std::string> {
      if (c.atCreation) waitForAnswer();
      return id;
    };
    chatRepo->onSend = [&](const std::string&) {
      if (!c.atCreation) waitForAnswer();
    };
    compose(c.name, {}, c.atCreation ? std::nullopt : std::optional<std::string>("c1"));
    // Taken before the send, since the timer may be set as soon as sendMessage runs. The clock
    // keeps its time from case to case, so the due time is worked out anew for each one.
    const auto due = clock->now() + ChatSend::ANSWER_WAIT;
    waiting.sendMessage();
    if (c.answers) {
      settle();
      // An answered step must drop its timer, not merely ignore it later: none may be pending
      // before the clock moves, and a full wait then asks nothing.
      ASSERT_TRUE(clock->awaitPendingTimersAtMost(0));
      clock->advanceBy(ChatSend::ANSWER_WAIT);
      EXPECT_EQ(asked.load(), 0);
    } else {
      // The timer is set on a pool thread. Advancing the clock before it exists would make it due
      // later than expected, and the two checks below would measure the wrong moment.
      ASSERT_TRUE(clock->awaitTimerDueAt(due));
      clock->advanceBy(ChatSend::ANSWER_WAIT - std::chrono::milliseconds(1));
      EXPECT_EQ(asked.load(), 0);
      clock->advanceBy(std::chrono::milliseconds(1));
      // The callback runs on another thread once the timer fires, so its effect is polled for
      // rather than read at once.
      EXPECT_TRUE(platform::withTimeoutOrNull(std::chrono::seconds(10), [&] {
                    while (asked.load() == 0) platform::delay(std::chrono::milliseconds(1));
                  }).has_value());
      // The late answer lets the hanging delivery finish. The count must still be 1 afterwards:
      // the end of the send does not ask a second time.
      answer.set(true);
      settle();
      EXPECT_EQ(asked.load(), 1);
    }
    shown->state.update([](ChatUiState s) {
      s.editRest().messages = {};
      s.inputText.clear();
      return s;
    });
  }
  // The deliveries use asked and the hooks' locals by reference, so they are stopped and joined
  // before this function returns.
  timed.cancel();
  timed.join();
}

TEST_F(ChatSendThreads, FailureAfterNewTypingGivesBackOnlyItsOwnEcho) {
  // Two sends in one millisecond share "local-<ms>"; the failing one is told apart by its text.
  platform::CompletableDeferred<void> release;
  // Holds back the first send's failure until the second echo and the new typing are both in the
  // state; without it the failure could come before there was anything to mix up.
  conversationRepo->onCreate = [&](bool, const std::optional<std::string>& id) -> std::optional<std::string> {
    release.await();
    throw std::runtime_error("offline");
  };
  compose("first", {}, std::nullopt);
  send->sendMessage();
  // compose names c1 here, so this send needs no creation and is not caught by the hook above.
  compose("second");
  send->sendMessage();
  compose("typing again");
  release.complete();
  settle();
  auto state = shown->state.value();
  ASSERT_EQ(state.rest().messages.size(), 1U);
  EXPECT_EQ(state.rest().messages[0].text, "second");
  EXPECT_FALSE(state.rest().messages[0].deliveryFailed);
  // Back in front of what was typed since, on a line of its own.
  EXPECT_EQ(state.inputText, "first\ntyping again");
}

// Two people send at once: the second is refused (a reply is running) and the message goes back
// to the composer (as it was when nothing was typed since, as FailedCreationRemovesTheEcho...
// shows). Typed since, whether the typing reached the chat before the refusal or the field reports
// it after (edits of the text it showed before the message came back): the message first, the
// person's text after it on a line of its own, the caret at the end of their own typing, where
// the next key goes on.
TEST_F(ChatSendThreads, ARefusedMessageNeverRunsIntoWhatWasTypedSince) {
  struct Edit {
    std::string base;
    std::string text;
  };
  struct Case {
    const char* name;
    std::string typedBefore;    // reached the chat before the refusal
    // Each edit is the text the field showed and what it became. The field has not yet seen the
    // returned message, so the base lacks it and the edit must be fitted in behind it.
    std::vector<Edit> reported;  // by the field after it
    std::string composer;
    std::int32_t cursor;
  };
  // The cursor 9 is "B-R1" (4), the line break (1) and "B-R2" (4). In the later cases the field
  // reports a cursor of 4 within its own text, which has to move by the 5 bytes put in front. In
  // the two-key case "B-R" lands behind the message first, then grows to "B-R2" without adding
  // another line break.
  const Case cases[] = {
      {"typed before the refusal", "B-R2", {}, "B-R1\nB-R2", 9},
      {"typed, reported after the refusal", "", {{"", "B-R2"}}, "B-R1\nB-R2", 9},
      {"typed, two keys reported after it", "", {{"", "B-R"}, {"B-R", "B-R2"}}, "B-R1\nB-R2", 9},
      {"typed before and more reported after", "B-", {{"B-", "B-R2"}}, "B-R1\nB-R2", 9},
  };
  // Works on the same state that the sender writes to, so the field's edits and the returned
  // message meet there as they do in the chat.
  ChatComposer composer(chatRepo, warmup, shown->state);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::CompletableDeferred<void> release;
    // The refusal waits for release, so each case decides whether typing reaches the chat before
    // it or is reported after it.
    chatRepo->onSend = [&](const std::string&) {
      release.await();
      chat::ChatSendException::Fields fields;
      // This flag picks the sendFailure wording checked below, and marks a refusal: the message is
      // known not to have gone, so it comes back instead of being left in doubt.
      fields.replyRunning = true;
      throw chat::ChatSendException(true, fields);
    };
    compose("B-R1");
    send->sendMessage();
    if (!c.typedBefore.empty()) compose(c.typedBefore);
    release.complete();
    settle();
    for (const auto& edit : c.reported)
      composer.applyEdit(edit.base, edit.text, static_cast<std::int32_t>(edit.text.size()));
    auto state = shown->state.value();
    EXPECT_EQ(state.inputText, c.composer);
    EXPECT_EQ(state.inputCursor, c.cursor);
    EXPECT_EQ(state.rest().sendFailure, "Vorla is answering another message. Send yours when it’s done.");
    EXPECT_TRUE(state.rest().messages.empty()) << "the message is both a row and back in the composer";
    // The field shows the composer now; the next key goes on after the person's own text.
    composer.applyEdit(state.inputText, state.inputText + "x", c.cursor + 1);
    EXPECT_EQ(shown->state.value().inputText, c.composer + "x");
    // The hook refers to this round's release, which is about to go out of scope.
    chatRepo->onSend = nullptr;
    shown->state.set(ChatUiState{});
  }
}

// Return while the conversation's reply is being made sends nothing: what was typed stays and the
// failure says why, in the words of the host's own refusal of such a send.
TEST_F(ChatSendThreads, ReturnWhileAReplyIsMadeKeepsTheDraftAndSaysWhy) {
  struct Case {
    const char* name;
    bool responding;
    bool otherMember;
    std::string text;
    std::vector<model::PendingAttachment> attachments;
    std::optional<std::string> earlierFailure;
    std::optional<std::string> failure;
  };
  // The same words as the sendFailure in ARefusedMessageNeverRunsIntoWhatWasTypedSince, where the
  // refusal comes back from the hand-over.
  const std::string refused = "Vorla is answering another message. Send yours when it’s done.";
  const Case cases[] = {
      {"another member's reply", true, true, "my question", {}, std::nullopt, refused},
      {"the person's own reply", true, false, "next thought", {}, std::nullopt, refused},
      {"an image alone", true, true, "", {image("i1")}, std::nullopt, refused},
      {"over an earlier failure", true, true, "again", {}, "Message was not sent. Please try again.", refused},
      {"said already", true, true, "again", {}, refused, refused},
      {"nothing typed", true, true, "  \n", {}, std::nullopt, std::nullopt},
      {"no reply running", false, false, "hello", {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case, set before compose, which would keep the failure and flags of
    // the one before.
    shown->state.set(ChatUiState{});
    compose(c.text, c.attachments);
    shown->state.update([&](ChatUiState s) {
      s.editRest().isResponding = c.responding;
      s.editRest().isReplyToOtherMember = c.otherMember;
      s.editRest().sendFailure = c.earlierFailure;
      return s;
    });
    // Changes sendFailure and nothing else, and only if a reply is running and there is something
    // to send. Blank text without an attachment leaves it unset; an earlier, different failure is
    // replaced, and the same one stays as it is.
    send->refuseWhileReplying();
    const auto state = shown->state.value();
    EXPECT_EQ(state.rest().sendFailure, c.failure);
    EXPECT_EQ(state.inputText, c.text);
    EXPECT_EQ(state.rest().pendingAttachments.size(), c.attachments.size());
    EXPECT_TRUE(state.rest().messages.empty());
    EXPECT_EQ(state.rest().isResponding, c.responding);
    EXPECT_TRUE(chatRepo->sent().empty());
  }
}

TEST_F(ChatSendThreads, CreationUnderAnotherIdFailsAtConnect) {
  chatRepo->nextSentId = "m-7";
  // Keeps the creation open while the echo and its id are checked, because the failure that
  // follows ends the send.
  platform::CompletableDeferred<void> release;
  conversationRepo->onCreate = [&](bool, const std::optional<std::string>&) {
    release.await();
    return std::optional<std::string>("other");
  };
  compose("hello", {}, std::nullopt);
  send->sendMessage();
  // An id supplied by the repository names the echo and is recorded during sendMessage, before the
  // delivery has got anywhere.
  EXPECT_EQ(send->sentMessageIds().value(), std::set<std::string>{"m-7"});
  ASSERT_EQ(shown->state.value().rest().messages.size(), 1U);
  EXPECT_EQ(shown->state.value().rest().messages[0].id, "m-7");
  release.complete();
  settle();
  // The creation itself succeeded but answered with an id other than the preallocated one the send
  // was started under. The send stops at connecting, before the hand-over, so it is reported as
  // not sent.
  ASSERT_EQ(logs().size(), 1U);
  EXPECT_NE(logs()[0].find("step=connect"), std::string::npos);
  EXPECT_TRUE(chatRepo->sent().empty());
  EXPECT_EQ(shown->state.value().rest().sendFailure, "Message was not sent. Please try again.");
}

// Once the message is handed over, an ordinary error does not tell whether it arrived. The echo
// therefore stays unmarked and the composer stays empty, as giving the text back would invite
// sending it twice; sendFailure states the doubt.
TEST_F(ChatSendThreads, FailureAfterTheHandOverLeavesTheDeliveryInDoubt) {
  chatRepo->onSend = [](const std::string&) { throw std::runtime_error("lost"); };
  compose("hello");
  send->sendMessage();
  settle();
  auto state = shown->state.value();
  ASSERT_EQ(state.rest().messages.size(), 1U);
  EXPECT_FALSE(state.rest().messages[0].deliveryFailed);
  EXPECT_EQ(state.rest().sendFailure, "Message delivery could not be confirmed.");
  EXPECT_EQ(state.inputText, "");
  EXPECT_TRUE(logs().empty());
}

TEST_F(ChatSendThreads, AfterASwitchTheStateStaysAndOnlyAnUnsentMessageToasts) {
  struct Case {
    bool handedOver;
    std::optional<std::string> toast;
  };
  // Without drafts to keep it in, the notice names the chat and asks for it again.
  for (const auto& c : {Case{false, "Message in a new chat was not sent. Please try again. | alert_circle"},
                        Case{true, std::nullopt}}) {
    // A toast left from the first case would otherwise be taken for one raised by the second,
    // which expects none.
    toasts.dismissToast();
    chatRepo->onSend = nullptr;
    conversationRepo->onCreate = nullptr;
    auto fail = [this] {
      // Raising the epoch just before the failure acts as a switch to another chat: the sender
      // finds that the shown chat is no longer the one it sent from, so it must not write its echo
      // or text changes there.
      shown->epoch.fetch_add(1);
      throw std::runtime_error("failed");
    };
    if (c.handedOver) {
      chatRepo->onSend = [fail](const std::string&) { fail(); };
    } else {
      // Captures fail by copy because the hook is stored beyond the block that declares it.
      conversationRepo->onCreate = [fail](bool, const std::optional<std::string>&) -> std::optional<std::string> {
        fail();
        return std::nullopt;
      };
    }
    compose("hello", {}, c.handedOver ? std::optional<std::string>("c1") : std::nullopt);
    send->sendMessage();
    auto before = shown->state.value();
    settle();
    // The whole state is compared, so a restored draft, a removed echo or a sendFailure written
    // into the other chat would each show.
    EXPECT_EQ(shown->state.value(), before);
    EXPECT_EQ(toast(), c.toast);
  }
}

TEST_F(ChatSendThreads, AnswerLeavesTheComposerAndCarriesTheAnsweredPart) {
  flowcoordinator::NoteKey note{"space-p", "note-1"};
  chatFlow->startNewChat(false, note, std::nullopt);
  noteChats->noteIds = {"note-1"};
  compose("my draft");
  auto request = std::make_shared<const flowcoordinator::ChatAnswerRequest>(flowcoordinator::ChatAnswerRequest{note, "p1", "yes"});
  // The text to send is passed apart from the state, so the draft in the composer is neither sent
  // nor cleared.
  send->submit(shown->state.value(), OutgoingMessage{"yes", {}, {}, {}}, request);
  EXPECT_EQ(shown->state.value().inputText, "my draft");
  settle();
  ASSERT_EQ(chatRepo->sent().size(), 1U);
  EXPECT_EQ(chatRepo->sent()[0].answering, model::AnsweredNotePart("note-1", "p1"));
  EXPECT_EQ(chatRepo->sent()[0].noteIds, std::vector<std::string>{"note-1"});
  // The link between chat and note is not covered by the counts that settle compares, so it needs
  // a wait of its own.
  platform::withTimeout(std::chrono::seconds(10), [&] {
    while (noteChats->links().empty()) platform::delay(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(noteChats->links()[0], std::make_pair(std::string("c1"), std::string("note-1")));
}

// The delivery is blocked for good, so settle would run into its time limit; the test waits for
// the hand-over to be recorded instead, which makes the cancel land in the middle of it.
TEST_F(ChatSendThreads, CancelledDeliveryStillCountsTheSendAsStarted) {
  platform::CompletableDeferred<void> never;
  chatRepo->onSend = [&](const std::string&) { never.await(); };
  compose("hello");
  send->sendMessage();
  platform::withTimeout(std::chrono::seconds(10), [&] {
    while (chatRepo->sent().empty()) platform::delay(std::chrono::milliseconds(1));
  });
  scope.cancel();
  // Joined here because the hook refers to the local never. A cancelled delivery must still raise
  // started, or a wait that compares it with starting would not end.
  scope.join();
  EXPECT_EQ(chatRepo->started.load(), 1);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_send_test
