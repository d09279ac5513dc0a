#pragma once
// Callback delivery of a hot stream's values on a dispatcher: the current value first, then
// changes, conflated (a slow subscriber sees the latest) and serialised per subscriber.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/async/dispatcher.hpp"

namespace platform {

namespace detail {

// Reads the latest (value, version) of the stream; nullopt when the stream is gone.
template <class T>
using LatestReader = std::function<std::optional<std::pair<T, std::uint64_t>>()>;

class SubscriberBase {
 public:
  virtual ~SubscriberBase() = default;
  virtual void notify() = 0;
  virtual void cancel() = 0;
};

template <class T>
class Subscriber final : public SubscriberBase, public std::enable_shared_from_this<Subscriber<T>> {
 public:
  Subscriber(std::shared_ptr<Dispatcher> dispatcher, std::function<void(const T&)> callback, LatestReader<T> latest)
      : dispatcher_(std::move(dispatcher)), callback_(std::move(callback)), latest_(std::move(latest)) {}

  void notify() override {
    {
      std::lock_guard lock(mutex_);
      if (cancelled_ || scheduled_) return;
      scheduled_ = true;
    }
    auto self = this->shared_from_this();
    dispatcher_->dispatch([self] { self->deliver(); });
  }

  // After cancel() returns no callback runs any more (one running on another thread is
  // waited for; one running on this thread is the caller itself).
  void cancel() override {
    std::unique_lock lock(mutex_);
    cancelled_ = true;
    idle_.wait(lock, [&] { return !running_ || runningThread_ == std::this_thread::get_id(); });
  }

 private:
  void deliver() {
    for (;;) {
      auto latest = latest_();
      std::unique_lock lock(mutex_);
      if (cancelled_ || !latest || (delivered_ && *delivered_ == latest->second)) {
        scheduled_ = false;
        return;
      }
      running_ = true;
      runningThread_ = std::this_thread::get_id();
      lock.unlock();
      try {
        callback_(latest->first);
      } catch (...) {
        lock.lock();
        running_ = false;
        scheduled_ = false;
        idle_.notify_all();
        throw;
      }
      lock.lock();
      running_ = false;
      delivered_ = latest->second;
      idle_.notify_all();
    }
  }

  std::shared_ptr<Dispatcher> dispatcher_;
  std::function<void(const T&)> callback_;
  LatestReader<T> latest_;
  std::mutex mutex_;
  std::condition_variable idle_;
  bool cancelled_ = false;
  bool scheduled_ = false;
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
