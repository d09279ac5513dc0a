#pragma once
// Bare signals made from streams of values, for a view model that recomputes on any change and
// reads the current values itself.

#include <variant>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/operators.hpp"

namespace vorla::sharedviewmodel {

using Tick = std::monostate;

// One tick for each value.
template <class T>
platform::Flow<Tick> ticksOf(platform::Flow<T> values) {
  return platform::map(std::move(values), [](const T&) { return Tick{}; });
}

// One tick once every stream has given a value, then one at each later value of any.
inline platform::Flow<Tick> combinedTicks(std::vector<platform::Flow<Tick>> streams) {
  return platform::map(platform::combine<Tick>(std::move(streams)), [](const std::vector<Tick>&) { return Tick{}; });
}

}  // namespace vorla::sharedviewmodel
