#pragma once
// The home screens' view models as the main window holds them, for the home tests: the chat
// screen's view model over the shared chat view model built on the chat's stand-ins (observed),
// the home feed's view model over the notes view model following the same chat flow (observed;
// its notes are `noteRepo`'s when a test sets one), and the process container the chat screen's
// own view models read.

#include <QQuickItem>

#include <memory>

#include "app/chat/chat_view_model.hpp"
#include "app/chat/screen/tests/chat_screen_process.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"
#include "shared/sharedviewmodel/tests/notes_over_chat_flow.hpp"

namespace vorla::app::testing {

class HomeFixture : public sharedviewmodel::testing::ChatViewModelHarness {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    process.start();
    useReadyModel();
    displayOnConnect();
    build();
    // The harness owns the shared view model; the screens only borrow it.
    shared = std::shared_ptr<sharedviewmodel::ChatSharedViewModel>(viewModel.get(),
                                                                  [](sharedviewmodel::ChatSharedViewModel*) {});
    chat = std::make_unique<chat::ChatViewModel>(shared);
    chatObservation = chat->observe();
    notes = sharedviewmodel::testing::notesOverChatFlow(chatFlow, notesFlow, presented, analytics, noteRepo);
    feed = std::make_unique<FeedViewModel>(notes);
    feedObservation = feed->observe();
    ASSERT_TRUE(stepIs(flowcoordinator::NotesFlowStep::FEED));
  }
  void TearDown() override {
    feedObservation.cancel();
    chatObservation.cancel();
    feed.reset();
    chat.reset();
    notes.reset();
    shared.reset();
    process.stop();
  }

  bool stepIs(flowcoordinator::NotesFlowStep step) {
    return platform::uitest::waitUntil([&] { return feed->uiState().step == step; });
  }
  // A note opened from the feed: the focus step, the path ["focus"].
  void openNote() {
    notesFlow->openNote({"space", "note"});
    ASSERT_TRUE(stepIs(flowcoordinator::NotesFlowStep::FOCUS));
    ASSERT_EQ(feed->path().size(), 1U);
  }
  // The chat asks for the composer: a new chat, which raises focusComposer.
  void raiseFocusRequest() {
    viewModel->startNewChat(false);
    awaitFlowShown();
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return chat->uiState().rest().focusComposer; }));
  }
  // A send of a new chat whose conversation cannot be made fails.
  void failASend() {
    conversationRepo->onCreate = [](bool, const std::optional<std::string>&) -> std::optional<std::string> {
      throw std::runtime_error("offline");
    };
    viewModel->startNewChat(false);
    awaitFlowShown();
    viewModel->setInputText("Hello");
    viewModel->sendMessage();
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return chat->uiState().rest().sendFailure.has_value(); }));
  }

  testing::ChatScreenProcess process;
  // The notes the feed reads: none unless a test's fixture sets them before SetUp.
  std::shared_ptr<note::INoteRepo> noteRepo;
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  platform::MutableStateStream<bool> presented{true};
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> notes;
  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> shared;
  std::unique_ptr<chat::ChatViewModel> chat;
  std::unique_ptr<FeedViewModel> feed;
  SharedStateObservation chatObservation;
  SharedStateObservation feedObservation;
};

}  // namespace vorla::app::testing
