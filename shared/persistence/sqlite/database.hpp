#pragma once
// One database file behind one connection: transactions in which nested calls on the same
// thread join the open one, and an invalidation tracker that tells observed queries which
// watched tables a committed transaction changed.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/wait.hpp"
#include "shared/persistence/sqlite/sqlite.hpp"

namespace vorla::persistence {

class Database {
 public:
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs `fn` inside a write transaction; a call made while this thread already has one open
  // joins it. Any exception rolls the outermost transaction back and propagates.
  template <class F>
  auto write(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
    return inTransaction("BEGIN IMMEDIATE", std::forward<F>(fn));
  }
  template <class F>
  auto exclusive(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
    return inTransaction("BEGIN EXCLUSIVE", std::forward<F>(fn));
  }

  // Runs `fn` on the connection without a transaction of its own (or inside this thread's
  // open transaction). Other threads' transactions are never seen half-done.
  template <class F>
  auto read(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
    if (ownedByThisThread()) return fn(connection_);
    std::lock_guard lock(mutex_);
    ensureOpen();
    OwnerGuard owner(*this);
    return fn(connection_);
  }

  // Records a change the update hook cannot see (a whole-table delete may skip it); call
  // inside a write transaction.
  void markChanged(const std::string& table) { markPending(table); }

  // Starts reporting changes of these tables (in addition to any already tracked).
  void trackTables(const std::vector<std::string>& tables);

  // Waits for the statement or transaction in progress, finalizes every cached statement and
  // closes the file. From then on every call, and every observed query, fails with
  // DatabaseClosedError. Closing twice does nothing; closing from inside a transaction of this
  // thread is refused.
  void close();
  bool isClosed() const { return closed_.load(); }

  // A cold stream: runs `query` when collected, emits, and runs it again after every committed
  // transaction that changed one of `tables`, until the collector stops. Equal results are
  // emitted again. The database object must outlive the collection; a close ends it with
  // DatabaseClosedError.
  template <class T>
  platform::Flow<T> observe(std::vector<std::string> tables, std::function<T(Connection&)> query) {
    return platform::Flow<T>([this, tables = std::move(tables), query = std::move(query)](
                                 const typename platform::Flow<T>::Emit& emit) {
      auto observer = std::make_shared<Observer>();
      observer->tables.insert(tables.begin(), tables.end());
      Registration registration(*this, observer);
      for (;;) {
        {
          platform::WaitScope wait;
          std::unique_lock lock(observer->mutex);
          wait.until(lock, observer->waiters, [&] { return observer->dirty; });
          observer->dirty = false;
        }
        ensureOpen();
        emit(read(query));
      }
    });
  }

  // Number of observers currently registered (for tests of stream lifetime).
  std::size_t observerCount() const;

 private:
  struct Observer {
    std::set<std::string> tables;
    std::mutex mutex;
    platform::WaitList waiters;
    bool dirty = true;
  };
  class Registration {
   public:
    Registration(Database& db, std::shared_ptr<Observer> observer);
    ~Registration();

   private:
    Database& db_;
    std::shared_ptr<Observer> observer_;
  };
  class OwnerGuard {
   public:
    explicit OwnerGuard(Database& db) : db_(db) { db_.owner_.store(std::this_thread::get_id()); }
    ~OwnerGuard() { db_.owner_.store(std::thread::id()); }

   private:
    Database& db_;
  };

  // Runs for every changed row, so it is one hash look-up and a flag, never an allocation.
  void markPending(std::string_view table) {
    if (auto found = tracked_.find(table); found != tracked_.end()) pending_[found->second] = true;
  }

  bool ownedByThisThread() const { return owner_.load() == std::this_thread::get_id(); }
  void ensureOpen() const {
    if (closed_.load()) throw DatabaseClosedError();
  }

  template <class F>
  auto inTransaction(const char* begin, F&& fn) -> decltype(fn(std::declval<Connection&>())) {
    using R = decltype(fn(std::declval<Connection&>()));
    if (ownedByThisThread()) return fn(connection_);
    std::set<std::string> changed;
    auto finish = [&] { notify(changed); };
    if constexpr (std::is_void_v<R>) {
      {
        std::lock_guard lock(mutex_);
        ensureOpen();
        OwnerGuard owner(*this);
        beginTransaction(begin);
        try {
          fn(connection_);
          changed = commitTransaction();
        } catch (...) {
          rollbackTransaction();
          throw;
        }
      }
      finish();
    } else {
      std::optional<R> result;
      {
        std::lock_guard lock(mutex_);
        ensureOpen();
        OwnerGuard owner(*this);
        beginTransaction(begin);
        try {
          result.emplace(fn(connection_));
          changed = commitTransaction();
        } catch (...) {
          rollbackTransaction();
          throw;
        }
      }
      finish();
      return std::move(*result);
    }
  }

  void beginTransaction(const char* begin);
  std::set<std::string> commitTransaction();
  void rollbackTransaction();
  void notify(const std::set<std::string>& tables);
  static void onUpdate(void* self, int op, const char* database, const char* table, long long rowid);

  Connection connection_;
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  std::atomic<bool> closed_{false};
  // Guarded by mutex_ (the update hook runs inside a statement of the owning thread). Each
  // tracked table has a slot in trackedNames_ and pending_.
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> tracked_;
  std::vector<std::string> trackedNames_;
  std::vector<bool> pending_;
  mutable std::mutex observersMutex_;
  std::vector<std::shared_ptr<Observer>> observers_;
};

}  // namespace vorla::persistence
