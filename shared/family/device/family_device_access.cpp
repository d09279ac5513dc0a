/*
 * Zeroes a lent seed when its lending scope ends, and matches the device a backend read was served
 * for against the local identity, with a mismatch raised as an exception.
 */
#include "shared/family/device/family_device_access.hpp"

#include <sodium.h>

#include "platform/core/errors.hpp"

namespace vorla::family {

SeedWipe::~SeedWipe() {
  // sodium_memzero is not optimised away, as a plain memset on a dying buffer may be.
  if (!identity_.seed.empty()) sodium_memzero(identity_.seed.data(), identity_.seed.size());
}

bool ServingDevice::serves(const std::string& account, const std::string& keyId, const std::string& space) const {
  return accountId == account && deviceKeyId == keyId && (!personalSpaceId || *personalSpaceId == space);
}

void ServingDevice::requireServes(const FamilyDeviceIdentity& device) const {
  if (!serves(device.accountId, device.keyId, device.personalSpaceId)) {
    throw platform::IllegalStateError("History was served for another device");
  }
}

std::size_t ServingDevice::hashCode() const noexcept {
  const std::hash<std::string> text;
  const std::size_t space = personalSpaceId ? text(*personalSpaceId) : 0;
  return 31 * (31 * text(accountId) + text(deviceKeyId)) + space;
}

}  // namespace vorla::family
