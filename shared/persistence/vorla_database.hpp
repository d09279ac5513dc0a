#pragma once
// The local database of one vault: opening (create, migrate, validate, identity check) and
// the data-access objects it hands out.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shared/persistence/migrations.hpp"
#include "shared/persistence/sqlite/database.hpp"

namespace vorla::persistence {

class DomainWriteDao;
class RawSyncDao;
class SpaceCacheDao;

class VorlaDatabase {
 public:
  // Use VorlaDatabaseBuilder; the file is opened and brought to the current schema first.
  explicit VorlaDatabase(std::unique_ptr<Database> database);
  ~VorlaDatabase();

  DomainWriteDao& domainWriteDao();
  RawSyncDao& rawSyncDao();
  SpaceCacheDao& spaceCacheDao();

  Database& database() { return *database_; }
  // Closes the file (see Database::close); the data-access objects fail from then on.
  void close() { database_->close(); }
  bool isClosed() const { return database_->isClosed(); }

 private:
  std::unique_ptr<Database> database_;
  std::once_flag writeOnce_, readOnce_, cacheOnce_;
  std::unique_ptr<DomainWriteDao> write_;
  std::unique_ptr<RawSyncDao> read_;
  std::unique_ptr<SpaceCacheDao> cache_;
};

class VorlaDatabaseBuilder {
 public:
  explicit VorlaDatabaseBuilder(std::string path) : path_(std::move(path)) {}

  VorlaDatabaseBuilder& addMigration(Migration migration);
  // Files whose version has no migration chain are emptied and created anew instead of failing.
  VorlaDatabaseBuilder& fallbackToDestructiveMigration();

  // Opens the file. Failures (DatabaseError, SqliteError) leave the file as it was.
  std::unique_ptr<VorlaDatabase> build();

 private:
  std::string path_;
  std::vector<Migration> migrations_;
  bool destructiveFallback_ = false;
};

}  // namespace vorla::persistence
