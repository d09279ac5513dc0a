#pragma once
// The one entry point for the steps that create or change this device's setup identity of an
// account, and the object graph that sets an account up on this device.
//
// Every operation that reads and then rewrites the setup identity runs its whole block under
// the device identity lock (`exclusive`), so two of them never interleave on one device; such a
// block must not call another locked operation. load, keptOwner and forget take no lock (load
// takes it inside the account load).

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shared/account/access/account_discards.hpp"
#include "shared/account/status/account_status_repo.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/pin_recovery_codec.hpp"
#include "shared/encryption/protocol/recovery_identity.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/devices/device_label_publisher.hpp"
#include "shared/family/identity/device_identity_store.hpp"
#include "shared/family/lists/list_upkeep.hpp"
#include "shared/family/lists/recipient_clearing.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/lists/setup_lists.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/family/setup/account_load.hpp"
#include "shared/family/setup/family_setup_snapshot.hpp"
#include "shared/family/space_keys/space_keys_repo.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/lumar/service/network/json_codec.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::family {

// The narrow view other subsystems hold. Every member blocks.
class IAccountSetupRepo {
 public:
  virtual ~IAccountSetupRepo() = default;
  // Withdraws this device's pending request to be approved by another device of the account.
  virtual void cancelApproval(const std::string& accountId) = 0;
  // Creates the family of a ready account that has none yet; the snapshot after it.
  virtual FamilySetupSnapshot createFamily(const std::string& accountId) = 0;
  virtual std::optional<model::account_access::SpaceReady> keptOwner(const std::string& accountId) = 0;
  virtual FamilySetupSnapshot load(const std::string& accountId) = 0;
};

class AccountSetupRepo {
 public:
  static constexpr std::string_view kPinPrefix = AccountCompletion::kPinPrefix;
  static constexpr std::string_view kPinRecoveryPrefix = AccountCompletion::kPinRecoveryPrefix;

  // Stores the collaborators and builds its codecs and setup lists; no I/O.
  AccountSetupRepo(std::shared_ptr<IFamilySetupBackend> backend, std::shared_ptr<lumar::ISecureStorage> storage,
                   std::shared_ptr<encryption::ICryptoBox> crypto, std::shared_ptr<lumar::JsonCodec> json,
                   std::shared_ptr<RecipientListRepo> lists, std::shared_ptr<DeviceIdentityStore> identities,
                   std::shared_ptr<account::IAccountStatusRepo> status, std::shared_ptr<AccountLoad> accounts);

  // The account load's snapshot, unchanged.
  FamilySetupSnapshot load(const std::string& accountId) { return load_->load(accountId); }
  // The identity store's kept owner, unchanged.
  std::optional<model::account_access::SpaceReady> keptOwner(const std::string& accountId) {
    return identities_->keptOwner(accountId);
  }
  // Deletes "pin-recovery." then "pin." of the account; the first failure stops it.
  void forget(const std::string& accountId);

 private:
  // Runs one locked operation's block under the device identity lock.
  template <class Fn>
  auto exclusive(Fn&& block) -> decltype(block()) {
    return identities_->exclusive(std::forward<Fn>(block));
  }

  std::shared_ptr<IFamilySetupBackend> backend_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<lumar::JsonCodec> json_;
  std::shared_ptr<DeviceIdentityStore> identities_;
  std::shared_ptr<account::IAccountStatusRepo> accountStatus_;
  std::shared_ptr<AccountLoad> load_;
  SetupLists setupLists_;
  encryption::SpaceKeyEnvelopeCodec envelopes_;
  encryption::RecoveryIdentityProofCodec recoveryProofs_;
  encryption::PinRecoveryCodec pinRecovery_;
};

// Built once per container: the setup graph and the four owners of per-account local data it
// registers with the account discards (both reasons, in this order): the epoch records, the
// setup identity, the PIN records and the stored lists.
class AccountSetupOwners {
 public:
  // accountStatus may be null: then a status repository over the same backend, with the
  // default maximum age, the monotonic clock and no session.
  AccountSetupOwners(std::shared_ptr<IFamilySetupBackend> backend, std::shared_ptr<lumar::ISecureStorage> storage,
                     std::shared_ptr<encryption::ICryptoBox> crypto, std::shared_ptr<lumar::JsonCodec> json,
                     std::shared_ptr<RecipientListRepo> lists, std::shared_ptr<RecipientClearing> clearing,
                     std::shared_ptr<DeviceLabelPublisher> labels, std::shared_ptr<account::AccountDiscards> discards,
                     std::shared_ptr<account::IAccountStatusRepo> accountStatus,
                     DeviceIdentityStore::AccountSource currentAccount, DeviceIdentityStore::AccountSource heldAccount);

 private:
  std::shared_ptr<account::IAccountStatusRepo> accountStatus_;

 public:
  const std::shared_ptr<DeviceIdentityStore> identities;
  const std::shared_ptr<SpaceKeysRepo> spaceKeys;
  const std::shared_ptr<ListUpkeep> upkeep;
  const std::shared_ptr<AccountLoad> load;
  const std::shared_ptr<AccountSetupRepo> setup;
};

}  // namespace vorla::family
