/*
 * Answers push queries by forwarding them to a bridge held in one process-wide slot, and gives
 * neutral defaults while the slot is empty. Calls that the bridge answers through a completion are
 * turned into blocking ones by awaitCompletion. The bridge's texts are mapped to enum values here,
 * with unknown texts falling back to a default.
 */
#include "shared/desktop/push_token_service.hpp"

#include <atomic>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/process_static.hpp"

namespace vorla::desktop {

namespace {

// Read from any task while the user interface may still be registering: an atomic slot.
platform::SharedCell<PushTokenBridge>& slot() {
  static platform::ProcessStatic<platform::SharedCell<PushTokenBridge>> bridge;
  return *bridge;
}

// Waits for the one value `call` hands to its completion.
template <class T>
T awaitCompletion(const std::function<void(std::function<void(T)>)>& call) {
  // The closure takes the deferred and the flag by capture, not by reference to this frame, since
  // the completion may run after a cancelled wait has left it.
  platform::CompletableDeferred<T> deferred;
  auto resumed = std::make_shared<std::atomic<bool>>(false);
  call([deferred, resumed](T value) mutable {
    // The flag is shared by all copies of the closure, and exchange lets just one caller through
    // even when two threads complete at the same moment.
    if (resumed->exchange(true)) throw platform::IllegalStateError("Already resumed");
    deferred.complete(std::move(value));
  });
  return deferred.await();
}

// A separate overload because a completion without a value cannot be written as a function taking
// a void parameter.
void awaitCompletion(const std::function<void(std::function<void()>)>& call) {
  platform::CompletableDeferred<void> deferred;
  auto resumed = std::make_shared<std::atomic<bool>>(false);
  call([deferred, resumed]() mutable {
    if (resumed->exchange(true)) throw platform::IllegalStateError("Already resumed");
    deferred.complete();
  });
  deferred.await();
}

}  // namespace

std::shared_ptr<PushTokenBridge> PushTokenService::bridge() { return slot().load(); }

void PushTokenService::setBridge(std::shared_ptr<PushTokenBridge> bridge) { slot().store(std::move(bridge)); }

std::optional<services::ApnsEnvironment> PushTokenService::apnsEnvironment() {
  auto bridge = slot().load();
  if (!bridge) return std::nullopt;
  auto text = bridge->getApnsEnvironment();
  // The match is exact; another text, or none, leaves the environment unknown.
  if (text == "SANDBOX") return services::ApnsEnvironment::SANDBOX;
  if (text == "PRODUCTION") return services::ApnsEnvironment::PRODUCTION;
  return std::nullopt;
}

std::optional<services::PushPlatform> PushTokenService::platform() {
  // The platform is reported only while a bridge is present, so an empty slot does not look like a
  // device that can receive pushes.
  if (!slot().load()) return std::nullopt;
  return services::PushPlatform::MACOS;
}

std::optional<std::string> PushTokenService::currentToken() {
  // The local pointer keeps this bridge alive through the wait, even if setBridge replaces it
  // meanwhile.
  auto bridge = slot().load();
  if (!bridge) return std::nullopt;
  return awaitCompletion<std::optional<std::string>>(
      [&](auto completion) { bridge->getCurrentToken(std::move(completion)); });
}

void PushTokenService::deleteToken() {
  auto bridge = slot().load();
  if (!bridge) return;
  awaitCompletion([&](std::function<void()> completion) { bridge->deleteToken(std::move(completion)); });
}

void PushTokenService::onTokenRefresh(std::function<void(const std::string&)> callback) {
  // With an empty slot the callback is dropped, and setBridge does not hand it over later, so the
  // bridge has to be set before this call.
  if (auto bridge = slot().load()) bridge->onTokenRefresh(std::move(callback));
}

void PushTokenService::openNotificationSettings() {
  if (auto bridge = slot().load()) bridge->openNotificationSettings();
}

services::PushPermissionStatus PushTokenService::permissionStatus() {
  auto bridge = slot().load();
  if (!bridge) return services::PushPermissionStatus::NOT_DETERMINED;
  auto text = awaitCompletion<std::string>(
      [&](auto completion) { bridge->getPermissionStatus(std::move(completion)); });
  // Compared case-sensitively: "granted" maps to GRANTED, while "Granted" would count as
  // undecided.
  if (text == "granted") return services::PushPermissionStatus::GRANTED;
  if (text == "denied") return services::PushPermissionStatus::DENIED;
  return services::PushPermissionStatus::NOT_DETERMINED;
}

std::optional<std::string> PushTokenService::requestPermissionAndGetToken() {
  auto bridge = slot().load();
  if (!bridge) return std::nullopt;
  return awaitCompletion<std::optional<std::string>>(
      [&](auto completion) { bridge->requestPermissionAndGetToken(std::move(completion)); });
}

}  // namespace vorla::desktop
