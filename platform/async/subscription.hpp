#pragma once
// Callback delivery of a hot stream's values on a dispatcher: the current value first, then
// changes, conflated (a slow subscriber sees the latest) and serialised per subscriber. The
// last value set always arrives, also after a callback that threw, and also when it equals the
// value the subscriber was last given (a change and its undo both made before its turn): a
// subscriber may have to act on what was done while the value was different.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/async/dispatcher.hpp"
#include "platform/async/job.hpp"

namespace platform {

namespace detail {

// What a subscriber needs from its stream.
template <class T>
class SubscriptionSource {
 public:
  virtual ~SubscriptionSource() = default;
  // The current (value, version) of the stream.
  virtual std::pair<T, std::uint64_t> latest() = 0;
  // Forgets the subscriber registered under `id`.
  virtual void removeSubscriber(std::uint64_t id) = 0;
};

class SubscriberBase {
 public:
  virtual ~SubscriberBase() = default;
  virtual void notify() = 0;
  virtual void cancel() = 0;
};

template <class T>
class Subscriber final : public SubscriberBase, public std::enable_shared_from_this<Subscriber<T>> {
 public:
  Subscriber(std::shared_ptr<Dispatcher> dispatcher, std::function<void(const T&)> callback,
             std::weak_ptr<SubscriptionSource<T>> source, std::uint64_t id)
      : dispatcher_(std::move(dispatcher)), callback_(std::move(callback)), source_(std::move(source)), id_(id) {}

  void notify() override {
    {
      std::lock_guard lock(mutex_);
      if (cancelled_) return;
      // A delivery under way looks at the stream again before it stops.
      changed_ = true;
      if (scheduled_) return;
      scheduled_ = true;
    }
    auto self = this->shared_from_this();
    try {
      dispatcher_->dispatch([self] { self->deliver(); });
    } catch (...) {
      std::lock_guard lock(mutex_);
      scheduled_ = false;
      throw;
    }
  }

  // After cancel() returns no callback runs any more (one running on another thread is
  // waited for; one running on this thread is the caller itself), and the stream has
  // forgotten this subscriber.
  void cancel() override {
    {
      std::unique_lock lock(mutex_);
      cancelled_ = true;
      idle_.wait(lock, [&] { return !running_ || runningThread_ == std::this_thread::get_id(); });
    }
    if (auto source = source_.lock()) source->removeSubscriber(id_);
  }

 private:
  void deliver() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
          scheduled_ = false;
          return;
        }
        changed_ = false;
      }
      std::optional<std::pair<T, std::uint64_t>> latest;
      if (auto source = source_.lock()) latest = source->latest();
      std::unique_lock lock(mutex_);
      if (cancelled_ || !latest) {
        scheduled_ = false;
        return;
      }
      if (delivered_ && *delivered_ == latest->second) {
        // A set() that came after our look saw us scheduled and left the delivery to us.
        if (changed_) continue;
        scheduled_ = false;
        return;
      }
      running_ = true;
      runningThread_ = std::this_thread::get_id();
      lock.unlock();
      std::exception_ptr error;
      try {
        callback_(latest->first);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      running_ = false;
      delivered_ = latest->second;
      idle_.notify_all();
      lock.unlock();
      // A failing callback does not end the subscription: later values still arrive.
      if (error) reportUncaughtFailure(error);
    }
  }

  std::shared_ptr<Dispatcher> dispatcher_;
  std::function<void(const T&)> callback_;
  std::weak_ptr<SubscriptionSource<T>> source_;
  const std::uint64_t id_;
  std::mutex mutex_;
  std::condition_variable idle_;
  bool cancelled_ = false;
  bool scheduled_ = false;
  bool changed_ = false;
  bool running_ = false;
  std::thread::id runningThread_;
  std::optional<std::uint64_t> delivered_;
};

}  // namespace detail

// Ends its subscription when destroyed (or on cancel()).
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::shared_ptr<detail::SubscriberBase> subscriber) : subscriber_(std::move(subscriber)) {}
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      subscriber_ = std::move(other.subscriber_);
    }
    return *this;
  }
  ~Subscription() { cancel(); }
  void cancel() {
    if (subscriber_) {
      subscriber_->cancel();
      subscriber_.reset();
    }
  }

 private:
  std::shared_ptr<detail::SubscriberBase> subscriber_;
};

}  // namespace platform
