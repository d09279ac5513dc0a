#pragma once
// Where an account stands on this device: still to be created, to be recovered here, ready, or
// removed from this device, with its personal space, its family and the state of both spaces.
// The account load produces it; the setup flows hand it out.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "shared/family/family_state.hpp"

namespace vorla::family {

enum class FamilySetupAvailability {
  NEW_ACCOUNT,        // not initialized on the server, nothing here could complete it
  RECOVERY_REQUIRED,  // the account exists, but this device is not its active device
  READY,              // this device is the active device and the personal space is up
  REMOVED,            // this device was revoked from the account
};
BOOST_DESCRIBE_ENUM(FamilySetupAvailability, NEW_ACCOUNT, RECOVERY_REQUIRED, READY, REMOVED)

// NEW_ACCOUNT and REMOVED carry nothing but the availability.
struct FamilySetupSnapshot {
  FamilySetupAvailability availability = FamilySetupAvailability::NEW_ACCOUNT;
  std::optional<std::string> personalSpaceId;
  std::optional<std::string> familyId;
  std::int32_t memberCount = 0;
  bool personalReady = false;
  bool familyReady = false;
  std::optional<std::string> deviceKeyId;
  bool hasTrustedDevices = false;
  std::optional<FamilyAccessStatus> familyAccess;
  bool familyNeedsHost = false;

  // The family holds the account back from this device.
  bool familyHeld() const noexcept { return familyAccess && familyAccess->held; }

  bool operator==(const FamilySetupSnapshot&) const = default;
  // h = hash(field 0), then h = 31 × h + hash(next field); yes 1231, no 1237, absent 0.
  std::size_t hashCode() const noexcept;
};
BOOST_DESCRIBE_STRUCT(FamilySetupSnapshot, (),
                      (availability, personalSpaceId, familyId, memberCount, personalReady, familyReady, deviceKeyId,
                       hasTrustedDevices, familyAccess, familyNeedsHost))

}  // namespace vorla::family

template <>
struct std::hash<vorla::family::FamilySetupSnapshot> {
  std::size_t operator()(const vorla::family::FamilySetupSnapshot& snapshot) const noexcept {
    return snapshot.hashCode();
  }
};
