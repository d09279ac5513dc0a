// The presence monitor against logind's and the screen saver's stand-ins on private buses.
#include "platform/presence/presence_monitor.hpp"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/dbus/private_bus.hpp"
#include "testing/sessionbus/fake_screen_saver.hpp"
#include "testing/systembus/fake_logind.hpp"

namespace platform::presence_monitor_test {
namespace {

using Events = std::vector<PresenceEvent>;

class PresenceMonitorTest : public ::testing::Test {
 protected:
  // `main` is already built by its member initialiser; it is registered before start because the
  // monitor fetches the main dispatcher once, in its constructor.
  PresenceMonitorTest() { Dispatchers::setMain(main); }
  ~PresenceMonitorTest() override {
    // The monitor goes first, then tasks it left queued are run out, and only then is the
    // dispatcher unregistered; `events` is still alive throughout.
    monitor.reset();
    main->drain();
    Dispatchers::setMain(nullptr);
  }

  void start() {
    monitor = std::make_unique<PresenceMonitor>([this](PresenceEvent event) {
      EXPECT_TRUE(main->isMainThread());
      events.push_back(event);
    });
  }
  bool awaitEvents(std::size_t count) {
    // Runs queued tasks on this thread, so the handler and `events` need no lock.
    return main->drainUntil([&] { return events.size() >= count; });
  }

  std::shared_ptr<ManualDispatcher> main = std::make_shared<ManualDispatcher>();
  // Optional so that a test can take a bus away; declared before `monitor`, which uses it.
  std::optional<PrivateSystemBus> system{std::in_place};
  std::optional<PrivateSessionBus> session{std::in_place};
  Events events;
  std::unique_ptr<PresenceMonitor> monitor;
};

TEST_F(PresenceMonitorTest, EachSourceReportsItsTransitionsInOrderOnTheMainThread) {
  vorla::localservices::FakeLogind logind;
  vorla::localservices::FakeScreenSaver screenSaver(session->address());
  // The services must be on their buses by now, since the monitor looks up their owners only once.
  start();
  ASSERT_TRUE(monitor->followsSleep());
  ASSERT_TRUE(monitor->followsSession());
  ASSERT_TRUE(monitor->followsScreenSaver());

  logind.sendPrepareForSleep(true);
  // Waiting after each step fixes the order, which the two buses would not give between them.
  ASSERT_TRUE(awaitEvents(1));
  logind.sendPrepareForSleep(false);
  ASSERT_TRUE(awaitEvents(2));
  logind.setLockedHint(true);
  ASSERT_TRUE(awaitEvents(3));
  // An unchanged value is no transition.
  logind.setLockedHint(true);
  // If the repeated lock hint had been reported, it would take the fourth place and the list below
  // would differ.
  logind.setActive(false);
  ASSERT_TRUE(awaitEvents(4));
  logind.setActive(true);
  ASSERT_TRUE(awaitEvents(5));
  logind.setLockedHint(false);
  ASSERT_TRUE(awaitEvents(6));
  screenSaver.setActive(true);
  ASSERT_TRUE(awaitEvents(7));
  screenSaver.setActive(false);
  ASSERT_TRUE(awaitEvents(8));
  EXPECT_EQ(events, (Events{PresenceEvent::willSleep, PresenceEvent::didWake, PresenceEvent::screenLocked,
                            PresenceEvent::sessionResignedActive, PresenceEvent::sessionBecameActive,
                            PresenceEvent::screenUnlocked, PresenceEvent::screensDidSleep,
                            PresenceEvent::screensDidWake}));
}

TEST_F(PresenceMonitorTest, WithoutTheServicesNothingIsFollowedAndNothingIsReported) {
  // Both buses run here but nobody owns the services' names, so the owner lookups fail.
  start();
  EXPECT_FALSE(monitor->followsSleep());
  EXPECT_FALSE(monitor->followsSession());
  EXPECT_FALSE(monitor->followsScreenSaver());
  // No bus at all: the same.
  monitor.reset();
  system.reset();
  session.reset();
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vorla-bus", 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorla-bus", 1);
  // Now the connections themselves fail, and the constructor must still not throw.
  start();
  EXPECT_FALSE(monitor->followsSleep());
  EXPECT_FALSE(monitor->followsScreenSaver());
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_TRUE(events.empty());
}

TEST_F(PresenceMonitorTest, AnotherConnectionsSignalsUnderTheSameNamesAreIgnored) {
  vorla::localservices::FakeLogind logind;
  start();
  // A second connection sends logind's sleep signal under logind's path and interface.
  {
    auto connection = sdbus::createSystemBusConnection();
    auto object = sdbus::createObject(*connection, "/org/freedesktop/login1");
    object->registerSignal("PrepareForSleep").onInterface("org.freedesktop.login1.Manager").withParameters<bool>();
    object->finishRegistration();
    // Sent with false, which would show as didWake; logind's signal below sends true, so the two
    // can be told apart.
    object->emitSignal("PrepareForSleep").onInterface("org.freedesktop.login1.Manager").withArguments(false);
  }
  logind.sendPrepareForSleep(true);
  ASSERT_TRUE(awaitEvents(1));
  EXPECT_EQ(events, (Events{PresenceEvent::willSleep}));
}

// A delivery on its way to the main thread while the monitor goes.
using PresenceMonitorThreads = PresenceMonitorTest;

TEST_F(PresenceMonitorThreads, NothingArrivesAfterTheMonitorIsGone) {
  vorla::localservices::FakeLogind logind;
  start();
  logind.sendPrepareForSleep(true);
  // Waits until the event is queued but does not run it, so the monitor goes with a delivery still
  // pending.
  ASSERT_TRUE(main->awaitTask());
  monitor.reset();
  // The queued task runs here and finds the state gone, so the handler is not called.
  main->drain();
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace platform::presence_monitor_test
