#pragma once
// One task mutex per key (a file, an account), made when first asked for and dropped once no
// task holds it or waits for it.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/async/mutex.hpp"

namespace platform {

template <class Key, class Compare = std::less<Key>>
class KeyedMutex {
 public:
  KeyedMutex() = default;
  KeyedMutex(const KeyedMutex&) = delete;
  KeyedMutex& operator=(const KeyedMutex&) = delete;

  // Runs `fn` holding the key's mutex; waiting for it is a cancellation point. Tasks on
  // different keys never wait for one another.
  template <class F>
  auto withLock(const Key& key, F&& fn) -> decltype(fn()) {
    auto entry = acquire(key);
    struct Release {
      KeyedMutex* self;
      const Key& key;
      ~Release() { self->release(key); }
    } release{this, key};
    return entry->mutex.withLock(std::forward<F>(fn));
  }

  // Tasks holding or waiting for `key`.
  std::size_t users(const Key& key) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? 0 : it->second->users;
  }

  // Keys that some task holds or waits for.
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    Mutex mutex;
    // Holders and waiters, queued or being cancelled; counted under the map's lock, so an
    // entry is dropped only when nobody can still reach its mutex.
    std::size_t users = 0;
  };

  std::shared_ptr<Entry> acquire(const Key& key) {
    std::lock_guard lock(mutex_);
    auto& entry = entries_[key];
    if (!entry) entry = std::make_shared<Entry>();
    ++entry->users;
    return entry;
  }

  void release(const Key& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end() && --it->second->users == 0) entries_.erase(it);
  }

  mutable std::mutex mutex_;
  std::map<Key, std::shared_ptr<Entry>, Compare> entries_;
};

}  // namespace platform
