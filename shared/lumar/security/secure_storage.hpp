#pragma once
// Secrets of the shared core, stored by key inside one keychain service.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"

namespace lumar {

// The accessibility an item gets when this storage creates it.
enum class SecureStoragePolicy {
  STANDARD,
  DEVICE_ONLY,
};

// A failed keychain operation; `platformStatus` is the status of the one call that failed.
class SecureStorageException : public platform::Error {
 public:
  explicit SecureStorageException(std::string message, std::optional<std::int32_t> platformStatus = std::nullopt)
      : Error(std::move(message)), platformStatus_(platformStatus) {}
  const std::optional<std::int32_t>& platformStatus() const noexcept { return platformStatus_; }

 private:
  std::optional<std::int32_t> platformStatus_;
};

// Every operation blocks the calling task (never call it on the main thread) and either
// completes or throws SecureStorageException. A missing item is never a failure. The byte
// strings passed in and returned stay the caller's: nothing is kept or wiped here.
class ISecureStorage {
 public:
  virtual ~ISecureStorage() = default;

  virtual void clear() = 0;
  virtual void deleteItem(const std::string& key) = 0;
  virtual bool exists(const std::string& key) = 0;
  virtual std::optional<platform::Bytes> retrieve(const std::string& key) = 0;
  // Malformed UTF-8 in the stored bytes reads as U+FFFD.
  virtual std::optional<std::string> retrieveString(const std::string& key) = 0;
  virtual void store(const std::string& key, const platform::Bytes& data) = 0;
  // Malformed UTF-8 in `value` is stored as U+FFFD (EF BF BD).
  virtual void storeString(const std::string& key, const std::string& value) = 0;
};

}  // namespace lumar
