#pragma once
// An in-memory keychain for tests. A test may script it: the hook runs before every call
// (outside the fake's own lock, so it may add or remove items through the fake), and may
// return a status that the call then reports instead of doing its work.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/keychain/item_table.hpp"
#include "platform/keychain/keychain_backend.hpp"

namespace platform {

enum class KeychainCall { Add, Update, CopyOne, Count, Remove };

class MemoryKeychain : public KeychainBackend {
 public:
  using StoredItem = KeychainStoredItem;
  using Hook = std::function<std::optional<KeychainStatus>(KeychainCall, const KeychainQuery&)>;

  KeychainStatus add(const KeychainNewItem& item) override;
  KeychainStatus update(const KeychainQuery& query, const Bytes& data) override;
  KeychainStatus copyOne(const KeychainQuery& query, std::optional<Bytes>& out) override;
  KeychainStatus count(const KeychainQuery& query, std::optional<std::size_t>& out) override;
  KeychainStatus remove(const KeychainQuery& query) override;

  void setHook(Hook hook);
  // Direct access, bypassing the hook (an item put is bound as an added one would be).
  void put(const std::string& service, const std::string& account, Bytes data, std::string accessible = {},
           std::optional<std::string> accessGroup = std::nullopt);
  void erase(const std::string& service, const std::string& account,
             const std::optional<std::string>& accessGroup = std::nullopt);
  std::optional<StoredItem> item(const std::string& service, const std::string& account,
                                 const std::optional<std::string>& accessGroup = std::nullopt) const;
  std::size_t size() const;
  // Every call made so far, in order.
  std::vector<KeychainCall> calls() const;

 private:
  std::optional<KeychainStatus> runHook(KeychainCall call, const KeychainQuery& query);

  mutable std::mutex mutex_;
  Hook hook_;
  std::vector<KeychainCall> calls_;
  KeychainItemTable table_;
};

}  // namespace platform
