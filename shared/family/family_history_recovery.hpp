#pragma once
// The family's earlier epoch keys brought to a device that recovered its account: the recovery
// copies the server keeps are opened with the recovery seed, sealed again to this device and
// delivered in one call. Only the first step exists so far: an account without a family has
// nothing to restore.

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

  // Blocks. Returns when the account has no family; the caller owns and wipes the seed. The
  // restoring of a family's history is not supported yet (UnsupportedOperationError).
  void restore(const std::string& accountId, const std::string& deviceKeyId, const std::string& recoveryKeyId,
               const platform::Bytes& recoverySeed, const SealPermit& permit);

 private:
  std::shared_ptr<IFamilySetupBackend> backend_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
};

}  // namespace vorla::family
