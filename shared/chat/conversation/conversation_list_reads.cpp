// Reads of the list from the backend: the full read, the catch-up from the watcher's listed
// revisions, and the authority changes that force the next catch-up to read in full.

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"

namespace vorla::chat {

namespace {

// Lists the personal space first, then the family space only while it is not held back; without a
// known access the result is empty. refreshIfBehind takes a listed space outside this result as a
// reason to read everything.
std::vector<std::string> visibleSpaces(const ConversationListRepo::Projection& snapshot) {
  std::vector<std::string> spaces;
  if (!snapshot.access) return spaces;
  spaces.push_back(snapshot.access->personalSpaceId);
  if (snapshot.access->familyId && !snapshot.familyHeld) spaces.push_back(*snapshot.access->familyId);
  return spaces;
}

bool isListAuthorityKind(space::AuthorityEventKind kind) {
  return kind == space::AuthorityEventKind::DEVICES || kind == space::AuthorityEventKind::MEMBERSHIP ||
         kind == space::AuthorityEventKind::LISTS;
}

}  // namespace

// Only raises the counter and reads nothing itself; the next refreshIfBehind compares it with
// readAuthorityEpoch_. Joined always counts, while Changed counts only for the kinds
// isListAuthorityKind accepts.
void ConversationListRepo::authorityChanged(const space::AuthorityEvent& event) {
  if (std::holds_alternative<space::authority_event::Joined>(event.value)) {
    authorityEpoch_.fetch_add(1);
    return;
  }
  if (isListAuthorityKind(std::get<space::authority_event::Changed>(event.value).kind)) authorityEpoch_.fetch_add(1);
}

std::vector<ConversationListRepo::Row> ConversationListRepo::readLocked(const OwnerPtr& owner) {
  auto serial = ++readSerial_;
  // Taken before the backend call, so a change that arrives during the call is not lost. If 4 is
  // loaded here and an event raises the counter to 5 meanwhile, 4 is stored below and the next
  // catch-up still sees 4 < 5 and reads in full.
  auto epoch = authorityEpoch_.load();
  // stateMutex_ is released again before the backend call, so the list may change meanwhile; the
  // revision kept here is what reveals that afterwards.
  auto before = stateMutex_.withLock([&] { return projectionFor(owner); });
  auto directory = backend_->list();
  requireListAccess(owner, directory.access);
  return stateMutex_.withLock([&] {
    requireOwner(owner);
    auto current = projectionFor(owner);
    if (current.revision != before.revision) {
      // A local change overlapped the read: its result would undo that change.
      current.settled = true;
      // Apart from ending the syncing state, the snapshot stays as it was. lastRead_,
      // readAuthorityEpoch_ and listRead are not advanced, so this read does not count as a
      // completed one.
      projection_.set(current);
      persist(current);
      return rows(projection_.value());
    }
    lastRead_ = std::make_pair(owner, serial);
    readAuthorityEpoch_ = epoch;
    std::vector<Entry> entries;
    entries.reserve(directory.entries.size());
    // The backend may still list a conversation whose deletion here can be undone; leaving it out
    // keeps it from reappearing in the list.
    for (auto& entry : directory.entries) {
      if (!current.deleted.contains(entry.row.id)) entries.push_back(std::move(entry));
    }
    current.access = directory.access;
    current.entries = sharingHeld(current, std::move(entries));
    current.confirmed = true;
    current.settled = true;
    current.listRead = true;
    current.familyHeld = directory.familyHeld;
    projection_.set(current);
    persist(current);
    return rows(projection_.value());
  });
}

// Takes the cheapest sufficient path: a full read when the held list is no basis for comparison,
// otherwise only the entries whose root revision moved, then only the labels that are behind.
void ConversationListRepo::refreshIfBehind(const ListedRevisions& listed) {
  // Waits before taking readMutex_, so that a long wait for the unlock does not block other reads.
  awaitUnlock_();
  readMutex_.withLock([&] {
    auto owner = requireSpaceReady();
    auto start = stateMutex_.withLock([&] { return projectionFor(owner); });
    auto visible = visibleSpaces(start);
    bool unknownSpace = std::any_of(listed.begin(), listed.end(), [&](const auto& space) {
      return std::find(visible.begin(), visible.end(), space.first) == visible.end();
    });
    // Comparing revisions makes sense only against a list that was read in full under the current
    // authority and covers each listed space. A list filled from the cache alone has listRead
    // false and so ends up here.
    if (!start.access || !start.confirmed || !start.listRead || readAuthorityEpoch_ < authorityEpoch_.load() ||
        unknownSpace) {
      readLocked(owner);
      return;
    }
    auto access = *start.access;
    auto changed = changedIds(start.entries, listed, start.deleted);
    // False means that the list or its access changed during the read. The catch-up then stops,
    // since `changed` and `access` describe an outdated snapshot.
    if (!changed.empty() && !readChangedLocked(owner, start, access, changed)) return;

    SpaceIds stale;
    stateMutex_.withLock([&] {
      // Taken anew, because the step above may have replaced entries and with them their labels
      // revisions.
      auto current = projectionFor(owner);
      for (const auto& [spaceId, revisions] : listed) {
        const auto* changedHere = changed.find(spaceId);
        std::vector<std::string> ids;
        for (const auto& entry : current.entries) {
          if (entry.spaceId != spaceId) continue;
          const auto& id = entry.row.id;
          // These entries were just read whole, so their labels are not requested a second time.
          if (changedHere && std::find(changedHere->begin(), changedHere->end(), id) != changedHere->end()) continue;
          const auto* listedRevisions = revisions.find(id);
          std::int64_t listedLabels = listedRevisions ? listedRevisions->labels.value_or(0) : 0;
          // A missing revision counts as 0 on both sides. Listed 7 against held 5 is read; an
          // unlisted conversation gives 0 and is not read for its labels.
          if (listedLabels > entry.labelsRevision.value_or(0)) ids.push_back(id);
        }
        if (!ids.empty()) stale.put(spaceId, std::move(ids));
      }
    });
    if (!stale.empty()) readLabelsLocked(owner, access, stale);
  });
}

// Compares in both directions, so the result holds new and outdated conversations as well as held
// ones that the backend no longer lists.
ConversationListRepo::SpaceIds ConversationListRepo::changedIds(const platform::SharedVector<Entry>& held,
                                                                const ListedRevisions& listed,
                                                                const std::map<std::string, Deleted>& deleted) {
  SpaceIds result;
  for (const auto& [spaceId, revisions] : listed) {
    std::unordered_map<std::string, const Entry*> heldHere;
    for (const auto& entry : held) {
      if (entry.spaceId == spaceId) heldHere.emplace(entry.row.id, &entry);
    }
    std::set<std::string> ids;
    for (const auto& [id, listedRevisions] : revisions) {
      if (deleted.contains(id)) continue;
      auto it = heldHere.find(id);
      // Held at 3 and listed at 4 is read, held at 4 and listed at 4 is not. An entry without a
      // record revision cannot be compared and is read each time.
      if (it == heldHere.end() || !it->second->recordRevision || *it->second->recordRevision < listedRevisions.root)
        ids.insert(id);
    }
    // Reading an id that is no longer listed settles its fate: if the backend returns no entry for
    // it, readChangedLocked drops it.
    for (const auto& [id, entry] : heldHere) {
      if (!revisions.contains(id)) ids.insert(id);
    }
    // Spaces without changes get no key, so an empty result means there is nothing to read.
    if (ids.empty()) continue;
    std::vector<std::string> sorted(ids.begin(), ids.end());
    // The set is ordered by bytes, but SpaceIds promises code-unit order. U+FF5E comes before
    // U+10000 in UTF-8 bytes, yet after it in UTF-16, where 0xFF5E is compared with the surrogate
    // 0xD800.
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return platform::compareUtf16(a, b) < 0; });
    result.put(spaceId, std::move(sorted));
  }
  return result;
}

// Returns false when the result no longer fits the current list and was discarded, and true when
// it was merged, even if the merge changed nothing.
bool ConversationListRepo::readChangedLocked(const OwnerPtr& owner, const Projection& start,
                                             const space::ConversationHistoryAccess& access, const SpaceIds& changed) {
  std::vector<std::pair<std::string, std::vector<Entry>>> fresh;
  // All spaces are read before stateMutex_ is taken, so the merge below is applied in one step or
  // not at all.
  for (const auto& [spaceId, ids] : changed) fresh.emplace_back(spaceId, backend_->entries(access, spaceId, ids));
  return stateMutex_.withLock([&] {
    requireOwner(owner);
    auto current = projectionFor(owner);
    if (current.revision != start.revision || !current.access || *current.access != access) return false;
    std::unordered_map<std::string, Entry> freshById;
    std::vector<std::string> freshOrder;
    for (const auto& [spaceId, entries] : fresh) {
      for (const auto& entry : entries) {
        if (entry.spaceId != spaceId) continue;
        if (!freshById.contains(entry.row.id)) freshOrder.push_back(entry.row.id);
        // If an id is returned twice, the later entry wins but keeps the position of the first.
        freshById.insert_or_assign(entry.row.id, entry);
      }
    }
    std::unordered_set<std::string> changedSet;
    for (const auto& [spaceId, ids] : changed) changedSet.insert(ids.begin(), ids.end());

    // Every entry read no newer than the one held stays the very same object.
    std::vector<platform::SharedVector<Entry>::Element> merged;
    std::unordered_set<std::string> heldIds;
    for (const auto& held : current.entries.elements()) {
      const auto& entry = *held;
      heldIds.insert(entry.row.id);
      if (!changedSet.contains(entry.row.id)) {
        merged.push_back(held);
        continue;
      }
      auto it = freshById.find(entry.row.id);
      if (it == freshById.end()) continue;  // gone or no longer readable
      // Guards against a read older than the held entry: held 6 and read 5 keeps the held one.
      // Equal or missing revisions keep it too, which preserves object identity.
      merged.push_back(it->second.recordRevision.value_or(0) > entry.recordRevision.value_or(0)
                           ? std::make_shared<const Entry>(it->second)
                           : held);
    }
    // Conversations not held before go to the end, in the order they were read.
    for (const auto& id : freshOrder) {
      if (!heldIds.contains(id) && !current.deleted.contains(id))
        merged.push_back(std::make_shared<const Entry>(freshById.at(id)));
    }
    platform::SharedVector<Entry> next(std::move(merged));
    // With no difference, neither the observers nor the cache are touched.
    if (next == current.entries) return true;
    current.entries = std::move(next);
    projection_.set(current);
    persist(current);
    return true;
  });
}

void ConversationListRepo::readLabelsLocked(const OwnerPtr& owner, const space::ConversationHistoryAccess& access,
                                            const SpaceIds& stale) {
  std::unordered_map<std::string, std::map<std::string, space::RevisedLabels>> read;
  for (const auto& [spaceId, ids] : stale) read[spaceId] = backend_->labels(access, spaceId, ids);
  stateMutex_.withLock([&] {
    requireOwner(owner);
    auto current = projectionFor(owner);
    // Unlike readChangedLocked, this does not compare the list revision: labels are matched by
    // space and id and guarded by their own revision, so they can be applied to a list that has
    // moved on.
    if (!current.access || *current.access != access) return;
    auto entries = platform::replacedWhere(current.entries, [&](const Entry& entry) -> std::optional<Entry> {
      auto space = read.find(entry.spaceId);
      if (space == read.end()) return std::nullopt;
      auto labels = space->second.find(entry.row.id);
      if (labels == space->second.end()) return std::nullopt;
      // Only strictly newer labels replace held ones; at held 5 and read 5 the entry stays the
      // same object.
      if (entry.labelsRevision.value_or(0) < labels->second.revision) return entry.withLabels(labels->second);
      return std::nullopt;
    });
    if (entries == current.entries) return;
    current.entries = std::move(entries);
    projection_.set(current);
    persist(current);
  });
}

}  // namespace vorla::chat
