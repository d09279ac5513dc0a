#pragma once
// The push-preview secret in one keychain item of the access group the application shares
// with its notification extension, which reads the same item from its own process; where the
// bundle names no usable shared group, the secret falls back to a plain secure storage the
// extension cannot reach.

#include <memory>
#include <string>

#include "platform/keychain/keychain_backend.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/services/storage/push_preview_secret.hpp"

namespace vorla::desktop {

class KeychainPushPreviewSecrets : public services::IPushPreviewSecrets {
 public:
  static constexpr const char* kService = "ai.vorlaapp.vorla.push-preview";
  static constexpr const char* kAccount = "push-preview.v1";
  static constexpr const char* kAccessibility = "AfterFirstUnlockThisDeviceOnly";

  // `accessGroup` is never empty and holds no "$". `backend` null: the process's keychain.
  KeychainPushPreviewSecrets(std::string accessGroup, bool useDataProtectionKeychain,
                             std::shared_ptr<platform::KeychainBackend> backend = nullptr);

  const std::string& accessGroup() const { return accessGroup_; }
  // Operations of any instance waiting for the class lock (tests).
  static std::size_t waitingOperations();
  bool useDataProtectionKeychain() const { return useDataProtectionKeychain_; }

  // Every operation of every instance runs alone (one lock for the class), on the I/O pool;
  // waiting for the lock is cancellable, a keychain call once started is not. A keychain
  // failure is IllegalStateError "Keychain write|read|delete failed with status <status>".
  void forget() override;
  // A stored value that does not decode reads as none and is left in place.
  std::optional<services::PushPreviewSecret> read() override;
  // Adds the item, or replaces the value of an existing one (keeping its accessibility).
  void store(const services::PushPreviewSecret& secret) override;

 private:
  template <class F>
  auto locked(F work) -> decltype(work());
  platform::KeychainQuery query() const;

  std::string accessGroup_;
  bool useDataProtectionKeychain_;
  std::shared_ptr<platform::KeychainBackend> backend_;
};

// The shared keychain item when the bundle's "VorlaSharedKeychainGroup" is a text that, trimmed,
// is not empty and holds no "$"; else the secret under "push-preview.v1" of `storage`. Decided
// per call. `backend` (null: the process's keychain) is the shared item's keychain.
std::shared_ptr<services::IPushPreviewSecrets> platformPushPreviewSecrets(
    std::shared_ptr<lumar::ISecureStorage> storage, std::shared_ptr<platform::KeychainBackend> backend = nullptr);

}  // namespace vorla::desktop
