#pragma once
// Operators over cold streams, each written once here.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/async/channel.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/shared_vector.hpp"

namespace platform {

template <class T, class F, class R = std::invoke_result_t<F, const T&>>
Flow<R> map(Flow<T> upstream, F fn) {
  return Flow<R>([upstream = std::move(upstream), fn = std::move(fn)](const typename Flow<R>::Emit& emit) {
    upstream.collect([&](const T& value) { emit(fn(value)); });
  });
}

template <class T, class F>
Flow<T> filter(Flow<T> upstream, F pred) {
  return Flow<T>([upstream = std::move(upstream), pred = std::move(pred)](const typename Flow<T>::Emit& emit) {
    upstream.collect([&](const T& value) {
      if (pred(value)) emit(value);
    });
  });
}

template <class T, class F>
Flow<T> onEach(Flow<T> upstream, F action) {
  return Flow<T>([upstream = std::move(upstream), action = std::move(action)](const typename Flow<T>::Emit& emit) {
    upstream.collect([&](const T& value) {
      action(value);
      emit(value);
    });
  });
}

// Drops a value equal to the one before it.
template <class T>
Flow<T> distinct(Flow<T> upstream, std::function<bool(const T&, const T&)> equals = std::equal_to<T>()) {
  return Flow<T>([upstream = std::move(upstream), equals](const typename Flow<T>::Emit& emit) {
    std::optional<T> last;
    upstream.collect([&](const T& value) {
      if (last && equals(*last, value)) return;
      last = value;
      emit(value);
    });
  });
}

// Each list as a SharedVector that shares with the list before it every unchanged value (at its
// place or under its key), as sharingUnchanged makes it.
template <class T, class KeyFunction>
Flow<SharedVector<T>> sharingUnchanged(Flow<std::vector<T>> upstream, KeyFunction key) {
  return Flow<SharedVector<T>>(
      [upstream = std::move(upstream), key = std::move(key)](const typename Flow<SharedVector<T>>::Emit& emit) {
        SharedVector<T> last;
        upstream.collect([&](const std::vector<T>& values) {
          last = sharingUnchanged(last, values, key);
          emit(last);
        });
      });
}

template <class T>
Flow<T> take(Flow<T> upstream, std::size_t count) {
  return Flow<T>([upstream = std::move(upstream), count](const typename Flow<T>::Emit& emit) {
    if (count == 0) return;
    std::size_t seen = 0;
    collectWhile(upstream, [&](const T& value) {
      emit(value);
      return ++seen < count;
    });
  });
}

// What a channel-backed producer sees: it may launch child tasks that send concurrently; the
// buffer is bounded, so senders wait while the collector is busy.
template <class T>
class ProducerScope {
 public:
  ProducerScope(Scope scope, Channel<T>& channel) : scope_(std::move(scope)), channel_(channel) {}
  void send(const T& value) { channel_.send(value); }
  bool trySend(const T& value) { return channel_.trySend(value); }
  std::shared_ptr<Job> launch(std::function<void()> body) const { return scope_.launch(std::move(body)); }
  const Scope& scope() const { return scope_; }

 private:
  Scope scope_;
  Channel<T>& channel_;
};

// A cold stream whose producer runs in a child task (with children of its own) and sends into
// a buffer of `capacity`; the collector's task receives and emits. The stream ends when the
// producer and all its children have ended; the first failure ends it with that failure, once
// the values sent before it have been emitted.
template <class T>
Flow<T> channelFlow(std::function<void(ProducerScope<T>&)> producer, std::size_t capacity = 64) {
  return Flow<T>([producer = std::move(producer), capacity](const typename Flow<T>::Emit& emit) {
    withChildScope([&](Scope& scope) {
      Channel<T> channel(capacity);
      std::optional<ProducerScope<T>> producerHandle;
      // The producer runs on the default pool whatever the collector's dispatcher: a collector
      // on a single-threaded dispatcher (main, a test's manual one) blocks that thread while
      // it waits for values.
      Job::Options options;
      options.context.dispatcher = Dispatchers::defaultDispatcher();
      // The producer's failure reaches the collector through the channel, after the values sent
      // before it: were it also to cancel the scope, the collector could be cancelled before it
      // had received them.
      options.reportsFailureToParent = false;
      options.failureHeld = true;
      auto producerJob = Job::launch(scope.job(), std::move(options), Start::Lazy, [&] { producer(*producerHandle); });
      producerHandle.emplace(Scope(producerJob), channel);
      producerJob->invokeOnCompletion([&channel, producerJob] {
        auto failure = producerJob->failure();
        channel.close(failure ? failure : (producerJob->isCancelled() ? producerJob->cancellationCause() : nullptr));
      });
      producerJob->start();
      try {
        while (auto value = channel.receiveCatching()) emit(*value);
      } catch (...) {
        producerJob->cancel("Collector has ended");
        producerJob->joinNonCancellable();
        throw;
      }
      producerJob->joinNonCancellable();
    });
  });
}

// For each upstream value, cancels the inner work of the previous one (and waits until it has
// ended) before running `fn(value)` and emitting what it emits.
template <class T, class F, class R = typename std::invoke_result_t<F, const T&>::ValueType>
Flow<R> flatMapLatest(Flow<T> upstream, F fn) {
  return channelFlow<R>([upstream = std::move(upstream), fn = std::move(fn)](ProducerScope<R>& out) {
    std::shared_ptr<Job> inner;
    upstream.collect([&](const T& value) {
      if (inner) {
        inner->cancel("Superseded by a newer value");
        inner->joinNonCancellable();
      }
      auto flow = fn(value);
      inner = out.launch([flow = std::move(flow), &out] { flow.collect([&](const R& r) { out.send(r); }); });
    });
  });
}

// For each upstream value, runs `fn(value)` and emits its result, cancelling the run for the
// previous value if it has not finished.
template <class T, class F, class R = std::invoke_result_t<F, const T&>>
Flow<R> mapLatest(Flow<T> upstream, F fn) {
  return channelFlow<R>([upstream = std::move(upstream), fn = std::move(fn)](ProducerScope<R>& out) {
    std::shared_ptr<Job> inner;
    upstream.collect([&](const T& value) {
      if (inner) {
        inner->cancel("Superseded by a newer value");
        inner->joinNonCancellable();
      }
      inner = out.launch([value, &fn, &out] { out.send(fn(value)); });
    });
  });
}

// Collects the latest value only: a slow handler is cancelled when a new value arrives.
template <class T, class F>
void collectLatest(const Flow<T>& flow, F handler) {
  std::function<int(const T&)> run = [&handler](const T& value) {
    handler(value);
    return 0;
  };
  mapLatest(flow, run).collect([](const int&) {});
}

// Emits a value only after `timeout` has passed on the current clock without a newer one; the
// last value is emitted when the upstream ends.
template <class T>
Flow<T> debounce(Flow<T> upstream, std::chrono::nanoseconds timeout) {
  return channelFlow<T>(
      [upstream = std::move(upstream), timeout](ProducerScope<T>& out) {
        struct Slot {
          std::mutex mutex;
          WaitList waiters;
          std::optional<T> pending;
          std::chrono::nanoseconds arrivedAt{0};
          std::uint64_t version = 0;
          bool done = false;
        };
        auto slot = std::make_shared<Slot>();
        auto clock = currentClock();
        auto reader = out.launch([slot, clock, &upstream] {
          struct MarkDone {
            std::shared_ptr<Slot> slot;
            ~MarkDone() {
              std::lock_guard lock(slot->mutex);
              slot->done = true;
              slot->waiters.wakeAll();
            }
          } markDone{slot};
          upstream.collect([&](const T& value) {
            auto now = clock->now();
            std::lock_guard lock(slot->mutex);
            slot->pending = value;
            slot->arrivedAt = now;
            ++slot->version;
            slot->waiters.wakeAll();
          });
        });
        for (;;) {
          std::optional<T> toSend;
          bool finished = false;
          std::uint64_t seen;
          std::chrono::nanoseconds deadline;
          {
            WaitScope wait;
            std::unique_lock lock(slot->mutex);
            wait.until(lock, slot->waiters, [&] { return slot->pending.has_value() || slot->done; });
            if (!slot->pending) return;
            seen = slot->version;
            deadline = slot->arrivedAt + timeout;
          }
          // Quiet time is measured from the newest value's arrival.
          for (;;) {
            WaitScope wait(deadline);
            std::unique_lock lock(slot->mutex);
            bool changed = wait.until(lock, slot->waiters, [&] { return slot->version != seen || slot->done; });
            if (changed && !slot->done) {
              seen = slot->version;
              deadline = slot->arrivedAt + timeout;
              continue;
            }
            toSend = std::move(slot->pending);
            slot->pending.reset();
            finished = slot->done;
            break;
          }
          if (toSend) out.send(*toSend);
          if (finished) return;
        }
      },
      1);
}

// Emits a list of the latest value of each stream once every stream has produced one, and
// again on every later value. An empty list of streams gives one empty list at once.
template <class T>
Flow<std::vector<T>> combine(std::vector<Flow<T>> flows) {
  if (flows.empty()) return flowOf(std::vector<std::vector<T>>{std::vector<T>{}});
  return channelFlow<std::vector<T>>([flows = std::move(flows)](ProducerScope<std::vector<T>>& out) {
    struct State {
      Mutex mutex;
      std::vector<std::optional<T>> latest;
      std::size_t missing;
    };
    auto state = std::make_shared<State>();
    state->latest.resize(flows.size());
    state->missing = flows.size();
    for (std::size_t i = 0; i < flows.size(); ++i) {
      out.launch([i, state, &flows, &out] {
        flows[i].collect([&](const T& value) {
          state->mutex.withLock([&] {
            if (!state->latest[i]) --state->missing;
            state->latest[i] = value;
            if (state->missing > 0) return;
            std::vector<T> snapshot;
            snapshot.reserve(state->latest.size());
            for (auto& v : state->latest) snapshot.push_back(*v);
            out.send(snapshot);
          });
        });
      });
    }
  });
}

// Every value of every stream, in the order they arrive; the streams are collected side by side
// and the merge ends when all of them have ended (the first failure ends it with that failure).
// An empty list gives an empty stream.
template <class T>
Flow<T> merge(std::vector<Flow<T>> flows) {
  if (flows.empty()) return emptyFlow<T>();
  return channelFlow<T>([flows = std::move(flows)](ProducerScope<T>& out) {
    for (const auto& flow : flows) {
      out.launch([&flow, &out] { flow.collect([&](const T& value) { out.send(value); }); });
    }
  });
}

template <class T, class... More>
  requires(std::is_same_v<Flow<T>, More> && ...)
Flow<T> merge(Flow<T> first, More... more) {
  return merge(std::vector<Flow<T>>{std::move(first), std::move(more)...});
}

// Two streams combined by `fn`; every combination is passed on, equal ones included.
template <class A, class B, class F, class R = std::invoke_result_t<F, const A&, const B&>>
Flow<R> combine(Flow<A> a, Flow<B> b, F fn) {
  using Pair = std::pair<std::optional<A>, std::optional<B>>;
  auto left = map(std::move(a), [](const A& v) { return Pair{v, std::nullopt}; });
  auto right = map(std::move(b), [](const B& v) { return Pair{std::nullopt, v}; });
  return map(combine<Pair>({left, right}), [fn = std::move(fn)](const std::vector<Pair>& both) {
    return fn(*both[0].first, *both[1].second);
  });
}

// As combine, but a combination equal to the one before is not passed on.
template <class A, class B, class F, class R = std::invoke_result_t<F, const A&, const B&>>
Flow<R> combineDistinct(Flow<A> a, Flow<B> b, F fn) {
  return distinct(combine(std::move(a), std::move(b), std::move(fn)));
}

// Shares a cold stream as a state stream: collects it in `scope`, starting from `initial`.
template <class T>
StateStream<T> stateIn(Flow<T> upstream, const Scope& scope, T initial) {
  auto state = std::make_shared<MutableStateStream<T>>(std::move(initial));
  scope.launch([upstream = std::move(upstream), state] { upstream.collect([&](const T& v) { state->set(v); }); });
  return state->asStateStream();
}

// Lets a slow collector skip what it had no time for: its handler always runs to its end,
// and the values that arrive meanwhile replace one another, so it next sees the newest. Unlike
// collectLatest, the handler is never cancelled for a newer value.
template <class T>
Flow<T> conflate(Flow<T> upstream) {
  return channelFlow<T>(
      [upstream = std::move(upstream)](ProducerScope<T>& out) {
        upstream.collect([&](const T& value) { out.send(value); });
      },
      kConflated);
}

}  // namespace platform
