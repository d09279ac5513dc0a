#pragma once
// The repository through which an account gets a PIN and a new device recovers the account's
// keys with it. A registration draws a new registration and recovery key, seals the recovery
// seed into a PIN blob, lists the recovery key on the own account list, reseals every epoch key
// of the personal (and family) space to it, and sends all of it in one "list_pin_register";
// only after the server accepted it is the guard material kept under "pin." + account and the
// guard installed on the family's runner (best effort). A recovering device presents the PIN
// check key to the runner's guard over a pending session and, once the share is released,
// completes the recovery through the account setup.
//
// Locks: the registration lock (not reentrant) is held for one whole registerPin, its retry
// included; nothing else here takes a lock. Secrets (PIN keys, seeds, shares, salts, space keys
// and guard material copies) are wiped through the crypto box on every way out.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/mutex.hpp"
#include "platform/json/json.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/pin_recovery_codec.hpp"
#include "shared/encryption/protocol/recovery_identity.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/lists/seal_permit.hpp"
#include "shared/family/pin/pin_entry_states.hpp"
#include "shared/family/pin/pin_records.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/family/runner_connection/verified_runner_connection.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/pin_guard_records.hpp"
#include "shared/runner/runner_guard_client.hpp"

namespace vorla::family {

class AccountSetupRepo;
class DeviceIdentityStore;

// The runner's PIN-guard commands as the PIN code uses them; RunnerGuardClient through `over`.
class IPinGuard {
 public:
  virtual ~IPinGuard() = default;
  virtual runner::PinInstallResult install(const runner::RunnerClientSession& session,
                                           const std::string& registrationId, const platform::Bytes& check,
                                           const platform::Bytes& share) = 0;
  virtual runner::PinGuardStatus status(const runner::RunnerClientSession& session) = 0;
  virtual runner::PinAttemptReply attempt(const runner::PendingRunnerSession& session,
                                          const std::string& registrationId, const platform::Bytes& check) = 0;
  virtual runner::PinAttemptStatus attemptStatus(const runner::PendingRunnerSession& session,
                                                 const std::string& registrationId) = 0;

  static std::shared_ptr<IPinGuard> over(std::shared_ptr<runner::RunnerGuardClient> client);
};

// What PIN attempts need of the account setup and its device identity store; the account
// setup repository and its store through `over`.
class IPinRecoverySetup {
 public:
  using PendingBlock = std::function<void(const std::string& deviceKeyId, const platform::Bytes& seed)>;
  virtual ~IPinRecoverySetup() = default;
  // Starts this device's PIN recovery again; fresh material.
  virtual std::shared_ptr<const PinRecoveryMaterial> beginPinRecovery(const std::string& accountId) = 0;
  // Opens the blob with the keys and share, proves the recovery and adopts the account. Takes
  // the device identity lock itself.
  virtual void completePinRecovery(const PinRecoveryMaterial& material, const std::string& accountId,
                                   const encryption::PinKeys& keys, const platform::Bytes& share,
                                   const std::optional<FamilyRunnerIdentity>& runner) = 0;
  // Lends the pending identity that matches the material (its seed wiped after the block).
  virtual void withPendingDevice(const std::string& accountId, const PinRecoveryMaterial& material,
                                 const PendingBlock& block) = 0;

  static std::shared_ptr<IPinRecoverySetup> over(std::shared_ptr<AccountSetupRepo> setup,
                                                 std::shared_ptr<DeviceIdentityStore> identities);
};

// What PIN attempts and recovery need; absent where this build cannot recover.
struct PinRecoveryDependencies {
  using AccessToken = std::function<std::optional<std::string>(const std::string& accountId)>;
  using Pause = std::function<void(std::int64_t milliseconds)>;

  std::shared_ptr<IPinRecoverySetup> setup;
  std::shared_ptr<IFamilyRunnerConnection> connection;
  // None when nobody is signed in, another account is, or its token is blank.
  AccessToken accessToken;
  // Waits (cancellably) on the task's clock unless given.
  Pause pause;
};

class PinRecoveryRepo final {
 public:
  static constexpr std::string_view kPinPrefix = "pin.";
  static constexpr std::string_view kPinRecoveryPrefix = "pin-recovery.";
  static constexpr std::int64_t kMaxResealEpoch = 4'096;
  static constexpr std::int64_t kBusyPauseMs = 1'000;

  using CurrentAccount = std::function<std::optional<std::string>()>;
  using StageCallback = std::function<void(PinSaveStage)>;
  using MonotonicNow = std::function<std::int64_t()>;
  using Released = std::function<void()>;

  // Everything the repository is built from, by name.
  struct Collaborators {
    std::shared_ptr<IFamilySetupBackend> backend;
    std::shared_ptr<IFamilyDeviceAccess> devices;
    std::shared_ptr<lumar::ISecureStorage> storage;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    // The runner session and guard: needed to install the guard and to attempt a PIN; a
    // repository used for neither may leave them null.
    std::shared_ptr<runner::IRunnerClientSessionSource> sessions;
    std::shared_ptr<IPinGuard> guard;
    CurrentAccount currentAccount;
    // None: this device cannot recover an account with a PIN.
    std::optional<PinRecoveryDependencies> recovery;
    std::shared_ptr<RecipientListRepo> lists;
  };

  explicit PinRecoveryRepo(Collaborators collaborators);
  PinRecoveryRepo(const PinRecoveryRepo&) = delete;
  PinRecoveryRepo& operator=(const PinRecoveryRepo&) = delete;

  // Every operation blocks on the caller's task.

  // "pin_status" of the signed-in account (checked before and after the call).
  PinRegistrationStatus status(const std::string& accountId);
  // A new PIN: IllegalArgumentError "Failed requirement." for a PIN the policy refuses, before
  // anything else. Reruns once, from a fresh status, for "list_head_changed" or a failure
  // asking to rebuild. Reports SAVING after the key derivation.
  PinRegistrationReceipt registerPin(const std::string& accountId, const std::string& pin,
                                     const StageCallback& onStage);
  // Installs the stored guard on the runner; none, without reaching the runner, when nothing is
  // stored. A REGISTRATION_CHANGED refusal deletes the material unless the server still names
  // it; COMMITMENT_MISMATCH always deletes it; the refusal passes on either way.
  std::optional<runner::PinInstallResult> installGuard(const std::string& accountId);
  // The caller owns the returned material and wipes it.
  std::optional<encryption::PinGuardMaterial> readGuardMaterial(const std::string& accountId);
  // Needs no sign-in: a signed-out account's material can be removed.
  void deleteGuardMaterial(const std::string& accountId);
  // Removes "pin." and "pin-recovery." of the account.
  void forget(const std::string& accountId);

  // One PIN attempt on a recovering device. Local faults (a PIN that is not six digits, no
  // recovery here, a blob for another registration) fail; runner answers and failures become
  // entry states. onReleased runs once, before the recovery completion, when the runner
  // released the share.
  PinEntryState attempt(const std::string& accountId, std::shared_ptr<const PinRecoveryMaterial> material,
                        const std::string& pin, const MonotonicNow& nowMonotonicMs, const Released& onReleased);
  // The runner's attempt counters as an entry state, without trying a PIN.
  PinEntryState attemptStatus(const std::string& accountId, std::shared_ptr<const PinRecoveryMaterial> material,
                              const MonotonicNow& nowMonotonicMs);

  encryption::ICryptoBox& crypto() const { return *crypto_; }

 private:
  struct AttemptInputs;
  struct AttemptedPin;

  void requireAccount(const std::string& accountId);
  PinRegistrationReceipt registerOnce(const std::string& accountId, const std::string& pin,
                                      const StageCallback& onStage);
  void writeGuardMaterial(const std::string& accountId, encryption::PinGuardMaterial& material);
  bool installGuardAfterCommit(const std::string& accountId);
  // After a registration: the family reference follows the own list it moved; a failure is
  // logged and left to the next load.
  void followOwnHead(const std::string& accountId);
  platform::OrderedJson reseal(const FamilyDeviceIdentity& device, const std::string& spaceId, std::int64_t epoch,
                               const std::string& recoveryKeyId, const SealPermit& permit);

  PinEntryState attemptWithKeys(const AttemptInputs& inputs, std::shared_ptr<const PinRecoveryMaterial> material,
                                const MonotonicNow& nowMonotonicMs, const Released& onReleased);
  std::optional<AttemptedPin> attemptRenewingOnce(const AttemptInputs& inputs,
                                                  std::shared_ptr<const PinRecoveryMaterial> material);
  runner::PinAttemptReply attemptWithRetry(const AttemptInputs& inputs, const PinRecoveryMaterial& material);
  void withPendingSession(const PinRecoveryDependencies& dependencies, const std::string& accountId,
                          const PinRecoveryMaterial& material,
                          const std::function<void(const runner::PendingRunnerSession&)>& block);
  void completeReleased(const AttemptInputs& inputs, const PinRecoveryMaterial& material,
                        const runner::pin_attempt::Released& released);

  std::shared_ptr<IFamilySetupBackend> backend_;
  std::shared_ptr<IFamilyDeviceAccess> devices_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<runner::IRunnerClientSessionSource> sessions_;
  std::shared_ptr<IPinGuard> guard_;
  CurrentAccount currentAccount_;
  std::optional<PinRecoveryDependencies> recovery_;
  std::shared_ptr<RecipientListRepo> lists_;

  platform::Mutex registrationLock_;
  SpaceKeyReads spaceKeys_;
  encryption::PinRecoveryCodec pinCodec_;
  encryption::RecoveryIdentityProofCodec proofCodec_;
  encryption::SpaceKeyEnvelopeCodec envelopeCodec_;
};

}  // namespace vorla::family
