#pragma once
// A thin RAII layer over the SQLite C API: one connection, prepared statements with typed
// positional binds, and errors that keep SQLite's extended result code.
//
// Compiling SQL costs far more than running a small insert, so the connection keeps each
// prepared statement by its SQL text and hands it out again: when a Statement goes out of
// scope it is reset and its bindings cleared, ready for the next caller.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/errors.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vorla::persistence {

using Bytes = std::vector<std::uint8_t>;

// A failure reported by the engine; the message ends with the extended result code in
// parentheses ("... (code 2067 SQLITE_CONSTRAINT_UNIQUE)") so callers that only see the text
// can still tell a constraint kind.
class SqliteError : public platform::Error {
 public:
  SqliteError(int extendedCode, const std::string& message);
  int extendedCode() const { return extendedCode_; }
  int primaryCode() const { return extendedCode_ & 0xff; }
  bool isUniqueViolation() const;

 private:
  int extendedCode_;
};

// A failure of the database layer itself (schema validation, identity, missing migration).
class DatabaseError : public platform::Error {
 public:
  using Error::Error;
};

// Any use of a database after its close.
class DatabaseClosedError : public platform::IllegalStateError {
 public:
  DatabaseClosedError() : IllegalStateError("The database is closed.") {}
};

class Statement;

// Lets maps keyed by std::string be searched with a string_view or C string without building
// a std::string for the look-up.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

class Connection {
 public:
  // Opens (creating when missing) the file at `path`; ":memory:" gives a private database.
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Hands out the cached statement for `sql`, compiling it on first use. While one Statement
  // for a text is alive (a nested query with the same text), further calls get a private one.
  Statement prepare(std::string_view sql);
  // Runs one or more statements without parameters.
  void execute(std::string_view sql);
  int userVersion();
  void setUserVersion(int version);
  std::int64_t changes() const;
  sqlite3* handle() const { return db_; }

  // Finalizes every cached statement and closes the file; later calls fail. The caller makes
  // sure no statement is in use (Database::close waits for the one in progress).
  void close();
  bool isClosed() const { return db_ == nullptr; }

  [[noreturn]] void fail(int code) const;

  // Number of statements held for reuse (for tests).
  std::size_t cachedStatementCount() const { return cache_.size(); }

 private:
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
  };
  // Generated SQL (an IN list per length) must not grow the cache without bound.
  static constexpr std::size_t kCacheLimit = 128;

  void dropIdleStatements();

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Cached, TextHash, std::equal_to<>> cache_;
};

class Statement {
 public:
  // `inUse` is the cache's mark for a reused statement (null for one the Statement owns).
  Statement(Connection& connection, sqlite3_stmt* stmt, bool* inUse = nullptr)
      : connection_(&connection), stmt_(stmt), inUse_(inUse) {}
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;

  // Parameters are numbered from 1.
  Statement& bindNull(int index);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const Bytes& value);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bindNull(index);
  }

  // True while a row is available.
  bool step();
  // Steps until done; for statements that return no rows.
  void run();
  // Like run, but a row refused by a unique or primary-key constraint returns false (the
  // statement reset) instead of throwing, so an upsert's common update path costs no exception.
  bool runUnlessDuplicate();
  void reset();

  int columnCount() const;
  // Index of the column named `name`; throws when the result has no such column.
  int columnIndex(std::string_view name) const;
  bool isNull(int column) const;
  std::int64_t int64(int column) const;
  std::string text(int column) const;
  Bytes blob(int column) const;
  std::optional<std::int64_t> optionalInt64(int column) const;
  std::optional<std::string> optionalText(int column) const;
  std::optional<Bytes> optionalBlob(int column) const;

 private:
  Connection* connection_;
  sqlite3_stmt* stmt_;
  bool* inUse_;
};

}  // namespace vorla::persistence
