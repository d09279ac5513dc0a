/*
 * Runs the removal of retired databases, attachments, keys and settings against files in the
 * fixture's folder. removeOnce() does the work, sets a marker in the settings when it succeeds,
 * and does nothing once the marker is there; start() runs it in a scope and passes a failure to
 * the reporter. The tests seed retired and current data side by side, then check what went, what
 * stayed and whether the marker was set. The last test covers the file-name rules that decide
 * which databases count as retired.
 */
#include "shared/persistence/store/retired_local_data_cleanup.hpp"

#include <gtest/gtest.h>

#include "platform/async/scope.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/desktop/tests/store_test_support.hpp"

namespace vorla::desktop::testing::retired_local_data_cleanup_test {
namespace {

using persistence::RetiredLocalDataCleanup;

std::shared_ptr<lumar::KeychainSecureStorage> storageOf(const fs::path& folder, const std::string& service) {
  return std::make_shared<lumar::KeychainSecureStorage>(service, lumar::SecureStoragePolicy::DEVICE_ONLY, true,
                                                        std::make_shared<platform::FileKeychain>(folder));
}

class RetiredCleanupTest : public StoreFixture {
 protected:
  RetiredCleanupTest() {
    // It has a folder and a service of its own, so emptying it cannot touch the fixture's
    // keychain.
    retiredVault = std::make_shared<CountingStorage>(storageOf(root.path() / "retired-keychain", "com.vorla.app.vault"));
    settings = platform::SettingsStore::openFile(root.path() / "settings.json");
  }
  // The two storages are treated differently. The retired vault is emptied, down to the unrelated
  // "other" key, while keychain loses its retired keys and keeps "space-cache.owner".
  RetiredLocalDataCleanup cleanup() {
    return RetiredLocalDataCleanup(platform, settings, keychain, {{retiredVault}, {}});
  }
  std::vector<std::string> databaseNames() {
    auto names = realPlatform->databaseFileNames();
    // A folder is listed in no fixed order, so the names are sorted to be comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::shared_ptr<CountingStorage> retiredVault;
  std::shared_ptr<platform::SettingsStore> settings;
};

TEST_F(RetiredCleanupTest, RemovesWhatEarlierVersionsLeftAndKeepsTheCurrentCache) {
  // A retired vault with its side file, a lone side file of vorla.db, the current cache, and two
  // near misses: a wrong ending and an empty identifier.
  for (const char* name : {"vorla-vault-abc.db", "vorla-vault-abc.db-wal", "vorla.db-shm", "vorla-space-cache-xyz.db",
                           "vorla-vault-abc.dbx", "vorla-vault-.db"}) {
    touch(databases() / name);
  }
  touch(attachments("abc") / "1.bin");
  touch(attachments("xyz") / "2.bin");
  touch(attachments("Stored-Id") / "3.bin");
  touch(root.path() / "tmp" / "Vorla Recovery Kit.pdf");
  // No database name mentions Stored-Id, so its attachments can be found through this key alone.
  // The key has to be read before it is deleted.
  fileKeychain->storeString("local.store_id", "Stored-Id");
  fileKeychain->storeString("vault.key", "secret");
  // The retired vault also names xyz below. Owning the current cache wins, so the attachments of
  // xyz stay.
  fileKeychain->storeString("space-cache.owner", "xyz");
  retiredVault->storeString("account.vault_id", "xyz");
  retiredVault->storeString("other", "v");
  // An empty value still counts as present, and its key has to go too.
  settings->putString("adoption.targetVaultId", "");
  settings->putString("adoption.action", "merge");
  settings->putBoolean("store.v7.bridge_complete", true);

  auto clean = cleanup();
  clean.removeOnce();

  // Listed names come in the folder's order; the two fixed names always follow them.
  auto deleted = platform->deletedBundles;
  // Six files lead to three deletions. vorla-vault-abc.db and its -wal file collapse into one
  // name, vorla.db is deleted once although it is both listed through its -shm file and fixed, and
  // vorla-local.db is asked for without having a file.
  ASSERT_EQ(deleted.size(), 3u);
  EXPECT_EQ(deleted.back(), "vorla-local.db");
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{"vorla-local.db", "vorla-vault-abc.db", "vorla.db"}));

  EXPECT_EQ(databaseNames(), (std::vector<std::string>{"vorla-space-cache-xyz.db", "vorla-vault-.db",
                                                       "vorla-vault-abc.dbx"}));
  EXPECT_FALSE(fs::exists(attachments("abc")));
  EXPECT_FALSE(fs::exists(attachments("Stored-Id")));
  EXPECT_TRUE(fs::exists(attachments("xyz") / "2.bin"));
  EXPECT_FALSE(fs::exists(root.path() / "tmp" / "Vorla Recovery Kit.pdf"));
  EXPECT_EQ(fileKeychain->retrieveString("vault.key"), std::nullopt);
  EXPECT_EQ(fileKeychain->retrieveString("local.store_id"), std::nullopt);
  EXPECT_EQ(fileKeychain->retrieveString("space-cache.owner"), "xyz");
  EXPECT_EQ(retiredVault->retrieveString("other"), std::nullopt);
  EXPECT_FALSE(settings->contains("adoption.targetVaultId"));
  EXPECT_FALSE(settings->contains("adoption.action"));
  EXPECT_FALSE(settings->contains("store.v7.bridge_complete"));
  // The marker that turns later runs into no-ops.
  EXPECT_EQ(settings->getBoolean("retiredLocalDataRemoved"), true);

  // Marked: nothing is listed, read or deleted.
  touch(databases() / "vorla.db");
  // Reset so that the count covers the second run alone.
  keychain->calls = 0;
  clean.removeOnce();
  EXPECT_TRUE(fs::exists(databases() / "vorla.db"));
  EXPECT_EQ(keychain->calls.load(), 0);
}

TEST_F(RetiredCleanupTest, FailuresAreReportedOnceAndLeaveTheMarkerUnset) {
  // Reads and deletes both fail, which shows below which of the two is reported.
  keychain->beforeCall = [](const std::string& operation, const std::string&) {
    if (operation == "retrieve") throw lumar::SecureStorageException("read failed");
    if (operation == "delete") throw lumar::SecureStorageException("delete failed");
  };
  auto clean = cleanup();
  auto scope = platform::Scope::create();
  // Joined so that the run is over before the reporter is examined.
  clean.start(scope, reporter)->join();
  auto captured = reporter->captured();
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(messageOf(captured[0]),
            "Removing data left by an earlier version failed; it is tried again at the next launch.");
  // The cause is the failed delete although reads were set to throw as well, so a failed read is
  // not what gets reported.
  EXPECT_EQ(messageOf(platform::causeOf(captured[0])), "delete failed");
  EXPECT_FALSE(settings->contains("retiredLocalDataRemoved"));

  // A cancellation is not reported.
  keychain->beforeCall = [](const std::string&, const std::string&) { throw platform::CancellationError("stop"); };
  clean.start(scope, reporter)->join();
  EXPECT_EQ(reporter->captured().size(), 1u);
  // The marker stays unset after a cancellation too, so the work is still due on the next run.
  EXPECT_FALSE(settings->contains("retiredLocalDataRemoved"));
}

TEST_F(RetiredCleanupTest, ARetiredDatabaseThatSurvivesEndsTheRun) {
  touch(databases() / "vorla-local.db");
  // Without write permission the folder can still be listed, but nothing in it can be removed, so
  // the deletion leaves the file behind.
  fs::permissions(databases(), fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() == 0) {
    // Root ignores the folder's permissions: make the name a non-empty folder instead.
    fs::permissions(databases(), fs::perms::owner_all);
    fs::remove(databases() / "vorla-local.db");
    touch(databases() / "vorla-local.db" / "inside");
  }
  auto clean = cleanup();
  try {
    clean.removeOnce();
    FAIL() << "expected a failure";
  } catch (const platform::IllegalStateError& error) {
    // The run looks for the database again after deleting it, and stops with this error before it
    // sets the marker.
    EXPECT_STREQ(error.what(), "A retired database is still present.");
  }
  // Write permission is given back so that the folder can be emptied afterwards.
  fs::permissions(databases(), fs::perms::owner_all);
  EXPECT_FALSE(settings->contains("retiredLocalDataRemoved"));
}

TEST(RetiredDatabaseNameTest, NamesAndPatterns) {
  struct Case {
    const char* file;
    std::optional<std::string> database;
  };
  // A side file maps to its database: "vorla.db-wal" loses "-wal" and gives "vorla.db". An unknown
  // ending such as "vorla.dbx" gives nothing. In a vault name the identifier may hold letters,
  // digits and hyphens, so "Ab-1" passes while "a_b" and an empty one do not. The space cache name
  // is not matched, which keeps the current cache out of the deletion.
  for (const auto& [file, database] : std::vector<Case>{{"vorla.db", "vorla.db"},
                                                        {"vorla.db-wal", "vorla.db"},
                                                        {"vorla.db.lck", "vorla.db"},
                                                        {"vorla.dbx", std::nullopt},
                                                        {"vorla-local.db-shm", "vorla-local.db"},
                                                        {"vorla-vault-Ab-1.db", "vorla-vault-Ab-1.db"},
                                                        {"vorla-vault-.db", std::nullopt},
                                                        {"vorla-vault-a_b.db", std::nullopt},
                                                        {"vorla-space-cache-xyz.db", std::nullopt},
                                                        {"other", std::nullopt}}) {
    EXPECT_EQ(RetiredLocalDataCleanup::retiredDatabaseName(file), database) << file;
  }
  // 160 characters is the longest identifier accepted; 161 and none at all are refused.
  EXPECT_TRUE(RetiredLocalDataCleanup::isRetiredIdentifier(std::string(160, 'A')));
  EXPECT_FALSE(RetiredLocalDataCleanup::isRetiredIdentifier(std::string(161, 'A')));
  EXPECT_FALSE(RetiredLocalDataCleanup::isRetiredIdentifier(""));
}

}  // namespace
}  // namespace vorla::desktop::testing::retired_local_data_cleanup_test
