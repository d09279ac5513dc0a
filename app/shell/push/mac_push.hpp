#pragma once
// The application's side of push notifications once they reach this desktop. A push arrives at
// the push-token bridge's connector (its Message hook is set here): title, body and user info,
// the sealed preview opened for this device (its body and a non-empty title replace the
// server's; "sealed" is removed in every case). While the application is active it is
// `willPresent`: the router's `receivedData`, then a list-only post; otherwise it is posted as
// sent. Opening one (`didReceive`) is the server's "default" action on one of ours, or the
// single instance's ActivateAction("open-push", [userInfo]): the router's `openData`, the log
// line "VORLA_PUSH_OPEN accepted|refused", and the main window forward.
//
// `MacPush` also removes delivered notifications when the shared core says so (all, or those
// whose "object_id" equals an object id, compared lower-cased), refreshes the push registration
// on activation (announcing the token again at most once an hour; the first activation never
// does) and keeps the launcher entry's badge at the number of chats waiting for the user.
//
// Every collaborator comes through `MacPushEnvironment`, the process's filled in by the program;
// all of it runs on the main thread except where noted.

#include <QByteArray>
#include <QObject>
#include <QVariant>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/shared_state_stream.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/json/json.hpp"
#include "platform/notifications/desktop_notifications.hpp"

namespace vorla::app {

inline constexpr const char* kPushAppName = "Vorla";
inline constexpr const char* kPushDesktopEntry = "ai.vorlaapp.vorla";
inline constexpr const char* kPushLauncherUri = "application://ai.vorlaapp.vorla.desktop";
inline constexpr const char* kOpenPushAction = "open-push";
inline constexpr std::chrono::seconds kAnnounceInterval{3600};

// A push as the distributor's message carries it: a JSON object with the texts "title" and
// "body" and the user info, an object, under "data".
struct PushContent {
  std::string title;
  std::string body;
  platform::Json userInfo = platform::Json::object();
};
// None when the message is no JSON object; a missing or non-text field reads empty.
std::optional<PushContent> readPushMessage(const QByteArray& message);

struct OpenedPreview {
  std::string title;
  std::string body;
};
// What the preview reader needs from the user info: "space_id", "object_id" and "sealed" texts,
// "record_kind" and "code" decimal texts; none when any is missing or malformed.
struct PreviewArguments {
  std::string spaceId;
  std::string objectId;
  std::int32_t recordKind = 0;
  std::int32_t code = 0;
  std::string sealed;
};
std::optional<PreviewArguments> previewArguments(const platform::Json& userInfo);

// The preview's body and its title when not empty replace the server's; "sealed" goes in every
// case. `open` gets the user info as it came (none: no preview).
PushContent withPreview(PushContent push,
                        const std::function<std::optional<OpenedPreview>(const platform::Json& userInfo)>& open);

// The user info's entries whose key is text, values unchanged: an a{sv}-like map or a JSON
// object text; anything else gives an empty object.
platform::Json textKeyed(const QVariant& userInfo);
platform::Json textKeyed(const platform::Json& userInfo);

// Closes, in one call, the delivered notifications about `objectId`; none: no call. Any thread.
void removeDeliveredFrom(const std::shared_ptr<platform::DesktopNotifications>& notifications,
                         const std::string& objectId);

// Whether a delivered notification is about `objectId`: its payload's "object_id" is text and
// equal to it, both lower-cased.
bool matchesObject(const platform::Json& payload, const std::string& objectId);

struct MacPushEnvironment {
  std::shared_ptr<platform::DesktopNotifications> notifications;
  std::shared_ptr<platform::LauncherBadge> badge;
  std::function<bool()> isApplicationActive;
  // The push-open router's two entries.
  std::function<bool(const platform::Json&)> openData;
  std::function<bool(const platform::Json&)> receivedData;
  // Blocks (the keychain); called off the main thread.
  std::function<std::optional<OpenedPreview>(const platform::Json& userInfo)> openPreview;
  std::function<void()> showMainWindow;
  // A line of the push logger.
  std::function<void(const std::string&)> log;
  // The shared core's clean-up start: the two removals, called on its threads.
  std::function<void(std::function<void()>, std::function<void(const std::string&)>)> startDeliveredPushCleanup;
  // The bridge's refresh on activation.
  std::function<void(bool announce)> refreshRegistration;
  // The number of waiting chats, per notes state.
  std::function<platform::Flow<std::size_t>()> waitingChatCounts;
  std::function<std::chrono::steady_clock::time_point()> now;
  // Runs `work` on the main thread, later.
  std::function<void(std::function<void()>)> postToMain;
  // Runs `handler` on the main thread at every activation of the application.
  std::function<void(std::function<void()>)> observeActivation;
};

// The notification centre's delegate: one per process (`shared`), or a test's own.
class MacPushNotificationDelegate final : public QObject {
  Q_OBJECT

 public:
  static MacPushNotificationDelegate& shared();
  // The process's environment, once, before `shared` is first used.
  static void setSharedEnvironment(MacPushEnvironment environment);

  explicit MacPushNotificationDelegate(MacPushEnvironment environment, QObject* parent = nullptr);

  // Takes the centre's actions ("default" on one of ours is didReceive).
  void becomeNotificationCenterDelegate();

  // A push's message from the distributor: read, opened off the main thread, then presented.
  void receiveMessage(const QByteArray& message);
  // The application is in front: to the router as an arrival, then into the list only.
  void willPresent(const PushContent& push);
  // The user opened a notification with this user info.
  void didReceive(const platform::Json& userInfo);
  // The single instance's ActivateAction; only "open-push" with its user info is taken.
  void activateAction(const QString& action, const QVariantList& parameters);

  MacPushEnvironment& environment() { return environment_; }

 private:
  void present(PushContent push);

  MacPushEnvironment environment_;
};

// The clean-up, activation refresh and badge of the push area, over one environment.
class MacPushArea {
 public:
  explicit MacPushArea(MacPushEnvironment& environment);
  // Waits for the removals still running: none holds the notifications once it returns.
  ~MacPushArea();
  MacPushArea(const MacPushArea&) = delete;
  MacPushArea& operator=(const MacPushArea&) = delete;

  // The clean-up start (every delivered notification closed at once; those of one object in a
  // task of their own), the activation observer, then the badge follower. Main thread, once.
  void startDeliveredCleanup();
  // On every activation: refreshes, announcing when an hour has passed since the last
  // announcement (the first use of the clock counts as one).
  void refreshOnActivation();
  // A waiting-chat count: a change sets the badge (0 hides it); an equal count does nothing.
  void waitingChats(std::size_t count);

 private:
  MacPushEnvironment& environment_;
  // The removals of one object's notifications, on the default pool.
  platform::Scope removals_;
  std::optional<std::chrono::steady_clock::time_point> lastAnnounce_;
  std::size_t shown_ = 0;
  SharedStateObservation badgeTask_;
};

struct MacPush {
  // Start-up: the shared clean-up, the activation observer and the badge task.
  static void startDeliveredCleanup();
  // The push registration's answers, from the application delegate (main thread): logged under
  // "Push", then handed to the push-token bridge (the endpoint, or no token for every waiting
  // request). The refusal's reason is neither kept nor logged.
  static void didRegister(const std::string& deviceToken);
  static void didFailToRegister();
  // "VORLA_PUSH_OPEN accepted" or "VORLA_PUSH_OPEN refused".
  static std::string openLine(bool accepted);
  static MacPushArea& area();
};

}  // namespace vorla::app
