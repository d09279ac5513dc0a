/*
 * Turns D-Bus signals from logind and the screen saver into presence events and runs the handler
 * for them on the main dispatcher. The constructor blocks while it looks up the services and
 * subscribes; after that, signals arrive on the buses' threads, become events there and are queued
 * for the main thread. What those callbacks need sits in one shared state that they hold weakly,
 * with a flag the destructor clears, so an event still queued by then is dropped. A source that
 * cannot be set up is left out without an error to the caller.
 */
#include "platform/presence/presence_monitor.hpp"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/dbus/dbus_connection.hpp"
#include "platform/log/system_log.hpp"

namespace platform {

namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kLogindSession = "org.freedesktop.login1.Session";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kScreenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";
// The lookups at the start must not hold the application's start for long.
constexpr DBusTimeout kLookupTimeout = std::chrono::milliseconds(2'000);

const SystemLogger& presenceLogger() {
  static const SystemLogger logger{"ai.vorlaapp.vorla.macos", "Lifecycle"};
  return logger;
}

}  // namespace

const char* presenceEventName(PresenceEvent event) {
  switch (event) {
    case PresenceEvent::willSleep: return "willSleep";
    case PresenceEvent::didWake: return "didWake";
    case PresenceEvent::screensDidSleep: return "screensDidSleep";
    case PresenceEvent::screensDidWake: return "screensDidWake";
    case PresenceEvent::sessionResignedActive: return "sessionResignedActive";
    case PresenceEvent::sessionBecameActive: return "sessionBecameActive";
    case PresenceEvent::screenLocked: return "screenLocked";
    case PresenceEvent::screenUnlocked: return "screenUnlocked";
  }
  return "unknown";
}

// Must be owned by a shared_ptr before a follow method or deliver runs: weak_from_this gives an
// empty pointer otherwise, and the callbacks would do nothing.
struct PresenceMonitor::State : std::enable_shared_from_this<State> {
  Handler handler;
  std::shared_ptr<MainDispatcher> main;
  std::atomic<bool> alive{true};
  std::shared_ptr<DBusConnection> system;
  std::shared_ptr<DBusConnection> session;
  DBusSubscription sleep;
  DBusSubscription sessionProperties;
  DBusSubscription screenSaver;
  // The session's last known values, touched only on the system bus's thread after the start.
  std::mutex mutex;
  // Empty means not known yet and differs from both true and false, so the first value a signal
  // brings is then reported even if nothing is known to have changed.
  std::optional<bool> active;
  std::optional<bool> locked;

  // From a bus thread: hands the event to the main thread while the monitor lives.
  void deliver(PresenceEvent event) {
    if (!alive.load() || !main) return;
    std::weak_ptr<State> weak = weak_from_this();
    main->dispatch([weak, event] {
      auto self = weak.lock();
      // Checked again on the main thread: the monitor may have gone after the event was queued,
      // while another holder still keeps the state alive for a moment.
      if (!self || !self->alive.load()) return;
      self->handler(event);
    });
  }

  void followLogind() {
    try {
      system = DBusConnection::system();
    } catch (const std::exception&) {
      return;
    }
    std::string owner;
    try {
      owner = system->nameOwner(kLogindName, kLookupTimeout);
    } catch (const std::exception&) {
      return;
    }
    std::weak_ptr<State> weak = weak_from_this();
    sleep = system->subscribe(DBusSignalMatch{owner, kLogindPath, kLogindManager, "PrepareForSleep"},
                              [weak](const DBusSignal& signal) {
                                auto self = weak.lock();
                                if (!self || signal.arguments.empty()) return;
                                try {
                                  self->deliver(signal.arguments[0].asBool() ? PresenceEvent::willSleep
                                                                             : PresenceEvent::didWake);
                                } catch (const std::exception&) {
                                }
                              });
    std::string path;
    try {
      // "auto": the login session of this process (or of its user's display).
      const auto reply = system->call(
          DBusMethodCall{owner, kLogindPath, kLogindManager, "GetSession", {DBusValue::string("auto")}}, kLookupTimeout);
      if (!reply.empty()) path = reply[0].asString();
    } catch (const std::exception& error) {
      presenceLogger().debug(std::string("No login session to follow: ") + error.what());
    }
    if (path.empty()) return;
    // Subscribed before the values are read, so a change between the two steps is not missed.
    sessionProperties = system->subscribe(DBusSignalMatch{owner, path, kProperties, "PropertiesChanged"},
                                          [weak](const DBusSignal& signal) {
                                            if (auto self = weak.lock()) self->sessionChanged(signal);
                                          });
    try {
      // Both are read before either is stored: if one read fails, both stay as they were. The lock
      // is taken only afterwards, so a signal's handler need not wait for these blocking calls.
      const bool isActive = system->getProperty(owner, path, kLogindSession, "Active", kLookupTimeout).asBool();
      const bool isLocked = system->getProperty(owner, path, kLogindSession, "LockedHint", kLookupTimeout).asBool();
      std::lock_guard lock(mutex);
      // A value already set came from a signal during the start and is kept, as the reply may be
      // older.
      if (!active) active = isActive;
      if (!locked) locked = isLocked;
    } catch (const std::exception&) {
    }
  }

  void sessionChanged(const DBusSignal& signal) {
    if (signal.arguments.size() < 2) return;
    try {
      // The same signal serves every interface at the object's path; only the session's own
      // properties count.
      if (signal.arguments[0].asString() != kLogindSession) return;
      const DBusValue& changed = signal.arguments[1];
      // Collected under the lock and delivered after it, so the mutex is not held while the
      // dispatcher is called.
      std::vector<PresenceEvent> events;
      {
        std::lock_guard lock(mutex);
        if (const DBusValue* value = changed.find("Active")) {
          const bool now = value->unwrapped().asBool();
          // With `active` true, a signal with Active false gives sessionResignedActive and stores
          // false; the same signal again compares equal and gives nothing.
          if (active != now) events.push_back(now ? PresenceEvent::sessionBecameActive : PresenceEvent::sessionResignedActive);
          active = now;
        }
        if (const DBusValue* value = changed.find("LockedHint")) {
          const bool now = value->unwrapped().asBool();
          if (locked != now) events.push_back(now ? PresenceEvent::screenLocked : PresenceEvent::screenUnlocked);
          locked = now;
        }
      }
      for (auto event : events) deliver(event);
    } catch (const std::exception&) {
    }
  }

  void followScreenSaver() {
    try {
      session = DBusConnection::session();
    } catch (const std::exception&) {
      return;
    }
    std::string owner;
    try {
      owner = session->nameOwner(kScreenSaverName, kLookupTimeout);
    } catch (const std::exception&) {
      return;
    }
    std::weak_ptr<State> weak = weak_from_this();
    // No last value is kept here, unlike for the session, so a repeated ActiveChanged(true) is
    // reported each time.
    screenSaver = session->subscribe(DBusSignalMatch{owner, kScreenSaverPath, kScreenSaverInterface, "ActiveChanged"},
                                     [weak](const DBusSignal& signal) {
                                       auto self = weak.lock();
                                       if (!self || signal.arguments.empty()) return;
                                       try {
                                         self->deliver(signal.arguments[0].asBool() ? PresenceEvent::screensDidSleep
                                                                                    : PresenceEvent::screensDidWake);
                                       } catch (const std::exception&) {
                                       }
                                     });
  }
};

PresenceMonitor::PresenceMonitor(Handler handler) : state_(std::make_shared<State>()) {
  // Handler and dispatcher are set before anything is subscribed, because a signal can reach
  // deliver on a bus thread at once, and both are read without a lock.
  state_->handler = std::move(handler);
  state_->main = Dispatchers::main();
  state_->followLogind();
  state_->followScreenSaver();
}

PresenceMonitor::~PresenceMonitor() {
  // Cleared first, so a signal that comes in while the subscriptions are being cancelled is
  // dropped in deliver or on the main thread.
  state_->alive.store(false);
  state_->sleep.cancel();
  state_->sessionProperties.cancel();
  state_->screenSaver.cancel();
}

bool PresenceMonitor::followsSleep() const { return state_->sleep.isActive(); }
bool PresenceMonitor::followsSession() const { return state_->sessionProperties.isActive(); }
bool PresenceMonitor::followsScreenSaver() const { return state_->screenSaver.isActive(); }

}  // namespace platform
