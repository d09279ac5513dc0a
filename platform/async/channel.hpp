#pragma once
// Channels between tasks: rendezvous (capacity 0: send waits for a receiver), buffered,
// unlimited and conflated (one slot; a new value replaces an untaken one). send and receive
// are cancellation points; close ends the channel once its buffer is drained.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/async/flow.hpp"
#include "platform/async/wait.hpp"
#include "platform/core/errors.hpp"

namespace platform {

class ClosedSendChannelError : public IllegalStateError {
 public:
  ClosedSendChannelError() : IllegalStateError("Channel was closed") {}
};

class ClosedReceiveChannelError : public NoSuchElementError {
 public:
  ClosedReceiveChannelError() : NoSuchElementError("Channel was closed") {}
};

inline constexpr std::size_t kRendezvous = 0;
inline constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
inline constexpr std::size_t kConflated = std::numeric_limits<std::size_t>::max() - 1;

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity = kRendezvous) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  void send(T value) {
    WaitScope wait;
    std::unique_lock lock(mutex_);
    if (closed_) throwClosedForSend();
    if (capacity_ == kConflated) {
      buffer_.clear();
      buffer_.push_back({nextId_++, std::move(value)});
      waiters_.wakeAll();
      return;
    }
    if (capacity_ != kUnlimited && capacity_ != kRendezvous) {
      wait.until(lock, waiters_, [&] { return closed_ || buffer_.size() < capacity_; });
      if (closed_) throwClosedForSend();
    }
    auto id = nextId_++;
    buffer_.push_back({id, std::move(value)});
    waiters_.wakeAll();
    if (capacity_ != kRendezvous) return;
    try {
      wait.until(lock, waiters_, [&] { return received_ >= id || !inBuffer(id); });
    } catch (...) {
      // Cancelled before a receiver took it: the value is not delivered.
      std::erase_if(buffer_, [&](const Entry& e) { return e.id == id; });
      throw;
    }
  }

  // Never waits. Rendezvous: succeeds only when a receiver is waiting. Conflated: replaces.
  bool trySend(T value) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    if (capacity_ == kConflated) {
      buffer_.clear();
    } else if (capacity_ == kRendezvous) {
      if (waitingReceivers_ <= buffer_.size()) return false;
    } else if (capacity_ != kUnlimited && buffer_.size() >= capacity_) {
      return false;
    }
    buffer_.push_back({nextId_++, std::move(value)});
    waiters_.wakeAll();
    return true;
  }

  // Waits for a value; ClosedReceiveChannelError (or the close cause) once closed and drained.
  T receive() {
    auto value = receiveCatching();
    if (!value) {
      if (closeCause_) std::rethrow_exception(closeCause_);
      throw ClosedReceiveChannelError();
    }
    return std::move(*value);
  }

  // As receive(), but absent once closed and drained (a close cause is still thrown).
  std::optional<T> receiveCatching() {
    WaitScope wait;
    std::unique_lock lock(mutex_);
    ++waitingReceivers_;
    try {
      wait.until(lock, waiters_, [&] { return !buffer_.empty() || closed_; });
    } catch (...) {
      --waitingReceivers_;
      throw;
    }
    --waitingReceivers_;
    if (buffer_.empty()) {
      if (closeCause_) std::rethrow_exception(closeCause_);
      return std::nullopt;
    }
    return takeLocked();
  }

  std::optional<T> tryReceive() {
    std::lock_guard lock(mutex_);
    if (buffer_.empty()) return std::nullopt;
    return takeLocked();
  }

  // Ends the channel; values already sent can still be received. False when already closed.
  bool close(std::exception_ptr cause = nullptr) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    closed_ = true;
    closeCause_ = cause;
    waiters_.wakeAll();
    return true;
  }

  bool isClosedForSend() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  bool isClosedForReceive() const {
    std::lock_guard lock(mutex_);
    return closed_ && buffer_.empty();
  }

  // A cold stream of the values received until the channel is closed.
  Flow<T> receiveAsFlow() {
    return Flow<T>([this](const typename Flow<T>::Emit& emit) {
      while (auto value = receiveCatching()) emit(*value);
    });
  }

 private:
  struct Entry {
    std::uint64_t id;
    T value;
  };

  bool inBuffer(std::uint64_t id) const {
    for (const auto& e : buffer_) {
      if (e.id == id) return true;
    }
    return false;
  }

  T takeLocked() {
    Entry entry = std::move(buffer_.front());
    buffer_.pop_front();
    received_ = entry.id;
    waiters_.wakeAll();
    return std::move(entry.value);
  }

  [[noreturn]] void throwClosedForSend() {
    if (closeCause_) std::rethrow_exception(closeCause_);
    throw ClosedSendChannelError();
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  WaitList waiters_;
  std::deque<Entry> buffer_;
  std::uint64_t nextId_ = 1;
  std::uint64_t received_ = 0;
  std::size_t waitingReceivers_ = 0;
  bool closed_ = false;
  std::exception_ptr closeCause_;
};

}  // namespace platform
