#pragma once
// The vault's unlock answer: a wait that lasts while the account's access is not evaluated yet
// and an unlock is under way, so that a chat open does not run ahead of the unlock. Beside it
// the vault key contracts it belongs with.

#include <memory>

#include "platform/async/flow.hpp"
#include "shared/encryption/vault_key_service.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::services {

using encryption::IVaultKeyService;
using encryption::ProvisionResult;

class UnlockAnswer {
 public:
  using AccessState = std::shared_ptr<const model::AccountAccessState>;

  // Both streams deliver their current value first.
  UnlockAnswer(platform::Flow<AccessState> access, platform::Flow<bool> unlocking)
      : access_(std::move(access)), unlocking_(std::move(unlocking)) {}

  // Blocks while the access is Unavailable(NOT_EVALUATED) and an unlock is under way; returns
  // at once otherwise. Ends early only by the caller's cancellation. Each call waits by itself.
  void await() const;

 private:
  platform::Flow<AccessState> access_;
  platform::Flow<bool> unlocking_;
};

}  // namespace vorla::services
