/*
 * Hands out one process-wide authenticator, created on the first call and shared by its holders.
 */
#include "shared/services/device_owner.hpp"

namespace vorla::services {

const std::shared_ptr<UnavailableDeviceOwnerAuthenticator>& UnavailableDeviceOwnerAuthenticator::shared() {
  static const auto instance = std::make_shared<UnavailableDeviceOwnerAuthenticator>();
  return instance;
}

}  // namespace vorla::services
