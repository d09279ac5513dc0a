// The menu model's state kept current from the main window's real feed and chat-list view
// models (over the notes and chat flows, on their worker threads) and a chat fed with states by
// the test: nothing applies while the main window is not key, the flags follow the chat, the
// chat counts as shown for as long as the notes show it, and the pin toggle acts on the
// conversation by id.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/chat/chat_view_model.hpp"
#include "app/chat/screen/mac_chat_menu.hpp"
#include "app/chatlist/chat_list_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/shell/mac_menu_model.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/notes_over_chat_flow.hpp"

namespace vorla::app::mac_menu_refresh_ui_test {
namespace {

namespace ui = platform::uitest;
using sharedviewmodel::ChatUiState;
using sharedviewmodel::testing::FakeChatRepo;
using sharedviewmodel::testing::FakeConversationRepo;

class HandFedChat : public chat::ChatViewModel {
 public:
  explicit HandFedChat(const platform::MutableStateStream<ChatUiState>& states)
      : ChatViewModel(nullptr, states.asStateStream(), nullptr) {}
  using ChatViewModel::apply;
};

class MacMenuRefreshThreads : public ::testing::Test {
 protected:
  MacMenuRefreshThreads() {
    conversationRepo->list.set({model::ChatListItem{.id = "c1", .name = "Trip"}});
    list = std::make_shared<sharedviewmodel::ChatListSharedViewModel>(
        sharedviewmodel::ChatListSharedViewModel::Collaborators{
            .conversationRepo = conversationRepo,
            .chatRepo = std::make_shared<FakeChatRepo>(),
            .chatFlowCoordinator = chatFlow,
            .analytics = analytics,
            .scope = platform::Scope::create(platform::Job::Kind::Supervisor),
            .toasts = &toasts});
    chatList = std::make_unique<ChatListViewModel>(list, nullptr);
    observation = chatList->observe();
    notes = sharedviewmodel::testing::notesOverChatFlow(chatFlow, notesFlow, presented, analytics);
    feed = std::make_unique<FeedViewModel>(notes);
    feedObservation = feed->observe();

    ChatUiState state;
    state.editRest().conversationId = "c1";
    state.editRest().conversationName = "Trip";
    chat.apply(state);
    chat.setMacShownInputBars(1);
    // The chat flow shows the chat: the notes state says so, and the feed's card comes up.
    chatFlow->show();
    EXPECT_TRUE(ui::waitUntil([&] { return feed->uiState().isChatShown && feed->isChatSheetShown(); }));

    refresh.setMenu(&menu);
    refresh.setFeed(feed.get());
    refresh.setChat(&chat);
    refresh.setChatList(chatList.get());
    refresh.setAppReady(true);
    actions.setMenu(&menu);
    actions.setChat(&chat);
    actions.setChatList(chatList.get());
  }
  ~MacMenuRefreshThreads() override {
    observation.cancel();
    feedObservation.cancel();
    chatList.reset();
    list.reset();
    feed.reset();
    notes.reset();
    flowScope.cancel();
    flowScope.join();
  }

  platform::Scope flowScope = platform::Scope::create();
  std::shared_ptr<FakeConversationRepo> conversationRepo = std::make_shared<FakeConversationRepo>();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  std::shared_ptr<lumar::IAnalyticsService> analytics = std::make_shared<lumar::NoOpAnalyticsService>();
  platform::MutableStateStream<bool> presented{true};
  model::ToastManager toasts;
  std::shared_ptr<sharedviewmodel::ChatListSharedViewModel> list;
  std::unique_ptr<ChatListViewModel> chatList;
  SharedStateObservation observation;
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> notes;
  std::unique_ptr<FeedViewModel> feed;
  SharedStateObservation feedObservation;
  platform::MutableStateStream<ChatUiState> states{ChatUiState{}};
  HandFedChat chat{states};
  MacMenuModel menu{nullptr};
  MacMenuStateRefresh refresh;
  MacChatMenuActions actions;
};

TEST_F(MacMenuRefreshThreads, NothingAppliesWhileTheMainWindowIsNotKey) {
  ui::nextMainTurns();
  EXPECT_EQ(menu.state(), MacMenuState{});  // the quick-chat panel is in front
  refresh.setMainWindowKey(true);
  ASSERT_TRUE(ui::waitUntil([&] { return menu.state().chat.hasChat; }));
  EXPECT_TRUE(menu.state().chat.hasComposer);
  EXPECT_FALSE(menu.state().chat.canCopyConversation);  // no messages yet

  // A change of the chat is seen on a later turn, whole.
  ChatUiState responding = chat.uiState();
  responding.editRest().isResponding = true;
  chat.apply(responding);
  ASSERT_TRUE(ui::waitUntil([&] { return menu.state().canStopReply; }));
  EXPECT_FALSE(menu.state().chat.canRegenerateTitle);

  refresh.setMainWindowKey(false);
  EXPECT_TRUE(ui::waitUntil([&] { return menu.state() == MacMenuState{}; }));
}

TEST_F(MacMenuRefreshThreads, ThePinToggleActsOnTheOpenConversationWithTheStateOfTheMoment) {
  refresh.setMainWindowKey(true);
  ASSERT_TRUE(ui::waitUntil([&] { return menu.state().chat.hasChat; }));
  ASSERT_FALSE(menu.state().chat.isPinned);
  actions.togglePinned();
  EXPECT_TRUE(ui::waitUntil([&] {
    const auto calls = conversationRepo->calls();
    return std::find(calls.begin(), calls.end(), "pin c1 true") != calls.end();
  }));

  // Chosen from a menu drawn before the chat went away: nothing happens.
  refresh.setMainWindowKey(false);
  ASSERT_TRUE(ui::waitUntil([&] { return menu.state() == MacMenuState{}; }));
  const auto before = conversationRepo->calls().size();
  actions.togglePinned();
  ui::nextMainTurns();
  EXPECT_EQ(conversationRepo->calls().size(), before);
}

// While the chat card closes (its sheet lowered, the notes still showing the chat) the chat's
// entries stay; they go once the notes no longer show it. Every change notice of the feed
// counts, also one that changes neither its sheet nor its path (the notes flow's step).
TEST_F(MacMenuRefreshThreads, TheChatCountsAsShownUntilTheNotesCloseIt) {
  refresh.setMainWindowKey(true);
  ASSERT_TRUE(ui::waitUntil([&] { return menu.state().chat.hasChat && menu.state().canGoBack; }));
  ChatUiState responding = chat.uiState();
  responding.editRest().isResponding = true;
  chat.apply(responding);
  ASSERT_TRUE(ui::waitUntil([&] { return menu.state().canStopReply; }));

  feed->setChatSheetShown(false);  // the card on its way out
  ui::nextMainTurns();
  EXPECT_TRUE(menu.state().chat.hasChat);
  EXPECT_TRUE(menu.state().chat.hasComposer);
  EXPECT_TRUE(menu.state().canStopReply);
  EXPECT_FALSE(menu.state().canGoBack) << "the feed has nothing to return from";

  chatFlow->hide();
  ASSERT_TRUE(ui::waitUntil([&] { return !feed->uiState().isChatShown; }));
  EXPECT_TRUE(ui::waitUntil([&] { return !menu.state().chat.hasChat && !menu.state().canStopReply; }));

  // Away from the notes feed and back: only the feed's state announces these.
  const bool wasFeed = feed->uiState().step == flowcoordinator::NotesFlowStep::FEED;
  notesFlow->dismiss();
  ASSERT_TRUE(ui::waitUntil([&] { return feed->uiState().step == flowcoordinator::NotesFlowStep::IDLE; }));
  EXPECT_TRUE(ui::waitUntil([&] { return !menu.state().refreshesNotes; })) << "was the feed: " << wasFeed;
  notesFlow->showFeed();
  ASSERT_TRUE(ui::waitUntil([&] { return feed->uiState().step == flowcoordinator::NotesFlowStep::FEED; }));
  EXPECT_TRUE(ui::waitUntil([&] { return menu.state().refreshesNotes; }));
}

}  // namespace
}  // namespace vorla::app::mac_menu_refresh_ui_test
