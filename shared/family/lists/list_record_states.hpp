#pragma once
// The state a recipient list had at the head a record was signed under, even after the list
// moved on, and a departed member's account state at its signing head while the family list
// still referred to it. Stored lists first; versions before the kept ones are fetched and
// accepted only when they hash-link to what is stored. A family the account has left answers
// from the copies retired at each of its departures. None means no state can be vouched for.
//
// Both caches are keyed without the reader's account and never invalidated: a (list id, head)
// names one version byte for byte, and the membership key carries the stored family head.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/async/mutex.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/family/lists/record_read_refreshes.hpp"
#include "shared/family/lists/server_lists.hpp"

namespace vorla::family {

class ListRecordStates {
 public:
  // A full cache is emptied before the next insertion.
  static constexpr std::size_t CACHE_LIMIT = 512;
  // Versions read from the server behind the oldest stored one.
  static constexpr std::uint64_t MAX_BEHIND = 4096;
  // The oldest stored family version from which the history is rebuilt.
  static constexpr std::uint64_t MAX_HISTORY_START = 4097;
  // How far a departed member's head may lie before its departure bound.
  static constexpr std::uint64_t MAX_DEPARTED_SPAN = 4095;

  ListRecordStates(std::shared_ptr<RecipientListStore> store, encryption::RecipientListCodec codec,
                   std::shared_ptr<const encryption::SpaceRecordSignature> signature,
                   std::shared_ptr<ServerLists> lists, std::shared_ptr<RecordReadRefreshes> refreshes);

  std::optional<encryption::ListState> stateAt(const std::string& accountId, ListKind kind, const ListBytes& listId,
                                               const Head& head, std::int64_t fetchedAt);
  std::optional<encryption::AccountState> departedStateAt(const std::string& accountId, const ListBytes& member,
                                                          const Head& head);

 private:
  using StateKey = std::tuple<ListBytes, std::uint32_t, std::uint64_t, ListBytes>;
  using MembershipKey = std::tuple<ListBytes, std::uint32_t, std::uint64_t, ListBytes, ListBytes>;

  std::optional<StoredList> storedThrough(const std::string& accountId, ListKind kind, const ListBytes& listId,
                                          const Head& head, std::int64_t fetchedAt);
  std::optional<SignedVersion> versionAt(const std::string& accountId, ListKind kind, const ListBytes& listId,
                                         const Head& head, std::int64_t fetchedAt);
  // The version at head among the stored bodies, or fetched behind the oldest of them.
  std::optional<SignedVersion> versionIn(const std::string& accountId, const StoredList& stored, const Head& head);
  std::optional<SignedVersion> linkedBefore(const std::string& accountId, ListKind kind, const ListBytes& listId,
                                            const Head& head, std::uint64_t count);
  std::optional<encryption::AccountState> departedState(const std::string& accountId, const ListBytes& member,
                                                        const Head& head, const Head& bound);
  std::optional<std::vector<encryption::Membership>> memberships(const std::string& accountId, const ListBytes& member);
  std::optional<std::vector<encryption::FamilyState>> familyHistory(const std::string& accountId,
                                                                    const ListBytes& familyId, const StoredList& stored);
  std::optional<std::vector<SignedVersion>> versionsBeforeKept(const std::string& accountId, const ListBytes& familyId,
                                                               const StoredList& stored, std::uint64_t count);
  // The block's answer, or none when the server or the list format let it down.
  template <class T>
  static std::optional<T> readList(const std::function<std::optional<T>()>& block);
  std::optional<encryption::ListState> cachedState(const StateKey& key);
  void cacheState(const StateKey& key, const encryption::ListState& state);

  std::shared_ptr<RecipientListStore> store_;
  encryption::RecipientListCodec codec_;
  std::shared_ptr<const encryption::SpaceRecordSignature> signature_;
  std::shared_ptr<ServerLists> lists_;
  std::shared_ptr<RecordReadRefreshes> refreshes_;
  platform::Mutex stateMutex_;
  std::map<StateKey, encryption::ListState> states_;
  platform::Mutex membershipMutex_;
  std::map<MembershipKey, std::vector<encryption::Membership>> memberships_;
};

}  // namespace vorla::family
