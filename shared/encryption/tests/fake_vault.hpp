#pragma once

#include <atomic>

#include "shared/encryption/vault_key_service.hpp"

namespace vorla::encryption::testing {

// A vault key service over a fixed key that counts how often the key was asked for.
class FakeVault : public IVaultKeyService {
 public:
  explicit FakeVault(platform::Bytes key) : key_(std::move(key)) {}
  platform::Bytes contentKey() override {
    ++keyRequests;
    return key_;
  }
  ProvisionResult ensureProvisioned() override { return ProvisionResult::AlreadyProvisioned; }

  std::atomic<int> keyRequests{0};

 private:
  platform::Bytes key_;
};

}  // namespace vorla::encryption::testing
