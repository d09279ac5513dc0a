#pragma once
// A login manager with logind's names on a (private) system bus: the manager's GetSession
// answers one session's path for any name ("auto" included), the manager sends PrepareForSleep
// when a test asks, and the session's Active and LockedHint change (with PropertiesChanged) when
// a test sets them.

#include <memory>
#include <mutex>
#include <string>

namespace sdbus {
class IConnection;
class IObject;
}  // namespace sdbus

namespace vorla::localservices {

class FakeLogind {
 public:
  static constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_31";

  // Owns "org.freedesktop.login1" on the system bus ($DBUS_SYSTEM_BUS_ADDRESS).
  FakeLogind();
  ~FakeLogind();
  FakeLogind(const FakeLogind&) = delete;
  FakeLogind& operator=(const FakeLogind&) = delete;

  void sendPrepareForSleep(bool sleeping);
  // Each sends PropertiesChanged for the session with the one value.
  void setActive(bool active);
  void setLockedHint(bool locked);

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> manager_;
  std::unique_ptr<sdbus::IObject> session_;
  mutable std::mutex mutex_;
  bool active_ = true;
  bool locked_ = false;
};

}  // namespace vorla::localservices
