/*
 * Hands out keychain storages that all share one process-wide preparation gate, so it makes no
 * difference which storage is used first.
 */
#include "shared/services/prepared_secure_storage.hpp"

#include "shared/desktop/app_group_storage.hpp"
#include "platform/core/process_static.hpp"

namespace vorla::services {

const std::shared_ptr<PlatformStoragePreparation>& platformStoragePreparation() {
  // A function-local static is initialised once even when several threads arrive together, so
  // every caller gets the same gate.
  static const platform::ProcessStatic<std::shared_ptr<PlatformStoragePreparation>> preparation(
      std::make_shared<PlatformStoragePreparation>([] { desktop::preparePlatformStorage(); }));
  return *preparation;
}

std::shared_ptr<lumar::ISecureStorage> createPreparedSecureStorage(const std::string& serviceName,
                                                                   lumar::SecureStoragePolicy policy) {
  return std::make_shared<PreparedSecureStorage>(desktop::createPlatformSecureStorage(serviceName, policy),
                                                 platformStoragePreparation());
}

}  // namespace vorla::services
