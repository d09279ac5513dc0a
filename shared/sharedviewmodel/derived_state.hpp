#pragma once
// A state stream kept equal to a function of other state streams' latest values.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/subscription.hpp"

namespace vorla::sharedviewmodel {

// Recomputes `target` from `derive` whenever one of `sources` changes, while a task of `scope`
// runs (each source's current value counts as its first change). `derive` reads the sources'
// current values; one recomputation runs at a time, so the latest change always has the last
// word. A change counts by the source's version, not its value: a source that goes from A to B
// and back to A recomputes again, since another source's recomputation may have read B in
// between. An equal result is not published again. `derive` and `target` must outlive the task.
template <class T, class... Sources>
void deriveIn(const platform::Scope& scope, platform::MutableStateStream<T>& target, std::function<T()> derive,
              const platform::StateStream<Sources>&... sources) {
  struct Shared {
    std::mutex mutex;
    std::function<T()> derive;
    platform::MutableStateStream<T>* target;
  };
  auto shared = std::make_shared<Shared>();
  shared->derive = std::move(derive);
  shared->target = &target;
  const auto recompute = [shared] {
    std::lock_guard lock(shared->mutex);
    shared->target->set(shared->derive());
  };
  scope.launch([recompute, sources...] {
    const auto dispatcher = platform::Dispatchers::defaultDispatcher();
    std::vector<platform::Subscription> subscriptions;
    (subscriptions.push_back(sources.subscribe(dispatcher, [recompute](const Sources&) { recompute(); })), ...);
    // Until the scope ends; the subscriptions end with this task (a recomputation under way is
    // waited for).
    const platform::MutableStateStream<bool> ended(false);
    ended.asStateStream().waitUntil([](bool value) { return value; });
  });
}

}  // namespace vorla::sharedviewmodel
