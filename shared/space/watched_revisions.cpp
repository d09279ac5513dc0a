// The watcher's listing pass: lists the watched spaces, compares what the backend holds with
// what the app knows (both with the device's own writes applied) and calls back what moved.
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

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

// The union of the spaces' revisions, a later space's entry replacing an earlier one: `all`
// (the first space's) with the later spaces put into it.
Revisions merged(Revisions all, const std::vector<const Revisions*>& later) {
  for (const Revisions* revisions : later) {
    for (const auto& [conversationId, entry] : *revisions) all.put(conversationId, entry);
  }
  return all;
}

// `revisions` advanced by the writes of `spaceId`, oldest first, in place: each write is
// applied by applyOwnWrite to the one conversation it names.
void applyInPlace(Revisions& revisions, const std::vector<NotedWrite>& writes, const std::string& spaceId) {
  for (const NotedWrite& noted : writes) {
    if (noted.write.spaceId() != spaceId) continue;
    const std::string& conversationId = noted.write.conversationId();
    const ConversationRevisions* held = revisions.find(conversationId);
    KnownRevisions one;
    if (held != nullptr) one.put(conversationId, *held);
    one = applyOwnWrite(std::move(one), noted.write);
    const std::optional<ConversationRevisions>* after = one.find(conversationId);
    if (after != nullptr && *after) {
      revisions.put(conversationId, **after);
    } else if (held != nullptr) {
      revisions.erase(conversationId);
    }
  }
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
  Revisions applied = revisions;
  applyInPlace(applied, writes, spaceId);
  return applied;
}

void SharedSpaceWatcher::listAndRefresh(const WatchedSpace& watched, const Only& only) {
  // 1-2. The writes noted before the pass began, and the revisions known from the last pass.
  const std::int64_t began = notedWrites_.load()->sequence;
  std::shared_ptr<const Listing> known;
  {
    std::lock_guard lock(listingMutex_);
    if (lastListing_ && lastListing_->first == watched.accountId) known = lastListing_->second;
  }
  // 3. List the spaces asked for, and those without known revisions: (space, revisions, listed).
  std::vector<std::tuple<std::string, Revisions, bool>> listing;
  for (const auto& [spaceId, shown] : watched.shown) {
    const Revisions* reuse = known ? known->find(spaceId) : nullptr;
    if (reuse != nullptr && only && only->count(spaceId) == 0) {
      listing.emplace_back(spaceId, *reuse, false);
      continue;
    }
    listing.emplace_back(spaceId, directory_(watched.accountId, spaceId), true);
  }
  // 4. The account's own writes, read again after the listing.
  std::vector<NotedWrite> own;
  for (const NotedWrite& noted : notedWrites_.load()->writes) {
    if (noted.accountId == watched.accountId) own.push_back(noted);
  }
  // 5. Current view: a write noted before the pass is already in a listing made by it.
  std::vector<NotedWrite> uncovered;
  for (const NotedWrite& noted : own) {
    if (noted.sequence > began) uncovered.push_back(noted);
  }
  Listing current;
  for (auto& [spaceId, revisions, listed] : listing) {
    applyInPlace(revisions, listed ? uncovered : own, spaceId);
    current.put(std::move(spaceId), std::move(revisions));
  }
  // 6. Previous view, with every own write.
  std::vector<Revisions> previous;
  for (const auto& [spaceId, shown] : watched.shown) {
    const Revisions* reuse = known ? known->find(spaceId) : nullptr;
    previous.push_back(reuse != nullptr ? *reuse : knownOnly(shown));
    applyInPlace(previous.back(), own, spaceId);
  }
  // 7-8. Compare the merged views (each built on its first space's map); call back when they
  // differ.
  std::vector<const Revisions*> laterNow;
  for (auto it = current.begin(); it != current.end(); ++it) {
    if (it != current.begin()) laterNow.push_back(&it->second);
  }
  std::vector<const Revisions*> laterBefore;
  for (std::size_t i = 1; i < previous.size(); ++i) laterBefore.push_back(&previous[i]);
  Revisions now = merged(current.empty() ? Revisions() : current.begin()->second, laterNow);
  Revisions before = merged(previous.empty() ? Revisions() : std::move(previous.front()), laterBefore);
  if (!(now == before)) refresh(now, before, current);
  // 9. The pass completed.
  {
    auto completed = std::make_shared<const Listing>(std::move(current));
    std::lock_guard lock(listingMutex_);
    lastListing_.emplace(watched.accountId, std::move(completed));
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
  if (!lastListing_) return std::nullopt;
  return std::make_pair(lastListing_->first, *lastListing_->second);
}

}  // namespace vorla::space
