/*
 * Implements the transaction steps and the change reports behind observed queries. While a
 * statement runs, SQLite's update hook flags the tracked tables it touches; a successful commit
 * turns the flags into names, and notify marks the matching observers dirty and wakes them. The
 * flags are guarded by the connection's mutex and the observer list by its own.
 */
#include "shared/persistence/sqlite/database.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace vorla::persistence {

Database::Database(const std::string& path) : connection_(path) {
  sqlite3_update_hook(connection_.handle(), &Database::onUpdate, this);
}

Database::~Database() {
  if (!connection_.isClosed()) sqlite3_update_hook(connection_.handle(), nullptr, nullptr);
}

void Database::close() {
  // Taking mutex_ again on the owning thread would deadlock, so this is checked before locking.
  if (ownedByThisThread()) throw platform::IllegalStateError("A database cannot be closed inside its own transaction.");
  {
    std::lock_guard lock(mutex_);
    if (closed_.exchange(true)) return;
    sqlite3_update_hook(connection_.handle(), nullptr, nullptr);
    connection_.close();
  }
  // Wake every observer so that its next query fails instead of waiting for ever.
  std::vector<std::shared_ptr<Observer>> observers;
  {
    std::lock_guard lock(observersMutex_);
    // Working on a copy frees the list's lock before observers are woken; the shared pointers keep
    // them alive meanwhile.
    observers = observers_;
  }
  for (const auto& observer : observers) {
    std::lock_guard lock(observer->mutex);
    observer->dirty = true;
    observer->waiters.wakeAll();
  }
}

void Database::onUpdate(void* self, int, const char*, const char* table, long long) {
  static_cast<Database*>(self)->markPending(table);
}

void Database::trackTables(const std::vector<std::string>& tables) {
  std::lock_guard lock(mutex_);
  for (const auto& table : tables) {
    // A new name gets the next slot, 0 for the first; a name already tracked keeps its slot.
    if (tracked_.emplace(table, trackedNames_.size()).second) {
      trackedNames_.push_back(table);
      pending_.push_back(false);
    }
  }
}

void Database::beginTransaction(const char* begin) {
  std::fill(pending_.begin(), pending_.end(), false);
  connection_.execute(begin);
}

// Names are gathered after COMMIT succeeds, so a failed commit reports no change.
std::set<std::string> Database::commitTransaction() {
  connection_.execute("COMMIT");
  std::set<std::string> changed;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i]) changed.insert(trackedNames_[i]);
  }
  std::fill(pending_.begin(), pending_.end(), false);
  return changed;
}

void Database::rollbackTransaction() {
  std::fill(pending_.begin(), pending_.end(), false);
  // Autocommit is off just while a transaction is open; otherwise there is nothing to roll back.
  if (!sqlite3_get_autocommit(connection_.handle())) {
    try {
      connection_.execute("ROLLBACK");
    } catch (const SqliteError&) {
      // The engine may already have rolled back on its own (for example after a full disk).
    }
  }
}

void Database::notify(const std::set<std::string>& tables) {
  if (tables.empty()) return;
  std::vector<std::shared_ptr<Observer>> observers;
  {
    std::lock_guard lock(observersMutex_);
    observers = observers_;
  }
  for (const auto& observer : observers) {
    bool hit = std::any_of(tables.begin(), tables.end(), [&](const auto& t) { return observer->tables.count(t); });
    if (!hit) continue;
    std::lock_guard lock(observer->mutex);
    // The flag stays set until the observer clears it, so a change that arrives while its query
    // runs is not lost.
    observer->dirty = true;
    observer->waiters.wakeAll();
  }
}

std::size_t Database::observerCount() const {
  std::lock_guard lock(observersMutex_);
  return observers_.size();
}

Database::Registration::Registration(Database& db, std::shared_ptr<Observer> observer)
    : db_(db), observer_(std::move(observer)) {
  std::lock_guard lock(db_.observersMutex_);
  db_.observers_.push_back(observer_);
}

Database::Registration::~Registration() {
  std::lock_guard lock(db_.observersMutex_);
  std::erase(db_.observers_, observer_);
}

}  // namespace vorla::persistence
