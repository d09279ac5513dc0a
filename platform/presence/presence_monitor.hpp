#pragma once
// The user's presence as the desktop reports it, delivered on the main thread:
// - logind (system bus, "org.freedesktop.login1"): the manager's PrepareForSleep (true: the
//   system is about to sleep, false: it woke), and the caller's own login session's Active
//   (false: another session took the seat) and LockedHint (the screen is locked);
// - the screen saver (session bus, "org.freedesktop.ScreenSaver"): ActiveChanged (true: the
//   screens are blanked).
// Signals are taken only from the connection that owns each service's name when the monitor
// starts, and a session property reports only when its value changes. A bus or service that is
// not there leaves its events out; nothing is retried.

#include <functional>
#include <memory>

namespace platform {

enum class PresenceEvent {
  willSleep,
  didWake,
  screensDidSleep,
  screensDidWake,
  sessionResignedActive,
  sessionBecameActive,
  screenLocked,
  screenUnlocked,
};

const char* presenceEventName(PresenceEvent event);

class PresenceMonitor {
 public:
  using Handler = std::function<void(PresenceEvent)>;

  // Connects to both buses and starts listening; `handler` runs on the main dispatcher, never
  // after the monitor is gone. Blocks briefly on the buses (name owners, the session's path and
  // its first property values).
  explicit PresenceMonitor(Handler handler);
  // Ends the subscriptions; call on the thread that made it (never from the bus's threads).
  ~PresenceMonitor();
  PresenceMonitor(const PresenceMonitor&) = delete;
  PresenceMonitor& operator=(const PresenceMonitor&) = delete;

  // Which sources are being followed.
  bool followsSleep() const;
  bool followsSession() const;
  bool followsScreenSaver() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
