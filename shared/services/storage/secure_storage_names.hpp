#pragma once
// The keychain services of the app's secure storages, and the qualifiers under which the
// container registers its three secure storages.

#include <array>
#include <string_view>

namespace vorla::services {

struct SecureStorageNamespaces {
  static constexpr std::string_view BACKUP_AUTHORIZATION = "com.vorla.app.backup-authorization";
  static constexpr std::string_view INSTALLATION = "ai.vorlaapp.vorla.installation";
  static constexpr std::string_view INFERENCE_CACHE = "com.vorla.app.inference-cache";
  static constexpr std::string_view ACCOUNT_VAULT_BACKUP = "com.vorla.app.account-vault-backup";
  static constexpr std::string_view LOCAL_VAULT_BACKUP = "ai.vorlaapp.vorla.local-vault-backup";
  static constexpr std::string_view SPACE_IDENTITY = "com.vorla.family.identity";
  static constexpr std::string_view AUTH = "ai.vorlaapp.vorla.auth";
  static constexpr std::string_view ACCOUNT_VAULT = "com.vorla.app.account-vault";
  static constexpr std::string_view LOCAL_VAULT = "ai.vorlaapp.vorla.local-vault";
  static constexpr std::string_view LEGACY_LOCAL_VAULT = "com.vorla.app.vault";
  static constexpr std::string_view VERSIONED_SPACE_IDENTITY = "com.vorla.family.v2.identity";
  // Services of earlier versions, emptied once by the retired-data clean-up.
  static constexpr std::array<std::string_view, 6> RETIRED = {
      ACCOUNT_VAULT, ACCOUNT_VAULT_BACKUP, LEGACY_LOCAL_VAULT, BACKUP_AUTHORIZATION, INFERENCE_CACHE,
      VERSIONED_SPACE_IDENTITY};
};

struct SecureStorageQualifiers {
  static constexpr std::string_view SpaceIdentity = "secure-storage.space-identity";
  static constexpr std::string_view Auth = "secure-storage.auth";
  static constexpr std::string_view LocalVault = "secure-storage.local-vault";
};

}  // namespace vorla::services
