/*
 * Carries a push from the distributor's raw bytes to a desktop notification, and an opened
 * notification back to the router. A message is parsed, its preview opened in a pool task, and the
 * result posted to the main thread, where the application's activity picks the kind of
 * notification. Opens arrive as a bus action or an activated application action and end in the
 * same handler. The shared delegate copies the environment when first made, and the clean-up,
 * refresh and badge code refers to that copy, so the environment has to be set before either is
 * used.
 */
#include "app/shell/push/mac_push.hpp"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>
#include <vector>

#include "app/shell/push/push_token_bridge.hpp"
#include "platform/async/operators.hpp"
#include "platform/async/scope.hpp"
#include "platform/log/system_log.hpp"

namespace vorla::app {

namespace {

std::string lowered(std::string text) {
  // The unsigned char parameter matters: a byte above 0x7F passed to tolower as a negative int
  // would be undefined behaviour.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Absent, null and non-text values all read as empty text, so a caller that must tell missing from
// empty has to check first, as previewArguments does.
std::string textOf(const platform::Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

MacPushEnvironment& sharedEnvironment() {
  static MacPushEnvironment environment;
  return environment;
}

const platform::SystemLogger& pushLogger() {
  static const platform::SystemLogger logger{"ai.vorlaapp.vorla.macos", "Push"};
  return logger;
}

// The whole text must be one int32: "12" gives 12 and "-3" gives -3, while "", "+3", " 12", "12a"
// and "3000000000" give none. For "12a" the parse itself succeeds but stops at the "a", which the
// comparison of end catches.
std::optional<std::int32_t> decimalOf(const platform::Json& info, const char* key) {
  auto it = info.find(key);
  if (it == info.end() || !it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<PreviewArguments> previewArguments(const platform::Json& userInfo) {
  if (!userInfo.is_object()) return std::nullopt;
  // Only presence and type are tested here, so an empty text passes.
  for (const char* key : {"space_id", "object_id", "sealed"}) {
    auto it = userInfo.find(key);
    if (it == userInfo.end() || !it->is_string()) return std::nullopt;
  }
  const auto kind = decimalOf(userInfo, "record_kind");
  const auto code = decimalOf(userInfo, "code");
  if (!kind || !code) return std::nullopt;
  return PreviewArguments{textOf(userInfo, "space_id"), textOf(userInfo, "object_id"), *kind, *code,
                          textOf(userInfo, "sealed")};
}

std::optional<PushContent> readPushMessage(const QByteArray& message) {
  // With exceptions turned off, malformed input gives a discarded value, which the object test
  // below rejects like any other non-object.
  const platform::Json json = platform::Json::parse(message.constData(), message.constData() + message.size(), nullptr,
                                                    false);
  if (!json.is_object()) return std::nullopt;
  PushContent push{textOf(json, "title"), textOf(json, "body"), platform::Json::object()};
  // This picks the Json overload, which does not parse text: a "data" holding JSON inside a string
  // gives an empty object.
  if (auto data = json.find("data"); data != json.end()) push.userInfo = textKeyed(*data);
  return push;
}

PushContent withPreview(PushContent push,
                        const std::function<std::optional<OpenedPreview>(const platform::Json& userInfo)>& open) {
  // The reader runs before "sealed" is erased because it needs that entry. With a server title
  // "New message" and a preview of title "" and body "Hi", the result is "New message" and "Hi";
  // an empty preview body still replaces the server's.
  if (open) {
    if (auto preview = open(push.userInfo)) {
      if (!preview->title.empty()) push.title = preview->title;
      push.body = preview->body;
    }
  }
  push.userInfo.erase("sealed");
  return push;
}

platform::Json textKeyed(const platform::Json& userInfo) {
  return userInfo.is_object() ? userInfo : platform::Json::object();
}

platform::Json textKeyed(const QVariant& userInfo) {
  if (userInfo.typeId() == QMetaType::QString) {
    const platform::Json parsed = platform::Json::parse(userInfo.toString().toStdString(), nullptr, false);
    return textKeyed(parsed);
  }
  // An a{sv} from the bus arrives still marshalled.
  if (userInfo.userType() == qMetaTypeId<QDBusArgument>()) {
    // Unpacks the map and calls itself once more, so the value then takes the map branch below.
    return textKeyed(QVariant(qdbus_cast<QVariantMap>(userInfo.value<QDBusArgument>())));
  }
  if (userInfo.canConvert<QVariantMap>()) {
    // Goes through Qt's JSON text because the two JSON types share no direct conversion here;
    // nested maps and lists are carried along.
    const QJsonObject object = QJsonObject::fromVariantMap(userInfo.toMap());
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return textKeyed(platform::Json::parse(text.constData(), text.constData() + text.size(), nullptr, false));
  }
  return platform::Json::object();
}

bool matchesObject(const platform::Json& payload, const std::string& objectId) {
  if (!payload.is_object()) return false;
  auto it = payload.find("object_id");
  if (it == payload.end() || !it->is_string()) return false;
  return lowered(it->get<std::string>()) == lowered(objectId);
}

MacPushNotificationDelegate& MacPushNotificationDelegate::shared() {
  // Allocated and not deleted, so no destructor runs at exit while callbacks may still refer to
  // it. The environment is copied at this first call; a later setSharedEnvironment does not reach
  // the delegate.
  static auto* delegate = new MacPushNotificationDelegate(sharedEnvironment());
  return *delegate;
}

void MacPushNotificationDelegate::setSharedEnvironment(MacPushEnvironment environment) {
  sharedEnvironment() = std::move(environment);
}

MacPushNotificationDelegate::MacPushNotificationDelegate(MacPushEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {}

void MacPushNotificationDelegate::becomeNotificationCenterDelegate() {
  if (!environment_.notifications) return;
  // The pointer turns null when the delegate is destroyed. It is tested inside the posted work, on
  // the main thread, and the handler holds its own copy of postToMain so that it need not touch
  // the delegate from the bus's thread.
  const QPointer<MacPushNotificationDelegate> self(this);
  // On the bus's thread: the payload goes to the main thread.
  environment_.notifications->setActionHandler(
      [self, post = environment_.postToMain](const platform::DeliveredNotification& n, const std::string& action) {
        if (action != platform::kDefaultAction || !post) return;
        post([self, payload = n.payload] {
          if (self) self->didReceive(textKeyed(payload));
        });
      });
}

void MacPushNotificationDelegate::receiveMessage(const QByteArray& message) {
  auto push = readPushMessage(message);
  if (!push) return;
  // The task gets copies of the two functions it calls, so it does not read the delegate off the
  // main thread; a delegate gone by then just drops the push.
  const QPointer<MacPushNotificationDelegate> self(this);
  // The preview's secret is read from the keychain: a task on the default pool.
  platform::Scope::create().launch(
      [self, push = std::move(*push), open = environment_.openPreview, post = environment_.postToMain]() mutable {
        PushContent opened = withPreview(std::move(push), open);
        if (!post) return;
        post([self, opened = std::move(opened)] {
          if (self) self->present(opened);
        });
      });
}

void MacPushNotificationDelegate::present(PushContent push) {
  // Asked after the preview was opened, so it reflects the moment of display, not of arrival. An
  // unset function counts as inactive.
  const bool active = environment_.isApplicationActive && environment_.isApplicationActive();
  if (active) {
    willPresent(push);
    return;
  }
  if (environment_.notifications) {
    environment_.notifications->post({push.title, push.body, push.userInfo, false});
  }
}

void MacPushNotificationDelegate::willPresent(const PushContent& push) {
  // The router's answer is ignored: the notification goes into the list whether or not it took the
  // data.
  if (environment_.receivedData) (void)environment_.receivedData(push.userInfo);
  if (environment_.notifications) environment_.notifications->post({push.title, push.body, push.userInfo, true});
}

void MacPushNotificationDelegate::didReceive(const platform::Json& userInfo) {
  // A missing router logs as "refused", and the window comes forward whatever the answer.
  const bool accepted = environment_.openData && environment_.openData(userInfo);
  if (environment_.log) environment_.log(MacPush::openLine(accepted));
  if (environment_.showMainWindow) environment_.showMainWindow();
}

void MacPushNotificationDelegate::activateAction(const QString& action, const QVariantList& parameters) {
  if (action != QLatin1String(kOpenPushAction)) return;
  // An activation without parameters is still an open: it carries an empty object and brings the
  // window forward.
  didReceive(parameters.isEmpty() ? platform::Json::object() : textKeyed(parameters.front()));
}

MacPushArea::MacPushArea(MacPushEnvironment& environment)
    : environment_(environment), removals_(platform::Scope::create()) {}

MacPushArea::~MacPushArea() { removals_.join(); }

void MacPushArea::startDeliveredCleanup() {
  if (environment_.startDeliveredPushCleanup) {
    // The close-all callback shares ownership of the notifications, while the per-object one holds
    // them weakly; when they are gone, lock gives null and removeDeliveredFrom returns at once.
    auto notifications = environment_.notifications;
    environment_.startDeliveredPushCleanup(
        [notifications] {
          if (notifications) notifications->closeAll();
        },
        [removals = removals_, weak = std::weak_ptr(notifications)](const std::string& objectId) {
          // Its own short task on the default pool. The task holds the notifications (and so
          // their bus connection) only while it runs: a joined scope leaves none behind, since
          // the pool drops a finished task's closure only after its join returns.
          removals.launch([weak, objectId] { removeDeliveredFrom(weak.lock(), objectId); });
        });
  }
  if (environment_.observeActivation) environment_.observeActivation([this] { refreshOnActivation(); });
  if (environment_.waitingChatCounts) {
    badgeTask_ = sharedStateStream<std::size_t>(environment_.waitingChatCounts(),
                                                [this](const std::size_t& count) { waitingChats(count); });
  }
}

void removeDeliveredFrom(const std::shared_ptr<platform::DesktopNotifications>& notifications,
                         const std::string& objectId) {
  if (!notifications) return;
  std::vector<std::uint32_t> ids;
  // The ids are gathered first and closed after the walk, in a single call.
  for (const auto& n : notifications->delivered()) {
    if (matchesObject(n.payload, objectId)) ids.push_back(n.id);
  }
  if (!ids.empty()) notifications->close(ids);
}

void MacPushArea::refreshOnActivation() {
  const auto now = environment_.now ? environment_.now() : std::chrono::steady_clock::now();
  // The first activation starts the clock, so its difference is 0 and nothing is announced. With
  // that at second 0, an activation at 3599 only refreshes, one at 3600 announces, and the next
  // announcement waits until 7200. The hour restarts even if the bridge has no token to announce.
  if (!lastAnnounce_) lastAnnounce_ = now;
  const bool announce = now - *lastAnnounce_ >= kAnnounceInterval;
  if (announce) lastAnnounce_ = now;
  if (environment_.refreshRegistration) environment_.refreshRegistration(announce);
}

void MacPushArea::waitingChats(std::size_t count) {
  // The shown count starts at 0, so a first count of 0 leaves the badge untouched.
  if (count == shown_) return;
  if (environment_.badge) environment_.badge->setCount(static_cast<std::int64_t>(count));
  shown_ = count;
}

MacPushArea& MacPush::area() {
  // Asking for the shared delegate here builds it first if needed. The area keeps a reference into
  // it, which stays valid because neither object is deleted.
  static auto* area = new MacPushArea(MacPushNotificationDelegate::shared().environment());
  return *area;
}

void MacPush::startDeliveredCleanup() { area().startDeliveredCleanup(); }

std::string MacPush::openLine(bool accepted) {
  return std::string("VORLA_PUSH_OPEN ") + (accepted ? "accepted" : "refused");
}

void MacPush::didRegister(const std::string& deviceToken) {
  // Only the event is logged; the token stays out of the log line.
  pushLogger().notice("VORLA_PUSH_REGISTERED");
  PushTokenBridgeImpl::shared()->receiveToken(deviceToken);
}

void MacPush::didFailToRegister() {
  pushLogger().notice("VORLA_PUSH_REGISTRATION_FAILED");
  // Ends the waiting requests without a token; an endpoint already known to the bridge is left as
  // it is.
  PushTokenBridgeImpl::shared()->resumeWaiting(std::nullopt);
}

}  // namespace vorla::app
