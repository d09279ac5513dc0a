// Away and back: presence over logind's and the screen saver's stand-ins on private buses, the
// main window's exposure with its 10 s grace on a virtual clock, activations, the reply
// activity; and the launch, reopen, quit, dock menu, text-size key and support mail.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <memory>
#include <optional>

#include "app/shell/main/tests/delegate/delegate_testing.hpp"
#include "platform/dbus/private_bus.hpp"
#include "testing/sessionbus/fake_screen_saver.hpp"
#include "testing/systembus/fake_logind.hpp"

namespace vorla::app::delegatetest::away_and_back_test {
namespace {

using namespace std::chrono_literals;
using platform::PresenceEvent;
using platform::ScenePhase;
using Lines = std::vector<std::string>;

class AwayAndBackTest : public ::testing::Test, public DelegateFixture {
 protected:
  void make() {
    delegate = std::make_unique<MacAppDelegate>(environment());
    delegate->applicationDidFinishLaunching();
  }
  // The main window stops (or starts) being exposed.
  void expose(bool visible) {
    windowVisible = visible;
    delegate->occlusionChanged();
  }
  // The quick chat panel comes on screen or leaves it (the keyboard's window changes with it);
  // the chat's reply begins or ends.
  void showPanel(bool shown) {
    panelShown = shown;
    changed();
  }
  void reply(bool onItsWay) {
    responding = onItsWay;
    changed();
  }
  void changed() {
    if (quickChatChanged) quickChatChanged();
    delegate->occlusionChanged();
  }

  std::unique_ptr<MacAppDelegate> delegate;
};

TEST_F(AwayAndBackTest, ALockIsAwayAtOnceAndUnlockingWhileTheScreensSleepIsNotBack) {
  std::optional<platform::PrivateSystemBus> system;
  std::optional<platform::PrivateSessionBus> session;
  try {
    system.emplace();
    session.emplace();
  } catch (const std::exception& error) {
    GTEST_SKIP() << "no private bus: " << error.what();
  }
  localservices::FakeLogind logind;
  localservices::FakeScreenSaver screenSaver(session->address());
  auto e = environment();
  e.followPresence = {};
  delegate = std::make_unique<MacAppDelegate>(MacAppDelegateEnvironment::process(e));
  delegate->applicationDidFinishLaunching();
  EXPECT_EQ(calls, Lines{"updater"});

  logind.setLockedHint(true);
  ASSERT_TRUE(waitUntil([&] { return delegate->isAway(); }));
  EXPECT_TRUE(delegate->isScreenLocked());
  EXPECT_EQ(lifecycle->backgrounded, 1);
  EXPECT_EQ(phase.phase(), ScenePhase::Background);
  EXPECT_EQ(messages("Lifecycle"), Lines{"Away"});

  screenSaver.setActive(true);
  ASSERT_TRUE(waitUntil([&] { return delegate->areScreensAsleep(); }));
  logind.setLockedHint(false);
  ASSERT_TRUE(waitUntil([&] { return !delegate->isScreenLocked(); }));
  EXPECT_TRUE(delegate->isAway());
  EXPECT_EQ(lifecycle->foregrounded, 0);

  screenSaver.setActive(false);
  ASSERT_TRUE(waitUntil([&] { return !delegate->isAway(); }));
  EXPECT_EQ(lifecycle->foregrounded, 1);
  EXPECT_EQ(lifecycle->backgrounded, 1);
  EXPECT_EQ(phase.phase(), ScenePhase::Active);
  EXPECT_EQ(messages("Lifecycle"), (Lines{"Away", "Back in view"}));

  // Sleep is away at once; waking with the window exposed is back.
  logind.sendPrepareForSleep(true);
  ASSERT_TRUE(waitUntil([&] { return delegate->isAway(); }));
  logind.sendPrepareForSleep(false);
  ASSERT_TRUE(waitUntil([&] { return !delegate->isAway(); }));
  EXPECT_EQ(lifecycle->backgrounded, 2);
  EXPECT_EQ(lifecycle->foregrounded, 2);
  // Its connections end before the buses do.
  delegate.reset();
}

TEST_F(AwayAndBackTest, WithoutABusTheFlagsStayFalse) {
  auto e = environment();
  e.followPresence = {};
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vorla-system-bus", 1);
  const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorla-session-bus", 1);
  delegate = std::make_unique<MacAppDelegate>(MacAppDelegateEnvironment::process(e));
  delegate->applicationDidFinishLaunching();
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (saved) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  settle();
  EXPECT_FALSE(delegate->isScreenLocked());
  EXPECT_FALSE(delegate->areScreensAsleep());
  EXPECT_FALSE(delegate->isSessionInactive());
  EXPECT_FALSE(delegate->isAway());
}

TEST_F(AwayAndBackTest, AnUnexposedWindowIsAwayAfterTheGraceUnlessItComesBackFirst) {
  make();
  // Back at 9 s: never away; the active application reports the foreground once.
  expose(false);
  EXPECT_TRUE(delegate->hasAwayTask());
  advance(9s);
  expose(true);
  EXPECT_FALSE(delegate->hasAwayTask());
  advance(5s);
  EXPECT_FALSE(delegate->isAway());
  EXPECT_EQ(lifecycle->backgrounded, 0);
  EXPECT_EQ(lifecycle->foregrounded, 1);

  // Not back for 10 s: away, once; a second loss while the grace runs starts no other.
  expose(false);
  delegate->occlusionChanged();
  advance(9'999ms);
  EXPECT_FALSE(delegate->isAway());
  advance(1ms);
  EXPECT_TRUE(delegate->isAway());
  EXPECT_EQ(lifecycle->backgrounded, 1);
  EXPECT_EQ(phase.phase(), ScenePhase::Background);
  advance(20s);
  EXPECT_EQ(lifecycle->backgrounded, 1);

  // Exposed again while inactive: back, since the user was away; the phase is inactive.
  active = false;
  expose(true);
  EXPECT_FALSE(delegate->isAway());
  EXPECT_EQ(phase.phase(), ScenePhase::Inactive);
  EXPECT_EQ(lifecycle->foregrounded, 2);
  EXPECT_EQ(messages("Lifecycle"), (Lines{"Away", "Back in view"}));
}

TEST_F(AwayAndBackTest, TheQuickChatPanelKeepsTheApplicationInViewWithTheMainWindowClosed) {
  make();
  // The main window closed, the panel opened within the grace and used past it: never away.
  expose(false);
  advance(5s);
  showPanel(true);
  EXPECT_FALSE(delegate->hasAwayTask());
  EXPECT_TRUE(delegate->isInView());
  reply(true);
  advance(60s);
  EXPECT_FALSE(delegate->isAway());
  EXPECT_EQ(lifecycle->backgrounded, 0);
  reply(false);
  advance(60s);
  EXPECT_FALSE(delegate->isAway());

  // The panel closed with nothing on its way: away after the grace; opened again: back, and
  // what stopped while away is resumed.
  showPanel(false);
  advance(10s);
  ASSERT_TRUE(delegate->isAway());
  EXPECT_EQ(lifecycle->backgrounded, 1);
  const int foregrounded = lifecycle->foregrounded;
  showPanel(true);
  EXPECT_FALSE(delegate->isAway());
  EXPECT_GT(lifecycle->foregrounded, foregrounded);
  EXPECT_EQ(messages("Lifecycle"), (Lines{"Away", "Back in view"}));

  // A locked screen is away whatever the panel shows.
  delegate->presenceChanged(PresenceEvent::screenLocked);
  EXPECT_TRUE(delegate->isAway());
  EXPECT_FALSE(delegate->isInView());
}

TEST_F(AwayAndBackTest, AReplyAskedFromThePanelStaysInViewUntilItHasCome) {
  make();
  expose(false);
  showPanel(true);
  reply(true);
  // Escape closes the panel while the reply is on its way: it is still followed.
  showPanel(false);
  advance(60s);
  EXPECT_FALSE(delegate->isAway());
  EXPECT_TRUE(delegate->isInView());
  // Its end starts the grace.
  reply(false);
  EXPECT_TRUE(delegate->hasAwayTask());
  advance(10s);
  EXPECT_TRUE(delegate->isAway());
  EXPECT_EQ(lifecycle->backgrounded, 1);

  // A reply asked in the main window before it closed is not the panel's: away after the grace.
  showPanel(true);
  showPanel(false);
  expose(true);
  reply(true);
  expose(false);
  advance(10s);
  EXPECT_TRUE(delegate->isAway());
  EXPECT_EQ(lifecycle->backgrounded, 2);
}

TEST_F(AwayAndBackTest, AStartShowsTheMainWindowWheneverItIsNotInView) {
  make();
  struct Row {
    const char* what;
    bool mainWindow;
    bool panel;
    bool shown;
  };
  const Row rows[] = {
      {"the main window alone", true, false, false},
      {"the main window and the panel", true, true, false},
      {"the panel alone", false, true, true},
      {"nothing", false, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    calls.clear();
    windowVisible = row.mainWindow;
    panelShown = row.panel;
    const bool leftToTheSystem = delegate->applicationShouldHandleReopen(environment().application.hasVisibleWindows());
    EXPECT_EQ(leftToTheSystem, !row.shown);
    EXPECT_EQ(calls, row.shown ? Lines{"showWindow"} : Lines{});
  }
}

TEST_F(AwayAndBackTest, EachActivationReportsTheForegroundAndResigningOnlyMakesThePhaseInactive) {
  make();
  delegate->applicationDidBecomeActive();
  delegate->applicationDidBecomeActive();
  EXPECT_EQ(lifecycle->foregrounded, 2);
  EXPECT_TRUE(messages("Lifecycle").empty());
  active = false;
  delegate->applicationDidResignActive();
  EXPECT_EQ(phase.phase(), ScenePhase::Inactive);
  EXPECT_FALSE(delegate->hasAwayTask());
  EXPECT_EQ(lifecycle->backgrounded, 0);
  // Unlocking while the window is exposed and the application inactive, never away: nothing.
  delegate->presenceChanged(PresenceEvent::screenUnlocked);
  EXPECT_EQ(lifecycle->foregrounded, 2);
}

// The replies' end is waited for off the main thread and comes back to it.
using AwayAndBackThreads = AwayAndBackTest;

TEST_F(AwayAndBackThreads, AReplyInFlightHoldsOneActivityUntilTheUserIsBackOrTheRepliesEnd) {
  make();
  lifecycle->setReplyInFlight(true);
  expose(false);
  advance(10s);
  ASSERT_TRUE(delegate->isAway());
  ASSERT_EQ(activities->records().size(), 1u);
  EXPECT_EQ(activities->records()[0].reason, "Finish cloud reply");
  EXPECT_EQ(activities->records()[0].options, 0xEFFFFFu);
  EXPECT_TRUE(delegate->replyActivity().isHeld());
  expose(true);
  EXPECT_FALSE(delegate->replyActivity().isHeld());
  EXPECT_TRUE(activities->records()[0].ended);

  // Resigning active begins it again; the replies ending end it.
  delegate->applicationDidResignActive();
  ASSERT_EQ(activities->records().size(), 2u);
  lifecycle->finishReplies();
  ASSERT_TRUE(waitUntil([&] { return activities->records()[1].ended; }));
  EXPECT_FALSE(delegate->replyActivity().isHeld());
  // Nothing in flight: nothing begun.
  delegate->applicationDidResignActive();
  EXPECT_EQ(activities->records().size(), 2u);
}

TEST_F(AwayAndBackThreads, AwayAndBackDuringOneLongReplyKeepsOneWaiterForItsEnd) {
  make();
  lifecycle->setReplyInFlight(true);
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    expose(false);
    advance(10s);
    ASSERT_TRUE(delegate->isAway());
    ASSERT_TRUE(waitUntil([&] { return lifecycle->waits() >= 1; }));
    expose(true);
    ASSERT_FALSE(delegate->replyActivity().isHeld());
  }
  delegate->applicationDidResignActive();
  ASSERT_EQ(activities->records().size(), 4u);
  EXPECT_TRUE(delegate->replyActivity().isHeld());
  // The one waiter ends the activity held when the reply ends.
  lifecycle->finishReplies();
  ASSERT_TRUE(waitUntil([&] { return activities->records()[3].ended; }));
  EXPECT_FALSE(delegate->replyActivity().isHeld());
  EXPECT_EQ(lifecycle->waits(), 1);

  // The next reply has a waiter of its own.
  lifecycle->setReplyInFlight(true);
  delegate->applicationDidResignActive();
  ASSERT_EQ(activities->records().size(), 5u);
  ASSERT_TRUE(waitUntil([&] { return lifecycle->waits() == 2; }));
  lifecycle->finishReplies();
  ASSERT_TRUE(waitUntil([&] { return activities->records()[4].ended; }));
}

TEST_F(AwayAndBackTest, LaunchQuitReopenAndTheDockMenu) {
  make();
  EXPECT_EQ(calls, Lines{"updater"});
  delegate->applicationWillTerminate();
  EXPECT_EQ(calls.back(), "freeze");

  calls.clear();
  EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(delegate->applicationShouldHandleReopen(false));
  EXPECT_EQ(calls, Lines{"showWindow"});

  // Disabled while a new chat cannot start, enabled the next time the menu is built.
  calls.clear();
  auto menu = delegate->buildDockMenu();
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].title, "New Chat");
  EXPECT_EQ(menu[1].title, "New Family Chat");
  EXPECT_FALSE(menu[0].enabled);
  EXPECT_FALSE(menu[1].enabled);
  menu[1].action();
  EXPECT_TRUE(calls.empty());
  setStep(RootStep::MAIN);
  EXPECT_FALSE(menu[0].enabled);
  menu = delegate->buildDockMenu();
  EXPECT_TRUE(menu[0].enabled && menu[1].enabled);
  menu[1].action();
  menu[0].action();
  EXPECT_EQ(calls, (Lines{"newFamilyChat", "showWindow", "newChat", "showWindow"}));
  delegate->refreshConversations();
  EXPECT_EQ(calls.back(), "refresh");

  // The push registration's answers go to the push area.
  calls.clear();
  delegate->didRegisterForRemoteNotifications("https://push.example/endpoint-1");
  delegate->didFailToRegisterForRemoteNotifications();
  EXPECT_EQ(calls, (Lines{"registered https://push.example/endpoint-1", "registrationFailed"}));
}

TEST_F(AwayAndBackTest, CtrlEqualsStepsTheTextSizeUpAndIsConsumedEvenAtTheLargest) {
  make();
  const QKeyEvent plain(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier, QStringLiteral("="));
  const QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("+"));
  const QKeyEvent bare(QEvent::KeyPress, Qt::Key_Equal, Qt::NoModifier, QStringLiteral("="));
  EXPECT_FALSE(delegate->textSizeKey(shifted));
  EXPECT_FALSE(delegate->textSizeKey(bare));
  EXPECT_DOUBLE_EQ(textSize.scale(), 1.0);
  EXPECT_TRUE(delegate->textSizeKey(plain));
  EXPECT_DOUBLE_EQ(textSize.scale(), 1.15);
  textSize.setScale(1.6);
  EXPECT_TRUE(delegate->textSizeKey(plain));
  EXPECT_DOUBLE_EQ(textSize.scale(), 1.6);
}

TEST_F(AwayAndBackTest, TheSupportMailOpensTheMailAppElseTheAlertCopiesOnlyOnCopyAddress) {
  make();
  workspace->handlers["mailto"] = platform::WorkspaceApplication{"mail.desktop", "Mail"};
  delegate->showSupportEmailAlert();
  EXPECT_EQ(workspace->opened, std::vector<std::string>{"mailto:help@vorla.example?subject=Help"});
  EXPECT_TRUE(alerts.empty());

  workspace->handlers.clear();
  alertChoice = 0;
  delegate->showSupportEmailAlert();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "No email app is set up|Write to help@vorla.example.|OK|Copy address");
  EXPECT_TRUE(copied.empty());
  alertChoice = 1;
  delegate->showSupportEmailAlert();
  EXPECT_EQ(copied, std::vector<QString>{"help@vorla.example"});
}

}  // namespace
}  // namespace vorla::app::delegatetest::away_and_back_test
