#pragma once
// The keychain backend of this process: the Secret Service where the session bus offers one,
// else the file keychain under the user's data directory. Chosen once, on first use; tests
// install their own.

#include <memory>

#include "platform/keychain/keychain_backend.hpp"

namespace platform {

std::shared_ptr<KeychainBackend> defaultKeychainBackend();
// Replaces the process's backend (null: choose again on next use).
void setDefaultKeychainBackend(std::shared_ptr<KeychainBackend> backend);

}  // namespace platform
