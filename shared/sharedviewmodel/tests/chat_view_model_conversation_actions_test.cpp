// The conversation-side entries of the chat view model: the problem report of an unverified
// host, the transcript, the audience, stopping a reply, the one-shot fields, the review panel
// and the forwards into the chat flow and the components.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/errors.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/model/presentation/app_facts.hpp"
#include "shared/model/presentation/support_email.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::sharedviewmodel::chat_view_model_conversation_actions_test {
namespace {

model::ChatMessage row(const std::string& id, const std::string& sender, const std::string& text) {
  model::ChatMessage message;
  message.id = id;
  message.senderName = sender;
  message.text = text;
  return message;
}

// The view model's followers run on the pool beside the test.
class ChatViewModelConversationActionsThreads : public testing::ChatViewModelHarness {
 protected:
  // Waits until the chat shows what the flow asks for.
  void settle() {
    waitUntil([&] {
      auto handled = viewModel->handledFlowState();
      return handled && *handled == chatFlow->state().value();
    });
  }

  void show(std::vector<model::ChatMessage> messages, bool responding = false, bool otherMember = false) {
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      s.editRest().conversationId = "c1";
      s.editRest().messages = messages;
      s.editRest().isResponding = responding;
      s.editRest().isReplyToOtherMember = otherMember;
      return s;
    });
  }
};

TEST_F(ChatViewModelConversationActionsThreads, WithoutTheChainOrARootFlowTheirPartsAreSkipped) {
  build();
  EXPECT_FALSE(viewModel->secureChainReportUri().has_value());
  const auto before = chatFlow->state().value();
  viewModel->checkSecureChain(true);
  viewModel->openAgents();
  EXPECT_EQ(chatFlow->state().value(), before);
}

TEST_F(ChatViewModelConversationActionsThreads, ReportLinkCarriesTheEnvironmentThenTheChainRows) {
  model::ScopedAppFactsSource facts([] {
    return model::AppFacts{"1.4.2", "312", model::DeviceInfo{"Linux", "12.4", "PC"}};
  });
  secureChain->rows = {{"Host check", "unverified"}, {"Stopped at", "quote"}};
  build({.secureChain = true});
  EXPECT_EQ(viewModel->secureChainReportUri(),
            "mailto:" + std::string(model::SUPPORT_EMAIL_ADDRESS) +
                "?subject=Vorla%3A%20my%20host%20couldn%27t%20be%20verified"
                "&body=%0D%0A%0D%0A%0D%0A---%0D%0A"
                "App%3A%201.4.2%20%28312%29%0D%0A"
                "System%3A%20Linux%2012.4%0D%0A"
                "Device%3A%20PC%0D%0A"
                "Host%20check%3A%20unverified%0D%0A"
                "Stopped%20at%3A%20quote%0D%0A");
}

TEST_F(ChatViewModelConversationActionsThreads, CheckingTheChainAsksTheRepositoryAndWarmsTheRunner) {
  build({.secureChain = true, .runnerWarmer = true});
  viewModel->checkSecureChain(false);
  viewModel->checkSecureChain(true);
  EXPECT_EQ(secureChain->checks(), (std::vector<bool>{false, true}));
  EXPECT_EQ(warmer->warms.load(), 2);
}

TEST_F(ChatViewModelConversationActionsThreads, TranscriptLeavesOutDividersPreviewsAndTheStreamingRow) {
  build();
  auto user = row("u1", "You", "  What is on this photo?  ");
  user.attachments = {model::MessageAttachment{model::MessageAttachmentKind::IMAGE, std::nullopt, "a1", std::nullopt}};
  auto reply = row("r1", "Vorla", "ignored: the blocks hold the reply");
  model::content_block::ToolUse look;
  look.toolName = "vision";
  look.summary = "Looked at the photo";
  reply.contentBlocks = {look, model::content_block::Text{"A cat on a sofa."}};
  auto divider = row("d1", "Vorla", "Compacted");
  divider.isDivider = true;
  auto preview = row("p1", "Vorla", "typing");
  preview.isTypingPreview = true;
  auto streaming = row("agent-streaming", "Vorla", "half a sen");
  show({user, divider, reply, preview, streaming});
  EXPECT_EQ(viewModel->conversationTranscript(),
            "**You:**\n*Attached: image*\n\nWhat is on this photo?\n\n"
            "**Vorla:**\n*Used Looked at the photo*\n\nA cat on a sofa.");
}

TEST_F(ChatViewModelConversationActionsThreads, PhotosKeepAPrivateConversationFromMovingWithOnlyAToast) {
  std::atomic<int> asked{0};
  build({.familyMembership = [&] {
    asked.fetch_add(1);
    return true;
  }});
  auto photo = row("m1", "You", "look");
  photo.attachments = {model::MessageAttachment{}};
  show({photo});
  viewModel->chooseAudience(true);
  auto toast = toasts.toastState().value();
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->content().message, "Chats with photos can’t move to your family yet.");
  EXPECT_EQ(toast->content().icon, "alert_circle");
  EXPECT_FALSE(viewModel->uiState().value().rest().audienceNotice.has_value());
  EXPECT_FALSE(viewModel->audience().pendingConversationId().has_value());
  EXPECT_EQ(asked.load(), 0);
  EXPECT_EQ(hostOpened.load(), 0);
}

TEST_F(ChatViewModelConversationActionsThreads, ConfirmingTheNoteNoticeHandsTheNoteOnWithOrWithoutNotes) {
  const flowcoordinator::NoteKey note{"space-p", "n1"};
  note::notes_state::Ready ready;
  ready.spaces = note::NoteSpaces{"account", "space-p", "space-f", {}};
  noteChats->repo->notesState.set(ready);
  noteChats->privateNotes = {{"space-p", "n2"}};
  build({.noteChats = true});
  chatFlow->startNewChat(false, note, std::nullopt);
  settle();
  for (bool withNotes : {false, true}) {
    SCOPED_TRACE(withNotes);
    viewModel->chooseAudience(true);
    EXPECT_EQ(viewModel->uiState().value().rest().audienceNotice, AudienceNotice::MOVE_NOTE_TO_FAMILY);
    viewModel->confirmMoveToFamily(withNotes);
    EXPECT_FALSE(viewModel->uiState().value().rest().audienceNotice.has_value());
  }
  using Move = std::pair<flowcoordinator::NoteKey, std::set<std::string>>;
  EXPECT_EQ(noteChats->moves(), (std::vector<Move>{{note, {}}, {note, {}}}));
}

TEST_F(ChatViewModelConversationActionsThreads, OnlyOurOwnRunningReplyIsStopped) {
  build();
  show({row("m1", "Ann", "hi")}, /*responding=*/true, /*otherMember=*/true);
  viewModel->stopGeneration();
  EXPECT_EQ(chatRepo->count("stop"), 0);
  EXPECT_TRUE(viewModel->uiState().value().rest().isResponding);

  show({row("m1", "You", "hi")}, /*responding=*/false);
  viewModel->stopGeneration();
  EXPECT_EQ(chatRepo->count("stop"), 0);

  show({row("m1", "You", "hi")}, /*responding=*/true);
  viewModel->stopGeneration();
  EXPECT_EQ(chatRepo->count("stop"), 1);
  EXPECT_FALSE(viewModel->uiState().value().rest().isResponding);
}

// Stop while the message is still on its way, from each place it can be held, with the network
// gone: the send waits on it. Stop takes it back at once: the echo leaves, the composer gets the
// message back and the chat offers to send again. Before the chat repository has it, nothing goes
// out; once handed over, the repository is asked to stop the reply it starts. When the held step
// then fails on the lost connection, the stopped send says nothing more: no "not sent" alert.
TEST_F(ChatViewModelConversationActionsThreads, AStopWhileTheMessageIsOnItsWayGivesItBackAtOnce) {
  struct Case {
    const char* name;
    bool newChat;  // held while the conversation is made; otherwise in the hand-over
  };
  build();
  for (const Case& held : {Case{"a new chat", true}, Case{"an open conversation", false}}) {
    SCOPED_TRACE(held.name);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    // As a call whose connection is gone ends: the conversation's creation with the transport's
    // failure, the hand-over as the chat repository reports a message that did not go out.
    const auto holdThenLoseTheConnection = [&](bool handOver) {
      holding = true;
      released.wait();
      platform::IoError lost("connection lost");
      if (!handOver) throw lost;
      chat::ChatSendException::Fields fields;
      fields.network = true;
      throw chat::ChatSendException(true, fields, std::make_exception_ptr(lost));
    };
    const auto sentBefore = chatRepo->sent().size();
    const auto stopsBefore = chatRepo->count("stop");
    if (held.newChat) {
      conversationRepo->onCreate = [&](bool, const std::optional<std::string>&) -> std::optional<std::string> {
        holdThenLoseTheConnection(false);
        return std::nullopt;
      };
      chatRepo->onSend = nullptr;
      viewModel->startNewChat(false);
      settle();
    } else {
      conversationRepo->onCreate = nullptr;
      chatRepo->onSend = [&](const std::string&) { holdThenLoseTheConnection(true); };
      show({row("m1", "You", "earlier")});
    }
    viewModel->composer().setInputText("on its way", 10);
    viewModel->sendMessage();
    waitUntil([&] { return holding.load(); });
    ASSERT_TRUE(viewModel->uiState().value().rest().isResponding);

    const auto stopsToldBefore = viewModel->uiState().value().rest().stoppedSends;
    viewModel->stopGeneration();
    const auto stopped = viewModel->uiState().value();
    EXPECT_FALSE(stopped.rest().isResponding) << "Stop left the chat waiting";
    EXPECT_EQ(stopped.rest().stoppedSends, stopsToldBefore + 1) << "the stop is not told once";
    EXPECT_EQ(stopped.inputText, "on its way");
    EXPECT_TRUE(std::none_of(stopped.rest().messages.begin(), stopped.rest().messages.end(),
                             [](const model::ChatMessage& m) { return m.text == "on its way"; }));
    EXPECT_EQ(chatRepo->count("stop"), stopsBefore + (held.newChat ? 0 : 1))
        << "a handed-over send's reply is the repository's to stop, and nothing else is stopped";
    release.set_value();
    waitUntil([&] { return chatRepo->started.load() == chatRepo->starting.load(); });
    settle();
    const auto after = viewModel->uiState().value();
    EXPECT_EQ(after.inputText, "on its way");
    EXPECT_FALSE(after.rest().isResponding);
    EXPECT_FALSE(after.rest().sendFailure.has_value()) << "a stopped send was later said not sent";
    EXPECT_EQ(after.rest().stoppedSends, stopsToldBefore + 1) << "the stop is not told once";
    EXPECT_FALSE(toasts.toastState().value()) << "a stopped send was later said not sent";
    EXPECT_EQ(chatRepo->sent().size(), sentBefore + (held.newChat ? 0 : 1));
  }
}

// Stop while the message is out on the network, held until the network is back; then the
// conversation has it after all (the repository shows its row), it did not go out, or its fate
// is unknown and the repository delivers it again by itself later (its row comes then), or it
// landed and its reply streams before the send returns and stops it (the chat stays stopped
// all along, where it showed that reply responding for a moment: "Stop", then "Send" again, a
// flip a reader was told). Meanwhile
// the person leaves the message given back as it is, edits it, or sends it again unchanged. A
// message is never both in the composer and sent: one that reached the conversation shows as sent,
// is told, and leaves the composer unless it was edited; sent again, it goes as the same turn,
// which the repository keeps once, and is simply sent: sending it again asks for its reply again,
// so the chat waits for that reply, and the stop (the first attempt's) is never carried to it.
TEST_F(ChatViewModelConversationActionsThreads, AStoppedMessageThatReachedTheConversationIsSentNotGivenBack) {
  enum class Then { LEFT, EDITED, SENT_AGAIN, TYPED_BEFORE_THE_STOP };
  enum class Answer { STORED, NOT_STORED, IN_DOUBT_DELIVERED_LATER, STORED_REPLY_STARTS };
  struct Case {
    const char* name;
    Answer answer;
    Then then;
    const char* composer;  // after the answer
    bool shown;            // the message is a row of the chat
    int told;              // sent after the stop, told
    bool replying = false;  // its turn's reply runs: the chat waits for it
  };
  const Case cases[] = {
      {"stored, the network back soon", Answer::STORED, Then::LEFT, "", true, 1},
      {"stored, the text edited meanwhile", Answer::STORED, Then::EDITED, "on its way, edited", true, 1},
      {"stored, sent again unchanged", Answer::STORED, Then::SENT_AGAIN, "", true, 0, true},
      {"not stored, sent again unchanged", Answer::NOT_STORED, Then::SENT_AGAIN, "", true, 0, true},
      {"in doubt, delivered later", Answer::IN_DOUBT_DELIVERED_LATER, Then::LEFT, "", true, 1},
      {"stored, its reply streaming before the send returns", Answer::STORED_REPLY_STARTS, Then::LEFT, "", true, 1},
      // Given back in front of the next message being typed: only that stays.
      {"stored, the next message typed before the stop", Answer::STORED, Then::TYPED_BEFORE_THE_STOP, "next one", true,
       1},
  };
  build();
  const auto earlier = row("m1", "You", "earlier");
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's message is a row of its own: a display equal to the one before is no change.
    const std::string rowId = "human-" + std::to_string(++round);
    show({earlier});
    chatRepo->nextSentId = rowId;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    std::atomic<bool> holding{false};
    // As the chat repository's send: the first waits on the network; once it is back, the
    // conversation shows the message (or nothing, had it not gone out). A send of the same turn
    // again finds it there, or stores it now; either way the turn is answered, as it was sent again.
    std::promise<void> replyLooked;
    std::shared_future<void> replyWasLooked = replyLooked.get_future().share();
    const auto storedRow = [&](std::optional<std::string> replyText = std::nullopt) {
      auto stored = row(rowId, "You", "on its way");
      stored.isCurrentUser = true;
      stored.timestamp = 5;
      chat::ChatDisplayState shown;
      shown.conversationId = "c1";
      shown.messages = chat::ChatRows(std::vector<model::ChatMessage>{earlier, stored});
      if (replyText) {
        // The turn the message started, streaming, as the repository's reply observer shows it.
        model::StreamState stream;
        stream.conversationId = "c1";
        stream.replyId = "reply-" + rowId;
        stream.aggregateText = *replyText;
        shown.streamState = stream;
      }
      chatRepo->replyActive = replyText.has_value() || c.replying;
      chatRepo->display.set(shown);
    };
    const auto shownWhileReplying = [&](const char* text) {
      waitUntil([&] {
        const auto state = viewModel->uiState().value();
        const auto& tail = state.rest().messages.tail();
        return std::any_of(tail.begin(), tail.end(), [&](const model::ChatMessage& m) { return m.text == text; });
      });
      return viewModel->uiState().value().rest().isResponding;
    };
    chatRepo->onSend = [&](const std::string&) {
      if (calls.fetch_add(1) > 0) {
        storedRow();
        return;
      }
      holding = true;
      released.wait();
      if (c.answer == Answer::STORED) {
        storedRow();
        return;
      }
      if (c.answer == Answer::STORED_REPLY_STARTS) {
        storedRow("Hel");
        replyWasLooked.wait();
        return;
      }
      chat::ChatSendException::Fields fields;
      fields.network = true;
      throw chat::ChatSendException(c.answer == Answer::NOT_STORED, fields,
                                    std::make_exception_ptr(platform::IoError("connection lost")));
    };
    const auto sentBefore = chatRepo->sent().size();
    const auto stopsBefore = chatRepo->count("stop");
    const auto toldBefore = viewModel->uiState().value().rest().sentAfterStop;
    viewModel->composer().setInputText("on its way", 10);
    viewModel->sendMessage();
    waitUntil([&] { return holding.load(); });
    if (c.then == Then::TYPED_BEFORE_THE_STOP) viewModel->composer().setInputText("next one", 8);
    viewModel->stopGeneration();
    ASSERT_EQ(viewModel->uiState().value().inputText,
              c.then == Then::TYPED_BEFORE_THE_STOP ? "on its way\nnext one" : "on its way");
    if (c.then == Then::EDITED) viewModel->composer().setInputText("on its way, edited", 18);
    if (c.then == Then::SENT_AGAIN) {
      viewModel->sendMessage();
      waitUntil([&] { return calls.load() == 2; });
      const auto sent = chatRepo->sent();
      ASSERT_EQ(sent.size(), sentBefore + 2);
      EXPECT_EQ(sent.back().turnId, sent[sentBefore].turnId)
          << "the message given back and sent again went as another turn: stored twice";
    }
    viewModel->shownChat()->displayedConversationId.set("c1");
    release.set_value();
    if (c.answer == Answer::STORED_REPLY_STARTS) {
      EXPECT_FALSE(shownWhileReplying("Hel")) << "the stopped message's reply shows as responding as it starts";
      replyLooked.set_value();
    }
    waitUntil([&] { return chatRepo->started.load() == chatRepo->starting.load(); });
    if (c.answer == Answer::STORED_REPLY_STARTS) {
      // A last piece that was on its way as the stop reached the reply, then its end.
      storedRow("Hello");
      EXPECT_FALSE(shownWhileReplying("Hello")) << "the stopped reply's last piece shows it responding again";
      storedRow();
      waitUntil([&] { return viewModel->uiState().value().rest().messages.tail().empty(); });
    }
    // As the repository's own delivery of the message it kept to send again, once it got through.
    if (c.answer == Answer::IN_DOUBT_DELIVERED_LATER) storedRow();
    // Until the chat has taken the conversation's row, the repository's (stamped 5): the chat's
    // own echo of a send takes the id the send returns (and is stamped 1), so it shows that id
    // before the display that holds it has been taken, and what the chat makes of that display
    // (the echo gone, the message told, the wait for a reply) is still to come.
    waitUntil([&] {
      // A copy: the state read is replaced by the chat's own threads meanwhile.
      const auto state = viewModel->uiState().value();
      const auto& rows = state.rest().messages;
      return std::any_of(rows.begin(), rows.end(),
                         [&](const model::ChatMessage& m) { return m.id == rowId && m.timestamp == 5; }) == c.shown;
    });
    const auto after = viewModel->uiState().value();
    EXPECT_EQ(after.inputText, c.composer) << "the message is in the composer and sent";
    const auto& rows = after.rest().messages;
    const auto sameText = [](const model::ChatMessage& m) { return m.text == "on its way"; };
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), sameText), c.shown ? 1 : 0) << "the message is not shown once";
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const model::ChatMessage& m) { return m.deliveryFailed; }));
    EXPECT_EQ(after.rest().isResponding, c.replying);
    // The person's stop; and once more for a stopped message's own reply found running as its
    // send returns. Never for the reply of a message sent again.
    const int stops = c.answer == Answer::STORED_REPLY_STARTS ? 2 : 1;
    EXPECT_EQ(chatRepo->count("stop"), stopsBefore + stops) << "the reply of the message sent again was stopped";
    EXPECT_FALSE(after.rest().sendFailure.has_value());
    EXPECT_FALSE(toasts.toastState().value());
    EXPECT_EQ(after.rest().sentAfterStop, toldBefore + c.told) << "a stopped message sent after all is not told once";
    chatRepo->onSend = nullptr;
    chatRepo->replyActive = false;
    viewModel->composer().setInputText("", 0);
  }
}

TEST_F(ChatViewModelConversationActionsThreads, AReviewPanelOpensOnceAndOnlyForAnEligibleReply) {
  build();
  auto eligible = row("r1", "Vorla", "answer");
  eligible.isResponseReviewEligible = true;
  show({row("u1", "You", "question"), eligible});
  viewModel->openResponseReview("r1");
  viewModel->openResponseReview("r1");
  viewModel->openResponseReview("u1");
  viewModel->openResponseReview("unknown");
  EXPECT_EQ(viewModel->uiState().value().rest().openResponseReviewIds, std::vector<std::string>{"r1"});
}

TEST_F(ChatViewModelConversationActionsThreads, OpeningAThreadShowsItAndItsTargetIsConsumedInBothPlaces) {
  // As the repository does, the conversation connected to is displayed: a load of it finishes,
  // so the chat goes on to the flow's later states.
  displayOnConnect();
  build();
  viewModel->openThread("c1");
  EXPECT_EQ(chatFlow->state().value().conversationId, "c1");
  EXPECT_TRUE(chatFlow->isShown().value());
  chatFlow->selectConversation("c1", "m7", std::nullopt, std::nullopt);
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().targetMessageId = "m7";
    s.editRest().responseReportContext = model::ResponseReportContext{};
    return s;
  });
  viewModel->consumeTargetMessage();
  viewModel->consumeResponseReportContext();
  EXPECT_FALSE(chatFlow->state().value().targetMessageId.has_value());
  EXPECT_FALSE(viewModel->uiState().value().rest().responseReportContext.has_value());
  // A load of the selection still under way may show the target once more; the flow's state
  // without it follows.
  eventually([](const ChatUiState& s) { return !s.rest().targetMessageId.has_value(); });
}

TEST_F(ChatViewModelConversationActionsThreads, EntriesOfTheOpenConversationReachTheirComponents) {
  // A readable history retries a failed load by itself, whenever its follower first runs; here
  // only the explicit retry below may count.
  chatRepo->setHistoryReadable(false);
  build({.responseFeedback = true});
  viewModel->setDisplayedConversationId("c1");
  show({row("u1", "You", "question"), row("r1", "Vorla", "answer")});
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().historyLoadFailed = true;
    return s;
  });
  viewModel->renameConversation("  Trip plans ");
  viewModel->regenerateTitle();
  viewModel->loadMore();
  viewModel->rateResponse("r1", model::HumanRatingValue::UP);
  viewModel->prepareResponseReport("r1");
  viewModel->retryHistory();
  EXPECT_EQ(viewModel->historyRetries().value(), 1);
  waitUntil([&] { return conversationRepo->calls().size() == 1 && responseFeedback->calls().size() == 2; });
  waitUntil([&] { return chatRepo->count("retitle c1") == 1 && chatRepo->count("loadMore") == 1; });
  EXPECT_EQ(conversationRepo->calls(), std::vector<std::string>{"rename c1 [Trip plans]"});
  auto feedback = responseFeedback->calls();
  std::sort(feedback.begin(), feedback.end());
  EXPECT_EQ(feedback, (std::vector<std::string>{"context r1", "rate r1"}));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_view_model_conversation_actions_test
