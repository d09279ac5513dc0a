#include "shared/services/apple_device_owner_authenticator.hpp"

#include "platform/async/completable_deferred.hpp"

namespace vorla::services {

AppleDeviceOwnerAuthenticator::AppleDeviceOwnerAuthenticator(std::shared_ptr<desktop::IDeviceOwnerPromptBridge> bridge)
    : bridge_(std::move(bridge)) {}

DeviceOwnerAvailability AppleDeviceOwnerAuthenticator::availability() {
  return bridge_->hasDeviceLock() ? DeviceOwnerAvailability::AVAILABLE : DeviceOwnerAvailability::NO_DEVICE_LOCK;
}

DeviceOwnerResult AppleDeviceOwnerAuthenticator::authenticate(const std::string& reason) {
  platform::CompletableDeferred<desktop::DeviceOwnerPromptResult> answer;
  // A completion after the caller stopped waiting settles nobody's wait: it is dropped.
  bridge_->authenticate(reason, [answer](desktop::DeviceOwnerPromptResult result) mutable { answer.complete(result); });
  switch (answer.await()) {
    case desktop::DeviceOwnerPromptResult::CONFIRMED: return device_owner_result::Confirmed{};
    case desktop::DeviceOwnerPromptResult::CANCELLED: return device_owner_result::Cancelled{};
    case desktop::DeviceOwnerPromptResult::NO_DEVICE_LOCK: return device_owner_result::NoDeviceLock{};
    case desktop::DeviceOwnerPromptResult::FAILED: break;
  }
  return device_owner_result::Failed{};
}

}  // namespace vorla::services
