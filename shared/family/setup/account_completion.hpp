#pragma once
// Two steps that finish setting an account up on this device, and the hand-over of a freshly
// loaded snapshot.
//
// AccountCompletion runs inside the account load, under the caller's identity lock: bootstrap
// registers an account created here with the server (the signed genesis of its account list,
// the device's keys, the recovery registration and the PIN registration in one call), and
// settleRegistration moves the PIN guard material into secure storage once the server shows
// this device active with its key.
//
// AccountUnlockSnapshot keeps one offered snapshot for at most MAX_AGE_MS, handed to at most
// one taker of the same account.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/state_stream.hpp"
#include "platform/json/json.hpp"
#include "shared/family/identity/device_identity_store.hpp"
#include "shared/family/identity/local_setup_identity.hpp"
#include "shared/family/lists/setup_lists.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/family/setup/family_setup_snapshot.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::family {

class AccountCompletion {
 public:
  static constexpr std::string_view kPinPrefix = "pin.";
  static constexpr std::string_view kPinRecoveryPrefix = "pin-recovery.";

  AccountCompletion(std::shared_ptr<IFamilySetupBackend> backend, std::shared_ptr<lumar::ISecureStorage> storage,
                    std::shared_ptr<DeviceIdentityStore> identities, std::shared_ptr<SetupLists> lists);

  // Blocks. Fails "account genesis missing" without a pending genesis, "a password account has
  // no signed list" without a PIN registration and "Required value was null." without the PIN
  // blob or commitment, all before any call. The reply is not read; nothing is written here.
  void bootstrap(const std::string& accountId, const LocalSetupIdentity& identity);
  // Blocks. The identity after settling; unchanged when nothing was due or the status does not
  // show this device active with its key.
  std::optional<LocalSetupIdentity> settleRegistration(const std::string& accountId,
                                                       const std::optional<LocalSetupIdentity>& identity,
                                                       const platform::OrderedJson& status);

  // The "list_account_bootstrap" parameters, keys in wire order. Pure.
  static platform::OrderedJson bootstrapParameters(const LocalSetupIdentity& identity, const SignedVersion& genesis);

 private:
  std::shared_ptr<IFamilySetupBackend> backend_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<DeviceIdentityStore> identities_;
  std::shared_ptr<SetupLists> lists_;
};

class AccountUnlockSnapshot {
 public:
  // Milliseconds since the epoch.
  using Clock = std::function<std::int64_t()>;

  static constexpr std::int64_t MAX_AGE_MS = 10000;

  struct Held {
    std::string accountId;
    FamilySetupSnapshot snapshot;
    std::int64_t offeredAtMs = 0;

    bool operator==(const Held&) const = default;
  };

  // Without a clock, the system's wall clock.
  explicit AccountUnlockSnapshot(Clock clock = {});

  // Replaces whatever was held.
  void offer(const std::string& accountId, const FamilySetupSnapshot& snapshot);
  // Empties the holder whoever asks; the snapshot when it was offered for this account at most
  // MAX_AGE_MS ago (a clock that went back counts as too old).
  std::optional<FamilySetupSnapshot> take(const std::string& accountId);

  platform::StateStream<std::optional<Held>> held() const { return held_.asStateStream(); }

 private:
  platform::MutableStateStream<std::optional<Held>> held_{std::nullopt};
  Clock clock_;
};

}  // namespace vorla::family
