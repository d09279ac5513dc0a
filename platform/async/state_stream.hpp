#pragma once
// State streams: a current value readable from any thread, observed by subscribers and
// collectors. set() ignores a value equal to the current one; update() is an atomic
// read-modify-write. Equality is `==` unless another comparison is given (for example pointer
// identity for std::shared_ptr values, which `==` already is).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/wait.hpp"

namespace platform {

namespace detail {
// Values an atomic holds without a lock (numbers, flags, enumerations, small plain records).
template <class T, bool = std::is_trivially_copyable_v<T>>
struct AtomicWithoutLock : std::false_type {};
template <class T>
struct AtomicWithoutLock<T, true> : std::bool_constant<std::atomic<T>::is_always_lock_free> {};

struct NoShadow {};

// What waiting for a change needs of a stream, whatever its value type.
struct StateCoreBase {
  // Changed only under `mutex`, after the value (and its shadow).
  std::atomic<std::uint64_t> version{0};
  mutable std::mutex mutex;
  WaitList waiters;
};

// The value of a stream and, for values an atomic holds without a lock, its atomic copy, which
// update() reads without taking the lock.
template <class T>
struct StateValue {
  static constexpr bool kShadowed = AtomicWithoutLock<T>::value;

  explicit StateValue(T initial) : value(std::move(initial)) {
    if constexpr (kShadowed) shadow.store(value);
  }

  T value;
  [[no_unique_address]] std::conditional_t<kShadowed, std::atomic<T>, NoShadow> shadow;
};

// Laid out as its bases are listed, from the start of a cache line: the value, its copy, the
// version and the words of the lock that locking writes share the first line, so an update
// under contention moves one line from core to core, not two or three. What an update only
// reads (the waiters, the comparison, the subscribers) comes after.
template <class T>
struct alignas(64) StateCore final : SubscriptionSource<T>, StateValue<T>, StateCoreBase {
  // Empty: the values are compared with `==` (numbers, enumerations and pointers only).
  using Equals = std::function<bool(const T&, const T&)>;
  using StateValue<T>::kShadowed;
  using StateValue<T>::value;
  using StateValue<T>::shadow;

  StateCore(T initial, Equals eq) : StateValue<T>(std::move(initial)), equals(std::move(eq)) {}

  // The comparison given to the stream; `==` inline where none was given.
  static Equals defaultEquals() {
    if constexpr (std::is_scalar_v<T>) {
      return Equals();
    } else {
      return std::equal_to<T>();
    }
  }

  bool same(const T& a, const T& b) const {
    if constexpr (std::is_scalar_v<T>) {
      if (!equals) return a == b;
    }
    return equals(a, b);
  }

  Equals equals;
  // By registration order; a subscription removes its own entry when it ends.
  std::map<std::uint64_t, std::weak_ptr<SubscriberBase>> subscribers;
  std::atomic<std::uint64_t> nextSubscriberId{1};

  // Called with `mutex` held after a change; returns the subscribers to notify once unlocked.
  std::vector<std::shared_ptr<SubscriberBase>> changedLocked() {
    // Both are written only here, under `mutex`: plain release stores, no read-modify-write. A
    // reader that sees the new version sees the new shadow; one that sees the new shadow with the
    // old version finds the version moved on once it holds the lock.
    if constexpr (kShadowed) shadow.store(value, std::memory_order_release);
    version.store(version.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    if (!waiters.empty()) waiters.wakeAll();
    std::vector<std::shared_ptr<SubscriberBase>> live;
    if (subscribers.empty()) return live;
    live.reserve(subscribers.size());
    std::erase_if(subscribers, [&](const auto& entry) {
      auto strong = entry.second.lock();
      if (!strong) return true;
      live.push_back(std::move(strong));
      return false;
    });
    return live;
  }

  std::pair<T, std::uint64_t> latest() override {
    std::lock_guard lock(mutex);
    return {value, version};
  }

  void removeSubscriber(std::uint64_t id) override {
    std::lock_guard lock(mutex);
    subscribers.erase(id);
  }
};
}  // namespace detail

// The changes of one state stream, whatever its value type, for changeSignals().
class StateChangeSource {
 public:
  explicit StateChangeSource(std::shared_ptr<detail::StateCoreBase> core) : core_(std::move(core)) {}

 private:
  friend Flow<std::monostate> changeSignals(std::vector<StateChangeSource> sources);
  std::shared_ptr<detail::StateCoreBase> core_;
};

// A cold stream of bare signals: one at once, then one after the changes of any of `sources`
// (conflated: the changes made while the collector is busy make one signal, a change undone
// among them included). The collector's own task waits on all the streams at once, so a change
// wakes it with no task in between. Never ends by itself.
Flow<std::monostate> changeSignals(std::vector<StateChangeSource> sources);

// The read-only view.
template <class T>
class StateStream {
 public:
  explicit StateStream(std::shared_ptr<detail::StateCore<T>> core) : core_(std::move(core)) {}

  StateChangeSource changeSource() const { return StateChangeSource(core_); }

  T value() const {
    std::lock_guard lock(core_->mutex);
    return core_->value;
  }

  // Delivers the current value, then every change, on `dispatcher`.
  [[nodiscard]] Subscription subscribe(std::shared_ptr<Dispatcher> dispatcher,
                                       std::function<void(const T&)> callback) const {
    auto id = core_->nextSubscriberId.fetch_add(1);
    std::weak_ptr<detail::SubscriptionSource<T>> source = core_;
    auto subscriber =
        std::make_shared<detail::Subscriber<T>>(std::move(dispatcher), std::move(callback), std::move(source), id);
    {
      std::lock_guard lock(core_->mutex);
      core_->subscribers.emplace(id, subscriber);
    }
    subscriber->notify();
    return Subscription(subscriber);
  }

  // Subscriptions that have not ended.
  std::size_t subscriptionCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->subscribers.size();
  }

  // Blocks (cancellably) until the value satisfies `pred`; returns that value.
  template <class Pred>
  T waitUntil(Pred pred) const {
    WaitScope wait;
    std::unique_lock lock(core_->mutex);
    wait.until(lock, core_->waiters, [&] { return pred(core_->value); });
    return core_->value;
  }

  // A cold view: the current value, then each later one (conflated, never a repeat of the value
  // emitted last); never ends by itself.
  Flow<T> asFlow() const {
    auto core = core_;
    return Flow<T>([core](const typename Flow<T>::Emit& emit) {
      std::optional<std::uint64_t> seen;
      std::optional<T> last;
      for (;;) {
        std::optional<T> next;
        {
          WaitScope wait;
          std::unique_lock lock(core->mutex);
          wait.until(lock, core->waiters, [&] { return !seen || *seen != core->version; });
          next = core->value;
          seen = core->version;
        }
        if (last && core->same(*last, *next)) continue;
        emit(*next);
        last = std::move(next);
      }
    });
  }

 protected:
  std::shared_ptr<detail::StateCore<T>> core_;
};

template <class T>
class MutableStateStream : public StateStream<T> {
 public:
  using Equals = typename detail::StateCore<T>::Equals;

  explicit MutableStateStream(T initial)
      : MutableStateStream(std::move(initial), detail::StateCore<T>::defaultEquals()) {}
  explicit MutableStateStream(T initial, Equals equals)
      : StateStream<T>(std::make_shared<detail::StateCore<T>>(std::move(initial), std::move(equals))) {}

  StateStream<T> asStateStream() const { return StateStream<T>(this->core_); }

  // Replaces the value unless it equals the current one; true when it changed.
  bool set(T value) {
    std::vector<std::shared_ptr<detail::SubscriberBase>> notify;
    {
      std::lock_guard lock(this->core_->mutex);
      if (this->core_->same(this->core_->value, value)) return false;
      this->core_->value = std::move(value);
      notify = this->core_->changedLocked();
    }
    for (auto& s : notify) s->notify();
    return true;
  }

  // Sets `next` if the value equals `expected`; true when it did (or when nothing had to change).
  bool compareAndSet(const T& expected, T next) {
    std::vector<std::shared_ptr<detail::SubscriberBase>> notify;
    {
      std::lock_guard lock(this->core_->mutex);
      if (!this->core_->same(this->core_->value, expected)) return false;
      if (this->core_->same(this->core_->value, next)) return true;
      this->core_->value = std::move(next);
      notify = this->core_->changedLocked();
    }
    for (auto& s : notify) s->notify();
    return true;
  }

  // Atomic read-modify-write: `fn` may run more than once under contention; returns the new value.
  template <class F>
  T update(F fn) {
    auto& core = *this->core_;
    if constexpr (detail::StateCore<T>::kShadowed) {
      // The value and its version read without the lock: a value newer than the version read
      // is caught below, since the version has moved on by the time the lock is held.
      for (;;) {
        const std::uint64_t version = core.version.load(std::memory_order_acquire);
        const T current = core.shadow.load(std::memory_order_acquire);
        T next = fn(current);
        // Changed meanwhile: no need to lock.
        if (core.version.load(std::memory_order_acquire) != version) continue;
        // The value was `current` until the version moved, so an equal result changes nothing
        // and needs no lock; what runs under the lock is only the commit.
        if (core.same(current, next)) return next;
        std::unique_lock lock(core.mutex);
        if (core.version.load(std::memory_order_relaxed) != version) continue;
        core.value = next;
        auto notify = core.changedLocked();
        lock.unlock();
        for (auto& s : notify) s->notify();
        return next;
      }
    }
    std::unique_lock lock(core.mutex);
    T current = core.value;
    std::uint64_t version = core.version;
    for (;;) {
      lock.unlock();
      T next = fn(current);
      lock.lock();
      if (core.version != version) {
        // Changed meanwhile: take the newer value while the lock is held, then try again.
        current = core.value;
        version = core.version;
        continue;
      }
      std::vector<std::shared_ptr<detail::SubscriberBase>> notify;
      if (!core.same(core.value, next)) {
        core.value = next;
        notify = core.changedLocked();
      }
      lock.unlock();
      for (auto& s : notify) s->notify();
      return next;
    }
  }

  // As update(), returning the value before the change.
  template <class F>
  T getAndUpdate(F fn) {
    std::optional<T> before;
    update([&](const T& current) {
      before = current;
      return fn(current);
    });
    return std::move(*before);
  }
};

}  // namespace platform
