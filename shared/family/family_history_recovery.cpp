#include "shared/family/family_history_recovery.hpp"

#include <utility>

#include "platform/core/errors.hpp"
#include "shared/family/family_state.hpp"

namespace vorla::family {

FamilyHistoryRecovery::FamilyHistoryRecovery(std::shared_ptr<IFamilySetupBackend> backend,
                                             std::shared_ptr<lumar::ISecureStorage> storage,
                                             std::shared_ptr<encryption::ICryptoBox> crypto)
    : backend_(std::move(backend)), storage_(std::move(storage)), crypto_(std::move(crypto)) {}

void FamilyHistoryRecovery::restore(const std::string& accountId, const std::string&, const std::string&,
                                    const platform::Bytes&, const SealPermit&) {
  if (FamilyStatusReads::over(backend_).status(accountId).is_null()) return;
  throw platform::UnsupportedOperationError("Restoring a family's history is not supported yet");
}

}  // namespace vorla::family
