/*
 * Applies keychain operations to a table in memory, keyed by service, account and access group. An
 * item may be bound to a machine, and one bound elsewhere is treated as absent when answering.
 * Methods that modify the table set changed, which tells the caller to save it, and never reset
 * it. Stored data is wiped before it is replaced or destroyed.
 */
#include "platform/keychain/item_table.hpp"

#include "platform/bytes/secure_memory.hpp"
#include "platform/keychain/machine_binding.hpp"

namespace platform {

namespace {

// Whether an item bound to `machine` is visible on the machine `here` (read once per call).
bool visible(const std::optional<std::string>& machine, const std::optional<std::string>& here) {
  // An unbound item is visible everywhere. A bound one is hidden when the current machine has no
  // id, since a set optional never equals an empty one.
  return !machine || machine == here;
}

}  // namespace

KeychainStoredItem& KeychainStoredItem::operator=(const KeychainStoredItem& other) {
  if (this != &other) {
    replaceData(other.data);
    accessible = other.accessible;
    machine = other.machine;
  }
  return *this;
}

KeychainStoredItem& KeychainStoredItem::operator=(KeychainStoredItem&& other) noexcept {
  if (this != &other) {
    // The old bytes are wiped first, because the move may release their buffer or hand it to
    // other.
    wipe(data);
    data = std::move(other.data);
    accessible = std::move(other.accessible);
    machine = std::move(other.machine);
  }
  return *this;
}

KeychainStoredItem::~KeychainStoredItem() { wipe(data); }

void KeychainStoredItem::replaceData(const Bytes& bytes) {
  // Must precede assign, which may move to a larger buffer and free the old one with its contents.
  wipe(data);
  data.assign(bytes.begin(), bytes.end());
}

KeychainStatus KeychainItemTable::add(const KeychainNewItem& item, bool& changed) {
  KeychainItemKey key{item.service, item.account, item.accessGroup};
  auto found = items.find(key);
  if (found != items.end() && visible(found->second.machine, currentMachineId())) return kKeychainDuplicateItem;
  // Another machine's item under the same identity is replaced, as if it were not there.
  items[key] = KeychainStoredItem{item.data, item.accessible, machineBindingFor(item.accessible)};
  changed = true;
  return kKeychainSuccess;
}

KeychainStatus KeychainItemTable::update(const KeychainQuery& query, const Bytes& data, bool& changed) {
  const auto here = currentMachineId();
  bool any = false;
  for (auto& [key, item] : items) {
    if (!matches(key, query) || !visible(item.machine, here)) continue;
    // Every visible match gets the new data; its accessible value and machine binding stay as they
    // were.
    item.replaceData(data);
    any = true;
  }
  changed = changed || any;
  return any ? kKeychainSuccess : kKeychainItemNotFound;
}

KeychainStatus KeychainItemTable::copyOne(const KeychainQuery& query, std::optional<Bytes>& out) const {
  const auto here = currentMachineId();
  for (const auto& [key, item] : items) {
    if (!matches(key, query) || !visible(item.machine, here)) continue;
    out = item.data;
    return kKeychainSuccess;
  }
  return kKeychainItemNotFound;
}

KeychainStatus KeychainItemTable::count(const KeychainQuery& query, std::optional<std::size_t>& out) const {
  const auto here = currentMachineId();
  std::size_t n = 0;
  // The conditional covers the whole && expression, so an item counts as 1 only if it both matches
  // and is visible.
  for (const auto& [key, item] : items) n += matches(key, query) && visible(item.machine, here) ? 1 : 0;
  if (n == 0) return kKeychainItemNotFound;
  out = n;
  return kKeychainSuccess;
}

KeychainStatus KeychainItemTable::remove(const KeychainQuery& query, bool& changed) {
  const auto here = currentMachineId();
  bool anyVisible = false;
  bool any = false;
  for (auto it = items.begin(); it != items.end();) {
    if (!matches(it->first, query)) {
      ++it;
      continue;
    }
    // Matches from other machines are erased as well, but only visible ones make the answer a
    // success. If the sole match belongs elsewhere, it goes, changed is set and the status is
    // still not found.
    anyVisible = anyVisible || visible(it->second.machine, here);
    any = true;
    it = items.erase(it);
  }
  changed = changed || any;
  return anyVisible ? kKeychainSuccess : kKeychainItemNotFound;
}

}  // namespace platform
