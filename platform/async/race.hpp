#pragma once
// Races blocks against one another: the first to return wins, the rest are cancelled.

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"

namespace platform {

template <class T>
struct RaceResult {
  std::size_t index;  // of the block that won
  T value;
};

template <>
struct RaceResult<void> {
  std::size_t index;
};

// Starts every block as a task of one child scope of the caller; the first block to return
// wins and the others are cancelled, and the call returns only once every one has ended (the
// blocks may use the caller's locals). A block failing before any has returned cancels the
// others and its failure is rethrown once all have ended, as withChildScope does; a loser
// failing after the winner is decided is reported as uncaught, the winner still returned. The
// caller's own cancellation wins over both.
template <class T>
RaceResult<T> race(std::vector<std::function<T()>> blocks) {
  if (blocks.empty()) throw IllegalArgumentError("A race needs at least one block");
  struct Outcome {
    std::atomic<bool> decided{false};  // the one step that picks the winner (or the failure)
    std::size_t index = 0;
    std::optional<detail::ValueOrUnit<T>> value;
    std::exception_ptr failure;
  } outcome;
  withChildScope([&](Scope& scope) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      scope.launch([&outcome, &blocks, scope, i] {
        auto claim = [&outcome] {
          bool expected = false;
          return outcome.decided.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
        };
        try {
          if constexpr (std::is_void_v<T>) {
            blocks[i]();
            if (!claim()) return;  // finished in the same instant as the winner: dropped
            outcome.value.emplace();
          } else {
            auto value = blocks[i]();
            if (!claim()) return;
            outcome.value.emplace(std::move(value));
          }
          outcome.index = i;
          scope.cancel("Another block won the race");
        } catch (...) {
          auto error = std::current_exception();
          if (isCurrentJobCancelled() && isCancellation(error)) throw;  // a loser, or the caller is gone
          if (claim()) {
            outcome.failure = error;
            scope.cancel("A block of the race failed");
            return;
          }
          if (!isCancellation(error)) reportUncaughtFailure(error);
        }
      });
    }
  });
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  if (!outcome.value) throw IllegalStateError("The race ended without a winner");
  if constexpr (std::is_void_v<T>) {
    return RaceResult<void>{outcome.index};
  } else {
    return RaceResult<T>{outcome.index, std::move(*outcome.value)};
  }
}

}  // namespace platform
