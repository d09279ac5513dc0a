/*
 * Adapts a callback-style prompt bridge to a blocking call: `authenticate` starts the prompt, then
 * waits on a deferred that the bridge's callback completes.
 */
#include "shared/services/apple_device_owner_authenticator.hpp"

#include "platform/async/completable_deferred.hpp"

namespace vorla::services {

AppleDeviceOwnerAuthenticator::AppleDeviceOwnerAuthenticator(std::shared_ptr<desktop::IDeviceOwnerPromptBridge> bridge)
    : bridge_(std::move(bridge)) {}

DeviceOwnerAvailability AppleDeviceOwnerAuthenticator::availability() {
  return bridge_->hasDeviceLock() ? DeviceOwnerAvailability::AVAILABLE : DeviceOwnerAvailability::NO_DEVICE_LOCK;
}

model::DeviceOwnerDecision AppleDeviceOwnerAuthenticator::authenticate(const std::string& reason) {
  // The callback captures this by value, because the prompt can outlive a cancelled wait and a
  // reference to this frame would then dangle.
  platform::CompletableDeferred<model::DeviceOwnerDecision> answer;
  // A completion after the caller stopped waiting settles nobody's wait: it is dropped.
  bridge_->authenticate(reason, [answer](model::DeviceOwnerDecision result) mutable { answer.complete(result); });
  return answer.await();
}

}  // namespace vorla::services
