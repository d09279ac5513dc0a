#pragma once
// Opens the space content key that a space-key envelope seals for this device, after checking
// that the envelope, the lent device identity, the signed-in account and the request agree.
// Keeps nothing between calls; the key returned belongs to the caller, who wipes it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/space/space_record_backend.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {

// Blocks; the account signed in now, or none.
using CurrentAccountQuery = std::function<std::optional<std::string>()>;

class DeviceSpaceKeys {
 public:
  DeviceSpaceKeys(std::shared_ptr<encryption::ICryptoBox> crypto, CurrentAccountQuery currentAccount);

  // The 32-byte key of spaceId at epoch from an envelope the caller holds. In this order:
  // the device's account is accountId, then envelope space, epoch and key id as one condition
  // (both IllegalArgumentError "Failed requirement."); the signed-in account is accountId
  // (IllegalStateError "Check failed."); the text is lower-case hex of at most 129 bytes; the
  // context's checks; the envelope codec's failures.
  platform::Bytes open(const std::string& accountId, const family::FamilyDeviceIdentity& device,
                       const std::string& spaceId, std::int64_t epoch, const DeviceSpaceEnvelope& envelope) const;

  // Checks the device's account before anything is fetched, fetches this device's envelope
  // (none: IllegalArgumentError "Required value was null.") and opens it.
  platform::Bytes fetchAndOpen(ISpaceRecordBackend& backend, const std::string& accountId,
                               const family::FamilyDeviceIdentity& device, const std::string& spaceId,
                               std::int64_t epoch) const;

 private:
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  CurrentAccountQuery currentAccount_;
};

}  // namespace vorla::space
