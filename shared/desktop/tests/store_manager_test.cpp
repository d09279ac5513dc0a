/*
 * Runs the store manager against real files, a file keychain and a real database, then runs the
 * file sweep behind it by itself. The fixture's tests open a cache for an id and check the state
 * where it shows: the manager's streams, the keychain entries and the folders on disk. A second
 * manager over the same fixture acts out a restart, because the keychain and the folders outlive
 * the first. Failures are injected through the fixture's hooks, and many are compared as text made
 * of type name and message.
 */
#include "shared/persistence/store/store_manager.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/async/scope.hpp"
#include "shared/desktop/tests/store_test_support.hpp"

namespace vorla::desktop::testing::store_manager_test {
namespace {

using persistence::CacheBinding;
using persistence::ContentCipherPtr;
using persistence::VorlaStorePtr;

// The owner check for tests in which the owner does not change while the cache is in use.
const auto kAlways = [] { return true; };

struct Opened {
  VorlaStorePtr store;
  ContentCipherPtr cipher;
};

// Carries the store and cipher out of the callback, so that a test still holds both when another
// id takes the cache over and can see what became of them.
Opened open(persistence::StoreManager& manager, const std::string& id) {
  return manager.withSpaceCache(id, kAlways, [](const VorlaStorePtr& s, const ContentCipherPtr& c) {
    return Opened{s, c};
  });
}

// A thrown IllegalStateError("first") comes back as "IllegalStateError: first". A function that
// returns normally gives "no failure", so a missing throw shows up as a text mismatch.
template <class F>
std::string failureOf(F fn) {
  try {
    fn();
  } catch (...) {
    return platform::shortTypeName(std::current_exception()) + ": " + messageOf(std::current_exception());
  }
  return "no failure";
}

class StoreManagerTest : public StoreFixture {};

TEST_F(StoreManagerTest, FirstUseOpensTheCacheAndASecondOwnerClearsIt) {
  // Leftovers: A's own stale blob and another id's database.
  touch(attachments(kVaultA) / "stale.bin");
  touch(databases() / "vorla-space-cache-other.db");
  auto manager = newManager();

  Opened a = open(*manager, kVaultA);
  ASSERT_TRUE(a.store);
  EXPECT_EQ(fileKeychain->retrieveString("space-cache.owner"), kVaultA);
  ASSERT_TRUE(fileKeychain->retrieve("space-cache.key"));
  EXPECT_EQ(fileKeychain->retrieve("space-cache.key")->size(), 32u);
  EXPECT_TRUE(fs::exists(databases() / ("vorla-space-cache-" + kVaultA + ".db")));
  EXPECT_FALSE(fs::exists(attachments(kVaultA) / "stale.bin"));
  EXPECT_FALSE(fs::exists(databases() / "vorla-space-cache-other.db"));
  EXPECT_EQ(manager->activeStore().value(), a.store);
  // The first number is the generation: 0 after the first opening, 1 once B has replaced A further
  // down.
  EXPECT_EQ(manager->binding().value(), (CacheBinding{0, kVaultA, a.store}));
  EXPECT_EQ(a.store->vaultId(), kVaultA);

  // Something of A's on disk: a row and an attachment blob.
  a.store->conversationDao().upsert({"c1", kVaultA, a.cipher->encryptString("title"), 1, std::nullopt, std::nullopt, 1, 1});
  auto blob = a.store->attachmentBlobs()->save({1, 2, 3}, "image/jpeg", 100);
  ASSERT_TRUE(fs::exists(attachments(kVaultA) / (blob.id() + ".bin")));

  // The count restarts here so that it covers the second opening alone. Zero calls means that the
  // same id is served from the open session without reading the key again.
  keychain->calls = 0;
  Opened again = open(*manager, kVaultA);
  EXPECT_EQ(again.store, a.store);
  EXPECT_EQ(keychain->calls.load(), 0);

  // Opening another id removes A's cache before B is usable. The test still holds A's store and
  // cipher, so their errors below come from an explicit close and key destruction, not from a last
  // reference going away.
  Opened b = open(*manager, kVaultB);
  EXPECT_NE(b.store, a.store);
  EXPECT_EQ(manager->binding().value(), (CacheBinding{1, kVaultB, b.store}));
  EXPECT_EQ(manager->activeStore().value(), b.store);
  EXPECT_EQ(fileKeychain->retrieveString("space-cache.owner"), kVaultB);
  EXPECT_TRUE(a.store->database().isClosed());
  EXPECT_FALSE(fs::exists(databases() / ("vorla-space-cache-" + kVaultA + ".db")));
  EXPECT_FALSE(fs::exists(attachments(kVaultA)));
  EXPECT_EQ(failureOf([&] { a.cipher->encryptString("x"); }), "IllegalStateError: The cache key has been destroyed");
  EXPECT_EQ(failureOf([&] { a.store->conversationDao().count(); }), "DatabaseClosedError: The database is closed.");
  EXPECT_EQ(b.store->conversationDao().count(), 0);
  EXPECT_TRUE(reporter->captured().empty());
}

TEST_F(StoreManagerTest, KeptCacheIsUsedOnlyWhenItsOwnerAndKeyAreStored) {
  {
    // The inner scope ends this manager before the next one is made; B's owner entry, key and
    // database file stay behind.
    auto manager = newManager();
    open(*manager, kVaultB);
  }
  auto manager = newManager();
  bool ran = false;
  auto block = [&](const VorlaStorePtr&, const ContentCipherPtr&) {
    ran = true;
    return 1;
  };
  // The stored owner is B, so asking for A gives no value and leaves B's database alone, whereas
  // withSpaceCache would have replaced it.
  EXPECT_EQ(manager->withKeptSpaceCache(kVaultA, kAlways, block), std::nullopt);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(fs::exists(databases() / ("vorla-space-cache-" + kVaultB + ".db")));

  // After a restart the kept cache of B opens without being published.
  EXPECT_EQ(manager->withKeptSpaceCache(kVaultB, kAlways, block), 1);
  EXPECT_TRUE(ran);
  EXPECT_EQ(manager->activeStore().value(), nullptr);
  // The binding already names B although its store is null. That is how a kept opening differs
  // from a full one, which fills both.
  EXPECT_EQ(manager->binding().value(), (CacheBinding{0, kVaultB, nullptr}));

  // Owner A with no key: nothing runs, nothing is deleted.
  auto other = newManager();
  fileKeychain->storeString("space-cache.owner", kVaultA);
  fileKeychain->deleteItem("space-cache.key");
  ran = false;
  EXPECT_EQ(other->withKeptSpaceCache(kVaultA, kAlways, block), std::nullopt);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(fs::exists(databases() / ("vorla-space-cache-" + kVaultB + ".db")));
}

TEST_F(StoreManagerTest, OwnerChecksAndIdChecks) {
  auto manager = newManager();
  EXPECT_EQ(failureOf([&] { manager->awaitActiveStore(); }), "CancellationError: No space cache is open");

  bool current = true;
  // The check is true while the cache opens and turns false inside the block. The manager
  // therefore has to ask again after the block has run, and it throws although the block itself
  // finished.
  EXPECT_EQ(failureOf([&] {
              manager->withSpaceCache(kVaultA, [&] { return current; },
                                      [&](const VorlaStorePtr&, const ContentCipherPtr&) { current = false; });
            }),
            "CancellationError: Cache owner changed");
  // The lock is free again and the opened session stays held.
  keychain->calls = 0;
  // The open session answers this without a keychain call, which the zero count confirms.
  EXPECT_TRUE(manager->holdsSpaceCache());
  EXPECT_EQ(keychain->calls.load(), 0);
  EXPECT_TRUE(manager->awaitActiveStore());

  keychain->calls = 0;
  // The ids are 161 characters long, mixed in case, empty, and with an underscore. Both entry
  // points refuse them before touching the keychain.
  for (const std::string& bad : {std::string(161, 'a'), std::string("0A1b"), std::string(), std::string("a_b")}) {
    EXPECT_EQ(failureOf([&] { open(*manager, bad); }), "IllegalArgumentError: Failed requirement.") << bad;
    EXPECT_EQ(failureOf([&] { manager->withKeptSpaceCache(bad, kAlways, [](auto&, auto&) {}); }),
              "IllegalArgumentError: Failed requirement.");
  }
  EXPECT_EQ(keychain->calls.load(), 0);
}

TEST_F(StoreManagerTest, HoldsSpaceCacheOnAKeyAloneAndOnAnOrdinaryKeychainFailure) {
  auto manager = newManager();
  EXPECT_FALSE(manager->holdsSpaceCache());
  // A key without an owner entry already counts as a held cache.
  fileKeychain->store("space-cache.key", platform::Bytes(32, 1));
  EXPECT_TRUE(manager->holdsSpaceCache());
  fileKeychain->deleteItem("space-cache.key");
  // The hook throws before the real lookup, so the manager cannot learn that the key is gone. It
  // answers true, treating an unreadable keychain as one that may still hold a cache.
  keychain->beforeCall = [](const std::string&, const std::string&) {
    throw lumar::SecureStorageException("Keychain read failed", -25300);
  };
  EXPECT_TRUE(manager->holdsSpaceCache());
  // Cancellation is kept apart from that rule and must reach the caller.
  keychain->beforeCall = [](const std::string&, const std::string&) { throw platform::CancellationError("stop"); };
  EXPECT_THROW(manager->holdsSpaceCache(), platform::CancellationError);
}

TEST_F(StoreManagerTest, AFailedOpeningMovesToANewGeneration) {
  fileKeychain->storeString("space-cache.owner", kVaultA);
  // One byte short of the 32 that the manager stores itself, so the opening fails on the key
  // although the owner matches.
  fileKeychain->store("space-cache.key", platform::Bytes(31, 1));
  auto manager = newManager();
  EXPECT_EQ(failureOf([&] { open(*manager, kVaultA); }), "IllegalArgumentError: Failed requirement.");
  // The failed attempt uses up generation 0 and leaves neither owner nor store, so awaiting a
  // store is refused at once instead of waiting.
  EXPECT_EQ(manager->binding().value(), (CacheBinding{1, std::nullopt, nullptr}));
  EXPECT_EQ(failureOf([&] { manager->awaitActiveStore(); }), "CancellationError: No space cache is open");
}

// Its tests that race threads (run under ThreadSanitizer too).
using StoreManagerThreads = StoreManagerTest;

TEST_F(StoreManagerThreads, AwaitActiveStoreWaitsForThePublishingOpen) {
  {
    auto first = newManager();
    open(*first, kVaultA);
  }
  auto manager = newManager();
  // The kept opening binds the owner without publishing a store. Without it the waiter could find
  // no cache open and throw instead of waiting.
  manager->withKeptSpaceCache(kVaultA, kAlways, [](auto&, auto&) {});
  auto scope = platform::Scope::create();
  // The waiter may start before or after the opening on the next line; both orders have to deliver
  // the same store.
  auto waiting = scope.async([&] { return manager->awaitActiveStore(); });
  Opened a = open(*manager, kVaultA);
  EXPECT_EQ(platform::withTimeout(std::chrono::seconds(20), [&] { return waiting.await(); }), a.store);
}

TEST_F(StoreManagerTest, CleanUpFailuresAreReportedAndCancellationPropagates) {
  auto manager = newManager();
  open(*manager, kVaultA);
  touch(attachments("leftover") / "x.bin");
  // Failing for the leftover folder alone lets the clearing of A's own cache go through.
  platform->beforeClear = [](const std::string& vault) {
    if (vault == "leftover") throw platform::IllegalStateError();
  };
  manager->clearSpaceCache();
  auto captured = reporter->captured();
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(messageOf(captured[0]), "Removing a cleared space cache's files failed.");
  // This is the text IllegalStateError carries when it is made without a message, so the original
  // error is kept as the cause of the reported one.
  EXPECT_EQ(messageOf(platform::causeOf(captured[0])), "Check failed.");
  EXPECT_EQ(fileKeychain->retrieveString("space-cache.owner"), std::nullopt);
  // The cache counts as cleared in spite of the reported failure: the owner entry is gone and the
  // generation has moved from 0 to 1.
  EXPECT_EQ(manager->binding().value(), (CacheBinding{1, std::nullopt, nullptr}));
  EXPECT_EQ(manager->activeStore().value(), nullptr);

  // The leftover folder is visited again although no cache is open now, and this time the error is
  // thrown to the caller, not reported.
  platform->beforeClear = [](const std::string& vault) {
    if (vault == "leftover") throw platform::CancellationError("stop");
  };
  EXPECT_THROW(manager->clearSpaceCache(), platform::CancellationError);
}

TEST(SpaceCacheFilesTest, RemoveAllExceptRemovesOnlyCacheIdsAndGoesOnAfterAFailure) {
  TempRoot root;
  auto real = std::make_shared<MacOSStorePlatform>(root.path(), root.path() / "tmp");
  auto hooked = std::make_shared<HookedPlatform>(real);
  const fs::path db = real->databaseFolder();
  // The removable ids are x, y and z, with the -wal file belonging to x. "Upper" has a capital
  // letter and so is no cache id, and foreign.db lacks the prefix.
  for (const char* name : {"vorla-space-cache-x.db", "vorla-space-cache-x.db-wal", "vorla-space-cache-Upper.db",
                           "foreign.db", "vorla-space-cache-y.db", "vorla-space-cache-z.db"}) {
    touch(db / name);
  }
  int clears = 0;
  hooked->beforeClear = [&](const std::string& vault) {
    // Counting before the throw lets the total of 3 prove that x, y and z were all tried,
    // whichever failed first.
    ++clears;
    if (vault == "y") throw platform::IllegalStateError("first");
    if (vault == "z") throw platform::IllegalStateError("second");
  };
  persistence::SpaceCacheFiles files(hooked);
  try {
    files.removeAllExcept({"kept"});
    FAIL() << "expected a failure";
  } catch (const platform::IllegalStateError& error) {
    // The folder's order decides which failure comes first; the other is kept with it.
    ASSERT_EQ(error.suppressed().size(), 1u);
    std::set<std::string> messages{error.what(), messageOf(error.suppressed()[0])};
    EXPECT_EQ(messages, (std::set<std::string>{"first", "second"}));
  }
  EXPECT_EQ(clears, 3);
  std::vector<std::string> left = real->databaseFileNames();
  std::sort(left.begin(), left.end());
  // The databases of y and z are gone too, so a failed blob clear does not keep its database file.
  EXPECT_EQ(left, (std::vector<std::string>{"foreign.db", "vorla-space-cache-Upper.db"}));

  hooked->beforeClear = [](const std::string&) { throw platform::CancellationError("stop"); };
  // The first sweep left no cache database, so a new one is needed for the hook to run.
  touch(db / "vorla-space-cache-w.db");
  EXPECT_THROW(files.removeAllExcept({}), platform::CancellationError);
}

}  // namespace
}  // namespace vorla::desktop::testing::store_manager_test
