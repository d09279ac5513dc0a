#pragma once
// A state stream kept equal to a function of other state streams' latest values.

#include <functional>
#include <memory>
#include <mutex>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"

namespace vorla::sharedviewmodel {

// Recomputes `target` from `derive` whenever one of `sources` changes, in tasks of `scope`
// (each source's current value counts as its first change). `derive` reads the sources'
// current values; one recomputation runs at a time, so the latest change always has the last
// word. An equal result is not published again. `derive` and `target` must outlive the tasks.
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
  (scope.launch([source = sources, recompute] {
     source.asFlow().collect([&](const Sources&) { recompute(); });
   }),
   ...);
}

}  // namespace vorla::sharedviewmodel
