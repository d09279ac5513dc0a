/*
 * Serves one D-Bus object from an event loop thread while a test changes its state from another
 * thread; the mutex guards the flag they share. The constructor registers the method and the
 * signal before the loop starts, and the destructor stops the loop before the members go.
 */
#include "testing/sessionbus/fake_screen_saver.hpp"

#include <sdbus-c++/sdbus-c++.h>

namespace vorla::localservices {

namespace {
constexpr const char* kName = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
}  // namespace

FakeScreenSaver::FakeScreenSaver(const std::string& address)
    : connection_(sdbus::createSessionBusConnectionWithAddress(address)) {
  connection_->requestName(kName);
  object_ = sdbus::createObject(*connection_, kPath);
  object_->registerMethod("GetActive").onInterface(kInterface).implementedAs([this] {
    std::lock_guard lock(mutex_);
    return active_;
  });
  object_->registerSignal("ActiveChanged").onInterface(kInterface).withParameters<bool>();
  object_->finishRegistration();
  connection_->enterEventLoopAsync();
}

FakeScreenSaver::~FakeScreenSaver() { connection_->leaveEventLoop(); }

void FakeScreenSaver::setActive(bool active) {
  {
    std::lock_guard lock(mutex_);
    active_ = active;
  }
  // Sent after the lock is released, so a GetActive call never waits for it. It goes out even when
  // the value has not changed.
  object_->emitSignal("ActiveChanged").onInterface(kInterface).withArguments(active);
}

}  // namespace vorla::localservices
