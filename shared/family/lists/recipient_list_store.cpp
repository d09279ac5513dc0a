/*
 * Keeps signed list versions and small per-account records as JSON texts in a key-value storage,
 * and finds them again by the shape of their keys. A list key spells out account, kind, list id
 * and incarnation; the record under it holds only the rest, so loading takes those parts from the
 * caller. Lookups that don't know the full key scan the account's index by prefix and see nothing
 * that is not indexed. Writers therefore index a key before they store its record, under the
 * account's lock, and loading an indexed key whose record is absent gives none. The queue of
 * pending operations stands apart, as one unindexed record per account.
 */
#include "shared/family/lists/recipient_list_store.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"
#include "shared/family/lists/stored_values.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using encryption::Head;
using encryption::ListBytes;
using encryption::ListKind;
using encryption::SignedVersion;
using platform::OrderedJson;

// Rejects a differently spelled id instead of rewriting it, because keys are matched as text and
// two spellings would split one account's records. The result refers to the argument, so it must
// not outlive it.
const std::string& requireCanonical(const std::string& account) {
  if (model::canonicalUuid(account) != account) throw platform::IllegalArgumentError();
  return account;
}

std::string listPrefix(const std::string& account) { return "recipient-list." + requireCanonical(account); }
std::string indexKey(const std::string& account) { return listPrefix(account) + ".index"; }
std::string pendingKey(const std::string& account) { return "recipient-pending." + requireCanonical(account); }
// Rewrites both ids to canonical form where listPrefix would throw, so any spelling that
// canonicalUuid accepts leads to the same label.
std::string labelKey(const std::string& account, const std::string& deviceKeyId) {
  return "recipient-label." + model::canonicalUuid(account) + "." + model::canonicalUuid(deviceKeyId);
}
std::string agentCheckedKey(const std::string& account) {
  return "recipient-agent-checked." + model::canonicalUuid(account);
}
std::string clearingKey(const std::string& account) { return "recipient-clearing." + model::canonicalUuid(account); }
std::string unreportedKey(const std::string& account) {
  return "recipient-agent-unreported." + model::canonicalUuid(account);
}

// The list key without its incarnation, ending in ".".
std::string listKeyPrefix(const std::string& account, ListKind kind, const ListBytes& listId) {
  // Ends in a dot so that what follows the prefix in a stored key is the incarnation alone, which
  // latest and retire hand to incarnationOf. Incarnation 3 of a list is kept under
  // "recipient-list.<account>.<kind code>.<list id>.3".
  return listPrefix(account) + "." + std::to_string(encryption::code(kind)) + "." +
         model::uuidFromBytes(listId.view()) + ".";
}
std::string listKey(const std::string& account, ListKind kind, const ListBytes& listId, std::uint32_t incarnation) {
  return listKeyPrefix(account, kind, listId) + std::to_string(incarnation);
}
// Where retire keeps a list: outside the prefixes that load, latest and families read. A copy
// is named by its incarnation and its head's seq ("<incarnation>.<seq>"); copies retired before
// the seq was part of the name carry the incarnation alone.
std::string retiredKindPrefix(const std::string& account, ListKind kind) {
  return listPrefix(account) + ".retired." + std::to_string(encryption::code(kind)) + ".";
}
std::string retiredKeyPrefix(const std::string& account, ListKind kind, const ListBytes& listId) {
  return retiredKindPrefix(account, kind) + model::uuidFromBytes(listId.view()) + ".";
}
// Shares the account's list prefix, but "departure" stands where a list key has its kind code, so
// scans for stored lists pass over it.
std::string departureKey(const std::string& account, const ListBytes& familyId) {
  return listPrefix(account) + ".departure." + model::uuidFromBytes(familyId.view());
}

// An unsigned 32-bit decimal number, optionally after one plus sign.
std::optional<std::uint32_t> incarnationOf(std::string_view rest) {
  // One plus sign is dropped here because from_chars takes none for itself: "7" and "+7" both give
  // 7, while "++7" is turned away by the next check.
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty() || rest.front() == '+' || rest.front() == '-') return std::nullopt;
  std::uint32_t value = 0;
  auto [at, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // The whole text must be consumed and must fit 32 bits: "7.3" stops at the dot and gives none,
  // and so does "4294967296", one past the largest value.
  if (error != std::errc() || at != rest.data() + rest.size()) return std::nullopt;
  return value;
}

// Reverses the toText form in which the writers below store bytes, so the two have to stay in
// step.
ListBytes hexBytes(const std::string& text) { return ListBytes(stored::decodeHex(text)); }

OrderedJson versionJson(const SignedVersion& version, const char* bodyKey) {
  OrderedJson out = OrderedJson::object();
  out[bodyKey] = version.body.toText();
  out["signature"] = version.signature.toText();
  return out;
}

OrderedJson nullableHex(const std::optional<ListBytes>& bytes) { return bytes ? OrderedJson(bytes->toText()) : OrderedJson(); }

// A missing key and an explicit null both read as none; nullableHex writes the null.
std::optional<ListBytes> optionalHex(const OrderedJson& record, std::string_view key) {
  auto it = record.find(std::string(key));
  if (it == record.end() || it->is_null()) return std::nullopt;
  return hexBytes(platform::primitiveContent(*it));
}

// Kind, list id and incarnation are left out of the record, as the key carries them. That is why
// retire can move the text under another key unchanged.
std::string storedListText(const StoredList& list) {
  OrderedJson record = OrderedJson::object();
  record["format"] = 1;
  record["status"] = list.status == StoredListStatus::ANCHORED ? "anchored" : "conflict";
  OrderedJson head = OrderedJson::object();
  // Seqs are unsigned on the wire of the protocol; the record keeps their two's-complement reading.
  head["seq"] = static_cast<std::int64_t>(list.head.seq);
  head["hash"] = list.head.hash.toText();
  record["head"] = std::move(head);
  record["conflict"] = nullableHex(list.conflict);
  OrderedJson bodies = OrderedJson::array();
  for (const SignedVersion& version : list.bodies) bodies.push_back(versionJson(version, "body"));
  record["bodies"] = std::move(bodies);
  record["genesis"] = nullableHex(list.genesis);
  return record.dump();
}

// Goes through the known kinds rather than casting, so an unknown number throws instead of
// becoming an invalid enum value. A kind added to the enum must be added to this list too, or
// queued operations of that kind can no longer be read.
ListKind kindOfCode(std::int64_t code) {
  for (ListKind kind : {ListKind::ACCOUNT, ListKind::FAMILY, ListKind::AGENT}) {
    if (encryption::code(kind) == code) return kind;
  }
  throw platform::NoSuchElementError();
}

}  // namespace

StoredList::StoredList(ListKind kind, ListBytes listId, Head head, StoredListStatus status,
                       std::optional<ListBytes> conflict, std::vector<SignedVersion> bodies,
                       std::optional<ListBytes> genesis)
    : kind(kind),
      listId(std::move(listId)),
      head(std::move(head)),
      status(status),
      conflict(std::move(conflict)),
      bodies(std::move(bodies)),
      genesis(std::move(genesis)) {
  // The members are checked through this->, since the parameters of the same name have already
  // been moved from. 16 bodies pass; 0 or 17 throw.
  if (this->bodies.empty() || this->bodies.size() > MAX_BODIES) throw platform::IllegalArgumentError();
  // Compares two truths, so both mismatches throw: a CONFLICT without a competing hash and an
  // ANCHORED list that carries one.
  if ((status == StoredListStatus::CONFLICT) != this->conflict.has_value()) throw platform::IllegalArgumentError();
}

std::string PendingListOperation::toText() const {
  std::string out = "PendingListOperation(op=" + op + ", kind=";
  platform::appendText(out, kind);
  out += ", listId=" + listId.toText() + ", incarnation=" + std::to_string(incarnation) + ", version=";
  platform::appendText(out, version);
  out += ", args=" + args.dump() + ")";
  return out;
}

// Wraps the lock as well as the work, so the count rises only after block has returned or thrown
// and its storage calls are over.
template <class F>
auto RecipientListStore::counted(F&& block) -> decltype(block()) {
  // Readers use the count as a generation: it must move however the operation ends.
  struct Count {
    std::atomic<std::int64_t>& count;
    // Being a destructor, this also runs while an exception leaves block, so a save refused for
    // its head still moves the count.
    ~Count() { count.fetch_add(1); }
  } count{writeCount_};
  return block();
}

// Locks by the account text as given. Code inside a block calls the Unlocked readers and the index
// helpers, none of which takes the lock again.
template <class F>
auto RecipientListStore::locked(const std::string& account, F&& block) -> decltype(block()) {
  return locks_.withLock(account, std::forward<F>(block));
}

// Tells an absent record, which gives none, from one that is present but malformed, which is left
// to parseRecord.
std::optional<OrderedJson> RecipientListStore::readRecord(const std::string& key) {
  std::optional<std::string> text = storage_->retrieveString(key);
  if (!text) return std::nullopt;
  return stored::parseRecord(*text);
}

std::optional<StoredList> RecipientListStore::load(const std::string& account, ListKind kind, const ListBytes& listId,
                                                   std::uint32_t incarnation) {
  return loadUnlocked(account, kind, listId, incarnation);
}

std::optional<StoredList> RecipientListStore::loadUnlocked(const std::string& account, ListKind kind,
                                                           const ListBytes& listId, std::uint32_t incarnation) {
  return loadKey(listKey(account, kind, listId, incarnation), kind, listId, incarnation);
}

// Finds copies by name in the index, then loads each one; an indexed copy whose record is absent
// is skipped.
std::vector<StoredList> RecipientListStore::retiredCopies(const std::string& account, ListKind kind,
                                                          const ListBytes& listId, std::uint32_t incarnation) {
  const std::string name = retiredKeyPrefix(account, kind, listId) + std::to_string(incarnation);
  std::vector<StoredList> copies;
  for (const std::string& key : index(account)) {
    // The bare name matches copies without a seq, and name plus a dot matches those with one. The
    // dot matters: for incarnation 1 it accepts "1.7" but not "12.3", which a plain prefix test on
    // "1" would take.
    if (key != name && key.rfind(name + ".", 0) != 0) continue;
    if (std::optional<StoredList> copy = loadKey(key, kind, listId, incarnation)) copies.push_back(std::move(*copy));
  }
  // The index keeps keys in the order they were added, so the copies are put in order by head
  // here. The seqs are compared as unsigned numbers.
  std::sort(copies.begin(), copies.end(),
            [](const StoredList& a, const StoredList& b) { return a.head.seq < b.head.seq; });
  return copies;
}

std::set<ListBytes> RecipientListStore::retiredFamilies(const std::string& account) {
  const std::string prefix = retiredKindPrefix(account, ListKind::FAMILY);
  std::set<ListBytes> out;
  for (const std::string& key : index(account)) {
    if (key.rfind(prefix, 0) != 0) continue;
    const std::string rest = key.substr(prefix.size());
    // What follows the prefix is "<family id>.<incarnation>", perhaps with ".<seq>", and UUID text
    // has no dots, so cutting at the first dot leaves the id. Several copies of one family fall
    // together in the set.
    out.insert(ListBytes(model::uuidToBytes(rest.substr(0, rest.find('.')))));
  }
  return out;
}

std::optional<std::int64_t> RecipientListStore::departureEpoch(const std::string& account,
                                                               const ListBytes& familyId) {
  std::optional<OrderedJson> record = readRecord(departureKey(account, familyId));
  if (!record) return std::nullopt;
  return stored::number(*record, "personal_epoch");
}

// A second put for the same family replaces the epoch; the index entry is not doubled.
void RecipientListStore::putDepartureEpoch(const std::string& account, const ListBytes& familyId,
                                           std::int64_t epoch) {
  const std::string key = departureKey(account, familyId);
  counted([&] {
    locked(account, [&] {
      // Indexed first: if the store below fails, the index names a key without a record, which
      // reads as none. In the other order a stored record could stay outside the index, where
      // forget would not find it.
      addToIndex(account, key);
      OrderedJson record = OrderedJson::object();
      record["format"] = 1;
      record["personal_epoch"] = epoch;
      storage_->storeString(key, record.dump());
    });
  });
}

// Rebuilds a list from the record plus the kind, id and incarnation the caller took from the key.
// It ends in the StoredList constructor, so a record with no bodies, more than 16, or a conflict
// that doesn't fit its status throws instead of loading.
std::optional<StoredList> RecipientListStore::loadKey(const std::string& key, ListKind kind, const ListBytes& listId,
                                                      std::uint32_t incarnation) {
  std::optional<OrderedJson> record = readRecord(key);
  if (!record) return std::nullopt;
  const OrderedJson& head = stored::object(*record, "head");
  const std::int64_t seq = stored::number(head, "seq");
  ListBytes hash = hexBytes(stored::text(head, "hash"));
  std::vector<SignedVersion> bodies;
  for (const OrderedJson& element : stored::array(*record, "bodies")) {
    platform::json_detail::requireObject(element);
    ListBytes body = hexBytes(stored::text(element, "body"));
    ListBytes signature = hexBytes(stored::text(element, "signature"));
    bodies.push_back(SignedVersion{std::move(body), std::move(signature)});
  }
  // Any status text other than "anchored" becomes CONFLICT, which the constructor then accepts
  // only if a conflict hash is stored with it.
  const StoredListStatus status =
      stored::text(*record, "status") == "anchored" ? StoredListStatus::ANCHORED : StoredListStatus::CONFLICT;
  std::optional<ListBytes> conflict = optionalHex(*record, "conflict");
  std::optional<ListBytes> genesis = optionalHex(*record, "genesis");
  // Casting back to unsigned undoes the signed form in the record: a seq of 18446744073709551615
  // is stored as -1 and returns as the same seq.
  return StoredList(kind, listId, Head{incarnation, static_cast<std::uint64_t>(seq), std::move(hash)}, status,
                    std::move(conflict), std::move(bodies), std::move(genesis));
}

// Picks the incarnation from the index alone and loads one record. If that record is absent the
// answer is none; a lower incarnation is not tried instead.
std::optional<StoredList> RecipientListStore::latest(const std::string& account, ListKind kind,
                                                     const ListBytes& listId) {
  const std::string prefix = listKeyPrefix(account, kind, listId);
  std::optional<std::uint32_t> highest;
  for (const std::string& key : index(account)) {
    if (key.rfind(prefix, 0) != 0) continue;
    std::optional<std::uint32_t> incarnation = incarnationOf(std::string_view(key).substr(prefix.size()));
    // Compared as numbers, because as text "9" would sort above "10". Keys whose ending is not a
    // plain incarnation are ignored.
    if (incarnation && (!highest || *incarnation > *highest)) highest = incarnation;
  }
  if (!highest) return std::nullopt;
  return loadUnlocked(account, kind, listId, *highest);
}

std::set<ListBytes> RecipientListStore::families(const std::string& account) {
  // The 2 must equal the code that listKeyPrefix writes for ListKind::FAMILY, or stored families
  // are not found.
  const std::string prefix = listPrefix(account) + ".2.";
  std::set<ListBytes> out;
  for (const std::string& key : index(account)) {
    if (key.rfind(prefix, 0) != 0) continue;
    std::string rest = key.substr(prefix.size());
    rest = rest.substr(0, rest.find('.'));
    // Several incarnations of one family give one entry. The record itself is not read, so a
    // family counts as soon as its key is indexed.
    out.insert(ListBytes(model::uuidToBytes(rest)));
  }
  return out;
}

// Writes one incarnation whole, replacing its earlier record. The head is checked inside the lock,
// so no other writer can advance it between the check and the store.
void RecipientListStore::save(const std::string& account, const StoredList& list) {
  counted([&] {
    locked(account, [&] {
      // Only the same incarnation is compared, so a new incarnation may start at a lower seq than
      // the one before it.
      std::optional<StoredList> existing = loadUnlocked(account, list.kind, list.listId, list.head.incarnation);
      if (existing) {
        if (list.head.seq < existing->head.seq) {
          throw platform::IllegalStateError("a stored list head never moves backward");
        }
        // With a stored head at seq 5, seq 4 throws above, and seq 5 with another hash throws
        // here. Seq 5 with the same hash goes through, so status, conflict and bodies can be
        // rewritten under an unchanged head.
        if (list.head.seq == existing->head.seq && list.head != existing->head) {
          throw platform::IllegalStateError("a stored list head never changes in place");
        }
      }
      const std::string key = listKey(account, list.kind, list.listId, list.head.incarnation);
      addToIndex(account, key);
      StoredList toWrite = list;
      // A caller that leaves genesis empty doesn't erase it: the stored one is carried over. A
      // genesis given by the caller replaces the stored one.
      if (!toWrite.genesis && existing && existing->genesis) toWrite.genesis = existing->genesis;
      storage_->storeString(key, storedListText(toWrite));
    });
  });
}

// Deletes every incarnation of the list and takes their keys out of the index in one pass. Retired
// copies, the departure epoch and queued operations don't match the prefix and stay.
void RecipientListStore::drop(const std::string& account, ListKind kind, const ListBytes& listId) {
  counted([&] {
    locked(account, [&] {
      const std::string prefix = listKeyPrefix(account, kind, listId);
      std::vector<std::string> kept;
      for (const std::string& key : index(account)) {
        if (key.rfind(prefix, 0) == 0) {
          storage_->deleteItem(key);
        } else {
          kept.push_back(key);
        }
      }
      writeIndex(account, kept);
    });
  });
}

// Works in three stages: plan the moves, index the new names beside the old ones, then copy,
// delete and trim the index. If it stops partway, each record is still under an indexed key.
void RecipientListStore::retire(const std::string& account, ListKind kind, const ListBytes& listId) {
  counted([&] {
    locked(account, [&] {
      const std::string prefix = listKeyPrefix(account, kind, listId);
      const std::string retired = retiredKeyPrefix(account, kind, listId);
      std::vector<std::string> next = index(account);
      const auto isStored = [&](const std::string& key) { return key.rfind(prefix, 0) == 0; };
      // Each stored incarnation goes beside the copies retired before, named by its head.
      std::vector<std::pair<std::string, std::string>> moves;
      for (const std::string& key : next) {
        if (!isStored(key)) continue;
        const std::optional<std::uint32_t> incarnation = incarnationOf(std::string_view(key).substr(prefix.size()));
        if (!incarnation) continue;
        // Loaded only to learn the head's seq for the new name. This happens before anything is
        // written, so a record that fails to load ends the retire with the storage unchanged.
        const std::optional<StoredList> stored = loadKey(key, kind, listId, *incarnation);
        if (!stored) continue;
        // Incarnation 3 with its head at seq 7 moves to a name ending in "3.7". A later membership
        // retired at "3.9" lies beside it, while the same incarnation and seq again overwrites the
        // earlier copy.
        moves.emplace_back(key, retired + std::to_string(*incarnation) + "." + std::to_string(stored->head.seq));
      }
      // With nothing to move, the departure epoch stays too, so a repeated retire doesn't erase an
      // epoch that was put after the first one.
      if (moves.empty()) return;
      // Indexed before written, so that forgetting the account removes them whatever happens.
      for (const auto& [from, to] : moves) {
        if (std::find(next.begin(), next.end(), to) == next.end()) next.push_back(to);
      }
      const std::optional<std::string> departure =
          kind == ListKind::FAMILY ? std::optional<std::string>(departureKey(account, listId)) : std::nullopt;
      writeIndex(account, next);
      for (const auto& [from, to] : moves) {
        // The text is moved as stored, without a parse and rewrite, and the copy is written before
        // the original is deleted.
        if (const std::optional<std::string> text = storage_->retrieveString(from)) storage_->storeString(to, *text);
        storage_->deleteItem(from);
      }
      // The departure this retire records is later than the one the epoch was put for.
      if (departure) storage_->deleteItem(*departure);
      // For kinds other than FAMILY departure is empty, and an empty optional equals no string, so
      // only the old list keys leave the index. The new names stay in it.
      std::erase_if(next, [&](const std::string& key) { return isStored(key) || key == departure; });
      writeIndex(account, next);
    });
  });
}

// Not wrapped in counted, so a new label doesn't move writeCount; the same holds for the other
// side records, apart from the departure epoch.
void RecipientListStore::putLabel(const std::string& account, const std::string& deviceKeyId,
                                  const DeviceLabel& label) {
  const std::string key = labelKey(account, deviceKeyId);
  locked(account, [&] {
    addToIndex(account, key);
    OrderedJson record = OrderedJson::object();
    record["format"] = 1;
    record["text"] = label.text;
    record["salt"] = label.salt;
    storage_->storeString(key, record.dump());
  });
}

// Never touches the index, so unlike the list lookups it accepts account ids in any spelling that
// canonicalUuid takes.
std::optional<DeviceLabel> RecipientListStore::label(const std::string& account, const std::string& deviceKeyId) {
  std::optional<OrderedJson> record = readRecord(labelKey(account, deviceKeyId));
  if (!record) return std::nullopt;
  std::string text = stored::text(*record, "text");
  std::string salt = stored::text(*record, "salt");
  return DeviceLabel{std::move(text), std::move(salt)};
}

void RecipientListStore::deleteLabel(const std::string& account, const std::string& deviceKeyId) {
  const std::string key = labelKey(account, deviceKeyId);
  locked(account, [&] {
    storage_->deleteItem(key);
    std::vector<std::string> keys = index(account);
    std::erase(keys, key);
    writeIndex(account, keys);
  });
}

std::set<std::string> RecipientListStore::agentListsChecked(const std::string& account) {
  return agentListsCheckedUnlocked(account);
}

std::set<std::string> RecipientListStore::agentListsCheckedUnlocked(const std::string& account) {
  std::optional<OrderedJson> record = readRecord(agentCheckedKey(account));
  if (!record) return {};
  std::set<std::string> out;
  for (const OrderedJson& element : stored::array(*record, "lists")) out.insert(platform::primitiveContent(element));
  return out;
}

// Adds to the stored set and never shrinks it: {a, b} stored and {b, c} given leaves {a, b, c}.
void RecipientListStore::putAgentListsChecked(const std::string& account, const std::set<std::string>& lists) {
  const std::string key = agentCheckedKey(account);
  locked(account, [&] {
    std::set<std::string> current = agentListsCheckedUnlocked(account);
    // std::includes needs sorted ranges, which std::set provides. When nothing is new, an empty
    // argument included, neither the index nor the record is written.
    if (std::includes(current.begin(), current.end(), lists.begin(), lists.end())) return;
    addToIndex(account, key);
    current.insert(lists.begin(), lists.end());
    OrderedJson record = OrderedJson::object();
    record["format"] = 1;
    record["lists"] = OrderedJson::array();
    for (const std::string& list : current) record["lists"].push_back(list);
    storage_->storeString(key, record.dump());
  });
}

std::optional<Head> RecipientListStore::unreportedAgentHead(const std::string& account) {
  std::optional<OrderedJson> record = readRecord(unreportedKey(account));
  if (!record) return std::nullopt;
  const std::int64_t incarnation = stored::number(*record, "incarnation");
  const std::int64_t seq = stored::number(*record, "seq");
  ListBytes hash = hexBytes(stored::text(*record, "hash"));
  return Head{static_cast<std::uint32_t>(incarnation), static_cast<std::uint64_t>(seq), std::move(hash)};
}

// One head is kept per account, so a second put replaces the first without comparing them.
void RecipientListStore::putUnreportedAgentHead(const std::string& account, const Head& head) {
  const std::string key = unreportedKey(account);
  locked(account, [&] {
    addToIndex(account, key);
    OrderedJson record = OrderedJson::object();
    record["format"] = 1;
    record["incarnation"] = head.incarnation;
    // Stored in the same signed form as a list's head seq; unreportedAgentHead casts it back.
    record["seq"] = static_cast<std::int64_t>(head.seq);
    record["hash"] = head.hash.toText();
    storage_->storeString(key, record.dump());
  });
}

void RecipientListStore::deleteUnreportedAgentHead(const std::string& account) {
  const std::string key = unreportedKey(account);
  // A first look without the lock spares the common empty case the wait and the index rewrite.
  if (!storage_->retrieveString(key)) return;
  locked(account, [&] {
    // Asked again under the lock, since another caller may have deleted the record while this one
    // waited.
    if (!storage_->retrieveString(key)) return;
    storage_->deleteItem(key);
    std::vector<std::string> keys = index(account);
    std::erase(keys, key);
    writeIndex(account, keys);
  });
}

// Keeps only the last record: each put overwrites the one before.
void RecipientListStore::putClearing(const std::string& account, const ClearingRecord& record) {
  const std::string key = clearingKey(account);
  locked(account, [&] {
    addToIndex(account, key);
    OrderedJson value = OrderedJson::object();
    value["format"] = 1;
    value["basis"] = record.basis;
    value["at_ms"] = record.atMs;
    storage_->storeString(key, value.dump());
  });
}

std::optional<ClearingRecord> RecipientListStore::clearing(const std::string& account) {
  std::optional<OrderedJson> value = readRecord(clearingKey(account));
  if (!value) return std::nullopt;
  std::string basis = stored::text(*value, "basis");
  return ClearingRecord{std::move(basis), stored::number(*value, "at_ms")};
}

void RecipientListStore::deleteClearing(const std::string& account) {
  const std::string key = clearingKey(account);
  if (!storage_->retrieveString(key)) return;
  locked(account, [&] {
    // Repeats the check made before locking, for the same reason as in deleteUnreportedAgentHead.
    if (!storage_->retrieveString(key)) return;
    storage_->deleteItem(key);
    std::vector<std::string> keys = index(account);
    std::erase(keys, key);
    writeIndex(account, keys);
  });
}

std::vector<PendingListOperation> RecipientListStore::pending(const std::string& account) {
  return pendingUnlocked(account);
}

// Returns the operations in queue order. One entry that can't be read, such as one with an unknown
// kind code, fails the whole read rather than being left out.
std::vector<PendingListOperation> RecipientListStore::pendingUnlocked(const std::string& account) {
  std::optional<OrderedJson> record = readRecord(pendingKey(account));
  if (!record) return {};
  std::vector<PendingListOperation> out;
  for (const OrderedJson& element : stored::array(*record, "operations")) {
    platform::json_detail::requireObject(element);
    const OrderedJson& list = stored::object(element, "list");
    PendingListOperation operation;
    operation.kind = kindOfCode(stored::number(list, "kind"));
    operation.listId = ListBytes(model::uuidToBytes(stored::text(list, "id")));
    operation.incarnation = static_cast<std::uint32_t>(stored::number(list, "incarnation"));
    operation.op = stored::text(element, "op");
    ListBytes body = hexBytes(stored::text(element, "body"));
    ListBytes signature = hexBytes(stored::text(element, "signature"));
    operation.version = SignedVersion{std::move(body), std::move(signature)};
    operation.args = stored::object(element, "args");
    out.push_back(std::move(operation));
  }
  return out;
}

// Replaces the whole queue, so callers must hold the account's lock from reading the queue until
// this returns; otherwise an operation queued in between would be lost.
void RecipientListStore::storePending(const std::string& account, const std::vector<PendingListOperation>& operations) {
  const std::string key = pendingKey(account);
  // An empty queue is stored as no record at all, which pendingUnlocked reads back as an empty
  // list.
  if (operations.empty()) {
    storage_->deleteItem(key);
    return;
  }
  OrderedJson record = OrderedJson::object();
  record["format"] = 1;
  OrderedJson list = OrderedJson::array();
  for (const PendingListOperation& operation : operations) {
    OrderedJson entry = OrderedJson::object();
    entry["op"] = operation.op;
    OrderedJson target = OrderedJson::object();
    target["kind"] = encryption::code(operation.kind);
    target["id"] = model::uuidFromBytes(operation.listId.view());
    target["incarnation"] = operation.incarnation;
    entry["list"] = std::move(target);
    entry["body"] = operation.version.body.toText();
    entry["signature"] = operation.version.signature.toText();
    entry["args"] = operation.args;
    list.push_back(std::move(entry));
  }
  record["operations"] = std::move(list);
  storage_->storeString(key, record.dump());
}

void RecipientListStore::putPending(const std::string& account, const PendingListOperation& operation) {
  counted([&] {
    locked(account, [&] {
      std::vector<PendingListOperation> queue = pendingUnlocked(account);
      std::erase_if(queue, [&](const PendingListOperation& queued) {
        // Neither kind nor incarnation is compared, so a version for a new incarnation also
        // displaces the one queued for the old. With X then Y queued under one op, putting X again
        // leaves Y, then the new X.
        return queued.op == operation.op && queued.listId == operation.listId;
      });
      queue.push_back(operation);
      storePending(account, queue);
    });
  });
}

void RecipientListStore::removePending(const std::string& account, const SignedVersion& version) {
  counted([&] {
    locked(account, [&] {
      std::vector<PendingListOperation> queue = pendingUnlocked(account);
      // Matches on the signed version alone. If putPending has meanwhile replaced it with a newer
      // version for that list, the newer one stays queued.
      std::erase_if(queue, [&](const PendingListOperation& queued) { return queued.version == version; });
      storePending(account, queue);
    });
  });
}

// Reaches labels, retired copies, departure epochs and the other side records through the index,
// which is why each writer has to register its key there.
void RecipientListStore::forget(const std::string& account) {
  counted([&] {
    locked(account, [&] {
      for (const std::string& key : index(account)) storage_->deleteItem(key);
      // The index goes after the records it names: if a deletion above throws, the index is still
      // there and a second forget can finish the work.
      storage_->deleteItem(indexKey(account));
      // Deleted by name because storePending never adds this key to the index.
      storage_->deleteItem(pendingKey(account));
    });
  });
}

// An account without an index reads as having no keys, but an index that isn't a JSON array is an
// error, not an empty result.
std::vector<std::string> RecipientListStore::index(const std::string& account) {
  std::optional<std::string> text = storage_->retrieveString(indexKey(account));
  if (!text) return {};
  const OrderedJson value = platform::parseStrict(*text);
  if (!value.is_array()) platform::json_detail::wrongType({}, "an array", value.type_name());
  std::vector<std::string> keys;
  for (const OrderedJson& element : value) keys.push_back(platform::primitiveContent(element));
  return keys;
}

// Reads, extends and rewrites the index, so it must run under the account's lock. A key already
// listed costs no write, which keeps repeated saves of one list from growing the index.
void RecipientListStore::addToIndex(const std::string& account, const std::string& key) {
  std::vector<std::string> keys = index(account);
  if (std::find(keys.begin(), keys.end(), key) != keys.end()) return;
  keys.push_back(key);
  writeIndex(account, keys);
}

// Overwrites the full array, so the keys passed in must come from an index read under the same
// hold of the lock; entries added by others in between would vanish.
void RecipientListStore::writeIndex(const std::string& account, const std::vector<std::string>& keys) {
  OrderedJson value = OrderedJson::array();
  for (const std::string& key : keys) value.push_back(key);
  storage_->storeString(indexKey(account), value.dump());
}

}  // namespace vorla::family
