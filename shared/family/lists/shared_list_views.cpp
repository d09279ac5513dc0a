/*
 * Shares verified list views between the tasks of one operation through a cache per account.
 * Readers go through views(), which computes on a miss, while offer() adds a result computed
 * elsewhere.
 */
#include "shared/family/lists/shared_list_views.hpp"

#include <any>

namespace vorla::family {

const std::string SharedListViews::Key = "vorla.family.SharedListViews";

ListViews SharedListViews::views(const std::string& account, std::int64_t stamp,
                                 const std::function<std::int64_t()>& currentStamp,
                                 const std::function<ListViews()>& compute) {
  return mutex_.withLock([&] {
    // The counter is read under the mutex, so a reader that waited can use what the previous
    // holder stored.
    if (auto found = cache_.find(account); found != cache_.end() && found->second.stamp == currentStamp()) {
      return found->second.views;
    }
    ListViews computed = compute();
    // If the stamp was 7 and a write during compute() made it 8, the entry misses next time and is
    // recomputed.
    cache_[account] = Verified{stamp, computed};
    return computed;
  });
}

void SharedListViews::offer(const std::string& account, std::int64_t stamp, const ListViews& views) {
  if (!mutex_.tryLock()) return;
  platform::Mutex::Held held(mutex_);
  if (auto found = cache_.find(account); found != cache_.end() && found->second.stamp > stamp) return;
  cache_[account] = Verified{stamp, views};
}

std::shared_ptr<SharedListViews> SharedListViews::current() {
  const std::any element = platform::currentElement(Key);
  // The pointer form of any_cast gives null for an empty or differently typed element instead of
  // throwing.
  if (const auto* shared = std::any_cast<std::shared_ptr<SharedListViews>>(&element)) return *shared;
  return nullptr;
}

}  // namespace vorla::family
