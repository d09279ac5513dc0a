#include "shared/services/prepared_secure_storage.hpp"

#include "shared/desktop/app_group_storage.hpp"

namespace vorla::services {

const std::shared_ptr<PlatformStoragePreparation>& platformStoragePreparation() {
  // Never destroyed: worker threads may still pass the gate while the process exits.
  static auto* preparation =
      new std::shared_ptr<PlatformStoragePreparation>(std::make_shared<PlatformStoragePreparation>(
          [] { desktop::preparePlatformStorage(); }));
  return *preparation;
}

std::shared_ptr<lumar::ISecureStorage> createPreparedSecureStorage(const std::string& serviceName,
                                                                   lumar::SecureStoragePolicy policy) {
  return std::make_shared<PreparedSecureStorage>(desktop::createPlatformSecureStorage(serviceName, policy),
                                                 platformStoragePreparation());
}

}  // namespace vorla::services
