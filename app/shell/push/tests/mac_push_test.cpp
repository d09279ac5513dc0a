// The push area of the application against a notification server's stand-in and a dock's
// listener on a private session bus: what a push becomes, opening one, the removals the shared
// core asks for, the badge and the activation refresh.
#include "app/shell/push/mac_push.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbus/private_bus.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/flowcoordinator/coordinator/push_open_router.hpp"
#include "testing/sessionbus/fake_notification_server.hpp"

namespace vorla::app::mac_push_test {
namespace {

using namespace std::chrono_literals;
using localservices::FakeNotificationServer;
using localservices::LauncherEntryListener;
using localservices::LauncherEntryUpdate;
using platform::Json;
using platform::uitest::waitUntil;

constexpr const char* kSpace = "b1111111-1111-4111-8111-111111111111";
constexpr const char* kObject = "e1111111-1111-4111-8111-111111111111";
constexpr const char* kSealedHere = "c2VhbGVkIGZvciB0aGlzIGRldmljZQ==";

Json userInfo() {
  return {{"v", "1"}, {"space_id", kSpace}, {"object_id", kObject}, {"record_kind", "7"}, {"code", "1"},
          {"sealed", kSealedHere}};
}

QByteArray message(const std::string& title, const std::string& body, const Json& data) {
  const std::string text = Json{{"title", title}, {"body", body}, {"data", data}}.dump();
  return QByteArray::fromStdString(text);
}

TEST(PushContentTest, APreviewSealedForThisDeviceReplacesTheTextAndSealedAlwaysGoes) {
  const auto open = [](const Json& info) -> std::optional<OpenedPreview> {
    auto arguments = previewArguments(info);
    if (!arguments || arguments->sealed != kSealedHere) return std::nullopt;
    return OpenedPreview{arguments->recordKind == 7 ? "Milk" : "", "Buy oat milk"};
  };
  struct Case {
    const char* name;
    Json info;
    std::string title;
    std::string body;
  };
  Json otherDevice = userInfo();
  otherDevice["sealed"] = "b3RoZXI=";
  Json untitled = userInfo();
  untitled["record_kind"] = "8";
  Json unsealed = userInfo();
  unsealed.erase("sealed");
  const std::vector<Case> cases = {
      {"sealed for this device", userInfo(), "Milk", "Buy oat milk"},
      {"an empty preview title keeps the server's", untitled, "New note", "Buy oat milk"},
      {"sealed for another device", otherDevice, "New note", "Open Vorla"},
      {"nothing sealed", unsealed, "New note", "Open Vorla"},
  };
  for (const auto& c : cases) {
    auto push = readPushMessage(message("New note", "Open Vorla", c.info));
    ASSERT_TRUE(push) << c.name;
    PushContent shown = withPreview(*push, open);
    EXPECT_EQ(shown.title, c.title) << c.name;
    EXPECT_EQ(shown.body, c.body) << c.name;
    EXPECT_FALSE(shown.userInfo.contains("sealed")) << c.name;
    EXPECT_EQ(shown.userInfo.value("object_id", ""), kObject) << c.name;
  }
  EXPECT_FALSE(readPushMessage("[1, 2]"));
  EXPECT_FALSE(readPushMessage("not json"));
  Json badKind = userInfo();
  badKind["record_kind"] = "7x";
  EXPECT_FALSE(previewArguments(badKind));
  // Only an object's text keys come through; a map from the bus likewise.
  EXPECT_EQ(textKeyed(Json::array({1, 2})), Json::object());
  QVariantMap map{{"object_id", "chat-1"}, {"v", "1"}};
  EXPECT_EQ(textKeyed(QVariant(map)), (Json{{"object_id", "chat-1"}, {"v", "1"}}));
  EXPECT_EQ(textKeyed(QVariant(QString("{\"v\":\"1\"}"))), (Json{{"v", "1"}}));
}

TEST(PushContentTest, ObjectIdsMatchWithoutRegardToCase) {
  EXPECT_TRUE(matchesObject(Json{{"object_id", "CHAT-1"}}, "chat-1"));
  EXPECT_FALSE(matchesObject(Json{{"object_id", "chat-2"}}, "chat-1"));
  EXPECT_FALSE(matchesObject(Json{{"object_id", 1}}, "1"));
  EXPECT_FALSE(matchesObject(Json::object(), "chat-1"));
}

// The environment over the bus, a real push-open router and recorders.
struct PushFixture {
  platform::PrivateSessionBus bus;
  FakeNotificationServer server{bus.address()};
  std::shared_ptr<platform::DBusConnection> connection = platform::DBusConnection::session();
  flowcoordinator::PushOpenRouter router;
  bool active = false;
  std::vector<Json> received;
  std::vector<std::string> lines;
  int windowsShown = 0;
  std::vector<bool> refreshes;
  std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::time_point() + 24h;
  std::function<void()> cancelAll;
  std::function<void(const std::string&)> cancel;
  std::unique_ptr<MacPushNotificationDelegate> delegate;
  std::unique_ptr<MacPushArea> area;

  PushFixture() {
    MacPushEnvironment e;
    e.notifications = std::make_shared<platform::DesktopNotifications>(
        connection, platform::DesktopNotifications::Options{kPushAppName, kPushDesktopEntry});
    e.badge = std::make_shared<platform::LauncherBadge>(connection, kPushLauncherUri);
    e.isApplicationActive = [this] { return active; };
    e.openData = [this](const Json& info) { return router.openData(info); };
    e.receivedData = [this](const Json& info) {
      received.push_back(info);
      return router.receivedData(info);
    };
    e.openPreview = [](const Json& info) -> std::optional<OpenedPreview> {
      auto arguments = previewArguments(info);
      if (!arguments || arguments->sealed != kSealedHere) return std::nullopt;
      return OpenedPreview{"Milk", "Buy oat milk"};
    };
    e.showMainWindow = [this] { ++windowsShown; };
    e.log = [this](const std::string& line) { lines.push_back(line); };
    e.startDeliveredPushCleanup = [this](std::function<void()> all, std::function<void(const std::string&)> one) {
      cancelAll = std::move(all);
      cancel = std::move(one);
    };
    e.refreshRegistration = [this](bool announce) { refreshes.push_back(announce); };
    e.now = [this] { return clock; };
    e.postToMain = [](std::function<void()> work) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    };
    delegate = std::make_unique<MacPushNotificationDelegate>(std::move(e));
    delegate->becomeNotificationCenterDelegate();
    area = std::make_unique<MacPushArea>(delegate->environment());
  }
  // Posts as sent, with a user info, and waits until it is delivered.
  std::uint32_t deliver(const Json& info) {
    auto notifications = delegate->environment().notifications;
    const std::size_t before = notifications->delivered().size();
    notifications->post({"Title", "Body", info, false});
    EXPECT_TRUE(waitUntil([&] { return notifications->delivered().size() == before + 1; }));
    return notifications->delivered().back().id;
  }
};

TEST(MacPushThreads, AnArrivalWhileActiveReachesTheRouterAndGoesIntoTheListOnly) {
  PushFixture f;
  f.active = true;
  f.delegate->receiveMessage(message("New note", "Open Vorla", userInfo()));
  ASSERT_TRUE(waitUntil([&] { return f.server.posts().size() == 1; }));
  const auto post = f.server.posts()[0];
  EXPECT_EQ(post.summary, "Milk");
  EXPECT_EQ(post.body, "Buy oat milk");
  EXPECT_EQ(post.appName, "Vorla");
  EXPECT_EQ(post.hints.at("urgency"), "0");
  EXPECT_EQ(post.hints.at("suppress-sound"), "true");
  EXPECT_EQ(post.hints.at("desktop-entry"), "ai.vorlaapp.vorla");
  ASSERT_EQ(f.received.size(), 1u);
  EXPECT_FALSE(f.received[0].contains("sealed"));
  EXPECT_EQ(f.received[0].value("object_id", ""), kObject);

  // Away, it is posted as sent, with nothing quietened.
  f.active = false;
  f.delegate->receiveMessage(message("Reply ready", "Tap to read", Json{{"object_id", "chat-1"}}));
  ASSERT_TRUE(waitUntil([&] { return f.server.posts().size() == 2; }));
  EXPECT_EQ(f.server.posts()[1].summary, "Reply ready");
  EXPECT_FALSE(f.server.posts()[1].hints.contains("urgency"));
  EXPECT_EQ(f.received.size(), 1u);
}

TEST(MacPushThreads, OpeningANotificationLogsWhetherTheRouterTookItAndBringsTheWindowForward) {
  PushFixture f;
  Json withoutVersion = userInfo();
  withoutVersion.erase("v");
  const auto id = f.deliver(withoutVersion);
  f.server.invokeAction(id, "default");
  ASSERT_TRUE(waitUntil([&] { return f.windowsShown == 1; }));
  EXPECT_EQ(f.lines, std::vector<std::string>{"VORLA_PUSH_OPEN refused"});
  EXPECT_EQ(f.router.pendingOpen().value(), std::nullopt);

  // One posted while the application was away, opened through the single instance.
  QVariantMap info;
  const Json sent = userInfo();
  for (const auto& [key, value] : sent.items()) {
    info.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
  }
  f.delegate->activateAction("open-push", {QVariant(info)});
  f.delegate->activateAction("something-else", {});
  EXPECT_EQ(f.lines, (std::vector<std::string>{"VORLA_PUSH_OPEN refused", "VORLA_PUSH_OPEN accepted"}));
  EXPECT_EQ(f.windowsShown, 2);
  ASSERT_TRUE(f.router.pendingOpen().value());
  EXPECT_EQ(f.router.pendingOpen().value()->objectId, kObject);
}

TEST(MacPushThreads, AnOpenedChatRemovesItsNotificationsAndAnAccountChangeRemovesAll) {
  PushFixture f;
  f.area->startDeliveredCleanup();
  ASSERT_TRUE(f.cancel && f.cancelAll);
  const auto first = f.deliver(Json{{"object_id", "CHAT-1"}});
  const auto other = f.deliver(Json{{"object_id", "note-2"}});
  const auto second = f.deliver(Json{{"object_id", "Chat-1"}});
  const auto bare = f.deliver(Json::object());
  f.cancel("chat-1");
  ASSERT_TRUE(f.server.awaitCloses(2));
  auto closes = f.server.closes();
  std::sort(closes.begin(), closes.end());
  EXPECT_EQ(closes, (std::vector<std::uint32_t>{first, second}));
  const auto kept = f.delegate->environment().notifications->delivered();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].id, other);
  EXPECT_EQ(kept[1].id, bare);
  f.cancelAll();
  ASSERT_TRUE(f.server.awaitCloses(4));
  EXPECT_TRUE(f.delegate->environment().notifications->delivered().empty());

  // Once the area has gone, no removal of its still holds the notifications, nor so their bus
  // connection: it ends here, not on a pool thread after the program has moved on.
  f.cancel("note-2");
  const std::weak_ptr<platform::DesktopNotifications> notifications = f.delegate->environment().notifications;
  f.cancelAll = nullptr;
  f.area.reset();
  f.delegate.reset();
  EXPECT_TRUE(notifications.expired());
}

TEST(MacPushThreads, TheBadgeFollowsTheWaitingChatsAndActivationsAnnounceHourly) {
  PushFixture f;
  LauncherEntryListener dock(f.bus.address());
  for (std::size_t count : {0u, 3u, 3u, 0u, 5u}) f.area->waitingChats(count);
  ASSERT_TRUE(dock.awaitUpdates(3));
  const std::string uri = "application://ai.vorlaapp.vorla.desktop";
  EXPECT_EQ(dock.updates(),
            (std::vector<LauncherEntryUpdate>{{uri, 3, true}, {uri, 0, false}, {uri, 5, true}}));

  f.area->refreshOnActivation();
  f.clock += 10min;
  f.area->refreshOnActivation();
  f.clock += 50min;
  f.area->refreshOnActivation();
  f.clock += 10min;
  f.area->refreshOnActivation();
  EXPECT_EQ(f.refreshes, (std::vector<bool>{false, false, true, false}));
}

}  // namespace
}  // namespace vorla::app::mac_push_test
