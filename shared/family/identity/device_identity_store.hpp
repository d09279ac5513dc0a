#pragma once
// This device's setup identity per account, kept in the space-identity secure storage under
// "identity." + account id, and lent to other code for the length of one block. The only
// component that reads or writes that secret, and the only door through which the family
// repositories obtain the device seed.
//
// Lending reads the stored identity under the identity lock, checks that the account is the
// signed-in one, confirms the device (against the account status, the served device or the PIN
// recovery material), derives the public key from the seed again and compares it with the
// stored one, runs the caller's block with the seed, zeroes the seed on every way out and,
// where the operation asks for it, reads the identity again and refuses a result whose identity
// changed meanwhile.
//
// The identity lock is not reentrant and covers each stored read only: never an account-status
// call, a key derivation or a borrower's block. Inside `exclusive` only readIdentity,
// keptIdentity, writeIdentity and withSeed may be used (they take no lock).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/async/mutex.hpp"
#include "platform/bytes/bytes.hpp"
#include "shared/account/status/account_status_repo.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/identity/local_setup_identity.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/lumar/service/network/json_codec.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::family {

class DeviceIdentityStore final : public IFamilyDeviceAccess {
 public:
  // Blocks; the account id of the signed-in backend session, or of the sign-in repository's
  // held account; none when there is none.
  using AccountSource = std::function<std::optional<std::string>()>;
  using SeedBlock = std::function<void(const platform::Bytes& seed)>;
  using PendingBlock = std::function<void(const std::string& deviceKeyId, const platform::Bytes& seed)>;
  // Test seam: sees each lent seed buffer right after it was zeroed.
  using SeedObserver = std::function<void(const platform::Bytes& seed)>;

  static constexpr std::string_view kKeyPrefix = "identity.";

  DeviceIdentityStore(std::shared_ptr<lumar::ISecureStorage> storage, std::shared_ptr<encryption::ICryptoBox> crypto,
                      std::shared_ptr<lumar::JsonCodec> json, std::shared_ptr<account::IAccountStatusRepo> status,
                      AccountSource currentAccount, AccountSource heldAccount);

  // Every operation blocks the calling task.

  // withDevice confirms the device with a status up to IAccountStatusRepo::MAX_AGE old; the two
  // others read the status afresh and, once the block returned, forget the account's verdict.
  void withDeviceErased(const std::string& accountId, const Block& block) override;
  void withDeviceLeavingErased(const std::string& accountId, const Block& block) override;
  void withFreshDeviceErased(const std::string& accountId, const Block& block) override;
  // No status confirmation: the served device must be this one ("History was served for another
  // device"), and an identity changed during the block fails "Check failed.".
  void withServedReadErased(const std::string& accountId, const Read& read, const Block& block) override;

  // Lends the seed to a PIN recovery whose device the material (deviceKeyId, devicePublicKey)
  // names instead of the account status. No status call, no later read.
  void withPendingDeviceErased(const std::string& accountId, const std::string& deviceKeyId,
                               const std::string& devicePublicKey, const PendingBlock& block);
  template <class Material, class Fn>
  auto withPendingDevice(const std::string& accountId, const Material& material, Fn&& block) {
    return erasedResult<std::invoke_result_t<Fn, const std::string&, const platform::Bytes&>>(
        [&](auto&& keep) {
          withPendingDeviceErased(accountId, material.deviceKeyId, material.devicePublicKey,
                                  [&](const std::string& keyId, const platform::Bytes& seed) { keep(block(keyId, seed)); });
        },
        [&] { withPendingDeviceErased(accountId, material.deviceKeyId, material.devicePublicKey, block); });
  }

  // The identity's seed for one block, zeroed on every way out. No lock, no checks.
  void withSeedErased(const LocalSetupIdentity& identity, const SeedBlock& block);
  template <class Fn>
  auto withSeed(const LocalSetupIdentity& identity, Fn&& block) {
    return erasedResult<std::invoke_result_t<Fn, const platform::Bytes&>>(
        [&](auto&& keep) { withSeedErased(identity, [&](const platform::Bytes& seed) { keep(block(seed)); }); },
        [&] { withSeedErased(identity, block); });
  }

  // Holds the identity lock for the whole block.
  template <class Fn>
  auto exclusive(Fn&& block) -> decltype(block()) {
    return lock_.withLock(std::forward<Fn>(block));
  }

  // Account check against the signed-in account, then the stored identity (none when absent).
  // A stored text that does not decode fails with the JSON layer's error and stays stored.
  std::optional<LocalSetupIdentity> readIdentity(const std::string& accountId);
  // The same without the account check.
  std::optional<LocalSetupIdentity> keptIdentity(const std::string& accountId);
  void writeIdentity(const std::string& accountId, const LocalSetupIdentity& identity);
  // Deletes the stored identity; no account check, no lock.
  void forget(const std::string& accountId);
  // Account check against the held account; the account's ready state while its stored
  // identity is present and confirmed.
  std::optional<model::account_access::SpaceReady> keptOwner(const std::string& accountId);
  // The id must be canonical and not nil ("Failed requirement."), and the source must give it
  // ("Check failed.").
  void requireAccount(const std::string& accountId, const AccountSource& source) const;
  // The same against the signed-in account.
  void requireAccount(const std::string& accountId) const { requireAccount(accountId, currentAccount_); }

  void setSeedObserver(SeedObserver observer) { seedObserver_ = std::move(observer); }

  static std::string keyOf(const std::string& accountId) { return std::string(kKeyPrefix) + accountId; }

 private:
  template <class R, class WithKeep, class Plain>
  static R erasedResult(WithKeep&& withKeep, Plain&& plain) {
    if constexpr (std::is_void_v<R>) {
      plain();
    } else {
      std::optional<R> result;
      withKeep([&](R&& value) { result.emplace(std::move(value)); });
      if (!result) throw platform::IllegalStateError();
      return std::move(*result);
    }
  }

  void lendDevice(const std::string& accountId, bool fresh, const Block& block);
  std::optional<LocalSetupIdentity> lockedRead(const std::string& accountId);
  LocalSetupIdentity requireStored(const std::string& accountId);
  // Decodes the seed and checks that it gives the stored public key; the seed sits in `into`,
  // whose owner zeroes it.
  void checkSeed(const LocalSetupIdentity& identity, platform::Bytes& into);
  void release(platform::Bytes& seed) const;
  model::codec::RecordJson records() const;

  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<lumar::JsonCodec> json_;
  std::shared_ptr<account::IAccountStatusRepo> status_;
  AccountSource currentAccount_;
  AccountSource heldAccount_;
  platform::Mutex lock_;
  SeedObserver seedObserver_;
};

}  // namespace vorla::family
