// The main window root view's composer-focus rules: when the main interface shows, when the
// composer may take the focus, a request that waits for a sheet and one dropped while loading,
// the feed not showing (only pendingFocus), the hand-back after a chat change, and a raised
// focusComposer acknowledged once away from the main step. Over a presenter and a root view
// model of the test's own, the real home feed view model on the notes and chat flows, and a chat
// screen view model fed by hand.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <optional>
#include <tuple>

#include "app/chat/chat_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/settings/push_permission_view_model.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window/mac_root_view_focus.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/notes_over_chat_flow.hpp"

namespace vorla::app::window_root_view_focus_test {
namespace {

using flowcoordinator::FlowNavigationState;
using flowcoordinator::NotesFlowStep;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using platform::uitest::waitUntil;

// Both other constructor arguments are null, so what this view model shows comes from the states
// given to it. The using declaration makes apply public: a test can then hand over a state
// directly and check the effect on its next line, with no wait for the stream.
class HandFedChat : public chat::ChatViewModel {
 public:
  explicit HandFedChat(const platform::MutableStateStream<sharedviewmodel::ChatUiState>& states)
      : ChatViewModel(nullptr, states.asStateStream(), nullptr) {}
  using ChatViewModel::apply;
};

TEST(RootViewRules, TheMainInterfaceShowsOnceLoadedAndPastTheStepsThatAreNotReady) {
  // The steps are written out by hand, so a step added to RootStep is covered only once it is
  // added here too.
  const RootStep steps[] = {RootStep::LOADING,         RootStep::MAIN,          RootStep::ONBOARDING_FLOW,
                            RootStep::LOGIN_FLOW,      RootStep::SETTINGS_FLOW, RootStep::CONNECTORS_FLOW,
                            RootStep::AGENTS_FLOW,     RootStep::LEGAL_UPDATE,  RootStep::APP_UPDATE};
  for (const RootStep step : steps) {
    // The expectation is built from the exceptions. The first argument alone tells of loading, not
    // the step: showsMainAt(false, LOADING) must be true, while showsMainAt(true, MAIN) must be
    // false.
    const bool notReady =
        step == RootStep::ONBOARDING_FLOW || step == RootStep::LEGAL_UPDATE || step == RootStep::APP_UPDATE;
    EXPECT_EQ(showsMainAt(false, step), !notReady) << static_cast<int>(step);
    EXPECT_FALSE(showsMainAt(true, step)) << static_cast<int>(step);
  }
}

TEST(RootViewRules, AChatChangeHandsTheFocusBackOnlyWhenNothingElseHoldsIt) {
  const ChatChangeFocusInputs shown{.isChatShown = true, .hasConversation = true, .hasMainWindow = true};
  struct Row {
    const char* what;
    ChatChangeFocusInputs in;
    bool refocuses;
  };
  // Each row changes its own copy of shown, so no row sees the change of another.
  auto with = [&](auto change) {
    ChatChangeFocusInputs in = shown;
    change(in);
    return in;
  };
  // The rows for no chat, no conversation and a focused list also set composerIsFocused, to prove
  // that these conditions win over a reason to refocus. somethingElseFocused alone gives false,
  // but with composerIsFocused or composerLostRecently it gives true.
  const Row rows[] = {
      {"nothing focused in the window", shown, true},
      {"no chat shown", with([](auto& in) { in.isChatShown = false; in.composerIsFocused = true; }), false},
      {"no conversation", with([](auto& in) { in.hasConversation = false; in.composerIsFocused = true; }), false},
      {"a list has the focus", with([](auto& in) { in.isTableFocused = true; in.composerIsFocused = true; }), false},
      {"the composer has it", with([](auto& in) { in.somethingElseFocused = true; in.composerIsFocused = true; }), true},
      {"lost under a second ago", with([](auto& in) { in.somethingElseFocused = true; in.composerLostRecently = true; }),
       true},
      {"another field has it", with([](auto& in) { in.somethingElseFocused = true; }), false},
      {"no window", with([](auto& in) { in.hasMainWindow = false; }), false},
  };
  for (const Row& row : rows) EXPECT_EQ(refocusesAfterChatChange(row.in), row.refocuses) << row.what;
}

class RootViewFocusThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    // The feed view model is built only after the notes flow has reached FEED, so that the tests
    // start with the feed showing and canFocusComposer depends on the step alone.
    ASSERT_TRUE(waitUntil([&] { return notes->uiState().value().step == NotesFlowStep::FEED; }));
    feed = new FeedViewModel(notes, nullptr, std::nullopt);
    feedObservation = feed->observe();
    chat = new HandFedChat(chatStates);
    RootFlowCoordination coordination;
    coordination.rootState = rootStates.asStateStream();
    root = std::make_unique<RootViewModel>(nullptr, chat, feed, coordination);
    rootObservation = root->observe();
    // The presenter and the root view model follow the same root states separately and may hear of
    // a change on different turns.
    presenter.follow(rootStates.asStateStream(), navigation.asStateStream());
    focus.setPresenter(&presenter);
    focus.setViewModel(root.get());
    focus.setPushPermission(&permission);
    // Acknowledgments are counted here, which lets a test tell one from two.
    focus.setConsumeForTesting([this] { ++consumed; });
  }
  // The observations end before the view models they watch are released. The scope is cancelled
  // before it is joined, as join waits for its work to end.
  void TearDown() override {
    rootObservation.cancel();
    feedObservation.cancel();
    root.reset();
    notes.reset();
    flowScope.cancel();
    flowScope.join();
  }

  // Waits for both followers of the root states. The root view model is checked only by isLoading,
  // which is the same for all steps but LOADING: from MAIN to SETTINGS_FLOW the wait proves only
  // that the presenter has the step, so a test that needs more must wait for it itself.
  void setStep(RootStep step) {
    rootStates.set(RootState{.currentStep = step});
    ASSERT_TRUE(waitUntil([&] { return presenter.step() == step && root->isLoading() == (step == RootStep::LOADING); }));
  }
  // No QML engine makes focus here, so each test completes it by hand and chooses whether that
  // comes before or after the first step.
  void complete() { focus.componentComplete(); }
  // Delivers the queued calls of this thread's objects now. Run before a check that nothing
  // happened, it gives a wrongly queued hand-over the chance to show itself.
  void runLaterTurns() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }
  // The composer took the focus (on a later turn) after the input flag was cleared.
  bool composerTookFocus() {
    return waitUntil([&] { return chat->isInputFocused(); });
  }

  // Members are made in the order they are declared: the scope must precede chatFlow, which takes
  // it, and both flows and presented must precede notes.
  platform::Scope flowScope = platform::Scope::create();
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  platform::MutableStateStream<bool> presented{true};
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> notes = sharedviewmodel::testing::notesOverChatFlow(
      chatFlow, notesFlow, presented, std::make_shared<lumar::testing::RecordingAnalytics>());
  // A test that calls complete before any setStep relies on this default state counting as
  // loading.
  platform::MutableStateStream<RootState> rootStates{RootState{}};
  platform::MutableStateStream<FlowNavigationState> navigation{FlowNavigationState{}};
  platform::MutableStateStream<sharedviewmodel::ChatUiState> chatStates{sharedviewmodel::ChatUiState{}};
  FeedViewModel* feed = nullptr;
  HandFedChat* chat = nullptr;
  std::unique_ptr<RootViewModel> root;
  SharedStateObservation rootObservation;
  SharedStateObservation feedObservation;
  MacWindowPresenter presenter{nullptr};
  PushPermissionViewModel permission;
  // Declared after presenter and permission, whose addresses it is given, so that it is destroyed
  // before them.
  MacRootViewFocus focus;
  int consumed = 0;
};

TEST_F(RootViewFocusThreads, ARequestWhileLoadingIsDroppedAndTheMainInterfaceTakesTheFocusOnceItShows) {
  complete();
  EXPECT_FALSE(focus.showsMain());
  // Requests are a running count, not a flag, so adding one is a change whatever the value was.
  presenter.setComposerFocusRequests(presenter.composerFocusRequests() + 1);
  EXPECT_FALSE(focus.focusesComposerWhenActive());
  EXPECT_FALSE(chat->isInputFocused());

  // The main interface comes up: its observer hands the composer the focus, once.
  int changes = 0;
  // Connected before the step changes, so that the first change is counted. A single move from
  // false to true gives 1, and any later flip would raise it.
  QObject::connect(chat, &chat::ChatViewModel::isInputFocusedChanged, [&] { ++changes; });
  setStep(RootStep::MAIN);
  EXPECT_TRUE(focus.showsMain());
  EXPECT_TRUE(focus.canFocusComposer());
  ASSERT_TRUE(composerTookFocus());
  runLaterTurns();
  EXPECT_EQ(changes, 1);
}

TEST_F(RootViewFocusThreads, AlreadyShownTheMainInterfaceTakesTheFocusAtOnceWhenInstalled) {
  // The step is already MAIN when focus is completed and no change follows, so completion itself
  // has to look at the current step.
  setStep(RootStep::MAIN);
  complete();
  EXPECT_TRUE(composerTookFocus());
}

TEST_F(RootViewFocusThreads, ARequestDuringASheetWaitsAndRunsOnceWhenItCloses) {
  setStep(RootStep::MAIN);
  complete();
  ASSERT_TRUE(composerTookFocus());
  // A settings sheet leaves the main interface showing beneath it but bars the composer, so
  // showsMain stays true while canFocusComposer turns false.
  setStep(RootStep::SETTINGS_FLOW);
  EXPECT_TRUE(focus.showsMain());
  // The root view model hears of the sheet on a turn of its own, after the presenter.
  ASSERT_TRUE(waitUntil([&] { return !focus.canFocusComposer(); }));
  // Clears the focus gained at the start; otherwise the checks below would read that one instead
  // of the request's.
  chat->setInputFocused(false);

  presenter.setComposerFocusRequests(presenter.composerFocusRequests() + 1);
  EXPECT_TRUE(focus.focusesComposerWhenActive());
  runLaterTurns();
  EXPECT_FALSE(chat->isInputFocused());

  // The sheet goes (the sheet reports its close): the waiting request runs, once.
  setStep(RootStep::MAIN);
  root->flowPresentationDismissed(RootStep::SETTINGS_FLOW);
  ASSERT_TRUE(waitUntil([&] { return focus.canFocusComposer(); }));
  // The waiting request is already used up by the time the composer may take the focus, so it
  // cannot run a second time.
  EXPECT_FALSE(focus.focusesComposerWhenActive());
  EXPECT_TRUE(composerTookFocus());
}

TEST_F(RootViewFocusThreads, WithTheFeedNotShowingOnlyPendingFocusIsSet) {
  setStep(RootStep::MAIN);
  chatFlow->show();
  // The chat must cover the feed before complete runs, or the composer would be given the focus as
  // in the tests above.
  ASSERT_TRUE(waitUntil([&] { return feed->uiState().isChatShown; }));
  ASSERT_FALSE(feed->isShowingFeed());
  complete();
  runLaterTurns();
  EXPECT_TRUE(chat->pendingFocus());
  EXPECT_FALSE(chat->isInputFocused());
}

// A start restoring what the last run left: the keyboard goes once, where the restore lands (the
// restored chat's composer takes it as it shows), never to the home's composer on the way.
TEST_F(RootViewFocusThreads, AStartGivesTheKeyboardOnceWhereTheRestoreLands) {
  using desktop::MacRestorePhase;
  struct Row {
    const char* what;
    MacRestorePhase atStart;
    // None: the restore stays undecided (the network gone) past the wait.
    std::optional<MacRestorePhase> ends;
    // How often isInputFocused changes on the home's composer: 1 when it takes the keyboard, 0
    // when the restored chat is left to take it.
    int homeFocusChanges;
  };
  const Row rows[] = {
      {"nothing to restore", MacRestorePhase::SETTLED, MacRestorePhase::SETTLED, 1},
      {"the restored chat is gone from the list", MacRestorePhase::PENDING, MacRestorePhase::SETTLED, 1},
      {"the restored chat shows", MacRestorePhase::PENDING, MacRestorePhase::CHAT_SHOWN, 0},
      {"the restore undecided past the wait", MacRestorePhase::PENDING, std::nullopt, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row needs a new object that has not yet been through a start. The fixture's own focus
    // is never completed in this test.
    MacRootViewFocus rowFocus;
    platform::MutableStateStream<MacRestorePhase> phase{row.atStart};
    rowFocus.setPresenter(&presenter);
    rowFocus.setViewModel(root.get());
    rowFocus.setPushPermission(&permission);
    auto clock = std::make_shared<platform::VirtualClock>();
    // Time moves only through advanceBy, so the wait can be checked to the millisecond without
    // sleeping.
    rowFocus.setClockForTesting(clock);
    rowFocus.setRestorePhase(phase.asStateStream());
    // The row before may have left the composer focused and the step at MAIN. Both are put back
    // before counting starts, so that the later setStep(MAIN) is a real change and the reset is
    // not counted.
    chat->setInputFocused(false);
    setStep(RootStep::LOADING);
    rowFocus.componentComplete();
    int changes = 0;
    const auto counting = QObject::connect(chat, &chat::ChatViewModel::isInputFocusedChanged, [&] { ++changes; });
    setStep(RootStep::MAIN);
    runLaterTurns();
    if (row.atStart == MacRestorePhase::PENDING) {
      // Stops one millisecond short of the wait, where the composer must still be without the
      // keyboard. A row without an end then adds that last millisecond and reaches kRestoreWait
      // exactly, while the others settle the phase inside the wait.
      clock->advanceBy(MacRootViewFocus::kRestoreWait - std::chrono::milliseconds(1));
      runLaterTurns();
      EXPECT_FALSE(chat->isInputFocused()) << "the home composer took the keyboard while the restore was pending";
      EXPECT_EQ(changes, 0);
      if (row.ends) {
        phase.set(*row.ends);
      } else {
        clock->advanceBy(std::chrono::milliseconds(1));
      }
    }
    // Only a row that expects a change can wait for it; for the row with 0, the turns run below
    // are what would reveal an unwanted one.
    if (row.homeFocusChanges > 0) ASSERT_TRUE(composerTookFocus());
    runLaterTurns();
    EXPECT_EQ(changes, row.homeFocusChanges);
    // The chat outlives the row but changes does not, so the connection has to end here.
    QObject::disconnect(counting);
  }
}

TEST_F(RootViewFocusThreads, ARaisedFocusRequestIsAcknowledgedOnceAndOnlyAwayFromTheMainStep) {
  setStep(RootStep::SETTINGS_FLOW);
  complete();
  sharedviewmodel::ChatUiState raised;
  raised.editRest().focusComposer = true;
  chat->apply(raised);
  chat->apply(raised);  // the same flag again: no second acknowledgment
  EXPECT_EQ(consumed, 1);
  sharedviewmodel::ChatUiState lowered;
  // Lowering the flag makes the next raise a new one. Without it the count would stay at 1 merely
  // because the flag had not changed, and the main step would prove nothing.
  chat->apply(lowered);
  setStep(RootStep::MAIN);
  chat->apply(raised);  // on the main step the home screen takes it
  EXPECT_EQ(consumed, 1);
}

TEST_F(RootViewFocusThreads, ARequestRaisedWhileLoadingStaysPending) {
  complete();
  sharedviewmodel::ChatUiState raised;
  raised.editRest().focusComposer = true;
  chat->apply(raised);
  // Loading does not count as being away from the main step: the request is left unacknowledged.
  EXPECT_EQ(consumed, 0);
}

}  // namespace
}  // namespace vorla::app::window_root_view_focus_test
