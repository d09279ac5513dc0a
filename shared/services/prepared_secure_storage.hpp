#pragma once
// The process's storage gate, bound to this platform's preparation, and the keychain storages
// that pass it before every operation.

#include <memory>
#include <string>

#include "shared/lumar/security/secure_storage.hpp"
#include "shared/services/storage/platform_storage_preparation.hpp"

namespace vorla::services {

// Built on first use over the platform's preparePlatformStorage; a ProcessStatic (destroyed at
// exit once the pools' threads have ended).
const std::shared_ptr<PlatformStoragePreparation>& platformStoragePreparation();

// A PreparedSecureStorage over the platform's keychain storage for `serviceName` and `policy`,
// behind the process's gate. Making it prepares nothing; its first operation does.
std::shared_ptr<lumar::ISecureStorage> createPreparedSecureStorage(const std::string& serviceName,
                                                                   lumar::SecureStoragePolicy policy);

}  // namespace vorla::services
