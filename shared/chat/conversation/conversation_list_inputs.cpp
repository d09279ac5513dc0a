// What the rest of the application hands the list without a full read: the watcher's target,
// own writes, family membership, the session's access and the runner chat's news.

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/family/family_state.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/space/thread_turn_state.hpp"

namespace vorla::chat {

namespace aa = model::account_access;

namespace {

// Null for an absent owner as well as for any state other than SpaceReady. The pointer leads into
// the owner's object, so the OwnerPtr must outlive its use.
const aa::SpaceReady* readyOf(const OwnerPtr& owner) {
  return owner ? std::get_if<aa::SpaceReady>(owner.get()) : nullptr;
}

}  // namespace

// Gives a target only for a confirmed snapshot of the current owner. A held family space is left
// out, while a visible space without entries is still listed with an empty map.
std::optional<space::WatchedSpace> ConversationListRepo::watchedSpaces() const {
  auto live = owner_.value();
  auto snapshot = projection_.value();
  if (readyOf(live) == nullptr || snapshot.owner != live || !snapshot.confirmed || !snapshot.access)
    return std::nullopt;
  space::WatchedSpace watched{snapshot.access->accountId, {}};
  std::vector<std::string> spaces{snapshot.access->personalSpaceId};
  if (snapshot.access->familyId && !snapshot.familyHeld) spaces.push_back(*snapshot.access->familyId);
  for (const auto& spaceId : spaces) {
    space::KnownRevisions known;
    for (const auto& entry : snapshot.entries) {
      if (entry.spaceId != spaceId) continue;
      // An entry without a record revision is still put in the map, with no revisions, so its id
      // is known to be shown.
      std::optional<space::ConversationRevisions> revisions;
      if (entry.recordRevision) revisions = space::ConversationRevisions{*entry.recordRevision, entry.labelsRevision};
      known.put(entry.row.id, revisions);
    }
    watched.shown.put(spaceId, std::move(known));
  }
  return watched;
}

// Moves one revision of a listed entry forward after a write made by this application. It works as
// a compare-and-set: with 7 held, a write from 7 to 8 stores 8, but if the list already holds 9
// the write is ignored.
void ConversationListRepo::ownWrite(const std::string& accountId, const space::OwnWrite& write) {
  if (!write.after()) return;
  bool isRoot = std::holds_alternative<space::OwnRootWrite>(write.value);
  // A root write without an earlier revision has nothing to be compared with; a labels write may
  // lack one, and then matches an entry that has no labels revision yet.
  if (isRoot && !write.before()) return;
  stateMutex_.withLock([&] {
    auto live = owner_.value();
    auto* ready = readyOf(live);
    auto snapshot = projection_.value();
    if (ready == nullptr || ready->accountId != accountId || snapshot.owner != live) return;
    const Entry* found = nullptr;
    for (const auto& entry : snapshot.entries) {
      if (entry.row.id != write.conversationId() || entry.spaceId != write.spaceId()) continue;
      if (found != nullptr) return;  // more than one: not ours to pick
      found = &entry;
    }
    if (found == nullptr) return;
    Entry moved = *found;
    // A reference into the copy, so the assignment below changes moved and not the published
    // entry.
    auto& held = isRoot ? moved.recordRevision : moved.labelsRevision;
    if (held != write.before()) return;
    held = write.after();
    auto next = replacingEntry(snapshot, moved);
    projection_.set(next);
    persist(next);
  });
}

std::shared_ptr<platform::Job> ConversationListRepo::followFamily(platform::Flow<family::FamilyMembership> membership) {
  return scope_.launch([this, membership = std::move(membership)] {
    membership.collect([this](const family::FamilyMembership& value) {
      familyChanged(value.accountId, value.familyId, value.held);
    });
  });
}

// Applies a membership change to the snapshot and then fetches the list again. With family F
// visible, a hold turns the visible family from F to none and removes F's entries; lifting the
// hold removes nothing, and the fetch has to bring them back.
void ConversationListRepo::familyChanged(const std::string& accountId, const std::optional<std::string>& familyId,
                                         bool held) {
  auto live = owner_.value();
  auto* ready = readyOf(live);
  if (ready == nullptr || ready->accountId != accountId) return;
  bool changed = stateMutex_.withLock([&] {
    auto snapshot = projection_.value();
    if (snapshot.owner != live || !snapshot.access) return false;
    // A hold counts only together with a family id, so without a family the held flag is false.
    bool nowHeld = held && familyId.has_value();
    if (snapshot.access->familyId == familyId && snapshot.familyHeld == nowHeld) return false;
    std::optional<std::string> oldVisible = snapshot.familyHeld ? std::nullopt : snapshot.access->familyId;
    std::optional<std::string> newVisible = held ? std::nullopt : familyId;
    if (oldVisible && oldVisible != newVisible) {
      // The conversations of a family left or held back disappear at once.
      snapshot.entries =
          platform::erasedWhere(snapshot.entries, [&](const Entry& entry) { return entry.spaceId == *oldVisible; });
    }
    snapshot.access->familyId = familyId;
    snapshot.revision += 1;
    snapshot.familyHeld = nowHeld;
    projection_.set(snapshot);
    persist(snapshot);
    return true;
  });
  // Runs after stateMutex_ is released, and only when the snapshot really changed.
  if (changed) fetchConversations();
}

// Finds an entry's place through an index that is rebuilt only when the list no longer shares its
// values with the indexed one. Call with stateMutex_ held, as the index is shared state. For the
// ids a, b, a it maps b to 1 and marks a as listed twice, so a lookup of a gives no place.
std::optional<std::size_t> ConversationListRepo::placeOf(const platform::SharedVector<Entry>& entries,
                                                         const std::string& conversationId) {
  if (!entries.sharesValuesWith(indexedEntries_)) {
    // The keys view ids inside indexedEntries_, so they must go before that list is replaced, and
    // the loop below has to run over the kept copy.
    placeById_.clear();
    indexedEntries_ = entries;
    placeById_.reserve(entries.size());
    std::size_t place = 0;
    for (const auto& entry : indexedEntries_) {
      auto [found, added] = placeById_.emplace(entry.row.id, place++);
      if (!added) found->second = kListedTwice;
    }
  }
  const auto found = placeById_.find(conversationId);
  if (found == placeById_.end() || found->second == kListedTwice) return std::nullopt;
  return found->second;
}

// Answers from the snapshot when it holds an access and asks the backend otherwise. The backend
// call runs outside the lock, so the snapshot is fetched anew before the access is stored in it.
space::ConversationHistoryAccess ConversationListRepo::sessionAccess() {
  auto owner = requireSpaceReady();
  auto held = stateMutex_.withLock([&] { return projectionFor(owner).access; });
  if (held) return *held;
  auto access = backend_->access();
  requireListAccess(owner, access);
  stateMutex_.withLock([&] {
    auto snapshot = projectionFor(owner);
    snapshot.access = access;
    snapshot.confirmed = true;
    projection_.set(snapshot);
  });
  return access;
}

// Folds news about one conversation into its row without a list read. Time and revision are judged
// separately: with revision 5 held, news at revision 4 may still advance the activity time, but
// its turn is dropped.
void ConversationListRepo::conversationUpdated(OwnerPtr current, const std::string& conversationId,
                                               std::optional<std::int64_t> lastActivityAtMs,
                                               std::optional<std::int64_t> revision, std::optional<Turn> turn) {
  if (!lastActivityAtMs && !revision) return;  // a turn alone says nothing new
  scope_.launch([this, current = std::move(current), conversationId, lastActivityAtMs, revision, turn] {
    stateMutex_.withLock([&] {
      if (owner_.value() != current) return;
      auto snapshot = projectionFor(current);
      const auto place = placeOf(snapshot.entries, conversationId);
      if (!place) return;
      const Entry& found = snapshot.entries[*place];
      Entry updated = found;
      auto& row = updated.row;
      // The activity time only moves forward, so late news cannot pull a conversation back.
      if (lastActivityAtMs && *lastActivityAtMs > model::parseTimestampMillis(row.lastActivityAt)) {
        row.lastActivityAt = platform::formatInstant(platform::Instant{std::chrono::milliseconds{*lastActivityAtMs}});
      }
      // An equal revision is accepted, so a turn can change its status within one revision. A row
      // without a revision counts as 0, and news without one never carries its turn in.
      bool accepted = revision && *revision >= row.revision.value_or(0);
      if (accepted) row.revision = revision;
      if (turn && accepted) {
        auto* ready = readyOf(current);
        row.turnState = space::threadTurnStateOf(turn->status);
        row.turnIsMine = ready != nullptr && turn->authorId == ready->accountId;
        row.titleFollows = space::isPublishedOrAwaitingReview(turn->status);
      }
      // Nothing is published or persisted when the news leaves the row as it was.
      if (updated.row == found.row) return;
      auto next = snapshot;
      next.entries.replace(*place, std::make_shared<const Entry>(std::move(updated)));
      next.revision += 1;
      // The same ids at the same places: the index goes on with the new list, the changed
      // entry's id viewed in its new object.
      placeById_.erase(conversationId);
      placeById_.emplace(next.entries[*place].row.id, *place);
      indexedEntries_ = next.entries;
      projection_.set(next);
      persist(next);
    });
  });
}

}  // namespace vorla::chat
