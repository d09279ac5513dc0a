#include "platform/notifications/desktop_notifications.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace platform {

namespace {

constexpr std::uint8_t kLowUrgency = 0;

}  // namespace

DesktopNotifications::DesktopNotifications(std::shared_ptr<DBusConnection> bus, Options options)
    : bus_(std::move(bus)), options_(std::move(options)), handler_(std::make_shared<ActionHandler>()) {
  // The well-known name as the sender: the bus matches its current owner only.
  closedSignals_ = bus_->subscribe({kNotificationsName, kNotificationsPath, kNotificationsInterface, "NotificationClosed"},
                                   [this](const DBusSignal& signal) {
                                     if (signal.arguments.empty()) return;
                                     try {
                                       closed(signal.arguments[0].asUInt32());
                                     } catch (const DBusError&) {
                                     }
                                   });
  actionSignals_ = bus_->subscribe({kNotificationsName, kNotificationsPath, kNotificationsInterface, "ActionInvoked"},
                                   [this](const DBusSignal& signal) {
                                     if (signal.arguments.size() < 2) return;
                                     try {
                                       actionInvoked(signal.arguments[0].asUInt32(), signal.arguments[1].asString());
                                     } catch (const DBusError&) {
                                     }
                                   });
}

DesktopNotifications::~DesktopNotifications() {
  closedSignals_.cancel();
  actionSignals_.cancel();
}

void DesktopNotifications::post(NotificationPost post, std::function<void(std::optional<std::uint32_t>)> onPosted) {
  std::vector<std::pair<std::string, DBusValue>> hints;
  hints.emplace_back("desktop-entry", DBusValue::string(options_.desktopEntry));
  if (post.listOnly) {
    hints.emplace_back("urgency", DBusValue::byte(kLowUrgency));
    hints.emplace_back("suppress-sound", DBusValue::boolean(true));
  }
  DBusMethodCall call{kNotificationsName,
                      kNotificationsPath,
                      kNotificationsInterface,
                      "Notify",
                      {DBusValue::string(options_.appName), DBusValue::uint32(0), DBusValue::string(""),
                       DBusValue::string(post.title), DBusValue::string(post.body),
                       DBusValue::array("s", {DBusValue::string(kDefaultAction), DBusValue::string(post.title)}),
                       DBusValue::variantDict(std::move(hints)), DBusValue::int32(-1)}};
  auto payload = std::make_shared<Json>(std::move(post.payload));
  auto answered = [this, payload, onPosted = std::move(onPosted)](DBusReply reply) {
    std::optional<std::uint32_t> id;
    if (reply.isSuccess() && !reply.getOrThrow().empty()) {
      try {
        id = reply.getOrThrow()[0].asUInt32();
      } catch (const DBusError&) {
      }
    }
    // The server answers before it can signal the notification's close (one sender, in order).
    if (id) {
      std::lock_guard lock(mutex_);
      delivered_.push_back({*id, *payload});
    }
    if (onPosted) onPosted(id);
  };
  try {
    bus_->callAsync(call, kDefaultDBusTimeout, std::move(answered));
  } catch (const DBusError&) {
    // No server, no bus: nothing was delivered.
  }
}

void DesktopNotifications::close(const std::vector<std::uint32_t>& ids) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(delivered_, [&](const DeliveredNotification& n) {
      return std::find(ids.begin(), ids.end(), n.id) != ids.end();
    });
  }
  for (const auto id : ids) {
    try {
      bus_->callAsync({kNotificationsName, kNotificationsPath, kNotificationsInterface, "CloseNotification",
                       {DBusValue::uint32(id)}},
                      kDefaultDBusTimeout, [](DBusReply) {});
    } catch (const DBusError&) {
    }
  }
}

void DesktopNotifications::closeAll() {
  std::vector<std::uint32_t> ids;
  for (const auto& n : delivered()) ids.push_back(n.id);
  close(ids);
}

std::vector<DeliveredNotification> DesktopNotifications::delivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

void DesktopNotifications::setActionHandler(ActionHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::make_shared<ActionHandler>(std::move(handler));
}

void DesktopNotifications::closed(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(delivered_, [id](const DeliveredNotification& n) { return n.id == id; });
}

void DesktopNotifications::actionInvoked(std::uint32_t id, const std::string& action) {
  std::optional<DeliveredNotification> ours;
  std::shared_ptr<ActionHandler> handler;
  {
    std::lock_guard lock(mutex_);
    for (const auto& n : delivered_) {
      if (n.id == id) ours = n;
    }
    handler = handler_;
  }
  if (ours && handler && *handler) (*handler)(*ours, action);
}

void LauncherBadge::setCount(std::int64_t count) {
  std::vector<std::pair<std::string, DBusValue>> properties;
  properties.emplace_back("count", DBusValue::int64(std::max<std::int64_t>(count, 0)));
  properties.emplace_back("count-visible", DBusValue::boolean(count > 0));
  try {
    bus_->emitSignal(kPath, kInterface, "Update",
                     {DBusValue::string(appUri_), DBusValue::variantDict(std::move(properties))});
  } catch (const DBusError&) {
  }
}

}  // namespace platform
