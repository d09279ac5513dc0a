#pragma once
// A cold view of a state stream that emits after every change, also after a change undone
// before the collector's turn (A, B, A reads as A, A), where asFlow() sees nothing new: for a
// collector that must act on the state after each change, whatever it read last.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/async/dispatcher.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/subscription.hpp"

namespace platform {

// `fn` of the current value, then of the value after each later change (conflated: a slow
// collector reads the latest, once per turn). `fn` runs on the default dispatcher, once per
// value heard, so only what it returns is kept. Never ends by itself.
template <class T, class F, class R = std::invoke_result_t<F, const T&>>
Flow<R> changesOf(StateStream<T> stream, F fn) {
  return Flow<R>([stream, fn](const typename Flow<R>::Emit& emit) {
    // A subscriber hears every change, also one that ends equal to what it was given last; each
    // delivery moves the count on, so no two deliveries compare equal.
    using Heard = std::pair<std::uint64_t, std::optional<R>>;
    MutableStateStream<Heard> heard(Heard{0, std::nullopt});
    auto subscription = stream.subscribe(Dispatchers::defaultDispatcher(), [&heard, &fn](const T& value) {
      std::optional<R> next(fn(value));
      heard.update([&](const Heard& last) { return Heard{last.first + 1, next}; });
    });
    heard.asFlow().collect([&](const Heard& value) {
      if (value.second) emit(*value.second);
    });
  });
}

}  // namespace platform
