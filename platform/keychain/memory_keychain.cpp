/*
 * Runs each backend call in two steps: the scripted hook first, then, if it gave no status, the
 * shared item table. Each step takes the mutex by itself, so the table may change between them, by
 * the hook's own doing as well. Direct access takes the same mutex but skips both the hook and the
 * call record.
 */
#include "platform/keychain/memory_keychain.hpp"

#include "platform/keychain/machine_binding.hpp"

namespace platform {

// Records the call even if the hook then answers it. The hook is copied under the lock and run
// after its release: the mutex is not recursive, so a hook that calls back into this object would
// otherwise deadlock.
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

KeychainStatus MemoryKeychain::add(const KeychainNewItem& item) {
  if (auto status = runHook(KeychainCall::Add, KeychainQuery{item.service, item.account, false, item.accessGroup})) {
    return *status;
  }
  std::lock_guard lock(mutex_);
  // Nothing is saved here, so the flag only satisfies the table's signature.
  bool changed = false;
  return table_.add(item, changed);
}

KeychainStatus MemoryKeychain::update(const KeychainQuery& query, const Bytes& data) {
  if (auto status = runHook(KeychainCall::Update, query)) return *status;
  std::lock_guard lock(mutex_);
  bool changed = false;
  return table_.update(query, data, changed);
}

KeychainStatus MemoryKeychain::copyOne(const KeychainQuery& query, std::optional<Bytes>& out) {
  if (auto status = runHook(KeychainCall::CopyOne, query)) return *status;
  std::lock_guard lock(mutex_);
  return table_.copyOne(query, out);
}

KeychainStatus MemoryKeychain::count(const KeychainQuery& query, std::optional<std::size_t>& out) {
  if (auto status = runHook(KeychainCall::Count, query)) return *status;
  std::lock_guard lock(mutex_);
  return table_.count(query, out);
}

KeychainStatus MemoryKeychain::remove(const KeychainQuery& query) {
  if (auto status = runHook(KeychainCall::Remove, query)) return *status;
  std::lock_guard lock(mutex_);
  bool changed = false;
  return table_.remove(query, changed);
}

void MemoryKeychain::setHook(Hook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void MemoryKeychain::put(const std::string& service, const std::string& account, Bytes data, std::string accessible,
                         std::optional<std::string> accessGroup) {
  std::lock_guard lock(mutex_);
  // Worked out before `accessible` is moved from below. Unlike add, put overwrites an item of the
  // same key instead of reporting a duplicate.
  auto machine = machineBindingFor(accessible);
  table_.items[{service, account, std::move(accessGroup)}] =
      StoredItem{std::move(data), std::move(accessible), std::move(machine)};
}

void MemoryKeychain::erase(const std::string& service, const std::string& account,
                           const std::optional<std::string>& accessGroup) {
  std::lock_guard lock(mutex_);
  table_.items.erase({service, account, accessGroup});
}

// Returns a copy, also of an item bound to another machine, since no visibility check is made.
std::optional<MemoryKeychain::StoredItem> MemoryKeychain::item(const std::string& service, const std::string& account,
                                                               const std::optional<std::string>& accessGroup) const {
  std::lock_guard lock(mutex_);
  auto it = table_.items.find({service, account, accessGroup});
  if (it == table_.items.end()) return std::nullopt;
  return it->second;
}

// Counts hidden items too, so a test can tell deleted from merely invisible.
std::size_t MemoryKeychain::size() const {
  std::lock_guard lock(mutex_);
  return table_.items.size();
}

std::vector<KeychainCall> MemoryKeychain::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace platform
