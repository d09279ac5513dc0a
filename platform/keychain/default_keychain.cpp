/*
 * Holds the one backend of the process behind a mutex, so callers racing on first use get the same
 * object and a replacement cannot interleave with the choice.
 */
#include "platform/keychain/default_keychain.hpp"

#include <mutex>

#include "platform/keychain/file_keychain.hpp"
#include "platform/keychain/secret_service_keychain.hpp"

namespace platform {

namespace {
std::mutex gMutex;
std::shared_ptr<KeychainBackend> gBackend;
}  // namespace

std::shared_ptr<KeychainBackend> defaultKeychainBackend() {
  std::lock_guard lock(gMutex);
  if (!gBackend) {
    if (auto secretService = SecretServiceKeychain::connect()) {
      gBackend = std::move(secretService);
    } else {
      gBackend = std::make_shared<FileKeychain>(FileKeychain::defaultDirectory());
    }
  }
  // The caller gets a shared owner, so a backend replaced later stays alive until its last user
  // lets go.
  return gBackend;
}

void setDefaultKeychainBackend(std::shared_ptr<KeychainBackend> backend) {
  std::lock_guard lock(gMutex);
  gBackend = std::move(backend);
}

}  // namespace platform
