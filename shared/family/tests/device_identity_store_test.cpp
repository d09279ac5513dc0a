// The device identity store over a file keychain: account checks, lending and its re-reads,
// the seed check and wiping, served reads and PIN-recovery lending; and the stored record.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/core/values.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/family/identity/device_identity_store.hpp"
#include "shared/family/tests/counting_account_status.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"
#include "shared/model/codec/decoding_errors.hpp"

namespace vorla::family::device_identity_store_test {
namespace {

// Runs the device identity store over a keychain in a temporary folder and checks what it lends,
// when it refuses and what it leaves behind. The fixture joins the store to a counting storage, a
// status double that records confirmations, and two callbacks that return the fields current and
// held, so a test switches account by assigning a field. A seed observer copies the buffer the
// store hands it, and tests compare that copy with 32 zero bytes. Where a test needs an identity
// it saves one first, then lends it and looks at the result, the error text and the recorded
// calls. The last test uses no store and checks the JSON form of the record.
const std::string kAccount = "01234567-89ab-4cde-8f01-23456789abcd";
const std::string kOther = "11111111-89ab-4cde-8f01-23456789abcd";
const std::string kSpace = "22222222-89ab-4cde-8f01-23456789abcd";
const std::string kKeyId = "33333333-89ab-4cde-8f01-23456789abcd";

// Counts the reads that reach the keychain.
class CountingStorage final : public lumar::ISecureStorage {
 public:
  explicit CountingStorage(std::shared_ptr<lumar::ISecureStorage> inner) : inner_(std::move(inner)) {}
  void clear() override { inner_->clear(); }
  void deleteItem(const std::string& key) override { inner_->deleteItem(key); }
  bool exists(const std::string& key) override { return inner_->exists(key); }
  std::optional<platform::Bytes> retrieve(const std::string& key) override { return inner_->retrieve(key); }
  std::optional<std::string> retrieveString(const std::string& key) override {
    // Only string reads are counted; retrieve and exists pass through uncounted, so a zero here
    // speaks for retrieveString alone.
    ++reads;
    return inner_->retrieveString(key);
  }
  void store(const std::string& key, const platform::Bytes& data) override { inner_->store(key, data); }
  void storeString(const std::string& key, const std::string& value) override { inner_->storeString(key, value); }

  // Public so that a test can set it back to zero after its own save and count just what follows.
  std::atomic<int> reads{0};

 private:
  std::shared_ptr<lumar::ISecureStorage> inner_;
};

// Builds a confirmed identity whose public key really belongs to the seed, because lending
// compares the two. The recovery and proof fields are repeated letters derived from nothing, so
// they suit only tests that do not open them.
LocalSetupIdentity identityFor(encryption::ICryptoBox& crypto, const platform::Bytes& seed) {
  LocalSetupIdentity identity;
  identity.deviceSeed = platform::toBase64(seed);
  identity.deviceKeyId = kKeyId;
  identity.devicePublicKey = platform::toHex(crypto.seedKeypair(seed).publicKey);
  identity.personalSpaceId = kSpace;
  identity.recoveryKeyId = "44444444-89ab-4cde-8f01-23456789abcd";
  identity.recoveryPublicKey = std::string(64, 'c');
  identity.proofEnvelope = std::string(240, 'd');
  identity.proofHash = std::string(64, 'e');
  identity.confirmed = true;
  return identity;
}

// Turns a failure into text so that one comparison checks both type and message. An exception that
// is not an E is not caught and fails the test by itself; a call that does not throw gives the
// marker text, which matches no expected message.
template <class E, class F>
std::string failureOf(F&& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.what();
  }
  return "<no failure>";
}

// Members are initialised in the order they are declared, and that order carries dependencies:
// folder before storage, storage, crypto and status before store, crypto and seed before identity.
// Keep it when adding fields.
class DeviceIdentityStoreTest : public ::testing::Test {
 protected:
  DeviceIdentityStoreTest() {
    crypto->initialize();
    // The copy is taken at the moment of the call, so comparing it with zeros shows that the store
    // reports a seed after wiping it. The number of entries tells how many seeds were released.
    store.setSeedObserver([this](const platform::Bytes& seed) { released.push_back(seed); });
  }
  ~DeviceIdentityStoreTest() override { std::filesystem::remove_all(folder); }

  static std::filesystem::path freshFolder() {
    // The process id and the test name keep test processes that run side by side out of each
    // other's keychain folder.
    auto folder = std::filesystem::temp_directory_path() /
                  ("device-identity-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left if it ended before its
    // destructor ran.
    std::filesystem::remove_all(folder);
    return folder;
  }

  // Needs a signed-in account: writeIdentity refuses when current is empty, so tests that sign out
  // must set current again before they save.
  void save(const LocalSetupIdentity& identity) { store.exclusive([&] { store.writeIdentity(kAccount, identity); }); }

  std::filesystem::path folder = freshFolder();
  // The counter sits between the store and the keychain storage, so a string read by the store
  // cannot reach the keychain uncounted.
  std::shared_ptr<CountingStorage> storage = std::make_shared<CountingStorage>(std::make_shared<lumar::KeychainSecureStorage>(
      "space-identity", lumar::SecureStoragePolicy::DEVICE_ONLY, false, std::make_shared<platform::FileKeychain>(folder)));
  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<testing::CountingAccountStatus> status = std::make_shared<testing::CountingAccountStatus>();
  // The store asks for this and for held through callbacks that read the fields when called, so an
  // assignment takes effect at the next call. They are separate because some methods ask one and
  // some the other.
  std::optional<std::string> current = kAccount;
  std::optional<std::string> held = kAccount;
  DeviceIdentityStore store{storage,
                            crypto,
                            lumar::HttpClientFactory::defaultJson(),
                            status,
                            [this] { return current; },
                            [this] { return held; }};
  // A fixed seed gives the same key pair on each run, and its non-zero bytes cannot be confused
  // with a wiped buffer.
  platform::Bytes seed = platform::Bytes(32, 7);
  LocalSetupIdentity identity = identityFor(*crypto, seed);
  std::vector<platform::Bytes> released;
};

TEST_F(DeviceIdentityStoreTest, AccountIdsMustBeCanonicalAndSignedIn) {
  save(identity);
  // The save above may have read storage; from here the count covers the refused calls alone.
  storage->reads = 0;
  // Upper-case hex, missing dashes and the all-zero id are each refused as an argument error,
  // although the first two spell the same 128 bits as kAccount. An id must therefore be compared
  // and stored in one spelling.
  for (const std::string bad : {"01234567-89AB-4CDE-8F01-23456789ABCD", "0123456789ab4cde8f0123456789abcd",
                                "00000000-0000-0000-0000-000000000000"}) {
    EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { store.withDevice(bad, [](const auto&) {}); }),
              "Failed requirement.")
        << bad;
    EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { store.readIdentity(bad); }), "Failed requirement.");
  }
  // The form of the id is checked before storage is touched, so a malformed id never becomes a
  // keychain key.
  EXPECT_EQ(storage->reads.load(), 0);
  EXPECT_THROW(store.readIdentity("not-an-id"), platform::IllegalArgumentError);

  // The id is well formed now, so the error changes from a bad argument to a bad state: nobody is
  // signed in.
  current.reset();
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { store.withDevice(kAccount, [](const auto&) {}); }),
            "Check failed.");
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { store.readIdentity(kAccount); }), "Check failed.");
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { store.writeIdentity(kAccount, identity); }), "Check failed.");
  // The kept identity can still be read with nobody signed in, unlike the three calls above.
  EXPECT_EQ(store.keptIdentity(kAccount), identity);

  // keptOwner asks the held account, not the signed-in one.
  current = kOther;
  EXPECT_EQ(store.keptOwner(kAccount), (model::account_access::SpaceReady{kAccount, kKeyId, kSpace}));
  // Now the held account differs as well, and the same call that just succeeded is refused.
  held = kOther;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { store.keptOwner(kAccount); }), "Check failed.");
  held = kAccount;
  current = kAccount;
  // An unconfirmed identity is no error for keptOwner, it just names no owner. Both accounts are
  // set back first, since the save and the question each depend on one of them.
  LocalSetupIdentity unconfirmed = identity;
  unconfirmed.confirmed = false;
  save(unconfirmed);
  EXPECT_EQ(store.keptOwner(kAccount), std::nullopt);

  // Forgetting works while signed out, so the local copy can be removed after the session has
  // ended.
  current.reset();
  store.forget(kAccount);
  EXPECT_EQ(store.keptIdentity(kAccount), std::nullopt);
  // Neither the refused lends nor the kept reads got as far as asking the account status.
  EXPECT_TRUE(status->confirmations().empty());
}

TEST_F(DeviceIdentityStoreTest, LendingWithoutIdentityFailsAndLeavesTheLockFree) {
  EXPECT_EQ(failureOf<platform::NullValueError>([&] { store.withDevice(kAccount, [](const auto&) {}); }),
            "Required value was null.");
  // The fetch names the right account and key, so the missing identity is the one reason left for
  // this failure.
  EXPECT_EQ(failureOf<platform::NullValueError>([&] {
              store.withServedRead(
                  kAccount, [] { return std::make_pair(ServingDevice{kAccount, kKeyId, std::nullopt}, 1); },
                  [](const auto&, int) {});
            }),
            "Required value was null.");
  // After two failed lends the exclusive section must still be enterable and hand back the block's
  // own value.
  EXPECT_EQ(store.exclusive([] { return 5; }), 5);
  EXPECT_TRUE(status->confirmations().empty());
}

TEST_F(DeviceIdentityStoreTest, LendsTheSeedAndConfirmsTheDeviceAsAsked) {
  save(identity);
  std::string seenKey;
  platform::Bytes seenSeed;
  const int result = store.withDevice(kAccount, [&](const FamilyDeviceIdentity& device) {
    seenKey = device.keyId;
    // Copied inside the block, because the lent seed is zeroed once the block is over; a reference
    // kept for later would see zeros.
    seenSeed = device.seed;
    EXPECT_EQ(device.personalSpaceId, kSpace);
    EXPECT_EQ(device.accountId, kAccount);
    return 42;
  });
  // The block's return value travels out through withDevice, so callers need no captured variable
  // for it.
  EXPECT_EQ(result, 42);
  EXPECT_EQ(seenKey, kKeyId);
  EXPECT_EQ(seenSeed, seed);
  // One lend asks the status once, with the key id, public key and space taken from the stored
  // identity.
  ASSERT_EQ(status->confirmations().size(), 1u);
  const auto confirmation = status->confirmations().front();
  EXPECT_EQ(confirmation.device, (account::ExpectedDevice{kKeyId, identity.devicePublicKey, kSpace}));
  // An ordinary lend accepts a status up to MAX_AGE old. Fresh lending, below, passes no age at
  // all.
  EXPECT_EQ(confirmation.maxAge, std::chrono::nanoseconds(account::IAccountStatusRepo::MAX_AGE));
  EXPECT_TRUE(status->forgottenAccounts().empty());
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released.back(), platform::Bytes(32, 0));

  // Fresh lending reads the status now and forgets the verdict once the block returned.
  store.withFreshDevice(kAccount, [](const FamilyDeviceIdentity&) {});
  // Leaving treats the status as fresh lending does: no age is accepted and the verdict is
  // forgotten afterwards.
  store.withDeviceLeaving(kAccount, [](const FamilyDeviceIdentity&) {});
  EXPECT_EQ(status->confirmations().back().maxAge, std::nullopt);
  // Two entries, one for the fresh lend and one for the leaving lend; the ordinary lend before
  // them added none.
  EXPECT_EQ(status->forgottenAccounts(), (std::vector<std::string>{kAccount, kAccount}));

  // A failing block: its error passes, the seed is still zeroed, nothing is forgotten.
  EXPECT_EQ(failureOf<std::runtime_error>([&] {
              store.withFreshDevice(kAccount, [](const FamilyDeviceIdentity&) { throw std::runtime_error("block"); });
            }),
            "block");
  EXPECT_EQ(status->forgottenAccounts().size(), 2u);
  EXPECT_EQ(released.back(), platform::Bytes(32, 0));

  // The status's refusal passes through before any seed is decoded.
  const std::size_t before = released.size();
  status->refuse = true;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { store.withDevice(kAccount, [](const auto&) {}); }),
            "This device is not active for the account");
  EXPECT_EQ(released.size(), before);
}

TEST_F(DeviceIdentityStoreTest, AnIdentityChangedDuringTheBorrowRefusesTheResult) {
  save(identity);
  struct Change {
    std::string name;
    std::function<void(LocalSetupIdentity&)> apply;
  };
  // Neither field is part of what the block checks or uses, yet changing either one refuses the
  // result. The comparison thus covers more of the record than the lent key and space.
  const std::vector<Change> changes = {
      {"sessionId", [](LocalSetupIdentity& id) { id.sessionId = "session-2"; }},
      {"pendingReset", [](LocalSetupIdentity& id) { id.pendingReset = PendingReset{"a", "b", "c", "d"}; }},
  };
  for (const auto& change : changes) {
    // The round before left a rewritten identity in the store, so each round starts again from the
    // plain one.
    save(identity);
    // Tells a refusal after the block from one before it, since both carry the same message.
    bool ran = false;
    EXPECT_EQ(failureOf<platform::IllegalStateError>([&] {
                store.withDevice(kAccount, [&](const FamilyDeviceIdentity&) {
                  ran = true;
                  // The block enters the exclusive section while the lend is still open, so the
                  // store must not keep other work out of it for the length of the borrow.
                  store.exclusive([&] {
                    LocalSetupIdentity rewritten = *store.readIdentity(kAccount);
                    change.apply(rewritten);
                    store.writeIdentity(kAccount, rewritten);
                  });
                });
              }),
              "This device's identity changed during the borrow")
        << change.name;
    EXPECT_TRUE(ran);
  }

  // A change while the status is being asked fails at the second read, before the block.
  save(identity);
  status->during = [&] {
    LocalSetupIdentity rewritten = identity;
    rewritten.sessionId = "s";
    store.exclusive([&] { store.writeIdentity(kAccount, rewritten); });
  };
  bool ran = false;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { store.withDevice(kAccount, [&](const auto&) { ran = true; }); }),
            "This device's identity changed during the borrow");
  EXPECT_FALSE(ran);
  // Left in place, the hook would rewrite the identity during the next lend as well, and that
  // would fail as a changed identity instead of on the account check.
  status->during = nullptr;

  // Signing out while the block runs fails the final read's account check.
  save(identity);
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] {
              store.withDevice(kAccount, [&](const auto&) { current.reset(); });
            }),
            "Check failed.");
}

TEST_F(DeviceIdentityStoreTest, TheSeedMustGiveTheStoredPublicKey) {
  // Only the letter case of the hex differs, so the bytes are equal and the texts are not. The
  // refusal shows that the stored key must have exactly the spelling that toHex gives.
  LocalSetupIdentity upper = identity;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper.devicePublicKey) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  save(upper);
  bool ran = false;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { store.withDevice(kAccount, [&](const auto&) { ran = true; }); }),
            "Check failed.");
  EXPECT_FALSE(ran);
  // The seed had to be decoded to derive its public key, so it must be released and zeroed even
  // though the block never ran.
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released.back(), platform::Bytes(32, 0));
}

TEST_F(DeviceIdentityStoreTest, ServedReadsMustBeForThisDevice) {
  // A seed that cannot be decoded shows that a refused read never reaches the seed.
  LocalSetupIdentity undecodable = identity;
  undecodable.deviceSeed = "not base64!";
  save(undecodable);
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] {
              store.withServedRead(
                  kAccount,
                  [] { return std::make_pair(ServingDevice{kAccount, "another-key", std::nullopt}, 1); },
                  [](const auto&, int) {});
            }),
            "History was served for another device");
  EXPECT_TRUE(released.empty());

  // Replaces the undecodable seed; the reads below do reach it.
  save(identity);
  // The fetch returns a pair: the first half is checked against the stored identity, the second
  // goes to the block. Here 7 is served, the block doubles it, and 14 comes out.
  const int data = store.withServedRead(
      kAccount, [] { return std::make_pair(ServingDevice{kAccount, kKeyId, std::nullopt}, 7); },
      [&](const FamilyDeviceIdentity& device, int value) {
        EXPECT_EQ(device.seed, seed);
        return value * 2;
      });
  EXPECT_EQ(data, 14);
  // The account status is not asked on this path; the device named with the served data is checked
  // instead.
  EXPECT_TRUE(status->confirmations().empty());
  EXPECT_EQ(released.back(), platform::Bytes(32, 0));

  // The key id is right and the space is wrong. A space left out, as in the read before, is
  // accepted, but one that is given must match.
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] {
              store.withServedRead(
                  kAccount, [] { return std::make_pair(ServingDevice{kAccount, kKeyId, kOther}, 1); },
                  [](const auto&, int) {});
            }),
            "History was served for another device");

  // This time the space matches and the block runs, but it rewrites the identity. The result is
  // refused with a plain check failure, not with the message that withDevice gives for a changed
  // identity.
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] {
              store.withServedRead(
                  kAccount, [] { return std::make_pair(ServingDevice{kAccount, kKeyId, kSpace}, 1); },
                  [&](const auto&, int) {
                    LocalSetupIdentity rewritten = identity;
                    rewritten.proposedFamilyId = kOther;
                    store.exclusive([&] { store.writeIdentity(kAccount, rewritten); });
                  });
            }),
            "Check failed.");
}

TEST_F(DeviceIdentityStoreTest, PendingDevicesAreNamedByTheRecoveryMaterial) {
  save(identity);
  // A local type with just these two fields is accepted as recovery material, so the call depends
  // on nothing else in it.
  struct Material {
    std::string deviceKeyId;
    std::string devicePublicKey;
  };
  // The block receives the key id and the seed rather than a full device record.
  const std::string key = store.withPendingDevice(kAccount, Material{kKeyId, identity.devicePublicKey},
                                                  [&](const std::string& keyId, const platform::Bytes& lent) {
                                                    EXPECT_EQ(lent, seed);
                                                    return keyId;
                                                  });
  EXPECT_EQ(key, kKeyId);
  EXPECT_EQ(released.back(), platform::Bytes(32, 0));
  // The first entry has a wrong key id, the second a wrong public key; either mismatch alone is
  // enough to refuse.
  for (const Material& other : {Material{kOther, identity.devicePublicKey}, Material{kKeyId, std::string(64, '0')}}) {
    EXPECT_EQ(failureOf<platform::IllegalStateError>([&] {
                store.withPendingDevice(kAccount, other, [](const std::string&, const platform::Bytes&) {});
              }),
              "Check failed.");
  }
  // No status is asked for a pending device, whether the lend succeeds or is refused.
  EXPECT_TRUE(status->confirmations().empty());

  platform::Bytes copy;
  // Takes the identity itself instead of an account id, and still wipes the seed, so the block has
  // to copy what it wants to keep.
  store.withSeed(identity, [&](const platform::Bytes& lent) { copy = lent; });
  EXPECT_EQ(copy, seed);
  EXPECT_EQ(released.back(), platform::Bytes(32, 0));
}

TEST(LocalSetupIdentityRecord, StoredTextRoundTripsAndDefaultsOptionalKeys) {
  // Ignoring unknown keys lets the extra "x" below pass; encoding defaults makes absent values
  // appear in the written text.
  const model::codec::RecordJson json(model::codec::JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = true});
  // Left without its closing brace, so that each case can append more keys before closing the
  // object.
  const std::string required =
      R"({"deviceSeed":"s","deviceKeyId":"k","devicePublicKey":"p","personalSpaceId":"ps","recoveryKeyId":"r",)"
      R"("recoveryPublicKey":"rp","proofEnvelope":"pe","proofHash":"")";
  const auto eight = json.decodeFromString<LocalSetupIdentity>(required + "}");
  EXPECT_FALSE(eight.confirmed);
  EXPECT_EQ(eight.pendingReset, std::nullopt);
  EXPECT_EQ(eight.sessionId, std::nullopt);
  EXPECT_EQ(json.decodeFromString<LocalSetupIdentity>(required + R"(,"confirmed":false})"), eight);
  // An explicit null for confirmed reads as the default false, the same as leaving the key out.
  EXPECT_EQ(json.decodeFromString<LocalSetupIdentity>(required + R"(,"confirmed":null,"pinBlob":null,"x":1})"), eight);
  EXPECT_THROW(json.decodeFromString<LocalSetupIdentity>(R"({"deviceSeed":"s"})"), model::codec::MissingFieldError);
  // The pending reset may be absent, but once present it must be complete: one of its four keys is
  // not enough.
  EXPECT_THROW(json.decodeFromString<LocalSetupIdentity>(required + R"(,"pendingReset":{"recoveryKeyId":"a"}})"),
               model::codec::MissingFieldError);

  // Every key is written, in field order, absent values as null.
  LocalSetupIdentity full = eight;
  full.pendingReset = PendingReset{"a", "b", "c", "d"};
  full.sessionId = "sid";
  const auto written = json.encodeToJson(full);
  std::vector<std::string> keys;
  // Keys are collected in the order they were written, so the comparison below checks order as
  // well as names.
  for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"deviceSeed", "deviceKeyId", "devicePublicKey", "personalSpaceId",
                                            "recoveryKeyId", "recoveryPublicKey", "proofEnvelope", "proofHash",
                                            "confirmed", "passwordBackup", "proposedFamilyId", "sessionId",
                                            "replacesDeviceKeyId", "pinRegistrationId", "pinBlob", "pinCommitment",
                                            "pendingPinMaterial", "pendingReset"}));
  EXPECT_TRUE(written["pinBlob"].is_null());
  EXPECT_EQ(json.decodeFromJson<LocalSetupIdentity>(written), full);

  LocalSetupIdentity otherReset = full;
  // A change from "d" to "e" deep inside the nested record must reach both equality and the hash
  // of the outer one.
  otherReset.pendingReset->proofHash = "e";
  EXPECT_NE(otherReset, full);
  EXPECT_NE(otherReset.hashCode(), full.hashCode());
  // The identity holds the seed, so its text form shows no field; the nested reset prints its
  // four.
  EXPECT_EQ(platform::toText(full), "LocalSetupIdentity(REDACTED)");
  EXPECT_EQ(platform::toText(*full.pendingReset),
            "PendingReset(recoveryKeyId=a, recoveryPublicKey=b, proofEnvelope=c, proofHash=d)");
}

}  // namespace
}  // namespace vorla::family::device_identity_store_test
