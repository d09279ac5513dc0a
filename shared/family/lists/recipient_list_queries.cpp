// Questions answered from the stored lists, forgetting, and what the space-record readers ask
// (IRecordLists). Nothing here catches: store, backend and decoding failures reach the caller.
#include "platform/core/errors.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

std::optional<StoredList> RecipientListRepo::latestOwn(const std::string& account) {
  return store_->latest(account, ListKind::ACCOUNT, ownListId(account));
}

void RecipientListRepo::dropFamily(const std::string& account, const ListBytes& familyId) {
  // Goes first: if retiring throws, the notice and the window are still in place and the call can
  // be repeated. The retired list is what noteDepartures and recordReader find later through
  // retiredFamilies.
  store_->retire(account, ListKind::FAMILY, familyId);
  if (notices_) notices_->dropFamilyStart(account, model::uuidFromBytes(familyId.view()));
  windows_->drop(familyId);
}

bool RecipientListRepo::noteDepartures(const std::string& account, std::int64_t personalEpoch) {
  if (personalEpoch < 0) throw platform::IllegalArgumentError("Failed requirement.");
  bool put = false;
  for (const ListBytes& family : store_->retiredFamilies(account)) {
    // The first epoch put for a family stays. With family A at epoch 4 and family B without one, a
    // call with 7 leaves A at 4, puts 7 for B and returns true; the same call again finds both set
    // and returns false. A call that failed halfway can therefore be repeated.
    if (store_->departureEpoch(account, family)) continue;
    store_->putDepartureEpoch(account, family, personalEpoch);
    put = true;
  }
  return put;
}

void RecipientListRepo::forget(const std::string& account) {
  store_->forget(account);
  if (notices_) notices_->forget(account);
  // Called without the account, unlike the two steps above, so the clearing is not limited to the
  // windows of the account being forgotten.
  windows_->clear();
}

std::optional<ListBytes> RecipientListRepo::familyGenesis(const std::string& account, const ListBytes& familyId,
                                                          std::uint32_t incarnation) {
  const std::optional<StoredList> stored = store_->load(account, ListKind::FAMILY, familyId, incarnation);
  // None has two meanings here: no list is stored at this incarnation, or one is stored without a
  // known genesis.
  return stored ? stored->genesis : std::nullopt;
}

std::uint32_t RecipientListRepo::storedOwnIncarnation(const std::string& account) {
  const std::optional<StoredList> stored = latestOwn(account);
  return stored ? stored->head.incarnation : 0;
}

std::optional<Head> RecipientListRepo::ownHead(const std::string& accountId) {
  const std::optional<StoredList> stored = latestOwn(accountId);
  // A list that is stored but not anchored gives no head, although storedOwnIncarnation still
  // reports its incarnation. A caller cannot take the two answers as equivalent.
  if (!stored || stored->status != StoredListStatus::ANCHORED) return std::nullopt;
  return stored->head;
}

std::optional<encryption::AccountState> RecipientListRepo::storedOwnState(const std::string& account) {
  const std::optional<StoredList> stored = latestOwn(account);
  if (!stored || stored->status != StoredListStatus::ANCHORED) return std::nullopt;
  // The last stored body is the newest, so its state is the present one. The body is a local,
  // non-const copy, which lets the state be moved out at the end.
  encryption::Body body = codec_.decode(stored->bodies.back().body.view());
  auto* state = std::get_if<encryption::AccountState>(&body.state);
  if (!state) return std::nullopt;
  return std::move(*state);
}

std::set<ListBytes> RecipientListRepo::familyMembers(const std::string& account, const ListBytes& familyId) {
  // Asks the backend each time and does not look at the stored family list, so the answer can
  // differ from the members recordReader takes from that list.
  return backend_->familyHolds(account, familyId).members;
}

encryption::RecordReader RecipientListRepo::recordReader(const std::string& accountId) {
  // Read before the store: a write while the reader is built makes the next call build again.
  const std::int64_t mark = store_->writeCount();
  // There is one cell for all accounts, so a call for another account replaces the kept reader and
  // switching back builds again. Both mark and account must match. The loaded pointer keeps the
  // reader alive while it is copied, even if another call stores a new one meanwhile.
  if (const auto kept = kept_.load(); kept && kept->mark == mark && kept->accountId == accountId) return kept->reader;

  const std::set<ListBytes> families = store_->families(accountId);
  std::optional<ListBytes> familyId;
  // With several stored families none is chosen: the reader then has no family and no members, but
  // still gets the own account and the former families.
  if (families.size() == 1) familyId = *families.begin();
  std::vector<ListBytes> members;
  if (familyId) {
    // Whatever its status: the readers of records already written stay readers.
    if (const auto stored = store_->latest(accountId, ListKind::FAMILY, *familyId)) {
      const encryption::Body body = codec_.decode(stored->bodies.back().body.view());
      if (const auto* state = std::get_if<encryption::FamilyState>(&body.state)) {
        for (const auto& member : state->members) {
          // A member whose referred head is still pending is left out of the members.
          if (!member.refHead.isPending()) members.push_back(member.accountId);
        }
      }
    }
  }
  // The account and the personal space start empty and are filled together below, so a reader has
  // both or neither. They stay empty when no own list is stored or its newest body holds no
  // account state.
  encryption::RecordReader reader{familyId, std::move(members), std::nullopt, std::nullopt, {}};
  if (const auto own = latestOwn(accountId)) {
    const encryption::Body body = codec_.decode(own->bodies.back().body.view());
    if (const auto* state = std::get_if<encryption::AccountState>(&body.state)) {
      reader.accountId = ownListId(accountId);
      reader.personalSpaceId = state->personalSpaceId;
    }
  }
  // A family left and not joined again; one whose departure has no epoch yet counts for none.
  for (const ListBytes& former : store_->retiredFamilies(accountId)) {
    // A family can be both retired and stored again after a new joining. It then counts as
    // present, and listing it as former too would limit it to its old departure epoch.
    if (families.count(former) != 0) continue;
    if (const std::optional<std::int64_t> epoch = store_->departureEpoch(accountId, former)) {
      reader.formerFamilies.push_back(encryption::FormerFamily{former, *epoch});
    }
  }
  // Kept under the mark read at the start, not the present one. If the mark was 12 and a write
  // made it 13 during the build, the next call reads 13, finds 12 and builds again; keeping it
  // under 13 would serve a reader that may lack that write.
  kept_.store(std::make_shared<const KeptRecordReader>(KeptRecordReader{accountId, mark, reader}));
  return reader;
}

std::int64_t RecipientListRepo::recordFetchMark() const { return refreshes_->fetchMark(); }

std::optional<encryption::ListState> RecipientListRepo::stateAt(const std::string& accountId, ListKind kind,
                                                                const ListBytes& listId, const Head& head,
                                                                std::int64_t fetchedAt) {
  return states_->stateAt(accountId, kind, listId, head, fetchedAt);
}

std::optional<encryption::AccountState> RecipientListRepo::departedStateAt(const std::string& accountId,
                                                                           const ListBytes& memberAccountId,
                                                                           const Head& head) {
  return states_->departedStateAt(accountId, memberAccountId, head);
}

void RecipientListRepo::putClearingRecord(const std::string& account, const ClearingRecord& record) {
  store_->putClearing(account, record);
}

std::optional<ClearingRecord> RecipientListRepo::clearingRecord(const std::string& account) {
  return store_->clearing(account);
}

void RecipientListRepo::deleteClearingRecord(const std::string& account) { store_->deleteClearing(account); }

}  // namespace vorla::family
