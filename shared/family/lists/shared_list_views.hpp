#pragma once
// One computation of an account's verified list views per operation: a task-context element
// whose cache entry stays valid while the list store's write counter still reads what it read
// before the views were computed. The mutex is held while computing, so concurrent readers
// within one operation never compute the same views twice at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/async/context.hpp"
#include "platform/async/mutex.hpp"
#include "shared/family/lists/list_views.hpp"

namespace vorla::family {

// The own account view and the family view, none when the account has no stored family.
using ListViews = std::pair<OwnAccountView, std::optional<FamilyView>>;

class SharedListViews {
 public:
  // The task-context key the element sits under.
  static const std::string Key;

  struct Verified {
    std::int64_t stamp = 0;
    ListViews views;
  };

  SharedListViews() { cache_.reserve(8); }
  SharedListViews(const SharedListViews&) = delete;
  SharedListViews& operator=(const SharedListViews&) = delete;

  // The cached pair when its stamp equals currentStamp() now, else compute()'s, stored under
  // `stamp` (read by the caller before computing). A failed computation stores nothing.
  ListViews views(const std::string& account, std::int64_t stamp, const std::function<std::int64_t()>& currentStamp,
                  const std::function<ListViews()>& compute);

  // Stores `views` under `stamp` unless another task holds the mutex right now or the entry
  // present was computed at a greater stamp. Never waits.
  void offer(const std::string& account, std::int64_t stamp, const ListViews& views);

  // The element of the current task context, or null outside every block.
  static std::shared_ptr<SharedListViews> current();

 private:
  platform::Mutex mutex_;
  std::unordered_map<std::string, Verified> cache_;
};

// Runs `block` with a fresh SharedListViews in the task context; tasks started inside share it,
// a nested block gets its own.
template <class F>
auto withSharedListViews(F block) -> std::invoke_result_t<F> {
  return platform::withContextElement(SharedListViews::Key, std::make_shared<SharedListViews>(), std::move(block));
}

}  // namespace vorla::family
