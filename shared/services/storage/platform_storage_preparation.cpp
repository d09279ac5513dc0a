/*
 * Lets a preparing function run until it has succeeded once, and holds storage operations back
 * until then. Both entries to the gate go through attempt(), which returns the failures it
 * absorbs: the launch entry drops them, ensurePrepared() wraps them. The two functions at the end
 * clear credentials left by a former installation, and note the new one only after the clearing.
 */
#include "shared/services/storage/platform_storage_preparation.hpp"

#include <stdexcept>

namespace vorla::services {

std::exception_ptr PlatformStoragePreparation::attempt() {
  // Second look, now under the lock: a caller that queued behind a successful attempt returns here
  // instead of preparing again.
  if (prepared_.load()) return nullptr;
  try {
    prepare_();
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::invalid_argument&) {
    return std::current_exception();
  } catch (const platform::IllegalStateError&) {
    return std::current_exception();
  } catch (const lumar::SecureStorageException&) {
    return std::current_exception();
  }
  prepared_.store(true);
  return nullptr;
}

bool PlatformStoragePreparation::prepareAtLaunch() {
  if (!lock_.tryLock()) return false;
  // Takes over the lock tryLock() has just won, so it is released even when attempt() throws.
  platform::Mutex::Held held(lock_);
  attempt();
  return prepared_.load();
}

void PlatformStoragePreparation::ensurePrepared() {
  if (prepared_.load()) return;
  auto failure = lock_.withLock([&] { return attempt(); });
  if (failure) throw PlatformStorageUnavailableException(failure);
}

void PreparedSecureStorage::clear() {
  preparation_->ensurePrepared();
  inner_->clear();
}

void PreparedSecureStorage::deleteItem(const std::string& key) {
  preparation_->ensurePrepared();
  inner_->deleteItem(key);
}

bool PreparedSecureStorage::exists(const std::string& key) {
  preparation_->ensurePrepared();
  return inner_->exists(key);
}

std::optional<platform::Bytes> PreparedSecureStorage::retrieve(const std::string& key) {
  preparation_->ensurePrepared();
  return inner_->retrieve(key);
}

std::optional<std::string> PreparedSecureStorage::retrieveString(const std::string& key) {
  preparation_->ensurePrepared();
  return inner_->retrieveString(key);
}

void PreparedSecureStorage::store(const std::string& key, const platform::Bytes& data) {
  preparation_->ensurePrepared();
  inner_->store(key, data);
}

void PreparedSecureStorage::storeString(const std::string& key, const std::string& value) {
  preparation_->ensurePrepared();
  inner_->storeString(key, value);
}

bool InstallationCredentialGuard::prepare() {
  if (state_->isInitialized()) return true;
  if (!state_->hasExistingData()) {
    for (const auto& storage : storages_) storage->clear();
    for (const auto& cleanup : cleanups_) cleanup();
  }
  // Marking comes last: if a clear, a clean-up or the record throws, isInitialized() is not made
  // true by this run.
  record_();
  state_->markInitialized();
  return false;
}

bool prepareRestoredInstallation(lumar::ISecureStorage& installationStorage, const std::string& identifier,
                                 const std::string& freshIdentifier,
                                 const std::vector<std::shared_ptr<lumar::ISecureStorage>>& storages,
                                 const std::function<void()>& recorded) {
  const auto stored = installationStorage.retrieveString(kInstallationIdKey);
  if (stored && *stored == identifier) return false;
  for (const auto& storage : storages) storage->clear();
  // Stored after the clearing: had a clear thrown, the old identifier would remain and the next
  // call would clear again.
  installationStorage.storeString(kInstallationIdKey, freshIdentifier);
  recorded();
  return true;
}

}  // namespace vorla::services
