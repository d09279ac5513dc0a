/*
 * Opens one database connection, compiles SQL into statements, and turns SQLite result codes into
 * exceptions. prepare lends a compiled statement from cache_ and marks its entry as in use; the
 * Statement binds values, steps through rows and reads columns, and its destructor gives the entry
 * back by clearing that mark. A Statement without a mark owns what it holds and finalizes it
 * instead. Failures while compiling, binding or stepping go through Connection::fail, which reads
 * the error the connection recorded last, so it has to run before another call on the same handle.
 */
#include "shared/persistence/sqlite/sqlite.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace vorla::persistence {

namespace {
std::string describe(int extendedCode, const std::string& message) {
  return message + " (code " + std::to_string(extendedCode) + " " + sqlite3_errstr(extendedCode) + ")";
}

// Ignores case, so "UNIQUE constraint failed" and a trigger's "not unique" both match. The lambda
// takes unsigned char because std::tolower is undefined for negative char values, which bytes of
// non-ASCII text can be.
bool containsUnique(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.find("unique") != std::string::npos;
}
}  // namespace

SqliteError::SqliteError(int extendedCode, const std::string& message)
    : Error(describe(extendedCode, message)), extendedCode_(extendedCode) {}

bool SqliteError::isUniqueViolation() const {
  return extendedCode_ == SQLITE_CONSTRAINT_UNIQUE || extendedCode_ == SQLITE_CONSTRAINT_PRIMARYKEY ||
         containsUnique(what());
}

Connection::Connection(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  // A failed open usually still yields a handle, which carries the error text and must be closed;
  // it is null only when SQLite could not allocate it. Message and code are taken before the close
  // because they belong to the handle. The destructor does not run after a throwing constructor,
  // so the handle has to be released here.
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "cannot open database";
    int code = db_ ? sqlite3_extended_errcode(db_) : rc;
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(code, message);
  }
  sqlite3_extended_result_codes(db_, 1);
  // A call that meets another connection's lock retries for up to 5000 ms before it fails as busy.
  sqlite3_busy_timeout(db_, 5000);
}

Connection::~Connection() { close(); }

// A second call does nothing, so the destructor may follow an explicit close. Cached statements
// are finalized even when marked in use, and clearing the map destroys the marks that live
// Statements point to, hence the rule that none is in use. For a private statement still open,
// sqlite3_close_v2 delays the release of the connection until that one is finalized.
void Connection::close() {
  if (!db_) return;
  for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.stmt);
  cache_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Entries in use must stay: a live Statement holds both the compiled statement and a pointer to
// the entry's inUse.
void Connection::dropIdleStatements() {
  std::erase_if(cache_, [](auto& entry) {
    if (entry.second.inUse) return false;
    sqlite3_finalize(entry.second.stmt);
    return true;
  });
}

void Connection::fail(int code) const {
  int extended = sqlite3_extended_errcode(db_);
  // The low byte of an extended code is its primary code: 2067 & 0xff is 19, SQLITE_CONSTRAINT.
  // When the low bytes differ, the connection's recorded error belongs to something else and the
  // code passed in is used.
  if ((extended & 0xff) != (code & 0xff)) extended = code;
  throw SqliteError(extended, sqlite3_errmsg(db_));
}

Statement Connection::prepare(std::string_view sql) {
  if (!db_) throw DatabaseClosedError();
  auto found = cache_.find(sql);
  if (found != cache_.end() && !found->second.inUse) {
    found->second.inUse = true;
    return Statement(*this, found->second.stmt, &found->second.inUse);
  }
  sqlite3_stmt* stmt = nullptr;
  // The length is passed because a string_view need not end in a zero byte.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    fail(rc);
  }
  // Reached with `found` set only when the cached statement for this text is in use; the new one
  // then stays private. Text without any SQL, such as a lone comment, compiles to a null statement
  // and is not cached.
  if (found != cache_.end() || !stmt) return Statement(*this, stmt);
  if (cache_.size() >= kCacheLimit) dropIdleStatements();
  // The Statement keeps a pointer into this entry. That works because unordered_map does not move
  // its elements when it rehashes or when others are erased.
  auto& cached = cache_.emplace(std::string(sql), Cached{stmt, true}).first->second;
  return Statement(*this, stmt, &cached.inUse);
}

void Connection::execute(std::string_view sql) {
  if (!db_) throw DatabaseClosedError();
  std::string text(sql);
  char* error = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    // The text is copied before sqlite3_free releases it; error may be null, which sqlite3_free
    // accepts.
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    int extended = sqlite3_extended_errcode(db_);
    throw SqliteError((extended & 0xff) == (rc & 0xff) ? extended : rc, message);
  }
}

int Connection::userVersion() {
  auto stmt = prepare("PRAGMA user_version");
  return stmt.step() ? static_cast<int>(stmt.int64(0)) : 0;
}

void Connection::setUserVersion(int version) { execute("PRAGMA user_version = " + std::to_string(version)); }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

// A moved-from Statement has both pointers null and takes the first branch, where finalizing null
// does nothing.
Statement::~Statement() {
  if (!inUse_) {
    sqlite3_finalize(stmt_);
    return;
  }
  // A failed step has already reset the statement; resetting again is harmless.
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bindings, so without this the next borrower would start with the old
  // values.
  sqlite3_clear_bindings(stmt_);
  *inUse_ = false;
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), stmt_(other.stmt_), inUse_(other.inUse_) {
  other.stmt_ = nullptr;
  other.inUse_ = nullptr;
}

Statement& Statement::bindNull(int index) {
  if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) connection_->fail(rc);
  return *this;
}

// SQLite refuses a bind on a statement that has been stepped and not reset, so bind before the
// first step or after reset().
Statement& Statement::bind(int index, std::int64_t value) {
  if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) connection_->fail(rc);
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may go
  // away before step.
  int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) connection_->fail(rc);
  return *this;
}

Statement& Statement::bind(int index, const Bytes& value) {
  // An empty blob must still be a blob, not NULL: give SQLite a non-null pointer.
  static const std::uint8_t kEmpty = 0;
  const void* data = value.empty() ? &kEmpty : value.data();
  int rc = sqlite3_bind_blob64(stmt_, index, data, value.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) connection_->fail(rc);
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Ends the failed run so the statement can be bound again; the connection still reports the
  // step's error, which fail reads next.
  sqlite3_reset(stmt_);
  connection_->fail(rc);
}

void Statement::run() {
  while (step()) {
  }
}

bool Statement::runUnlessDuplicate() {
  for (;;) {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) continue;
    if (rc == SQLITE_DONE) return true;
    // Codes 2067 (unique) and 1555 (primary key) return false without a throw. Other errors become
    // an exception first, because only its message can show a duplicate reported by a trigger.
    int extended = sqlite3_extended_errcode(connection_->handle());
    sqlite3_reset(stmt_);
    if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY) return false;
    try {
      connection_->fail(rc);
    } catch (const SqliteError& error) {
      // Some refusals only say "unique" in their message (a trigger's RAISE, for one).
      if (error.isUniqueViolation()) return false;
      throw;
    }
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

// Exact, case-sensitive match; when two columns share a name, the leftmost wins. Result columns
// count from 0, unlike parameters.
int Statement::columnIndex(std::string_view name) const {
  int count = columnCount();
  for (int i = 0; i < count; ++i) {
    if (name == sqlite3_column_name(stmt_, i)) return i;
  }
  throw platform::IllegalArgumentError("column '" + std::string(name) + "' does not exist");
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

// The text is fetched before its size, since fetching may convert the value and change its byte
// count. Using the size keeps embedded zero bytes. NULL gives an empty string; optionalText tells
// the two apart.
std::string Statement::text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  int size = sqlite3_column_bytes(stmt_, column);
  return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// SQLite returns a null pointer for a zero-length blob as well as for NULL, so both give empty
// Bytes here; optionalBlob checks the column type first.
Bytes Statement::blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  int size = sqlite3_column_bytes(stmt_, column);
  return data ? Bytes(data, data + size) : Bytes();
}

std::optional<std::int64_t> Statement::optionalInt64(int column) const {
  if (isNull(column)) return std::nullopt;
  return int64(column);
}

std::optional<std::string> Statement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

std::optional<Bytes> Statement::optionalBlob(int column) const {
  if (isNull(column)) return std::nullopt;
  return blob(column);
}

}  // namespace vorla::persistence
