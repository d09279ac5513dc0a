#pragma once
// The shared core's device-owner authenticator over the platform's prompt bridge: the lock
// test answers availability, and one prompt answers authenticate.

#include <memory>
#include <string>

#include "shared/desktop/device_owner_prompt.hpp"
#include "shared/services/device_owner.hpp"

namespace vorla::services {

class AppleDeviceOwnerAuthenticator final : public IDeviceOwnerAuthenticator {
 public:
  explicit AppleDeviceOwnerAuthenticator(std::shared_ptr<desktop::IDeviceOwnerPromptBridge> bridge);

  // AVAILABLE when the bridge reports a lock, NO_DEVICE_LOCK otherwise.
  DeviceOwnerAvailability availability() override;
  // Waits for the prompt's answer. Cancelling the caller ends only the wait (CancellationError):
  // the prompt stays until the person answers it, and that answer is dropped.
  model::DeviceOwnerDecision authenticate(const std::string& reason) override;

 private:
  std::shared_ptr<desktop::IDeviceOwnerPromptBridge> bridge_;
};

}  // namespace vorla::services
