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

#include "platform/keychain/keychain_backend.hpp"

namespace platform {

enum class KeychainCall { Add, Update, CopyOne, Count, Remove };

class MemoryKeychain : public KeychainBackend {
 public:
  struct StoredItem {
    Bytes data;
    std::string accessible;
  };
  using Hook = std::function<std::optional<KeychainStatus>(KeychainCall, const KeychainQuery&)>;

  KeychainStatus add(const KeychainNewItem& item) override;
  KeychainStatus update(const KeychainQuery& query, const Bytes& data) override;
  KeychainStatus copyOne(const KeychainQuery& query, std::optional<Bytes>& out) override;
  KeychainStatus count(const KeychainQuery& query, std::optional<std::size_t>& out) override;
  KeychainStatus remove(const KeychainQuery& query) override;

  void setHook(Hook hook);
  // Direct access, bypassing the hook.
  void put(const std::string& service, const std::string& account, Bytes data, std::string accessible = {});
  void erase(const std::string& service, const std::string& account);
  std::optional<StoredItem> item(const std::string& service, const std::string& account) const;
  std::size_t size() const;
  // Every call made so far, in order.
  std::vector<KeychainCall> calls() const;

 private:
  std::optional<KeychainStatus> runHook(KeychainCall call, const KeychainQuery& query);
  bool matches(const std::pair<std::string, std::string>& key, const KeychainQuery& query) const;

  mutable std::mutex mutex_;
  Hook hook_;
  std::vector<KeychainCall> calls_;
  std::map<std::pair<std::string, std::string>, StoredItem> items_;
};

}  // namespace platform
