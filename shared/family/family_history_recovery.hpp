#pragma once
// The family's earlier epoch keys brought to a device that recovered its account: the recovery
// copies the server keeps are opened with the recovery seed, sealed again to this device and
// delivered in one call. The sealed set is stored just before the delivery and deleted once it
// was accepted, so a later attempt seals only the epochs it lacks.
//
// A recovery seals the set before the server adds the device (prepare) and keeps, until the
// delivery succeeded, only that set and the ids it belongs to: a start after an interrupted
// recovery delivers it (restoreOwed) without the seed, which never rests in the storage.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/family/lists/seal_permit.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::family {

class FamilyHistoryRecovery {
 public:
  FamilyHistoryRecovery(std::shared_ptr<IFamilySetupBackend> backend, std::shared_ptr<lumar::ISecureStorage> storage,
                        std::shared_ptr<encryption::ICryptoBox> crypto);

  // Blocks. Nothing happens for an account without a family; the caller owns and wipes the seed.
  // A failed check is IllegalStateError "Check failed.", a damaged stored progress a
  // platform::JsonError; procedure, opening and sealing failures
  // pass unchanged (each opened epoch key wiped first). Calls for one progress key must not
  // overlap.
  void restore(const std::string& accountId, const std::string& deviceKeyId, const std::string& recoveryKeyId,
               const platform::Bytes& recoverySeed, const SealPermit& permit);

  // Where the sealed set waits between storing and a successful delivery.
  static std::string progressKey(const std::string& accountId, const std::string& familyId,
                                 const std::string& deviceKeyId, const std::string& recoveryKeyId);

  // Blocks. restore's sealing without its delivery and without reading this device's envelopes
  // (a device the server has not added yet holds none), for a device about to be added: the
  // sealed set is stored and the delivery owed to the device kept. Nothing for an account
  // without a family, for which `permitFor` is not called. Failures as restore's.
  void prepare(const std::string& accountId, const std::string& deviceKeyId, const std::string& recoveryKeyId,
               const platform::Bytes& recoverySeed, const std::function<SealPermit()>& permitFor);

  // Where the delivery owed to the account's device waits: the device and the recovery key
  // ({"device_key_id","recovery_key_id"}), in secure storage. An entry kept by an earlier build
  // also holds the recovery seed; restoreOwed seals with it once and keeps the entry without it.
  static std::string owedKey(const std::string& accountId);
  // Keeps the delivery owed to the device (replacing any kept before).
  void owe(const std::string& accountId, const std::string& deviceKeyId, const std::string& recoveryKeyId);
  void settle(const std::string& accountId);
  // Blocks. Delivers the sealed set owed to this device, if one is kept, and drops the debt once
  // it was accepted (or nothing is left to deliver); a debt to another device is dropped
  // undelivered. True when a delivery ran to its end. An entry holding a seed is first sealed
  // with the permit `permitFor` gives. Failures pass as restore's do, the debt kept; a damaged
  // entry is dropped and fails as a platform::JsonError that quotes none of its text.
  bool restoreOwed(const std::string& accountId, const std::string& deviceKeyId,
                   const std::function<SealPermit()>& permitFor);

 private:
  // The family's sealed set, walked page by page and stored; none without a family.
  std::optional<std::string> collect(const std::string& accountId, const std::string& deviceKeyId,
                                     const std::string& recoveryKeyId, const platform::Bytes& recoverySeed,
                                     const std::function<SealPermit()>& permitFor, bool readHeld,
                                     std::int64_t& revision);
  void deliver(const std::string& accountId, const std::string& familyId, const std::string& deviceKeyId,
               const std::string& recoveryKeyId, std::int64_t revision);
  // Delivers what is stored for the current family, at its current revision.
  void deliverStored(const std::string& accountId, const std::string& deviceKeyId, const std::string& recoveryKeyId);

  std::shared_ptr<IFamilySetupBackend> backend_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
};

}  // namespace vorla::family
