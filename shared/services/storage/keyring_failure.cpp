#include "shared/services/storage/keyring_failure.hpp"

#include "platform/core/errors.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/services/storage/platform_storage_preparation.hpp"

namespace vorla::services {

bool isKeyringFailure(const std::exception_ptr& failure) {
  bool found = false;
  platform::forEachInChain(failure, [&](const std::exception_ptr& element) {
    if (found) return;
    try {
      std::rethrow_exception(element);
    } catch (const PlatformStorageUnavailableException&) {
      found = true;
    } catch (const lumar::SecureStorageException&) {
      found = true;
    } catch (...) {
    }
  });
  return found;
}

std::optional<std::string> keyringFailureMessage(const std::exception_ptr& failure) {
  if (!isKeyringFailure(failure)) return std::nullopt;
  return std::string(KEYRING_UNAVAILABLE_MESSAGE);
}

}  // namespace vorla::services
