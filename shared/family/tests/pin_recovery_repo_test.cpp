// PIN registration, guard installation and PIN attempts of the PIN recovery repository, on real
// signed lists with a scripted setup backend, runner guard and recovery setup.
#include <gtest/gtest.h>

#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/pin/pin_recovery_repo.hpp"
#include "shared/family/tests/forwarding_crypto_box.hpp"
#include "shared/family/tests/pin_fakes.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/runner_fakes.hpp"

namespace vorla::family::pin_recovery_repo_test {
namespace {

using namespace testing;
using Json = platform::OrderedJson;
using Op = FamilySetupOperation;

// Gives the message of a thrown E. An exception of another type is not caught and fails the test
// by itself, so a matching message also proves the type, or a type derived from it.
template <class E, class F>
std::string failureOf(F&& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.what();
  }
  return "<no failure>";
}

// Forwards to libsodium, except that opening a PIN blob (its associated data starts with the
// blob's magic) gives back a seed with one bit flipped.
class BlobBreakingBox final : public ForwardingCryptoBox {
 public:
  using ForwardingCryptoBox::ForwardingCryptoBox;

  Bytes aeadOpen(const Bytes& k, const Bytes& n, const Bytes& c, const Bytes& ad) override {
    // The real opening comes first, so a wrong key or damaged ciphertext still fails as usual. The
    // flipped bit imitates a blob that opens without error but holds the wrong seed.
    Bytes opened = ForwardingCryptoBox::aeadOpen(k, n, c, ad);
    const Bytes magic{'Q', 'P', 'B', 0x01};
    // The length is compared first, so std::equal does not read past short associated data. Other
    // sealed data, such as space key envelopes, does not start with the magic and passes through
    // unchanged.
    if (ad.size() >= magic.size() && std::equal(magic.begin(), magic.end(), ad.begin()) && !opened.empty()) {
      opened[0] ^= 0x01;
    }
    return opened;
  }
};

class PinRecoveryRepoTest : public RepoFixture {
 protected:
  // This account is the one member of `family`, on the server and here.
  void inFamily(const AuthoredFamily& family) {
    standIn.grant(accountId, ListKind::FAMILY, familyId);
    standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
    // The same versions are kept locally as were seeded on the server, so the device starts level
    // with it and later growth comes from the code under test.
    keepFamily(family.versions);
    standIn.family(accountId, localservices::ListStandIn::Family{FAMILY_ID, "2026-01-01T00:00:00Z", {accountId}, {}});
  }
  PinRecoveryRepoTest() {
    // The account's own list must be on the server and kept locally before a registration, which
    // appends the next version to it.
    standIn.seed(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    backend_->handlers[Op::PIN_STATUS] = [this](const Json&) { return pinStatus; };
    // Makes an envelope for whichever epoch is asked. The key is 32 bytes that each equal the
    // epoch, so epoch 2 gives 32 bytes of 0x02. It is sealed to the device's public key, which
    // lets the repository open it with the seed from device().
    backend_->handlers[Op::ENVELOPE] = [this](const Json& p) {
      const std::string space = p["p_space_id"].get<std::string>();
      const std::int64_t e = p["p_epoch"].get<std::int64_t>();
      encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
      const Bytes sealed = envelopes.seal(
          encryption::SpaceKeyEnvelopeContext(space, e, device().keyId, encryption::SpaceKeyRecipientKind::DEVICE),
          Bytes(32, static_cast<std::uint8_t>(e)), crypto->seedKeypair(device().seed).publicKey);
      return Json{{"space_id", space}, {"epoch", e}, {"key_id", device().keyId}, {"ciphertext", platform::toHex(sealed)}};
    };
    backend_->handlers[Op::LIST_PIN_REGISTER] = [this](const Json& p) {
      // A refusal is thrown before anything is appended, so a refused registration leaves the list
      // as it was. Each call uses up one reason.
      if (!refusals.empty()) {
        const std::string reason = refusals.front();
        refusals.pop_front();
        throw model::AccountRpcException(409, reason);
      }
      // Body and signature arrive as hex behind a two-character prefix, which is cut off before
      // decoding.
      const auto bytes = [](const Json& text) { return ListBytes(platform::fromHex(text.get<std::string>().substr(2))); };
      // The receipt comes from the real append, so the sequence number and hash in the reply
      // belong to the version just sent.
      const ListReceipt receipt = listBackend->append(accountId, SignedVersion{bytes(p["p_body"]), bytes(p["p_signature"])});
      return Json{{"registration_id", p["p_registration_id"]},
                  {"recovery_key_id", p["p_recovery_key_id"]},
                  {"list",
                   {{"incarnation", receipt.incarnation}, {"seq", receipt.seq}, {"hash", platform::toHex(receipt.hash.view())}}}};
    };
  }

  // The one device identity of these tests. The ENVELOPE handler seals to the same key id and
  // seed, so the two must change together.
  FamilyDeviceIdentity device() const {
    return FamilyDeviceIdentity{accountId, personalSpace(), model::uuidFromBytes(AuthoredAccount::keyId(1).view()),
                                Bytes(32, 1)};
  }
  static std::string personalSpace() { return model::uuidFromBytes(AuthoredAccount::personalSpaceId().view()); }
  // Without `recovery` the repository can register and install but refuses attempts; without `box`
  // it uses the fixture's crypto. It is also the initializer of `pins`, so the fakes it copies
  // must be declared above that field.
  std::shared_ptr<PinRecoveryRepo> makeRepo(std::optional<PinRecoveryDependencies> recovery = std::nullopt,
                                            std::shared_ptr<encryption::ICryptoBox> box = nullptr) {
    PinRecoveryRepo::Collaborators k;
    k.backend = backend_;
    k.devices = devices;
    k.storage = storage;
    k.crypto = box ? box : crypto;
    k.sessions = sessions;
    k.guard = guard;
    // Read on each call, so a test can sign out after the repository has been built.
    k.currentAccount = [this] { return signedIn; };
    k.recovery = std::move(recovery);
    k.lists = repo;
    return std::make_shared<PinRecoveryRepo>(std::move(k));
  }
  // Returns the raw stored text, or nothing, without decoding it; tests use it to see whether an
  // entry is still there.
  std::optional<std::string> stored(const std::string& prefix) { return storage->retrieveString(prefix + accountId); }

  // An account without registration or family: those ids are absent, not null. Epoch 2 leads to
  // two history entries, and revision 4 comes back as the expected personal revision.
  Json pinStatus{{"registered", false},
                 {"attempts", 0},
                 {"retry_after_ms", 0},
                 {"locked", false},
                 {"trusted_device_count", 1},
                 {"password_backup_present", false},
                 {"personal_space_id", personalSpace()},
                 {"personal_epoch", 2},
                 {"personal_authority_revision", 4}};
  // Reasons for the next register calls, first one first. An empty queue means that the call is
  // accepted.
  std::deque<std::string> refusals;
  std::optional<std::string> signedIn = accountId;
  std::shared_ptr<FakeSetupBackend> backend_ = std::make_shared<FakeSetupBackend>();
  std::shared_ptr<FakeDeviceAccess> devices = std::make_shared<FakeDeviceAccess>(device());
  std::shared_ptr<FakeSessions> sessions = std::make_shared<FakeSessions>(accountId);
  std::shared_ptr<FakeGuard> guard = std::make_shared<FakeGuard>();
  std::shared_ptr<PinRecoveryRepo> pins = makeRepo();
};

// One PIN per rule: a single repeated digit, a rising run, a falling run, a letter, too short and
// too long. The call count of zero shows that even the status is not read before the PIN is
// checked.
TEST_F(PinRecoveryRepoTest, RefusedPinsFailBeforeAnyCall) {
  for (const char* pin : {"111111", "123456", "654321", "12a456", "12345", "9876543"}) {
    SCOPED_TRACE(pin);
    EXPECT_EQ(failureOf<std::invalid_argument>([&] { pins->registerPin(accountId, pin, {}); }), "Failed requirement.");
  }
  EXPECT_EQ(backend_->count(), 0u);
}

TEST_F(PinRecoveryRepoTest, ARegistrationWithoutFamilySendsEverythingInOneCallAndStoresTheGuard) {
  std::vector<PinSaveStage> stages;
  const PinRegistrationReceipt receipt =
      pins->registerPin(accountId, "135791", [&](PinSaveStage stage) { stages.push_back(stage); });
  // An account without a family reports the saving stage and no other.
  EXPECT_EQ(stages, std::vector<PinSaveStage>{PinSaveStage::SAVING});
  EXPECT_TRUE(receipt.guardInstalled);

  const auto sent = backend_->parametersOf(Op::LIST_PIN_REGISTER);
  ASSERT_EQ(sent.size(), 1u);
  const Json& p = sent[0];
  std::vector<std::string> keys;
  // The JSON type keeps insertion order, so the comparison below covers the order of the
  // parameters as well as their names.
  for (const auto& [key, value] : p.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "p_operation_id", "p_registration_id", "p_expected_registration_id",
                      "p_expected_personal_revision", "p_family_id", "p_expected_family_revision", "p_recovery_key_id",
                      "p_recovery_public_key", "p_recovery_proof_envelope", "p_recovery_proof_hash",
                      "p_personal_recovery_history", "p_family_recovery_history", "p_blob", "p_commitment", "p_body",
                      "p_signature"}));
  EXPECT_EQ(p["p_registration_id"], receipt.registrationId);
  EXPECT_EQ(p["p_recovery_key_id"], receipt.recoveryKeyId);
  // Values that do not apply are sent as explicit nulls; the key list above already requires their
  // names to be there.
  EXPECT_TRUE(p["p_expected_registration_id"].is_null());
  EXPECT_EQ(p["p_expected_personal_revision"], 4);
  EXPECT_TRUE(p["p_family_id"].is_null());
  EXPECT_TRUE(p["p_expected_family_revision"].is_null());
  EXPECT_TRUE(p["p_family_recovery_history"].is_null());
  // Two characters of prefix and 216 hex digits, that is a blob of 108 bytes.
  EXPECT_EQ(p["p_blob"].get<std::string>().size(), 2 + 216u);
  // Each personal epoch key reaches the recovery key, as plain hex.
  const Json& history = p["p_personal_recovery_history"];
  // Personal epoch 2 gives one entry for epoch 1 and one for epoch 2, in that order, so index 1 is
  // epoch 2.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1]["epoch"], 2);
  EXPECT_NE(history[1]["ciphertext"].get<std::string>().substr(0, 2), "\\x");

  // The own list names the recovery key; the guard material is kept and was installed.
  EXPECT_EQ(repo->views(accountId).first.latest()->head.seq, me.versions.size() + 1);
  const auto material = pins->readGuardMaterial(accountId);
  ASSERT_TRUE(material);
  EXPECT_EQ(material->registrationId(), receipt.registrationId);
  ASSERT_EQ(guard->installs.size(), 1u);
  EXPECT_EQ(guard->installs[0].registrationId, receipt.registrationId);
  // The check sent to the runner is the stored one, so a later installation from storage would
  // send the same value.
  EXPECT_EQ(guard->installs[0].check, material->check());
}

// The repository opens the blob it has just sealed and compares the contents before it registers.
// A blob that nobody could recover from is thus stopped while the server still has the old state.
TEST_F(PinRecoveryRepoTest, ARegistrationWhoseBlobDoesNotOpenSendsNoRegistration) {
  pins = makeRepo(std::nullopt, std::make_shared<BlobBreakingBox>(crypto));
  EXPECT_EQ(failureOf<std::exception>([&] { pins->registerPin(accountId, "135791", {}); }), "incorrect PIN blob");
  // The failure comes early enough that neither a register call nor stored guard material results
  // from it.
  EXPECT_TRUE(backend_->parametersOf(Op::LIST_PIN_REGISTER).empty());
  EXPECT_FALSE(stored("pin."));
}

// The status names a family but no family revision. The revision is then sent as null and the
// history as an empty array, whereas an account without a family sends null for the history too.
TEST_F(PinRecoveryRepoTest, AFamilyWithoutEpochAndAnEarlierRegistrationShapeTheParameters) {
  pinStatus["registered"] = true;
  pinStatus["registration_id"] = "71717171-7171-4171-8171-717171717171";
  pinStatus["family_id"] = FAMILY_ID;
  // With epoch 0 there is no personal key to hand over, so the personal history is empty as well.
  pinStatus["personal_epoch"] = 0;
  pins->registerPin(accountId, "135791", {});
  const Json p = backend_->parametersOf(Op::LIST_PIN_REGISTER).at(0);
  // The earlier id is sent as the expected one, which lets the server tell whether the
  // registration has changed since the status was read.
  EXPECT_EQ(p["p_expected_registration_id"], "71717171-7171-4171-8171-717171717171");
  EXPECT_EQ(p["p_family_id"], FAMILY_ID);
  EXPECT_TRUE(p["p_expected_family_revision"].is_null());
  EXPECT_EQ(p["p_family_recovery_history"], Json::array());
  EXPECT_EQ(p["p_personal_recovery_history"], Json::array());
}

// A registration adds a version to the account's own list, so the family list's reference to the
// old head would fall behind. The same call therefore adds a version to the family list too.
TEST_F(PinRecoveryRepoTest, ARegistrationInAFamilyMovesTheMembersReferenceToTheNewHead) {
  // The family list refers to this account at the head its PIN registration moves on from.
  const AuthoredFamily family(crypto, familyId, me);
  inFamily(family);
  pinStatus["registered"] = true;
  pinStatus["registration_id"] = "71717171-7171-4171-8171-717171717171";
  pinStatus["family_id"] = FAMILY_ID;
  pinStatus["personal_epoch"] = 0;
  pins->registerPin(accountId, "135791", {});

  const std::optional<Head> ownHead = repo->ownHead(accountId);
  ASSERT_TRUE(ownHead);
  EXPECT_EQ(ownHead->seq, me.versions.size() + 1);
  // What this device signs at its new head stays verifiable after it leaves the family:
  // the family list, here and on the server, refers to that head.
  const auto views = repo->views(accountId);
  ASSERT_TRUE(views.second && views.second->family);
  // Both lists grow by one: the own list by the registration, the family list by the moved
  // reference.
  EXPECT_EQ(views.second->family->head.seq, family.versions.size() + 1);
  EXPECT_EQ(views.second->family->state.member(own)->refHead, *ownHead);
  // Nothing is left waiting to be sent, so the family version has reached the server.
  EXPECT_TRUE(listStore->pending(accountId).empty());
}

// The registration has been accepted and committed when the family reference is to follow it:
// a failure there leaves the registration standing, once, with its guard kept, and the next
// load's upkeep moves the reference.
TEST_F(PinRecoveryRepoTest, AReferenceThatCannotFollowYetLeavesTheRegistrationAndItsGuard) {
  const AuthoredFamily family(crypto, familyId, me);
  inFamily(family);
  pinStatus["family_id"] = FAMILY_ID;
  pinStatus["personal_epoch"] = 0;
  int registrations = 0;
  // A copy of the accepting handler, taken before the entry is replaced, so that the counting
  // handler below can still pass the call on.
  const auto registerOnServer = backend_->handlers[Op::LIST_PIN_REGISTER];
  backend_->handlers[Op::LIST_PIN_REGISTER] = [&](const Json& p) {
    ++registrations;
    return registerOnServer(p);
  };
  // The lists cannot be read once the server took the registration.
  standIn.script("list_heads", [&](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    if (registrations == 0) return std::nullopt;
    return localservices::Reply{500, R"({"message":"unavailable"})"};
  });

  const PinRegistrationReceipt receipt = pins->registerPin(accountId, "135791", {});
  // One accepted call: the failure that follows must not rerun the registration, which would
  // replace the id just accepted.
  EXPECT_EQ(registrations, 1);
  EXPECT_TRUE(receipt.guardInstalled);
  const auto material = pins->readGuardMaterial(accountId);
  ASSERT_TRUE(material) << "the registration's guard material was lost";
  EXPECT_EQ(material->registrationId(), receipt.registrationId);

  // Switches the scripted list failure off again, since the script answers normally while this
  // count is zero.
  registrations = 0;
  // Runs the upkeep directly, in place of the next load. It needs no new registration, just the
  // own head that is already there.
  ListFlows(repo, crypto).followOwnHead(accountId, device().keyId, device().seed);
  const auto views = repo->views(accountId);
  ASSERT_TRUE(views.second && views.second->family);
  EXPECT_EQ(views.second->family->state.member(own)->refHead, *repo->ownHead(accountId));
}

// When the head moved, the signed version in the refused call no longer fits the list, so the
// whole registration is built again from a fresh status.
TEST_F(PinRecoveryRepoTest, AChangedListHeadRerunsTheWholeRegistrationOnce) {
  refusals = {"list_head_changed"};
  const PinRegistrationReceipt receipt = pins->registerPin(accountId, "135791", {});
  auto sent = backend_->parametersOf(Op::LIST_PIN_REGISTER);
  ASSERT_EQ(sent.size(), 2u);
  // The rerun makes a new registration id, so the receipt must name the second one.
  EXPECT_NE(sent[0]["p_registration_id"], sent[1]["p_registration_id"]);
  EXPECT_EQ(sent[1]["p_registration_id"], receipt.registrationId);
  EXPECT_EQ(backend_->parametersOf(Op::PIN_STATUS).size(), 2u);  // a fresh status per run

  // A second refusal passes on; a reason that asks for nothing passes on at once.
  refusals = {"family_changed", "list_head_changed"};
  // The first refusal uses up the one rerun; the second reaches the caller, although its reason
  // would have asked for a rerun by itself.
  EXPECT_THROW(pins->registerPin(accountId, "135791", {}), model::AccountRpcException);
  refusals = {"pin_registration_changed"};
  const auto before = backend_->parametersOf(Op::LIST_PIN_REGISTER).size();
  EXPECT_THROW(pins->registerPin(accountId, "135791", {}), model::AccountRpcException);
  // Just one more call than before: this reason does not lead to a rerun.
  EXPECT_EQ(backend_->parametersOf(Op::LIST_PIN_REGISTER).size(), before + 1);
}

// The server has accepted the registration by the time the runner is asked, so the runner's
// failure shows in the receipt and is not thrown.
TEST_F(PinRecoveryRepoTest, AnUnreachableRunnerLeavesTheRegistrationDoneWithTheMaterialKept) {
  sessions->failure = std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE));
  const PinRegistrationReceipt receipt = pins->registerPin(accountId, "135791", {});
  EXPECT_FALSE(receipt.guardInstalled);
  // The kept material carries the new id, so a later installGuard() can still bring it to the
  // runner.
  EXPECT_EQ(pins->readGuardMaterial(accountId)->registrationId(), receipt.registrationId);
}

TEST_F(PinRecoveryRepoTest, InstallingTheGuardCleansUpByTheRunnersRefusal) {
  // Nothing stored: no runner call.
  EXPECT_EQ(pins->installGuard(accountId), std::nullopt);
  // The check for stored material comes before a session is asked for.
  EXPECT_EQ(sessions->sessions, 0);

  const std::string stored = "72727272-7272-4272-8272-727272727272";
  // Stored anew for each row, because some rows delete it.
  const auto keep = [&] {
    encryption::PinRecoveryCodec codec(crypto);
    storage->storeString("pin." + accountId,
                         codec.encodeGuardMaterial(encryption::PinGuardMaterial(stored, Bytes(32, 5), Bytes(32, 6))));
  };
  const auto refusal = [](runner::RunnerGuardError error) {
    return std::make_exception_ptr(runner::RunnerGuardException(error));
  };
  struct Case {
    const char* name;
    runner::RunnerGuardError error;
    std::optional<std::string> serverNames;
    bool kept;
  };
  // A changed registration drops the material just when the server names another id, since the
  // runner's word alone may be out of date. A commitment mismatch drops it even though the server
  // still names it. A busy runner keeps it, even with no registration on the server.
  const std::vector<Case> cases{
      {"registration changed, server still names it", runner::RunnerGuardError::REGISTRATION_CHANGED, stored, true},
      {"registration changed, server names another", runner::RunnerGuardError::REGISTRATION_CHANGED,
       "73737373-7373-4373-8373-737373737373", false},
      {"commitment mismatch", runner::RunnerGuardError::COMMITMENT_MISMATCH, stored, false},
      {"busy", runner::RunnerGuardError::BUSY, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keep();
    // The id key is removed as well as the flag cleared; otherwise the status would still carry
    // the id from an earlier row.
    pinStatus["registered"] = c.serverNames.has_value();
    if (c.serverNames) pinStatus["registration_id"] = *c.serverNames;
    else pinStatus.erase("registration_id");
    guard->installFailure = refusal(c.error);
    // The refusal reaches the caller in each row, whether or not the material was deleted.
    EXPECT_THROW(pins->installGuard(accountId), runner::RunnerGuardException);
    EXPECT_EQ(storage->retrieveString("pin." + accountId).has_value(), c.kept);
  }
  // The fake throws its failure until it is cleared, so this must come before the successful run.
  guard->installFailure = nullptr;
  keep();
  EXPECT_EQ(pins->installGuard(accountId), runner::PinInstallResult::INSTALLED);
  EXPECT_EQ(guard->installs.back().share, Bytes(32, 6));
}

TEST_F(PinRecoveryRepoTest, GuardMaterialNeedsTheSignedInAccountExceptToBeDeleted) {
  // Neither value is valid material, so this also shows that forgetting deletes the entries
  // without decoding them.
  storage->storeString("pin." + accountId, "x");
  storage->storeString("pin-recovery." + accountId, "y");
  signedIn.reset();
  // An invalid_argument would be caught here too, as it derives from logic_error; the message is
  // what tells the two apart.
  EXPECT_EQ(failureOf<std::logic_error>([&] { pins->readGuardMaterial(accountId); }), "Check failed.");
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { pins->forget("00000000-0000-0000-0000-000000000000"); }),
            "Failed requirement.");
  // Works with nobody signed in, so an account's material can still be removed after signing out.
  pins->forget(accountId);
  EXPECT_FALSE(stored("pin."));
  EXPECT_FALSE(stored("pin-recovery."));
}

// ---- Attempts.

class PinAttemptTest : public PinRecoveryRepoTest {
 protected:
  static constexpr const char* REGISTRATION = "74747474-7474-4474-8474-747474747474";

  // Replaces the repository the base class built without recovery parts. This has to happen in the
  // constructor body, when `setup` and `connection` exist.
  PinAttemptTest() {
    connection->identities = {runnerIdentity()};
    // Pauses are written down and not slept, so tests can check their length without waiting.
    pins = makeRepo(PinRecoveryDependencies{setup, connection, [](const std::string&) { return std::optional<std::string>("token"); },
                                            [this](std::int64_t ms) { pauses.push_back(ms); }});
  }
  static FamilyRunnerIdentity runnerIdentity() {
    return FamilyRunnerIdentity("61616161-6161-4161-8161-616161616161", "51515151-5151-4151-8151-515151515151",
                                FAMILY_ID, 3, std::string(64, 'a'), platform::toHex(Bytes(32, 7)));
  }
  // Complete material that a test then strips of one part or gives another registration id. The
  // blob is sealed with the real codec for this registration, account and recovery key.
  std::shared_ptr<PinRecoveryMaterial> material(const std::string& registrationId = REGISTRATION) {
    auto m = std::make_shared<PinRecoveryMaterial>();
    m->accountId = accountId;
    m->deviceKeyId = "20000000-0000-4000-8000-000000000002";
    m->devicePublicKey = std::string(64, 'c');
    m->registrationId = registrationId;
    encryption::PinRecoveryCodec codec(crypto);
    // Fixed bytes, not derived from the PIN a test enters: the scripted guard decides how an
    // attempt ends, so the PIN need not match.
    const encryption::PinKeys keys{Bytes(32, 1), Bytes(32, 2)};
    m->blob = codec.sealBlob({registrationId, accountId, "75757575-7575-4575-8575-757575757575"}, Bytes(16, 4),
                             encryption::PinBlobSecrets{keys, Bytes(32, 5)}, Bytes(32, 6));
    // Must equal the recovery key id the blob was sealed with above.
    m->recoveryKeyId = "75757575-7575-4575-8575-757575757575";
    m->hasTrustedDevices = true;
    m->familyId = FAMILY_ID;
    const auto identity = runnerIdentity();
    // Taken from the identity the connection reports, so the runner matches unless a test changes
    // one side.
    m->runner = PinRunnerIdentity{identity.enrollmentId, identity.installationId, 3, identity.signingPublicKey,
                                  identity.encryptionPublicKey};
    return m;
  }
  // Reads `now` on each call and does not keep a value, so a change made during an attempt is seen
  // by the next reading.
  std::function<std::int64_t()> clock() {
    return [this] { return now; };
  }
  using GuardStep = FakeGuard::Step;
  // The reply is a filler: the fake guard throws the failure before it looks at the reply.
  static GuardStep guardFailure(runner::RunnerGuardError error) {
    return {runner::pin_attempt::Unavailable{}, std::make_exception_ptr(runner::RunnerGuardException(error))};
  }

  std::shared_ptr<FakeRecoverySetup> setup = std::make_shared<FakeRecoverySetup>();
  std::shared_ptr<ScriptedRunnerConnection> connection = std::make_shared<ScriptedRunnerConnection>();
  std::vector<std::int64_t> pauses;
  std::int64_t now = 100;
};

// A malformed PIN is thrown as a caller's mistake, while material without a runner or blob gives a
// state that can be shown. All of it is decided before the guard or the connection is used, as the
// zero counts confirm.
TEST_F(PinAttemptTest, IncompleteMaterialGivesAStateWithoutTraffic) {
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { pins->attempt(accountId, material(), "12a456", clock(), {}); }),
            "Failed requirement.");
  auto noRunner = material();
  noRunner->runner.reset();
  EXPECT_EQ(pins->attempt(accountId, noRunner, "135791", clock(), {}),
            PinEntryState(pin_entry::Unavailable{PinUnavailableReason::NO_HOST}));
  EXPECT_EQ(pins->attemptStatus(accountId, noRunner, clock()),
            PinEntryState(pin_entry::Unavailable{PinUnavailableReason::NO_HOST}));
  auto noBlob = material();
  noBlob->blob.reset();
  EXPECT_EQ(pins->attempt(accountId, noBlob, "135791", clock(), {}),
            PinEntryState(pin_entry::Unavailable{PinUnavailableReason::NOT_READY}));
  EXPECT_TRUE(guard->attempts.empty());
  EXPECT_EQ(guard->attemptStatusCalls, 0);
  EXPECT_EQ(connection->identityCalls, 0);

  // Built without recovery parts, so even a status question with complete material is refused by
  // an exception.
  const auto without = makeRepo();
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { without->attemptStatus(accountId, material(), clock()); }),
            "PIN recovery is not available here");
}

TEST_F(PinAttemptTest, ABusyGuardIsAskedOnceMoreAfterOneSecond) {
  // Two refusals are enough: a third try would show in the attempt count below, and would get the
  // fake's default reply.
  guard->attemptSteps = {guardFailure(runner::RunnerGuardError::BUSY), guardFailure(runner::RunnerGuardError::BUSY)};
  // Still busy: a failure, not a connection's.
  EXPECT_EQ(pins->attempt(accountId, material(), "135791", clock(), {}),
            PinEntryState(pin_entry::Unavailable{PinUnavailableReason::FAILED}));
  EXPECT_EQ(guard->attempts.size(), 2u);
  EXPECT_EQ(pauses, std::vector<std::int64_t>{1000});
  // Each try read the runner identity again.
  EXPECT_EQ(connection->identityCalls, 2);
}

TEST_F(PinAttemptTest, ARenewalNamingAnotherRegistrationIsAChange) {
  guard->attemptSteps = {{runner::pin_attempt::Unavailable{},
                          std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::AUTHORIZATION))}};
  // The authorization failure makes the repository ask for fresh material. It names another
  // registration, so the entered PIN belongs to one that has been replaced, and no second attempt
  // is made.
  setup->renewed = material("76767676-7676-4676-8676-767676767676");
  EXPECT_EQ(pins->attempt(accountId, material(), "135791", clock(), {}),
            PinEntryState(pin_entry::Unavailable{PinUnavailableReason::CHANGED}));
  EXPECT_EQ(setup->events, std::vector<std::string>{"begin"});
  // The one attempt is the refused one; nothing was sent with the renewed material.
  EXPECT_EQ(guard->attempts.size(), 1u);
}

TEST_F(PinAttemptTest, AReleasedShareIsAnnouncedBeforeTheCompletion) {
  const Bytes share(32, 0x33);
  const auto released = [&] {
    return GuardStep{std::make_shared<const runner::pin_attempt::Released>(REGISTRATION, share), nullptr};
  };
  guard->attemptSteps = {released()};
  int announced = 0;
  const auto onReleased = [&] {
    ++announced;
    // Written into the same list the fake setup uses, so a single comparison shows which came
    // first.
    setup->events.push_back("released");
  };
  EXPECT_EQ(pins->attempt(accountId, material(), "135791", clock(), onReleased), PinEntryState(pin_entry::Recovering{}));
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(setup->events, (std::vector<std::string>{"released", "complete"}));
  EXPECT_EQ(setup->completedShare, share);

  // A failing completion still announced the release; its failure gives the state.
  setup->events.clear();
  // The first step was used up, so the share has to be queued again for the second attempt.
  guard->attemptSteps = {released()};
  setup->completeFailure = std::make_exception_ptr(model::AccountRpcException(409, "pin_registration_changed"));
  // The server's reason becomes the same CHANGED state as in the renewal case; the exception does
  // not reach the caller.
  EXPECT_EQ(pins->attempt(accountId, material(), "135791", clock(), onReleased),
            PinEntryState(pin_entry::Unavailable{PinUnavailableReason::CHANGED}));
  EXPECT_EQ(setup->events, (std::vector<std::string>{"released", "complete"}));
}

TEST_F(PinAttemptTest, WaitsAreCountedFromTheTimeReadAfterTheReply) {
  guard->attemptSteps = {{runner::pin_attempt::Incorrect{24, 60'000}, nullptr}};
  // The clock jumps from 100 to 5,000 while the attempt is under way. The wait of 60,000 then ends
  // at 65,000; counted from the time before the call it would end at 60,100, too early for the
  // runner.
  guard->onAttempt = [&] { now = 5'000; };
  EXPECT_EQ(pins->attempt(accountId, material(), "135791", clock(), {}),
            PinEntryState(pin_entry::Incorrect{24, 65'000}));
  guard->attemptStatusReply = runner::PinAttemptStatus{runner::PinAttemptState::WAITING, 23, 1'000};
  // The time is still 5,000, so a wait of 1,000 ends at 6,000.
  EXPECT_EQ(pins->attemptStatus(accountId, material(), clock()), PinEntryState(pin_entry::Waiting{6'000, 23}));
  // Another runner behind the connection: a state, not a failure (and no connection's).
  connection->identities = {};
  EXPECT_EQ(pins->attemptStatus(accountId, material(), clock()),
            PinEntryState(pin_entry::Unavailable{PinUnavailableReason::FAILED}));
}

}  // namespace
}  // namespace vorla::family::pin_recovery_repo_test
