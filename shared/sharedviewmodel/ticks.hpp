#pragma once
// Bare signals made from streams of values, for a view model that recomputes on any change and
// reads the current values itself.

#include <variant>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/operators.hpp"
#include "platform/async/state_stream.hpp"

namespace vorla::sharedviewmodel {

using Tick = std::monostate;

// One tick once every stream has given a value, then one at each later value of any.
inline platform::Flow<Tick> combinedTicks(std::vector<platform::Flow<Tick>> streams) {
  return platform::map(platform::combine<Tick>(std::move(streams)), [](const std::vector<Tick>&) { return Tick{}; });
}

// Ticks, one at a time: one at once; then, at each wake, one for each tick of `any` heard since
// the last and one for the changes of `states` (the changes made while the collector is busy
// make one tick; ticks of `any` never merge). A change of a state wakes the collector itself,
// with no task in between; `any` is collected in child tasks on the default pool. Ends only
// with the collector's cancellation or a failure of `any`.
platform::Flow<Tick> changeTicks(std::vector<platform::Flow<Tick>> any,
                                 std::vector<platform::StateChangeSource> states);

}  // namespace vorla::sharedviewmodel
