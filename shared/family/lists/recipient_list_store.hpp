#pragma once
// The verified recipient lists this device keeps per account, with the small side records the
// list machinery needs between runs (device labels, agent lists checked, an unreported agent
// head) and the queue of signed versions waiting for the backend. Everything lives in the
// secure storage, one compact JSON text per key; an index per account names every key written
// so that the account can be forgotten completely.
//
// The store verifies nothing; it only keeps a stored head from moving backward or changing in
// place. Every read-modify-write of one account runs under that account's lock, so
// overlapping writers never lose an index entry or a queued version; reads take no lock.

#include <boost/describe.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/keyed_mutex.hpp"
#include "platform/json/json.hpp"
#include "shared/encryption/protocol/list_kinds.hpp"
#include "shared/encryption/protocol/list_state.hpp"
#include "shared/family/lists/recipient_clearing.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace vorla::family {

enum class StoredListStatus { ANCHORED, CONFLICT };
BOOST_DESCRIBE_ENUM(StoredListStatus, ANCHORED, CONFLICT)

// One stored list incarnation.
struct StoredList {
  static constexpr std::size_t MAX_BODIES = 16;

  encryption::ListKind kind = encryption::ListKind::ACCOUNT;
  encryption::ListBytes listId;
  encryption::Head head;
  StoredListStatus status = StoredListStatus::ANCHORED;
  // The competing version's hash, exactly when the status is CONFLICT.
  std::optional<encryption::ListBytes> conflict;
  // The newest versions of the incarnation, oldest first: 1 to MAX_BODIES.
  std::vector<encryption::SignedVersion> bodies;
  std::optional<encryption::ListBytes> genesis;

  // Fails with "Failed requirement." when the bodies or the conflict break the rules above.
  StoredList(encryption::ListKind kind, encryption::ListBytes listId, encryption::Head head, StoredListStatus status,
             std::optional<encryption::ListBytes> conflict, std::vector<encryption::SignedVersion> bodies,
             std::optional<encryption::ListBytes> genesis);

  bool operator==(const StoredList&) const = default;
};
BOOST_DESCRIBE_STRUCT(StoredList, (), (kind, listId, head, status, conflict, bodies, genesis))

struct DeviceLabel {
  std::string text;
  std::string salt;

  bool operator==(const DeviceLabel&) const = default;
};
BOOST_DESCRIBE_STRUCT(DeviceLabel, (), (text, salt))

// One signed list version queued for submission under the backend operation `op`.
struct PendingListOperation {
  std::string op;
  encryption::ListKind kind = encryption::ListKind::ACCOUNT;
  encryption::ListBytes listId;
  std::uint32_t incarnation = 0;
  encryption::SignedVersion version;
  platform::OrderedJson args = platform::OrderedJson::object();

  bool operator==(const PendingListOperation&) const = default;
  // "PendingListOperation(op=..., ..., args=<JSON text>)".
  std::string toText() const;
};

class RecipientListStore {
 public:
  explicit RecipientListStore(std::shared_ptr<lumar::ISecureStorage> storage) : storage_(std::move(storage)) {}

  // Rises by one after every save, drop, retire, putDepartureEpoch, putPending, removePending and
  // forget, however it ended.
  std::int64_t writeCount() const noexcept { return writeCount_.load(); }

  // Every operation blocks. Account ids are canonical UUID text where a list key, the index or
  // the queue is involved ("Failed requirement." otherwise); the side records canonicalise.
  std::optional<StoredList> load(const std::string& account, encryption::ListKind kind,
                                 const encryption::ListBytes& listId, std::uint32_t incarnation);
  // The highest indexed incarnation (numerically); none when its record is missing.
  std::optional<StoredList> latest(const std::string& account, encryption::ListKind kind,
                                   const encryption::ListBytes& listId);
  std::set<encryption::ListBytes> families(const std::string& account);
  // Fails with "a stored list head never moves backward" / "... never changes in place".
  void save(const std::string& account, const StoredList& list);
  void drop(const std::string& account, encryption::ListKind kind, const encryption::ListBytes& listId);
  // Moves every stored incarnation of the list aside, beside what earlier retires kept of it
  // (a family left, joined again and left again keeps the copy of each membership): load,
  // latest and families no longer see it, retiredCopies does, forget deletes it. Retiring a
  // stored family list also deletes its departure epoch (putDepartureEpoch), which the
  // departure now retired has to set again.
  void retire(const std::string& account, encryption::ListKind kind, const encryption::ListBytes& listId);
  // Every retired copy of that incarnation, the lowest head first.
  std::vector<StoredList> retiredCopies(const std::string& account, encryption::ListKind kind,
                                        const encryption::ListBytes& listId, std::uint32_t incarnation);
  // The families of which a retired copy is kept.
  std::set<encryption::ListBytes> retiredFamilies(const std::string& account);
  // The epoch the account's personal space was at when this device saw it leave the family
  // ({"format":1,"personal_epoch"}); none until one is put after the last retire.
  std::optional<std::int64_t> departureEpoch(const std::string& account, const encryption::ListBytes& familyId);
  void putDepartureEpoch(const std::string& account, const encryption::ListBytes& familyId, std::int64_t epoch);

  void putLabel(const std::string& account, const std::string& deviceKeyId, const DeviceLabel& label);
  std::optional<DeviceLabel> label(const std::string& account, const std::string& deviceKeyId);
  void deleteLabel(const std::string& account, const std::string& deviceKeyId);

  std::set<std::string> agentListsChecked(const std::string& account);
  void putAgentListsChecked(const std::string& account, const std::set<std::string>& lists);

  std::optional<encryption::Head> unreportedAgentHead(const std::string& account);
  void putUnreportedAgentHead(const std::string& account, const encryption::Head& head);
  void deleteUnreportedAgentHead(const std::string& account);

  // The last clean clearing pass, under "recipient-clearing.<account>" ({"format":1,"basis",
  // "at_ms"}); a stored "format" other than 1 reads as "Check failed.".
  void putClearing(const std::string& account, const ClearingRecord& record);
  std::optional<ClearingRecord> clearing(const std::string& account);
  // Writes nothing when no record is stored; the value is not parsed.
  void deleteClearing(const std::string& account);

  std::vector<PendingListOperation> pending(const std::string& account);
  // Replaces a queued operation of the same op and list id, and goes last.
  void putPending(const std::string& account, const PendingListOperation& operation);
  void removePending(const std::string& account, const encryption::SignedVersion& version);

  // Deletes every indexed key, the index and the queue (the notices are not the store's).
  void forget(const std::string& account);

 private:
  template <class F>
  auto counted(F&& block) -> decltype(block());
  template <class F>
  auto locked(const std::string& account, F&& block) -> decltype(block());

  std::optional<platform::OrderedJson> readRecord(const std::string& key);
  std::optional<StoredList> loadUnlocked(const std::string& account, encryption::ListKind kind,
                                         const encryption::ListBytes& listId, std::uint32_t incarnation);
  std::optional<StoredList> loadKey(const std::string& key, encryption::ListKind kind,
                                    const encryption::ListBytes& listId, std::uint32_t incarnation);
  std::vector<std::string> index(const std::string& account);
  void addToIndex(const std::string& account, const std::string& key);
  void writeIndex(const std::string& account, const std::vector<std::string>& keys);
  std::vector<PendingListOperation> pendingUnlocked(const std::string& account);
  void storePending(const std::string& account, const std::vector<PendingListOperation>& operations);
  std::set<std::string> agentListsCheckedUnlocked(const std::string& account);

  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::atomic<std::int64_t> writeCount_{0};
  platform::KeyedMutex<std::string> locks_;
};

}  // namespace vorla::family
