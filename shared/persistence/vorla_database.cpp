#include "shared/persistence/vorla_database.hpp"

#include <optional>

#include "shared/persistence/domain_write_dao.hpp"
#include "shared/persistence/raw_sync_dao.hpp"
#include "shared/persistence/schema.hpp"
#include "shared/persistence/space_cache_dao.hpp"

namespace vorla::persistence {

namespace {

std::optional<std::vector<const Migration*>> findChain(const std::vector<Migration>& migrations, int from, int to) {
  std::vector<const Migration*> chain;
  int version = from;
  while (version < to) {
    const Migration* next = nullptr;
    // Prefer the step that goes furthest without passing the target, as a chained walk would.
    for (const auto& m : migrations) {
      if (m.startVersion == version && m.endVersion <= to && (!next || m.endVersion > next->endVersion)) next = &m;
    }
    if (!next) return std::nullopt;
    chain.push_back(next);
    version = next->endVersion;
  }
  if (version != to) return std::nullopt;
  return chain;
}

bool hasIdentityTable(Connection& connection) {
  auto s = connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'room_master_table'");
  return s.step();
}

bool hasUserTables(Connection& connection) {
  auto s = connection.prepare(
      "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name != "
      "'android_metadata'");
  return s.step();
}

void beforeMigration(Connection& connection) {
  std::vector<std::string> triggers;
  {
    auto s = connection.prepare("SELECT name FROM sqlite_master WHERE type = 'trigger'");
    while (s.step()) triggers.push_back(s.text(0));
  }
  for (const auto& name : triggers) {
    // Quote the name as an identifier: it comes from the file.
    if (name.rfind("room_fts_content_sync_", 0) != 0) continue;
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    connection.execute("DROP TRIGGER IF EXISTS " + quoted + "\"");
  }
}

void createFresh(Connection& connection) {
  createAllTables(connection);
  writeIdentityRow(connection);
}

}  // namespace

VorlaDatabaseBuilder& VorlaDatabaseBuilder::addMigration(Migration migration) {
  migrations_.push_back(std::move(migration));
  return *this;
}

VorlaDatabaseBuilder& VorlaDatabaseBuilder::fallbackToDestructiveMigration() {
  destructiveFallback_ = true;
  return *this;
}

std::unique_ptr<VorlaDatabase> VorlaDatabaseBuilder::build() {
  auto database = std::make_unique<Database>(path_);
  int version = database->read([](Connection& c) { return c.userVersion(); });
  if (version != kSchemaVersion) {
    database->exclusive([&](Connection& c) {
      if (version == 0) {
        if (hasUserTables(c)) {
          auto result = validateSchema(c);
          if (!result.valid) throw DatabaseError("Pre-packaged database has an invalid schema: " + result.message);
        }
        createFresh(c);
      } else if (auto chain = findChain(migrations_, version, kSchemaVersion)) {
        beforeMigration(c);
        for (const auto* m : *chain) m->migrate(c);
        auto result = validateSchema(c);
        if (!result.valid) throw DatabaseError("Migration didn't properly handle: " + result.message);
        writeIdentityRow(c);
      } else if (destructiveFallback_) {
        dropAllTables(c);
        createFresh(c);
      } else {
        throw DatabaseError("A migration from " + std::to_string(version) + " to " + std::to_string(kSchemaVersion) +
                            " was required but not found.");
      }
      c.setUserVersion(kSchemaVersion);
    });
  }
  database->read([](Connection& c) {
    if (!hasIdentityTable(c)) return;
    auto s = c.prepare("SELECT identity_hash FROM room_master_table WHERE id = 42 LIMIT 1");
    std::string found = s.step() && !s.isNull(0) ? s.text(0) : "";
    if (found != kIdentityHash && found != kLegacyIdentityHash) {
      throw DatabaseError(
          "The database schema has changed but the version number was not increased; the file cannot be used. "
          "Expected identity hash: " +
          std::string(kIdentityHash) + ", found: " + found);
    }
  });
  bool identityMissing = database->read([](Connection& c) { return !hasIdentityTable(c); });
  if (identityMissing) {
    database->exclusive([](Connection& c) {
      auto result = validateSchema(c);
      if (!result.valid) throw DatabaseError("Pre-packaged database has an invalid schema: " + result.message);
      c.execute("CREATE TABLE IF NOT EXISTS room_master_table (id INTEGER PRIMARY KEY,identity_hash TEXT)");
      writeIdentityRow(c);
    });
  }
  // Foreign keys can only be switched on outside a transaction, and only now that any
  // migration (which rebuilds tables) has run.
  database->read([](Connection& c) { c.execute("PRAGMA foreign_keys = ON"); });
  database->trackTables(trackedTables());
  return std::make_unique<VorlaDatabase>(std::move(database));
}

VorlaDatabase::VorlaDatabase(std::unique_ptr<Database> database) : database_(std::move(database)) {}
VorlaDatabase::~VorlaDatabase() = default;

DomainWriteDao& VorlaDatabase::domainWriteDao() {
  std::call_once(writeOnce_, [&] { write_ = std::make_unique<DomainWriteDao>(*database_); });
  return *write_;
}

RawSyncDao& VorlaDatabase::rawSyncDao() {
  std::call_once(readOnce_, [&] { read_ = std::make_unique<RawSyncDao>(*database_); });
  return *read_;
}

SpaceCacheDao& VorlaDatabase::spaceCacheDao() {
  std::call_once(cacheOnce_, [&] { cache_ = std::make_unique<SpaceCacheDao>(*database_); });
  return *cache_;
}

}  // namespace vorla::persistence
