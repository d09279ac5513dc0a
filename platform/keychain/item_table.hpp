#pragma once
// The item semantics the file keychain and the memory fake share: identity by (service,
// account, access group), queries narrowed by group, and items bound to another machine
// hidden from every call but remove.

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "platform/keychain/keychain_backend.hpp"

namespace platform {

struct KeychainItemKey {
  std::string service;
  std::string account;
  std::optional<std::string> accessGroup;
  auto operator<=>(const KeychainItemKey&) const = default;
  bool operator==(const KeychainItemKey&) const = default;
};

// The item's data is a secret: every copy the table frees or overwrites is wiped first.
struct KeychainStoredItem {
  Bytes data;
  std::string accessible;
  // The machine a device-bound item was created on; absent: seen everywhere.
  std::optional<std::string> machine;

  KeychainStoredItem() = default;
  KeychainStoredItem(Bytes data, std::string accessible, std::optional<std::string> machine)
      : data(std::move(data)), accessible(std::move(accessible)), machine(std::move(machine)) {}
  KeychainStoredItem(const KeychainStoredItem&) = default;
  KeychainStoredItem(KeychainStoredItem&&) noexcept = default;
  KeychainStoredItem& operator=(const KeychainStoredItem& other);
  KeychainStoredItem& operator=(KeychainStoredItem&& other) noexcept;
  ~KeychainStoredItem();

  // Replaces the data, wiping the old bytes.
  void replaceData(const Bytes& bytes);
};

class KeychainItemTable {
 public:
  std::map<KeychainItemKey, KeychainStoredItem> items;

  // The mutating calls set `changed` when the table changed (also when the status says
  // ItemNotFound: removing only another machine's items).
  KeychainStatus add(const KeychainNewItem& item, bool& changed);
  KeychainStatus update(const KeychainQuery& query, const Bytes& data, bool& changed);
  KeychainStatus copyOne(const KeychainQuery& query, std::optional<Bytes>& out) const;
  KeychainStatus count(const KeychainQuery& query, std::optional<std::size_t>& out) const;
  KeychainStatus remove(const KeychainQuery& query, bool& changed);

 private:
  static bool matches(const KeychainItemKey& key, const KeychainQuery& query) {
    return keychainQueryMatches(query, key.service, key.account, key.accessGroup);
  }
};

}  // namespace platform
