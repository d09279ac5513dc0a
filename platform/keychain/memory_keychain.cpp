#include "platform/keychain/memory_keychain.hpp"

namespace platform {

std::optional<KeychainStatus> MemoryKeychain::runHook(KeychainCall call, const KeychainQuery& query) {
  Hook hook;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    hook = hook_;
  }
  if (!hook) return std::nullopt;
  return hook(call, query);
}

bool MemoryKeychain::matches(const std::pair<std::string, std::string>& key, const KeychainQuery& query) const {
  return key.first == query.service && (!query.account || key.second == *query.account);
}

KeychainStatus MemoryKeychain::add(const KeychainNewItem& item) {
  if (auto status = runHook(KeychainCall::Add, KeychainQuery{item.service, item.account})) return *status;
  std::lock_guard lock(mutex_);
  auto [it, inserted] = items_.try_emplace({item.service, item.account}, StoredItem{item.data, item.accessible});
  return inserted ? kKeychainSuccess : kKeychainDuplicateItem;
}

KeychainStatus MemoryKeychain::update(const KeychainQuery& query, const Bytes& data) {
  if (auto status = runHook(KeychainCall::Update, query)) return *status;
  std::lock_guard lock(mutex_);
  bool any = false;
  for (auto& [key, item] : items_) {
    if (!matches(key, query)) continue;
    item.data = data;
    any = true;
  }
  return any ? kKeychainSuccess : kKeychainItemNotFound;
}

KeychainStatus MemoryKeychain::copyOne(const KeychainQuery& query, std::optional<Bytes>& out) {
  if (auto status = runHook(KeychainCall::CopyOne, query)) return *status;
  std::lock_guard lock(mutex_);
  for (const auto& [key, item] : items_) {
    if (!matches(key, query)) continue;
    out = item.data;
    return kKeychainSuccess;
  }
  return kKeychainItemNotFound;
}

KeychainStatus MemoryKeychain::count(const KeychainQuery& query, std::optional<std::size_t>& out) {
  if (auto status = runHook(KeychainCall::Count, query)) return *status;
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& entry : items_) n += matches(entry.first, query) ? 1 : 0;
  if (n == 0) return kKeychainItemNotFound;
  out = n;
  return kKeychainSuccess;
}

KeychainStatus MemoryKeychain::remove(const KeychainQuery& query) {
  if (auto status = runHook(KeychainCall::Remove, query)) return *status;
  std::lock_guard lock(mutex_);
  auto removed = std::erase_if(items_, [&](const auto& entry) { return matches(entry.first, query); });
  return removed > 0 ? kKeychainSuccess : kKeychainItemNotFound;
}

void MemoryKeychain::setHook(Hook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void MemoryKeychain::put(const std::string& service, const std::string& account, Bytes data, std::string accessible) {
  std::lock_guard lock(mutex_);
  items_[{service, account}] = StoredItem{std::move(data), std::move(accessible)};
}

void MemoryKeychain::erase(const std::string& service, const std::string& account) {
  std::lock_guard lock(mutex_);
  items_.erase({service, account});
}

std::optional<MemoryKeychain::StoredItem> MemoryKeychain::item(const std::string& service,
                                                               const std::string& account) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find({service, account});
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

std::size_t MemoryKeychain::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

std::vector<KeychainCall> MemoryKeychain::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace platform
