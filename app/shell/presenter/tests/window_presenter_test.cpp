// The presenter's rules and state: readiness and the new-chat rule at every root step, the root
// step and back blocking followed from the root coordinator's streams (one notice per change),
// the key state of the attached window, what startNewChat, open and showMainWindow do, and a new
// chat asked for while loading.

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QSignalSpy>
#include <string>
#include <vector>

#include "app/onboarding/onboarding_story_state.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window_system.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::window_presenter_test {
namespace {

using flowcoordinator::FlowNavigationState;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using platform::uitest::waitUntil;

TEST(MacWindowPresenterRules, ReadinessAndNewChatByStep) {
  struct Case {
    RootStep step;
    bool ready;
    bool newChat;
  };
  for (const Case& c : {Case{RootStep::LOADING, false, false}, Case{RootStep::MAIN, true, true},
                        Case{RootStep::ONBOARDING_FLOW, false, false}, Case{RootStep::LOGIN_FLOW, true, false},
                        Case{RootStep::SETTINGS_FLOW, true, true}, Case{RootStep::CONNECTORS_FLOW, true, true},
                        Case{RootStep::AGENTS_FLOW, true, true}, Case{RootStep::LEGAL_UPDATE, false, false},
                        Case{RootStep::APP_UPDATE, false, false}}) {
    EXPECT_EQ(isAppReadyAt(c.step), c.ready) << static_cast<int>(c.step);
    EXPECT_EQ(isNotReadyStep(c.step), !c.ready && c.step != RootStep::LOADING) << static_cast<int>(c.step);
    EXPECT_EQ(canStartNewChatAt(c.step, false), c.newChat) << static_cast<int>(c.step);
    EXPECT_FALSE(canStartNewChatAt(c.step, true)) << static_cast<int>(c.step);
  }
}

class MacWindowPresenterTest : public ::testing::Test {
 protected:
  MacWindowPresenterTest() {
    MacWindowPresenterActions actions;
    actions.startNewChat = [this](bool family) { calls.push_back(family ? "startNewChat(family)" : "startNewChat"); };
    actions.openFlow = [this](MacWindowDestination d) { calls.push_back("open " + std::to_string(static_cast<int>(d))); };
    presenter.setActions(std::move(actions));
    // No window is attached: showing it asks the window code for one.
    presenter.setOpenMainWindow([this] { calls.push_back("showWindow"); });
  }
  void set(RootStep step) { root.set(RootState{.currentStep = step}); }
  void block(bool blocked) {
    FlowNavigationState state;
    state.isBackBlocked = blocked;
    navigation.set(state);
  }

  platform::MutableStateStream<RootState> root{RootState{}};
  platform::MutableStateStream<FlowNavigationState> navigation{FlowNavigationState{}};
  MacWindowPresenter presenter{nullptr};
  std::vector<std::string> calls;
};

// The onboarding story announces its first page once, not again as a flow passes over it; once
// the person has reached the main content, the story shown after signing out is heard again.
TEST_F(MacWindowPresenterTest, TheStoryAfterReachingTheMainContentIsHeardAgain) {
  set(RootStep::ONBOARDING_FLOW);
  presenter.follow(root.asStateStream(), navigation.asStateStream());
  OnboardingStoryState::markFirstPageHeardForTesting();
  for (RootStep passing : {RootStep::LOGIN_FLOW, RootStep::ONBOARDING_FLOW, RootStep::LOADING}) {
    set(passing);
    ASSERT_TRUE(waitUntil([&] { return presenter.step() == passing; }));
    EXPECT_TRUE(OnboardingStoryState::firstPageHeard()) << static_cast<int>(passing);
  }
  set(RootStep::MAIN);
  ASSERT_TRUE(waitUntil([&] { return presenter.step() == RootStep::MAIN; }));
  EXPECT_FALSE(OnboardingStoryState::firstPageHeard()) << "signed out, the next story would be silent";
}

TEST_F(MacWindowPresenterTest, FollowsTheRootStepAndBackBlocking) {
  set(RootStep::MAIN);
  presenter.follow(root.asStateStream(), navigation.asStateStream());
  // The current values are there at once.
  EXPECT_EQ(presenter.stepName(), "MAIN");
  EXPECT_TRUE(presenter.canStartNewChat());

  // The stream's own first delivery is behind these.
  set(RootStep::SETTINGS_FLOW);
  ASSERT_TRUE(waitUntil([&] { return presenter.step() == RootStep::SETTINGS_FLOW; }));
  set(RootStep::MAIN);
  ASSERT_TRUE(waitUntil([&] { return presenter.step() == RootStep::MAIN; }));
  QSignalSpy steps(&presenter, &MacWindowPresenter::stepChanged);
  QSignalSpy newChat(&presenter, &MacWindowPresenter::canStartNewChatChanged);
  QSignalSpy blocked(&presenter, &MacWindowPresenter::isBackBlockedChanged);
  block(true);
  ASSERT_TRUE(waitUntil([&] { return presenter.isBackBlocked(); }));
  EXPECT_FALSE(presenter.canStartNewChat());
  EXPECT_EQ(newChat.count(), 1);
  set(RootStep::LOGIN_FLOW);
  ASSERT_TRUE(waitUntil([&] { return presenter.step() == RootStep::LOGIN_FLOW; }));
  EXPECT_TRUE(presenter.isAppReady());
  EXPECT_EQ(steps.count(), 1);
  EXPECT_EQ(newChat.count(), 1);  // still false
  block(false);
  set(RootStep::MAIN);
  ASSERT_TRUE(waitUntil([&] { return presenter.canStartNewChat(); }));
  EXPECT_EQ(newChat.count(), 2);
  EXPECT_EQ(blocked.count(), 2);

  // Every root state is announced, also one with the same step; a navigation state that leaves
  // back blocking as it is announces nothing.
  const auto before = steps.count();
  root.set(RootState{.currentStep = RootStep::MAIN, .tabTarget = flowcoordinator::TabTarget::HOME});
  ASSERT_TRUE(waitUntil([&] { return steps.count() == before + 1; }));
  FlowNavigationState same;
  same.host = RootStep::MAIN;
  navigation.set(same);
  platform::uitest::nextMainTurns();
  EXPECT_EQ(blocked.count(), 2);
}

TEST_F(MacWindowPresenterTest, NewChatOnlyWhenItCanStartThenTheWindow) {
  presenter.follow(root.asStateStream(), navigation.asStateStream());
  presenter.startNewChat(false);  // LOADING
  set(RootStep::LOGIN_FLOW);
  ASSERT_TRUE(waitUntil([&] { return presenter.step() == RootStep::LOGIN_FLOW; }));
  presenter.startNewChat(false);
  set(RootStep::MAIN);
  block(true);
  ASSERT_TRUE(waitUntil([&] { return presenter.isBackBlocked(); }));
  presenter.startNewChat(false);
  EXPECT_TRUE(calls.empty());

  block(false);
  ASSERT_TRUE(waitUntil([&] { return presenter.canStartNewChat(); }));
  presenter.startNewChat(false);
  presenter.startNewChat(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"startNewChat", "showWindow", "startNewChat(family)", "showWindow"}));
}

// Records what the presenter asks of the quick-chat panel.
class RecordingQuickChat final : public IMacQuickChat {
 public:
  explicit RecordingQuickChat(std::vector<std::string>& calls) : calls_(calls) {}
  void start() override { calls_.push_back("quickChat.start"); }
  bool isOpen() const override { return false; }
  void show() override { calls_.push_back("quickChat.show"); }
  void hide(std::function<void()> then) override { calls_.push_back(then ? "quickChat.hide(then)" : "quickChat.hide"); }
  void beginDrag(std::optional<QPointF>) override {}
  void dragMoved() override {}
  void endDrag() override {}

 private:
  std::vector<std::string>& calls_;
};

TEST_F(MacWindowPresenterTest, TheQuickChatPanelGivesWayBeforeTheMainWindowComesForward) {
  RecordingQuickChat quickChat(calls);
  presenter.setQuickChat(&quickChat);
  presenter.showMainWindow();
  EXPECT_EQ(calls, (std::vector<std::string>{"quickChat.hide", "showWindow"}));
  presenter.setQuickChat(nullptr);
}

TEST_F(MacWindowPresenterTest, OpenReachesTheFlowOnlyInMainAndAlwaysShowsTheWindow) {
  presenter.follow(root.asStateStream(), navigation.asStateStream());
  presenter.open(MacWindowDestination::settings);  // LOADING
  set(RootStep::MAIN);
  ASSERT_TRUE(waitUntil([&] { return presenter.step() == RootStep::MAIN; }));
  presenter.open(MacWindowDestination::agents);
  presenter.openDestination(1);
  block(true);
  ASSERT_TRUE(waitUntil([&] { return presenter.isBackBlocked(); }));
  presenter.open(MacWindowDestination::connectors);
  block(false);
  set(RootStep::SETTINGS_FLOW);
  ASSERT_TRUE(waitUntil([&] { return presenter.step() == RootStep::SETTINGS_FLOW && !presenter.isBackBlocked(); }));
  presenter.open(MacWindowDestination::agents);
  EXPECT_EQ(calls, (std::vector<std::string>{"showWindow", "open 2", "showWindow", "open 1", "showWindow",
                                             "showWindow", "showWindow"}));
}

// A person's request made as the root state has just changed (a sheet closed by Back, then Return
// on the sidebar's row at once) is decided on the state the root coordinator holds, not on the
// presenter's copy, which comes a moment later (longer under load) by its own delivery while the
// window's view models have already shown the change: each request right after each change.
TEST_F(MacWindowPresenterTest, ARequestRightAfterTheRootStateChangesIsDecidedOnTheNewState) {
  struct Row {
    const char* name;
    RootStep delivered;
    RootStep now;
    bool blockedNow;
    bool newChat;  // startNewChat, else open(agents)
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"a sheet just closed: open", RootStep::CONNECTORS_FLOW, RootStep::MAIN, false, false, {"open 2", "showWindow"}},
      {"a sheet just opened: open", RootStep::MAIN, RootStep::SETTINGS_FLOW, false, false, {"showWindow"}},
      {"back just blocked: open", RootStep::MAIN, RootStep::MAIN, true, false, {"showWindow"}},
      {"signed in just now: a new chat", RootStep::LOGIN_FLOW, RootStep::MAIN, false, true, {"startNewChat", "showWindow"}},
      {"signed out just now: a new chat", RootStep::MAIN, RootStep::LOGIN_FLOW, false, true, {}},
  };
  presenter.follow(root.asStateStream(), navigation.asStateStream());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    block(false);
    set(row.delivered);
    ASSERT_TRUE(waitUntil([&] { return presenter.step() == row.delivered && !presenter.isBackBlocked(); }));
    calls.clear();
    // The change and the request in one turn of the main thread: the delivery has not come yet.
    set(row.now);
    block(row.blockedNow);
    if (row.newChat) {
      presenter.startNewChat(false);
    } else {
      presenter.open(MacWindowDestination::agents);
    }
    EXPECT_EQ(calls, row.expected);
    ASSERT_TRUE(waitUntil([&] { return presenter.step() == row.now && presenter.isBackBlocked() == row.blockedNow; }));
  }
}

// A new chat asked for while loading waits for the first step past loading: it runs once there
// when a new chat can start, else it is dropped for good.
TEST_F(MacWindowPresenterTest, ANewChatAskedWhileLoadingRunsOnceAtTheFirstStepThatAllowsItElseIsDropped) {
  presenter.follow(root.asStateStream(), navigation.asStateStream());
  presenter.setPendingNewChatFamily(true);
  set(RootStep::LOADING);
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(presenter.pendingNewChatFamily(), std::optional<bool>(true));
  set(RootStep::MAIN);
  ASSERT_TRUE(waitUntil([&] { return presenter.step() == RootStep::MAIN; }));
  set(RootStep::SETTINGS_FLOW);
  set(RootStep::MAIN);
  ASSERT_TRUE(waitUntil([&] { return presenter.step() == RootStep::MAIN && !calls.empty(); }));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(calls, (std::vector<std::string>{"startNewChat(family)", "showWindow"}));
  EXPECT_FALSE(presenter.pendingNewChatFamily());

  calls.clear();
  set(RootStep::LOADING);
  ASSERT_TRUE(waitUntil([&] { return presenter.step() == RootStep::LOADING; }));
  presenter.setPendingNewChatFamily(false);
  set(RootStep::ONBOARDING_FLOW);
  ASSERT_TRUE(waitUntil([&] { return presenter.step() == RootStep::ONBOARDING_FLOW; }));
  EXPECT_FALSE(presenter.pendingNewChatFamily());
  set(RootStep::MAIN);
  ASSERT_TRUE(waitUntil([&] { return presenter.step() == RootStep::MAIN; }));
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(calls.empty());
}

TEST_F(MacWindowPresenterTest, TheMainWindowIsKeyWhileTheWindowSystemSaysSo) {
  QQuickWindow main;
  QQuickWindow other;
  FakeWindowSystem windows;
  QSignalSpy changes(&presenter, &MacWindowPresenter::isMainWindowKeyChanged);
  presenter.attach(&main, &windows);
  EXPECT_FALSE(presenter.isMainWindowKey());
  windows.setKeyWindow(&main);
  EXPECT_TRUE(presenter.isMainWindowKey());
  windows.setKeyWindow(&other);
  EXPECT_FALSE(presenter.isMainWindowKey());
  windows.setKeyWindow(nullptr);
  EXPECT_EQ(changes.count(), 2);

  // The sidebar's flag is plain state.
  EXPECT_FALSE(presenter.isSidebarSelectingByKeyboard());
  presenter.setSidebarSelectingByKeyboard(true);
  EXPECT_TRUE(presenter.isSidebarSelectingByKeyboard());
}

}  // namespace
}  // namespace vorla::app::window_presenter_test
