/*
 * Tests the storage gate, the installation guard, the push wire texts and the push-preview secret.
 * Storages run on an in-memory keychain where the stored items matter, and on fakes sharing one
 * journal where the order of calls matters. The threaded tests hold the preparing function open
 * with a pair of deferreds: one tells that it has started, the other lets it finish, so a second
 * caller is known to be waiting before anything is checked.
 */
#include <gtest/gtest.h>

#include <map>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/keychain/memory_keychain.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/services/storage/platform_storage_preparation.hpp"
#include "shared/services/storage/push.hpp"
#include "shared/services/storage/push_preview_secret.hpp"
#include "shared/services/storage/secure_storage_names.hpp"

namespace vorla::services::storage_gate_test {
namespace {

using platform::Bytes;

// Logs every call as "<name>.<operation>" into a shared journal.
class JournalStorage : public lumar::ISecureStorage {
 public:
  JournalStorage(std::string name, std::shared_ptr<std::vector<std::string>> journal)
      : name_(std::move(name)), journal_(std::move(journal)) {}
  // The comma operator notes the call before acting on the items; the overrides below do the same,
  // so even a lookup that finds nothing is in the journal.
  void clear() override { note("clear"), items_.clear(); }
  void deleteItem(const std::string& key) override { note("delete"), items_.erase(key); }
  bool exists(const std::string& key) override { return note("exists"), items_.count(key) > 0; }
  std::optional<Bytes> retrieve(const std::string& key) override {
    note("retrieve");
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return Bytes(it->second.begin(), it->second.end());
  }
  std::optional<std::string> retrieveString(const std::string& key) override {
    note("retrieveString");
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }
  void store(const std::string& key, const Bytes& data) override {
    note("store"), items_[key] = std::string(data.begin(), data.end());
  }
  void storeString(const std::string& key, const std::string& value) override {
    note("storeString"), items_[key] = value;
  }
  std::map<std::string, std::string> items_;

 private:
  void note(const char* operation) { journal_->push_back(name_ + "." + operation); }
  std::string name_;
  std::shared_ptr<std::vector<std::string>> journal_;
};

// Answers with fixed values and logs each question. markInitialized() only logs: it does not
// change what isInitialized() answers, so the journal is the one place where marking shows.
class FakeInstallation : public IInstallationState {
 public:
  FakeInstallation(bool initialized, bool existing, std::shared_ptr<std::vector<std::string>> journal)
      : initialized_(initialized), existing_(existing), journal_(std::move(journal)) {}
  bool hasExistingData() override { return journal_->push_back("hasExistingData"), existing_; }
  bool isInitialized() override { return journal_->push_back("isInitialized"), initialized_; }
  void markInitialized() override { journal_->push_back("markInitialized"); }

 private:
  bool initialized_;
  bool existing_;
  std::shared_ptr<std::vector<std::string>> journal_;
};

// The caller keeps the keychain, so a test can look at or plant items behind the storage's back.
// Storages with different service names share it without seeing each other's keys.
std::shared_ptr<lumar::ISecureStorage> memoryStorage(const std::shared_ptr<platform::MemoryKeychain>& keychain,
                                                     std::string service = "svc") {
  return std::make_shared<lumar::KeychainSecureStorage>(std::move(service), lumar::SecureStoragePolicy::STANDARD,
                                                        true, keychain);
}

// Returns the message of an E, or of a type derived from it. Another kind of exception is not
// caught and fails the test, and the text returned when nothing is thrown matches none of the
// expected messages.
template <class E, class F>
std::string failureText(F&& fn) {
  try {
    fn();
  } catch (const E& error) {
    return error.what();
  }
  return "<no failure>";
}

// The bytes count up from `first`, so a shifted or reordered copy would not compare equal: 32
// bytes from 7 run from 7 to 38.
platform::SecretBytes seedOf(std::size_t size, std::uint8_t first = 7) {
  platform::SecretBytes seed(size);
  for (std::size_t i = 0; i < size; ++i) seed.data()[i] = static_cast<std::uint8_t>(first + i);
  return seed;
}

// Until one caller waits for the gate's lock (bounded: ten seconds).
void waitUntilQueued(const PlatformStoragePreparation& preparation) {
  // The deadline turns a waiter that never arrives into a failed assertion instead of a test that
  // hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (preparation.waitingCallers() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  // A fatal assertion returns from this helper only; the calling test goes on after it.
  ASSERT_EQ(preparation.waitingCallers(), 1u);
}

TEST(PushPreviewSecretTest, ConstructionTextAndStoredForm) {
  // 31 and 33 are the lengths on either side of the valid 32. The key id "a" is no identifier, yet
  // the seed length is what fails, since the constructor does not look at the id.
  EXPECT_EQ(failureText<platform::IllegalArgumentError>([] { PushPreviewSecret("a", seedOf(31)); }),
            "invalid push seed length");
  EXPECT_EQ(failureText<platform::IllegalArgumentError>([] { PushPreviewSecret("a", seedOf(33)); }),
            "invalid push seed length");
  // Upper-case letters on purpose: the decoded id further down must come back in lower case.
  PushPreviewSecret secret("00112233-4455-6677-8899-AABBCCDDEEFF", seedOf(32));
  EXPECT_EQ(secret.toText(), "PushPreviewSecret(REDACTED)");

  auto encoded = secret.encode();
  ASSERT_EQ(encoded.size(), 49u);
  // The layout byte by byte: 0 is the version, 1 to 16 hold the id from 0x00 to 0xFF, and 17 is
  // the seed's first byte, 7.
  EXPECT_EQ(encoded.data()[0], 1);
  EXPECT_EQ(encoded.data()[1], 0x00);
  EXPECT_EQ(encoded.data()[16], 0xFF);
  EXPECT_EQ(encoded.data()[17], 7);
  auto decoded = PushPreviewSecret::decode(encoded.view());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->deviceKeyId(), "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_TRUE(decoded->seed() == secret.seed());
  // Equal in value, yet another object.
  EXPECT_FALSE(*decoded == secret);
  EXPECT_TRUE(secret == secret);

  Bytes bytes(encoded.view().begin(), encoded.view().end());
  Bytes shorter(bytes.begin(), bytes.end() - 1);
  Bytes longer = bytes;
  longer.push_back(0);
  Bytes version2 = bytes;
  version2[0] = 2;
  // 48 bytes, 50 bytes and no bytes fail the length check; the fourth has the right length and
  // fails on its version alone.
  for (const auto& bad : {shorter, longer, version2, Bytes{}}) EXPECT_FALSE(PushPreviewSecret::decode(bad));
  // Nothing else is looked at: all zeros decode.
  Bytes zeros(49, 0);
  zeros[0] = 1;
  EXPECT_TRUE(PushPreviewSecret::decode(zeros));
}

TEST(PushPreviewSecretTest, SecureStorageStoreReadAndForget) {
  auto keychain = std::make_shared<platform::MemoryKeychain>();
  SecureStoragePushPreviewSecrets secrets(memoryStorage(keychain));
  EXPECT_FALSE(secrets.read());
  secrets.store(PushPreviewSecret("00112233-4455-6677-8899-aabbccddeeff", seedOf(32)));
  // Looks into the keychain itself, which pins the key and the 49-byte size that the extension
  // relies on, not just a round trip through the same class.
  ASSERT_TRUE(keychain->item("svc", "push-preview.v1"));
  EXPECT_EQ(keychain->item("svc", "push-preview.v1")->data.size(), 49u);
  auto read = secrets.read();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->deviceKeyId(), "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_TRUE(read->seed() == seedOf(32));

  // A key id that is no identifier fails before anything is stored.
  SecureStoragePushPreviewSecrets other(memoryStorage(keychain, "other"));
  // Constructing with "xyz" succeeds; the failure comes from encode(), which store() runs before
  // it calls the storage.
  EXPECT_EQ(failureText<platform::IllegalArgumentError>(
                [&] { other.store(PushPreviewSecret("xyz", seedOf(32))); }),
            "value is not a 128-bit hexadecimal identifier");
  EXPECT_FALSE(keychain->item("other", "push-preview.v1"));

  // A damaged item reads as none and stays.
  keychain->put("other", "push-preview.v1", Bytes(50, 1));
  // Fifty bytes of value 1 carry a valid version byte, so the length alone makes this item
  // unreadable. Reading must not delete it.
  EXPECT_FALSE(other.read());
  EXPECT_TRUE(keychain->item("other", "push-preview.v1"));

  secrets.forget();
  EXPECT_FALSE(secrets.read());
  // Forgetting again, with nothing kept, must not throw.
  secrets.forget();
}

TEST(PushVocabularyTest, WireTexts) {
  EXPECT_EQ(wire(PushPlatform::IOS), "ios");
  EXPECT_EQ(wire(PushPlatform::ANDROID), "android");
  EXPECT_EQ(wire(PushPlatform::MACOS), "macos");
  EXPECT_TRUE(usesApns(PushPlatform::IOS));
  EXPECT_FALSE(usesApns(PushPlatform::ANDROID));
  EXPECT_TRUE(usesApns(PushPlatform::MACOS));
  EXPECT_EQ(wire(ApnsEnvironment::SANDBOX), "sandbox");
  EXPECT_EQ(wire(ApnsEnvironment::PRODUCTION), "production");
  EXPECT_EQ(apnsEnvironmentFromWire("production"), ApnsEnvironment::PRODUCTION);
  // The match is exact: a text that differs only in case gives none, not a default.
  EXPECT_EQ(apnsEnvironmentFromWire("PRODUCTION"), std::nullopt);
  EXPECT_EQ(pushPlatformFromWire("macos"), PushPlatform::MACOS);
  EXPECT_EQ(pushPlatformFromWire("MacOS"), std::nullopt);
  EXPECT_EQ(SecureStorageNamespaces::RETIRED.size(), 6u);
  EXPECT_EQ(SecureStorageNamespaces::RETIRED.back(), "com.vorla.family.v2.identity");
}

// Two storages over different services share one gate, and their first uses overlap. The second
// must wait for the first one's attempt and then use its result rather than prepare again.
TEST(PlatformStoragePreparationThreads, ConcurrentFirstUsesPrepareOnce) {
  // Atomic because the preparing function runs in a task while the test body reads the count.
  std::atomic<int> runs{0};
  platform::CompletableDeferred<void> entered;
  platform::CompletableDeferred<void> release;
  // Blocks inside the attempt, and so with the gate's lock held, until the test completes
  // `release`.
  auto preparation = std::make_shared<PlatformStoragePreparation>([&] {
    ++runs;
    entered.complete();
    release.await();
  });
  auto keychain = std::make_shared<platform::MemoryKeychain>();
  PreparedSecureStorage first(memoryStorage(keychain, "a"), preparation);
  PreparedSecureStorage second(memoryStorage(keychain, "b"), preparation);
  auto scope = platform::Scope::create();
  auto a = scope.async([&] { first.storeString("k", "one"); });
  // Makes sure the first task owns the lock before the second starts; otherwise either could be
  // the one that prepares.
  entered.await();
  auto b = scope.async([&] { return second.retrieveString("k"); });
  waitUntilQueued(*preparation);  // the second use waits for the first one's attempt
  EXPECT_FALSE(preparation->prepareAtLaunch());  // busy: answers at once
  release.complete();
  a.await();
  // None because "one" went to service "a" and this read asks service "b"; what counts is that it
  // returned at all.
  EXPECT_EQ(b.await(), std::nullopt);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(preparation->isPrepared());
  // The lock is free now and the flag is set, so this answers true without another run, as the
  // count below confirms.
  EXPECT_TRUE(preparation->prepareAtLaunch());
  EXPECT_EQ(first.retrieveString("k"), "one");
  EXPECT_EQ(runs.load(), 1);
}

// A failed attempt must not be remembered: the next use tries again, and only a success closes the
// matter.
TEST(PlatformStoragePreparationTest, CaughtFailuresBecomeUnavailableUntilASuccess) {
  int runs = 0;
  auto preparation = std::make_shared<PlatformStoragePreparation>([&] {
    // Fails on the first run only, so the same gate shows both outcomes.
    if (++runs == 1) throw platform::IllegalStateError("Could not read the installation identifier.");
  });
  auto keychain = std::make_shared<platform::MemoryKeychain>();
  PreparedSecureStorage storage(memoryStorage(keychain), preparation);
  try {
    storage.storeString("k", "v");
    FAIL() << "expected a failure";
  } catch (const PlatformStorageUnavailableException& error) {
    EXPECT_STREQ(error.what(), "Secure storage could not be prepared.");
    try {
      // The wrapper's own text is general; the reason is kept in its cause, unchanged in type and
      // message.
      std::rethrow_exception(error.cause());
    } catch (const platform::IllegalStateError& cause) {
      EXPECT_STREQ(cause.what(), "Could not read the installation identifier.");
    }
  }
  EXPECT_TRUE(keychain->calls().empty());  // the keychain was not touched
  // The flag stayed false, so this call prepares a second time and succeeds. The two calls after
  // it find the flag set, which is why the count ends at 2.
  storage.storeString("k", "v");
  EXPECT_EQ(storage.retrieveString("k"), "v");
  EXPECT_TRUE(storage.exists("k"));
  EXPECT_EQ(runs, 2);

  // Each caught kind is absorbed at launch; an argument error and a keychain failure too.
  for (auto thrower : std::vector<std::function<void()>>{
           [] { throw platform::IllegalArgumentError("bad"); }, [] { throw lumar::SecureStorageException("kc", -1); },
           [] { throw platform::NumberFormatError("n"); }}) {
    // attempt() names neither IllegalArgumentError nor NumberFormatError; they have to be caught
    // through a base type that it does name.
    PlatformStoragePreparation gate(thrower);
    EXPECT_FALSE(gate.prepareAtLaunch());
    // The launch attempt failed silently, so this one runs the function again and reports the
    // failure to the caller who needs the storage.
    EXPECT_THROW(gate.ensurePrepared(), PlatformStorageUnavailableException);
  }
}

// Failures that attempt() does not name leave both entries with their own type, never wrapped and
// never turned into false.
TEST(PlatformStoragePreparationTest, OtherFailuresAndCancellationPassUnchanged) {
  PlatformStoragePreparation io([] { throw platform::IoError("disk"); });
  EXPECT_THROW(io.ensurePrepared(), platform::IoError);
  EXPECT_THROW(io.prepareAtLaunch(), platform::IoError);
  PlatformStoragePreparation plain([] { throw std::runtime_error("other"); });
  // Called twice because a lock left held by the first throw would make the second call wait
  // instead of throwing.
  EXPECT_THROW(plain.ensurePrepared(), std::runtime_error);
  // The lock was released after each.
  EXPECT_THROW(plain.ensurePrepared(), std::runtime_error);
  PlatformStoragePreparation cancelled([] { throw platform::CancellationError("stop"); });
  // Launch absorbs several failures but not this one: a cancelled task must end, not carry on as
  // if preparing had merely failed.
  EXPECT_THROW(cancelled.prepareAtLaunch(), platform::CancellationError);
  EXPECT_THROW(cancelled.ensurePrepared(), platform::CancellationError);
}

// Cancelling a caller that waits for the lock ends that caller alone; the attempt in progress goes
// on and still prepares the gate.
TEST(PlatformStoragePreparationThreads, ACancelledWaiterEndsWithItsCancellation) {
  platform::CompletableDeferred<void> entered;
  platform::CompletableDeferred<void> release;
  PlatformStoragePreparation preparation([&] {
    entered.complete();
    release.await();
  });
  auto scope = platform::Scope::create();
  auto holder = scope.async([&] { preparation.ensurePrepared(); });
  // The holder is inside the preparing function from here on, so the next caller can only queue.
  entered.await();
  auto waiter = scope.async([&] { preparation.ensurePrepared(); });
  waitUntilQueued(preparation);  // cancelled while it waits, not before it started
  waiter.cancel();
  EXPECT_THROW(waiter.await(), platform::CancellationError);
  EXPECT_EQ(preparation.waitingCallers(), 0u);  // it left the queue
  // Released only after the waiter has gone, so the waiter cannot have ended by getting the lock.
  release.complete();
  holder.await();
  EXPECT_TRUE(preparation.isPrepared());
}

// Each row gives the two answers of the installation state, the expected result and the full list
// of calls in order.
TEST(InstallationCredentialGuardTest, DecidesByMarkerAndExistingData) {
  struct Case {
    bool initialized;
    bool existing;
    bool answer;
    std::vector<std::string> journal;
  };
  // Once the installation is recorded, existing data is not even asked about. Unrecorded with
  // data, it is recorded and nothing is cleared; unrecorded without data, both storages and both
  // clean-ups run before the recording.
  const std::vector<Case> cases = {
      {true, false, true, {"isInitialized"}},
      {false, true, false, {"isInitialized", "hasExistingData", "record", "markInitialized"}},
      {false,
       false,
       false,
       {"isInitialized", "hasExistingData", "a.clear", "b.clear", "cleanup1", "cleanup2", "record",
        "markInitialized"}},
  };
  for (const auto& c : cases) {
    auto journal = std::make_shared<std::vector<std::string>>();
    // State, storages and callbacks write to one journal, new for each row, so the order across
    // all of them can be compared.
    InstallationCredentialGuard guard(
        std::make_shared<FakeInstallation>(c.initialized, c.existing, journal),
        {std::make_shared<JournalStorage>("a", journal), std::make_shared<JournalStorage>("b", journal)},
        [&] { journal->push_back("record"); },
        {[&] { journal->push_back("cleanup1"); }, [&] { journal->push_back("cleanup2"); }});
    EXPECT_EQ(guard.prepare(), c.answer);
    // Comparing the whole list also catches a call too many, such as a clear where data exists.
    EXPECT_EQ(*journal, c.journal);
  }

  // A failing step ends it unmarked.
  auto journal = std::make_shared<std::vector<std::string>>();
  // Without storages or clean-ups the throwing record step comes straight after the two questions,
  // so a missing "markInitialized" is all that the journal has to show.
  InstallationCredentialGuard failing(std::make_shared<FakeInstallation>(false, false, journal), {},
                                      [] { throw lumar::SecureStorageException("no"); }, {});
  EXPECT_THROW(failing.prepare(), lumar::SecureStorageException);
  EXPECT_EQ(*journal, (std::vector<std::string>{"isInitialized", "hasExistingData"}));
}

// Three calls on one installation storage, each starting from the identifier the previous one
// left: none, then a match, then a mismatch.
TEST(InstallationCredentialGuardTest, RestoredInstallation) {
  auto journal = std::make_shared<std::vector<std::string>>();
  JournalStorage installation("installation", journal);
  auto a = std::make_shared<JournalStorage>("a", journal);
  auto b = std::make_shared<JournalStorage>("b", journal);
  int recorded = 0;
  // Nothing stored: clears every storage, then records the fresh identifier.
  EXPECT_TRUE(prepareRestoredInstallation(installation, "ID", "FRESH", {a, b}, [&] { ++recorded; }));
  // The credentials go before the identifier is written, so an interrupted clearing is not taken
  // for a finished one.
  EXPECT_EQ(*journal, (std::vector<std::string>{"installation.retrieveString", "a.clear", "b.clear",
                                                "installation.storeString"}));
  // The fresh identifier is kept, not the "ID" that was compared.
  EXPECT_EQ(installation.items_["installation.id"], "FRESH");
  EXPECT_EQ(recorded, 1);
  // Emptied so that the next comparison sees the second call alone.
  journal->clear();
  // "FRESH" matches what the first call stored, so "OTHER" is ignored, no storage is cleared and
  // the callback does not run.
  EXPECT_FALSE(prepareRestoredInstallation(installation, "FRESH", "OTHER", {a, b}, [&] { ++recorded; }));
  EXPECT_EQ(*journal, (std::vector<std::string>{"installation.retrieveString"}));
  EXPECT_EQ(recorded, 1);
  // Compared exactly: another case is another identifier.
  EXPECT_TRUE(prepareRestoredInstallation(installation, "fresh", "NEW", {}, [&] { ++recorded; }));
  // "fresh" differs from the stored "FRESH", so the identifier is replaced, even with no storages
  // to clear.
  EXPECT_EQ(installation.items_["installation.id"], "NEW");
}

}  // namespace
}  // namespace vorla::services::storage_gate_test
