#pragma once
// A message bus daemon of one's own, for tests: dbus-daemon started in a fresh private folder
// with a policy that lets every connection own any name and call anything, its address put in
// DBUS_SYSTEM_BUS_ADDRESS (or DBUS_SESSION_BUS_ADDRESS) for as long as it runs, so that
// DBusConnection::system() (or session()) and stand-in services meet on it instead of the
// machine's bus.

#include <string>
#include <sys/types.h>

namespace platform {

class PrivateBusDaemon {
 public:
  // Stops the daemon, removes its folder and puts the variable's earlier value back.
  ~PrivateBusDaemon();
  PrivateBusDaemon(const PrivateBusDaemon&) = delete;
  PrivateBusDaemon& operator=(const PrivateBusDaemon&) = delete;

  const std::string& address() const { return address_; }

 protected:
  // IoError when the daemon cannot be started or does not say where it listens.
  explicit PrivateBusDaemon(const char* addressVariable);

 private:
  const char* variable_;
  std::string folder_;
  std::string address_;
  pid_t pid_ = -1;
  bool hadAddress_ = false;
  std::string previousAddress_;
};

// The system bus's stand-in (DBUS_SYSTEM_BUS_ADDRESS).
class PrivateSystemBus : public PrivateBusDaemon {
 public:
  PrivateSystemBus() : PrivateBusDaemon("DBUS_SYSTEM_BUS_ADDRESS") {}
};

// The session bus's stand-in (DBUS_SESSION_BUS_ADDRESS), for DBusConnection::session().
class PrivateSessionBus : public PrivateBusDaemon {
 public:
  PrivateSessionBus() : PrivateBusDaemon("DBUS_SESSION_BUS_ADDRESS") {}
};

}  // namespace platform
