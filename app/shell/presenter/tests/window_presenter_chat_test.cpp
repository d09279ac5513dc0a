// The presenter's one chat screen view model over the shared chat view model on the chat's
// stand-ins: the root view model's, made once and observed for the presenter's life, and its
// deletion reaching the root view model's home feed first (the chat sheet hidden, the notes'
// chat closed); and the root view model's observation of the root state, which the presenter
// runs.
#include <gtest/gtest.h>

#include <memory>

#include "app/chat/chat_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/settings/join_invitation_view_model.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"
#include "shared/sharedviewmodel/tests/notes_over_chat_flow.hpp"

namespace vorla::app::window_presenter_chat_test {
namespace {

using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

class PresenterChat : public sharedviewmodel::testing::ChatViewModelHarness {
 protected:
  void SetUp() override {
    build();
    shared = std::shared_ptr<ChatSharedViewModel>(viewModel.get(), [](ChatSharedViewModel*) {});
    notes = sharedviewmodel::testing::notesOverChatFlow(chatFlow, notesFlow, presented, analytics);
  }
  void TearDown() override {
    presenter.reset();
    notes.reset();
    shared.reset();
    platform::Container::resetGlobalForTesting();
  }

  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  platform::MutableStateStream<bool> presented{true};
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> notes;
  std::shared_ptr<ChatSharedViewModel> shared;
  std::unique_ptr<MacWindowPresenter> presenter = std::make_unique<MacWindowPresenter>(nullptr);
};

TEST_F(PresenterChat, TheRootsChatIsObservedAndItsDeletionClosesTheHomeFeedsChatFirst) {
  auto* feed = new FeedViewModel(notes);
  auto* chat = new chat::ChatViewModel(shared);
  auto* root = presenter->makeRoot(new RootViewModel(nullptr, chat, feed));
  EXPECT_EQ(root->chatViewModel(), chat);
  EXPECT_EQ(presenter->chat(), chat);
  EXPECT_EQ(presenter->property("chatViewModel").value<QObject*>(), chat);
  // Later calls keep the first.
  EXPECT_EQ(presenter->makeChat(new chat::ChatViewModel(shared)), chat);
  EXPECT_EQ(presenter->makeChat(), chat);

  // The presenter's observation mirrors the shared state.
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().conversationName = "Plans";
    return s;
  });
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return chat->uiState().rest().conversationName == "Plans"; }));

  chatFlow->show();
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return notes->uiState().value().isChatShown; }));
  feed->setChatSheetShown(true);
  chat->deleteConversation();
  EXPECT_FALSE(feed->isChatSheetShown());
  EXPECT_TRUE(platform::uitest::waitUntil([&] { return !notes->uiState().value().isChatShown; }));
}

// Without a root view model there is no home feed: deleting asks the shared chat alone.
TEST_F(PresenterChat, WithoutARootTheDeletionHasNoHomeFeedToClose) {
  auto* chat = presenter->makeChat(new chat::ChatViewModel(shared));
  chatFlow->show();
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return notes->uiState().value().isChatShown; }));
  EXPECT_NO_THROW(chat->deleteConversation());
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(notes->uiState().value().isChatShown);
}

// The presenter runs the root view model's observation: the root state reaches its flags until
// the presenter goes.
TEST_F(PresenterChat, ThePresenterRunsTheRootsObservationOfTheRootState) {
  using flowcoordinator::RootState;
  using flowcoordinator::RootStep;
  platform::MutableStateStream<RootState> rootState{RootState{}};
  auto* root = presenter->makeRoot(new RootViewModel(nullptr, nullptr, nullptr, {.rootState = rootState.asStateStream()}));
  rootState.set(RootState{.currentStep = RootStep::LOGIN_FLOW});
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return root->showLoginFlow(); }));
  EXPECT_FALSE(root->isLoading());
  // A root without a chat leaves the presenter without one.
  EXPECT_EQ(presenter->chat(), nullptr);
  // The join invitation view model is made with the presenter, the same one for its life.
  ASSERT_NE(presenter->joinInvitation(), nullptr);
  EXPECT_EQ(presenter->property("joinInvitation").value<QObject*>(), presenter->joinInvitation());
  EXPECT_EQ(presenter->joinInvitation()->parent(), presenter.get());
}

}  // namespace
}  // namespace vorla::app::window_presenter_chat_test
