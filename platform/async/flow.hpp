#pragma once
// Cold streams. A Flow is a producer that runs inside the collector's task and calls `emit`
// for each value; collect() blocks until the producer ends, fails or the task is cancelled.
// Emitting waits for the collector's handler, so a producer never runs ahead of a busy
// collector.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/async/job.hpp"

namespace platform {

template <class T>
class Flow {
 public:
  using ValueType = T;
  using Emit = std::function<void(const T&)>;
  using Producer = std::function<void(const Emit&)>;

  Flow() : producer_([](const Emit&) {}) {}
  explicit Flow(Producer producer) : producer_(std::move(producer)) {}

  // Runs the producer in this task, handing every value to `handler`.
  void collect(const Emit& handler) const {
    producer_([&handler](const T& value) {
      ensureActive();
      handler(value);
    });
  }

 private:
  Producer producer_;
};

template <class T, class F>
void collect(const Flow<T>& flow, F&& handler) {
  flow.collect(std::forward<F>(handler));
}

template <class T>
Flow<T> flowOf(std::vector<T> values) {
  return Flow<T>([values = std::move(values)](const typename Flow<T>::Emit& emit) {
    for (const auto& value : values) emit(value);
  });
}

template <class T>
Flow<T> emptyFlow() {
  return Flow<T>();
}

// Thrown through a producer to end collection early (first, take); a kind of cancellation, so
// producers' failure handlers let it pass. Each collection has its own owner token.
class FlowAbortedError : public CancellationError {
 public:
  explicit FlowAbortedError(const void* owner) : CancellationError("Flow was aborted"), owner_(owner) {}
  const void* owner() const { return owner_; }

 private:
  const void* owner_;
};

// Collects until `handler` returns false.
template <class T, class F>
void collectWhile(const Flow<T>& flow, F&& handler) {
  int token = 0;
  try {
    flow.collect([&](const T& value) {
      if (!handler(value)) throw FlowAbortedError(&token);
    });
  } catch (const FlowAbortedError& aborted) {
    if (aborted.owner() != &token) throw;
  }
}

// The first value; NoSuchElementError when the flow ends empty.
template <class T>
T first(const Flow<T>& flow) {
  std::optional<T> result;
  collectWhile(flow, [&](const T& value) {
    result = value;
    return false;
  });
  if (!result) throw NoSuchElementError("Expected at least one element");
  return std::move(*result);
}

template <class T, class Pred>
T first(const Flow<T>& flow, Pred pred) {
  std::optional<T> result;
  collectWhile(flow, [&](const T& value) {
    if (!pred(value)) return true;
    result = value;
    return false;
  });
  if (!result) throw NoSuchElementError();
  return std::move(*result);
}

template <class T>
std::vector<T> toList(const Flow<T>& flow) {
  std::vector<T> values;
  flow.collect([&](const T& value) { values.push_back(value); });
  return values;
}

}  // namespace platform
