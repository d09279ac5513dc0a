#pragma once
// A screen saver with the freedesktop names on a (private) session bus: owns
// "org.freedesktop.ScreenSaver", answers GetActive and sends ActiveChanged when a test sets it.

#include <memory>
#include <mutex>
#include <string>

namespace sdbus {
class IConnection;
class IObject;
}  // namespace sdbus

namespace vorla::localservices {

class FakeScreenSaver {
 public:
  explicit FakeScreenSaver(const std::string& address);
  ~FakeScreenSaver();
  FakeScreenSaver(const FakeScreenSaver&) = delete;
  FakeScreenSaver& operator=(const FakeScreenSaver&) = delete;

  // Sends ActiveChanged(active).
  void setActive(bool active);

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> object_;
  std::mutex mutex_;
  bool active_ = false;
};

}  // namespace vorla::localservices
