#include "shared/sharedviewmodel/chat/chat_send.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "shared/sharedviewmodel/tests/chat_composer_stand_ins.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_stand_ins.hpp"

namespace vorla::sharedviewmodel::chat_send_test {
namespace {

using testing::FakeChatRepo;
using testing::FakeConversationRepo;
using testing::FakeNoteChats;

constexpr std::int64_t kNow = 1700000000123;

model::PendingAttachment image(const std::string& id) { return model::pending_attachment::Image{id, {1}, {}, 1, 1, {}}; }
model::PendingAttachment document(const std::string& id) {
  return model::pending_attachment::Document{id, "notes.pdf", {1}};
}

// Every delivery runs on the pool beside the test.
class ChatSendThreads : public ::testing::Test {
 protected:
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
                                                                    std::lock_guard lock(logMutex);
                                                                    logLines.push_back(line);
                                                                  }});
  }
  ~ChatSendThreads() override {
    scope.cancel();
    scope.join();
  }

  void compose(const std::string& text, std::vector<model::PendingAttachment> attachments = {},
               std::optional<std::string> conversationId = "c1") {
    shown->state.update([&](ChatUiState s) {
      s.conversationId = conversationId;
      s.inputText = text;
      s.inputCursor = static_cast<std::int32_t>(text.size());
      s.pendingAttachments = attachments;
      return s;
    });
  }

  // Waits until every started delivery has ended.
  void settle() {
    platform::withTimeout(std::chrono::seconds(10), [&] {
      while (chatRepo->started.load() < chatRepo->starting.load()) platform::delay(std::chrono::milliseconds(1));
    });
  }

  std::optional<std::string> toast() const {
    auto notice = toasts.toastState().value();
    if (!notice) return std::nullopt;
    return notice->content().message + " | " + notice->content().icon;
  }

  std::vector<std::string> logs() {
    std::lock_guard lock(logMutex);
    return logLines;
  }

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
  std::unique_ptr<ChatSend> send;
};

TEST_F(ChatSendThreads, BlanksAloneOrABlockedChatSendNothing) {
  compose(" \n\t ");
  send->sendMessage();
  shown->state.update([](ChatUiState s) {
    s.inputText = "hi";
    s.isModelLoading = true;
    return s;
  });
  send->sendMessage();
  compose("hi");
  chatRepo->compacting.set(true);
  send->sendMessage();
  EXPECT_TRUE(shown->state.value().messages.empty());
  EXPECT_EQ(chatRepo->starting.load(), 0);
}

TEST_F(ChatSendThreads, DocumentAloneIsSentWithEmptyText) {
  compose("", {document("d1")});
  send->sendMessage();
  settle();
  ASSERT_EQ(chatRepo->sent().size(), 1U);
  EXPECT_EQ(chatRepo->sent()[0].text, "");
  EXPECT_TRUE(shown->state.value().pendingAttachments.empty());
  ASSERT_EQ(shown->state.value().messages.size(), 1U);
  EXPECT_EQ(shown->state.value().messages[0].attachments.size(), 1U);
}

TEST_F(ChatSendThreads, ImageTheModelCannotTakeShowsAToastAndKeepsTheComposer) {
  compose("look", {document("d1"), image("i1")});
  send->sendMessage();
  EXPECT_EQ(toast(),
            "This model does not support images. Select an image-capable model or remove the image. | alert_circle");
  EXPECT_EQ(shown->state.value().inputText, "look");
  EXPECT_EQ(shown->state.value().pendingAttachments.size(), 2U);
  EXPECT_EQ(chatRepo->starting.load(), 0);
}

TEST_F(ChatSendThreads, EchoWithoutSentIdTakesTheSendTimeAndClearsTheComposer) {
  chatRepo->replyActive = true;
  compose("  hello  ");
  send->sendMessage();
  auto state = shown->state.value();
  ASSERT_EQ(state.messages.size(), 1U);
  const auto& echo = state.messages[0];
  EXPECT_EQ(echo.id, "local-1700000000123");
  EXPECT_EQ(echo.text, "hello");
  EXPECT_EQ(echo.senderName, "You");
  EXPECT_EQ(echo.senderInitials, "Y");
  EXPECT_TRUE(echo.isCurrentUser);
  EXPECT_EQ(echo.timestamp, kNow);
  EXPECT_EQ(state.inputText, "");
  EXPECT_EQ(state.inputCursor, 0);
  EXPECT_TRUE(state.isResponding);
  settle();
  EXPECT_TRUE(send->sentMessageIds().value().empty());
  EXPECT_EQ(chatRepo->sent().at(0).conversationId, "c1");
  EXPECT_TRUE(shown->state.value().isResponding);
}

// The runner can stream the whole reply while the send still runs: the follower has seen it end
// when the send returns, and the repository may still read the turn as generating until its
// history is committed. The chat stays settled (no "Thinking" under a finished reply).
TEST_F(ChatSendThreads, AReplyThatEndedWhileTheSendRanStaysEnded) {
  chatRepo->replyActive = true;
  chatRepo->onSend = [this](const std::string&) {
    shown->state.update([](ChatUiState s) {
      s.isResponding = false;  // as the reply follower sets it when the stream ends
      return s;
    });
  };
  compose("hello");
  send->sendMessage();
  settle();
  EXPECT_FALSE(shown->state.value().isResponding);
}

TEST_F(ChatSendThreads, NewChatIsCreatedWithThePreallocatedIdAndANewOneTakesItsPlace) {
  auto preallocated = warmup->draftConversationId();
  compose("first", {}, std::nullopt);
  send->sendMessage();
  EXPECT_NE(warmup->draftConversationId(), preallocated);
  settle();
  ASSERT_EQ(conversationRepo->created().size(), 1U);
  EXPECT_FALSE(conversationRepo->created()[0].shared);
  EXPECT_EQ(conversationRepo->created()[0].conversationId, preallocated);
  EXPECT_EQ(chatRepo->connected(), std::vector<std::string>{preallocated});
  EXPECT_EQ(shown->displayedConversationId.value(), preallocated);
  EXPECT_EQ(chatFlow->state().value().conversationId, preallocated);
}

TEST_F(ChatSendThreads, FailedCreationRemovesTheEchoAndRestoresTheComposer) {
  conversationRepo->onCreate = [](bool, const std::optional<std::string>&) -> std::optional<std::string> {
    throw std::runtime_error("offline");
  };
  compose("restore me", {document("d1")}, std::nullopt);
  send->sendMessage();
  settle();
  auto state = shown->state.value();
  EXPECT_TRUE(state.messages.empty());
  EXPECT_EQ(state.inputText, "restore me");
  EXPECT_EQ(state.inputCursor, 10);
  EXPECT_EQ(state.pendingAttachments.size(), 1U);
  EXPECT_EQ(state.sendFailure, "Message was not sent. Please try again.");
  ASSERT_EQ(logs().size(), 1U);
  EXPECT_NE(logs()[0].find("step=create_conversation"), std::string::npos);
}

TEST_F(ChatSendThreads, FailureAfterNewTypingMarksOnlyItsOwnEcho) {
  // Two sends in one millisecond share "local-<ms>"; the failing one is told apart by its text.
  platform::CompletableDeferred<void> release;
  conversationRepo->onCreate = [&](bool, const std::optional<std::string>& id) -> std::optional<std::string> {
    release.await();
    throw std::runtime_error("offline");
  };
  compose("first", {}, std::nullopt);
  send->sendMessage();
  compose("second");
  send->sendMessage();
  compose("typing again");
  release.complete();
  settle();
  auto state = shown->state.value();
  ASSERT_EQ(state.messages.size(), 2U);
  EXPECT_EQ(state.messages[0].id, state.messages[1].id);
  EXPECT_TRUE(state.messages[0].deliveryFailed);
  EXPECT_FALSE(state.messages[1].deliveryFailed);
  EXPECT_EQ(state.inputText, "typing again");
}

TEST_F(ChatSendThreads, CreationUnderAnotherIdFailsAtConnect) {
  chatRepo->nextSentId = "m-7";
  platform::CompletableDeferred<void> release;
  conversationRepo->onCreate = [&](bool, const std::optional<std::string>&) {
    release.await();
    return std::optional<std::string>("other");
  };
  compose("hello", {}, std::nullopt);
  send->sendMessage();
  EXPECT_EQ(send->sentMessageIds().value(), std::set<std::string>{"m-7"});
  ASSERT_EQ(shown->state.value().messages.size(), 1U);
  EXPECT_EQ(shown->state.value().messages[0].id, "m-7");
  release.complete();
  settle();
  ASSERT_EQ(logs().size(), 1U);
  EXPECT_NE(logs()[0].find("step=connect"), std::string::npos);
  EXPECT_TRUE(chatRepo->sent().empty());
  EXPECT_EQ(shown->state.value().sendFailure, "Message was not sent. Please try again.");
}

TEST_F(ChatSendThreads, FailureAfterTheHandOverLeavesTheDeliveryInDoubt) {
  chatRepo->onSend = [](const std::string&) { throw std::runtime_error("lost"); };
  compose("hello");
  send->sendMessage();
  settle();
  auto state = shown->state.value();
  ASSERT_EQ(state.messages.size(), 1U);
  EXPECT_FALSE(state.messages[0].deliveryFailed);
  EXPECT_EQ(state.sendFailure, "Message delivery could not be confirmed.");
  EXPECT_EQ(state.inputText, "");
  EXPECT_TRUE(logs().empty());
}

TEST_F(ChatSendThreads, AfterASwitchTheStateStaysAndOnlyAnUnsentMessageToasts) {
  struct Case {
    bool handedOver;
    std::optional<std::string> toast;
  };
  for (const auto& c : {Case{false, "Message was not sent. Please try again. | alert_circle"}, Case{true, std::nullopt}}) {
    toasts.dismissToast();
    chatRepo->onSend = nullptr;
    conversationRepo->onCreate = nullptr;
    auto fail = [this] {
      shown->epoch.fetch_add(1);
      throw std::runtime_error("failed");
    };
    if (c.handedOver) {
      chatRepo->onSend = [fail](const std::string&) { fail(); };
    } else {
      conversationRepo->onCreate = [fail](bool, const std::optional<std::string>&) -> std::optional<std::string> {
        fail();
        return std::nullopt;
      };
    }
    compose("hello", {}, c.handedOver ? std::optional<std::string>("c1") : std::nullopt);
    send->sendMessage();
    auto before = shown->state.value();
    settle();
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
  send->submit(shown->state.value(), OutgoingMessage{"yes", {}, {}, {}}, request);
  EXPECT_EQ(shown->state.value().inputText, "my draft");
  settle();
  ASSERT_EQ(chatRepo->sent().size(), 1U);
  EXPECT_EQ(chatRepo->sent()[0].answering, model::AnsweredNotePart("note-1", "p1"));
  EXPECT_EQ(chatRepo->sent()[0].noteIds, std::vector<std::string>{"note-1"});
  platform::withTimeout(std::chrono::seconds(10), [&] {
    while (noteChats->links().empty()) platform::delay(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(noteChats->links()[0], std::make_pair(std::string("c1"), std::string("note-1")));
}

TEST_F(ChatSendThreads, CancelledDeliveryStillCountsTheSendAsStarted) {
  platform::CompletableDeferred<void> never;
  chatRepo->onSend = [&](const std::string&) { never.await(); };
  compose("hello");
  send->sendMessage();
  platform::withTimeout(std::chrono::seconds(10), [&] {
    while (chatRepo->sent().empty()) platform::delay(std::chrono::milliseconds(1));
  });
  scope.cancel();
  scope.join();
  EXPECT_EQ(chatRepo->started.load(), 1);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_send_test
