// The notes view model over the real notes and chat flows: the notes flow shows the feed while
// the host presents the notes screens and goes back to its start when it stops; the state follows
// the notes step and the chat's shown flag; showFeed, closeChat and back.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/account_setup_fakes.hpp"

namespace vorla::sharedviewmodel::notes_shared_view_model_test {
namespace {

using flowcoordinator::NotesFlowState;
using flowcoordinator::NotesFlowStep;
using testing_support::eventually;

class NotesSharedViewModelThreads : public ::testing::Test {
 protected:
  NotesSharedViewModelThreads() {
    NotesSharedViewModel::Collaborators k;
    k.coordinator = notes;
    k.noteChats = noteChats;
    k.host = NotesHost{presented.asStateStream().asFlow(), inFront.asStateStream().asFlow(),
                       ready.asStateStream().asFlow(), [this] { ++presents; }};
    k.analytics = analytics;
    k.scope = platform::Scope::create(platform::Job::Kind::Supervisor);
    viewModel = std::make_unique<NotesSharedViewModel>(std::move(k));
  }
  ~NotesSharedViewModelThreads() override {
    viewModel.reset();
    flowScope.cancel();
    flowScope.join();
  }

  NotesUiState state() const { return viewModel->uiState().value(); }
  bool reaches(NotesFlowStep step, bool chatShown) {
    return eventually([&] {
      const auto s = state();
      return s.step == step && s.isChatShown == chatShown;
    });
  }

  platform::Scope flowScope = platform::Scope::create();
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notes = std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chat =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  std::shared_ptr<NoteChats> noteChats =
      std::make_shared<NoteChats>(chat, nullptr, nullptr, NoteChats::LinkNotes{}, NoteChats::OnFailure{}, notes);
  std::shared_ptr<lumar::testing::RecordingAnalytics> analytics = std::make_shared<lumar::testing::RecordingAnalytics>();
  platform::MutableStateStream<bool> presented{false};
  platform::MutableStateStream<bool> inFront{false};
  platform::MutableStateStream<bool> ready{false};
  std::atomic<int> presents{0};
  std::unique_ptr<NotesSharedViewModel> viewModel;
};

TEST_F(NotesSharedViewModelThreads, TheNotesFlowShowsTheFeedWhileTheHostPresentsIt) {
  // Before the host presents anything: idle and loading, one screen view of "notes".
  EXPECT_EQ(state().step, NotesFlowStep::IDLE);
  EXPECT_TRUE(state().isLoading);
  EXPECT_TRUE(state().notes.empty());
  ASSERT_EQ(analytics->events().size(), 1u);
  EXPECT_EQ(analytics->events()[0].first, "screen_view");
  EXPECT_EQ(analytics->events()[0].second["screen_name"], "notes");
  EXPECT_EQ(analytics->events()[0].second["screen_class"], "NotesSharedViewModel");

  // The main step presents the notes screens: the feed.
  presented.set(true);
  ASSERT_TRUE(reaches(NotesFlowStep::FEED, false));
  // A note in focus stays while the host goes on presenting.
  notes->openNote({"space", "note"});
  ASSERT_TRUE(reaches(NotesFlowStep::FOCUS, false));
  inFront.set(true);
  ready.set(true);
  // Onboarding presents nothing: back to idle without a note.
  presented.set(false);
  ASSERT_TRUE(reaches(NotesFlowStep::IDLE, false));
  EXPECT_EQ(notes->currentState(), NotesFlowState{});
  // Presented again: the feed, not the note.
  presented.set(true);
  ASSERT_TRUE(reaches(NotesFlowStep::FEED, false));
  EXPECT_EQ(notes->currentState(), (NotesFlowState{NotesFlowStep::FEED, std::nullopt}));
  // Without notes the rest is the initial state's, greeted.
  NotesUiState expected;
  expected.step = NotesFlowStep::FEED;
  expected.greeting = state().greeting;
  EXPECT_TRUE(expected.greeting.has_value());
  EXPECT_EQ(state(), expected);
  EXPECT_EQ(presents, 0);
}

TEST_F(NotesSharedViewModelThreads, TheStateFollowsTheChatAndShowFeedHidesItAndAsksForTheMainStep) {
  presented.set(true);
  ASSERT_TRUE(reaches(NotesFlowStep::FEED, false));
  chat->show();
  ASSERT_TRUE(reaches(NotesFlowStep::FEED, true));
  // Closing the chat hides it and asks nothing of the host.
  viewModel->closeChat();
  EXPECT_FALSE(chat->isShown().value());
  ASSERT_TRUE(reaches(NotesFlowStep::FEED, false));
  EXPECT_EQ(presents, 0);

  notes->openNote({"space", "note"});
  chat->show();
  ASSERT_TRUE(reaches(NotesFlowStep::FOCUS, true));
  viewModel->showFeed();
  // All three at once, before the state follows.
  EXPECT_EQ(notes->currentState(), (NotesFlowState{NotesFlowStep::FEED, std::nullopt}));
  EXPECT_FALSE(chat->isShown().value());
  EXPECT_EQ(presents, 1);
  ASSERT_TRUE(reaches(NotesFlowStep::FEED, false));
}

TEST_F(NotesSharedViewModelThreads, BackLeavesANotesDetailForTheFeedAndNothingElse) {
  presented.set(true);
  ASSERT_TRUE(reaches(NotesFlowStep::FEED, false));
  chat->show();
  // On the feed: nothing.
  viewModel->back();
  EXPECT_EQ(notes->currentState(), (NotesFlowState{NotesFlowStep::FEED, std::nullopt}));
  // On a note: the feed without the note; the chat stays and the host is not asked.
  notes->openNote({"space", "note"});
  viewModel->back();
  EXPECT_EQ(notes->currentState(), (NotesFlowState{NotesFlowStep::FEED, std::nullopt}));
  EXPECT_TRUE(chat->isShown().value());
  EXPECT_EQ(presents, 0);
  ASSERT_TRUE(reaches(NotesFlowStep::FEED, true));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::notes_shared_view_model_test
