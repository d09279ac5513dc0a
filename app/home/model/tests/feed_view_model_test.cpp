// The home feed's view model over the real notes view model on the notes and chat flows (their
// followers run on the pool): construction from the current state, the observation's path,
// zoom note and chat card rules, closing the chat card, going home and popping, the stack's
// path binding, the derived values, and counting pushed screens with the stack check.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/home/model/feed_view_model.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/settings/settings_store.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/desktop/restoration/home_restoration.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/notes_over_chat_flow.hpp"

namespace vorla::app::feed_view_model_test {
namespace {

namespace ui = platform::uitest;
using flowcoordinator::NoteKey;
using flowcoordinator::NotesFlowStep;
using Path = FeedViewModel::Path;

const Path kFocus{HomeDestination::focus};

class FeedViewModelThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    // Presented from the start: the notes flow is at its feed.
    ASSERT_TRUE(ui::waitUntil([&] { return notes->uiState().value().step == NotesFlowStep::FEED; }));
    make();
  }
  void TearDown() override {
    observation.cancel();
    feed.reset();
    notes.reset();
    flowScope.cancel();
    flowScope.join();
  }

  void make() {
    observation.cancel();
    feed = std::make_unique<FeedViewModel>(notes);
    observation = feed->observe();
  }

  // Waits until the view model has taken in the notes state's step and chat flag.
  void reach(NotesFlowStep step, bool chatShown) {
    ASSERT_TRUE(ui::waitUntil([&] {
      return feed->uiState().step == step && feed->uiState().isChatShown == chatShown;
    })) << "never reached the step and chat flag";
  }
  void openFocus(bool chatShown = false) {
    notesFlow->openNote(NoteKey{"s", "o"});
    reach(NotesFlowStep::FOCUS, chatShown);
  }
  void showChat(NotesFlowStep step) {
    chatFlow->show();
    reach(step, true);
  }
  NotesFlowStep flowStep() const { return notesFlow->state().value().currentStep; }
  bool chatFlowShown() const { return chatFlow->isShown().value(); }
  // Delivers the stack check if one is queued.
  void runQueuedCalls() { QCoreApplication::sendPostedEvents(feed.get(), QEvent::MetaCall); }

  platform::Scope flowScope = platform::Scope::create();
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  platform::MutableStateStream<bool> presented{true};
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> notes = sharedviewmodel::testing::notesOverChatFlow(
      chatFlow, notesFlow, presented, std::make_shared<lumar::testing::RecordingAnalytics>());
  std::unique_ptr<FeedViewModel> feed;
  SharedStateObservation observation;
};

TEST_F(FeedViewModelThreads, ConstructionMirrorsTheCurrentStateAndStartsTheRestoration) {
  notesFlow->openNote(NoteKey{"s", "o"});
  chatFlow->show();
  ASSERT_TRUE(ui::waitUntil([&] {
    const auto state = notes->uiState().value();
    return state.step == NotesFlowStep::FOCUS && state.isChatShown;
  }));
  // The restoration over this test's flows and notes, a settings file of its own and streams
  // of a launch that never ends loading; it runs for the rest of the process.
  int resolved = 0;
  const desktop::MacHomeRestoration::Resolve restoration = [&] {
    ++resolved;
    const auto file = std::filesystem::path(::testing::TempDir()) / "feed-view-model-restore.json";
    std::filesystem::remove(file);
    return desktop::MacHomeRestorer::Collaborators{
        .settings = platform::SettingsStore::openFile(file),
        .chatModel = platform::MutableStateStream<sharedviewmodel::ChatUiState>(sharedviewmodel::ChatUiState{})
                         .asStateStream(),
        .restoreScope = [](bool) {},
        .chatFlow = chatFlow,
        .notesFlow = notesFlow,
        .notesModel = notes->uiState(),
        .accountAccess = platform::MutableStateStream<std::shared_ptr<const model::AccountAccessState>>(nullptr)
                             .asStateStream(),
        .rootState =
            platform::MutableStateStream<flowcoordinator::RootState>(flowcoordinator::RootState{}).asStateStream(),
        .authState = platform::MutableStateStream<account::AuthState>(account::AuthState{}).asStateStream(),
        .loginState = platform::MutableStateStream<flowcoordinator::LoginFlowState>(flowcoordinator::LoginFlowState{})
                          .asStateStream(),
        .listed = platform::emptyFlow<std::optional<chat::ListedConversations>>(),
        .scope = platform::Scope::create(),
        .owners = {},
    };
  };
  FeedViewModel made(notes, nullptr, restoration);
  EXPECT_EQ(made.uiState().step, NotesFlowStep::FOCUS);
  EXPECT_EQ(made.path(), kFocus);
  EXPECT_TRUE(made.isChatSheetShown());
  EXPECT_EQ(made.stackIdentity(), 0);
  EXPECT_EQ(made.chatCardsOnScreen(), 0);
  EXPECT_FALSE(made.hasAfterChatCard());
  EXPECT_EQ(made.zoomNoteId(), std::nullopt);
  EXPECT_TRUE(desktop::MacHomeRestoration::shared().isStarted());
  EXPECT_EQ(resolved, 1);
  // The QML forms.
  EXPECT_EQ(made.property("step").toString(), "focus");
  EXPECT_EQ(made.property("path").toStringList(), QStringList{"focus"});
  EXPECT_EQ(made.property("zoomNoteId").toString(), "");
  EXPECT_TRUE(made.property("isChatShown").toBool());
  EXPECT_TRUE(made.property("isLoading").toBool());
  EXPECT_TRUE(made.property("canGoHome").toBool());
}

TEST_F(FeedViewModelThreads, WithNoCardOnScreenTheCloseRunsAtOnce) {
  showChat(NotesFlowStep::FEED);
  ASSERT_TRUE(feed->isChatSheetShown());
  // No card on screen: the given action runs at once, nothing waits.
  int runs = 0;
  feed->closeChatCard([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(feed->hasAfterChatCard());
  EXPECT_TRUE(chatFlowShown());
  // Without an action the notes' chat closes at once.
  feed->closeChatCard();
  EXPECT_FALSE(chatFlowShown());

  // A card on screen while the card is not meant to be up: at once too.
  showChat(NotesFlowStep::FEED);
  feed->setChatCardsOnScreen(1);
  feed->setChatSheetShown(false);
  feed->closeChatCard([&] { ++runs; });
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(feed->hasAfterChatCard());
}

TEST_F(FeedViewModelThreads, AWaitingCloseKeepsItsActionUntilTheCardHasGone) {
  showChat(NotesFlowStep::FEED);
  feed->setChatCardsOnScreen(1);
  QSignalSpy sheet(feed.get(), &FeedViewModel::isChatSheetShownChanged);
  std::vector<std::string> ran;
  feed->closeChatCard([&] { ran.push_back("A"); });
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(feed->hasAfterChatCard());
  EXPECT_FALSE(feed->isChatSheetShown());
  EXPECT_EQ(sheet.count(), 1);

  // While it leaves, a close without an action keeps A; one with an action replaces it.
  feed->closeChatCard();
  EXPECT_TRUE(chatFlowShown());
  auto kept = feed->takeAfterChatCard();
  ASSERT_TRUE(kept);
  EXPECT_FALSE(feed->hasAfterChatCard());
  kept();
  EXPECT_EQ(ran, std::vector<std::string>{"A"});

  feed->setChatSheetShown(true);
  feed->closeChatCard([&] { ran.push_back("A"); });
  feed->closeChatCard([&] { ran.push_back("B"); });
  feed->takeAfterChatCard()();
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "B"}));
  // Taken out: nothing is left to run twice.
  EXPECT_FALSE(feed->takeAfterChatCard());

  // Dropped: released without running.
  feed->setChatSheetShown(true);
  feed->closeChatCard([&] { ran.push_back("C"); });
  feed->dropAfterChatCard();
  EXPECT_FALSE(feed->hasAfterChatCard());
  EXPECT_EQ(ran.size(), 2u);

  // The count never goes below 0.
  feed->setChatCardsOnScreen(-1);
  EXPECT_EQ(feed->chatCardsOnScreen(), 0);
}

TEST_F(FeedViewModelThreads, GoingHomeClosesTheCardElsePopsTheFocusElseDoesNothing) {
  openFocus();
  showChat(NotesFlowStep::FOCUS);
  feed->setChatCardsOnScreen(1);
  ASSERT_TRUE(feed->canGoHome());
  // The card up: it closes with the default action; the path stays.
  feed->goHome();
  EXPECT_FALSE(feed->isChatSheetShown());
  EXPECT_EQ(feed->path(), kFocus);
  EXPECT_TRUE(chatFlowShown());
  auto action = feed->takeAfterChatCard();
  ASSERT_TRUE(action);
  feed->setChatCardGone(true);
  action();
  EXPECT_FALSE(chatFlowShown());
  reach(NotesFlowStep::FOCUS, false);
  EXPECT_FALSE(feed->isChatCardGone());
  EXPECT_EQ(flowStep(), NotesFlowStep::FOCUS);

  // No card, the focus pushed: the path empties and the notes flow goes back.
  feed->setChatCardsOnScreen(0);
  ASSERT_TRUE(feed->canGoHome());
  feed->goHome();
  EXPECT_TRUE(feed->path().empty());
  EXPECT_EQ(flowStep(), NotesFlowStep::FEED);
  reach(NotesFlowStep::FEED, false);
  EXPECT_TRUE(feed->path().empty());

  // Neither: nothing at all.
  EXPECT_FALSE(feed->canGoHome());
  feed->goHome();
  EXPECT_EQ(flowStep(), NotesFlowStep::FEED);
  EXPECT_FALSE(chatFlowShown());
}

TEST_F(FeedViewModelThreads, OnlyAShorterPathPopsAndTheStacksProposalsAreNeverStored) {
  openFocus();
  QSignalSpy path(feed.get(), &FeedViewModel::pathChanged);
  // As long or longer: nothing, no back.
  for (const Path& to : {kFocus, Path{HomeDestination::focus, HomeDestination::focus}}) {
    feed->pop(to);
    feed->proposeStackPath(to);
  }
  EXPECT_EQ(feed->path(), kFocus);
  EXPECT_EQ(path.count(), 0);
  // The stack proposes the empty path: it is told `path` again, which stays.
  feed->proposeStackPath(QStringList{});
  EXPECT_EQ(feed->path(), kFocus);
  EXPECT_EQ(path.count(), 1);
  EXPECT_EQ(flowStep(), NotesFlowStep::FOCUS);
  // A pop to the empty path moves the notes flow back.
  feed->popToRoot();
  EXPECT_TRUE(feed->path().empty());
  EXPECT_EQ(path.count(), 2);
  EXPECT_EQ(flowStep(), NotesFlowStep::FEED);
}

TEST_F(FeedViewModelThreads, TheFocusStepZoomsFromTheOpeningNoteAndTheFeedStepKeepsIt) {
  sharedviewmodel::NoteRow row;
  row.spaceId = "s";
  row.objectId = "o";
  feed->openNote(row);
  EXPECT_EQ(feed->openingNoteId(), "s/o");
  EXPECT_EQ(feed->zoomNoteId(), std::nullopt);
  QSignalSpy zoom(feed.get(), &FeedViewModel::zoomNoteIdChanged);
  // The notes flow arrives at the note (its own open comes with the notes).
  openFocus();
  EXPECT_EQ(feed->zoomNoteId(), "s/o");
  EXPECT_EQ(feed->property("zoomNoteId").toString(), "s/o");
  EXPECT_EQ(feed->openingNoteId(), std::nullopt);
  EXPECT_EQ(feed->path(), kFocus);
  EXPECT_EQ(zoom.count(), 1);

  // Back at the feed: the path empties, the zoom note stays; the flow was not asked to go back
  // a second time.
  notesFlow->showFeed();
  reach(NotesFlowStep::FEED, false);
  EXPECT_TRUE(feed->path().empty());
  EXPECT_EQ(feed->zoomNoteId(), "s/o");
  // A later focus step with no note opening clears the zoom note.
  openFocus();
  EXPECT_EQ(feed->zoomNoteId(), std::nullopt);
}

TEST_F(FeedViewModelThreads, AChangeOfTheChatFlagDropsTheWaitingActionAndKeepsThePath) {
  openFocus();
  showChat(NotesFlowStep::FOCUS);
  feed->setChatCardsOnScreen(1);
  int runs = 0;
  feed->closeChatCard([&] { ++runs; });
  ASSERT_TRUE(feed->hasAfterChatCard());
  feed->setChatCardGone(true);
  chatFlow->hide();
  reach(NotesFlowStep::FOCUS, false);
  EXPECT_FALSE(feed->hasAfterChatCard());
  EXPECT_FALSE(feed->isChatCardGone());
  EXPECT_FALSE(feed->isChatSheetShown());
  EXPECT_EQ(feed->path(), kFocus);
  EXPECT_EQ(runs, 0);

  // Shown again: the sheet follows.
  showChat(NotesFlowStep::FOCUS);
  EXPECT_TRUE(feed->isChatSheetShown());
}

TEST_F(FeedViewModelThreads, TheDerivedValuesFollowTheStepTheChatTheCardAndThePanel) {
  struct Case {
    const char* name;
    NotesFlowStep step;
    bool chatShown;
    bool cardGone;
    bool inPanel;
    bool showingFeed, cardUp, feedInFront, showingFocus, canGoHome;
  };
  const std::vector<Case> cases = {
      {"the feed", NotesFlowStep::FEED, false, false, false, true, false, true, false, false},
      {"the feed, the card up", NotesFlowStep::FEED, true, false, false, false, true, false, false, true},
      {"the feed, the card gone", NotesFlowStep::FEED, true, true, false, false, false, true, false, true},
      {"the feed, the chat in the panel", NotesFlowStep::FEED, false, false, true, true, false, false, false, false},
      {"the focus", NotesFlowStep::FOCUS, false, false, false, false, false, false, true, true},
      {"the focus, the card gone", NotesFlowStep::FOCUS, true, true, false, false, false, false, true, true},
      {"the focus, the chat in the panel", NotesFlowStep::FOCUS, true, false, true, false, true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.step == NotesFlowStep::FOCUS) {
      notesFlow->openNote(NoteKey{"s", "o"});
    } else {
      notesFlow->showFeed();
    }
    if (c.chatShown) {
      chatFlow->show();
    } else {
      chatFlow->hide();
    }
    reach(c.step, c.chatShown);
    feed->setChatCardGone(c.cardGone);
    feed->setChatInPanel(c.inPanel);
    EXPECT_EQ(feed->isShowingFeed(), c.showingFeed);
    EXPECT_EQ(feed->isChatCardUp(), c.cardUp);
    EXPECT_EQ(feed->isFeedInFront(), c.feedInFront);
    EXPECT_EQ(feed->isShowingFocus(), c.showingFocus);
    EXPECT_EQ(feed->canGoHome(), c.canGoHome);
    // As QML reads them.
    EXPECT_EQ(feed->property("isFeedInFront").toBool(), c.feedInFront);
    EXPECT_EQ(feed->property("isShowingFocus").toBool(), c.showingFocus);
    EXPECT_EQ(feed->property("step").toString(), c.step == NotesFlowStep::FOCUS ? "focus" : "feed");
  }

  // An input change that changes a derived value is announced; one that changes none is not:
  // with the card up, leaving the panel shows nothing new; the card gone shows the focus.
  QSignalSpy derived(feed.get(), &FeedViewModel::derivedChanged);
  feed->setChatInPanel(false);
  EXPECT_EQ(derived.count(), 0);
  feed->setChatCardGone(true);
  EXPECT_EQ(derived.count(), 1);
  EXPECT_TRUE(feed->isShowingFocus());
}

TEST_F(FeedViewModelThreads, ScreensAreCountedAndOneCheckRebuildsAStackThatLostItsScreen) {
  // An empty path schedules no check.
  feed->screenDisappeared(HomeDestination::focus);
  runQueuedCalls();
  EXPECT_EQ(feed->stackIdentity(), 0);

  openFocus();
  QSignalSpy identity(feed.get(), &FeedViewModel::stackIdentityChanged);
  // The uncounted disappearance left 0, not -1: one appearance puts the screen on screen.
  feed->screenAppeared(HomeDestination::focus);
  feed->screenDisappeared(QStringLiteral("focus"));
  feed->screenAppeared(QStringLiteral("focus"));
  runQueuedCalls();
  EXPECT_EQ(feed->stackIdentity(), 0);

  // Several disappearances before the check: one check, one new stack.
  feed->screenAppeared(HomeDestination::focus);
  for (int i = 0; i < 3; ++i) feed->screenDisappeared(HomeDestination::focus);
  runQueuedCalls();
  EXPECT_EQ(feed->stackIdentity(), 1);
  EXPECT_EQ(identity.count(), 1);
  // A later loss is checked again.
  feed->screenDisappeared(HomeDestination::focus);
  runQueuedCalls();
  EXPECT_EQ(feed->stackIdentity(), 2);

  // A check scheduled while the path held the focus changes nothing once the path is empty.
  feed->screenDisappeared(HomeDestination::focus);
  feed->popToRoot();
  runQueuedCalls();
  EXPECT_EQ(feed->stackIdentity(), 2);

  // A check whose view model is gone does nothing.
  openFocus();
  feed->screenDisappeared(HomeDestination::focus);
  observation.cancel();
  feed.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

}  // namespace
}  // namespace vorla::app::feed_view_model_test
