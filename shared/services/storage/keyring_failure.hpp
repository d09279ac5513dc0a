#pragma once
// The keyring's own failure: a keychain operation the keychain refused (a SecureStorageException
// whose status says no keychain service is reachable, or that it could not be read or written:
// a locked collection, access refused) or a storage that could not be prepared
// (PlatformStorageUnavailableException), anywhere in a failure's chain of causes. Trying the
// operation again cannot help until the person unlocks the keyring or lets Vorla use it, so every
// screen says so in the same words. A SecureStorageException of another kind (concurrent writes
// that did not settle, data that cannot be decoded) is an ordinary failure.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace vorla::services {

inline constexpr std::string_view KEYRING_UNAVAILABLE_MESSAGE =
    "Vorla can't use your keyring: it is locked or refused access. Unlock it and try again.";

// True when `failure` or one of its causes is the keyring's failure.
bool isKeyringFailure(const std::exception_ptr& failure);
// KEYRING_UNAVAILABLE_MESSAGE for a keyring failure, none otherwise.
std::optional<std::string> keyringFailureMessage(const std::exception_ptr& failure);

}  // namespace vorla::services
