#include "shared/services/storage/keyring_failure.hpp"

#include "platform/core/errors.hpp"
#include "platform/keychain/keychain_backend.hpp"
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
    } catch (const lumar::SecureStorageException& e) {
      // The keychain answered that it cannot be reached or used (no service, a locked or
      // refusing collection). A failure of another kind (writes of two tasks that did not settle,
      // a set of items that changed while it was deleted, data that cannot be decoded) is no
      // lock: trying again may well help.
      const auto& status = e.platformStatus();
      found = status && (*status == platform::kKeychainNotAvailable || *status == platform::kKeychainIoError);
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
