#pragma once
// The family's earlier epoch keys brought to a device that recovered its account: the recovery
// copies the server keeps are opened with the recovery seed, sealed again to this device and
// delivered in one call. The sealed set is stored just before the delivery and deleted once it
// was accepted, so a later attempt seals only the epochs it lacks. A restore a recovery owes the
// device is kept from the moment the server accepted the recovery until the restore succeeded,
// so that a start after an interrupted recovery runs it again.

#include <functional>
#include <memory>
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

  // Where the restore owed to the account's device waits: the device, the recovery key and the
  // recovery seed, in secure storage only.
  static std::string owedKey(const std::string& accountId);
  // Keeps the restore owed to the device (replacing any kept before).
  void owe(const std::string& accountId, const std::string& deviceKeyId, const std::string& recoveryKeyId,
           const platform::Bytes& recoverySeed);
  void settle(const std::string& accountId);
  // Blocks. Runs the restore owed to this device, if one is kept, with the permit `permitFor`
  // gives, and drops it once the restore succeeded; a restore owed to another device is dropped
  // unrun. True when a restore ran to its end. Failures pass as restore's do, the owed restore
  // kept; a damaged kept entry is dropped and fails as a platform::JsonError.
  bool restoreOwed(const std::string& accountId, const std::string& deviceKeyId,
                   const std::function<SealPermit()>& permitFor);

 private:
  std::shared_ptr<IFamilySetupBackend> backend_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
};

}  // namespace vorla::family
