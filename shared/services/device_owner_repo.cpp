/*
 * Tests for a device lock first and prompts only when one exists, returning the prompt's decision
 * unchanged.
 */
#include "shared/services/device_owner_repo.hpp"

namespace vorla::services {

model::DeviceOwnerDecision DeviceOwnerRepo::check(const std::string& reason) {
  if (authenticator_->availability() == DeviceOwnerAvailability::NO_DEVICE_LOCK) {
    return model::device_owner::NoDeviceLock{};
  }
  return authenticator_->authenticate(reason);
}

}  // namespace vorla::services
