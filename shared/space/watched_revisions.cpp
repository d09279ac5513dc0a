// The watcher's listing pass: lists the watched spaces, compares what the backend holds with
// what the app knows (both with the device's own writes applied) and calls back what moved.
#include <utility>

#include "shared/space/shared_space_watcher.hpp"

namespace vorla::space {

namespace {

using Revisions = SharedSpaceWatcher::Revisions;
using Listing = SharedSpaceWatcher::Listing;

// The revisions the list knows for one space; a shown conversation without revisions counts as
// absent, so that a listing of it counts as a change.
Revisions knownOnly(const KnownRevisions& shown) {
  Revisions known;
  for (const auto& [conversationId, revisions] : shown) {
    if (revisions) known.put(conversationId, *revisions);
  }
  return known;
}

Revisions merged(const Listing& bySpace) {
  Revisions all;
  for (const auto& [spaceId, revisions] : bySpace) {
    for (const auto& [conversationId, entry] : revisions) all.put(conversationId, entry);
  }
  return all;
}

}  // namespace

void SharedSpaceWatcher::noteOwnWrite(const std::string& accountId, const OwnWrite& write) {
  std::shared_ptr<const OwnWrites> current = notedWrites_.load();
  for (;;) {
    auto next = std::make_shared<OwnWrites>();
    next->sequence = current->sequence + 1;
    const std::size_t keep = std::min(current->writes.size(), OwnWrites::MAX_WRITES - 1);
    next->writes.assign(current->writes.end() - static_cast<std::ptrdiff_t>(keep), current->writes.end());
    next->writes.push_back(NotedWrite{next->sequence, accountId, write});
    if (notedWrites_.compareExchange(current, std::move(next))) return;
  }
}

Revisions SharedSpaceWatcher::applyOwnWrites(const Revisions& revisions, const std::vector<NotedWrite>& writes,
                                             const std::string& spaceId) {
  bool any = false;
  for (const NotedWrite& noted : writes) any = any || noted.write.spaceId() == spaceId;
  if (!any) return revisions;
  KnownRevisions known;
  for (const auto& [conversationId, entry] : revisions) known.put(conversationId, entry);
  for (const NotedWrite& noted : writes) {
    if (noted.write.spaceId() == spaceId) known = applyOwnWrite(std::move(known), noted.write);
  }
  Revisions applied;
  for (const auto& [conversationId, entry] : known) applied.put(conversationId, *entry);
  return applied;
}

void SharedSpaceWatcher::listAndRefresh(const WatchedSpace& watched, const Only& only) {
  // 1-2. The writes noted before the pass began, and the revisions known from the last pass.
  const std::int64_t began = notedWrites_.load()->sequence;
  std::optional<Listing> known;
  {
    std::lock_guard lock(listingMutex_);
    if (lastListing_ && lastListing_->first == watched.accountId) known = lastListing_->second;
  }
  // 3. List the spaces asked for, and those without known revisions.
  Listing listing;
  std::set<std::string> listed;
  for (const auto& [spaceId, shown] : watched.shown) {
    const Revisions* reuse = known ? known->find(spaceId) : nullptr;
    if (reuse != nullptr && only && only->count(spaceId) == 0) {
      listing.put(spaceId, *reuse);
      continue;
    }
    listing.put(spaceId, directory_(watched.accountId, spaceId));
    listed.insert(spaceId);
  }
  // 4. The account's own writes, read again after the listing.
  std::vector<NotedWrite> own;
  for (const NotedWrite& noted : notedWrites_.load()->writes) {
    if (noted.accountId == watched.accountId) own.push_back(noted);
  }
  // 5. Current view: a write noted before the pass is already in a listing made by it.
  Listing current;
  for (const auto& [spaceId, revisions] : listing) {
    if (listed.count(spaceId) == 0) {
      current.put(spaceId, applyOwnWrites(revisions, own, spaceId));
      continue;
    }
    std::vector<NotedWrite> uncovered;
    for (const NotedWrite& noted : own) {
      if (noted.sequence > began) uncovered.push_back(noted);
    }
    current.put(spaceId, applyOwnWrites(revisions, uncovered, spaceId));
  }
  // 6. Previous view, with every own write.
  Listing previous;
  for (const auto& [spaceId, shown] : watched.shown) {
    const Revisions* reuse = known ? known->find(spaceId) : nullptr;
    previous.put(spaceId, applyOwnWrites(reuse != nullptr ? *reuse : knownOnly(shown), own, spaceId));
  }
  // 7-8. Compare the merged views; call back when they differ.
  Revisions now = merged(current);
  Revisions before = merged(previous);
  if (!(now == before)) refresh(now, before, current);
  // 9. The pass completed.
  {
    std::lock_guard lock(listingMutex_);
    lastListing_.emplace(watched.accountId, std::move(current));
  }
  // 10. Forget the writes that this pass covered (of every account).
  std::shared_ptr<const OwnWrites> held = notedWrites_.load();
  for (;;) {
    auto next = std::make_shared<OwnWrites>();
    next->sequence = held->sequence;
    for (const NotedWrite& noted : held->writes) {
      if (noted.sequence > began) next->writes.push_back(noted);
    }
    if (notedWrites_.compareExchange(held, std::move(next))) return;
  }
}

void SharedSpaceWatcher::refresh(const Revisions& current, const Revisions& previous, const Listing& listing) {
  std::exception_ptr first;
  for (const auto& [conversationId, revisions] : current) {
    const ConversationRevisions* was = previous.find(conversationId);
    if (was != nullptr && was->root >= revisions.root) continue;
    try {
      onConversationChanged_(conversationId, revisions.root);
    } catch (...) {
      if (platform::isCurrentJobCancelled()) throw;
      if (!first) first = std::current_exception();
    }
  }
  onSpaceChanged_(listing);
  if (first) std::rethrow_exception(first);
}

std::optional<std::pair<std::string, Listing>> SharedSpaceWatcher::lastListing() const {
  std::lock_guard lock(listingMutex_);
  return lastListing_;
}

}  // namespace vorla::space
