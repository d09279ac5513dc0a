#pragma once
// A message bus daemon of one's own, for tests: dbus-daemon started in a fresh private folder
// with a policy that lets every connection own any name and call anything, its address put in
// DBUS_SYSTEM_BUS_ADDRESS for as long as it runs, so that DBusConnection::system() and stand-in
// services meet on it instead of the machine's system bus.

#include <string>
#include <sys/types.h>

namespace platform {

class PrivateSystemBus {
 public:
  // IoError when the daemon cannot be started or does not say where it listens.
  PrivateSystemBus();
  // Stops the daemon, removes its folder and puts the earlier DBUS_SYSTEM_BUS_ADDRESS back.
  ~PrivateSystemBus();
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  std::string folder_;
  std::string address_;
  pid_t pid_ = -1;
  bool hadAddress_ = false;
  std::string previousAddress_;
};

}  // namespace platform
