/*
 * Raises tool mentions and note answers through the chat flow and checks when the view model
 * carries them out and when it leaves them waiting. The fixture sets up the collaborators first,
 * and each case then builds the view model, raises its request and waits on the UI state or on
 * what the repository was sent. In the cases that check it, a request that has been carried out
 * reads as null in the flow.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::sharedviewmodel::chat_view_model_requests_test {
namespace {

using flowcoordinator::ChatAnswerRequest;
using flowcoordinator::ChatFlowStep;
using flowcoordinator::NoteKey;

model::ToolCapability webSearch() { return model::ToolCapability{"web", "Web", "", "globe", std::nullopt}; }

class ChatViewModelRequestsThreads : public testing::ChatViewModelHarness {
 protected:
  void SetUp() override {
    useReadyModel();
    displayOnConnect();
    chatRepo->offered.insert("web");
  }
  bool selected(const ChatUiState& s) const {
    return s.selectedCapabilities.size() == 1 && s.selectedCapabilities[0].id == "web";
  }
};

TEST_F(ChatViewModelRequestsThreads, AMentionAtTheFeedBarSelectsTheToolInPlace) {
  build();
  chatFlow->show();
  ASSERT_TRUE(chatFlow->isFeedBar());
  // Taken before the request, so that the equal value at the end shows that no new chat was
  // started on the way.
  auto revision = chatFlow->state().value().newChatRevision;
  chatFlow->requestMentionCapability(webSearch());
  auto shown = eventually([&](const ChatUiState& s) { return selected(s) && s.rest().focusComposer; });
  EXPECT_NE(shown.inputText.find("@Web"), std::string::npos);
  EXPECT_FALSE(chatFlow->isShown().value());
  EXPECT_EQ(chatFlow->requestedMention().value(), nullptr);
  EXPECT_EQ(chatFlow->state().value().newChatRevision, revision);
}

TEST_F(ChatViewModelRequestsThreads, AMentionElsewhereStartsANewPrivateChatWithTheTool) {
  build();
  chatFlow->selectConversation("c1", std::nullopt, std::nullopt, true);
  awaitFlowShown();
  chatFlow->requestMentionCapability(webSearch());
  // The flow was already shown for c1, so the step is waited for first to tell the new chat from
  // the old one.
  waitUntil([&] { return chatFlow->state().value().currentStep == ChatFlowStep::NEW_CHAT; });
  awaitFlowShown();
  auto shown = viewModel->uiState().value();
  EXPECT_TRUE(selected(shown));
  EXPECT_TRUE(shown.rest().focusComposer);
  EXPECT_TRUE(shown.rest().isNewChat);
  EXPECT_FALSE(chatFlow->state().value().isSharedDraft);
  EXPECT_FALSE(chatFlow->isShown().value());
  // The next new chat selects nothing.
  chatFlow->startNewChat(false, std::nullopt, std::nullopt);
  awaitFlowShown();
  EXPECT_TRUE(viewModel->uiState().value().selectedCapabilities.empty());
}

TEST_F(ChatViewModelRequestsThreads, AnAnswerIsSentOnceWhenItsConditionsComeTrue) {
  NoteKey note{"space-1", "note-1"};
  chatRepo->compacting.set(true);
  noteChats->noteIds = {"note-1"};
  build({.noteChats = true});
  chatFlow->selectConversation("c1", std::nullopt, note, std::nullopt);
  auto request = std::make_shared<const ChatAnswerRequest>(ChatAnswerRequest{note, "part1", "Tuesday"});
  chatFlow->requestAnswer(request);
  awaitFlowShown();
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().isResponding = true;
    return s;
  });
  // Syncing serves as a marker: once it reaches the UI state, the view model has handled a change
  // that came after the request, so the empty list is not just an early look. It does not hold the
  // answer back, which goes out below while syncing is still on.
  chatRepo->syncing.set(true);
  eventually([](const ChatUiState& s) { return s.rest().isSyncing; });
  EXPECT_TRUE(chatRepo->sent().empty());

  // The reply ends and the compaction ends at about the same time: one answer.
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().isResponding = false;
    return s;
  });
  chatRepo->compacting.set(false);
  waitUntil([&] { return chatRepo->sent().size() == 1; });
  auto sent = chatRepo->sent()[0];
  EXPECT_EQ(sent.conversationId, "c1");
  EXPECT_EQ(sent.text, "Tuesday");
  EXPECT_EQ(sent.answering, (model::AnsweredNotePart{"note-1", "part1"}));
  EXPECT_EQ(chatFlow->requestedAnswer().value(), nullptr);

  // The same conditions come true a second time, now with no request left. The end of syncing is
  // the marker that these changes were followed, and the count must still be 1.
  chatRepo->compacting.set(true);
  chatRepo->compacting.set(false);
  chatRepo->syncing.set(false);
  eventually([](const ChatUiState& s) { return !s.rest().isSyncing; });
  EXPECT_EQ(chatRepo->sent().size(), 1U);
}

TEST_F(ChatViewModelRequestsThreads, AnAnswerAboutAnotherNoteWaits) {
  build();
  chatFlow->selectConversation("c1", std::nullopt, NoteKey{"space-1", "note-1"}, std::nullopt);
  awaitFlowShown();
  auto request =
      std::make_shared<const ChatAnswerRequest>(ChatAnswerRequest{NoteKey{"space-1", "note-2"}, "part1", "No"});
  chatFlow->requestAnswer(request);
  // Asks for the send directly as well. The shown note is note-1 and the request names note-2 in
  // the same space, so the note id alone keeps it waiting.
  viewModel->sendRequestedAnswer();
  chatRepo->syncing.set(true);
  eventually([](const ChatUiState& s) { return s.rest().isSyncing; });
  EXPECT_TRUE(chatRepo->sent().empty());
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_view_model_requests_test
