#pragma once
// The one entry point for the steps that create or change this device's setup identity of an
// account, and the object graph that sets an account up on this device.
//
// Every operation that reads and then rewrites the setup identity runs its whole block under
// the device identity lock (`exclusive`), so two of them never interleave on one device; such a
// block must not call another locked operation. load, keptOwner and forget take no lock (load
// takes it inside the account load).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/time/clock.hpp"
#include "shared/account/access/account_discards.hpp"
#include "shared/account/status/account_status_repo.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/pin_recovery_codec.hpp"
#include "shared/encryption/protocol/recovery_identity.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/devices/device_label_publisher.hpp"
#include "shared/family/family_access_operations.hpp"
#include "shared/family/identity/device_identity_store.hpp"
#include "shared/family/lists/list_upkeep.hpp"
#include "shared/family/lists/recipient_clearing.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/lists/setup_lists.hpp"
#include "shared/family/pin/pin_entry_states.hpp"
#include "shared/family/pin/pin_records.hpp"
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

class AccountSetupRepo final : public IAccountSetupRepo {
 public:
  static constexpr std::string_view kPinPrefix = AccountCompletion::kPinPrefix;
  static constexpr std::string_view kPinRecoveryPrefix = AccountCompletion::kPinRecoveryPrefix;
  // The highest personal-space epoch a recovery re-seals.
  static constexpr std::int64_t kMaxRecoveryEpoch = 4096;

  using StageCallback = std::function<void(PinSaveStage)>;

  // Everything it is built from, by name; the repository stores them and builds its codecs and
  // setup lists, with no I/O.
  struct Collaborators {
    std::shared_ptr<IFamilySetupBackend> backend;
    std::shared_ptr<lumar::ISecureStorage> storage;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    std::shared_ptr<lumar::JsonCodec> json;
    std::shared_ptr<RecipientListRepo> lists;
    std::shared_ptr<DeviceIdentityStore> identities;
    std::shared_ptr<account::IAccountStatusRepo> status;
    std::shared_ptr<AccountLoad> accounts;
    // Null: the system's wall clock tells when a pending device request has expired.
    std::shared_ptr<const platform::WallClock> clock;
  };

  explicit AccountSetupRepo(Collaborators collaborators);

  // Every operation below blocks; the locked ones run as one block under the identity lock.

  // A new account owned by this device: its keys, recovery key, PIN material and queued
  // genesis kept as the confirmed setup identity, then the account load (which registers it).
  // onStage hears SAVING once, after the PIN blob was checked and before the identity is written.
  FamilySetupSnapshot createWithPin(const std::string& accountId, const std::string& pin, const StageCallback& onStage);

  // Registers this device as a candidate device of the account and returns the account's PIN
  // recovery material, which must name this device and recovery key.
  std::shared_ptr<const PinRecoveryMaterial> beginPinRecovery(const std::string& accountId);
  // Opens the PIN blob with the keys and share of a correct PIN, adds this device to the account
  // list with the personal history re-sealed to it, keeps the new PIN guard material, adopts the
  // list and the family history. Takes the identity lock itself. The caller wipes the share.
  FamilySetupSnapshot completePinRecovery(const PinRecoveryMaterial& material, const std::string& accountId,
                                          const encryption::PinKeys& keys, const platform::Bytes& share,
                                          const std::optional<FamilyRunnerIdentity>& runner);

  // What starting the personal keys over would do; writes nothing.
  PersonalResetPreview personalResetPreview(const std::string& accountId);
  // Starts the personal keys over with a new PIN while this device waits for approval.
  FamilySetupSnapshot personalReset(const std::string& accountId, const std::string& pin, const StageCallback& onStage);

  void cancelApproval(const std::string& accountId) override;
  FamilySetupSnapshot createFamily(const std::string& accountId) override;

  // The account load's snapshot, unchanged.
  FamilySetupSnapshot load(const std::string& accountId) override { return load_->load(accountId); }
  // The identity store's kept owner, unchanged.
  std::optional<model::account_access::SpaceReady> keptOwner(const std::string& accountId) override {
    return identities_->keptOwner(accountId);
  }
  // Deletes "pin-recovery." then "pin." of the account; the first failure stops it.
  void forget(const std::string& accountId);

  // ---- Inner steps: they run inside the caller's identity lock and take none.

  // This device's candidate identity for the status's session, reused when still valid on the
  // server, else new; stored, then requested ("device_request", or "device_request_renew" when
  // it replaces a stale key).
  LocalSetupIdentity requestDevice(const std::string& accountId, const platform::OrderedJson& status,
                                   const platform::OrderedJson& recovery);
  // A new, unstored identity with fresh device keys.
  LocalSetupIdentity newDeviceIdentity(const std::string& sessionId, const std::string& personalSpaceId,
                                       const platform::OrderedJson& recovery);
  // The request kept under storageKey when it belongs to this registration and device and has
  // a body; anything else kept there is deleted.
  std::optional<platform::OrderedJson> savedRecoveryRequest(const std::string& storageKey,
                                                            const std::string& registrationId,
                                                            const LocalSetupIdentity& identity);
  platform::OrderedJson newRecoveryRequest(const encryption::RecoveryIdentityContext& context,
                                           const PinRecoveryMaterial& material, const LocalSetupIdentity& identity,
                                           const platform::Bytes& recoverySeed,
                                           const std::optional<FamilyRunnerIdentity>& runner);
  // The device-add version a recovery sends (a queued one reused) and the permit to seal to the
  // device it adds.
  struct RecoveryAdd {
    RecoveryDeviceAdd added;
    SealPermit permit;
  };
  RecoveryAdd recoveryAdd(const encryption::RecoveryIdentityContext& context, const PinRecoveryMaterial& material,
                          const LocalSetupIdentity& identity, const platform::Bytes& recoverySeed,
                          const std::optional<FamilyRunnerIdentity>& runner);
  platform::OrderedJson requestFor(const encryption::RecoveryIdentityContext& context,
                                   const PinRecoveryMaterial& material, const LocalSetupIdentity& identity,
                                   const platform::Bytes& recoverySeed, const RecoveryAdd& add);
  // Every epoch key of the personal space, opened with the recovery seed and sealed to this device.
  platform::OrderedJson prepareRecoveryHistory(const std::string& accountId, const LocalSetupIdentity& identity,
                                               const platform::Bytes& recoverySeed, const SealPermit& permit);

 private:
  FamilySetupSnapshot createHeld(const std::string& accountId, const std::string& pin, const StageCallback& onStage);
  FamilySetupSnapshot completeHeld(const PinRecoveryMaterial& material, const std::string& accountId,
                                   const encryption::PinKeys& keys, const platform::Bytes& share,
                                   const std::optional<FamilyRunnerIdentity>& runner);
  FamilySetupSnapshot resetHeld(const std::string& accountId, const std::string& pin, const StageCallback& onStage);
  std::string recoveryRequestKey(const std::string& accountId) const {
    return std::string(kPinRecoveryPrefix) + accountId;
  }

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
  std::shared_ptr<const platform::WallClock> clock_;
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
  // Everything the owners are built from, by name.
  struct Collaborators {
    std::shared_ptr<IFamilySetupBackend> backend;
    std::shared_ptr<lumar::ISecureStorage> storage;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    std::shared_ptr<lumar::JsonCodec> json;
    std::shared_ptr<RecipientListRepo> lists;
    std::shared_ptr<RecipientClearing> clearing;
    // Null: the load publishes no device label.
    std::shared_ptr<DeviceLabelPublisher> labels;
    std::shared_ptr<account::AccountDiscards> discards;
    // Null: a status repository over the same backend, with the default maximum age, the
    // monotonic clock and no session.
    std::shared_ptr<account::IAccountStatusRepo> accountStatus;
    DeviceIdentityStore::AccountSource currentAccount;
    DeviceIdentityStore::AccountSource heldAccount;
  };

  explicit AccountSetupOwners(Collaborators collaborators);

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
