// The setup operations that create or change this device's setup identity, on the list, family
// setup and space stand-ins over a file keychain: creation with a PIN, the device request, PIN
// recovery, the personal reset, family creation and the approval cancel. A crypto box that
// scripts random bytes, logs wipes and stretches PINs cheaply stands in for libsodium's box
// where the secrets are followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/json/json_error.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/model/account_access.hpp"
#include "testing/family_setup/family_setup_stand_in.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::family::account_setup_repo_test {
namespace {

using namespace testing;
using localservices::BackendCall;
using localservices::Reply;
using platform::OrderedJson;
using Availability = FamilySetupAvailability;
using Json = nlohmann::ordered_json;

// libsodium underneath; random bytes come from a script first, every wipe is logged with what
// the buffer held, and the PIN stretch is a keyed hash instead of Argon2id's 64 MiB.
class ScriptedCryptoBox final : public encryption::ICryptoBox {
 public:
  // The inner box is initialized here, so a test can use this box without calling initialize()
  // itself.
  ScriptedCryptoBox() { inner_.initialize(); }

  // Draws are queued in the order in which the code under test will ask for them. A queued draw is
  // handed out whole whatever size was asked, so the list must follow both the order and the sizes
  // of the requests, for example 32, 32, 32 and 16 bytes for a creation.
  void script(std::vector<Bytes> draws) {
    std::lock_guard lock(mutex_);
    for (Bytes& draw : draws) scripted_.push_back(std::move(draw));
  }
  // Returns a copy of the sizes asked for so far, scripted or not, so a test can check the order
  // of the requests and also that none was made.
  std::vector<std::int32_t> draws() const {
    std::lock_guard lock(mutex_);
    return draws_;
  }
  // Looks for equal contents, not for one particular buffer: a wipe of any copy with these bytes
  // counts. That is why the tests fill each secret with a byte value of its own, such as 0x11 for
  // the recovery seed and 0x22 for the device seed.
  bool wasWiped(const Bytes& contents) const {
    std::lock_guard lock(mutex_);
    for (const Bytes& w : wiped_) {
      if (w == contents) return true;
    }
    return false;
  }
  // Set by a test to make every successful aeadOpen return altered plaintext. It is atomic because
  // aeadOpen reads it without taking the mutex.
  std::atomic<bool> corruptOpen{false};

  void initialize() override { inner_.initialize(); }
  Bytes randomBytes(std::int32_t count) override {
    std::lock_guard lock(mutex_);
    // Logged before the script is consulted, so scripted and libsodium draws both appear in one
    // sequence.
    draws_.push_back(count);
    if (!scripted_.empty()) {
      Bytes next = std::move(scripted_.front());
      scripted_.pop_front();
      return next;
    }
    return inner_.randomBytes(count);
  }
  Bytes secretboxSeal(const Bytes& k, const Bytes& n, const Bytes& p) override { return inner_.secretboxSeal(k, n, p); }
  Bytes secretboxOpen(const Bytes& k, const Bytes& n, const Bytes& c) override { return inner_.secretboxOpen(k, n, c); }
  Bytes aeadSeal(const Bytes& k, const Bytes& n, const Bytes& p, const Bytes& ad) override {
    return inner_.aeadSeal(k, n, p, ad);
  }
  Bytes aeadOpen(const Bytes& k, const Bytes& n, const Bytes& c, const Bytes& ad) override {
    Bytes opened = inner_.aeadOpen(k, n, c, ad);
    // The flip comes after libsodium has accepted the ciphertext, so the cipher's own check has
    // already passed and a caller notices only if it examines the opened content. A failed open
    // that returns an empty buffer is left alone, as it has no first byte to change.
    if (corruptOpen && !opened.empty()) opened[0] ^= 0x01;
    return opened;
  }
  encryption::CryptoKeyPair seedKeypair(const Bytes& seed) override { return inner_.seedKeypair(seed); }
  Bytes boxSeal(const Bytes& p, const Bytes& n, const Bytes& pk, const Bytes& sk) override {
    return inner_.boxSeal(p, n, pk, sk);
  }
  Bytes boxOpen(const Bytes& c, const Bytes& n, const Bytes& pk, const Bytes& sk) override {
    return inner_.boxOpen(c, n, pk, sk);
  }
  Bytes seal(const Bytes& pk, const Bytes& m) override { return inner_.seal(pk, m); }
  Bytes sealOpen(const Bytes& c, const Bytes& pk, const Bytes& sk) override { return inner_.sealOpen(c, pk, sk); }
  Bytes genericHash(const Bytes& m, std::int32_t n, const Bytes* key = nullptr) override {
    return inner_.genericHash(m, n, key);
  }
  Bytes sha256(const Bytes& m) override { return inner_.sha256(m); }
  encryption::SigningKeyPair signSeedKeypair(const Bytes& seed) override { return inner_.signSeedKeypair(seed); }
  Bytes signDetached(const Bytes& m, const Bytes& sk) override { return inner_.signDetached(m, sk); }
  bool signVerifyDetached(const Bytes& s, const Bytes& m, const Bytes& pk) override {
    return inner_.signVerifyDetached(s, m, pk);
  }
  bool isValidSigningKey(const Bytes& pk) override { return inner_.isValidSigningKey(pk); }
  Bytes recoveryPasswordKey(const std::string& password, const Bytes& salt) override {
    return inner_.recoveryPasswordKey(password, salt);
  }
  // The message hashed is the PIN's characters followed by the salt, cut to 32 bytes. It is
  // deterministic, so a test that derives with the same PIN and salt gets the very keys the code
  // under test used, and another salt gives other keys.
  Bytes pinStretchKey(const std::string& pin, const Bytes& salt) override {
    Bytes input(pin.begin(), pin.end());
    input.insert(input.end(), salt.begin(), salt.end());
    return inner_.genericHash(input, 32);
  }
  void wipe(Bytes& buffer) override {
    {
      std::lock_guard lock(mutex_);
      // The copy has to be taken before the inner wipe, since afterwards the contents that
      // wasWiped() looks for are gone.
      wiped_.push_back(buffer);
    }
    inner_.wipe(buffer);
  }

 private:
  encryption::LibsodiumCryptoBox inner_;
  // Guards the script, the log of draws and the log of wipes, because the box is also used from
  // two threads at once. It is mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::deque<Bytes> scripted_;
  std::vector<std::int32_t> draws_;
  std::vector<Bytes> wiped_;
};

// A procedure the stand-ins do not serve: each call's parameters recorded, answered by `reply`.
struct TestProcedure {
  // The handler captures `this`, so the object must stay at its address for as long as the backend
  // may call it. The fixtures therefore hold their procedures as members rather than in a
  // container that could move them.
  TestProcedure(localservices::LocalBackend& backend, const std::string& name) {
    backend.procedure(name, [this](const BackendCall& call) {
      std::lock_guard lock(mutex);
      calls.push_back(call.body);
      // The reply runs with the mutex held. A `reply` function must not call count() on its own
      // procedure, as std::mutex is not recursive and the second lock would not succeed.
      return reply(call.body);
    });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
  std::mutex mutex;
  std::vector<Json> calls;
  // Until a test sets something else, the call succeeds with a JSON null. Tests may replace this
  // function between calls to change the server's behaviour partway through.
  std::function<Reply(const Json&)> reply = [](const Json&) { return Reply{200, "null"}; };
};

Reply answer(const Json& body) { return Reply{200, body.dump()}; }

class AccountSetupRepoTest : public RepoFixture {
 protected:
  AccountSetupRepoTest()
      : familySetup(backend),
        spaces(backend),
        box(std::make_shared<ScriptedCryptoBox>()),
        setupBackend(std::make_shared<SupabaseFamilySetupBackend>(rpc)),
        discards(std::make_shared<account::AccountDiscards>()),
        owners({.backend = setupBackend,
                .storage = storage,
                .crypto = box,
                .json = json,
                .lists = repo,
                .clearing = std::make_shared<NoClearing>(),
                .discards = discards,
                .currentAccount = [this] { return std::optional(accountId); },
                .heldAccount = [this] { return std::optional(accountId); }}),
        personal(uuid(AuthoredAccount::personalSpaceId())) {
    familySetup.serveBootstrap(standIn, spaces, crypto);
    spaces.reader(accountId, {keyText(1), personal, std::nullopt});
  }

  class NoClearing final : public RecipientClearing {
   public:
    ClearingPass runUnlessSettled(const std::string&, const std::string&, const std::string&,
                                  const ClearingReads&) override {
      // An empty pass means that a load in these tests does no clearing of its own, which keeps
      // the calls and draws they count down to those of the operation under test.
      return ClearingPass{};
    }
  };

  // The same number gives the same key id each time. Number 1 is this device throughout; other
  // numbers, such as 2, 7 and 9, name keys that are not this device's.
  static std::string keyText(std::uint8_t n) { return model::uuidFromBytes(AuthoredAccount::keyId(n).view()); }
  std::string recoveryKeyText() { return uuid(me.recoveryKeyId()); }

  // A confirmed identity that agrees with active(): key 1, the same personal space, the same
  // recovery key and the same session. The seed is 32 bytes of value 1, which matches the public
  // key of device 1. Tests also compare the kept identity with a fresh copy of this one to show
  // that nothing was written, so it must stay deterministic.
  LocalSetupIdentity identity() {
    LocalSetupIdentity kept;
    kept.deviceSeed = platform::toBase64(Bytes(32, 1));
    kept.deviceKeyId = keyText(1);
    kept.devicePublicKey = platform::toHex(me.x25519(1).view());
    kept.personalSpaceId = personal;
    kept.recoveryKeyId = recoveryKeyText();
    kept.recoveryPublicKey = platform::toHex(me.recoveryX25519().view());
    kept.proofEnvelope = "a1a2";
    kept.proofHash = "b1b2";
    kept.confirmed = true;
    kept.sessionId = "session";
    return kept;
  }
  void keepIdentity(const LocalSetupIdentity& kept) { owners.identities->writeIdentity(accountId, kept); }
  std::optional<LocalSetupIdentity> keptIdentity() { return owners.identities->keptIdentity(accountId); }
  // A family founded after `ended` ended: under an id of its own, the account its one member,
  // the device's proposal spent.
  void expectFoundedAnew(const FamilySetupSnapshot& again, const std::string& ended) {
    // An ASSERT in a helper leaves only the helper. The calling test goes on after it, so a caller
    // must not rely on `again.familyId` being set when this returns.
    ASSERT_TRUE(again.familyId);
    EXPECT_NE(*again.familyId, ended);
    EXPECT_FALSE(keptIdentity()->proposedFamilyId);
    const std::optional<localservices::ListStandIn::Family> now = standIn.familyOf(accountId);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->familyId, *again.familyId);
    EXPECT_EQ(now->members, std::vector<std::string>{accountId});
  }
  // What the server reports for the device of identity(). Tests start from this and change single
  // fields, such as `device_state` or `device_key_id`, so that one difference at a time decides
  // the outcome.
  OrderedJson active() {
    return OrderedJson{{"account_id", accountId},
                       {"initialized", true},
                       {"device_state", "active"},
                       {"device_key_id", keyText(1)},
                       {"device_public_key", platform::toHex(me.x25519(1).view())},
                       {"personal_space_id", personal},
                       {"recovery_key_id", recoveryKeyText()},
                       {"session_id", "session"}};
  }
  void serveStatus(OrderedJson status) { familySetup.setAccountStatus(accountId, std::move(status)); }
  OrderedJson device(std::uint8_t n) const {
    return OrderedJson{{"key_id", keyText(n)}, {"kind", 1}, {"public_key", platform::toHex(me.x25519(n).view())}};
  }
  // This device active with its own list current and a writable personal space at epoch 1.
  void readyDevice() {
    // The server's list, the local copy of it, the kept identity, the account status and the
    // space's recipients all have to name device key 1. With them in agreement a load gives READY
    // without drawing any random bytes, and a test can then disturb one of them.
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    keepIdentity(identity());
    serveStatus(active());
    spaces.spaceStatus(personal, {true, 1, 1, OrderedJson::array({device(1)})});
  }
  AccountSetupRepo& setup() { return *owners.setup; }
  // Entries are stored under a prefix followed by the account id. "pin." holds the settled guard
  // material and "pin-recovery." holds a completion request that is waiting to be resent.
  bool stored(const std::string& prefix) { return storage->exists(prefix + accountId); }

  template <class F>
  std::string failure(F&& block) {
    try {
      block();
    } catch (const platform::JsonError& e) {
      return "json:" + std::string(platform::jsonErrorKindName(e.kind()));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<none>";
  }

  // Members are initialized in the order they are declared, not in the order of the constructor's
  // list. `owners` is built from the box, the codec, the backend and the discards, so it has to
  // stay below all four.
  localservices::FamilySetupStandIn familySetup;
  localservices::SpaceRecordStandIn spaces;
  std::shared_ptr<ScriptedCryptoBox> box;
  std::shared_ptr<lumar::JsonCodec> json = std::make_shared<lumar::JsonCodec>();
  std::shared_ptr<IFamilySetupBackend> setupBackend;
  std::shared_ptr<account::AccountDiscards> discards;
  AccountSetupOwners owners;
  std::string personal;
};

// ---- Creation with a PIN.

TEST_F(AccountSetupRepoTest, CreationRefusesBadPinsAndAccountsItMustNotCreate) {
  // One repeated digit, a rising run, a falling run, and a PIN with five digits instead of six.
  for (const char* pin : {"111111", "123456", "654321", "12345"}) {
    EXPECT_EQ(failure([&] { setup().createWithPin(accountId, pin, {}); }), "Failed requirement.") << pin;
  }
  // The PIN is judged before the server is asked, so a refused PIN costs no call at all.
  EXPECT_TRUE(familySetup.calls("account_status").empty());

  // Only a boolean false lets a creation go on. True means the account exists already, and a text
  // "false", a null or a missing field is an error rather than being read as "not initialized",
  // since a creation on a wrong guess would make new keys for an account that has some.
  const std::vector<std::pair<OrderedJson, std::string>> statuses{
      {OrderedJson{{"account_id", accountId}, {"initialized", true}}, "Check failed."},
      {OrderedJson{{"account_id", accountId}, {"initialized", "false"}}, "json:WrongType"},
      {OrderedJson{{"account_id", accountId}, {"initialized", nullptr}}, "json:WrongType"},
      {OrderedJson{{"account_id", accountId}}, "json:MissingKey"},
  };
  for (const auto& [status, expected] : statuses) {
    serveStatus(status);
    EXPECT_EQ(failure([&] { setup().createWithPin(accountId, "135791", {}); }), expected) << status.dump();
  }
  serveStatus(OrderedJson{{"account_id", accountId}, {"initialized", false}});
  keepIdentity(identity());
  // The server says uninitialized, yet a confirmed identity is on the device. Its registration may
  // already have been sent, so a second set of keys must not be made; the kept one has to be
  // carried on instead.
  EXPECT_EQ(failure([&] { setup().createWithPin(accountId, "135791", {}); }), "Confirmed setup must be resumed");
  // Nothing was drawn and nothing written.
  EXPECT_TRUE(box->draws().empty());
  EXPECT_EQ(keptIdentity(), identity());
  EXPECT_TRUE(listStore->pending(accountId).empty());
}

TEST_F(AccountSetupRepoTest, ACreatedAccountLoadsReadyWithItsPinMaterialSettled) {
  // An unconfirmed leftover is replaced.
  LocalSetupIdentity leftover = identity();
  leftover.confirmed = false;
  keepIdentity(leftover);
  // Named in the order in which the creation draws them. The four fill bytes differ so that each
  // secret can be told apart in the wipe log and in the stored results.
  const Bytes recoverySeed(32, 0x11), deviceSeed(32, 0x22), share(32, 0x33), salt(16, 0x44);
  box->script({recoverySeed, deviceSeed, share, salt});
  std::vector<std::pair<PinSaveStage, bool>> stages;
  const FamilySetupSnapshot snapshot = setup().createWithPin(accountId, "135791", [&](PinSaveStage stage) {
    // Comparing the store with the leftover inside the callback shows the moment of the stage: the
    // pair holds true only if the new identity has not yet taken the leftover's place.
    stages.emplace_back(stage, keptIdentity() == leftover);
  });

  // SAVING once, before the identity was written; the draws in order.
  EXPECT_EQ(stages, (std::vector<std::pair<PinSaveStage, bool>>{{PinSaveStage::SAVING, true}}));
  const std::vector<std::int32_t> draws = box->draws();
  // Only the first four draws are pinned. Those that follow come from libsodium, and their number
  // and sizes are left open here.
  const std::vector<std::int32_t> firstDraws(draws.begin(), draws.begin() + 4);
  EXPECT_EQ(firstDraws, (std::vector<std::int32_t>{32, 32, 32, 16}));
  EXPECT_EQ(snapshot.availability, Availability::READY);
  EXPECT_TRUE(snapshot.personalReady);

  const std::optional<LocalSetupIdentity> kept = keptIdentity();
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->confirmed);
  // An identity made by a creation is tied to no session, unlike one made by a device request,
  // which carries the session id of the status it was built from.
  EXPECT_FALSE(kept->sessionId);
  EXPECT_FALSE(kept->replacesDeviceKeyId);
  EXPECT_FALSE(kept->proofHash.empty());
  EXPECT_EQ(kept->deviceSeed, platform::toBase64(deviceSeed));
  // The expected key is computed from the scripted seed by the other box. Together with the seed
  // check above, this shows that the second draw became the device's key pair.
  EXPECT_EQ(kept->devicePublicKey, platform::toHex(crypto->seedKeypair(deviceSeed).publicKey));
  EXPECT_EQ(snapshot.deviceKeyId, kept->deviceKeyId);
  EXPECT_EQ(snapshot.personalSpaceId, kept->personalSpaceId);
  // The load registered the account and settled the PIN material into "pin.".
  EXPECT_EQ(familySetup.calls("list_account_bootstrap").size(), 1u);
  EXPECT_FALSE(kept->pendingPinMaterial);
  const std::optional<std::string> guard = storage->retrieveString("pin." + accountId);
  ASSERT_TRUE(guard);
  encryption::PinGuardMaterial material = encryption::PinRecoveryCodec(box).decodeGuardMaterial(*guard);
  // The registration id links three places: the guard material, the kept identity and the binding
  // of the blob. They must agree, or the stored share would belong to another registration than
  // the blob.
  EXPECT_EQ(material.registrationId(), kept->pinRegistrationId);
  EXPECT_EQ(material.share(), share);
  // The blob opens with the PIN to the recovery seed, whose public key is kept.
  const encryption::PinBlobBinding binding{*kept->pinRegistrationId, accountId, kept->recoveryKeyId};
  encryption::PinRecoveryCodec codec(box);
  const Bytes blob = platform::fromHex(*kept->pinBlob);
  // The PIN keys are derived again from outside, with the salt read back out of the blob instead
  // of the scripted one. Opening then needs both parts: the keys from the PIN and the share that
  // was kept on the device.
  encryption::PinBlobSecrets secrets{codec.derive("135791", codec.blobSalt(blob, binding.registrationId), accountId,
                                                  binding.registrationId),
                                     share};
  EXPECT_EQ(codec.openBlob(blob, binding, secrets, platform::fromHex(kept->recoveryPublicKey)), recoverySeed);
  // Every secret of the creation was wiped.
  for (const Bytes& secret : {recoverySeed, deviceSeed, share, salt, crypto->seedKeypair(deviceSeed).secretKey}) {
    EXPECT_TRUE(box->wasWiped(secret));
  }
  // The keys derived above equal those of the creation because the stretch is deterministic, so
  // their contents can be looked up in the wipe log even though the creation never handed them
  // out.
  EXPECT_TRUE(box->wasWiped(secrets.keys.check));
  EXPECT_TRUE(box->wasWiped(secrets.keys.wrap));

  // A second creation is a resumption, not a new account.
  EXPECT_EQ(failure([&] { setup().createWithPin(accountId, "135791", {}); }), "Check failed.");
}

TEST_F(AccountSetupRepoTest, AFailedSelfCheckWipesTheSecretsAndWritesNoIdentity) {
  const Bytes recoverySeed(32, 0x51), deviceSeed(32, 0x52), share(32, 0x53), salt(16, 0x54);
  box->script({recoverySeed, deviceSeed, share, salt});
  // Every opening now succeeds with one bit changed, so the creation's check of its own results
  // fails although all the sealing went well.
  box->corruptOpen = true;
  int stages = 0;
  EXPECT_NE(failure([&] { setup().createWithPin(accountId, "135791", [&](PinSaveStage) { ++stages; }); }), "<none>");
  // The check comes before SAVING is reported. A caller that sees the stage can take it that the
  // new secrets have passed it.
  EXPECT_EQ(stages, 0);
  EXPECT_FALSE(keptIdentity());
  // The genesis stays queued; a new creation draws new keys.
  EXPECT_EQ(listStore->pending(accountId).size(), 1u);
  for (const Bytes& secret : {recoverySeed, deviceSeed, share, salt, crypto->seedKeypair(deviceSeed).secretKey}) {
    EXPECT_TRUE(box->wasWiped(secret));
  }
}

TEST_F(AccountSetupRepoTest, ACreationWhoseBlobDoesNotOpenSendsNothing) {
  box->corruptOpen = true;
  EXPECT_EQ(failure([&] { setup().createWithPin(accountId, "135791", {}); }), "incorrect PIN blob");
  // The blob is opened once on the device before registration. If a blob that cannot be opened
  // were registered, the PIN could never bring the recovery seed back.
  EXPECT_TRUE(familySetup.calls("list_account_bootstrap").empty());
  EXPECT_FALSE(keptIdentity());
}

using AccountSetupRepoThreads = AccountSetupRepoTest;

TEST_F(AccountSetupRepoThreads, TwoCreationsTogetherRunOneAfterTheOther) {
  // The server takes the registration but goes on reporting the account uninitialized.
  familySetup.script("list_account_bootstrap", [](const BackendCall&) { return std::optional<Reply>(Reply{200, "{}"}); });
  std::vector<std::string> outcomes(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    // `i` is captured by value because the loop changes it while the threads run. Each thread
    // writes its own element of a vector whose size is already fixed, so the outcomes need no
    // lock.
    threads.emplace_back([&, i] { outcomes[i] = failure([&] { setup().createWithPin(accountId, "135791", {}); }); });
  }
  for (auto& thread : threads) thread.join();
  std::sort(outcomes.begin(), outcomes.end());
  // The server's answer would allow both creations, so it is the identity written by the first
  // that stops the second. That works only if the second reads the store after the first has
  // finished; with the two interleaved, both could find no identity and register different keys.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"<none>", "Confirmed setup must be resumed"}));
  EXPECT_EQ(keptIdentity()->confirmed, true);
}

// ---- The device request.

class DeviceRequestTest : public AccountSetupRepoTest {
 protected:
  // The clock stands still at `nowMs`, which at() uses as well, so an expiry can be placed exactly
  // on the current moment. `requesting` shares the identity store of `owners`, so what
  // keepIdentity() writes is what it finds.
  DeviceRequestTest()
      : clock(std::make_shared<platform::ManualWallClock>(platform::Instant{platform::Millis{nowMs.load()}})),
        requesting(AccountSetupRepo::Collaborators{.backend = setupBackend,
                                                   .storage = storage,
                                                   .crypto = box,
                                                   .json = json,
                                                   .lists = repo,
                                                   .identities = owners.identities,
                                                   // No `status`: not read by these tests.
                                                   .accounts = owners.load,
                                                   .clock = clock}),
        request(backend, "device_request"),
        renew(backend, "device_request_renew") {}

  // A value that is not given is left out of the status altogether instead of being written as
  // null.
  OrderedJson status(std::optional<std::string> key, std::optional<std::string> state,
                     std::optional<std::string> expires = std::nullopt) const {
    OrderedJson status{{"session_id", "session"}, {"personal_space_id", personal}};
    if (key) status["device_key_id"] = *key;
    if (state) status["device_state"] = *state;
    if (expires) status["device_expires_at"] = *expires;
    return status;
  }
  // The empty texts are valid: a device that asks to join knows the recovery key's id but not yet
  // its public key or envelope. The fields must be present all the same, and leaving one out fails
  // with "Required value was null."
  OrderedJson description() {
    return OrderedJson{{"recovery_key_id", recoveryKeyText()}, {"recovery_public_key", ""}, {"proof_envelope", ""}};
  }
  LocalSetupIdentity requestWith(const OrderedJson& status) {
    return requesting.requestDevice(accountId, status, description());
  }
  // An instant relative to the fixed clock as ISO text. at(1) is one millisecond ahead of it, and
  // at(0) is the current moment itself.
  std::string at(std::int64_t offsetMs) {
    return platform::formatInstant(platform::Instant{platform::Millis{nowMs.load() + offsetMs}});
  }

  std::shared_ptr<platform::ManualWallClock> clock;
  // Built with `clock`, so it must be declared after it.
  AccountSetupRepo requesting;
  TestProcedure request;
  TestProcedure renew;
};

TEST_F(DeviceRequestTest, TheStoredIdentityIsReusedOnlyWhileTheServerKeyIsValid) {
  LocalSetupIdentity stored = identity();
  // An identity made by a device request has an empty proof hash, and the stored one is given that
  // form.
  stored.proofHash = "";
  LocalSetupIdentity replacing = stored;
  // Key 1 here is a renewal of key 7 that the server has not confirmed. A status that still shows
  // key 7 is then expected, and must not lead to yet another new key.
  replacing.replacesDeviceKeyId = keyText(7);
  struct Case {
    const char* name;
    LocalSetupIdentity kept;
    OrderedJson status;
    bool reused;
    std::optional<std::string> replaces;  // of a new identity
  };
  // The rules behind the rows: the kept key stays while the server names no key, names the key it
  // replaces, or shows it pending with an expiry later than now. at(1) still counts, while at(0)
  // equals the clock and is already expired. A new identity records the server's key as replaced
  // when that key is revoked or expired. An active key 9 belongs to another device, so it is left
  // alone and a plain request is made.
  const std::vector<Case> cases{
      {"no server key", stored, status(std::nullopt, std::nullopt), true, std::nullopt},
      {"own key pending", stored, status(keyText(1), "pending", at(1)), true, std::nullopt},
      {"own key pending, expired now", stored, status(keyText(1), "pending", at(0)), false, keyText(1)},
      {"own key revoked", stored, status(keyText(1), "revoked"), false, keyText(1)},
      {"replaced key revoked", replacing, status(keyText(7), "revoked"), true, std::nullopt},
      {"another key active", stored, status(keyText(9), "active"), false, std::nullopt},
      {"another key revoked", stored, status(keyText(9), "revoked"), false, keyText(9)},
  };
  for (const Case& c : cases) {
    keepIdentity(c.kept);
    // The procedures collect calls over all rows, so each row compares with the counts from just
    // before it.
    const std::size_t requests = request.count(), renewals = renew.count();
    const LocalSetupIdentity used = requestWith(c.status);
    EXPECT_EQ(used == c.kept, c.reused) << c.name;
    // The returned identity and the stored one must be the same. If the key sent to the server
    // were not the key kept, the device could not use its approval.
    EXPECT_EQ(keptIdentity(), used) << c.name;
    if (!c.reused) {
      EXPECT_NE(used.deviceKeyId, c.kept.deviceKeyId) << c.name;
      EXPECT_EQ(used.replacesDeviceKeyId, c.replaces) << c.name;
      EXPECT_EQ(used.sessionId, "session");
      EXPECT_EQ(used.proofHash, "");
      EXPECT_TRUE(used.confirmed);
    }
    // The renewal exactly when the identity replaces a key, with its three parameters.
    if (used.replacesDeviceKeyId) {
      ASSERT_EQ(renew.count(), renewals + 1) << c.name;
      EXPECT_EQ(request.count(), requests) << c.name;
      // Comparing the dumped text fixes the names and the order of the parameters as well as their
      // values. The \x prefix is PostgreSQL's hex form for bytes; the identity itself keeps plain
      // hex.
      EXPECT_EQ(renew.calls.back().dump(), (Json{{"p_previous_key_id", *used.replacesDeviceKeyId},
                                                  {"p_key_id", used.deviceKeyId},
                                                  {"p_public_key", "\\x" + used.devicePublicKey}})
                                               .dump())
          << c.name;
    } else {
      ASSERT_EQ(request.count(), requests + 1) << c.name;
      EXPECT_EQ(request.calls.back().dump(),
                (Json{{"p_key_id", used.deviceKeyId}, {"p_public_key", "\\x" + used.devicePublicKey}}).dump())
          << c.name;
    }
  }
  // Another session's identity is never reused.
  LocalSetupIdentity other = stored;
  other.sessionId = "older";
  keepIdentity(other);
  // With no key on the server, the first row of the table reused the same identity, so the
  // different session id is the sole cause of the new key here.
  EXPECT_NE(requestWith(status(std::nullopt, std::nullopt)).deviceKeyId, other.deviceKeyId);
}

TEST_F(DeviceRequestTest, MissingValuesAndBadExpiriesWriteNothing) {
  keepIdentity(identity());
  OrderedJson noSession = status(std::nullopt, std::nullopt);
  noSession.erase("session_id");
  OrderedJson nullSpace = status(std::nullopt, std::nullopt);
  nullSpace["personal_space_id"] = nullptr;
  OrderedJson objectKey = status(std::nullopt, std::nullopt);
  // An object stands where a text is expected. It must not be read as "no key on the server",
  // which would let the request go on.
  objectKey["device_key_id"] = OrderedJson::object();
  EXPECT_EQ(failure([&] { requestWith(noSession); }), "Required value was null.");
  EXPECT_EQ(failure([&] { requestWith(nullSpace); }), "Required value was null.");
  EXPECT_NE(failure([&] { requestWith(objectKey); }), "<none>");
  EXPECT_NE(failure([&] { requestWith(status(keyText(1), "pending", "tomorrow")); }), "<none>");
  EXPECT_EQ(failure([&] { requesting.requestDevice(accountId, status(std::nullopt, std::nullopt), OrderedJson::object()); }),
            "Required value was null.");
  // Each of the five calls above fails before the store or the server is touched. An identity
  // written too early would replace a good one with keys the server was never told about.
  EXPECT_EQ(keptIdentity(), identity());
  EXPECT_EQ(request.count() + renew.count(), 0u);

  // A description without a proof envelope: the new seed and secret key are wiped.
  const Bytes seed(32, 0x61);
  // The seed is scripted so that it can be looked up in the wipe log. It is drawn before the
  // missing envelope is noticed, so the wipe has to happen on the way out of a failure.
  box->script({seed});
  OrderedJson partial = description();
  partial.erase("proof_envelope");
  EXPECT_EQ(failure([&] { requesting.newDeviceIdentity("session", personal, partial); }), "Required value was null.");
  EXPECT_TRUE(box->wasWiped(seed));
  EXPECT_TRUE(box->wasWiped(crypto->seedKeypair(seed).secretKey));
  EXPECT_EQ(keptIdentity(), identity());
}

// ---- PIN recovery.

class PinRecoveryTest : public AccountSetupRepoTest {
 protected:
  PinRecoveryTest()
      : recoverySeed(32, 150),
        pinMaterial(backend, "pin_material"),
        recoveryMaterial(backend, "recovery_material"),
        complete(backend, "list_pin_recovery_complete"),
        request(backend, "device_request") {
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
  }

  // The recovery material of the kept identity, with a blob sealed under registration id `registration`.
  Json materialOf(const LocalSetupIdentity& kept, const std::string& registration = kRegistration) {
    // Builds a complete reply from codecs that work, so the code under test really opens the blob
    // and the proof. `registration_` keeps the proof of the latest call, and a test that opens the
    // envelope itself must use it before calling this again.
    encryption::PinRecoveryCodec codec(box);
    const encryption::PinBlobBinding binding{registration, accountId, kept.recoveryKeyId};
    encryption::PinBlobSecrets secrets{keys(), share};
    const Bytes blob = codec.sealBlob(binding, salt, secrets, recoverySeed);
    const encryption::RecoveryIdentityContext context(accountId, kept.recoveryKeyId);
    registration_ = encryption::RecoveryIdentityProofCodec(box).create(context, recoverySeed);
    return Json{{"account_id", accountId},
                {"device_key_id", kept.deviceKeyId},
                {"device_public_key", kept.devicePublicKey},
                {"registration_id", registration},
                {"blob", platform::toHex(blob)},
                {"recovery_key_id", kept.recoveryKeyId},
                {"recovery_public_key", platform::toHex(crypto->seedKeypair(recoverySeed).publicKey)},
                {"proof_envelope", platform::toHex(registration_.proofEnvelope)},
                {"attempts", 0},
                {"retry_after_ms", 0},
                {"locked", false},
                {"has_trusted_devices", false},
                {"password_recovery_available", false}};
  }
  // Derived anew for each caller, with equal results, so a test can pass one copy into a
  // completion and compare the stored check value with another.
  encryption::PinKeys keys() {
    return encryption::PinRecoveryCodec(box).derive("135791", salt, accountId, kRegistration);
  }
  std::shared_ptr<const PinRecoveryMaterial> parsed(const Json& material) {
    return PinRecoveryMaterial::parse(OrderedJson::parse(material.dump()));
  }
  // A page of the personal space's history at `epoch`, with envelopes of epochs first..last
  // sealed to the recovery key.
  Json page(std::int64_t epoch, std::int64_t first, std::int64_t last, std::int64_t revision = 3) {
    // The key sealed for an epoch is 32 bytes of that epoch's number, so an opened key shows which
    // epoch it came from. With `last` below `first` the page carries no envelopes, as in page(0,
    // 1, 0).
    const LocalSetupIdentity kept = identity();
    Json envelopes = Json::array();
    encryption::SpaceKeyEnvelopeCodec codec(crypto);
    for (std::int64_t at = first; at <= last; ++at) {
      const encryption::SpaceKeyEnvelopeContext context(personal, at, kept.recoveryKeyId,
                                                        encryption::SpaceKeyRecipientKind::RECOVERY);
      const Bytes sealed =
          codec.seal(context, Bytes(32, static_cast<std::uint8_t>(at)), crypto->seedKeypair(recoverySeed).publicKey);
      envelopes.push_back(Json{{"epoch", at}, {"ciphertext", platform::toHex(sealed)}});
    }
    return Json{{"space_id", personal},
                {"recovery_key_id", kept.recoveryKeyId},
                {"device_key_id", kept.deviceKeyId},
                {"device_public_key", kept.devicePublicKey},
                {"authority_revision", revision},
                {"epoch", epoch},
                {"envelopes", envelopes}};
  }
  void servePages(std::vector<Json> pages) {
    // The queue is shared because the reply function outlives this call. Its last page is not
    // removed, so further calls receive it again instead of reading from an empty queue; at least
    // one page must be given.
    auto queue = std::make_shared<std::deque<Json>>(pages.begin(), pages.end());
    recoveryMaterial.reply = [queue](const Json&) {
      Json next = queue->front();
      if (queue->size() > 1) queue->pop_front();
      return answer(next);
    };
  }
  OrderedJson history() {
    // Calls the history step directly, apart from the completion that uses it. The permit names
    // this device's own key, which is the key the history gets sealed to.
    const SealPermit permit = SetupLists(repo, crypto, [] { return std::string("Mac"); })
                                  .selfPermit(accountId, keyText(1), platform::toHex(me.x25519(1).view()));
    return setup().prepareRecoveryHistory(accountId, identity(), recoverySeed, permit);
  }

  static constexpr const char* kRegistration = "70000000-0000-4000-8000-000000000007";
  const Bytes recoverySeed;
  const Bytes share = Bytes(32, 0x33);
  const Bytes salt = Bytes(16, 0x44);
  encryption::RecoveryIdentityRegistration registration_;
  TestProcedure pinMaterial;
  TestProcedure recoveryMaterial;
  TestProcedure complete;
  TestProcedure request;
};

TEST_F(PinRecoveryTest, TheHistoryIsReadInConsecutivePagesAndSealedToThisDevice) {
  // The personal space is at epoch 5 and its history comes in two pages, epochs 1 to 3 and then 4
  // to 5.
  servePages({page(5, 1, 3), page(5, 4, 5)});
  const OrderedJson found = history();
  ASSERT_EQ(recoveryMaterial.calls.size(), 2u);
  EXPECT_EQ(recoveryMaterial.calls[0].dump(), R"({"p_after_epoch":0})");
  // The second request continues after the last epoch received, which is 3. The reading ends when
  // epoch 5 has arrived, without a third call.
  EXPECT_EQ(recoveryMaterial.calls[1].dump(), R"({"p_after_epoch":3})");
  EXPECT_TRUE(model::isInCanonicalForm(found.at("p_operation_id").get<std::string>()));
  EXPECT_EQ(found.at("p_recovery_key_id"), recoveryKeyText());
  // The authority revision that both pages reported is passed on, which ties the completion to the
  // state in which the history was read.
  EXPECT_EQ(found.at("p_expected_revision"), 3);
  const OrderedJson& envelopes = found.at("p_history_envelopes");
  ASSERT_EQ(envelopes.size(), 5u);
  encryption::SpaceKeyEnvelopeCodec codec(crypto);
  for (std::int64_t at = 1; at <= 5; ++at) {
    const OrderedJson& envelope = envelopes[at - 1];
    EXPECT_EQ(envelope.at("epoch"), at);
    // Plain hex, opened by this device's seed to the epoch's key.
    const std::string ciphertext = envelope.at("ciphertext").get<std::string>();
    // rfind with position 0 looks only at the start of the text, so npos means that the prefix is
    // absent.
    EXPECT_EQ(ciphertext.rfind("\\x", 0), std::string::npos);
    const encryption::SpaceKeyEnvelopeContext context(personal, at, keyText(1), encryption::SpaceKeyRecipientKind::DEVICE);
    // The pages were sealed to the recovery key in a RECOVERY context. That this opens with the
    // device's seed in a DEVICE context shows that each key was sealed again and the page's
    // ciphertext not simply passed along.
    EXPECT_EQ(codec.open(platform::fromHex(ciphertext), context, Bytes(32, 1)), Bytes(32, static_cast<std::uint8_t>(at)));
    EXPECT_TRUE(box->wasWiped(Bytes(32, static_cast<std::uint8_t>(at))));
  }

  // A space at epoch 0: one page, no envelopes.
  recoveryMaterial.calls.clear();
  servePages({page(0, 1, 0)});
  EXPECT_TRUE(history().at("p_history_envelopes").empty());
  EXPECT_EQ(recoveryMaterial.calls.size(), 1u);

  Json otherDevice = page(1, 1, 1);
  otherDevice["device_key_id"] = keyText(2);
  Json fractional = page(1, 1, 1);
  // A fraction has to be refused and not cut down to 1, where the page would look complete.
  fractional["epoch"] = 1.5;
  // After epochs 1 and 2 the next must be 3, so a page starting at 4 leaves a gap. A revision
  // going from 3 to 4 means the pages describe different states. An empty page below epoch 5
  // brings no progress: accepting it would ask for the same page again without end.
  const std::vector<std::pair<const char*, std::vector<Json>>> broken{
      {"a skipped epoch", {page(5, 1, 2), page(5, 4, 5)}},
      {"epoch 4097", {page(4097, 1, 1)}},
      {"the revision moved", {page(5, 1, 3), page(5, 4, 5, 4)}},
      {"an empty page short of the epoch", {page(5, 1, 0)}},
      {"an envelope past the epoch", {page(1, 1, 2)}},
      {"another device", {otherDevice}},
      {"a fractional epoch", {fractional}},
      {"no object", {Json::array()}},
  };
  for (const auto& [name, pages] : broken) {
    servePages(pages);
    EXPECT_EQ(failure([&] { history(); }), "Check failed.") << name;
  }
}

TEST_F(PinRecoveryTest, BeginningRegistersThisDeviceAndChecksTheMaterial) {
  OrderedJson status = active();
  // The server shows another device's key, so this device has to make and register one of its own
  // before it can be given any material.
  status["device_key_id"] = keyText(2);
  status.erase("recovery_key_id");
  serveStatus(status);
  EXPECT_EQ(failure([&] { setup().beginPinRecovery(accountId); }), "Required value was null.");
  EXPECT_FALSE(keptIdentity());
  // Without a recovery key id the call fails before an identity is stored or a request is sent, so
  // nothing is left behind to clean up.
  EXPECT_EQ(request.count(), 0u);

  status["recovery_key_id"] = recoveryKeyText();
  serveStatus(status);
  bool otherDevice = true;
  pinMaterial.reply = [&](const Json&) {
    // The reply is built from the identity in the store at the time of the call. This works only
    // because the new identity is written before the material is asked for.
    LocalSetupIdentity kept = *keptIdentity();
    if (otherDevice) kept.deviceKeyId = keyText(2);
    return answer(materialOf(kept));
  };
  EXPECT_EQ(failure([&] { setup().beginPinRecovery(accountId); }), "Check failed.");
  const std::optional<LocalSetupIdentity> registered = keptIdentity();
  ASSERT_TRUE(registered);
  // The material named another device, so its recovery key was not taken over. The identity and
  // the request stay, and the next attempt can use them.
  EXPECT_EQ(registered->recoveryPublicKey, "");
  ASSERT_EQ(request.count(), 1u);
  EXPECT_EQ(request.calls[0].at("p_key_id"), registered->deviceKeyId);
  // The server now shows that key pending.
  status["device_key_id"] = registered->deviceKeyId;
  status["device_state"] = "pending";
  serveStatus(status);

  // The same session's identity is reused; the material's recovery key is kept with it.
  otherDevice = false;
  const std::shared_ptr<const PinRecoveryMaterial> material = setup().beginPinRecovery(accountId);
  const std::optional<LocalSetupIdentity> kept = keptIdentity();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->deviceKeyId, registered->deviceKeyId);
  EXPECT_EQ(material->deviceKeyId, kept->deviceKeyId);
  EXPECT_EQ(kept->recoveryPublicKey, platform::toHex(material->recoveryPublicKey));
  EXPECT_EQ(kept->proofEnvelope, platform::toHex(material->proofEnvelope));
  EXPECT_EQ(request.count(), 2u);
  // The key is registered again with the same parameters. A repeated beginning is thus a resend of
  // one request and does not leave a second pending key on the server.
  EXPECT_EQ(request.calls[1], request.calls[0]);
}

TEST_F(PinRecoveryTest, ASavedRequestIsResentAndSettled) {
  keepIdentity(identity());
  const std::shared_ptr<const PinRecoveryMaterial> material = parsed(materialOf(identity()));
  // The saved form holds the parameters of the call plus `device_key_id`, which tells a later
  // attempt whose request it is. The proof token is not part of it; it is obtained again from the
  // material each time.
  const Json saved{{"p_operation_id", "op-1"},
                   {"p_recovery_key_id", recoveryKeyText()},
                   {"p_registration_id", kRegistration},
                   {"device_key_id", keyText(1)},
                   {"p_body", "\\x00"},
                   {"p_signature", "\\x01"}};
  storage->storeString("pin-recovery." + accountId, saved.dump());
  std::string namedDevice = keyText(2);
  complete.reply = [&](const Json&) {
    return answer(Json{{"registration_id", kRegistration}, {"device_key_id", namedDevice}});
  };
  // A reply naming another device: the request stays for the next attempt.
  EXPECT_EQ(failure([&] { setup().completePinRecovery(*material, accountId, keys(), share, std::nullopt); }),
            "Check failed.");
  EXPECT_TRUE(stored("pin-recovery."));
  EXPECT_FALSE(stored("pin."));

  namedDevice = keyText(1);
  // The reply now names this device, and the completion is settled before this failure is raised:
  // the checks below find the guard material stored and the request gone.
  EXPECT_EQ(failure([&] { setup().completePinRecovery(*material, accountId, keys(), share, std::nullopt); }),
            "Runner identity changed");
  ASSERT_EQ(complete.calls.size(), 2u);
  const encryption::RecoveryIdentityContext context(accountId, recoveryKeyText());
  // Opened here independently, with the proof that went into the material, to know which token the
  // request must carry.
  Bytes token = encryption::RecoveryIdentityProofCodec(box).open(registration_.proofEnvelope, context, recoverySeed);
  Json sent = saved;
  // The expected call is the saved request without the device id and with the token added at the
  // end. Building it from the saved text shows that the body and signature were resent unchanged.
  sent.erase("device_key_id");
  sent["p_proof_token"] = "\\x" + platform::toHex(token);
  EXPECT_EQ(complete.calls[1].dump(), sent.dump());
  // A refused reply must not change the request. The same operation id goes out again, so the
  // server can recognize an operation it has already carried out.
  EXPECT_EQ(complete.calls[0], complete.calls[1]);
  EXPECT_TRUE(box->wasWiped(token));
  EXPECT_TRUE(box->wasWiped(recoverySeed));
  // The guard material is kept, the request gone.
  EXPECT_FALSE(stored("pin-recovery."));
  const std::optional<std::string> guard = storage->retrieveString("pin." + accountId);
  ASSERT_TRUE(guard);
  encryption::PinGuardMaterial decoded = encryption::PinRecoveryCodec(box).decodeGuardMaterial(*guard);
  EXPECT_EQ(decoded.registrationId(), kRegistration);
  EXPECT_EQ(decoded.check(), keys().check);
  EXPECT_EQ(decoded.share(), share);
}

TEST_F(PinRecoveryTest, MismatchesAndForeignRequestsStopBeforeTheServer) {
  keepIdentity(identity());
  LocalSetupIdentity other = identity();
  // The material speaks of key 2 while the device keeps key 1. Going on would complete the
  // recovery for a device that is not this one.
  other.deviceKeyId = keyText(2);
  EXPECT_EQ(failure([&] {
              setup().completePinRecovery(*parsed(materialOf(other)), accountId, keys(), share, std::nullopt);
            }),
            "Check failed.");
  Json noBlob = materialOf(identity());
  // Material without a blob and registration can still be parsed; it is the completion that cannot
  // do without them.
  noBlob.erase("blob");
  noBlob.erase("registration_id");
  EXPECT_EQ(failure([&] { setup().completePinRecovery(*parsed(noBlob), accountId, keys(), share, std::nullopt); }),
            "Required value was null.");

  // A request kept for another registration is dropped and a new one is built, which needs the runner.
  const std::shared_ptr<const PinRecoveryMaterial> material = parsed(materialOf(identity()));
  // The device id is right and only the registration differs, ending in 8 instead of 7, so the
  // registration alone is enough to drop the request.
  storage->storeString("pin-recovery." + accountId,
                       Json{{"p_registration_id", "70000000-0000-4000-8000-000000000008"},
                            {"device_key_id", keyText(1)},
                            {"p_body", "\\x00"}}
                           .dump());
  EXPECT_EQ(failure([&] { setup().completePinRecovery(*material, accountId, keys(), share, std::nullopt); }),
            "Runner identity changed");
  EXPECT_FALSE(stored("pin-recovery."));
  // A kept text that is no object fails and stays.
  storage->storeString("pin-recovery." + accountId, "[1]");
  EXPECT_EQ(failure([&] { setup().completePinRecovery(*material, accountId, keys(), share, std::nullopt); }),
            "json:WrongType");
  EXPECT_TRUE(stored("pin-recovery."));
  // Counted once at the end, over all the attempts above: none of them reached the completion
  // call.
  EXPECT_EQ(complete.count(), 0u);
  EXPECT_FALSE(stored("pin."));
  EXPECT_TRUE(box->wasWiped(recoverySeed));
}

// ---- The personal reset.

class PersonalResetTest : public AccountSetupRepoTest {
 protected:
  PersonalResetTest() : preview(backend, "personal_reset_preview"), reset(backend, "list_personal_reset") {}

  // Everything is as for a ready device except the state the server reports. The keys still match,
  // so a reset is allowed to go ahead.
  void pendingDevice() {
    readyDevice();
    OrderedJson status = active();
    status["device_state"] = "pending";
    serveStatus(status);
  }

  TestProcedure preview;
  TestProcedure reset;
};

TEST_F(PersonalResetTest, ThePreviewReadsTheModeTheReasonAndTheFlags) {
  // A null reason and a missing one mean the same, while the mode, both flags and their types must
  // be right. "HELD" in capitals, an unknown reason and a text "true" are errors, so that a reply
  // the app does not understand cannot be shown as permission to reset.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"family_mode":"held","reason":null,"allowed":true,"other_device_signed_in":false})",
       "PersonalResetPreview(familyMode=HELD, allowed=true, sessionStale=false, otherDeviceSignedIn=false)"},
      {R"({"family_mode":"none","reason":"session_stale","allowed":false,"other_device_signed_in":true})",
       "PersonalResetPreview(familyMode=NONE, allowed=false, sessionStale=true, otherDeviceSignedIn=true)"},
      {R"({"family_mode":"reset","allowed":true,"other_device_signed_in":false})",
       "PersonalResetPreview(familyMode=RESET, allowed=true, sessionStale=false, otherDeviceSignedIn=false)"},
      {R"({"family_mode":"HELD","reason":null,"allowed":true,"other_device_signed_in":false})",
       "Unexpected family access response"},
      {R"({"family_mode":"held","reason":"too_soon","allowed":true,"other_device_signed_in":false})",
       "Unexpected PIN response"},
      {R"({"family_mode":"held","reason":null,"allowed":"true","other_device_signed_in":false})",
       "Unexpected family access response"},
      {R"({"reason":null,"allowed":true,"other_device_signed_in":false})", "Unexpected family access response"},
      {R"([])", "json:WrongType"},
  };
  for (const auto& [reply, expected] : cases) {
    // The init capture makes a copy of the structured binding, which C++17 does not let a lambda
    // capture by name.
    preview.reply = [reply = reply](const Json&) { return Reply{200, reply}; };
    std::string got;
    const std::string failed = failure([&] { got = platform::toText(setup().personalResetPreview(accountId)); });
    // Each row expects either the preview's text or an error message, and this compares whichever
    // of the two came out.
    EXPECT_EQ(failed == "<none>" ? got : failed, expected) << reply;
  }
  for (const Json& call : preview.calls) EXPECT_EQ(call.dump(), "{}");
  EXPECT_FALSE(keptIdentity());
}

TEST_F(PersonalResetTest, AnActiveDeviceOnlyLoadsAndABadPinOrStateStopsEarly) {
  // No identity or status exists yet, and still the message is the one for the PIN, so the PIN is
  // checked first.
  EXPECT_EQ(failure([&] { setup().personalReset(accountId, "000000", {}); }), "Failed requirement.");
  EXPECT_EQ(failure([&] { setup().personalReset(accountId, "135791", {}); }), "Required value was null.");
  readyDevice();
  // A device that is already active has nothing to start over. The call ends as a plain load, with
  // no draws and no reset request, so repeating a reset that went through does no harm to the new
  // keys.
  const FamilySetupSnapshot snapshot = setup().personalReset(accountId, "135791", {});
  EXPECT_EQ(snapshot.availability, Availability::READY);
  EXPECT_TRUE(box->draws().empty());
  OrderedJson revoked = active();
  revoked["device_state"] = "pending";
  // The pending key on the server is not the one this device keeps. The reset would answer for
  // another device, so it stops before any secret is drawn.
  revoked["device_key_id"] = keyText(2);
  serveStatus(revoked);
  EXPECT_EQ(failure([&] { setup().personalReset(accountId, "135791", {}); }), "Check failed.");
  EXPECT_TRUE(box->draws().empty());
  EXPECT_EQ(reset.count(), 0u);
}

TEST_F(PersonalResetTest, AResetWhoseBlobDoesNotOpenStopsBeforeItsRequestAndWipesTheSecrets) {
  pendingDevice();
  const Bytes recoverySeed(32, 0x81), share(32, 0x82), salt(16, 0x83);
  // Three draws instead of the creation's four: the device key is kept through a reset, so no
  // device seed is drawn.
  box->script({recoverySeed, share, salt});
  box->corruptOpen = true;
  int stages = 0;
  EXPECT_EQ(failure([&] { setup().personalReset(accountId, "135791", [&](PinSaveStage) { ++stages; }); }),
            "incorrect PIN blob");
  EXPECT_EQ(stages, 0);
  EXPECT_EQ(reset.count(), 0u);
  // Nothing was sent, so no trace of the attempt may stay in the identity; a pending reset here
  // would make later loads wait for an answer that cannot come.
  EXPECT_EQ(keptIdentity(), identity());
  for (const Bytes& secret : {recoverySeed, share, salt}) EXPECT_TRUE(box->wasWiped(secret));
}

TEST_F(PersonalResetTest, ARefusedResetClearsThePendingFieldsAndAMismatchKeepsThem) {
  pendingDevice();
  const Bytes recoverySeed(32, 0x71), share(32, 0x72), salt(16, 0x73);
  box->script({recoverySeed, share, salt});
  // A refusal is a definite answer that the reset did not happen, so the attempt can be forgotten.
  // The mismatched reply further down leaves that open and is handled differently.
  reset.reply = [](const Json&) { return Reply{403, R"({"message":"forbidden"})"}; };
  std::vector<bool> writtenAtStage;
  EXPECT_THROW(setup().personalReset(accountId, "135791",
                                     [&](PinSaveStage stage) {
                                       EXPECT_EQ(stage, PinSaveStage::SAVING);
                                       // SAVING is reported first and the pending fields are
                                       // written after it, so the callback still sees an identity
                                       // without them.
                                       writtenAtStage.push_back(keptIdentity()->pendingReset.has_value());
                                     }),
               model::AccountRpcException);
  EXPECT_EQ(writtenAtStage, std::vector<bool>{false});
  // Compared as a whole: the pending reset and the pending PIN material are both gone, and the old
  // recovery key is still the one in use.
  EXPECT_EQ(keptIdentity(), identity());
  EXPECT_TRUE(listStore->pending(accountId).size() == 1u);
  for (const Bytes& secret : {recoverySeed, share, salt}) EXPECT_TRUE(box->wasWiped(secret));

  ASSERT_EQ(reset.calls.size(), 1u);
  const Json& sent = reset.calls[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : sent.items()) keys.push_back(key);
  // The ordered JSON keeps the order of insertion, so this fixes the sequence of the parameters as
  // well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"p_operation_id", "p_acknowledge_loss", "p_recovery_key_id",
                                            "p_recovery_public_key", "p_recovery_proof_envelope",
                                            "p_recovery_proof_hash", "p_registration_id", "p_blob", "p_commitment",
                                            "p_request_id", "p_body", "p_signature"}));
  EXPECT_EQ(sent.at("p_acknowledge_loss"), true);
  for (const char* bytes : {"p_recovery_public_key", "p_blob", "p_commitment", "p_body", "p_signature"}) {
    // A result of 0 means that the text starts with the prefix.
    EXPECT_EQ(sent.at(bytes).get<std::string>().rfind("\\x", 0), 0u) << bytes;
  }
  EXPECT_EQ(sent.at("p_recovery_public_key"), "\\x" + platform::toHex(crypto->seedKeypair(recoverySeed).publicKey));

  // The reply names another device: the attempt stays pending, to be settled by a load.
  reset.reply = [](const Json& p) {
    // The registration id is echoed correctly, so only the device key can cause the failure. The
    // script is used up by now, and this second attempt draws its secrets from libsodium.
    return answer(Json{{"device_key_id", keyText(2)}, {"registration_id", p.at("p_registration_id")}});
  };
  EXPECT_EQ(failure([&] { setup().personalReset(accountId, "135791", {}); }), "Check failed.");
  ASSERT_EQ(reset.calls.size(), 2u);
  const std::optional<LocalSetupIdentity> kept = keptIdentity();
  // The server may have carried out the reset, so the new recovery key and PIN material must be
  // kept until a load finds out. Dropping them could lose the only copy of what the account now
  // uses.
  ASSERT_TRUE(kept && kept->pendingReset && kept->pendingPinMaterial);
  EXPECT_EQ(kept->pendingReset->recoveryKeyId, reset.calls[1].at("p_recovery_key_id"));
  // The identity keeps the hash as plain hex, and the prefix is added for the call.
  EXPECT_EQ("\\x" + kept->pendingReset->proofHash, reset.calls[1].at("p_recovery_proof_hash"));
  EXPECT_EQ(kept->deviceKeyId, keyText(1));
  // No id is shared between the two attempts.
  for (const char* id : {"p_operation_id", "p_request_id", "p_registration_id", "p_recovery_key_id"}) {
    EXPECT_NE(reset.calls[0].at(id), reset.calls[1].at(id)) << id;
  }
}

// ---- Family creation and the approval cancel.

class FamilyCreationTest : public AccountSetupRepoTest {
 protected:
  FamilyCreationTest() : create(backend, "list_family_create"), cancel(backend, "device_request_cancel") {}
  TestProcedure create;
  TestProcedure cancel;
};

TEST_F(FamilyCreationTest, OnlyAReadyAccountWithoutAFamilyAsksAndARetryKeepsTheFamilyId) {
  // Nothing is kept and no device is ready, so the creation is refused before a family id is
  // proposed.
  EXPECT_EQ(failure([&] { setup().createFamily(accountId); }), "Check failed.");
  readyDevice();
  create.reply = [](const Json&) { return Reply{500, R"({"message":"unavailable"})"}; };
  EXPECT_THROW(setup().createFamily(accountId), model::AccountRpcException);
  const std::optional<LocalSetupIdentity> proposed = keptIdentity();
  // A 500 does not tell whether the family was created. The proposed id was stored before the call
  // and stays, so a retry asks for the same family and cannot found a second one.
  ASSERT_TRUE(proposed && proposed->proposedFamilyId);
  // The server lets the account read the family list it has not created: no head yet.
  standIn.grant(accountId, ListKind::FAMILY, ListBytes(model::uuidToBytes(*proposed->proposedFamilyId)));
  EXPECT_THROW(setup().createFamily(accountId), model::AccountRpcException);
  ASSERT_EQ(create.calls.size(), 2u);
  for (const Json& call : create.calls) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : call.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"p_family_id", "p_body", "p_signature"}));
    EXPECT_EQ(call.at("p_family_id"), *proposed->proposedFamilyId);
    EXPECT_EQ(call.at("p_body").get<std::string>().rfind("\\x", 0), 0u);
  }
  // The whole calls are equal, body and signature included, so the retry sends the same signed
  // genesis again.
  EXPECT_EQ(create.calls[0], create.calls[1]);
  EXPECT_EQ(keptIdentity(), proposed);
  EXPECT_TRUE(SetupLists(repo, crypto).pending(accountId, SetupLists::FAMILY_GENESIS));
}

TEST_F(FamilyCreationTest, AProposalIsSpentOnceTheAccountIsInItsFamilyAndTheNextCreationDrawsANewId) {
  AuthoredFamily family = founded();
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  keepFamily(family.versions);
  readyDevice();
  LocalSetupIdentity proposing = identity();
  // The state after a founding whose answer was not seen: the family exists, but the device still
  // holds its proposal for it.
  proposing.proposedFamilyId = FAMILY_ID;
  keepIdentity(proposing);
  // The founding's genesis, still queued: the server took another one for the family.
  SetupLists(repo, crypto).familyGenesis(accountId, FAMILY_ID, keyText(1), Bytes(32, 1));
  standIn.family(accountId, {FAMILY_ID, "2026-01-01T00:00:00Z", {accountId}, {accountId}});
  EXPECT_EQ(setup().load(accountId).familyId, FAMILY_ID);
  // Equality with the plain identity shows that the load removed the proposal and changed nothing
  // else.
  EXPECT_EQ(keptIdentity(), identity());

  // The family ended: the next creation proposes a family of its own, signed for it, and a
  // creation the server refused is retried with that same id.
  standIn.endFamily(FAMILY_ID);
  create.reply = [](const Json&) { return Reply{500, R"({"message":"unavailable"})"}; };
  EXPECT_THROW(setup().createFamily(accountId), model::AccountRpcException);
  const std::optional<LocalSetupIdentity> kept = keptIdentity();
  ASSERT_TRUE(kept && kept->proposedFamilyId);
  EXPECT_NE(*kept->proposedFamilyId, FAMILY_ID);
  standIn.grant(accountId, ListKind::FAMILY, ListBytes(model::uuidToBytes(*kept->proposedFamilyId)));
  EXPECT_THROW(setup().createFamily(accountId), model::AccountRpcException);
  ASSERT_EQ(create.calls.size(), 2u);
  EXPECT_EQ(create.calls[0].at("p_family_id"), *kept->proposedFamilyId);
  EXPECT_EQ(create.calls[1], create.calls[0]);
  // Skips the two characters of the \x prefix, as fromHex is given plain hex.
  const std::string body = create.calls[0].at("p_body").get<std::string>().substr(2);
  // The list id inside the signed body must be the new family's. Sending the queued genesis of the
  // old family under a new id would pass a check of the parameter alone.
  EXPECT_EQ(uuid(codec.decode(platform::fromHex(body)).listId), *kept->proposedFamilyId);
  std::vector<std::string> queued;
  // The queue can hold operations of other kinds, so only family geneses are collected. One
  // remains, for the new id; the old family's is gone.
  for (const PendingListOperation& operation : listStore->pending(accountId)) {
    if (operation.op == SetupLists::FAMILY_GENESIS) queued.push_back(uuid(operation.listId));
  }
  EXPECT_EQ(queued, std::vector<std::string>{*kept->proposedFamilyId});
}

TEST_F(FamilyCreationTest, AnAccountWithAFamilyGetsItsSnapshotBack) {
  AuthoredFamily family = founded();
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  keepFamily(family.versions);
  readyDevice();
  standIn.family(accountId, {FAMILY_ID, "2026-01-01T00:00:00Z", {accountId}, {accountId}});
  const FamilySetupSnapshot snapshot = setup().createFamily(accountId);
  EXPECT_EQ(snapshot.familyId, FAMILY_ID);
  // The family is found by a load, so no creation is sent and no id is proposed.
  EXPECT_EQ(create.count(), 0u);
  EXPECT_EQ(keptIdentity(), identity());
}

TEST_F(FamilyCreationTest, TheApprovalIsCancelledOnlyForThisDevicePending) {
  setup().cancelApproval(accountId);  // nothing kept: nothing asked
  EXPECT_TRUE(familySetup.calls("account_status").empty());
  keepIdentity(identity());
  struct Case {
    const char* state;
    std::string key;
    bool cancels;
  };
  // Both conditions must hold: the state is pending and the key is this device's. The third row
  // has the right state with another device's key, and cancelling there would withdraw a request
  // made elsewhere.
  for (const Case& c : std::vector<Case>{{"pending", keyText(1), true},
                                         {"active", keyText(1), false},
                                         {"pending", keyText(2), false},
                                         {"revoked", keyText(1), false}}) {
    OrderedJson status = active();
    status["device_state"] = c.state;
    status["device_key_id"] = c.key;
    serveStatus(status);
    const std::size_t before = cancel.count();
    setup().cancelApproval(accountId);
    EXPECT_EQ(cancel.count(), before + (c.cancels ? 1 : 0)) << c.state << " " << c.key;
  }
  ASSERT_EQ(cancel.calls.size(), 1u);
  EXPECT_EQ(cancel.calls[0].dump(), (Json{{"p_key_id", keyText(1)}}).dump());
  // Cancelling is a matter for the server alone; the device keeps its identity.
  EXPECT_EQ(keptIdentity(), identity());
}

// ---- End to end on the stand-ins.

TEST_F(AccountSetupRepoTest, TheStandInRefusesAFamilyGenesisWhoseSignatureDoesNotVerify) {
  // A complete creation, so the server side knows the device key against which a family genesis is
  // verified.
  setup().createWithPin(accountId, "135791", {});
  const LocalSetupIdentity device = *keptIdentity();
  const std::string family = "7c1e9a2b-3d4f-4a5b-8c6d-7e8f9a0b1c2d";
  const encryption::SignedVersion genesis = SetupLists(repo, crypto).familyGenesis(
      accountId, family, device.deviceKeyId, platform::fromBase64(device.deviceSeed));
  // Calls the backend directly. The setup operations would sign the genesis themselves and leave
  // no way to send an altered signature.
  const auto create = [&](const encryption::SignedVersion& version) {
    return setupBackend->call(accountId, FamilySetupOperation::LIST_FAMILY_CREATE,
                              OrderedJson{{"p_family_id", family},
                                          {"p_body", "\\x" + platform::toHex(version.body.view())},
                                          {"p_signature", "\\x" + platform::toHex(version.signature.view())}});
  };
  platform::Bytes forged(genesis.signature.view().begin(), genesis.signature.view().end());
  // One changed bit in the signature, with the body untouched, so verification is the only thing
  // that can fail.
  forged[0] ^= 1;
  try {
    create(encryption::SignedVersion{genesis.body, encryption::ListBytes(forged)});
    // Reached only if the call did not throw. The exception is caught by hand because its status
    // and reason are checked below, which EXPECT_THROW would not allow.
    ADD_FAILURE() << "a forged genesis was taken";
  } catch (const model::AccountRpcException& error) {
    EXPECT_EQ(error.statusCode(), 400);
    EXPECT_NE(error.reason().value_or("").find("list_unverified"), std::string::npos) << error.reason().value_or("");
  }
  EXPECT_EQ(familySetup.calls("list_family_create").size(), 1u);
  // The same id and body with the true signature are accepted, so the refused attempt did not use
  // up the family id.
  EXPECT_EQ(create(genesis).at("family_id"), family);
}

TEST_F(AccountSetupRepoTest, AnAccountWhoseFamilyEndedFoundsANewOneUnderANewId) {
  setup().createWithPin(accountId, "135791", {});
  const LocalSetupIdentity device = *keptIdentity();
  const std::optional<std::string> first = setup().createFamily(accountId).familyId;
  ASSERT_TRUE(first);
  // Signs a correct genesis for any id and sends it directly, so a refusal can come only from the
  // server's rules about families and not from the signature.
  const auto createAs = [&](const std::string& family) {
    const encryption::SignedVersion genesis = SetupLists(repo, crypto).familyGenesis(
        accountId, family, device.deviceKeyId, platform::fromBase64(device.deviceSeed));
    listStore->removePending(accountId, genesis);  // signed here, not by a creation of this device
    return setupBackend->call(accountId, FamilySetupOperation::LIST_FAMILY_CREATE,
                              OrderedJson{{"p_family_id", family},
                                          {"p_body", "\\x" + platform::toHex(genesis.body.view())},
                                          {"p_signature", "\\x" + platform::toHex(genesis.signature.view())}});
  };
  // Gives the status code and the reason as one text, or "taken" if the server accepted the
  // family, so a wrong acceptance shows up as a plain mismatch.
  const auto refusal = [&](const std::string& family) {
    try {
      createAs(family);
    } catch (const model::AccountRpcException& error) {
      return std::to_string(error.statusCode()) + " " + error.reason().value_or("");
    }
    return std::string("taken");
  };
  // A fresh id is refused too: while the account is in a family it cannot found another.
  EXPECT_EQ(refusal("7c1e9a2b-3d4f-4a5b-8c6d-7e8f9a0b1c2d"), "409 family_exists");

  standIn.endFamily(*first);
  EXPECT_EQ(setup().load(accountId).familyId, std::nullopt);
  // The ended family's id stays taken.
  EXPECT_EQ(refusal(*first), "409 list_position_taken");
  expectFoundedAnew(setup().createFamily(accountId), *first);
  // The first founding, the two refused attempts and the new founding: 1 + 2 + 1 = 4. The last
  // creation therefore needed a single call, with no detour over the old id.
  EXPECT_EQ(familySetup.calls("list_family_create").size(), 4u);
}

// A device that kept its proposal past the end of the family founded under it (as earlier
// builds did) founds the next family under a new id: the ended family's list keeps the old one.
TEST_F(AccountSetupRepoTest, AProposalKeptPastTheEndOfItsFamilyGivesWayToANewId) {
  setup().createWithPin(accountId, "135791", {});
  const std::optional<std::string> first = setup().createFamily(accountId).familyId;
  ASSERT_TRUE(first);
  standIn.endFamily(*first);
  LocalSetupIdentity stale = *keptIdentity();
  // The first creation has already spent its proposal, so it is put back by hand.
  stale.proposedFamilyId = *first;
  keepIdentity(stale);

  // One call is enough: the refusal of the kept id is answered inside createFamily with a new
  // proposal, and the caller sees only the finished family.
  const FamilySetupSnapshot again = setup().createFamily(accountId);
  expectFoundedAnew(again, *first);
  // After the first founding: the kept id, refused as taken, then the new one.
  const auto calls = familySetup.calls("list_family_create");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].at("p_family_id"), *first);
  // value_or keeps this line from throwing when the helper above has already reported a missing
  // family id.
  EXPECT_EQ(calls[2].at("p_family_id"), again.familyId.value_or(""));
}

TEST_F(AccountSetupRepoTest, ANewAccountFoundsAFamilyAndASecondDeviceAsksToRecover) {
  const FamilySetupSnapshot created = setup().createWithPin(accountId, "135791", {});
  EXPECT_EQ(created.availability, Availability::READY);
  EXPECT_TRUE(stored("pin."));
  const LocalSetupIdentity first = *keptIdentity();
  EXPECT_FALSE(first.pendingPinMaterial);

  const FamilySetupSnapshot family = setup().createFamily(accountId);
  EXPECT_EQ(family.availability, Availability::READY);
  ASSERT_TRUE(family.familyId);
  EXPECT_TRUE(family.familyNeedsHost);
  // The account is in the family it proposed: the proposal is spent.
  EXPECT_FALSE(keptIdentity()->proposedFamilyId);
  // Once the family exists, asking again changes nothing.
  EXPECT_EQ(setup().createFamily(accountId).familyId, family.familyId);
  EXPECT_EQ(familySetup.calls("list_family_create").size(), 1u);

  // A second device of the account, which keeps nothing of the first.
  owners.identities->forget(accountId);
  const std::shared_ptr<const PinRecoveryMaterial> material = setup().beginPinRecovery(accountId);
  const LocalSetupIdentity second = *keptIdentity();
  EXPECT_NE(second.deviceKeyId, first.deviceKeyId);
  EXPECT_EQ(material->deviceKeyId, second.deviceKeyId);
  // The material belongs to the first device's registration and recovery key. The second device is
  // to regain those with the PIN, so it must not receive a set of its own.
  EXPECT_EQ(material->registrationId, first.pinRegistrationId);
  EXPECT_EQ(material->recoveryKeyId, first.recoveryKeyId);
  EXPECT_EQ(material->familyId, family.familyId);
  EXPECT_EQ(second.recoveryPublicKey, first.recoveryPublicKey);
  const auto status = [&] { return setupBackend->call(accountId, FamilySetupOperation::ACCOUNT_STATUS); };
  // With a default of "", a missing field shows as a failed comparison and does not end the test
  // with an exception.
  EXPECT_EQ(status().value("device_state", ""), "pending");
  EXPECT_EQ(status().value("device_key_id", ""), second.deviceKeyId);
  // Its request can be withdrawn.
  setup().cancelApproval(accountId);
  EXPECT_EQ(status().value("device_state", ""), "cancelled");
}

TEST_F(AccountSetupRepoTest, ASecondDeviceStartsThePersonalKeysOverWithANewPin) {
  const Bytes recoverySeed(32, 0x81), deviceSeed(32, 0x82), share(32, 0x83), salt(16, 0x84);
  // The creation uses up all four draws, so everything after it is random. The recovery seed is
  // scripted because the test itself opens an envelope with it further down.
  box->script({recoverySeed, deviceSeed, share, salt});
  setup().createWithPin(accountId, "135791", {});
  const LocalSetupIdentity first = *keptIdentity();
  const auto status = [&] { return setupBackend->call(accountId, FamilySetupOperation::ACCOUNT_STATUS); };

  // The recovery material pages through the personal space's recovery envelopes.
  familySetup.recoveryPageSize(1);
  owners.identities->forget(accountId);
  setup().beginPinRecovery(accountId);
  const LocalSetupIdentity second = *keptIdentity();
  const OrderedJson page =
      setupBackend->call(accountId, FamilySetupOperation::RECOVERY_MATERIAL, OrderedJson{{"p_after_epoch", 0}});
  EXPECT_EQ(page.at("device_key_id"), second.deviceKeyId);
  EXPECT_EQ(page.at("recovery_key_id"), first.recoveryKeyId);
  EXPECT_EQ(page.at("epoch"), 1);
  ASSERT_EQ(page.at("envelopes").size(), 1u);
  const encryption::SpaceKeyEnvelopeContext context(first.personalSpaceId, 1, first.recoveryKeyId,
                                                    encryption::SpaceKeyRecipientKind::RECOVERY);
  // A successful open shows that the creation sealed the space key of epoch 1 to the recovery key,
  // under the very space, epoch and key id that the page names.
  EXPECT_NO_THROW(encryption::SpaceKeyEnvelopeCodec(crypto).open(
      platform::fromHex(page.at("envelopes")[0].at("ciphertext").get<std::string>()), context, recoverySeed));
  // A completion whose proof token is not the registered one is refused.
  OrderedJson forged{{"p_registration_id", *first.pinRegistrationId}, {"p_proof_token", "\\x" + std::string(64, '0')}};
  EXPECT_THROW(setupBackend->call(accountId, FamilySetupOperation::LIST_PIN_RECOVERY_COMPLETE, forged),
               model::AccountRpcException);

  // Forgetting the PIN, the second device starts over.
  std::vector<PinSaveStage> stages;
  // The device is still pending and no old PIN is given. The reset makes it active under the key
  // it already registered, while the recovery key is replaced by a new one.
  const FamilySetupSnapshot reset =
      setup().personalReset(accountId, "246802", [&](PinSaveStage stage) { stages.push_back(stage); });
  EXPECT_EQ(stages, std::vector<PinSaveStage>{PinSaveStage::SAVING});
  EXPECT_EQ(reset.availability, Availability::READY);
  EXPECT_EQ(reset.deviceKeyId, second.deviceKeyId);
  EXPECT_EQ(status().value("device_state", ""), "active");
  const LocalSetupIdentity settled = *keptIdentity();
  // Both pending parts are settled within the one call, as the server's answer was seen and the
  // load that followed confirmed it.
  EXPECT_FALSE(settled.pendingReset);
  EXPECT_FALSE(settled.pendingPinMaterial);
  EXPECT_NE(settled.recoveryKeyId, first.recoveryKeyId);
  EXPECT_EQ(status().value("recovery_key_id", ""), settled.recoveryKeyId);
  const std::optional<std::string> guard = storage->retrieveString("pin." + accountId);
  ASSERT_TRUE(guard);
  // The share kept on the device must belong to the registration the server took with the reset.
  // Guard material left from the first PIN would carry the old id and fail here.
  EXPECT_EQ(familySetup.calls("list_personal_reset").back().at("p_registration_id"),
            encryption::PinRecoveryCodec(box).decodeGuardMaterial(*guard).registrationId());
  // The account list moved to its second incarnation.
  EXPECT_TRUE(listStore->load(accountId, ListKind::ACCOUNT, own, 2).has_value());
}

}  // namespace
}  // namespace vorla::family::account_setup_repo_test
