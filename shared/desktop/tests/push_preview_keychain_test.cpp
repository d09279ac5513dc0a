/*
 * Checks where a push preview secret is kept and how access to it is serialised. The factory reads
 * a group from the bundle and returns either the shared-keychain store or one over ordinary secure
 * storage; both end here in an in-memory keychain. That keychain logs its calls and runs a hook
 * that can force a status or hold a call open. The tests use the hook to inspect queries, inject
 * failures, and freeze an Add while another operation queues behind it.
 */
#include "shared/desktop/push_preview_keychain.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/bundle/bundle_info.hpp"
#include "platform/keychain/memory_keychain.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"

namespace vorla::desktop::push_preview_keychain_test {
namespace {

using platform::Bytes;
using platform::KeychainCall;
using platform::KeychainQuery;
using platform::KeychainStatus;
using platform::MemoryKeychain;
using services::PushPreviewSecret;

constexpr const char* kService = KeychainPushPreviewSecrets::kService;
constexpr const char* kAccount = KeychainPushPreviewSecrets::kAccount;

// All 32 seed bytes are equal, so looking at byte 0 is enough to tell which secret was read. One
// version byte, 16 bytes for the identifier and 32 for the seed add up to the 49 stored bytes
// checked below.
PushPreviewSecret secretWith(std::uint8_t fill, std::string id = "00112233-4455-6677-8899-aabbccddeeff") {
  platform::SecretBytes seed(32);
  for (std::size_t i = 0; i < 32; ++i) seed.data()[i] = fill;
  return PushPreviewSecret(std::move(id), std::move(seed));
}

std::shared_ptr<services::IPushPreviewSecrets> withGroup(platform::OrderedJson value,
                                                         std::shared_ptr<lumar::ISecureStorage> storage,
                                                         std::shared_ptr<MemoryKeychain> keychain) {
  // The override ends when this function returns, so the factory has to consult the bundle during
  // the call, and the store it returns keeps that choice.
  platform::ScopedBundleOverride bundle(
      platform::BundleInfo(platform::OrderedJson{{"VorlaSharedKeychainGroup", std::move(value)}}));
  return platformPushPreviewSecrets(std::move(storage), std::move(keychain));
}

// A call that does not throw gives "<no failure>", which matches no expected message. An exception
// of another type passes through and fails the test.
template <class F>
std::string failureText(F&& fn) {
  try {
    fn();
  } catch (const platform::IllegalStateError& error) {
    return error.what();
  }
  return "<no failure>";
}

TEST(PlatformPushPreviewSecretsTest, TheBundleChoosesTheStore) {
  auto keychain = std::make_shared<MemoryKeychain>();
  // Both kinds of store work on the same keychain, so the service name of an item shows which one
  // wrote it.
  auto storage = std::make_shared<lumar::KeychainSecureStorage>("fallback", lumar::SecureStoragePolicy::DEVICE_ONLY,
                                                                true, keychain);
  // Trimming covers Unicode blanks: the leading space and the trailing U+3000 go, leaving "g".
  auto shared = std::dynamic_pointer_cast<KeychainPushPreviewSecrets>(withGroup(" g\u3000", storage, keychain));
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->accessGroup(), "g");
  EXPECT_TRUE(shared->useDataProtectionKeychain());

  // Text that is blank after trimming, text with a "$" anywhere in it, and values that are not
  // strings all count as having no group.
  for (const auto& value : {platform::OrderedJson(""), platform::OrderedJson(" \t "), platform::OrderedJson("$(GROUP)"),
                            platform::OrderedJson("a$b"), platform::OrderedJson(5), platform::OrderedJson::array()}) {
    auto fallback = withGroup(value, storage, keychain);
    ASSERT_TRUE(std::dynamic_pointer_cast<services::SecureStoragePushPreviewSecrets>(fallback)) << value.dump();
  }
  {
    // A bundle without the entry behaves like one with an unusable value.
    platform::ScopedBundleOverride none(platform::BundleInfo{});
    ASSERT_TRUE(std::dynamic_pointer_cast<services::SecureStoragePushPreviewSecrets>(
        platformPushPreviewSecrets(storage, keychain)));
  }
  auto fallback = withGroup("$", storage, keychain);
  fallback->store(secretWith(3));
  // The fallback writes the same 49-byte form under its own service and key, and leaves the shared
  // item absent.
  EXPECT_EQ(keychain->item("fallback", "push-preview.v1")->data.size(), 49u);
  EXPECT_FALSE(keychain->item(kService, kAccount, std::string("g")));
}

TEST(KeychainPushPreviewSecretsTest, StoreAddsThenUpdatesAndReadDecodes) {
  auto keychain = std::make_shared<MemoryKeychain>();
  std::vector<KeychainQuery> queries;
  std::vector<KeychainStatus> forced;
  // Returning nullopt lets the keychain answer for itself, so this hook just collects the queries.
  keychain->setHook([&](KeychainCall, const KeychainQuery& query) -> std::optional<KeychainStatus> {
    queries.push_back(query);
    return std::nullopt;
  });
  KeychainPushPreviewSecrets secrets("g", true, keychain);
  EXPECT_FALSE(secrets.read());
  secrets.store(secretWith(1));
  secrets.store(secretWith(2, "ffeeddcc-bbaa-9988-7766-554433221100"));
  auto read = secrets.read();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->deviceKeyId(), "ffeeddcc-bbaa-9988-7766-554433221100");
  EXPECT_EQ(read->seed().view()[0], 2);
  // A store tries Add first and turns to Update when the item exists. The second store therefore
  // makes two calls, which puts its Update at queries[3].
  EXPECT_EQ(keychain->calls(), (std::vector<KeychainCall>{KeychainCall::CopyOne, KeychainCall::Add, KeychainCall::Add,
                                                          KeychainCall::Update, KeychainCall::CopyOne}));
  for (const auto& query : queries) {
    EXPECT_EQ(query.service, kService);
    EXPECT_EQ(query.account, std::string(kAccount));
    EXPECT_EQ(query.accessGroup, std::string("g"));
  }
  EXPECT_TRUE(queries[3].useDataProtectionKeychain);
  auto item = keychain->item(kService, kAccount, std::string("g"));
  ASSERT_TRUE(item);
  // This class lets the item be read while the device is locked, once it has been unlocked after a
  // restart, and keeps it from moving to another device.
  EXPECT_EQ(item->accessible, "AfterFirstUnlockThisDeviceOnly");
  EXPECT_EQ(item->data.size(), 49u);

  secrets.forget();
  EXPECT_FALSE(secrets.read());
  // Forgetting an absent item is not an error.
  secrets.forget();
  EXPECT_EQ(keychain->size(), 0u);
}

TEST(KeychainPushPreviewSecretsTest, MalformedValuesReadAsNoneAndStay) {
  auto keychain = std::make_shared<MemoryKeychain>();
  KeychainPushPreviewSecrets secrets("g", true, keychain);
  // The shape of an acceptable value: 49 bytes, the first of them 1.
  Bytes good(49, 0);
  good[0] = 1;
  Bytes version2 = good;
  version2[0] = 2;
  // Each value breaks one rule. The first two start with a valid 1 but are 48 and 50 bytes long;
  // the third has the right length and a wrong first byte.
  for (const auto& bad : {Bytes(48, 1), Bytes(50, 1), version2}) {
    keychain->put(kService, kAccount, bad, "AfterFirstUnlockThisDeviceOnly", std::string("g"));
    EXPECT_FALSE(secrets.read());
    // Reading must not delete or rewrite a value it cannot decode.
    EXPECT_EQ(keychain->item(kService, kAccount, std::string("g"))->data, bad);
  }
  // Another group's item is not this store's.
  keychain->put(kService, kAccount, good, "", std::string("h"));
  // Clears what the loop left in group "g", so a well-formed value under "h" is all that a read
  // could wrongly find.
  keychain->erase(kService, kAccount, std::string("g"));
  EXPECT_FALSE(secrets.read());
}

TEST(KeychainPushPreviewSecretsTest, FailuresCarryTheSignedStatus) {
  auto keychain = std::make_shared<MemoryKeychain>();
  KeychainPushPreviewSecrets secrets("g", true, keychain);
  // A status returned by the hook takes the place of the keychain's own answer.
  keychain->setHook([](KeychainCall call, const KeychainQuery&) -> std::optional<KeychainStatus> {
    if (call == KeychainCall::Add) return -34018;
    if (call == KeychainCall::CopyOne) return -25291;
    if (call == KeychainCall::Remove) return -36;
    return std::nullopt;
  });
  EXPECT_EQ(failureText([&] { secrets.store(secretWith(1)); }), "Keychain write failed with status -34018");
  EXPECT_EQ(failureText([&] { secrets.read(); }), "Keychain read failed with status -25291");
  EXPECT_EQ(failureText([&] { secrets.forget(); }), "Keychain delete failed with status -36");
  // No Update follows the failed Add: the store turns to Update for an existing item, not for
  // other errors.
  EXPECT_EQ(keychain->calls(),
            (std::vector<KeychainCall>{KeychainCall::Add, KeychainCall::CopyOne, KeychainCall::Remove}));

  // With an item in place Add finds a duplicate, so the store reaches Update. A failure there
  // gives the same "write" message as a failed Add.
  keychain->put(kService, kAccount, Bytes(49, 1), "", std::string("g"));
  keychain->setHook([](KeychainCall call, const KeychainQuery&) -> std::optional<KeychainStatus> {
    if (call == KeychainCall::Update) return -25308;
    return std::nullopt;
  });
  EXPECT_EQ(failureText([&] { secrets.store(secretWith(1)); }), "Keychain write failed with status -25308");
}

TEST(KeychainPushPreviewSecretsTest, OperationsOfAllInstancesNeverOverlap) {
  auto keychain = std::make_shared<MemoryKeychain>();
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  platform::CompletableDeferred<void> addEntered;
  platform::CompletableDeferred<void> releaseAdd;
  keychain->setHook([&](KeychainCall call, const KeychainQuery&) -> std::optional<KeychainStatus> {
    // The counter rises on entry and falls on exit, so a value above 1 means two keychain calls
    // ran at once.
    if (++inside > 1) ++overlaps;
    if (call == KeychainCall::Add) {
      // Signals that the writer is inside the keychain, then keeps it there until the test lets
      // go.
      addEntered.complete();
      releaseAdd.await();
    }
    --inside;
    return std::nullopt;
  });
  // Two instances over one keychain: a lock held per object would let their calls overlap.
  KeychainPushPreviewSecrets writer("g", true, keychain);
  KeychainPushPreviewSecrets reader("g", true, keychain);
  auto scope = platform::Scope::create();
  auto store = scope.async([&] { writer.store(secretWith(9)); });
  // The reader starts after this, so the writer is sure to be first.
  addEntered.await();
  auto read = scope.async([&] {
    auto secret = reader.read();
    return secret ? int(secret->seed().view()[0]) : -1;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // waitingOperations counts queued operations and leaves out the one already inside. The deadline
  // keeps a count that never rises from spinning forever.
  while (KeychainPushPreviewSecrets::waitingOperations() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(KeychainPushPreviewSecrets::waitingOperations(), 1u);
  // The reader's CopyOne would show up here if it had got past the lock.
  EXPECT_EQ(keychain->calls(), (std::vector<KeychainCall>{KeychainCall::Add}));
  releaseAdd.complete();
  store.await();
  // The value 9 proves that the read ran after the Add had finished; -1 would mean that it found
  // nothing.
  EXPECT_EQ(read.await(), 9);
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(KeychainPushPreviewSecretsTest, CancellationStopsAWaiterButNotAStartedCall) {
  auto keychain = std::make_shared<MemoryKeychain>();
  platform::CompletableDeferred<void> addEntered;
  platform::CompletableDeferred<void> releaseAdd;
  keychain->setHook([&](KeychainCall call, const KeychainQuery&) -> std::optional<KeychainStatus> {
    if (call == KeychainCall::Add) {
      addEntered.complete();
      releaseAdd.await();
    }
    return std::nullopt;
  });
  KeychainPushPreviewSecrets secrets("g", true, keychain);
  auto scope = platform::Scope::create();
  auto store = scope.async([&] { secrets.store(secretWith(4)); });
  addEntered.await();
  auto waiter = scope.async([&] { secrets.forget(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (KeychainPushPreviewSecrets::waitingOperations() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  // The waiter has to be in the queue before it is cancelled, or the cancellation might land
  // before it reached the lock.
  ASSERT_EQ(KeychainPushPreviewSecrets::waitingOperations(), 1u);
  // The waiting one gives up; the one inside the keychain runs to its end.
  waiter.cancel();
  EXPECT_THROW(waiter.await(), platform::CancellationError);
  // A cancelled waiter has to take itself off the count, which is shared by all instances and so
  // by the other tests in the process.
  EXPECT_EQ(KeychainPushPreviewSecrets::waitingOperations(), 0u);
  // Cancelled while still held inside Add, so the cancellation is already pending when the
  // keychain call returns.
  store.cancel();
  releaseAdd.complete();
  // The caller sees a cancellation although the item was written, as the checks below show. A
  // cancelled store therefore does not mean that nothing was stored.
  EXPECT_THROW(store.await(), platform::CancellationError);
  // The abandoned forget() never reached the keychain: no Remove is logged.
  EXPECT_EQ(keychain->calls(), (std::vector<KeychainCall>{KeychainCall::Add}));
  auto item = keychain->item(kService, kAccount, std::string("g"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->data.size(), 49u);
  keychain->setHook(nullptr);
  EXPECT_EQ(secrets.read()->seed().view()[0], 4);  // the lock was released
}

}  // namespace
}  // namespace vorla::desktop::push_preview_keychain_test
