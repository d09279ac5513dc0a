#pragma once
// A status-returning store of generic-password items keyed by (service, account), the
// shape every keychain backend speaks. Statuses are plain integers with the fixed values
// below, so callers can report them as numbers; no call throws for a keychain condition.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"

namespace platform {

using KeychainStatus = std::int32_t;

inline constexpr KeychainStatus kKeychainSuccess = 0;
// An item with the same service and account exists already (add).
inline constexpr KeychainStatus kKeychainDuplicateItem = -25299;
// Nothing matches the query.
inline constexpr KeychainStatus kKeychainItemNotFound = -25300;
// The backing store could not be read or written.
inline constexpr KeychainStatus kKeychainIoError = -36;
// The backing store holds data that cannot be decoded.
inline constexpr KeychainStatus kKeychainDecodeError = -26275;
// No keychain service is reachable (no session bus, no Secret Service, locked collection).
inline constexpr KeychainStatus kKeychainNotAvailable = -25291;

// Which items a call addresses: every item of `service`, or the one of `account` in it;
// with `accessGroup`, only those of that group (else items of every group).
struct KeychainQuery {
  std::string service;
  std::optional<std::string> account;
  // Selects the data-protection keychain on platforms that have one; kept for callers that
  // pass it, no backend here distinguishes it.
  bool useDataProtectionKeychain = false;
  std::optional<std::string> accessGroup;
};

// A new item, identified by (service, account, access group); an item without a group is
// another item than one of a named group. `accessible` is stored with the item; the only
// accessibility any backend acts on is a text ending in "ThisDeviceOnly", which binds the item
// to this machine (machine_binding.hpp).
struct KeychainNewItem {
  std::string service;
  std::string account;
  Bytes data;
  std::string accessible;
  std::optional<std::string> accessGroup;
};

// Whether an item of (service, account, accessGroup) is one `query` addresses.
inline bool keychainQueryMatches(const KeychainQuery& query, const std::string& service, const std::string& account,
                                 const std::optional<std::string>& accessGroup) {
  return service == query.service && (!query.account || account == *query.account) &&
         (!query.accessGroup || accessGroup == query.accessGroup);
}

class KeychainBackend {
 public:
  virtual ~KeychainBackend() = default;

  // Success, DuplicateItem when (service, account) exists, or a failure status.
  virtual KeychainStatus add(const KeychainNewItem& item) = 0;
  // Replaces the data of every matching item: Success, ItemNotFound, or a failure status.
  virtual KeychainStatus update(const KeychainQuery& query, const Bytes& data) = 0;
  // The data of the first matching item: Success (with `out` set), ItemNotFound, or a failure.
  virtual KeychainStatus copyOne(const KeychainQuery& query, std::optional<Bytes>& out) = 0;
  // The number of matching items: Success (`out` set, at least 1), ItemNotFound, or a failure.
  // A backend that cannot give a number leaves `out` empty on Success.
  virtual KeychainStatus count(const KeychainQuery& query, std::optional<std::size_t>& out) = 0;
  // Deletes every matching item: Success, ItemNotFound, or a failure status. Items bound to
  // another machine are invisible to the other calls; remove deletes them with the rest, yet
  // reports ItemNotFound when they were all it found.
  virtual KeychainStatus remove(const KeychainQuery& query) = 0;
};

}  // namespace platform
