// The notification centre and the launcher badge against a notification server's stand-in and
// a dock's listener on a private session bus.
#include "platform/notifications/desktop_notifications.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbus/private_bus.hpp"
#include "testing/sessionbus/fake_notification_server.hpp"

namespace platform::desktop_notifications_test {
namespace {

using namespace std::chrono_literals;
using vorla::localservices::FakeNotificationServer;
using vorla::localservices::LauncherEntryListener;
using vorla::localservices::LauncherEntryUpdate;

// A value a bus thread hands over, awaited with a bound.
template <class T>
class Handed {
 public:
  // Runs on the bus connection's thread; the value is stored under the same mutex that await
  // checks the count with, so no wake-up is lost.
  void set(T value) {
    std::lock_guard lock(mutex_);
    values_.push_back(std::move(value));
    changed_.notify_all();
  }
  // Returns a copy of what has arrived once there are `count` values or 10 seconds have passed, so
  // a caller must check the size: a time-out gives a shorter list, and values beyond `count` are
  // returned too.
  std::vector<T> await(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return values_.size() >= count; });
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<T> values_;
};

// Posts and waits for the answer.
std::optional<std::uint32_t> postOn(DesktopNotifications& center, NotificationPost p) {
  Handed<std::optional<std::uint32_t>> id;
  center.post(std::move(p), [&](std::optional<std::uint32_t> answer) { id.set(answer); });
  auto ids = id.await(1);
  // An empty list means no answer came within the bound; both that and a failed post come back as
  // none.
  return ids.empty() ? std::nullopt : ids[0];
}

const DesktopNotifications::Options kOptions{"Vorla", "ai.vorlaapp.vorla"};

// A private bus, a test server on it and a centre. Members are built in this order, since the
// server needs the bus's address and the centre needs the connection, and they go in reverse, the
// centre first.
struct NotificationsFixture {
  PrivateSessionBus bus;
  std::unique_ptr<FakeNotificationServer> server = std::make_unique<FakeNotificationServer>(bus.address());
  std::shared_ptr<DBusConnection> connection = DBusConnection::session();
  DesktopNotifications center{connection, kOptions};

  std::optional<std::uint32_t> post(NotificationPost p) { return postOn(center, std::move(p)); }
};

TEST(DesktopNotificationsThreads, PostsWithTheAppsNameEntryAndDefaultActionAndKeepsWhatIsDelivered) {
  NotificationsFixture f;
  auto first = f.post({"Note", "Milk", Json{{"object_id", "n-1"}}, false});
  auto quiet = f.post({"Chat", "Ready", Json{{"object_id", "c-1"}}, true});
  ASSERT_TRUE(first && quiet);
  const auto posts = f.server->posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].appName, "Vorla");
  EXPECT_EQ(posts[0].summary, "Note");
  EXPECT_EQ(posts[0].body, "Milk");
  EXPECT_EQ(posts[0].hints.at("desktop-entry"), "ai.vorlaapp.vorla");
  // In the notification protocol the actions array alternates keys and labels, so index 0 is the
  // first action's key.
  ASSERT_FALSE(posts[0].actions.empty());
  EXPECT_EQ(posts[0].actions[0], "default");
  EXPECT_FALSE(posts[0].hints.contains("urgency"));
  EXPECT_EQ(posts[1].hints.at("urgency"), "0");
  EXPECT_EQ(posts[1].hints.at("suppress-sound"), "true");

  auto delivered = f.center.delivered();
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[1].payload.at("object_id"), "c-1");
  // The user dismisses the first: it is no longer delivered; closing the rest asks the server.
  f.server->sendClosed(*first);
  // The server's signal comes before its answer to a later post, and both in order here.
  auto third = f.post({"Note", "Eggs", Json{{"object_id", "n-2"}}, false});
  ASSERT_TRUE(third);
  // Three posted and one dismissed leaves the quiet one and the third; the count holds without a
  // wait because the closing signal was handled before the third answer.
  ASSERT_EQ(f.center.delivered().size(), 2u);
  f.center.closeAll();
  ASSERT_TRUE(f.server->awaitCloses(2));
  EXPECT_EQ(f.server->closes(), (std::vector<std::uint32_t>{*quiet, *third}));
  EXPECT_TRUE(f.center.delivered().empty());
}

TEST(DesktopNotificationsThreads, AnActionOnOneOfOursReachesTheHandlerWithItsPayload) {
  NotificationsFixture f;
  Handed<std::pair<std::string, std::string>> actions;
  f.center.setActionHandler([&](const DeliveredNotification& n, const std::string& action) {
    actions.set({n.payload.value("object_id", ""), action});
  });
  auto id = f.post({"Note", "Milk", Json{{"object_id", "n-1"}}, false});
  ASSERT_TRUE(id);
  // Sent ahead of the valid one, so if it was heard it would already be the first value in `got`
  // below.
  f.server->invokeAction(*id + 100, "default");  // not ours: ignored
  f.server->invokeAction(*id, "default");
  const auto got = actions.await(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::pair<std::string, std::string>{"n-1", "default"}));
}

TEST(DesktopNotificationsThreads, WithoutAServerAPostFailsQuietlyAndNothingIsDelivered) {
  NotificationsFixture f;
  f.server.reset();
  EXPECT_EQ(f.post({"Note", "Milk", Json::object(), false}), std::nullopt);
  EXPECT_TRUE(f.center.delivered().empty());
}

TEST(DesktopNotificationsThreads, AnswersThatComeAfterTheCentreIsGoneAreDroppedAndANewCentreWorks) {
  struct Case {
    const char* name;
    // Otherwise the centre holds the last reference, and its connection ends with it.
    bool connectionOutlivesTheCentre;
  };
  for (const Case c : {Case{"the connection outlives the centre", true},
                       Case{"the centre takes its connection with it", false}}) {
    SCOPED_TRACE(c.name);
    NotificationsFixture f;
    // Keeps the three answers back so that all of them are still pending when the centre is
    // destroyed.
    f.server->holdAnswers();
    // Shared with each callback, so a late call would still count into live memory after `doomed`
    // is gone.
    auto answersHeard = std::make_shared<std::atomic<int>>(0);
    auto doomed = std::make_unique<DesktopNotifications>(
        c.connectionOutlivesTheCentre ? f.connection : DBusConnection::session(), kOptions);
    for (const char* object : {"n-1", "n-2", "n-3"}) {
      doomed->post({"Note", "Milk", Json{{"object_id", object}}, false},
                   [answersHeard](std::optional<std::uint32_t>) { ++*answersHeard; });
    }
    // Without this wait the centre could go before the server had the posts, and there would be no
    // late answers to test.
    ASSERT_TRUE(f.server->awaitPosts(3));
    doomed.reset();
    f.server->releaseAnswers();

    // One sender's messages arrive in order: this post's answer comes after the three above.
    DesktopNotifications fresh{f.connection, kOptions};
    const auto id = postOn(fresh, {"Note", "Eggs", Json{{"object_id", "n-4"}}, false});
    ASSERT_TRUE(id);
    EXPECT_EQ(answersHeard->load(), 0);
    const auto delivered = fresh.delivered();
    // One entry, n-4, shows that the late answers for n-1 to n-3 did not land in the new centre's
    // list either.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].id, *id);
    EXPECT_EQ(delivered[0].payload, (Json{{"object_id", "n-4"}}));
  }
}

TEST(LauncherBadgeThreads, SendsTheCountAndHidesItAtZero) {
  PrivateSessionBus bus;
  // The dock listens before the first update is sent, as a D-Bus signal is not kept for later
  // listeners.
  LauncherEntryListener dock(bus.address());
  LauncherBadge badge(DBusConnection::session(), "application://ai.vorlaapp.vorla.desktop");
  badge.setCount(3);
  badge.setCount(0);
  ASSERT_TRUE(dock.awaitUpdates(2));
  EXPECT_EQ(dock.updates(), (std::vector<LauncherEntryUpdate>{{"application://ai.vorlaapp.vorla.desktop", 3, true},
                                                              {"application://ai.vorlaapp.vorla.desktop", 0, false}}));
}

}  // namespace
}  // namespace platform::desktop_notifications_test
