/*
 * Finds and deletes retired databases, attachments, keychain items and settings, then sets a
 * marker that turns later runs into no-ops. removeOnce first gathers vault ids from file names,
 * keychain and settings, because the deletions that follow destroy those sources. The marker is
 * written last, so a run that throws midway is repeated from the beginning and each step may meet
 * data that is already gone. start wraps removeOnce in a job and reports ordinary failures.
 */
#include "shared/persistence/store/retired_local_data_cleanup.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "shared/persistence/store/store_manager.hpp"

namespace vorla::persistence {

namespace {

constexpr std::array<std::string_view, 2> kRetiredDatabases = {"vorla.db", "vorla-local.db"};
// Items whose values are vault ids. They are also among kRetiredKeychainKeys, so they have to be
// read before that list is deleted.
constexpr std::array<const char*, 2> kIdentifierKeys = {"local.store_id", "account.vault_id"};
constexpr std::array<const char*, 11> kRetiredKeychainKeys = {
    "vault.seed", "vault.public_key", "vault.key",   "vault.wrapped_key",    "local.store_id", "account.vault_id",
    "account.vault_key", "device.seed", "device.public_key", "backup.credential.v1", "restore.pending"};
constexpr std::array<const char*, 3> kRetiredSettingsKeys = {"store.v7.bridge_complete", "adoption.targetVaultId",
                                                             "adoption.action"};
constexpr std::string_view kVaultPrefix = "vorla-vault-";
constexpr std::string_view kDbSuffix = ".db";

template <class T>
void appendOnce(std::vector<T>& list, T value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

}  // namespace

RetiredLocalDataCleanup::RetiredLocalDataCleanup(std::shared_ptr<IStorePlatform> platform,
                                                 std::shared_ptr<platform::SettingsStore> settings,
                                                 std::shared_ptr<lumar::ISecureStorage> localVault,
                                                 RetiredSecureStorage retired)
    : platform_(std::move(platform)),
      settings_(std::move(settings)),
      localVault_(std::move(localVault)),
      retired_(std::move(retired)) {}

// Dots, slashes and spaces are refused. This matters because ids read from the keychain and
// settings are stored text that is handed to attachmentBlobFiles.
bool RetiredLocalDataCleanup::isRetiredIdentifier(std::string_view text) {
  if (text.empty() || text.size() > 160) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::optional<std::string> RetiredLocalDataCleanup::retiredVaultId(std::string_view databaseName) {
  // Prefix and suffix take 12 + 3 characters, so a name needs at least 16. "vorla-vault-a1.db" has
  // 17 and yields the 2 characters "a1"; "vorla-vault-.db" has 15 and is refused. The test also
  // keeps the length subtraction below from wrapping around.
  if (databaseName.size() <= kVaultPrefix.size() + kDbSuffix.size()) return std::nullopt;
  if (databaseName.substr(0, kVaultPrefix.size()) != kVaultPrefix) return std::nullopt;
  if (databaseName.substr(databaseName.size() - kDbSuffix.size()) != kDbSuffix) return std::nullopt;
  auto id = databaseName.substr(kVaultPrefix.size(), databaseName.size() - kVaultPrefix.size() - kDbSuffix.size());
  if (!isRetiredIdentifier(id)) return std::nullopt;
  return std::string(id);
}

// Cuts after the first ".db" and accepts a rest that is empty or starts with '-' or '.':
// "vorla.db-wal" gives "vorla.db", while "vorla.dbx" gives none. The first ".db" is the right
// place to cut because a vault id cannot contain a dot.
std::optional<std::string> RetiredLocalDataCleanup::retiredDatabaseName(std::string_view fileName) {
  const auto at = fileName.find(kDbSuffix);
  if (at == std::string_view::npos) return std::nullopt;
  const auto name = fileName.substr(0, at + kDbSuffix.size());
  const auto suffix = fileName.substr(at + kDbSuffix.size());
  if (!suffix.empty() && suffix.front() != '-' && suffix.front() != '.') return std::nullopt;
  if (std::find(kRetiredDatabases.begin(), kRetiredDatabases.end(), name) != kRetiredDatabases.end()) {
    return std::string(name);
  }
  if (retiredVaultId(name)) return std::string(name);
  return std::nullopt;
}

std::optional<std::string> RetiredLocalDataCleanup::readable(lumar::ISecureStorage& storage, const std::string& key) {
  try {
    return storage.retrieveString(key);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (...) {
    // An identifier that cannot be read is only left out; the run goes on.
    return std::nullopt;
  }
}

void RetiredLocalDataCleanup::removeOnce() {
  if (settings_->getBoolean(kMarkerKey).value_or(false)) return;

  std::vector<std::shared_ptr<lumar::ISecureStorage>> storages{localVault_};
  storages.insert(storages.end(), retired_.sharedWithCurrent.begin(), retired_.sharedWithCurrent.end());
  storages.insert(storages.end(), retired_.namespaces.begin(), retired_.namespaces.end());

  const std::vector<std::string> listing = platform_->databaseFileNames();

  // Ids of the space caches in use. A candidate that is also found here is left out of retiredIds,
  // so its attachments are not cleared.
  std::set<std::string> currentIds;
  for (const auto& name : listing) {
    if (std::string_view(name).substr(0, SpaceCacheFiles::kPrefix.size()) == SpaceCacheFiles::kPrefix) {
      currentIds.insert(SpaceCacheFiles::idPart(name));
    }
  }

  std::vector<std::string> candidates;
  for (const auto& name : listing) {
    if (auto database = retiredDatabaseName(name)) {
      if (auto id = retiredVaultId(*database)) candidates.push_back(*id);
    }
  }
  for (const auto& storage : storages) {
    for (const char* key : kIdentifierKeys) {
      if (auto value = readable(*storage, key)) candidates.push_back(*value);
    }
  }
  if (auto target = settings_->getString(kAdoptionTargetKey)) candidates.push_back(*target);

  std::vector<std::string> retiredIds;
  for (auto& id : candidates) {
    if (isRetiredIdentifier(id) && !currentIds.count(id)) appendOnce(retiredIds, std::move(id));
  }

  // Several files can reduce to one database, such as "vorla.db" and "vorla.db-wal", which is then
  // deleted once.
  std::vector<std::string> databases;
  for (const auto& name : listing) {
    if (auto database = retiredDatabaseName(name)) appendOnce(databases, *database);
  }
  // The two fixed names are deleted even when the listing does not show them.
  for (auto name : kRetiredDatabases) appendOnce(databases, std::string(name));
  for (const auto& database : databases) platform_->deleteBundle(database);

  for (const auto& id : retiredIds) {
    if (auto files = platform_->attachmentBlobFiles(id)) files->clear();
  }

  platform_->deleteRetiredExports();

  // These storages stay in use, so only the listed keys go. The deletion follows the clearing of
  // attachments so that, if that fails, the next run can still read the ids stored here.
  std::vector<std::shared_ptr<lumar::ISecureStorage>> shared{localVault_};
  shared.insert(shared.end(), retired_.sharedWithCurrent.begin(), retired_.sharedWithCurrent.end());
  for (const auto& storage : shared) {
    for (const char* key : kRetiredKeychainKeys) storage->deleteItem(key);
  }
  for (const auto& storage : retired_.namespaces) storage->clear();

  for (const char* key : kRetiredSettingsKeys) settings_->remove(key);

  // A fresh listing, since the earlier one predates the deletions. A leftover file throws here and
  // keeps the marker unset.
  for (const auto& name : platform_->databaseFileNames()) {
    if (retiredDatabaseName(name)) throw platform::IllegalStateError("A retired database is still present.");
  }
  settings_->putBoolean(kMarkerKey, true);
}

// The job captures `this`, so this object must outlive it.
std::shared_ptr<platform::Job> RetiredLocalDataCleanup::start(
    const platform::Scope& scope, std::shared_ptr<lumar::IErrorReportingService> errorReporting) {
  return scope.launch([this, errorReporting = std::move(errorReporting)] {
    try {
      removeOnce();
    } catch (const platform::CancellationError&) {
      throw;
    } catch (const std::exception&) {
      auto failure = std::current_exception();
      // Failures that isOrdinaryFailure rejects leave the job as they are, without being reported
      // here.
      if (!platform::isOrdinaryFailure(failure)) throw;
      errorReporting->captureException(std::make_exception_ptr(RetiredLocalDataCleanupException(failure)));
    }
  });
}

}  // namespace vorla::persistence
