// The watcher's listing pass: lists the watched spaces, compares what the backend holds with
// what the app knows (both with the device's own writes applied) and calls back what moved.
#include <algorithm>
#include <memory>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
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

// The union of the spaces' revisions, a later space's entry replacing an earlier one, in the
// order each id was first added. It borrows its ids from the maps added, which must outlive it.
class MergedView {
 public:
  void reserve(std::size_t count) {
    entries_.reserve(count);
    index_.reserve(count);
  }
  void add(const std::string& conversationId, const ConversationRevisions& revisions) {
    auto [it, inserted] = index_.try_emplace(std::string_view(conversationId), entries_.size());
    if (inserted) {
      entries_.emplace_back(std::string_view(conversationId), revisions);
    } else {
      entries_[it->second].second = revisions;
    }
  }
  void addAll(const Revisions& revisions) {
    for (const auto& [conversationId, entry] : revisions) add(conversationId, entry);
  }
  // The shown conversations whose revisions are known.
  void addAll(const KnownRevisions& shown) {
    for (const auto& [conversationId, entry] : shown) {
      if (entry) add(conversationId, *entry);
    }
  }
  const ConversationRevisions* find(std::string_view conversationId) const {
    auto it = index_.find(conversationId);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool operator==(const MergedView& other) const {
    if (entries_.size() != other.entries_.size()) return false;
    for (const auto& [conversationId, revisions] : entries_) {
      const ConversationRevisions* theirs = other.find(conversationId);
      if (theirs == nullptr || !(*theirs == revisions)) return false;
    }
    return true;
  }
  // The conversations whose root advanced over `previous` or that it lacks, with their root.
  std::vector<std::pair<std::string_view, std::int64_t>> advancedOver(const MergedView& previous) const {
    std::vector<std::pair<std::string_view, std::int64_t>> advanced;
    for (const auto& [conversationId, revisions] : entries_) {
      const ConversationRevisions* was = previous.find(conversationId);
      if (was == nullptr || was->root < revisions.root) advanced.emplace_back(conversationId, revisions.root);
    }
    return advanced;
  }

 private:
  std::vector<std::pair<std::string_view, ConversationRevisions>> entries_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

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
  // 6. Previous view, with every own write: a space that own writes touch gets a map of its
  // own; the others are read where they are held.
  std::vector<Revisions> written;
  written.reserve(watched.shown.size());
  std::vector<std::variant<const Revisions*, const KnownRevisions*>> previous;
  std::size_t previousSize = 0;
  for (const auto& [spaceId, shown] : watched.shown) {
    const Revisions* reuse = known ? known->find(spaceId) : nullptr;
    const bool touched = std::any_of(own.begin(), own.end(),
                                     [&](const NotedWrite& noted) { return noted.write.spaceId() == spaceId; });
    if (touched) {
      written.push_back(reuse != nullptr ? *reuse : knownOnly(shown));
      applyInPlace(written.back(), own, spaceId);
      previous.emplace_back(&written.back());
      previousSize += written.back().size();
    } else if (reuse != nullptr) {
      previous.emplace_back(reuse);
      previousSize += reuse->size();
    } else {
      previous.emplace_back(&shown);
      previousSize += shown.size();
    }
  }
  // 7-8. Compare the merged views; call back when they differ.
  MergedView now;
  std::size_t currentSize = 0;
  for (const auto& [spaceId, revisions] : current) currentSize += revisions.size();
  now.reserve(currentSize);
  for (const auto& [spaceId, revisions] : current) now.addAll(revisions);
  MergedView before;
  before.reserve(previousSize);
  for (const auto& space : previous) std::visit([&](const auto* revisions) { before.addAll(*revisions); }, space);
  if (!(now == before)) callBack(now.advancedOver(before), current);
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
  MergedView now;
  now.addAll(current);
  MergedView before;
  before.addAll(previous);
  callBack(now.advancedOver(before), listing);
}

void SharedSpaceWatcher::callBack(const std::vector<std::pair<std::string_view, std::int64_t>>& advanced,
                                  const Listing& listing) {
  std::exception_ptr first;
  for (const auto& [conversationId, root] : advanced) {
    try {
      onConversationChanged_(std::string(conversationId), root);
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
