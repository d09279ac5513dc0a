#pragma once
// The keychain over the desktop's Secret Service (libsecret), used where the session bus
// offers one. Items carry the attributes "service" and "account" under one schema; the
// accessibility text, the access group and the machine a device-bound item belongs to are
// kept as further attributes.

#include <memory>

#include "platform/keychain/item_table.hpp"
#include "platform/keychain/keychain_backend.hpp"

namespace platform {

class SecretServiceKeychain : public KeychainBackend {
 public:
  // A backend when a session bus is set and a Secret Service answers on it; null otherwise.
  static std::shared_ptr<SecretServiceKeychain> connect();

  KeychainStatus add(const KeychainNewItem& item) override;
  KeychainStatus update(const KeychainQuery& query, const Bytes& data) override;
  KeychainStatus copyOne(const KeychainQuery& query, std::optional<Bytes>& out) override;
  KeychainStatus count(const KeychainQuery& query, std::optional<std::size_t>& out) override;
  KeychainStatus remove(const KeychainQuery& query) override;

 private:
  SecretServiceKeychain() = default;
  KeychainStatus store(const KeychainItemKey& key, const Bytes& data, const std::string& accessible,
                       const std::optional<std::string>& machine);
};

}  // namespace platform
