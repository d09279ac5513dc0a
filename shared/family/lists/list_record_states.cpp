/*
 * Resolves a list id and head to the state decoded from exactly that version, or to none. stateAt
 * asks the cache, then the stored list, then retired family copies, and last the server for
 * versions older than the kept ones. departedStateAt first derives the member's periods from the
 * one stored family, then takes from them the bound that fetched account versions must link to.
 * Fetched versions count only once they link to something already held. Each cache has its own
 * mutex, held just for a lookup or an insertion and not across store or server calls.
 */
#include "shared/family/lists/list_record_states.hpp"

#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::family {

using encryption::Link;
using encryption::ListState;

namespace {

// Whether links run from seq `firstSeq` (with `firstHash` when given) one by one, each naming
// its predecessor's hash, and the last is the predecessor `joinHash` of the oldest kept version.
bool linksJoin(const std::vector<Link>& links, std::uint64_t firstSeq, const std::optional<ListBytes>& firstHash,
               const ListBytes& joinHash) {
  // Trust runs backwards from joinHash: the last link must carry that hash, and each prevHash
  // fixes the link before it. With firstSeq 7 and version 10 as the oldest kept one, the links
  // must be 7, 8, 9, and the hash of 9 must equal the prevHash of 10. An empty run proves nothing
  // and is refused.
  if (links.empty() || links.front().seq != firstSeq) return false;
  if (firstHash && links.front().hash != *firstHash) return false;
  for (std::size_t i = 1; i < links.size(); ++i) {
    if (links[i].prevHash != links[i - 1].hash || links[i].seq != links[i - 1].seq + 1) return false;
  }
  return links.back().hash == joinHash;
}

}  // namespace

ListRecordStates::ListRecordStates(std::shared_ptr<RecipientListStore> store, encryption::RecipientListCodec codec,
                                   std::shared_ptr<const encryption::SpaceRecordSignature> signature,
                                   std::shared_ptr<ServerLists> lists, std::shared_ptr<RecordReadRefreshes> refreshes)
    : store_(std::move(store)),
      codec_(std::move(codec)),
      signature_(std::move(signature)),
      lists_(std::move(lists)),
      refreshes_(std::move(refreshes)) {}

// Turns list format, list protocol and account call failures into none, so a caller sees "cannot
// be vouched for" instead of an error; other exceptions pass through. T cannot be deduced from a
// lambda, which is why callers name it.
template <class T>
std::optional<T> ListRecordStates::readList(const std::function<std::optional<T>()>& block) {
  try {
    return block();
  } catch (const encryption::RecipientListException&) {
    return std::nullopt;
  } catch (const ListProtocolException&) {
    return std::nullopt;
  } catch (const model::AccountRpcException&) {
    return std::nullopt;
  }
}

std::optional<ListState> ListRecordStates::cachedState(const StateKey& key) {
  // The state is copied out under the lock, because another thread may clear the map as soon as it
  // is released.
  return stateMutex_.withLock([&]() -> std::optional<ListState> {
    auto found = states_.find(key);
    if (found == states_.end()) return std::nullopt;
    return found->second;
  });
}

void ListRecordStates::cacheState(const StateKey& key, const ListState& state) {
  stateMutex_.withLock([&] {
    if (states_.size() >= CACHE_LIMIT) states_.clear();
    states_.insert_or_assign(key, state);
  });
}

std::optional<ListState> ListRecordStates::stateAt(const std::string& accountId, ListKind kind,
                                                    const ListBytes& listId, const Head& head,
                                                    std::int64_t fetchedAt) {
  // Incarnation and seq count from 1 here. Refusing 0 also keeps the later head.seq - 1 from going
  // below zero.
  if (head.incarnation == 0 || head.seq == 0) return std::nullopt;
  const StateKey key{listId, head.incarnation, head.seq, head.hash};
  if (auto cached = cachedState(key)) return cached;
  // None is not cached, so a head that cannot be resolved now is tried again on the next call, for
  // example after the store has caught up.
  const std::optional<SignedVersion> version = versionAt(accountId, kind, listId, head, fetchedAt);
  if (!version) return std::nullopt;
  ListState state = codec_.decode(version->body.view()).state;
  cacheState(key, state);
  return state;
}

std::optional<StoredList> ListRecordStates::storedThrough(const std::string& accountId, ListKind kind,
                                                          const ListBytes& listId, const Head& head,
                                                          std::int64_t fetchedAt) {
  std::optional<StoredList> stored = store_->load(accountId, kind, listId, head.incarnation);
  if (!stored) return std::nullopt;
  // The stored list may simply lag behind the record. It gets one refresh and one reload; if it
  // still ends before head.seq, the answer is none. A stored list that already reaches the head
  // causes no refresh.
  if (stored->head.seq < head.seq) {
    refreshes_->refreshForRecords(accountId, fetchedAt);
    stored = store_->load(accountId, kind, listId, head.incarnation);
    if (!stored || stored->head.seq < head.seq) return std::nullopt;
  }
  return stored;
}

std::optional<SignedVersion> ListRecordStates::versionAt(const std::string& accountId, ListKind kind,
                                                         const ListBytes& listId, const Head& head,
                                                         std::int64_t fetchedAt) {
  // A stored list that reaches the head settles the question alone: if versionIn finds no match in
  // it, the retired copies are not consulted.
  if (const std::optional<StoredList> stored = storedThrough(accountId, kind, listId, head, fetchedAt)) {
    return versionIn(accountId, *stored, head);
  }
  if (kind != ListKind::FAMILY) return std::nullopt;
  // A family the account has left: only what was verified while it was a member, in the copy
  // kept of any of its memberships, up to the last head stored.
  std::vector<StoredList> copies = store_->retiredCopies(accountId, kind, listId, head.incarnation);
  // A copy that ends before the requested seq cannot vouch for it. With copies ending at 5 and 9,
  // a head at seq 7 leaves only the second.
  std::erase_if(copies, [&](const StoredList& copy) { return copy.head.seq < head.seq; });
  for (const StoredList& copy : copies) {
    for (const SignedVersion& body : copy.bodies) {
      const Link link = codec_.link(body);
      // The first body found at this seq decides. A different hash there means the record names
      // another version, so the answer is none and no fetch follows.
      if (link.seq == head.seq) return link.hash == head.hash ? std::optional<SignedVersion>(body) : std::nullopt;
    }
  }
  if (copies.empty()) return std::nullopt;
  // No remaining copy holds a body at this seq, so the version can only be found behind the kept
  // ones; the first copy serves as the end that fetched versions must link to.
  return versionIn(accountId, copies.front(), head);
}

std::optional<SignedVersion> ListRecordStates::versionIn(const std::string& accountId, const StoredList& stored,
                                                         const Head& head) {
  std::vector<Link> links;
  for (const auto& body : stored.bodies) links.push_back(codec_.link(body));
  for (std::size_t i = 0; i < links.size(); ++i) {
    // A kept body at the same seq but with another hash contradicts the head, so the server is not
    // asked for a version that could replace it.
    if (links[i].seq != head.seq) continue;
    if (links[i].hash == head.hash) return stored.bodies[i];
    return std::nullopt;
  }
  const Link& first = links.front();
  // Only heads older than the first kept version go on; a seq missing further up yields none. This
  // comparison comes first so that the subtraction cannot wrap around.
  if (head.seq >= first.seq || first.seq - head.seq > MAX_BEHIND) return std::nullopt;
  const std::uint64_t count = first.seq - head.seq;
  return readList<SignedVersion>([&]() -> std::optional<SignedVersion> {
    // The fetch names the seq before the first wanted version. With head.seq 7 and first.seq 10,
    // count is 3, the fetch starts after 6, and versions 7, 8 and 9 must join version 10. The
    // reply may run on past 9; the extra versions are ignored.
    const auto fetched = lists_->fetch(accountId, stored.kind, stored.listId, head.incarnation, head.seq - 1);
    if (fetched.size() < count) return std::nullopt;
    std::vector<Link> run;
    for (std::size_t i = 0; i < count; ++i) run.push_back(codec_.link(fetched[i]));
    if (!linksJoin(run, head.seq, head.hash, first.prevHash)) return std::nullopt;
    return fetched.front();
  });
}

std::optional<encryption::AccountState> ListRecordStates::departedStateAt(const std::string& accountId,
                                                                          const ListBytes& member, const Head& head) {
  if (head.incarnation == 0 || head.seq == 0) return std::nullopt;
  const auto periods = memberships(accountId, member);
  if (!periods) return std::nullopt;
  // The bound is established before the cache is asked. Cached states are shared between accounts,
  // so a hit must not answer for a reader whose own family history gives no bound for this head.
  const std::optional<Head> bound = encryption::SpaceRecordSignature::departureBound(*periods, head);
  if (!bound) return std::nullopt;
  const StateKey key{member, head.incarnation, head.seq, head.hash};
  if (auto cached = cachedState(key)) {
    // The key does not carry the list kind, so the cached variant is checked for an account state
    // before use.
    if (const auto* state = std::get_if<encryption::AccountState>(&*cached)) return *state;
  }
  const auto state = departedState(accountId, member, head, *bound);
  if (!state) return std::nullopt;
  cacheState(key, *state);
  return state;
}

std::optional<encryption::AccountState> ListRecordStates::departedState(const std::string& accountId,
                                                                        const ListBytes& member, const Head& head,
                                                                        const Head& bound) {
  // With a bound at seq 4100, a head at 5 is 4095 away and passes, while one at 4 is refused. A
  // bound before the head wraps to a huge unsigned distance and is refused as well.
  if (bound.seq - head.seq > MAX_DEPARTED_SPAN) return std::nullopt;
  const auto version = readList<SignedVersion>([&]() -> std::optional<SignedVersion> {
    const auto fetched = lists_->fetch(accountId, ListKind::ACCOUNT, member, head.incarnation, head.seq - 1);
    return signature_->linkedTo(fetched, head, bound);
  });
  if (!version) return std::nullopt;
  const ListState state = codec_.decode(version->body.view()).state;
  if (const auto* account = std::get_if<encryption::AccountState>(&state)) return *account;
  return std::nullopt;
}

std::optional<std::vector<encryption::Membership>> ListRecordStates::memberships(const std::string& accountId,
                                                                                 const ListBytes& member) {
  const auto families = store_->families(accountId);
  // Periods are read from a single family. With none stored, or more than one, there is no telling
  // which history applies, and the answer is none.
  if (families.size() != 1) return std::nullopt;
  const ListBytes familyId = *families.begin();
  const std::optional<StoredList> stored = store_->latest(accountId, ListKind::FAMILY, familyId);
  if (!stored || stored->status != StoredListStatus::ANCHORED) return std::nullopt;
  const MembershipKey key{familyId, stored->head.incarnation, stored->head.seq, stored->head.hash, member};
  auto cached = membershipMutex_.withLock([&]() -> std::optional<std::vector<encryption::Membership>> {
    auto found = memberships_.find(key);
    if (found == memberships_.end()) return std::nullopt;
    return found->second;
  });
  if (cached) return cached;
  // The history is built outside the lock. Two threads may build it at once for the same key; both
  // work from the same stored head, and the later insertion replaces the earlier.
  const auto history = familyHistory(accountId, familyId, *stored);
  if (!history) return std::nullopt;
  std::vector<encryption::Membership> periods = encryption::SpaceRecordSignature::memberships(*history, member);
  membershipMutex_.withLock([&] {
    if (memberships_.size() >= CACHE_LIMIT) memberships_.clear();
    memberships_.insert_or_assign(key, periods);
  });
  return periods;
}

std::optional<std::vector<encryption::FamilyState>> ListRecordStates::familyHistory(const std::string& accountId,
                                                                                    const ListBytes& familyId,
                                                                                    const StoredList& stored) {
  const Link first = codec_.link(stored.bodies.front());
  // Lets a first kept seq of 1 to 4097 through, so at most 4096 earlier versions are needed. A seq
  // of 0 would wrap around and is refused too.
  if (first.seq - 1 > MAX_HISTORY_START - 1) return std::nullopt;
  std::vector<SignedVersion> history;
  if (first.seq == 1) {
    // When the kept versions start at seq 1 nothing is fetched, but the first one must still match
    // the genesis hash if one is stored.
    if (stored.genesis && *stored.genesis != first.hash) return std::nullopt;
  } else {
    const auto earlier = versionsBeforeKept(accountId, familyId, stored, first.seq - 1);
    if (!earlier) return std::nullopt;
    history = *earlier;
  }
  // Earlier versions go in front of the kept ones, so the states come out in ascending seq order
  // from 1.
  history.insert(history.end(), stored.bodies.begin(), stored.bodies.end());
  std::vector<encryption::FamilyState> states;
  for (const auto& version : history) {
    const ListState state = codec_.decode(version.body.view()).state;
    const auto* family = std::get_if<encryption::FamilyState>(&state);
    // One version that is not a family state voids the whole history, since periods read from a
    // partial one could be wrong.
    if (!family) return std::nullopt;
    states.push_back(*family);
  }
  return states;
}

std::optional<std::vector<SignedVersion>> ListRecordStates::versionsBeforeKept(const std::string& accountId,
                                                                               const ListBytes& familyId,
                                                                               const StoredList& stored,
                                                                               std::uint64_t count) {
  const Link first = codec_.link(stored.bodies.front());
  return readList<std::vector<SignedVersion>>([&]() -> std::optional<std::vector<SignedVersion>> {
    // Reads from the start of the list. If the first kept version is 4, count is 3: versions 1 to
    // 3 are kept from the reply, overlapping later ones are cut off, and version 3 must carry the
    // hash that version 4 names as its predecessor.
    auto fetched = lists_->fetch(accountId, ListKind::FAMILY, familyId, stored.head.incarnation, 0);
    if (fetched.size() < count) return std::nullopt;
    fetched.resize(count);
    std::vector<Link> run;
    for (const auto& version : fetched) run.push_back(codec_.link(version));
    if (!linksJoin(run, 1, stored.genesis, first.prevHash)) return std::nullopt;
    return fetched;
  });
}

}  // namespace vorla::family
