/*
 * Drives KeychainSecureStorage against an in-memory keychain that the test can also read and
 * change directly. A hook sees the keychain calls: returning a status replaces the call's result,
 * returning nullopt lets the call go ahead. Through that hook the tests inject failures, play a
 * second party that changes items between two calls, or block a call halfway. The keychain's list
 * of calls shows which operations really reached it.
 */
#include "shared/lumar/security/keychain_secure_storage.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/keychain/memory_keychain.hpp"

namespace lumar::keychain_secure_storage_test {
namespace {

using platform::Bytes;
using platform::KeychainCall;
using platform::KeychainQuery;
using platform::KeychainStatus;
using platform::MemoryKeychain;

// Copies the characters unchanged, so invalid UTF-8 can be planted. A literal ends at its first
// NUL, as string_view measures it that way.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Each test gets a fresh keychain and a storage for service "svc". The keychain must stay declared
// before the storage, which is initialised from it.
class KeychainSecureStorageTest : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
  KeychainSecureStorage storage{"svc", SecureStoragePolicy::STANDARD, false, keychain};

  // Runs the call and requires a SecureStorageException with exactly this message and status and
  // no cause; another exception type escapes and fails the test. A status of nullopt stands for
  // failures the storage detects itself, with no keychain status behind them.
  template <class F>
  void expectFailure(F call, const std::string& message, std::optional<std::int32_t> status) {
    try {
      call();
      ADD_FAILURE() << "no failure, expected: " << message;
    } catch (const SecureStorageException& e) {
      EXPECT_EQ(std::string(e.what()), message);
      EXPECT_EQ(e.platformStatus(), status);
      EXPECT_EQ(e.cause(), nullptr);
    }
  }
};

TEST_F(KeychainSecureStorageTest, MissingItemsAreNeverFailures) {
  EXPECT_EQ(storage.retrieve("k"), std::nullopt);
  EXPECT_EQ(storage.retrieveString("k"), std::nullopt);
  EXPECT_FALSE(storage.exists("k"));
  keychain->setHook({});
  // Remembers how many calls came before, so the comparison below covers deleteItem alone. Even
  // when the count finds nothing, one removal is still issued.
  auto before = keychain->calls().size();
  storage.deleteItem("k");
  auto calls = keychain->calls();
  EXPECT_EQ(std::vector<KeychainCall>(calls.begin() + before, calls.end()),
            (std::vector<KeychainCall>{KeychainCall::Count, KeychainCall::Remove}));
  storage.clear();
}

TEST_F(KeychainSecureStorageTest, StoresAndReadsBytesAndTexts) {
  storage.store("k", bytes("secret"));
  EXPECT_EQ(storage.retrieve("k"), bytes("secret"));
  EXPECT_TRUE(storage.exists("k"));

  storage.store("empty", Bytes{});
  // An empty value is a stored value: retrieve gives an optional holding no bytes, not the nullopt
  // of a missing item.
  EXPECT_EQ(storage.retrieve("empty"), Bytes{});
  EXPECT_EQ(storage.retrieveString("empty"), "");
  EXPECT_TRUE(storage.exists("empty"));

  // 0xFF cannot occur in UTF-8, so storing replaces it with U+FFFD, the bytes EF BF BD. The
  // literal is split because the hex escape would otherwise take the b as another digit.
  storage.storeString("t", "a\xFF" "b");
  EXPECT_EQ(keychain->item("svc", "t")->data, bytes("a\xEF\xBF\xBD" "b"));
  // Planted directly, this item skips the replacement on storing and tests the one on reading. C3
  // opens a two-byte sequence, but "(" cannot continue it, so C3 alone is replaced and "("
  // survives.
  keychain->put("svc", "raw", bytes("x\xC3(y"));
  EXPECT_EQ(storage.retrieveString("raw"), "x\xEF\xBF\xBD(y");

  storage.deleteItem("k");
  EXPECT_FALSE(storage.exists("k"));
}

TEST_F(KeychainSecureStorageTest, StoreOverExistingKeepsTheFirstAccessibility) {
  KeychainSecureStorage deviceOnly("svc", SecureStoragePolicy::DEVICE_ONLY, false, keychain);
  deviceOnly.store("k", bytes("one"));
  // The item exists, so this store updates its data only; the accessibility set by the first store
  // outlives the STANDARD policy of the second.
  storage.store("k", bytes("two"));
  auto item = keychain->item("svc", "k");
  EXPECT_EQ(item->data, bytes("two"));
  EXPECT_EQ(item->accessible, KeychainSecureStorage::accessibilityOf(SecureStoragePolicy::DEVICE_ONLY));
}

TEST_F(KeychainSecureStorageTest, StoreGivesUpWhenTheItemKeepsVanishing) {
  keychain->put("svc", "k", bytes("old"));
  int updates = 0;
  // Makes each round of store lose: the add meets an item put there just before it, and the update
  // that follows finds that item erased. Without a limit on the rounds, store would loop forever.
  keychain->setHook([&](KeychainCall call, const KeychainQuery&) -> std::optional<KeychainStatus> {
    if (call == KeychainCall::Update) {
      ++updates;
      keychain->erase("svc", "k");  // another party deletes it after our add saw it
    } else if (call == KeychainCall::Add) {
      keychain->put("svc", "k", bytes("theirs"));  // and adds it again before our next add
    }
    return std::nullopt;
  });
  expectFailure([&] { storage.store("k", bytes("mine")); }, "Keychain store could not settle after concurrent writes",
                std::nullopt);
  // One update per round, so store gives up after three rounds.
  EXPECT_EQ(updates, 3);
}

TEST_F(KeychainSecureStorageTest, DeleteFailsWhenTheMatchSetGrowsMeanwhile) {
  keychain->put("svc", "k", bytes("v"));
  int removes = 0;
  keychain->setHook([&](KeychainCall call, const KeychainQuery&) -> std::optional<KeychainStatus> {
    // The counter moves only on Remove calls, because && stops at the first false operand. The
    // count saw one item and the first removal took it; the second should find nothing, but a new
    // item appears just before it. Deletion must report this and not go on chasing new items.
    if (call == KeychainCall::Remove && ++removes == 2) keychain->put("svc", "k", bytes("again"));
    return std::nullopt;
  });
  expectFailure([&] { storage.deleteItem("k"); }, "Keychain delete match set changed during deletion", std::nullopt);
}

TEST_F(KeychainSecureStorageTest, ClearStopsOnceNothingMatchesAndSparesOtherServices) {
  keychain->put("svc", "a", bytes("1"));
  keychain->put("svc", "b", bytes("2"));
  // Same account name under another service: clear must select by service.
  keychain->put("other", "a", bytes("3"));
  storage.clear();  // the first removal takes both; the second reports nothing left
  EXPECT_FALSE(keychain->item("svc", "a"));
  EXPECT_FALSE(keychain->item("svc", "b"));
  EXPECT_EQ(keychain->item("other", "a")->data, bytes("3"));
}

TEST_F(KeychainSecureStorageTest, FailedCallsReportTheirStatus) {
  keychain->put("svc", "k", bytes("v"));
  struct Case {
    KeychainCall failing;
    std::function<void(KeychainSecureStorage&)> call;
    std::string message;
  };
  // "k" exists, so storing it gets past the add and reaches the update, while "n" is new and ends
  // at the failing add. No case succeeds, so "k" is still there for the next one.
  const std::vector<Case> cases = {
      {KeychainCall::Add, [](auto& s) { s.store("n", bytes("x")); }, "Keychain store failed with status: -61"},
      {KeychainCall::Update, [](auto& s) { s.store("k", bytes("x")); }, "Keychain update failed with status: -61"},
      {KeychainCall::CopyOne, [](auto& s) { s.retrieve("k"); },
       "Keychain retrieve failed with status: -61 (data may be corrupted)"},
      {KeychainCall::CopyOne, [](auto& s) { s.retrieveString("k"); },
       "Keychain retrieve failed with status: -61 (data may be corrupted)"},
      {KeychainCall::Count, [](auto& s) { s.exists("k"); }, "Keychain existence check failed with status: -61"},
      {KeychainCall::Count, [](auto& s) { s.deleteItem("k"); }, "Keychain enumeration failed with status: -61"},
      {KeychainCall::Remove, [](auto& s) { s.clear(); }, "Keychain delete failed with status: -61"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    keychain->setHook([&](KeychainCall call, const KeychainQuery&) -> std::optional<KeychainStatus> {
      // Only the named call fails; the calls before it run normally. The same -61 must show up
      // both in the message and in platformStatus().
      if (call == c.failing) return -61;
      return std::nullopt;
    });
    expectFailure([&] { c.call(storage); }, c.message, -61);
  }
}

TEST_F(KeychainSecureStorageTest, CountWithoutResultIsAnInvalidArgument) {
  keychain->setHook([](KeychainCall call, const KeychainQuery&) -> std::optional<KeychainStatus> {
    // The status replaces the call, so success is reported but no count is delivered. That
    // surfaces as std::invalid_argument, which callers catching only SecureStorageException will
    // not see.
    if (call == KeychainCall::Count) return platform::kKeychainSuccess;  // success, no number
    return std::nullopt;
  });
  try {
    storage.deleteItem("k");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Required value was null.");
  }
}

TEST_F(KeychainSecureStorageTest, OperationsOfAllInstancesNeverOverlap) {
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  keychain->setHook([&](KeychainCall, const KeychainQuery&) -> std::optional<KeychainStatus> {
    // fetch_add returns the previous value, so anything but 0 means another call is still between
    // the two counter changes. The yield widens that window.
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::yield();
    inside.fetch_sub(1);
    return std::nullopt;
  });
  // A different service on the same keychain: exclusion has to hold across instances, not just
  // within one.
  KeychainSecureStorage other("other", SecureStoragePolicy::STANDARD, false, keychain);
  auto work = [](KeychainSecureStorage& s) {
    for (int i = 0; i < 50; ++i) {
      s.store("k", bytes("v"));
      s.retrieve("k");
      s.deleteItem("k");
    }
  };
  std::thread a([&] { work(storage); });
  std::thread b([&] { work(other); });
  a.join();
  b.join();
  EXPECT_FALSE(overlapped);
}

TEST_F(KeychainSecureStorageTest, CancellationWaitsForStartedWorkAndStopsQueuedWork) {
  platform::MutableStateStream<bool> entered{false};
  platform::MutableStateStream<bool> gate{false};
  keychain->setHook([&](KeychainCall call, const KeychainQuery& query) -> std::optional<KeychainStatus> {
    // Holds the slow store inside its add until the gate opens; other accounts pass straight
    // through.
    if (call == KeychainCall::Add && query.account == "slow") {
      entered.set(true);
      gate.waitUntil([](bool open) { return open; });
    }
    return std::nullopt;
  });
  auto scope = platform::Scope::create();
  std::atomic<bool> finishedNormally{false};
  auto slow = scope.launch([&] {
    storage.store("slow", bytes("v"));
    finishedNormally = true;
  });
  // Waits until the store is really inside the keychain, since cancelling earlier would test work
  // that had not started. The timeout turns a store that never gets there into a failure instead
  // of a hang.
  platform::withTimeout(std::chrono::seconds(10), [&] { entered.waitUntil([](bool v) { return v; }); });
  auto queued = scope.launch([&] { storage.deleteItem("other"); });
  // Both cancellations come before the gate opens. While it is shut the slow store cannot finish
  // and the delete stays queued behind it, so the outcome does not depend on timing.
  slow->cancel();
  queued->cancel();
  gate.set(true);
  slow->join();
  queued->join();
  EXPECT_FALSE(finishedNormally);  // the caller saw its cancellation...
  EXPECT_EQ(keychain->item("svc", "slow")->data, bytes("v"));  // ...after the store had completed
  for (auto call : keychain->calls()) EXPECT_NE(call, KeychainCall::Remove);  // the queued one never ran
}

TEST(CreateSecureStorageTest, MakesAKeychainStorageOutsideTheDataProtectionKeychain) {
  // The cast gives null for any other implementation, and the ASSERT then stops the test before
  // the pointer is used.
  auto storage = std::dynamic_pointer_cast<KeychainSecureStorage>(
      createSecureStorage("com.vorla.auth", SecureStoragePolicy::DEVICE_ONLY));
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->service(), "com.vorla.auth");
  EXPECT_EQ(storage->policy(), SecureStoragePolicy::DEVICE_ONLY);
  EXPECT_FALSE(storage->useDataProtectionKeychain());
}

}  // namespace
}  // namespace lumar::keychain_secure_storage_test
