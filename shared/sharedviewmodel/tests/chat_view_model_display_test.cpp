#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::sharedviewmodel::chat_view_model_display_test {
namespace {

using flowcoordinator::ChatFlowStep;
using flowcoordinator::NoteKey;

model::PendingAttachment image(std::string id) {
  model::pending_attachment::Image attached;
  attached.id = std::move(id);
  return attached;
}

// Not an ordinary failure: nothing on the way handles it.
struct Unexpected {};

chat::ChatDraftSlot conversationSlot(const std::string& id) {
  return chat::ChatDraftSlot{chat::ChatDraftSlot::Conversation{id}};
}

class ChatViewModelDisplayThreads : public testing::ChatViewModelHarness {
 protected:
  // Starts a new chat through the view model and waits until it shows.
  void startNewChatAndWait(bool family = false) {
    viewModel->startNewChat(family);
    awaitFlowShown();
  }
  void selectAndWait(const std::string& conversationId, std::optional<NoteKey> note = std::nullopt) {
    chatFlow->selectConversation(conversationId, std::nullopt, note, std::nullopt);
    awaitFlowShown();
  }
};

TEST_F(ChatViewModelDisplayThreads, TheFirstFlowStateResetsNothingEachNewChatResetsWithAFreshDraftId) {
  build();
  auto firstDraftId = viewModel->draftConversationId();
  // Another follower's change shows the followers run; the display follower left the first
  // flow state alone.
  chatRepo->syncing.set(true);
  eventually([](const ChatUiState& s) { return s.rest().isSyncing; });
  EXPECT_EQ(chatRepo->count("interrupt"), 0);
  EXPECT_EQ(viewModel->epoch().load(), 0);
  EXPECT_EQ(viewModel->handledFlowState(), nullptr);
  EXPECT_EQ(viewModel->draftConversationId(), firstDraftId);

  startNewChatAndWait();
  auto firstReset = viewModel->draftConversationId();
  EXPECT_EQ(chatRepo->count("interrupt"), 1);
  EXPECT_EQ(chatRepo->count("disconnect"), 1);
  EXPECT_EQ(viewModel->epoch().load(), 1);
  EXPECT_NE(firstReset, firstDraftId);

  startNewChatAndWait();
  EXPECT_EQ(chatRepo->count("interrupt"), 2);
  EXPECT_NE(viewModel->draftConversationId(), firstReset);
  auto shown = viewModel->uiState().value();
  EXPECT_TRUE(shown.rest().isNewChat);
  EXPECT_TRUE(shown.rest().focusComposer);
  EXPECT_FALSE(viewModel->displayedConversationId().has_value());
}

TEST_F(ChatViewModelDisplayThreads, ANewChatKeepsTheStatusAndDropsTheConversation) {
  build();
  displayOnConnect();
  selectAndWait("c1");
  // Another chat is unread: the thread bar's attention flag, which the reset keeps.
  model::ChatListItem unread;
  unread.id = "other";
  unread.name = "Other";
  unread.lastActivityAt = 1;
  unread.activity = model::ThreadActivity::UNREAD;
  conversationRepo->list.set({unread});
  eventually([](const ChatUiState& s) { return s.rest().threadsNeedAttention; });
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.inputText = "half written";
    s.editRest().sendFailure = "failed";
    s.editRest().modelName = "Kept";
    s.editRest().canCompact = true;
    s.editRest().agentConversation = AgentConversation{"link", std::nullopt, "ic_bot"};
    return s;
  });
  startNewChatAndWait();
  auto shown = viewModel->uiState().value();
  EXPECT_FALSE(shown.rest().conversationId.has_value());
  EXPECT_TRUE(shown.inputText.empty());
  EXPECT_FALSE(shown.rest().sendFailure.has_value());
  EXPECT_FALSE(shown.rest().agentConversation.has_value());
  EXPECT_FALSE(shown.rest().canEditTitle);
  EXPECT_TRUE(shown.rest().threadsNeedAttention);
  EXPECT_TRUE(shown.rest().canCompact);
  EXPECT_FALSE(shown.rest().isSharedConversation);
  EXPECT_EQ(shown.rest().draftSlot, ComposerDrafts::defaultSlot());
}

TEST_F(ChatViewModelDisplayThreads, ANewChatWithAttachmentsShowsThemOnceWithTheComposerFocused) {
  build();
  auto revision = chatFlow->state().value().newChatRevision;
  viewModel->startNewChatWithAttachments({});
  EXPECT_EQ(chatFlow->state().value().newChatRevision, revision);
  EXPECT_FALSE(viewModel->focusComposerOnReset());

  viewModel->startNewChatWithAttachments({image("i1")});
  awaitFlowShown();
  auto shown = viewModel->uiState().value();
  EXPECT_EQ(shown.rest().pendingAttachments, std::vector<model::PendingAttachment>{image("i1")});
  EXPECT_TRUE(shown.inputText.empty());
  EXPECT_TRUE(shown.rest().focusComposer);
  EXPECT_TRUE(shown.rest().isNewChat);
  EXPECT_FALSE(chatFlow->state().value().isSharedDraft);

  chatFlow->startNewChat(false, std::nullopt, std::nullopt);
  awaitFlowShown();
  shown = viewModel->uiState().value();
  EXPECT_TRUE(shown.rest().pendingAttachments.empty());
  EXPECT_FALSE(shown.rest().focusComposer);
}

TEST_F(ChatViewModelDisplayThreads, AFamilyNewChatAndANoteNewChatCarryThatInTheirSlot) {
  build();
  startNewChatAndWait(true);
  auto shown = viewModel->uiState().value();
  EXPECT_TRUE(shown.rest().isSharedConversation);
  EXPECT_EQ(shown.rest().draftSlot,
            (chat::ChatDraftSlot{chat::ChatDraftSlot::NewChat{true, std::nullopt, std::nullopt}}));

  chatFlow->startNewChat(false, NoteKey{"space-1", "note-1"}, std::nullopt);
  awaitFlowShown();
  shown = viewModel->uiState().value();
  EXPECT_FALSE(shown.rest().isSharedConversation);
  EXPECT_EQ(shown.rest().draftSlot, (chat::ChatDraftSlot{chat::ChatDraftSlot::NewChat{false, "space-1", "note-1"}}));
}

TEST_F(ChatViewModelDisplayThreads, SelectingTheShownConversationRefreshesItsFieldsWithoutAReload) {
  conversationRepo->list.set({model::ChatListItem{.id = "c1", .name = "Trip"}});
  build();
  displayOnConnect();
  selectAndWait("c1");
  EXPECT_EQ(chatRepo->connected(), std::vector<std::string>{"c1"});
  auto shown = viewModel->uiState().value();
  EXPECT_EQ(shown.rest().conversationName, "Trip");
  EXPECT_EQ(viewModel->displayedConversationId(), "c1");

  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().conversationName = "stale";
    s.editRest().canEditTitle = false;
    return s;
  });
  chatFlow->selectConversation("c1", "m7", std::nullopt, std::nullopt);
  awaitFlowShown();
  shown = viewModel->uiState().value();
  EXPECT_EQ(shown.rest().conversationId, "c1");
  EXPECT_EQ(shown.rest().targetMessageId, "m7");
  EXPECT_EQ(shown.rest().conversationName, "Trip");
  EXPECT_TRUE(shown.rest().canEditTitle);
  EXPECT_FALSE(shown.rest().isNewChat);
  EXPECT_EQ(chatRepo->connected(), std::vector<std::string>{"c1"});
}

TEST_F(ChatViewModelDisplayThreads, ANewChatWhoseFirstMessageCreatedTheConversationDropsTheNewChatDraft) {
  drafts->open(testing::ownerA());
  drafts->store(testing::ownerA(), ComposerDrafts::defaultSlot(), chat::ChatDraft{"kept", 4, {}, 1});
  build({.drafts = true});
  startNewChatAndWait();
  EXPECT_EQ(viewModel->uiState().value().inputText, "kept");

  // What the send does once the conversation exists: it becomes the displayed one, then
  // the flow moves to it.
  viewModel->setDisplayedConversationId("x");
  chatFlow->onConversationCreated("x");
  awaitFlowShown();
  auto shown = viewModel->uiState().value();
  EXPECT_EQ(shown.rest().conversationId, "x");
  EXPECT_EQ(shown.rest().draftSlot, conversationSlot("x"));
  EXPECT_TRUE(chatRepo->connected().empty());
  waitUntil([&] { return !drafts->draft(testing::ownerA(), ComposerDrafts::defaultSlot()).has_value(); });
  auto puts = drafts->puts();
  EXPECT_NE(std::find(puts.begin(), puts.end(),
                      testing::FakeDraftRepo::Put{testing::ownerA(), ComposerDrafts::defaultSlot(), std::nullopt}),
            puts.end());
}

// A message stopped on its way is back in the composer as if typed: it is kept as that chat's
// draft when another chat opens, and shows again on coming back, in a new chat as in an open one.
TEST_F(ChatViewModelDisplayThreads, AStoppedMessageIsKeptAsTheChatsDraftAcrossASwitch) {
  drafts->open(testing::ownerA());
  build({.drafts = true});
  displayOnConnect();
  for (const bool newChat : {true, false}) {
    SCOPED_TRACE(newChat ? "a new chat" : "an open conversation");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    const auto hold = [&] {
      holding = true;
      released.wait();
    };
    const auto open = [&] {
      if (newChat) {
        startNewChatAndWait();
      } else {
        selectAndWait("c1");
      }
    };
    if (newChat) {
      conversationRepo->onCreate = [&](bool, const std::optional<std::string>& id) {
        hold();
        return id;
      };
      chatRepo->onSend = nullptr;
    } else {
      conversationRepo->onCreate = nullptr;
      chatRepo->onSend = [&](const std::string&) { hold(); };
    }
    open();
    const auto slot = viewModel->uiState().value().rest().draftSlot;
    ASSERT_TRUE(slot.has_value());
    viewModel->composer().setInputText("keep me", 7);
    viewModel->sendMessage();
    waitUntil([&] { return holding.load(); });
    viewModel->stopGeneration();
    ASSERT_EQ(viewModel->uiState().value().inputText, "keep me");

    selectAndWait("c2");
    EXPECT_EQ(viewModel->uiState().value().inputText, "");
    waitUntil([&] {
      const auto kept = drafts->draft(testing::ownerA(), *slot);
      return kept && kept->text == "keep me";
    });
    open();
    EXPECT_EQ(viewModel->uiState().value().inputText, "keep me");
    release.set_value();
    waitUntil([&] { return chatRepo->started.load() == chatRepo->starting.load(); });
    viewModel->composer().setInputText("", 0);
  }
}

// A message stopped on its way, kept as its chat's draft when the person opened another chat, that
// reached the conversation all the same: while the person was away, or once they came back to it.
// Back in that chat, it shows once, as sent, and is told so; the composer no longer holds it, but
// still holds an edit made to it before leaving; nothing of it is kept as the chat's draft.
TEST_F(ChatViewModelDisplayThreads, AStoppedMessageDeliveredAfterItsChatWasLeftIsNotLeftAsThatChatsDraft) {
  struct Case {
    const char* name;
    bool deliveredWhileAway;
    const char* edit;      // typed over the message before leaving ("" none)
    const char* composer;  // back in its chat, once the message shows
  };
  const Case cases[] = {
      {"delivered while away", true, "", ""},
      {"delivered once back", false, "", ""},
      {"delivered while away, edited before leaving", true, "on its way, edited", "on its way, edited"},
  };
  conversationRepo->list.set(
      {model::ChatListItem{.id = "c1", .name = "Trip"}, model::ChatListItem{.id = "c2", .name = "Other"}});
  drafts->open(testing::ownerA());
  build({.drafts = true});
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rowId = "human-" + std::to_string(++round);
    model::ChatMessage stored;
    stored.id = rowId;
    stored.senderName = "You";
    stored.text = "on its way";
    stored.isCurrentUser = true;
    std::atomic<bool> delivered{false};
    // As the repository: the conversation shows the message from when it was stored.
    const auto showC1 = [&] {
      chat::ChatDisplayState display;
      display.conversationId = "c1";
      if (delivered.load()) display.messages = chat::ChatRows(std::vector<model::ChatMessage>{stored});
      chatRepo->display.set(display);
    };
    chatRepo->onConnectWithSnapshot = [&](const std::string& conversationId) {
      if (conversationId == "c1") {
        showC1();
        return delivered.load() ? std::vector<model::ChatMessage>{stored} : std::vector<model::ChatMessage>{};
      }
      chat::ChatDisplayState display;
      display.conversationId = conversationId;
      chatRepo->display.set(display);
      return std::vector<model::ChatMessage>{};
    };
    selectAndWait("c1");
    chatRepo->nextSentId = rowId;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    // The network gone: the message waits, then is stored once it is back.
    chatRepo->onSend = [&](const std::string&) {
      holding = true;
      released.wait();
      delivered = true;
      if (chatRepo->currentConversation.value() == "c1") showC1();
    };
    const auto toldBefore = viewModel->uiState().value().rest().sentAfterStop;
    viewModel->composer().setInputText("on its way", 10);
    viewModel->sendMessage();
    waitUntil([&] { return holding.load(); });
    viewModel->stopGeneration();
    ASSERT_EQ(viewModel->uiState().value().inputText, "on its way");
    const std::string edit = c.edit;
    if (!edit.empty()) viewModel->composer().setInputText(edit, static_cast<std::int32_t>(edit.size()));
    const std::string left = edit.empty() ? "on its way" : edit;
    const auto slot = conversationSlot("c1");
    waitUntil([&] {
      const auto kept = drafts->draft(testing::ownerA(), slot);
      return kept && kept->text == left;
    });
    selectAndWait("c2");
    if (c.deliveredWhileAway) {
      release.set_value();
      waitUntil([&] { return chatRepo->started.load() == chatRepo->starting.load(); });
    }
    selectAndWait("c1");
    if (!c.deliveredWhileAway) {
      EXPECT_EQ(viewModel->uiState().value().inputText, left);
      release.set_value();
      waitUntil([&] { return chatRepo->started.load() == chatRepo->starting.load(); });
    }
    waitUntil([&] {
      // A copy: the state read is replaced by the chat's own threads meanwhile.
      const auto state = viewModel->uiState().value();
      const auto& rows = state.rest().messages;
      return std::any_of(rows.begin(), rows.end(), [&](const model::ChatMessage& m) { return m.id == rowId; });
    });
    const auto after = viewModel->uiState().value();
    EXPECT_EQ(after.inputText, c.composer) << "the message is sent and still the chat's draft";
    EXPECT_EQ(after.rest().sentAfterStop, toldBefore + 1) << "a stopped message sent after all is not told once";
    // Nothing of the message kept as the chat's draft (an edit stays).
    waitUntil([&] {
      const auto kept = drafts->draft(testing::ownerA(), slot);
      return (kept ? kept->text : "") == c.composer;
    });
    chatRepo->onSend = nullptr;
    viewModel->composer().setInputText("", 0);
    selectAndWait("c2");
  }
}

// A message that does not go out (the network gone, it fails only after a while) while the person
// stays in its chat, opens another, goes Home or closes the window, with the composer left empty or
// typed into since (staying with it empty, the composer has it back as it was, as
// FailedCreationRemovesTheEchoAndRestoresTheComposer shows): the text ends in its own chat's
// composer (the chat's draft), in front of what was typed since on a line of its own, never lost;
// a chat the person no longer sees is named in the notice, whose action opens it.
TEST_F(ChatViewModelDisplayThreads, AMessageThatFailsGoesBackToItsOwnChatWhereverThePersonWent) {
  enum class Meanwhile { STAYS, OTHER_CHAT, HOME, WINDOW_CLOSED };
  struct Case {
    const char* name;
    Meanwhile meanwhile;
    const char* typed;     // into its chat's composer after the send ("" none)
    const char* composer;  // its chat's composer once the send failed (and once back there)
    const char* told;      // the notice ("" none: the chat shows the failure itself)
  };
  const char* const elsewhere = "Message in “Trip” was not sent. It’s kept there as a draft.";
  const Case cases[] = {
      {"stays, typed since", Meanwhile::STAYS, "since", "lost one\nsince", ""},
      {"another chat, nothing typed", Meanwhile::OTHER_CHAT, "", "lost one", elsewhere},
      {"another chat, typed since", Meanwhile::OTHER_CHAT, "since", "lost one\nsince", elsewhere},
      {"Home, nothing typed", Meanwhile::HOME, "", "lost one", elsewhere},
      {"Home, typed since", Meanwhile::HOME, "since", "lost one\nsince", elsewhere},
      {"window closed, nothing typed", Meanwhile::WINDOW_CLOSED, "", "lost one", elsewhere},
      {"window closed, typed since", Meanwhile::WINDOW_CLOSED, "since", "lost one\nsince", elsewhere},
  };
  conversationRepo->list.set(
      {model::ChatListItem{.id = "c1", .name = "Trip"}, model::ChatListItem{.id = "c2", .name = "Other"}});
  drafts->open(testing::ownerA());
  build({.appForeground = true, .drafts = true});
  displayOnConnect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    selectAndWait("c1");
    eventually([](const ChatUiState& s) { return s.rest().conversationName == "Trip"; });
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    // As the chat repository's send with the network gone: it waits, then fails, not sent.
    chatRepo->onSend = [&](const std::string&) {
      holding = true;
      released.wait();
      chat::ChatSendException::Fields fields;
      fields.network = true;
      throw chat::ChatSendException(true, fields, std::make_exception_ptr(platform::IoError("connection lost")));
    };
    viewModel->composer().setInputText("lost one", 8);
    viewModel->sendMessage();
    waitUntil([&] { return holding.load(); });
    const std::string typed = c.typed;
    if (!typed.empty()) viewModel->composer().setInputText(typed, static_cast<std::int32_t>(typed.size()));
    const auto slot = conversationSlot("c1");
    switch (c.meanwhile) {
      case Meanwhile::STAYS:
        break;
      case Meanwhile::OTHER_CHAT:
        waitUntil([&] { return typed.empty() || drafts->draft(testing::ownerA(), slot).has_value(); });
        selectAndWait("c2");
        break;
      case Meanwhile::HOME:
        chatFlow->hide();
        break;
      case Meanwhile::WINDOW_CLOSED:
        foreground.set(false);
        break;
    }
    release.set_value();
    waitUntil([&] { return chatRepo->started.load() == chatRepo->starting.load(); });
    const auto notice = toasts.toastState().value();
    EXPECT_EQ(notice ? notice->content().message : "", c.told);
    if (c.meanwhile == Meanwhile::OTHER_CHAT) {
      const auto kept = drafts->draft(testing::ownerA(), slot);
      EXPECT_EQ(kept ? kept->text : "", c.composer) << "not kept as the chat's draft";
      EXPECT_NE(viewModel->uiState().value().inputText, c.composer) << "given back to the chat shown instead";
      EXPECT_TRUE(notice && notice->content().actionLabel == "Open chat");
      if (notice && toasts.performAction(notice->id())) {
        awaitFlowShown();
      } else {
        selectAndWait("c1");
      }
      EXPECT_EQ(viewModel->uiState().value().rest().conversationId, "c1");
    }
    const auto after = viewModel->uiState().value();
    EXPECT_EQ(after.inputCursor, static_cast<std::int32_t>(std::string(c.composer).size()))
        << "the caret is not at the end of the person's own typing";
    EXPECT_TRUE(std::none_of(after.rest().messages.begin(), after.rest().messages.end(),
                             [](const model::ChatMessage& m) { return m.text == "lost one"; }))
        << "the message is both a row and back in the composer";
    if (c.meanwhile == Meanwhile::STAYS) EXPECT_EQ(after.rest().sendFailure, "Message was not sent. Please try again.");
    chatRepo->onSend = nullptr;
    chatFlow->show();
    foreground.set(true);
    toasts.dismissToast();
    viewModel->composer().setInputText("", 0);
    selectAndWait("c2");
  }
}

TEST_F(ChatViewModelDisplayThreads, AFailingLoadOrInterruptDoesNotStopTheChatFromSwitching) {
  build();
  displayOnConnect();
  auto display = chatRepo->onConnectWithSnapshot;
  chatRepo->onConnectWithSnapshot = [display](const std::string& id) -> std::vector<model::ChatMessage> {
    if (id == "broken") throw Unexpected{};
    return display(id);
  };
  chatFlow->selectConversation("broken", std::nullopt, std::nullopt, std::nullopt);
  waitUntil([&] { return !chatRepo->connected().empty(); });
  selectAndWait("c2");
  EXPECT_EQ(chatRepo->connected(), (std::vector<std::string>{"broken", "c2"}));
  EXPECT_EQ(viewModel->uiState().value().rest().conversationId, "c2");
  EXPECT_EQ(viewModel->displayedConversationId(), "c2");

  chatRepo->onInterrupt = [](model::GenerationFinishReason) { throw Unexpected{}; };
  startNewChatAndWait();
  EXPECT_TRUE(viewModel->uiState().value().rest().isNewChat);
  EXPECT_EQ(chatRepo->count("disconnect"), 1);
  chatRepo->onInterrupt = nullptr;
  selectAndWait("c3");
  EXPECT_EQ(viewModel->uiState().value().rest().conversationId, "c3");
}

// A new chat asked for with an empty composer, and typed into before it shows (the person
// clicks the composer and types at once while the reset is under way): the new chat shows what
// was typed, not an empty composer, and the conversation left keeps no draft of it. Asked for with
// a draft, the new chat starts empty as ever.
TEST_F(ChatViewModelDisplayThreads, WhatIsTypedWhileTheNewChatComesIsTheNewChatsOnlyWhenItWasAskedForWithNothingTyped) {
  conversationRepo->list.set({model::ChatListItem{.id = "c1", .name = "Trip"}});
  build();
  displayOnConnect();
  for (const std::string before : {"", "kept"}) {
    SCOPED_TRACE("the draft at the request: \"" + before + "\"");
    selectAndWait("c1");
    viewModel->setInputText(before);
    eventually([&](const ChatUiState& s) { return s.inputText == before; });
    // The reset holds where it stops the conversation's reply, before it moves the composer.
    std::promise<void> entered;
    std::promise<void> resume;
    std::shared_future<void> resumed = resume.get_future().share();
    chatRepo->onInterrupt = [&entered, resumed](model::GenerationFinishReason) {
      entered.set_value();
      resumed.wait();
    };
    viewModel->startNewChat(false);
    entered.get_future().wait();
    EXPECT_TRUE(viewModel->setInputEdit(before, before + "W", static_cast<std::int32_t>(before.size() + 1)));
    resume.set_value();
    const auto shown = eventually([](const ChatUiState& s) { return s.rest().isNewChat; });
    chatRepo->onInterrupt = nullptr;
    EXPECT_EQ(shown.inputText, before.empty() ? "W" : "");
    if (before.empty()) EXPECT_EQ(shown.inputCursor, 1);
  }
}

TEST_F(ChatViewModelDisplayThreads, TheTitleFollowsTheListOnlyForTheShownConversation) {
  conversationRepo->list.set({model::ChatListItem{.id = "c1", .name = "Trip"}});
  build();
  displayOnConnect();
  selectAndWait("c1");
  conversationRepo->list.set({model::ChatListItem{.id = "c2", .name = "Other"},
                              model::ChatListItem{.id = "c1", .name = "Trip to Rome"}});
  eventually([](const ChatUiState& s) { return s.rest().conversationName == "Trip to Rome"; });

  startNewChatAndWait();
  conversationRepo->list.set({model::ChatListItem{.id = "c1", .name = "Renamed"}});
  chatRepo->syncing.set(true);
  auto shown = eventually([](const ChatUiState& s) { return s.rest().isSyncing; });
  EXPECT_EQ(shown.rest().conversationName, "");
}

TEST_F(ChatViewModelDisplayThreads, ReadableHistoryAgainRetriesOnlyAFailedLoad) {
  build();
  displayOnConnect();
  auto display = chatRepo->onConnectWithSnapshot;
  std::atomic<bool> offline{true};
  chatRepo->onConnectWithSnapshot = [&, display](const std::string& id) -> std::vector<model::ChatMessage> {
    if (offline) throw std::runtime_error("offline");
    return display(id);
  };
  selectAndWait("c1");
  EXPECT_TRUE(viewModel->uiState().value().rest().historyLoadFailed);

  offline = false;
  chatRepo->setHistoryReadable(true);
  waitUntil([&] { return viewModel->historyRetries().value() == 1; });
  // The same flow state shows again, and this time the history loads.
  auto shown = eventually([](const ChatUiState& s) {
    return s.rest().conversationId == "c1" && !s.rest().historyLoadFailed && !s.rest().isLoadingInitialHistory;
  });
  EXPECT_EQ(chatRepo->connected(), (std::vector<std::string>{"c1", "c1"}));

  chatRepo->setHistoryReadable(false);
  chatRepo->setHistoryReadable(true);
  chatRepo->syncing.set(true);
  eventually([](const ChatUiState& s) { return s.rest().isSyncing; });
  EXPECT_EQ(viewModel->historyRetries().value(), 1);
  EXPECT_EQ(chatRepo->connected().size(), 2U);
}

class ChatViewModelFamilyAccessThreads : public ChatViewModelDisplayThreads {
 protected:
  void SetUp() override {
    familyAccess.set(family::FamilyMembership{"account", "f1", false});
    build({.familyAccess = true});
    displayOnConnect("f1");
    selectAndWait("c1");
  }
  bool leftForANewChat() const {
    auto flow = chatFlow->state().value();
    return flow.currentStep == ChatFlowStep::NEW_CHAT && !flow.isSharedDraft;
  }
};

TEST_F(ChatViewModelFamilyAccessThreads, AFamilyChatStaysWhileTheFamilyMatchesAndIsNotHeld) {
  chatRepo->syncing.set(true);
  eventually([](const ChatUiState& s) { return s.rest().isSyncing; });
  EXPECT_EQ(chatFlow->state().value().conversationId, "c1");
  EXPECT_EQ(chatRepo->count("stop"), 0);

  familyAccess.set(family::FamilyMembership{"account", "f1", true});
  waitUntil([&] { return leftForANewChat(); });
  waitUntil([&] { return chatRepo->count("close c1") == 1; });
  EXPECT_EQ(chatRepo->count("stop"), 1);
}

TEST_F(ChatViewModelFamilyAccessThreads, AnotherFamilyOrNoneLeavesTheChat) {
  chatFlow->show();
  familyAccess.set(family::FamilyMembership{"account", "f2", false});
  waitUntil([&] { return leftForANewChat(); });
  EXPECT_FALSE(chatFlow->isShown().value()) << "the chat shown until now is put away, not left empty";
  awaitFlowShown();
  EXPECT_EQ(chatRepo->count("stop"), 1);
  EXPECT_FALSE(viewModel->displayedConversationId().has_value());
}

// A family chat opened before the account's family was read (a start while the services are
// out of reach: the chat waits for the unlock and loads first) stays open; the read that
// follows decides.
TEST_F(ChatViewModelDisplayThreads, AFamilyChatLoadedBeforeTheFamilyIsReadStaysUntilTheReadSaysOtherwise) {
  build({.familyAccess = true});
  displayOnConnect("f1");
  selectAndWait("c1");
  chatRepo->syncing.set(true);
  eventually([](const ChatUiState& s) { return s.rest().isSyncing && s.rest().conversationId == "c1"; });
  EXPECT_EQ(chatFlow->state().value().conversationId, "c1");
  EXPECT_EQ(chatRepo->count("stop"), 0);
  EXPECT_EQ(viewModel->displayedConversationId(), "c1");

  familyAccess.set(family::FamilyMembership{"account", "f1", false});
  chatRepo->syncing.set(false);
  eventually([](const ChatUiState& s) { return !s.rest().isSyncing; });
  EXPECT_EQ(chatFlow->state().value().conversationId, "c1");
  EXPECT_EQ(chatRepo->count("stop"), 0);

  familyAccess.set(family::FamilyMembership{"account", std::nullopt, false});
  waitUntil([&] {
    auto flow = chatFlow->state().value();
    return flow.currentStep == ChatFlowStep::NEW_CHAT && !flow.isSharedDraft;
  });
  EXPECT_EQ(chatRepo->count("stop"), 1);
}

TEST_F(ChatViewModelDisplayThreads, ReadMarksAreWrittenOnlyWhileShownAndInTheForeground) {
  foreground.set(false);
  build({.conversationRead = true, .appForeground = true});
  chatRepo->revision.set(chat::ShownRevision{"c1", 5});
  chatRepo->syncing.set(true);
  eventually([](const ChatUiState& s) { return s.rest().isSyncing; });
  chatFlow->show();
  chatRepo->syncing.set(false);
  eventually([](const ChatUiState& s) { return !s.rest().isSyncing; });
  EXPECT_TRUE(conversationRead->marks().empty());

  foreground.set(true);
  waitUntil([&] { return conversationRead->marks().size() == 1; });
  chatRepo->revision.set(chat::ShownRevision{"c1", 6});
  waitUntil([&] { return conversationRead->marks().size() == 2; });
  chatRepo->syncing.set(true);
  eventually([](const ChatUiState& s) { return s.rest().isSyncing; });
  EXPECT_EQ(conversationRead->marks(),
            (std::vector<std::pair<std::string, std::int64_t>>{{"c1", 5}, {"c1", 6}}));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_view_model_display_test
