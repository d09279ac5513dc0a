#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "shared/persistence/domain_write_dao.hpp"
#include "shared/persistence/migrations.hpp"
#include "shared/persistence/raw_sync_dao.hpp"
#include "shared/persistence/space_cache_dao.hpp"
#include "shared/persistence/vorla_database.hpp"

namespace vorla::persistence::testing {

inline constexpr const char* kVault = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

inline Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A fresh directory per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    auto base = std::filesystem::temp_directory_path() / "vorla-persistence-XXXXXX";
    std::string pattern = base.string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::unique_ptr<VorlaDatabase> openDatabase(const std::string& path, const std::string& vault = kVault) {
  VorlaDatabaseBuilder builder(path);
  addVorlaMigrations(builder, vault);
  builder.fallbackToDestructiveMigration();
  return builder.build();
}

inline ConversationEntity conversation(const std::string& id, std::int64_t activity = 100,
                                       std::optional<std::int64_t> pinned = std::nullopt) {
  return {id, kVault, bytes("title-" + id), activity, pinned, std::nullopt, 10, activity};
}

inline MessageEntity message(const std::string& id, const std::string& conversationId, std::int64_t created,
                             std::optional<std::string> previous = std::nullopt) {
  return {id, conversationId, std::move(previous), "human", created, created};
}

inline EventEntity event(const std::string& id, const std::string& messageId, int position, std::int64_t updated = 1,
                         const std::string& payload = "payload") {
  return {id, messageId, position, bytes(payload), updated, updated};
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { db = openDatabase(dir.file("test.db")); }
  DomainWriteDao& writer() { return db->domainWriteDao(); }
  RawSyncDao& reader() { return db->rawSyncDao(); }
  SpaceCacheDao& cache() { return db->spaceCacheDao(); }

  TempDir dir;
  std::unique_ptr<VorlaDatabase> db;
};

}  // namespace vorla::persistence::testing
