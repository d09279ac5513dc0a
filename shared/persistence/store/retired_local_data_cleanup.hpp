#pragma once
// Removes, once per installation, what earlier versions left behind: their own database
// files, their attachment folders, their keychain items, a recovery-kit export and a few
// settings. Runs at every start-up until one run completes, then records a marker.
// The current space-cache databases, their attachments and their keychain items stay.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/persistence/store/store_platform.hpp"

namespace vorla::persistence {

// Keychain storages of earlier versions: `namespaces` are emptied whole; from
// `sharedWithCurrent` (services still in use) only the retired keys are deleted.
struct RetiredSecureStorage {
  std::vector<std::shared_ptr<lumar::ISecureStorage>> namespaces;
  std::vector<std::shared_ptr<lumar::ISecureStorage>> sharedWithCurrent;
};

class RetiredLocalDataCleanupException : public platform::Error {
 public:
  explicit RetiredLocalDataCleanupException(std::exception_ptr cause)
      : Error(std::string("Removing data left by an earlier version failed; it is tried again at the next launch."),
              std::move(cause)) {}
};

class RetiredLocalDataCleanup {
 public:
  static constexpr const char* kMarkerKey = "retiredLocalDataRemoved";
  static constexpr const char* kAdoptionTargetKey = "adoption.targetVaultId";

  RetiredLocalDataCleanup(std::shared_ptr<IStorePlatform> platform, std::shared_ptr<platform::SettingsStore> settings,
                          std::shared_ptr<lumar::ISecureStorage> localVault, RetiredSecureStorage retired);

  // One task in `scope` that runs removeOnce; a failure other than a cancellation is reported
  // once as RetiredLocalDataCleanupException and ends the task normally.
  std::shared_ptr<platform::Job> start(const platform::Scope& scope,
                                       std::shared_ptr<lumar::IErrorReportingService> errorReporting);
  void removeOnce();

  // The retired database a file of the databases folder belongs to, or none.
  static std::optional<std::string> retiredDatabaseName(std::string_view fileName);
  // The vault id of a retired vault database name ("vorla-vault-<id>.db"), or none.
  static std::optional<std::string> retiredVaultId(std::string_view databaseName);
  // The whole text is 1 to 160 characters of [A-Za-z0-9-].
  static bool isRetiredIdentifier(std::string_view text);

 private:
  std::optional<std::string> readable(lumar::ISecureStorage& storage, const std::string& key);

  std::shared_ptr<IStorePlatform> platform_;
  std::shared_ptr<platform::SettingsStore> settings_;
  std::shared_ptr<lumar::ISecureStorage> localVault_;
  RetiredSecureStorage retired_;
};

}  // namespace vorla::persistence
