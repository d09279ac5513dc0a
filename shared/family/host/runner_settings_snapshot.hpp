#pragma once
// The family host (the family runner) of the signed-in account as this device sees it, in one
// immutable snapshot: the family, the host identity the runner names, whether this device is
// connected to it, the account's personal grant and a replacement host on offer. Also how fresh
// the account setup behind a read must be, and the host setup steps the host repository runs.

#include <boost/describe.hpp>

#include <optional>
#include <string>

#include "shared/family/runner_connection/runner_identity.hpp"

namespace vorla::family {

struct RunnerSettingsSnapshot {
  std::string accountId;
  std::optional<std::string> familyId;
  bool familyReady = false;
  std::optional<FamilyRunnerIdentity> identity;
  bool connected = false;
  std::optional<FamilyRunnerPersonalAccess> personalAccess;  // only while connected
  std::optional<FamilyRunnerIdentity> replacementIdentity;
  bool familyHeld = false;
  bool familyNeedsHost = false;
  bool approvedOnAnotherDevice = false;  // only while not connected
  bool revokedOnAnotherDevice = false;   // only while not connected

  bool operator==(const RunnerSettingsSnapshot&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerSettingsSnapshot, (),
                      (accountId, familyId, familyReady, identity, connected, personalAccess, replacementIdentity,
                       familyHeld, familyNeedsHost, approvedOnAnotherDevice, revokedOnAnotherDevice))

// How fresh the account setup behind a read must be: the unlock's own snapshot, a recent agreed
// one, one kept from a recent action, or a fresh load.
enum class HostSetupSource { UNLOCK, KEPT, OPERATION, FULL };
BOOST_DESCRIBE_ENUM(HostSetupSource, UNLOCK, KEPT, OPERATION, FULL)

// The step of host setup the host repository is running.
enum class HostSetupStage { CREATING_FAMILY, STARTING_HOST, SHARING_KEYS };
BOOST_DESCRIBE_ENUM(HostSetupStage, CREATING_FAMILY, STARTING_HOST, SHARING_KEYS)

}  // namespace vorla::family
