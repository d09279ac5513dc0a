// The first message of a new chat end to end: the assembled chat view model over the real
// concurrent chat repository, conversation repository and chat flow, on the family host
// fixture with the local runner. The echo shows at once, the conversation is created under
// the id the new chat held, and the runner's reply streams into the chat until it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/chat/conversation/conversation_read_doc.hpp"
#include "shared/chat/conversation/conversation_read_repo.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/tests/chat_composer_stand_ins.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "testing/family/chat_client.hpp"
#include "testing/runner/local_runner.hpp"

namespace vorla::sharedviewmodel::chat_view_model_end_to_end_test {
namespace {

using namespace std::chrono_literals;

class ChatViewModelEndToEndThreads : public localservices::ChatClientFixture {
 protected:
  ~ChatViewModelEndToEndThreads() override {
    viewModel.reset();
    for (auto* scope : {&viewModelScope, &listScope, &flowScope, &readScope}) {
      scope->cancel();
      scope->join();
    }
  }

  // The chat view model as the app builds it, every optional collaborator left out but the note
  // chats that `noteChats` makes, when given, over the repositories built here.
  // With `readMarks`, the read markers are those the repository keeps in the account's space
  // (the chat marks what it shows); otherwise there are none.
  void build(App& app, const std::function<std::shared_ptr<NoteChats>()>& noteChats = {},
             std::shared_ptr<chat::ConversationReadRepo> readMarks = nullptr) {
    list = std::make_shared<chat::ConversationListRepo>(chat::ConversationListRepo::Collaborators{
        .backend = app.conversations,
        .owner = accessState.asStateStream(),
        .scope = listScope,
        // No `onRefreshFailure`, `nowMillis`, `cache`, `history`, `onCacheFailure` nor `awaitUnlock`: nothing is
        // cached, reported or awaited here.
        .keptOwner = keptOwner.asStateStream(),
    });
    conversationRepo = std::make_shared<chat::ConversationRepo>(
        chat::ConversationRepo::Collaborators{.conversationList = list,
                                              .scope = listScope,
                                              .agentOrigins = origins.asStateStream(),
                                              .replying = none.asFlow(),
                                              .undelivered = none.asFlow(),
                                              .readState = readMarks ? readMarks->state().asFlow() : read.asFlow(),
                                              .isOnline = online.asStateStream(),
                                              .conversationRead = readMarks});
    chatFlow = std::make_shared<flowcoordinator::ChatFlowCoordinator>(accessState.asStateStream(), flowScope);
    inference::ModelVariant installed;
    installed.id = "installed";
    installed.displayName = "Installed";
    installed.source = inference::ModelSource::System{};
    catalogue->variants = {installed};
    catalogue->recommendationValue.compatible = catalogue->variants;
    catalogue->present.insert(installed.id);
    catalogue->active.set(installed);
    ChatSharedViewModel::Collaborators k;
    k.chatRepo = app.chat;
    k.conversationRepo = conversationRepo;
    k.chatFlowCoordinator = chatFlow;
    k.modelRepo = catalogue;
    k.settingsRepo = settings;
    k.authRepo = auth;
    k.analytics = analytics;
    k.openFamilyHost = [] {};
    if (noteChats) k.noteChats = noteChats();
    k.conversationRead = readMarks;
    k.scope = viewModelScope;
    k.toasts = &toasts;
    viewModel = std::make_unique<ChatSharedViewModel>(std::move(k));
  }

  ChatUiState eventually(const std::function<bool(const ChatUiState&)>& pred) {
    auto shown = platform::withTimeoutOrNull(60s, [&] { return viewModel->uiState().waitUntil(pred); });
    if (!shown) throw std::runtime_error("the chat never showed it: " + viewModel->uiState().value().toText());
    return *shown;
  }

  // A new chat's first message "Hello", answered; its conversation's id.
  std::string aNewChatAnswered() {
    viewModel->startNewChat(false);
    platform::withTimeout(60s, [&] {
      while (!viewModel->handledFlowState()) platform::delay(std::chrono::milliseconds(1));
    });
    const std::string id = viewModel->draftConversationId();
    viewModel->composer().setInputText("Hello", 5);
    viewModel->sendMessage();
    eventually([](const ChatUiState& s) { return s.rest().messages.size() == 2 && !s.rest().isResponding; });
    return id;
  }

  // The chat list over the same repositories. No `searchRepo`, `noteChats` nor `agentNames`: no
  // search hits, note labels nor agent names here.
  std::unique_ptr<ChatListSharedViewModel> chatListOver(App& app, platform::Scope& scope) {
    return std::make_unique<ChatListSharedViewModel>(
        ChatListSharedViewModel::Collaborators{.conversationRepo = conversationRepo,
                                               .chatRepo = app.chat,
                                               .chatFlowCoordinator = chatFlow,
                                               .analytics = analytics,
                                               .scope = scope,
                                               .toasts = &toasts});
  }

  // The read markers kept in the account's personal space through the app's record stores,
  // saved at once.
  std::shared_ptr<chat::ConversationReadRepo> readMarksOver(App& app) {
    return std::make_shared<chat::ConversationReadRepo>(
        std::make_shared<chat::SpaceConversationReadRecords>(app.reader, app.writer), accessState.asStateStream(),
        readScope, [](std::exception_ptr) {}, nullptr, 0);
  }

  platform::Scope readScope = platform::Scope::create(platform::Job::Kind::Supervisor);
  platform::Scope viewModelScope = platform::Scope::create();
  platform::Scope listScope = platform::Scope::create();
  platform::Scope flowScope = platform::Scope::create();
  platform::MutableStateStream<chat::OwnerPtr> keptOwner{nullptr};
  platform::MutableStateStream<std::map<std::string, std::string>> origins{{}};
  platform::MutableStateStream<std::set<std::string>> none{{}};
  platform::MutableStateStream<std::optional<chat::ConversationReadDoc>> read{std::nullopt};
  platform::MutableStateStream<bool> online{true};
  std::shared_ptr<chat::ConversationListRepo> list;
  std::shared_ptr<chat::ConversationRepo> conversationRepo;
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow;
  std::shared_ptr<inference::ChoiceCatalogue> catalogue = std::make_shared<inference::ChoiceCatalogue>();
  std::shared_ptr<services::ThinkingSettings> settings = std::make_shared<services::ThinkingSettings>();
  model::ToastManager toasts;
  std::unique_ptr<ChatSharedViewModel> viewModel;
};

TEST_F(ChatViewModelEndToEndThreads, ANewChatsFirstMessageCreatesTheConversationAndTheReplyStreamsIn) {
  App& app = start();
  build(app);
  viewModel->startNewChat(false);
  // The reset has finished once the flow state it showed is the handled one.
  platform::withTimeout(60s, [&] {
    while (!viewModel->handledFlowState()) platform::delay(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(viewModel->uiState().value().rest().isNewChat);
  const std::string draftId = viewModel->draftConversationId();

  viewModel->composer().setInputText("Hello", 5);
  viewModel->sendMessage();
  // The echo is there as soon as the call returns, the composer already empty.
  auto echoed = viewModel->uiState().value();
  ASSERT_EQ(echoed.rest().messages.size(), 1U);
  EXPECT_EQ(echoed.rest().messages[0].text, "Hello");
  EXPECT_TRUE(echoed.inputText.empty());

  const std::string replyText = localservices::ScriptedReply().replyText();
  auto answered = eventually([&](const ChatUiState& s) {
    return s.rest().messages.size() == 2 && s.rest().messages[1].text == replyText && !s.rest().isResponding;
  });
  EXPECT_EQ(answered.rest().conversationId, draftId);
  EXPECT_EQ(answered.rest().messages[0].text, "Hello");
  EXPECT_FALSE(answered.rest().isNewChat);
  EXPECT_FALSE(answered.rest().sendFailure.has_value());
  EXPECT_EQ(viewModel->displayedConversationId(), draftId);
  EXPECT_EQ(chatFlow->state().value().conversationId, draftId);
  EXPECT_EQ(chatFlow->state().value().currentStep, flowcoordinator::ChatFlowStep::CHATTING);

  // The conversation exists under that id: the list shows it and the runner stored it.
  platform::withTimeout(60s, [&] {
    return conversationRepo->conversations().waitUntil([&](const std::vector<model::ChatListItem>& rows) {
      return !rows.empty() && rows[0].id == draftId;
    });
  });
  EXPECT_TRUE(standIns.spaces().stored(historyAccess.personalSpaceId, draftId));
  EXPECT_EQ(skipLog->skipped(), std::vector<std::string>{});
}

// The chat list over the same real repositories: after a first message, renaming, pinning, a
// new title from the runner, deleting and undoing reach the list's state.
TEST_F(ChatViewModelEndToEndThreads, TheChatListsActionsReachItsState) {
  App& app = start();
  build(app);
  const std::string id = aNewChatAnswered();
  platform::Scope listViewModelScope = platform::Scope::create(platform::Job::Kind::Supervisor);
  auto chatList = chatListOver(app, listViewModelScope);
  auto row = [&](const std::function<bool(const model::ChatListItem&)>& pred) {
    auto shown = platform::withTimeoutOrNull(60s, [&] {
      return chatList->uiState().waitUntil([&](const ChatListUiState& s) {
        return std::any_of(s.chats.begin(), s.chats.end(), [&](const auto& c) { return c.id == id && pred(c); });
      });
    });
    if (!shown) throw std::runtime_error("the list never showed it: " + platform::toText(chatList->uiState().value()));
  };
  auto gone = [&] {
    auto shown = platform::withTimeoutOrNull(60s, [&] {
      return chatList->uiState().waitUntil([&](const ChatListUiState& s) {
        return std::none_of(s.chats.begin(), s.chats.end(), [&](const auto& c) { return c.id == id; });
      });
    });
    if (!shown) throw std::runtime_error("the list still shows it");
  };
  row([](const model::ChatListItem&) { return true; });
  // The selection follows the chat flow on its own follower: wait for it too.
  EXPECT_TRUE(platform::withTimeoutOrNull(60s, [&] {
                return chatList->uiState().waitUntil([&](const ChatListUiState& s) { return s.selectedConversationId == id; });
              }).has_value())
      << platform::toText(chatList->uiState().value());

  chatList->renameConversation(id, "  Lisbon trip ");
  row([](const model::ChatListItem& c) { return c.name == "Lisbon trip"; });
  chatList->setConversationPinned(id, true);
  row([](const model::ChatListItem& c) { return c.isPinned(); });
  chatList->regenerateTitle(id);
  // The runner's new title: its only message's, which it already has, "More on" it.
  row([&](const model::ChatListItem& c) { return c.name == "More on Hello"; });
  platform::withTimeout(60s, [&] {
    return chatList->uiState().waitUntil(
        [](const ChatListUiState& s) { return s.titleGeneratingConversationIds.empty(); });
  });

  chatList->deleteConversation(id);
  EXPECT_EQ(chatFlow->state().value().currentStep, flowcoordinator::ChatFlowStep::NEW_CHAT);
  gone();
  auto notice = platform::withTimeout(60s, [&] {
    return toasts.toastState().waitUntil(
        [](const model::ToastNotice& n) { return n != nullptr && n->content().actionLabel.has_value(); });
  });
  ASSERT_TRUE(toasts.performAction(notice->id()));
  row([](const model::ChatListItem&) { return true; });
  chatList.reset();
  listViewModelScope.cancel();
  listViewModelScope.join();
}

// A chat the person had read, deleted from the list and brought back by its undo, comes back as
// it was: read, however often the list is read again; opened from the list, it takes the next
// message and its reply.
TEST_F(ChatViewModelEndToEndThreads, AReadChatRestoredByUndoComesBackReadAndTakesTheNextMessage) {
  App& app = start();
  auto readMarks = readMarksOver(app);
  build(app, {}, readMarks);
  chatFlow->show();
  const std::string id = aNewChatAnswered();
  platform::Scope listViewModelScope = platform::Scope::create(platform::Job::Kind::Supervisor);
  auto chatList = chatListOver(app, listViewModelScope);
  // The listed row of the chat once the list has been read again at the conversation's
  // revision `atLeast` or later.
  const auto listedAt = [&](std::int64_t atLeast) {
    chatList->refreshAndAwait();
    const auto rows = platform::withTimeoutOrNull(60s, [&] {
      return list->conversations().waitUntil([&](const auto& rows) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const auto& row) { return row.id == id && row.revision.value_or(0) >= atLeast; });
      });
    });
    if (!rows) throw std::runtime_error("the list never read the chat at revision " + std::to_string(atLeast));
    for (const auto& row : *rows)
      if (row.id == id) return row;
    throw std::runtime_error("unreachable");
  };
  // The badge the list gives the row with the read markers as they stand.
  const auto badge = [&](const chat::IConversationService::Row& row) {
    return chat::chatListItems(std::vector{row}, chat::ActivityInputs{{}, {}, {}, readMarks->state().value()})
        .front()
        .activity;
  };
  // Read: the chat marked what it showed, the list holds that revision.
  const auto read = listedAt(1);
  platform::withTimeout(60s, [&] {
    return readMarks->state().waitUntil([&](const std::optional<chat::ConversationReadDoc>& doc) {
      return doc && !doc->isUnseen(id, *read.revision, model::parseTimestampMillis(read.lastActivityAt));
    });
  });
  chatFlow->hide();

  chatList->deleteConversation(id);
  platform::withTimeout(60s, [&] {
    return chatList->uiState().waitUntil([&](const ChatListUiState& s) {
      return std::none_of(s.chats.begin(), s.chats.end(), [&](const auto& c) { return c.id == id; });
    });
  });
  auto notice = platform::withTimeout(60s, [&] {
    return toasts.toastState().waitUntil(
        [](const model::ToastNotice& n) { return n != nullptr && n->content().actionLabel.has_value(); });
  });
  ASSERT_TRUE(toasts.performAction(notice->id()));
  platform::withTimeout(60s, [&] {
    return chatList->uiState().waitUntil([&](const ChatListUiState& s) {
      return std::any_of(s.chats.begin(), s.chats.end(), [&](const auto& c) { return c.id == id; });
    });
  });
  // Back, and read again from the space: the deletion moved its revision on.
  const auto restored = listedAt(*read.revision + 1);
  EXPECT_EQ(badge(read), model::ThreadActivity::IDLE);
  EXPECT_EQ(badge(restored), model::ThreadActivity::IDLE)
      << "restored at revision " << *restored.revision << ", read at " << *read.revision;

  // Opened from the list, it takes the next message.
  chatFlow->show();
  chatList->selectConversation(id);
  eventually([&](const ChatUiState& s) { return s.rest().conversationId == id && s.rest().messages.size() == 2; });
  viewModel->composer().setInputText("Again", 5);
  viewModel->sendMessage();
  const auto again = eventually([](const ChatUiState& s) {
    return s.rest().sendFailure.has_value() || (s.rest().messages.size() == 4 && !s.rest().isResponding);
  });
  EXPECT_EQ(again.rest().sendFailure, std::nullopt);
  EXPECT_EQ(again.rest().messages.size(), 4U);
  chatList.reset();
  listViewModelScope.cancel();
  listViewModelScope.join();
}

// A message sent with the chat focused on a personal note links the conversation to the note:
// at once through the links of this run, which the chat list labels, and in the stored labels,
// which the next listing carries.
TEST_F(ChatViewModelEndToEndThreads, AMessageAboutAPersonalNoteLinksItsConversationToTheNote) {
  App& app = start();
  constexpr const char* kNoteId = "3f0c6a2e-8d41-4b7a-9c55-2e7d1f6b0a94";
  note::notes_state::Ready ready;
  ready.spaces = note::NoteSpaces{accountId, historyAccess.personalSpaceId, historyAccess.familyId, {}};
  note::NoteRecord trip;
  trip.spaceId = historyAccess.personalSpaceId;
  trip.objectId = kNoteId;
  trip.payload.text = "Lisbon trip";
  ready.notes = {trip};
  auto notes = std::make_shared<testing::FakeNoteRepo>();
  notes->notesState.set(ready);
  std::vector<std::string> failures;
  std::mutex failuresMutex;
  auto metadata = app.metadata;
  std::shared_ptr<NoteChats> noteChats;
  build(app, [&] {
    noteChats = std::make_shared<NoteChats>(
        chatFlow, conversationRepo, notes,
        [metadata](const std::string& account, const std::string& spaceId, const std::string& conversationId,
                   const std::set<std::string>& noteIds) {
          metadata->linkNotes(account, spaceId, conversationId, std::vector<std::string>(noteIds.begin(), noteIds.end()));
        },
        [&](std::exception_ptr failure) {
          std::lock_guard lock(failuresMutex);
          failures.push_back(platform::shortTypeName(failure));
        },
        nullptr);
    return noteChats;
  });
  platform::Scope listViewModelScope = platform::Scope::create(platform::Job::Kind::Supervisor);
  auto chatList = std::make_unique<ChatListSharedViewModel>(
      ChatListSharedViewModel::Collaborators{.conversationRepo = conversationRepo,
                                             .chatRepo = app.chat,
                                             .chatFlowCoordinator = chatFlow,
                                             .analytics = analytics,
                                             // No `searchRepo` nor `agentNames`: no search hits nor agent names here.
                                             .scope = listViewModelScope,
                                             .noteChats = noteChats,
                                             .toasts = &toasts});

  noteChats->startNew({historyAccess.personalSpaceId, kNoteId}, false);
  // The chat has handled the new chat about the note.
  platform::withTimeout(60s, [&] {
    for (;;) {
      const auto handled = viewModel->handledFlowState();
      if (handled && *handled == chatFlow->currentState()) return;
      platform::delay(std::chrono::milliseconds(1));
    }
  });
  ASSERT_TRUE(viewModel->uiState().value().rest().isNewChat);
  const std::string id = viewModel->draftConversationId();
  viewModel->composer().setInputText("Book the train", 14);
  viewModel->sendMessage();
  eventually([](const ChatUiState& s) { return s.rest().messages.size() == 2 && !s.rest().isResponding; });

  const auto listShows = [&](const std::function<bool(const ChatListUiState&)>& pred) {
    return platform::withTimeoutOrNull(60s, [&] { return chatList->uiState().waitUntil(pred); }).has_value();
  };
  EXPECT_TRUE(listShows([&](const ChatListUiState& s) {
    const auto label = s.noteLabels.find(id);
    return label != s.noteLabels.end() && label->second == "Lisbon trip";
  })) << platform::toText(chatList->uiState().value());
  EXPECT_EQ(noteChats->localLinks().value(), (NoteLinks{{id, {kNoteId}}}));

  chatList->refresh();
  EXPECT_TRUE(listShows([&](const ChatListUiState& s) {
    return std::any_of(s.chats.begin(), s.chats.end(), [&](const model::ChatListItem& c) {
      return c.id == id && std::find(c.noteIds.begin(), c.noteIds.end(), kNoteId) != c.noteIds.end();
    });
  })) << platform::toText(chatList->uiState().value());
  chatList.reset();
  listViewModelScope.cancel();
  listViewModelScope.join();
  std::lock_guard lock(failuresMutex);
  EXPECT_TRUE(failures.empty()) << failures.front();
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_view_model_end_to_end_test
