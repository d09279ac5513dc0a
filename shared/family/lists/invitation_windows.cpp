/*
 * Caches verified families under the mutex and, on a miss, rebuilds one from the server's recent
 * versions. A lookup that misses holds the mutex twice, before and after the fetch, and the
 * generation counter links the two: drop and clear raise it, so a changed value tells the second
 * part not to insert.
 */
#include "shared/family/lists/invitation_windows.hpp"

#include <vector>

namespace vorla::family {

using encryption::VerifiedFamily;

void InvitationWindows::store(const WindowKey& key, const VerifiedFamily& family) {
  mutex_.withLock([&] { windows_.insert_or_assign(key, family); });
}

void InvitationWindows::drop(const encryption::ListBytes& familyId) {
  const std::string id = familyId.toText();
  mutex_.withLock([&] {
    std::erase_if(windows_, [&](const auto& entry) { return entry.first.familyId == id; });
    ++generation_;
  });
}

void InvitationWindows::clear() {
  mutex_.withLock([&] {
    windows_.clear();
    ++generation_;
  });
}

VerifiedFamily InvitationWindows::window(const std::string& accountId, const StoredList& stored,
                                         const VerifiedFamily& family) {
  const WindowKey key = WindowKey::of(stored.listId, stored.head.incarnation, stored.head);
  std::uint32_t noted = 0;
  std::optional<VerifiedFamily> cached = mutex_.withLock([&]() -> std::optional<VerifiedFamily> {
    if (auto found = windows_.find(key); found != windows_.end()) return found->second;
    noted = generation_;
    return std::nullopt;
  });
  if (cached) return *cached;

  // Fetched without the lock: the server may take its time.
  VerifiedFamily computed = rebuild(accountId, stored, family);

  return mutex_.withLock([&]() -> VerifiedFamily {
    auto found = windows_.find(key);
    // Two callers can miss on the same key at once; the later one returns the entry the earlier
    // one kept.
    if (found != windows_.end()) return found->second;
    if (generation_ == noted) windows_.emplace(key, computed);
    return computed;
  });
}

VerifiedFamily InvitationWindows::rebuild(const std::string& accountId, const StoredList& stored,
                                          const VerifiedFamily& family) {
  const std::uint64_t headSeq = stored.head.seq;
  // Compared first because the subtraction is unsigned and would wrap: a head at 300 fetches after
  // 44, one at 100 fetches after 0.
  const std::uint64_t after = headSeq > WINDOW ? headSeq - WINDOW : 0;
  try {
    std::vector<encryption::SignedVersion> kept;
    for (auto& version : lists_->fetch(accountId, ListKind::FAMILY, stored.listId, stored.head.incarnation, after)) {
      // The server may already serve versions past the stored head; the window has to end at the
      // head its key names.
      if (codec_.link(version).seq <= headSeq) kept.push_back(std::move(version));
    }
    return verifier_->restoreRecent(family, kept);
  } catch (const encryption::RecipientListException&) {
    return family;
  } catch (const ListProtocolException&) {
    return family;
  }
}

}  // namespace vorla::family
