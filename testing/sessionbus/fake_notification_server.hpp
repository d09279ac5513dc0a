#pragma once
// A notification server in org.freedesktop.Notifications' shape on a (private) session bus: it
// owns "org.freedesktop.Notifications", records every Notify (with its hints and actions) and
// every CloseNotification, answers each post with a new id, sends NotificationClosed (reason 3)
// for a close of a known id, and sends ActionInvoked and NotificationClosed when a test asks.
// A test may hold the answers back, as a busy server would, and let them go later.
// Also a listener of the launcher entry's Update signals, as a dock would hear them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sdbus {
class IConnection;
class IObject;
}  // namespace sdbus

namespace vorla::localservices {

struct NotificationPosted {
  std::uint32_t id = 0;
  std::string appName;
  std::uint32_t replacesId = 0;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  // Each hint's value as text: strings as they are, numbers in decimal, booleans "true"/"false".
  std::map<std::string, std::string> hints;
  std::int32_t expireTimeout = 0;
};

class FakeNotificationServer {
 public:
  static constexpr const char* kName = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  static constexpr const char* kInterface = "org.freedesktop.Notifications";

  explicit FakeNotificationServer(const std::string& address);
  ~FakeNotificationServer();
  FakeNotificationServer(const FakeNotificationServer&) = delete;
  FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

  std::vector<NotificationPosted> posts() const;
  std::vector<std::uint32_t> closes() const;
  // Wait (at most `bound`, real time) until that many posts or closes were recorded.
  bool awaitPosts(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  bool awaitCloses(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

  // The user clicked the notification (`action` "default") or one of its buttons.
  void invokeAction(std::uint32_t id, const std::string& action);
  // The notification went away; 2 is "dismissed by the user".
  void sendClosed(std::uint32_t id, std::uint32_t reason = 2);

  // From now on a Notify is recorded (and its id taken) at once but answered only by
  // `releaseAnswers`, which sends the held answers in the order the posts came and answers at
  // once again. Answers still held when the server goes are never sent.
  void holdAnswers();
  void releaseAnswers();

 private:
  struct HeldAnswer;

  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> object_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint32_t nextId_ = 1;
  std::vector<NotificationPosted> posts_;
  std::vector<std::uint32_t> closes_;
  bool isHoldingAnswers_ = false;
  // Last: the held calls go before the connection they came on.
  std::vector<HeldAnswer> heldAnswers_;
};

struct LauncherEntryUpdate {
  std::string appUri;
  std::optional<std::int64_t> count;
  std::optional<bool> countVisible;

  bool operator==(const LauncherEntryUpdate&) const = default;
};

// Hears com.canonical.Unity.LauncherEntry's Update from anyone on the bus.
class LauncherEntryListener {
 public:
  explicit LauncherEntryListener(const std::string& address);
  ~LauncherEntryListener();
  LauncherEntryListener(const LauncherEntryListener&) = delete;
  LauncherEntryListener& operator=(const LauncherEntryListener&) = delete;

  std::vector<LauncherEntryUpdate> updates() const;
  bool awaitUpdates(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<LauncherEntryUpdate> updates_;
};

}  // namespace vorla::localservices
