#pragma once
// The desktop's notification server as a notification centre of this application: posts with
// the application's name, its desktop entry and a "default" action, closes by id, and keeps what
// it posted and the server has not closed yet ("delivered"), each with the payload it was
// posted with. The server's ActionInvoked on one of ours goes to the action handler;
// NotificationClosed forgets it. Only signals sent by the owner of "org.freedesktop.Notifications"
// are heard.
//
// Thread-safe: every operation may be called from any thread and returns at once; answers and
// handlers run on the bus connection's thread. It may be destroyed with posts still unanswered:
// once the destructor has returned, no answer or handler of it is running and none runs again
// (an answer that comes later is dropped, its `onPosted` never runs). Never destroy it from
// inside its own `onPosted` or action handler (the connection's thread). Without a server a
// post fails quietly and counts as nothing delivered.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbus/dbus_connection.hpp"
#include "platform/json/json.hpp"

namespace platform {

inline constexpr const char* kNotificationsName = "org.freedesktop.Notifications";
inline constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
inline constexpr const char* kNotificationsInterface = "org.freedesktop.Notifications";
inline constexpr const char* kDefaultAction = "default";

struct NotificationPost {
  std::string title;
  std::string body;
  Json payload = Json::object();  // kept with the delivered notification, never sent
  // Into the list only: low urgency and no sound.
  bool listOnly = false;
};

struct DeliveredNotification {
  std::uint32_t id = 0;
  Json payload;
};

class DesktopNotifications {
 public:
  struct Options {
    std::string appName;       // "app_name" of every post
    std::string desktopEntry;  // the "desktop-entry" hint
  };
  // The notification's id and payload, and the action's key.
  using ActionHandler = std::function<void(const DeliveredNotification&, const std::string& action)>;

  DesktopNotifications(std::shared_ptr<DBusConnection> bus, Options options);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Posts; `onPosted` (optional) gets the server's id, or none when the post failed, on the
  // connection's thread; it does not run when this centre is destroyed before the answer.
  void post(NotificationPost post, std::function<void(std::optional<std::uint32_t>)> onPosted = {});
  // Closes these notifications (the server's NotificationClosed forgets them; they leave the
  // delivered list at once).
  void close(const std::vector<std::uint32_t>& ids);
  // Closes every delivered notification.
  void closeAll();
  // Posted here and not closed yet, in the order posted.
  std::vector<DeliveredNotification> delivered() const;
  void setActionHandler(ActionHandler handler);

 private:
  struct State;

  std::shared_ptr<DBusConnection> bus_;
  Options options_;
  // The delivered list and the action handler, which the connection's thread writes into.
  // A post's answer may come up to the bus's time-out after the post, so answers hold this
  // weakly: one that comes after the centre is gone finds nothing.
  std::shared_ptr<State> state_;
  DBusSubscription closedSignals_;
  DBusSubscription actionSignals_;
};

// The badge of the application's launcher entry: com.canonical.Unity.LauncherEntry's Update
// signal with "count" and "count-visible" for the entry's application URI.
class LauncherBadge {
 public:
  static constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
  static constexpr const char* kPath = "/com/canonical/unity/launcherentry/vorla";

  LauncherBadge(std::shared_ptr<DBusConnection> bus, std::string appUri)
      : bus_(std::move(bus)), appUri_(std::move(appUri)) {}

  // `count` ≥ 1 shows it, 0 hides the badge. A failed send is dropped.
  void setCount(std::int64_t count);

 private:
  std::shared_ptr<DBusConnection> bus_;
  std::string appUri_;
};

}  // namespace platform
