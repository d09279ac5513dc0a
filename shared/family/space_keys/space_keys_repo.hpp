#pragma once
// The epoch keys of the personal and the family space as this device makes them: whether a new
// epoch is due, a fresh 32-byte key sealed to every recipient the verified lists allow, and one
// commit guarded by the expected epoch and authority revision and carrying an operation id.
// The prepared commit is kept in the secure storage ("epoch.<account>.<space>") until the
// server shows it applied, so an interrupted commit is resent unchanged. Also: whether the
// family space waits for its runner to be listed, whether this device opens its family
// envelope, and forgetting an account's commit records.
//
// Keeps no state between calls; every operation but reads and epochKey blocks. The space key,
// the device seed and an opened key live only in memory and are wiped on every path.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/json/json.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/identity/device_identity_store.hpp"
#include "shared/family/identity/local_setup_identity.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/lists/setup_lists.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::family {

class SpaceKeysRepo {
 public:
  static constexpr std::size_t MIN_RECIPIENTS = 2;
  static constexpr std::size_t MAX_RECIPIENTS = 512;

  SpaceKeysRepo(std::shared_ptr<IFamilySetupBackend> backend, std::shared_ptr<lumar::ISecureStorage> storage,
                std::shared_ptr<encryption::ICryptoBox> crypto, std::shared_ptr<RecipientListRepo> lists,
                std::shared_ptr<DeviceIdentityStore> identities);

  const SpaceKeyReads& reads() const noexcept { return reads_; }
  platform::OrderedJson status(const std::string& accountId, const std::string& spaceId);
  // The status after a commit, or the given one when none was due or it was given up.
  platform::OrderedJson commitDueEpoch(const std::string& accountId, const std::string& spaceId,
                                       const LocalSetupIdentity& identity, const platform::OrderedJson& status);
  bool awaitsListedHost(const std::string& accountId, const std::string& familyId, const platform::OrderedJson& status);
  bool canReadFamily(const std::string& accountId, const std::string& familyId, const platform::OrderedJson& status,
                     const LocalSetupIdentity& identity);
  void forget(const std::string& accountId);

  // The prepared commit: a fresh key sealed for expectedEpoch + 1 to every recipient, in order.
  platform::OrderedJson prepareEpoch(const std::string& spaceId, std::int64_t expectedEpoch,
                                     std::int64_t expectedRevision, const platform::OrderedJson& recipients,
                                     const SealPermit& permit);
  static std::string epochKey(const std::string& accountId, const std::string& spaceId);

 private:
  platform::OrderedJson commitFirstEpoch(const std::string& accountId, const std::string& spaceId,
                                         const LocalSetupIdentity& identity, const platform::OrderedJson& status,
                                         const std::string& key);
  platform::OrderedJson commitLaterEpoch(const std::string& accountId, const std::string& spaceId,
                                         const LocalSetupIdentity& identity, const platform::OrderedJson& status,
                                         const std::string& key);
  platform::OrderedJson commitEpoch(const std::string& accountId, const std::string& spaceId,
                                    const LocalSetupIdentity& identity, const platform::OrderedJson& status,
                                    const std::string& key);

  std::shared_ptr<IFamilySetupBackend> backend_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<RecipientListRepo> lists_;
  std::shared_ptr<DeviceIdentityStore> identities_;
  SetupLists setup_;
  SpaceKeyReads reads_;
  encryption::SpaceKeyEnvelopeCodec envelopes_;
};

}  // namespace vorla::family
