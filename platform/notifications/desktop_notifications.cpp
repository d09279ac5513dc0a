#include "platform/notifications/desktop_notifications.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace platform {

namespace {

constexpr std::uint8_t kLowUrgency = 0;

}  // namespace

struct DesktopNotifications::State {
  std::mutex mutex;
  std::vector<DeliveredNotification> delivered;  // under mutex
  std::shared_ptr<ActionHandler> handler;        // under mutex
  // Held by an answer while it runs, `onPosted` included, and by the destructor while it closes
  // the centre: an answer either finishes before the destructor returns or finds it closed.
  // `onPosted` may call into the centre, which takes `mutex`, never this one.
  std::mutex answering;
  bool isClosed = false;  // under answering

  void add(DeliveredNotification notification) {
    std::lock_guard lock(mutex);
    delivered.push_back(std::move(notification));
  }

  void forget(const std::vector<std::uint32_t>& ids) {
    std::lock_guard lock(mutex);
    std::erase_if(delivered, [&](const DeliveredNotification& n) {
      return std::find(ids.begin(), ids.end(), n.id) != ids.end();
    });
  }

  void actionInvoked(std::uint32_t id, const std::string& action) {
    std::optional<DeliveredNotification> ours;
    std::shared_ptr<ActionHandler> current;
    {
      std::lock_guard lock(mutex);
      for (const auto& n : delivered) {
        if (n.id == id) ours = n;
      }
      current = handler;
    }
    if (ours && current && *current) (*current)(*ours, action);
  }
};

DesktopNotifications::DesktopNotifications(std::shared_ptr<DBusConnection> bus, Options options)
    : bus_(std::move(bus)), options_(std::move(options)), state_(std::make_shared<State>()) {
  state_->handler = std::make_shared<ActionHandler>();
  // The well-known name as the sender: the bus matches its current owner only. The destructor
  // cancels both before the state goes, and a cancel waits for a running handler.
  const std::weak_ptr<State> weak = state_;
  closedSignals_ = bus_->subscribe({kNotificationsName, kNotificationsPath, kNotificationsInterface, "NotificationClosed"},
                                   [weak](const DBusSignal& signal) {
                                     const auto state = weak.lock();
                                     if (!state || signal.arguments.empty()) return;
                                     try {
                                       state->forget({signal.arguments[0].asUInt32()});
                                     } catch (const DBusError&) {
                                     }
                                   });
  actionSignals_ = bus_->subscribe({kNotificationsName, kNotificationsPath, kNotificationsInterface, "ActionInvoked"},
                                   [weak](const DBusSignal& signal) {
                                     const auto state = weak.lock();
                                     if (!state || signal.arguments.size() < 2) return;
                                     try {
                                       state->actionInvoked(signal.arguments[0].asUInt32(), signal.arguments[1].asString());
                                     } catch (const DBusError&) {
                                     }
                                   });
}

DesktopNotifications::~DesktopNotifications() {
  closedSignals_.cancel();
  actionSignals_.cancel();
  {
    std::lock_guard lock(state_->answering);
    state_->isClosed = true;
  }
  // An answer still on its way may hold the state a moment longer: what the caller handed over
  // (the action handler and what it captured) ends here, on the caller's thread.
  std::shared_ptr<ActionHandler> handler;
  {
    std::lock_guard lock(state_->mutex);
    handler = std::move(state_->handler);
    state_->delivered.clear();
  }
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
  auto answered = [weak = std::weak_ptr<State>(state_), payload, onPosted = std::move(onPosted)](DBusReply reply) {
    const auto state = weak.lock();
    if (!state) return;
    std::lock_guard answering(state->answering);
    if (state->isClosed) return;
    std::optional<std::uint32_t> id;
    if (reply.isSuccess() && !reply.getOrThrow().empty()) {
      try {
        id = reply.getOrThrow()[0].asUInt32();
      } catch (const DBusError&) {
      }
    }
    // The server answers before it can signal the notification's close (one sender, in order).
    if (id) state->add({*id, *payload});
    if (onPosted) onPosted(id);
  };
  try {
    bus_->callAsync(call, kDefaultDBusTimeout, std::move(answered));
  } catch (const DBusError&) {
    // No server, no bus: nothing was delivered.
  }
}

void DesktopNotifications::close(const std::vector<std::uint32_t>& ids) {
  state_->forget(ids);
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
  std::lock_guard lock(state_->mutex);
  return state_->delivered;
}

void DesktopNotifications::setActionHandler(ActionHandler handler) {
  auto replaced = std::make_shared<ActionHandler>(std::move(handler));
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(replaced);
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
