#pragma once
// A shared pointer that several threads read and replace: a small lock around a std::shared_ptr.
// It stands where std::atomic<std::shared_ptr<T>> would: libstdc++ 12 guards that cell with a
// lock bit taken through plain atomics, which ThreadSanitizer cannot see as a lock, so every
// race on such a cell (a real one as well as a false alarm) looks alike. Here the lock is a
// std::mutex the tool understands. A pointer given up by store, exchange or a successful
// compareExchange is released after the lock, so its destructor may use the cell again.

#include <memory>
#include <mutex>
#include <utility>

namespace platform {

template <class T>
class SharedCell {
 public:
  SharedCell() = default;
  explicit SharedCell(std::shared_ptr<T> value) : value_(std::move(value)) {}
  SharedCell(const SharedCell&) = delete;
  SharedCell& operator=(const SharedCell&) = delete;

  std::shared_ptr<T> load() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void store(std::shared_ptr<T> value) { exchange(std::move(value)); }

  // Stores `value` and returns what the cell held.
  std::shared_ptr<T> exchange(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    value_.swap(value);
    return value;
  }

  // Stores `desired` when the cell holds `expected` (the same pointer owned by the same
  // control block) and returns true; otherwise copies what the cell holds into `expected` and
  // returns false. Never fails spuriously.
  bool compareExchange(std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
    std::shared_ptr<T> released;
    std::lock_guard lock(mutex_);
    if (value_ == expected && !value_.owner_before(expected) && !expected.owner_before(value_)) {
      released = std::exchange(value_, std::move(desired));
      return true;
    }
    released = std::exchange(expected, value_);
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace platform
