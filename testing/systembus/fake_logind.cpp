/*
 * Puts two objects on one bus connection: a manager that answers calls and sends the sleep signal,
 * and a session whose properties are read from two fields. The event loop's thread answers the bus
 * while the tests call the setters, so the mutex guards both fields.
 */
#include "testing/systembus/fake_logind.hpp"

#include <sdbus-c++/sdbus-c++.h>

namespace vorla::localservices {

namespace {
constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindManagerPath = "/org/freedesktop/login1";
constexpr const char* kLogindManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
}  // namespace

FakeLogind::FakeLogind() : connection_(sdbus::createSystemBusConnection(kLogindName)) {
  manager_ = sdbus::createObject(*connection_, kLogindManagerPath);
  manager_->registerMethod("GetSession").onInterface(kLogindManagerInterface).implementedAs([](const std::string&) {
    return sdbus::ObjectPath(kSessionPath);
  });
  manager_->registerSignal("PrepareForSleep").onInterface(kLogindManagerInterface).withParameters<bool>();
  manager_->finishRegistration();
  session_ = sdbus::createObject(*connection_, kSessionPath);
  session_->registerProperty("Active").onInterface(kSessionInterface).withGetter([this] {
    std::lock_guard lock(mutex_);
    return active_;
  });
  session_->registerProperty("LockedHint").onInterface(kSessionInterface).withGetter([this] {
    std::lock_guard lock(mutex_);
    return locked_;
  });
  session_->finishRegistration();
  // Started last, so the loop's thread finds both objects fully registered.
  connection_->enterEventLoopAsync();
}

// The loop must stop first: its getters use the mutex and the fields, which are destroyed before
// the connection.
FakeLogind::~FakeLogind() { connection_->leaveEventLoop(); }

void FakeLogind::sendPrepareForSleep(bool sleeping) {
  manager_->emitSignal("PrepareForSleep").onInterface(kLogindManagerInterface).withArguments(sleeping);
}

void FakeLogind::setActive(bool active) {
  {
    std::lock_guard lock(mutex_);
    active_ = active;
  }
  // Sent after the lock is released, because building the signal reads the property through its
  // getter, which takes the same non-recursive mutex.
  session_->emitPropertiesChangedSignal(kSessionInterface, {"Active"});
}

void FakeLogind::setLockedHint(bool locked) {
  {
    std::lock_guard lock(mutex_);
    locked_ = locked;
  }
  session_->emitPropertiesChangedSignal(kSessionInterface, {"LockedHint"});
}

}  // namespace vorla::localservices
