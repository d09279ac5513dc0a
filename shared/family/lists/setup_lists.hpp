#pragma once
// The signed list versions that no earlier version leads to, and what setting up needs
// around them: the geneses of the own account list and of a family list (signed with keys
// derived from the device seed, verified, queued before they are submitted, settled once the
// server holds them), this device's label commitment, the incarnations of the own account
// list, the recovered device's entry signed by the recovery key, the family list's reset and
// the seal permits of setting up (setup_lists_recovery.cpp).
//
// No state of its own between calls: everything goes through the recipient-list repository
// and its store. Every operation but the three marked pure ones blocks.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "platform/json/json.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/lists/seal_permit.hpp"
#include "shared/family/runner_connection/runner_identity.hpp"

namespace vorla::family {

struct OpenRecoveryKey;
struct PinRecoveryMaterial;

// What a recovered device's addition to the own account list yields.
struct RecoveryDeviceAdd {
  OwnAccountView view;
  std::vector<SignedVersion> versions;
  SignedVersion version;
  RunnerEntry runner;
};

class SetupLists {
 public:
  // The device model the label starts from.
  using DeviceModel = std::function<std::string()>;

  static constexpr const char* ACCOUNT_GENESIS = "account_genesis";
  static constexpr const char* RESET_GENESIS = "reset_genesis";
  static constexpr const char* DEVICE_ADD_RECOVERY = "device_add_recovery";
  static constexpr const char* FAMILY_GENESIS = "family_genesis";
  static constexpr const char* RESET_FAMILY_GENESIS = "reset_family_genesis";

  // Without a device model, the platform's device information gives it.
  SetupLists(std::shared_ptr<RecipientListRepo> lists, std::shared_ptr<encryption::ICryptoBox> crypto,
             DeviceModel deviceModel = {});

  // The 32-byte label commitment of this device, making and storing its label first when none
  // is stored.
  ListBytes label(const std::string& accountId, const std::string& keyId);
  SignedVersion accountGenesis(const FamilyDeviceIdentity& identity, const platform::Bytes& devicePublicKey,
                               const OpenRecoveryKey& recovery, std::uint32_t incarnation, const std::string& op);
  // The version of the first queued operation named op, whatever its list.
  std::optional<SignedVersion> pending(const std::string& accountId, const std::string& op);
  // A queued family genesis is returned as it is, whatever family it names.
  SignedVersion familyGenesis(const std::string& accountId, const std::string& familyId, const std::string& keyId,
                              const platform::Bytes& seed);
  void adoptFamily(const std::string& accountId, const std::string& familyId, const SignedVersion& genesis);
  // ListUnverifiedException when the server reports no head.
  std::uint32_t accountIncarnation(const std::string& accountId);
  // IllegalStateError "Check failed." at the highest incarnation instead of wrapping.
  std::uint32_t nextAccountIncarnation(const std::string& accountId);
  // Adopts what the server holds of the queued setup versions; list errors and conflicts of one
  // operation are dropped and the next one is settled.
  void settle(const std::string& accountId, const std::optional<RunnerEntry>& familyRunner);

  // ---- Recovery, the family reset and the seal permits.
  RecoveryDeviceAdd recoveryDeviceAdd(const FamilyDeviceIdentity& identity, const std::string& devicePublicKey,
                                      const PinRecoveryMaterial& material, const FamilyRunnerIdentity& runner,
                                      const platform::Bytes& recoverySeed);
  void adoptAfterRecovery(const std::string& accountId, const PinRecoveryMaterial& material,
                          const FamilyRunnerIdentity& runner);
  void resetFamilyGenesis(const std::string& accountId, const std::string& familyId, const std::string& keyId,
                          const platform::Bytes& seed);
  SealPermit epochPermit(const std::string& accountId, const std::string& personalSpaceId, const std::string& spaceId,
                         const platform::OrderedJson& status);
  SealPermit selfPermit(const std::string& accountId, const std::string& keyId, const std::string& devicePublicKey);
  // Pure.
  static std::vector<encryption::Recipient> parseRecipients(const platform::OrderedJson& array);
  static encryption::Recipient selfRecipient(const std::string& keyId, const std::string& publicKey);

  const std::shared_ptr<RecipientListRepo>& lists() const noexcept { return lists_; }

 private:
  void settleAccount(const std::string& accountId, const PendingListOperation& operation,
                     const std::optional<RunnerEntry>& familyRunner);
  void settleFamily(const std::string& accountId, const PendingListOperation& operation);
  static encryption::VerifiedAccount currentLatest(const OwnAccountView& view);
  static encryption::AccountChains chainsOf(const OwnAccountView& view);
  // Pure: "Runner identity changed" unless the material names the connected runner.
  static RunnerEntry runnerEntryOf(const PinRecoveryMaterial& material, const FamilyRunnerIdentity& runner);
  std::optional<SignedVersion> pendingRecoveryAdd(const std::string& accountId, std::uint32_t incarnation,
                                                  const encryption::VerifiedAccount& latest, const std::string& keyId,
                                                  const std::string& devicePublicKey);

  std::shared_ptr<RecipientListRepo> lists_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  DeviceModel deviceModel_;
  encryption::RecipientListCodec codec_;
  encryption::RecipientListAuthor author_;
  encryption::ListSigningKeys keys_;
};

}  // namespace vorla::family
