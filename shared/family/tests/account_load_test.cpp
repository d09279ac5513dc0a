// Where an account stands on this device, worked out on the list, family setup and space
// stand-ins over a file keychain: removed and dead devices, interrupted creations, the ready
// load with its family, the completion steps, the owners of the account's local data and the
// identity lock around a load.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/family/family_history_recovery.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/family/tests/forwarding_crypto_box.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "testing/family_setup/family_setup_stand_in.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::family::account_load_test {
namespace {

using namespace testing;
using localservices::BackendCall;
using localservices::Reply;
using platform::OrderedJson;
using Availability = FamilySetupAvailability;

class RecordingClearing final : public RecipientClearing {
 public:
  // Keeps the reads of the pass and answers with a default result, so tests can see what the load
  // learned about each space and the family.
  ClearingPass runUnlessSettled(const std::string&, const std::string&, const std::string&,
                                const ClearingReads& reads) override {
    std::lock_guard lock(mutex);
    passes.push_back(reads);
    return ClearingPass{};
  }
  std::mutex mutex;
  std::vector<ClearingReads> passes;
};

// Records each hand-over and whether the identity lock was free by then.
class RecordingLabels final : public DeviceLabelPublisher {
 public:
  // Probes the identity lock by taking it for an empty block. The calling thread gets an
  // IllegalStateError if it still holds the lock, which is recorded as not free. The probe runs
  // before this recorder's own mutex is taken.
  void loaded(const std::string&, const FamilySetupSnapshot& snapshot) override {
    bool free = true;
    try {
      identities->exclusive([] {});
    } catch (const platform::IllegalStateError&) {
      free = false;
    }
    std::lock_guard lock(mutex);
    handed.push_back(snapshot);
    lockFree.push_back(free);
  }
  // Filled in by the fixture after construction, because the store is made by the owners, which
  // themselves need this publisher. It must be set before the first load, as loaded uses it
  // without a check.
  std::shared_ptr<DeviceIdentityStore> identities;
  std::mutex mutex;
  std::vector<FamilySetupSnapshot> handed;
  std::vector<bool> lockFree;
};

// Holds one account, its device key 1 and its personal space. The constructor serves no account
// status and keeps no identity or list, so each test starts from an uninitialized account and adds
// just what it needs.
class AccountLoadTest : public RepoFixture {
 protected:
  AccountLoadTest()
      : familySetup(backend),
        spaces(backend),
        setupBackend(std::make_shared<SupabaseFamilySetupBackend>(rpc)),
        clearing(std::make_shared<RecordingClearing>()),
        labels(std::make_shared<RecordingLabels>()),
        discards(std::make_shared<account::AccountDiscards>()),
        owners({.backend = setupBackend,
                .storage = storage,
                .crypto = crypto,
                .json = std::make_shared<lumar::JsonCodec>(),
                .lists = repo,
                .clearing = clearing,
                .labels = labels,
                .discards = discards,
                .currentAccount = [this] { return signedIn(); },
                .heldAccount = [this] { return std::optional(accountId); }}),
        personal(uuid(AuthoredAccount::personalSpaceId())) {
    familySetup.serveBootstrap(standIn, spaces, crypto);
    labels->identities = owners.identities;
    // Registered for DEAD alone, so a sign-out does not raise the counter.
    discards->registerOwner({account::AccountDiscard::DEAD}, [this](const std::string&) { ++deadDiscards; });
    spaces.reader(accountId, {keyText(1), personal, std::nullopt});
  }

  // The signed-in account: this one until another signs in.
  std::optional<std::string> signedIn() {
    // Switching the flag changes the answer of the currentAccount callback in the middle of a
    // load.
    if (otherSignedIn) return std::string("90000000-0000-4000-8000-000000000009");
    return accountId;
  }

  static std::string keyText(std::uint8_t n) { return model::uuidFromBytes(AuthoredAccount::keyId(n).view()); }
  std::string recoveryKeyText() { return uuid(me.recoveryKeyId()); }

  // The identity of device 1, matching what active() serves. The seed is 32 bytes of value 1, and
  // deviceKeyOf opens delivered envelopes with the same bytes, so the two must change together.
  // The short proof strings are there to be recognised in the bootstrap parameters.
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
    return kept;
  }
  // A creation waiting for the server: PIN registration and material kept, genesis queued.
  LocalSetupIdentity creation() {
    LocalSetupIdentity kept = identity();
    kept.pinRegistrationId = "70000000-0000-4000-8000-000000000007";
    kept.pinBlob = "0b0b";
    kept.pinCommitment = "0c0c";
    // Settling must move this exact text into the "pin." record, which is how tests tell that it
    // has run.
    kept.pendingPinMaterial = R"({"guard":"material"})";
    return kept;
  }
  void keepIdentity(const LocalSetupIdentity& kept) { owners.identities->writeIdentity(accountId, kept); }
  std::optional<LocalSetupIdentity> keptIdentity() { return owners.identities->keptIdentity(accountId); }
  // The account's genesis queued as creating the account here keeps it.
  SignedVersion queueGenesis() {
    // Returns the version that was queued, so a test can compare its body and signature with what
    // is sent.
    listStore->putPending(accountId, PendingListOperation{SetupLists::ACCOUNT_GENESIS, ListKind::ACCOUNT, own, 1,
                                                          me.versions.front()});
    return me.versions.front();
  }

  // Agrees with identity() in device key, public key and personal space. Tests copy it and change
  // single members to make one difference at a time.
  OrderedJson active() const {
    return OrderedJson{{"account_id", accountId},
                       {"initialized", true},
                       {"device_state", "active"},
                       {"device_key_id", keyText(1)},
                       {"device_public_key", platform::toHex(me.x25519(1).view())},
                       {"personal_space_id", personal},
                       {"session_id", "session"}};
  }
  void serveStatus(OrderedJson status) { familySetup.setAccountStatus(accountId, std::move(status)); }

  // The three recipient helpers differ in kind: 1 for a device, 2 for a runner and 3 for a
  // recovery key.
  OrderedJson device(std::uint8_t n) const {
    return OrderedJson{{"key_id", keyText(n)}, {"kind", 1}, {"public_key", platform::toHex(me.x25519(n).view())}};
  }
  OrderedJson recovery() {
    return OrderedJson{{"key_id", recoveryKeyText()}, {"kind", 3}, {"public_key", platform::toHex(me.recoveryX25519().view())}};
  }
  OrderedJson runner() const {
    // This key belongs to none of the authored keys, so a family list made by the fixture does not
    // name the runner. The public key is 64 hex digits, the text of 32 bytes.
    return OrderedJson{{"key_id", "7a7a7a7a-7a7a-4a7a-8a7a-7a7a7a7a7a7a"}, {"kind", 2}, {"public_key", std::string(64, 'c')}};
  }
  // This device active with its own list current and a writable personal space at epoch 1.
  void readyDevice() {
    // Leaves the account's own list to ownList or to the founding of a family; a test that needs
    // the list must arrange it as well.
    keepIdentity(identity());
    serveStatus(active());
    // Device and recovery key make two recipients, the least SpaceKeysRepo allows, and epoch 1
    // already exists, so no first epoch is due.
    spaces.spaceStatus(personal, {true, 1, 1, OrderedJson::array({device(1), recovery()})});
  }
  void ownList() {
    // Replaces instead of seeding, so calling this again in a loop puts the same versions back.
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
  }
  // Accounts named in held are members whose family membership is on hold.
  void belongTo(std::vector<std::string> held = {}) {
    standIn.family(accountId, {FAMILY_ID, "2026-01-01T00:00:00Z", {accountId}, std::move(held)});
  }

  FamilySetupSnapshot load() { return owners.setup->load(accountId); }
  bool stored(const std::string& prefix) { return storage->exists(prefix + accountId); }
  // Only commits for the given space are returned, so a personal commit made in the same load does
  // not disturb a check on the family space.
  std::vector<std::string> epochCommitsOf(const std::string& space) {
    std::vector<std::string> found;
    for (const auto& call : spaces.calls("epoch_commit")) {
      if (call.value("p_space_id", "") == space) found.push_back(call.dump());
    }
    return found;
  }
  template <class F>
  std::string failure(F&& block) {
    try {
      block();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<none>";
  }

  localservices::FamilySetupStandIn familySetup;
  localservices::SpaceRecordStandIn spaces;
  std::shared_ptr<IFamilySetupBackend> setupBackend;
  std::shared_ptr<RecordingClearing> clearing;
  std::shared_ptr<RecordingLabels> labels;
  std::shared_ptr<account::AccountDiscards> discards;
  std::atomic<bool> otherSignedIn{false};
  // Members are initialized in declaration order, and the initializer of the owners takes the
  // backend, clearing, labels and discards, so those have to stay above it.
  AccountSetupOwners owners;
  std::string personal;
  std::atomic<int> deadDiscards{0};
};

TEST_F(AccountLoadTest, ARevokedDeviceStaysRemovedUntilTheServerStopsReportingIt) {
  ownList();
  keepIdentity(identity());
  // A PIN record is planted so the test can see it go together with the identity and the lists.
  storage->storeString("pin." + accountId, "guard");
  OrderedJson revoked = active();
  revoked["device_state"] = "revoked";
  serveStatus(revoked);

  EXPECT_EQ(load(), FamilySetupSnapshot{Availability::REMOVED});
  // The removed key id is written down while the rest is wiped. Without this record the next load
  // could not tell a removed device from one that never had an identity.
  EXPECT_EQ(storage->retrieveString("removed-device." + accountId), keyText(1));
  EXPECT_EQ(deadDiscards, 1);
  EXPECT_FALSE(keptIdentity());
  EXPECT_FALSE(stored("pin."));
  EXPECT_TRUE(listStore->families(accountId).empty());
  EXPECT_FALSE(listStore->load(accountId, ListKind::ACCOUNT, own, 1));

  // Without an identity, the record answers while the server names the same key revoked.
  EXPECT_EQ(load(), FamilySetupSnapshot{Availability::REMOVED});
  EXPECT_EQ(storage->retrieveString("removed-device." + accountId), keyText(1));
  // Still one: the second load answers from the record and has nothing left to discard.
  EXPECT_EQ(deadDiscards, 1);

  // Revoked under another key, or no longer revoked: the record goes.
  for (const std::string state : {"revoked", "active"}) {
    // Written again in both rounds, because a load that finds the record outdated deletes it.
    storage->storeString("removed-device." + accountId, keyText(1));
    OrderedJson other = active();
    other["device_state"] = state;
    other["device_key_id"] = keyText(2);
    serveStatus(other);
    const FamilySetupSnapshot snapshot = load();
    // The device has no identity by now, so with the record gone an initialized account can only
    // be recovered.
    EXPECT_EQ(snapshot.availability, Availability::RECOVERY_REQUIRED) << state;
    EXPECT_FALSE(stored("removed-device.")) << state;
  }
  // Every load handed its snapshot over once the lock was released.
  EXPECT_EQ(labels->handed.size(), 4u);
  EXPECT_EQ(labels->lockFree, std::vector<bool>(4, true));
}

TEST_F(AccountLoadTest, AnInterruptedCreationIsCompletedWithTheTwelveParametersInOrder) {
  const SignedVersion genesis = queueGenesis();
  const LocalSetupIdentity kept = creation();
  // Identity, PIN fields and queued genesis are all present, which is what makes the creation
  // resumable; the dead-account test below takes some of them away.
  keepIdentity(kept);
  // The server takes the call but stays uninitialized.
  familySetup.script("list_account_bootstrap",
                     [](const BackendCall&) { return std::optional<Reply>(Reply{200, "{}"}); });

  const FamilySetupSnapshot snapshot = load();
  // The status is read again after the call and still says uninitialized, so the load cannot go on
  // to READY.
  EXPECT_EQ(snapshot.availability, Availability::RECOVERY_REQUIRED);
  EXPECT_EQ(deadDiscards, 0);
  // Nothing is settled or wiped, so a later load can send the same bootstrap again.
  EXPECT_EQ(keptIdentity(), kept);
  ASSERT_EQ(familySetup.calls("list_account_bootstrap").size(), 1u);
  // Binary values gain a "\x" prefix on the way out: the identity keeps the proof envelope as a1a2
  // and the server gets \xa1a2. Ids are sent as they are. The PIN blob and commitment come from
  // the identity, the body and signature from the queued genesis.
  const OrderedJson expected{
      {"p_space_id", personal},
      {"p_device_key_id", keyText(1)},
      {"p_device_public_key", "\\x" + kept.devicePublicKey},
      {"p_recovery_key_id", kept.recoveryKeyId},
      {"p_recovery_public_key", "\\x" + kept.recoveryPublicKey},
      {"p_recovery_proof_envelope", "\\xa1a2"},
      {"p_recovery_proof_hash", "\\xb1b2"},
      {"p_registration_id", *kept.pinRegistrationId},
      {"p_blob", "\\x0b0b"},
      {"p_commitment", "\\x0c0c"},
      {"p_body", "\\x" + platform::toHex(genesis.body.view())},
      {"p_signature", "\\x" + platform::toHex(genesis.signature.view())}};
  // Compared as text, so the key order counts.
  EXPECT_EQ(familySetup.calls("list_account_bootstrap").front().dump(), expected.dump());
}

TEST_F(AccountLoadTest, AnUninitializedAccountWithLocalDataButNothingToResumeIsDead) {
  // The cases run one after another in the same storage. That works because a dead account is
  // wiped by the load, so no case sees the leftovers of the one before.
  const std::vector<std::pair<const char*, std::function<void()>>> leftovers{
      {"nothing", [] {}},
      {"a stored family list", [this] { keepFamily(AuthoredFamily(crypto, familyId, me).versions); }},
      {"a pending list operation", [this] { queueGenesis(); }},
      {"a PIN record", [this] { storage->storeString("pin." + accountId, "guard"); }},
      {"an unconfirmed identity",
       [this] {
         LocalSetupIdentity kept = creation();
         // The genesis is queued here, so the missing confirmation alone is what keeps the
         // creation from being resumed.
         kept.confirmed = false;
         keepIdentity(kept);
         queueGenesis();
       }},
      {"a creation without its genesis", [this] { keepIdentity(creation()); }},
  };
  int dead = 0;
  for (const auto& [name, leave] : leftovers) {
    leave();
    EXPECT_EQ(load(), FamilySetupSnapshot{Availability::NEW_ACCOUNT}) << name;
    // Without local data there is nothing to discard, so the first case leaves the count at 0 and
    // the five others bring it to 5.
    if (std::string(name) != "nothing") ++dead;
    EXPECT_EQ(deadDiscards, dead) << name;
    EXPECT_FALSE(keptIdentity()) << name;
    EXPECT_TRUE(listStore->families(accountId).empty()) << name;
    EXPECT_TRUE(listStore->pending(accountId).empty()) << name;
    EXPECT_FALSE(stored("pin.")) << name;
  }
  // None of the six cases may create the account on the server, not even those with part of a
  // creation.
  EXPECT_TRUE(familySetup.calls("list_account_bootstrap").empty());
}

// The local data is discarded only when neither the personal space nor the device key matches. If
// one of them still matches, the identity stays, though recovery is needed in both cases.
TEST_F(AccountLoadTest, AnInitializedAccountWhoseDeviceDiffersNeedsRecovery) {
  struct Case {
    const char* name;
    std::function<void(OrderedJson&)> edit;
    bool discarded;
  };
  const std::string otherSpace = "50000000-0000-4000-8000-000000000005";
  const std::vector<Case> cases{
      {"space and key differ",
       [&](OrderedJson& s) {
         // With both values changed, nothing ties the kept identity to this account any more, so
         // it counts as dead.
         s["personal_space_id"] = otherSpace;
         s["device_key_id"] = keyText(2);
         s["has_trusted_devices"] = true;
       },
       true},
      {"space and key absent",
       [](OrderedJson& s) {
         // Absent and null values match nothing either, so this is discarded like two differing
         // ones.
         s.erase("personal_space_id");
         s["device_key_id"] = nullptr;
       },
       true},
      {"only the space differs, device pending",
       [&](OrderedJson& s) {
         // The key still matches, and that is enough to keep the identity. The device is pending
         // here; an active one with another space makes the load fail, as a later test shows.
         s["personal_space_id"] = otherSpace;
         s["device_state"] = "pending";
       },
       false},
      {"only the key differs", [](OrderedJson& s) { s["device_key_id"] = keyText(2); }, false},
      {"active under another public key", [](OrderedJson& s) { s["device_public_key"] = std::string(64, 'e'); }, false},
      {"trusted devices not a Boolean",
       [](OrderedJson& s) {
         s["device_state"] = "pending";
         // Only a real JSON true counts, so the text "yes" reads as false and does not fail the
         // load.
         s["has_trusted_devices"] = "yes";
       },
       false},
  };
  for (const Case& c : cases) {
    // Written again for each case, since the discarding cases delete it.
    keepIdentity(identity());
    OrderedJson status = active();
    c.edit(status);
    serveStatus(status);
    const int before = deadDiscards;

    // The snapshot repeats what the server named, not what this device keeps, so the expectation
    // is built from the edited status.
    FamilySetupSnapshot expected{Availability::RECOVERY_REQUIRED};
    if (status.contains("personal_space_id")) expected.personalSpaceId = status["personal_space_id"].get<std::string>();
    if (status["device_key_id"].is_string()) expected.deviceKeyId = status["device_key_id"].get<std::string>();
    expected.hasTrustedDevices = status.value("has_trusted_devices", OrderedJson(false)) == OrderedJson(true);
    EXPECT_EQ(load(), expected) << c.name;
    // Compared with the count before this load, because discards add up over the cases.
    EXPECT_EQ(deadDiscards, before + (c.discarded ? 1 : 0)) << c.name;
    EXPECT_EQ(keptIdentity().has_value(), !c.discarded) << c.name;
  }

  // A status member that is an object fails the load.
  keepIdentity(identity());
  OrderedJson status = active();
  // A null key id is taken as absent, as above, but an object is malformed and raises an error
  // before anything is decided.
  status["device_key_id"] = OrderedJson::object();
  serveStatus(status);
  EXPECT_THROW(load(), platform::JsonError);
}

TEST_F(AccountLoadTest, TheAccountMustStaySignedInAcrossTheStatusRead) {
  readyDevice();
  OrderedJson revoked = active();
  revoked["device_state"] = "revoked";
  serveStatus(revoked);
  familySetup.script("account_status", [this](const BackendCall&) -> std::optional<Reply> {
    otherSignedIn = true;
    return std::nullopt;
  });
  EXPECT_EQ(failure([&] { load(); }), "Check failed.");
  EXPECT_EQ(familySetup.calls("account_status").size(), 1u);
  // The status said revoked, which would have wiped the device. Checking the account again after
  // the read keeps that answer from being applied once someone else is signed in.
  EXPECT_EQ(deadDiscards, 0);
  EXPECT_FALSE(stored("removed-device."));
  EXPECT_TRUE(keptIdentity());

  // Not the signed-in account, or not a canonical id: nothing is read.
  EXPECT_EQ(failure([&] { load(); }), "Check failed.");
  otherSignedIn = false;
  std::string upper = accountId;
  // The cast matters because toupper has undefined behaviour for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(failure([&] { owners.setup->load(upper); }), "Failed requirement.");
  // The all-zero id has the right form but is refused like the upper-case one.
  EXPECT_EQ(failure([&] { owners.setup->load("00000000-0000-0000-0000-000000000000"); }), "Failed requirement.");
  EXPECT_EQ(familySetup.calls("account_status").size(), 1u);
}

TEST_F(AccountLoadTest, AReadyDeviceMustNameItsOwnPersonalSpace) {
  ownList();
  readyDevice();
  OrderedJson status = active();
  // The device is active under its own key, so a missing or foreign personal space is an error
  // here, not a reason for recovery. Missing gives "Required value was null.", another id gives
  // "Check failed.".
  status.erase("personal_space_id");
  serveStatus(status);
  EXPECT_EQ(failure([&] { load(); }), "Required value was null.");
  status["personal_space_id"] = "50000000-0000-4000-8000-000000000005";
  serveStatus(status);
  EXPECT_EQ(failure([&] { load(); }), "Check failed.");
  // A contradictory answer must not cost the device its identity, so neither failure discards
  // anything.
  EXPECT_EQ(deadDiscards, 0);
  EXPECT_TRUE(keptIdentity());
}

TEST_F(AccountLoadTest, ANoFamilyLoadIsReadyAndClearsWithANullFamily) {
  ownList();
  readyDevice();
  const FamilySetupSnapshot snapshot = load();
  FamilySetupSnapshot expected{Availability::READY, personal};
  expected.personalReady = true;
  expected.deviceKeyId = keyText(1);
  expected.familyAccess = FamilyAccessStatus{};
  EXPECT_EQ(snapshot, expected);
  ASSERT_EQ(clearing->passes.size(), 1u);
  // JSON null says that the family was read and there is none. It differs from nullopt, which the
  // held family below gets because no family answer is passed on.
  EXPECT_EQ(clearing->passes[0].family, OrderedJson(nullptr));
  EXPECT_EQ(clearing->passes[0].familySpace, std::nullopt);
  EXPECT_EQ(clearing->passes[0].heldFamily, std::nullopt);
  // The default of 0 differs from the expected 1, so a status without an epoch fails.
  EXPECT_EQ(clearing->passes[0].personalSpace.value("epoch", 0), 1);
}

TEST_F(AccountLoadTest, AHeldFamilyIsNamedButItsStoredListDropped) {
  AuthoredFamily family = founded();
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  // The list is valid and stored beforehand, so its absence after the load comes from the hold and
  // not from a failed check.
  keepFamily(family.versions);
  readyDevice();
  // The account is both a member and held.
  belongTo({accountId});

  const FamilySetupSnapshot snapshot = load();
  EXPECT_EQ(snapshot.availability, Availability::READY);
  EXPECT_EQ(snapshot.familyId, std::optional<std::string>(FAMILY_ID));
  // Only the family's name is taken over; its members are not counted while the account is held.
  EXPECT_EQ(snapshot.memberCount, 0);
  EXPECT_FALSE(snapshot.familyReady);
  EXPECT_TRUE(snapshot.familyHeld());
  EXPECT_TRUE(listStore->families(accountId).empty());
  ASSERT_EQ(clearing->passes.size(), 1u);
  EXPECT_EQ(clearing->passes[0].heldFamily, std::optional<std::string>(FAMILY_ID));
  // The clearing pass learns of the family through heldFamily alone. A null here would tell it
  // that the account has no family.
  EXPECT_EQ(clearing->passes[0].family, std::nullopt);
}

TEST_F(AccountLoadTest, ListTroubleInTheFamilyStepsLeavesTheFamilyUnready) {
  // The server serves an account list where the family list belongs: adopting it conflicts.
  ownList();
  readyDevice();
  belongTo();
  standIn.grant(accountId, ListKind::FAMILY, familyId);
  // The served versions are properly signed but form an account list, so they cannot be adopted as
  // the family's.
  standIn.seed(ListKind::FAMILY, familyId, 1, me.versions);
  // The family space is served at epoch 1 with two recipients, so the space gives no reason for
  // the family to be unready; only the list does.
  spaces.spaceStatus(FAMILY_ID, {true, 1, 1, OrderedJson::array({device(1), runner()})});

  const FamilySetupSnapshot snapshot = load();
  EXPECT_EQ(snapshot.availability, Availability::READY);
  EXPECT_EQ(snapshot.familyId, std::optional<std::string>(FAMILY_ID));
  EXPECT_EQ(snapshot.memberCount, 1);
  EXPECT_TRUE(snapshot.personalReady);
  EXPECT_FALSE(snapshot.familyReady);
  EXPECT_FALSE(snapshot.familyNeedsHost);
  ASSERT_EQ(clearing->passes.size(), 1u);
  EXPECT_TRUE(clearing->passes[0].family.has_value());
  // The family status was read before the list failed, the space status was not passed on, and the
  // personal space is ready all the same.
  EXPECT_EQ(clearing->passes[0].familySpace, std::nullopt);

  // Other failures are the caller's.
  standIn.script("family_status", [](const BackendCall&) {
    return std::optional<Reply>(Reply{200, R"({"family_id":")" + std::string(FAMILY_ID) + R"("})"});
  });
  EXPECT_THROW(load(), platform::JsonError);
  // Here the members are present but the family id is missing, which fails with a different
  // message.
  standIn.script("family_status", [](const BackendCall&) { return std::optional<Reply>(Reply{200, R"({"members":[]})"}); });
  EXPECT_EQ(failure([&] { load(); }), "Required value was null.");
}

TEST_F(AccountLoadTest, AFamilySpaceAwaitingItsListedHostCommitsNoEpoch) {
  AuthoredFamily family = founded();
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  keepFamily(family.versions);
  readyDevice();
  belongTo();
  // Epoch 0 would call for a first commit, and two recipients are enough for one. What holds it
  // back is that the family's verified list does not name this runner.
  spaces.spaceStatus(FAMILY_ID, {false, 0, 1, OrderedJson::array({device(1), runner()})});

  const FamilySetupSnapshot snapshot = load();
  EXPECT_EQ(snapshot.availability, Availability::READY);
  EXPECT_TRUE(snapshot.familyNeedsHost);
  EXPECT_FALSE(snapshot.familyReady);
  EXPECT_EQ(snapshot.memberCount, 1);
  // Looks at the family's space alone. A key sealed now would go to a runner that no verified list
  // vouches for.
  EXPECT_TRUE(epochCommitsOf(FAMILY_ID).empty());
  ASSERT_EQ(clearing->passes.size(), 1u);
  ASSERT_TRUE(clearing->passes[0].familySpace.has_value());
  // The space status is still handed to the clearing pass. The default of -1 keeps a missing epoch
  // from passing as 0.
  EXPECT_EQ(clearing->passes[0].familySpace->value("epoch", -1), 0);
}

TEST_F(AccountLoadTest, BootstrapRefusesBeforeAnyCall) {
  // Used without the load around it, so its own errors can be read directly.
  AccountCompletion completion(setupBackend, storage, owners.identities,
                               std::make_shared<SetupLists>(repo, crypto, [] { return std::string("Mac"); }));
  EXPECT_EQ(failure([&] { completion.bootstrap(accountId, creation()); }), "account genesis missing");
  // From here on the genesis is present, so each case fails for the one identity field it removes.
  queueGenesis();
  const std::vector<std::pair<std::string, std::function<void(LocalSetupIdentity&)>>> cases{
      {"a password account has no signed list", [](LocalSetupIdentity& i) { i.pinRegistrationId.reset(); }},
      {"Required value was null.", [](LocalSetupIdentity& i) { i.pinBlob.reset(); }},
      {"Required value was null.", [](LocalSetupIdentity& i) { i.pinCommitment.reset(); }},
  };
  for (const auto& [message, edit] : cases) {
    LocalSetupIdentity kept = creation();
    edit(kept);
    EXPECT_EQ(failure([&] { completion.bootstrap(accountId, kept); }), message);
  }
  // The checks come before the request is sent, so an incomplete creation never reaches the
  // server.
  EXPECT_TRUE(familySetup.calls("list_account_bootstrap").empty());
}

TEST_F(AccountLoadTest, SettlingWaitsForThisDeviceActiveUnderItsKey) {
  AccountCompletion completion(setupBackend, storage, owners.identities,
                               std::make_shared<SetupLists>(repo, crypto, [] { return std::string("Mac"); }));
  const LocalSetupIdentity pending = creation();
  keepIdentity(pending);
  storage->storeString("pin-recovery." + accountId, R"({"request":1})");
  // Taken before settling, to show that no key is added or removed while the device has to wait.
  const std::set<std::string> keys = storage->liveKeys();

  OrderedJson waiting = active();
  waiting["device_state"] = "pending";
  OrderedJson otherKey = active();
  otherKey["device_key_id"] = keyText(2);
  OrderedJson keyless = active();
  keyless.erase("device_key_id");
  // Pending, active under key 2, and active without a key id: settling needs both the active state
  // and this device's own key.
  for (const OrderedJson& status : {waiting, otherKey, keyless}) {
    // The identity comes back unchanged with its PIN material, so settling can be tried again with
    // a later status.
    EXPECT_EQ(completion.settleRegistration(accountId, pending, status), pending) << status.dump();
    EXPECT_EQ(storage->liveKeys(), keys);
    EXPECT_EQ(keptIdentity(), pending);
    EXPECT_FALSE(stored("pin."));
  }
  EXPECT_EQ(completion.settleRegistration(accountId, std::nullopt, active()), std::nullopt);
  // The status fits here, but the identity carries no pending PIN material, so there is nothing to
  // settle.
  EXPECT_EQ(completion.settleRegistration(accountId, identity(), active()), identity());
  EXPECT_EQ(storage->liveKeys(), keys);

  // Without a pending reset the recovery fields stay; with one they are replaced.
  LocalSetupIdentity reset = pending;
  reset.pendingReset = PendingReset{"60000000-0000-4000-8000-000000000006", "c1c1", "c2c2", "c3c3"};
  for (const LocalSetupIdentity& before : {pending, reset}) {
    // Put back for both rounds because settling deletes the request.
    storage->storeString("pin-recovery." + accountId, R"({"request":1})");
    keepIdentity(before);
    const std::optional<LocalSetupIdentity> settled = completion.settleRegistration(accountId, before, active());
    LocalSetupIdentity expected = before;
    expected.pendingPinMaterial.reset();
    expected.pendingReset.reset();
    // The four fields of the reset take the place of the recovery key id, public key, proof
    // envelope and proof hash, and the reset itself is cleared.
    if (before.pendingReset) {
      expected.recoveryKeyId = "60000000-0000-4000-8000-000000000006";
      expected.recoveryPublicKey = "c1c1";
      expected.proofEnvelope = "c2c2";
      expected.proofHash = "c3c3";
    }
    EXPECT_EQ(settled, expected);
    EXPECT_EQ(keptIdentity(), expected);
    // The text is the same in both rounds, since the reset variant was copied from the pending
    // identity.
    EXPECT_EQ(storage->retrieveString("pin." + accountId), pending.pendingPinMaterial);
    EXPECT_FALSE(stored("pin-recovery."));
  }
}

TEST_F(AccountLoadTest, OwnersWipeOnlyTheDiscardedAccountsData) {
  const std::string other = "80000000-0000-4000-8000-000000000008";
  // Sign-out and dead account must wipe the same set, so the data is written afresh for each
  // reason.
  for (const auto reason : {account::AccountDiscard::SIGNED_OUT, account::AccountDiscard::DEAD}) {
    // This account's data: lists, a pending operation, a notice, the identity, the PIN records
    // and an epoch record; the same entries copied for another account.
    ownList();
    queueGenesis();
    repo->note(accountId, NoticeChange::RECIPIENTS_UNVERIFIED, personal);
    keepIdentity(identity());
    storage->storeString("pin." + accountId, "guard");
    storage->storeString("pin-recovery." + accountId, "request");
    storage->storeString(SpaceKeysRepo::epochKey(accountId, personal), "{}");
    // A key is the account's when the account id follows its prefix.
    const auto owned = [&](const std::string& key) { return key.find('.') + 1 == key.find(accountId); };
    std::set<std::string> others;
    for (const std::string& key : storage->liveKeys()) {
      // In the second round the copies from the first are still stored; skipping them keeps them
      // from being copied again.
      if (!owned(key)) continue;
      std::string copy = key;
      copy.replace(key.find(accountId), accountId.size(), other);
      // Copies the raw bytes under the other id, so each kind of entry has a neighbour that
      // differs only in its owner.
      storage->store(copy, *storage->retrieve(key));
      others.insert(copy);
    }
    // One entry for each of the seven kinds written above. Fewer would mean that a kind was never
    // stored and its wipe went unchecked.
    ASSERT_GE(others.size(), 7u);

    discards->discard(accountId, reason);
    // Scans the whole storage instead of a list of known keys, so an entry of any further kind
    // left behind is found too.
    for (const std::string& key : storage->liveKeys()) EXPECT_FALSE(owned(key)) << key;
    for (const std::string& key : others) EXPECT_TRUE(storage->exists(key)) << key;
  }
}

TEST_F(AccountLoadTest, ForgetDeletesTheRecoveryRequestFirst) {
  // Forwards to the real storage, except that deleting a recovery request fails.
  class FailingDelete final : public lumar::ISecureStorage {
   public:
    explicit FailingDelete(std::shared_ptr<lumar::ISecureStorage> inner) : inner_(std::move(inner)) {}
    void clear() override { inner_->clear(); }
    void deleteItem(const std::string& key) override {
      // Recorded before the failure, so the list shows deletions that were tried and not only
      // those that worked. Comparing from position 0 makes the test match the prefix alone.
      deleted.push_back(key);
      if (key.rfind("pin-recovery.", 0) == 0) throw platform::IoError("keychain locked");
      inner_->deleteItem(key);
    }
    bool exists(const std::string& key) override { return inner_->exists(key); }
    std::optional<platform::Bytes> retrieve(const std::string& key) override { return inner_->retrieve(key); }
    std::optional<std::string> retrieveString(const std::string& key) override { return inner_->retrieveString(key); }
    void store(const std::string& key, const platform::Bytes& data) override { inner_->store(key, data); }
    void storeString(const std::string& key, const std::string& value) override { inner_->storeString(key, value); }
    std::vector<std::string> deleted;

   private:
    std::shared_ptr<lumar::ISecureStorage> inner_;
  };
  auto failing = std::make_shared<FailingDelete>(storage);
  AccountSetupRepo setup(AccountSetupRepo::Collaborators{.backend = setupBackend,
                                                         .storage = failing,
                                                         .crypto = crypto,
                                                         .json = std::make_shared<lumar::JsonCodec>(),
                                                         .lists = repo,
                                                         .identities = owners.identities,
                                                         // No `status`: not needed by this test.
                                                         .accounts = owners.load});
  storage->storeString("pin." + accountId, "guard");
  EXPECT_THROW(setup.forget(accountId), platform::IoError);
  // The request is the first and only deletion tried, although none was stored at this point. Had
  // the PIN record gone first, a failure here would leave a request behind without its PIN record.
  EXPECT_EQ(failing->deleted, std::vector<std::string>{"pin-recovery." + accountId});
  EXPECT_TRUE(stored("pin."));

  storage->storeString("pin-recovery." + accountId, "request");
  // The id differs from this account's, so the forget below must leave the entry in place.
  storage->storeString("pin.80000000-0000-4000-8000-000000000008", "guard");
  // This repo works on the plain storage, so both deletions go through.
  owners.setup->forget(accountId);
  EXPECT_FALSE(stored("pin."));
  EXPECT_FALSE(stored("pin-recovery."));
  EXPECT_TRUE(storage->exists("pin.80000000-0000-4000-8000-000000000008"));
}

TEST_F(AccountLoadTest, ACreatedAccountIsBootstrappedSettledAndBroughtUp) {
  queueGenesis();
  const LocalSetupIdentity kept = creation();
  keepIdentity(kept);
  storage->storeString("pin-recovery." + accountId, "request");

  const FamilySetupSnapshot snapshot = load();
  FamilySetupSnapshot expected{Availability::READY, personal};
  expected.personalReady = true;
  expected.deviceKeyId = keyText(1);
  expected.familyAccess = FamilyAccessStatus{};
  EXPECT_EQ(snapshot, expected);

  // The server verified and holds the genesis, and shows this device active.
  EXPECT_EQ(familySetup.calls("list_account_bootstrap").size(), 1u);
  // Asked of the server directly, so the check does not rest on what the load reported.
  const OrderedJson status = setupBackend->call(accountId, FamilySetupOperation::ACCOUNT_STATUS);
  EXPECT_EQ(status.value("device_state", ""), "active");
  EXPECT_EQ(status.value("device_key_id", ""), keyText(1));
  // The PIN material settled, the genesis adopted, the personal space at its first epoch.
  EXPECT_EQ(storage->retrieveString("pin." + accountId), kept.pendingPinMaterial);
  EXPECT_FALSE(stored("pin-recovery."));
  LocalSetupIdentity settled = kept;
  // The PIN material is the only field that settling removes here, as no reset was pending.
  settled.pendingPinMaterial.reset();
  EXPECT_EQ(keptIdentity(), settled);
  EXPECT_TRUE(listStore->pending(accountId).empty());
  EXPECT_TRUE(listStore->load(accountId, ListKind::ACCOUNT, own, 1).has_value());
  // The new space starts without a key, so this load makes exactly one commit for it.
  EXPECT_EQ(epochCommitsOf(personal).size(), 1u);
  EXPECT_EQ(deadDiscards, 0);

  // A second load finds nothing left to do.
  EXPECT_EQ(load(), expected);
  EXPECT_EQ(familySetup.calls("list_account_bootstrap").size(), 1u);
  EXPECT_EQ(epochCommitsOf(personal).size(), 1u);
}

TEST_F(AccountLoadTest, TheStandInRefusesAGenesisThatDoesNotVerify) {
  SignedVersion genesis = queueGenesis();
  OrderedJson parameters = AccountCompletion::bootstrapParameters(creation(), genesis);
  Bytes signature = genesis.signature.toByteArray();
  // Flipping the bits of one byte is enough to break the signature while its length stays right.
  signature[0] ^= 0xff;
  parameters["p_signature"] = "\\x" + platform::toHex(signature);
  EXPECT_THROW(setupBackend->call(accountId, FamilySetupOperation::LIST_ACCOUNT_BOOTSTRAP, parameters),
               model::AccountRpcException);
  // Built anew so that the signature is good again and the device key is the only thing wrong: the
  // genesis was written for key 1 and the parameter names key 2.
  parameters = AccountCompletion::bootstrapParameters(creation(), genesis);
  parameters["p_device_key_id"] = keyText(2);
  EXPECT_THROW(setupBackend->call(accountId, FamilySetupOperation::LIST_ACCOUNT_BOOTSTRAP, parameters),
               model::AccountRpcException);
  // Neither changed the account's status.
  EXPECT_EQ(setupBackend->call(accountId, FamilySetupOperation::ACCOUNT_STATUS).value("initialized", true), false);
}

// Counts the sealed boxes made and the key buffers wiped, forwarding everything.
class SpyBox final : public ForwardingCryptoBox {
 public:
  using ForwardingCryptoBox::ForwardingCryptoBox;
  Bytes seal(const Bytes& recipientPublicKey, const Bytes& message) override {
    ++seals;
    return ForwardingCryptoBox::seal(recipientPublicKey, message);
  }
  void wipe(Bytes& buffer) override {
    ++wipes;
    ForwardingCryptoBox::wipe(buffer);
  }

  std::atomic<int> seals{0};
  std::atomic<int> wipes{0};
};

// Adds a family whose past epoch keys are recovered with a seed and sealed again to device 1. Most
// tests call the recovery object directly and do not go through a load.
class FamilyHistoryTest : public AccountLoadTest {
 protected:
  FamilyHistoryTest() {
    ownList();
    keepIdentity(identity());
    // The recovered device is active: the history is delivered to it alone.
    serveStatus(active());
    // Made in the constructor body, after the account's list has been stored, which is why the
    // permit is an optional and not set in an initializer.
    permit.emplace(SetupLists(repo, crypto, [] { return std::string("Mac"); })
                       .selfPermit(accountId, keyText(1), platform::toHex(me.x25519(1).view())));
  }

  // The family at `epoch`, its recovery copies sealed to the recovery seed's key.
  void material(std::int64_t epoch, std::size_t pageSize = 2, std::int64_t revision = 7) {
    // Registers the membership first, as without a family nothing is restored. The recovery copies
    // are sealed to the public key derived from the seed below, so that seed opens them. Revision
    // 7 is the value the delivery must repeat.
    belongTo();
    familySetup.setRecoveryMaterial(
        FAMILY_ID, {recoveryKeyText(), crypto->seedKeypair(seed).publicKey, epoch, revision, pageSize});
  }
  void restore() { recovery.restore(accountId, keyText(1), recoveryKeyText(), seed, *permit); }
  std::string progressKey() {
    return FamilyHistoryRecovery::progressKey(accountId, FAMILY_ID, keyText(1), recoveryKeyText());
  }
  // The epoch key a delivered entry carries, opened with the device's own seed.
  Bytes deviceKeyOf(const OrderedJson& entry) {
    // Uses the plain crypto box and not the counting one, so opening an entry here does not change
    // the counts a test checks.
    encryption::SpaceKeyEnvelopeCodec codec(crypto);
    const std::int64_t epoch = entry.at("epoch").get<std::int64_t>();
    return codec.open(platform::fromHex(entry.at("ciphertext").get<std::string>()),
                      encryption::SpaceKeyEnvelopeContext(FAMILY_ID, epoch, keyText(1),
                                                          encryption::SpaceKeyRecipientKind::DEVICE),
                      Bytes(32, 1));
  }

  const Bytes seed = Bytes(32, 200);
  std::optional<SealPermit> permit;
  // Declared before the recovery, which takes it in its initializer. Sealing and wiping done by
  // the recovery pass through it and are counted.
  std::shared_ptr<SpyBox> spy = std::make_shared<SpyBox>(crypto);
  FamilyHistoryRecovery recovery{setupBackend, storage, spy};
};

TEST_F(FamilyHistoryTest, AnAccountWithoutAFamilyRestoresNothing) {
  restore();
  // Without a family the material is not even asked for, and no empty delivery is made.
  EXPECT_EQ(familySetup.calls("family_recovery_material").size(), 0u);
  EXPECT_EQ(familySetup.calls("family_device_deliver").size(), 0u);
  EXPECT_EQ(spy->seals.load(), 0);
}

TEST_F(FamilyHistoryTest, EpochZeroDeliversAnEmptyHistory) {
  material(0);
  restore();
  const auto delivered = familySetup.calls("family_device_deliver");
  ASSERT_EQ(delivered.size(), 1u);
  // Even with no past epochs the delivery is made, with an empty list and the expected revision.
  // The comparison is by text, so the order of the members counts too.
  EXPECT_EQ(delivered[0].dump(), std::string(R"({"p_family_id":")") + FAMILY_ID + R"(","p_recipient_key_id":")" + keyText(1) +
                                     R"(","p_expected_revision":7,"p_history_envelopes":[]})");
  EXPECT_FALSE(storage->exists(progressKey()));
}

TEST_F(FamilyHistoryTest, PagesAreWalkedAndEveryEpochSealedToTheDevice) {
  material(5, 2);
  restore();
  std::vector<std::int64_t> afters;
  for (const auto& call : familySetup.calls("family_recovery_material")) afters.push_back(call.at("p_after_epoch"));
  // Each request passes the last epoch it has. Pages of two give 1 and 2, then 3 and 4, then 5;
  // the family's epoch is then reached and no fourth page is asked for.
  EXPECT_EQ(afters, (std::vector<std::int64_t>{0, 2, 4}));
  const auto delivered = familySetup.calls("family_device_deliver");
  ASSERT_EQ(delivered.size(), 1u);
  const OrderedJson& history = delivered[0].at("p_history_envelopes");
  ASSERT_EQ(history.size(), 5u);
  for (std::int64_t epoch = 1; epoch <= 5; ++epoch) {
    SCOPED_TRACE(epoch);
    EXPECT_EQ(history[epoch - 1].at("epoch"), epoch);
    // Plain lower-case hex, as the stored progress keeps it.
    EXPECT_EQ(history[epoch - 1].at("ciphertext").get<std::string>().rfind("\\x", 0), std::string::npos);
    // Opening the entry proves that it holds the right key for its own epoch and is sealed to this
    // device, which the count alone would not show.
    EXPECT_EQ(deviceKeyOf(history[epoch - 1]), Bytes(localservices::FamilySetupStandIn::epochKey(epoch)));
  }
  EXPECT_EQ(spy->seals.load(), 5);
  // At least one wipe for each of the five epoch keys; a lower bound, because other buffers may be
  // wiped as well.
  EXPECT_GE(spy->wipes.load(), 5);
  EXPECT_FALSE(storage->exists(progressKey()));
}

TEST_F(FamilyHistoryTest, StoredProgressIsReusedAndAFailedDeliveryKeepsIt) {
  material(5, 4);
  // The refusal hits only the last step, after all five epochs have been sealed and stored as
  // progress.
  familySetup.refuse("family_device_deliver", 500, "down");
  EXPECT_ANY_THROW(restore());
  ASSERT_TRUE(storage->exists(progressKey()));
  OrderedJson stored = OrderedJson::parse(*storage->retrieveString(progressKey()));
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(spy->seals.load(), 5);

  // Keep three of them: the next attempt seals only 4 and 5 and delivers all five.
  stored.erase(stored.begin() + 3, stored.end());
  storage->storeString(progressKey(), stored.dump());
  familySetup.allow("family_device_deliver");
  // Reset so that only the second attempt is counted: epochs 4 and 5, two seals.
  spy->seals = 0;
  restore();
  EXPECT_EQ(spy->seals.load(), 2);
  const OrderedJson history = familySetup.calls("family_device_deliver").back().at("p_history_envelopes");
  ASSERT_EQ(history.size(), 5u);
  // The stored entries go out exactly as they were, so finished work is reused and not sealed
  // again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(history[i], stored[i]);
  EXPECT_FALSE(storage->exists(progressKey()));
}

TEST_F(FamilyHistoryTest, AnExistingDeviceEnvelopeIsSentUnchanged) {
  material(2);
  // The text "00ff" is no real envelope. That it arrives unchanged shows that the recovery passes
  // an existing one on without opening it.
  spaces.putEnvelope({FAMILY_ID, 2, keyText(1), "00ff"});
  restore();
  const OrderedJson history = familySetup.calls("family_device_deliver").back().at("p_history_envelopes");
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].at("ciphertext"), "00ff");
  // Only epoch 1 had to be sealed.
  EXPECT_EQ(spy->seals.load(), 1);
}

TEST_F(FamilyHistoryTest, PageChecksFailBeforeAnythingIsStored) {
  using Edit = std::function<void(OrderedJson&, std::int64_t after)>;
  const std::vector<std::pair<const char*, Edit>> cases = {
      {"another revision on a later page",
       [](OrderedJson& page, std::int64_t after) {
         // The first page stays intact, so the mismatch can be noticed only by comparing the
         // second page with the first.
         if (after > 0) page["authority_revision"] = 8;
       }},
      {"another epoch on a later page",
       [](OrderedJson& page, std::int64_t after) {
         if (after > 0) page["epoch"] = 5;
       }},
      {"a gap", [](OrderedJson& page, std::int64_t) { page["envelopes"].erase(page["envelopes"].begin()); }},
      {"past the page's epoch", [](OrderedJson& page, std::int64_t) { page["epoch"] = 1; }},
      {"an empty page before the last epoch",
       [](OrderedJson& page, std::int64_t) { page["envelopes"] = OrderedJson::array(); }},
      {"another space", [](OrderedJson& page, std::int64_t) { page["space_id"] = keyText(9); }},
      {"another recovery key", [](OrderedJson& page, std::int64_t) { page["recovery_key_id"] = keyText(9); }},
      {"an epoch beyond 4096", [](OrderedJson& page, std::int64_t) { page["epoch"] = 4097; }},
  };
  for (const auto& [name, edit] : cases) {
    SCOPED_TRACE(name);
    // Four epochs in pages of two give a second page, which the first two cases need.
    material(4, 2);
    familySetup.editRecoveryPages(FAMILY_ID, edit);
    try {
      restore();
      ADD_FAILURE() << "restored";
    } catch (const platform::IllegalStateError& error) {
      EXPECT_STREQ(error.what(), "Check failed.");
    }
    // Holds for the later-page cases too, where the first page was in order: no partial progress
    // may be written when any page fails.
    EXPECT_FALSE(storage->exists(progressKey()));
  }
  EXPECT_EQ(familySetup.calls("family_device_deliver").size(), 0u);
  // Stored progress longer than the family's epoch.
  material(1);
  // Two entries are stored but the family is at epoch 1, so the progress cannot belong to this
  // history.
  storage->storeString(progressKey(), R"([{"epoch":1,"ciphertext":"00"},{"epoch":2,"ciphertext":"00"}])");
  EXPECT_THROW(restore(), platform::IllegalStateError);
}

// What a recovery leaves for the next start while the history's delivery keeps failing: the
// device and recovery key ids and the history sealed to the device, never the recovery seed;
// delivered at the next start without it. A debt kept with its seed by the earlier build is
// sealed with it once and then kept the same way.
TEST_F(FamilyHistoryTest, ADebtKeptForTheNextStartHoldsNoSeed) {
  const std::string seedHex = platform::toHex(seed);
  const std::string owedKey = FamilyHistoryRecovery::owedKey(accountId);
  // The whole text of the kept entry, compared exactly later on, so any additional member would
  // fail the check.
  const std::string ids = R"({"device_key_id":")" + keyText(1) + R"(","recovery_key_id":")" + recoveryKeyText() + R"("})";
  const auto permitFor = [&] { return *permit; };
  const struct {
    const char* name;
    std::function<void()> keep;
  } cases[] = {
      {"sealed before the server added the device",
       [&] { recovery.prepare(accountId, keyText(1), recoveryKeyText(), seed, permitFor); }},
      {"kept with its seed by the earlier build",
       [&] {
         // Cuts the closing brace off the ids and adds the seed as a third member. The attempt to
         // deliver fails, but by then the history has been sealed and the entry rewritten without
         // the seed.
         storage->storeString(owedKey, ids.substr(0, ids.size() - 1) + R"(,"recovery_seed":")" + seedHex + R"("})");
         EXPECT_ANY_THROW(recovery.restoreOwed(accountId, keyText(1), permitFor)) << "delivered";
       }},
  };
  material(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, as the end of the previous one allows the delivery.
    familySetup.refuse("family_device_deliver", 500, "down");
    c.keep();
    EXPECT_EQ(storage->retrieveString(owedKey), ids);
    EXPECT_TRUE(storage->exists(progressKey()));
    // Searches the value of each live key, so the seed cannot hide in the progress or in some
    // other record.
    for (const std::string& key : storage->liveKeys()) {
      EXPECT_EQ(storage->retrieveString(key).value_or("").find(seedHex), std::string::npos) << key;
    }

    familySetup.allow("family_device_deliver");
    // Remembered so the next start can be shown to seal nothing: it delivers the stored progress
    // and is given no seed.
    const int seals = spy->seals.load();
    EXPECT_TRUE(recovery.restoreOwed(accountId, keyText(1), permitFor));
    EXPECT_EQ(spy->seals.load(), seals) << "sealed again at the next start";
    const OrderedJson history = familySetup.calls("family_device_deliver").back().at("p_history_envelopes");
    ASSERT_EQ(history.size(), 3u);
    for (std::int64_t epoch = 1; epoch <= 3; ++epoch) {
      EXPECT_EQ(deviceKeyOf(history[epoch - 1]), Bytes(localservices::FamilySetupStandIn::epochKey(epoch)));
    }
    // Both records go only after the delivery has worked; while it failed above, both were still
    // there.
    EXPECT_FALSE(storage->exists(owedKey));
    EXPECT_FALSE(storage->exists(progressKey()));
  }
}

// A kept debt that no longer reads is dropped, and the load goes on; the line it logs quotes
// nothing of the entry, whose earlier form held the recovery seed.
TEST_F(FamilyHistoryTest, ADamagedDebtIsDroppedAndNoneOfItsTextIsLogged) {
  readyDevice();
  const std::string seedHex = platform::toHex(seed);
  const std::string owedKey = FamilyHistoryRecovery::owedKey(accountId);
  // Three kinds of damage: text cut off before its end, a missing recovery key id, and a seed that
  // starts with x and so is not hexadecimal. Each one still carries the seed's digits.
  for (const std::string& text :
       {R"({"device_key_id":")" + keyText(1) + R"(","recovery_key_id":")" + recoveryKeyText() + R"(","recovery_seed":")" + seedHex,
        R"({"device_key_id":")" + keyText(1) + R"(","recovery_seed":")" + seedHex + R"("})",
        R"({"device_key_id":")" + keyText(1) + R"(","recovery_key_id":")" + recoveryKeyText() + R"(","recovery_seed":"x)" + seedHex + R"("})"}) {
    storage->storeString(owedKey, text);
    ::testing::internal::CaptureStderr();
    std::optional<FamilySetupSnapshot> loaded;
    EXPECT_NO_THROW(loaded = load());
    const std::string logged = ::testing::internal::GetCapturedStderr();
    // If the load threw, NEW_ACCOUNT stands in for the missing snapshot, so the comparison fails
    // without reading an empty optional.
    EXPECT_EQ(loaded ? loaded->availability : Availability::NEW_ACCOUNT, Availability::READY);
    // Proves that the damaged entry was met and reported; otherwise the search for the seed below
    // could pass on an empty log.
    EXPECT_NE(logged.find("restoring the family's history failed"), std::string::npos) << logged;
    // Looks for the first eight digits only, so a shortened quote of the seed is caught as well.
    EXPECT_EQ(logged.find(seedHex.substr(0, 8)), std::string::npos) << logged;
    EXPECT_FALSE(storage->exists(owedKey));
  }
}

using AccountLoadThreads = AccountLoadTest;

TEST_F(AccountLoadThreads, ALoadWaitsForAnotherExclusiveBlock) {
  ownList();
  readyDevice();
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  // A plain variable is enough: the holder thread writes it, and the test reads it only after
  // joining that thread.
  std::size_t readsWhileHeld = 0;
  std::thread holder([&] {
    owners.identities->exclusive([&] {
      // Set from within the block, so the loader starts only when the lock is surely held.
      inside = true;
      while (!release) std::this_thread::yield();
      // Read before the block ends. Counting after the release would race with the loader, which
      // may go on at once.
      readsWhileHeld = familySetup.calls("account_status").size();
    });
  });
  while (!inside) std::this_thread::yield();
  std::optional<FamilySetupSnapshot> snapshot;
  std::thread loader([&] { snapshot = load(); });
  // Gives the loader time to reach the lock. A load that did not wait would very likely have read
  // the status by then and made the count 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  release = true;
  holder.join();
  loader.join();
  // No status read may happen while another block holds the lock, because that block could still
  // change the identity the load decides on.
  EXPECT_EQ(readsWhileHeld, 0u);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->availability, Availability::READY);
  // After the wait the load runs once in the normal way, with a single status read.
  EXPECT_EQ(familySetup.calls("account_status").size(), 1u);
}

}  // namespace
}  // namespace vorla::family::account_load_test
