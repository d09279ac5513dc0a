#pragma once
// Where an account stands on this device, worked out from the account status, this device's
// setup identity and the account's local records, and the local state brought in line with
// the server on the way: the data of an account this device no longer belongs to forgotten, an
// interrupted creation completed, the registration settled, pending list versions settled,
// due space-key epochs committed, a family history a recovery still owes this device restored,
// the member family's list adopted, a held family's list
// dropped, recipients that left the lists cleared and a proposed family id spent once the
// account is in that family.
//
// No state between calls. Every operation blocks. load takes the device identity lock itself;
// loadHeld and accountStatus expect the caller to hold it, so everything they reach uses the
// identity store's lock-free members only (readIdentity, writeIdentity, withSeed).

#include <memory>
#include <optional>
#include <string>

#include "platform/json/json.hpp"
#include "shared/account/access/account_discards.hpp"
#include "shared/account/status/account_status_repo.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/family/devices/device_label_publisher.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/identity/device_identity_store.hpp"
#include "shared/family/lists/list_upkeep.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/lists/setup_lists.hpp"
#include "shared/family/lists/shared_list_views.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/family/setup/account_completion.hpp"
#include "shared/family/setup/family_setup_snapshot.hpp"
#include "shared/family/space_keys/space_keys_repo.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::family {

class AccountLoad {
 public:
  static constexpr std::string_view kRemovedDevicePrefix = "removed-device.";

  // labels may be null.
  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<IFamilySetupBackend> backend;
    std::shared_ptr<RecipientListRepo> lists;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    std::shared_ptr<lumar::ISecureStorage> storage;
    std::shared_ptr<DeviceIdentityStore> identities;
    std::shared_ptr<SpaceKeysRepo> spaceKeys;
    std::shared_ptr<ListUpkeep> upkeep;
    std::shared_ptr<account::IAccountStatusRepo> status;
    std::shared_ptr<account::AccountDiscards> discards;
    std::shared_ptr<DeviceLabelPublisher> labels;
  };

  explicit AccountLoad(Collaborators collaborators);

  // Runs loadHeld under the identity lock, then hands the snapshot to the label publisher.
  FamilySetupSnapshot load(const std::string& accountId);
  FamilySetupSnapshot loadHeld(const std::string& accountId);
  // The status read between two checks that the account is the signed-in one.
  platform::OrderedJson accountStatus(const std::string& accountId);

 private:
  // What the personal step found, handed to the family step.
  struct LoadedPersonal {
    LocalSetupIdentity identity;
    std::shared_ptr<SharedListViews> views;
    std::string personalSpaceId;
    platform::OrderedJson personalSpace;
    FamilyAccessStatus access;
    bool personalReady = false;
    // The personal space's epoch before this load committed one, when the server gave it.
    std::optional<std::int64_t> epochBefore;
  };

  // A family retired since the last load gets the personal epoch it was left at.
  void noteDepartures(const std::string& accountId, const LoadedPersonal& personal);

  // The family history a recovery still owes this device, restored; a failure is logged and the
  // restore kept for the next load.
  void restoreOwedHistory(const std::string& accountId, const LocalSetupIdentity& identity);
  bool isRemovedDevice(const std::string& accountId, const std::optional<LocalSetupIdentity>& identity,
                       const platform::OrderedJson& status);
  void forgetRemovedDevice(const std::string& accountId, const LocalSetupIdentity& identity);
  bool isDeadLocalAccount(const std::string& accountId, const std::optional<LocalSetupIdentity>& identity,
                          const platform::OrderedJson& status);
  bool isResumableCreation(const std::string& accountId, const std::optional<LocalSetupIdentity>& identity);
  bool holdsLocalAccount(const std::string& accountId, const std::optional<LocalSetupIdentity>& identity);
  FamilySetupSnapshot loadReady(const std::string& accountId, const LocalSetupIdentity& identity,
                                const std::optional<LocalSetupIdentity>& settled, const platform::OrderedJson& status);
  FamilySetupSnapshot loadHeldFamily(const std::string& accountId, const LoadedPersonal& personal);
  FamilySetupSnapshot loadFamily(const std::string& accountId, const LoadedPersonal& personal,
                                 const platform::OrderedJson& familyStatus);
  // The kept identity's proposed family id is spent once the account is in that family: it is
  // removed, so that a creation after this family has ended proposes a new id.
  // `loaded` is the identity this load read.
  void spendProposal(const std::string& accountId, const LocalSetupIdentity& loaded,
                     const std::optional<std::string>& familyId);

  static std::string removedKey(const std::string& accountId) { return std::string(kRemovedDevicePrefix) + accountId; }

  std::shared_ptr<IFamilySetupBackend> backend_;
  std::shared_ptr<RecipientListRepo> lists_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<DeviceIdentityStore> identities_;
  std::shared_ptr<SpaceKeysRepo> spaceKeys_;
  std::shared_ptr<ListUpkeep> upkeep_;
  std::shared_ptr<account::IAccountStatusRepo> status_;
  std::shared_ptr<account::AccountDiscards> discards_;
  std::shared_ptr<DeviceLabelPublisher> labels_;
  SetupLists setupLists_;
  AccountCompletion completion_;
  FamilyStatusReads familyReads_;
};

}  // namespace vorla::family
