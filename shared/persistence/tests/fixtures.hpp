#pragma once
// Database files of earlier schema versions, built from the old table shapes the migrations
// read, so that no binary fixture has to be checked in.

#include <string>

#include "shared/persistence/migrations.hpp"
#include "shared/persistence/sqlite/sqlite.hpp"

namespace vorla::persistence::testing {

// Version 3: channels without pinned_at, evidence tables, no memories.
inline void createVersion3(Connection& c) {
  c.execute(
      "CREATE TABLE channels (id TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, last_activity_at INTEGER NOT NULL, "
      "created_at INTEGER NOT NULL);"
      "CREATE TABLE messages (id TEXT NOT NULL PRIMARY KEY, channel_id TEXT NOT NULL, parent_message_id TEXT, role "
      "TEXT NOT NULL, created_at INTEGER NOT NULL);"
      "CREATE TABLE events (id TEXT NOT NULL PRIMARY KEY, message_id TEXT NOT NULL, type TEXT NOT NULL, payload "
      "TEXT NOT NULL, created_at INTEGER NOT NULL);"
      "CREATE TABLE evidence_sources (id TEXT NOT NULL PRIMARY KEY);"
      "CREATE TABLE evidence_chunks (id TEXT NOT NULL PRIMARY KEY);"
      "CREATE TABLE room_master_table (id INTEGER PRIMARY KEY,identity_hash TEXT);"
      "INSERT INTO room_master_table VALUES (42, 'an identity of version 3');"
      "PRAGMA user_version = 3;");
}

// Sample rows in the shape of versions 3 to 6 (`pinned` only once the column exists).
inline void insertOldRows(Connection& c, bool withPinned) {
  const std::string ch1 = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";  // upper case, hyphenated
  const std::string ch2 = "0123456789abcdef0123456789ABCDEF";      // 32 digits, no hyphens
  if (withPinned) {
    c.execute("INSERT INTO channels (id, name, last_activity_at, created_at, pinned_at) VALUES ('" + ch1 +
              "', 'First', 500, 100, 7), ('" + ch2 + "', 'Second', 600, 200, NULL)");
  } else {
    c.execute("INSERT INTO channels (id, name, last_activity_at, created_at) VALUES ('" + ch1 +
              "', 'First', 500, 100), ('" + ch2 + "', 'Second', 600, 200)");
  }
  c.execute("INSERT INTO messages VALUES ('M1111111111111111111111111111111', '" + ch1 +
            "', NULL, 'human', 110), ('short-id', '" + ch1 + "', 'M1111111111111111111111111111111', 'agent', 120)");
  // Events of M1: two share created_at and are ordered by their old id.
  c.execute(
      "INSERT INTO events VALUES ('ev-b', 'M1111111111111111111111111111111', 'text', 'second', 5),"
      "('ev-a', 'M1111111111111111111111111111111', 'text', 'first', 5),"
      "('ev-c', 'M1111111111111111111111111111111', 'tool', 'third', 1)");
}

inline void migrateTo(Connection& c, int from, int to) {
  const Migration* fixed[] = {&MIGRATION_3_4(),   &MIGRATION_4_5(), &MIGRATION_5_6(),   nullptr,
                              &MIGRATION_7_8(),   &MIGRATION_8_9(), &MIGRATION_9_10(), &MIGRATION_10_11(),
                              &MIGRATION_11_12()};
  for (int v = from; v < to; ++v) {
    if (v == 6) {
      migration6To7("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d").migrate(c);
    } else {
      fixed[v - 3]->migrate(c);
    }
  }
  c.setUserVersion(to);
}

}  // namespace vorla::persistence::testing
