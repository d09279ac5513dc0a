// A PIN from registration to recovery on the stand-ins: the family setup, list and space
// stand-ins on the local backend, and the runner stand-in's PIN guard behind a real gateway and
// verified transport. Device A registers a PIN and installs its guard; device B, which keeps
// nothing of A (as A itself after a sign-out), recovers the account with that PIN, and the
// family's epoch keys from the recovery copies the service keeps for the account.
#include <gtest/gtest.h>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/family_history_recovery.hpp"
#include "shared/family/pin/pin_recovery_repo.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "testing/family_setup/family_setup_stand_in.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/list_checks.hpp"
#include "testing/runner/local_runner.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::family::pin_end_to_end_test {
namespace {

using namespace testing;
using Json = platform::OrderedJson;

constexpr const char* TOKEN = "token-of-the-account";
constexpr const char* ENROLLMENT = "5e5e5e5e-1111-4222-8333-444444444444";

struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

class NoClearing final : public RecipientClearing {
 public:
  ClearingPass runUnlessSettled(const std::string&, const std::string&, const std::string&,
                                const ClearingReads&) override {
    return ClearingPass{};
  }
};

// Sessions of the signed-in device A with the family's runner.
class DeviceSessions final : public runner::IRunnerClientSessionSource {
 public:
  DeviceSessions(std::string endpoint, std::string accountId, std::string familyId, Bytes runnerKey, std::string keyId,
                 Bytes seed)
      : endpoint_(std::move(endpoint)),
        accountId_(std::move(accountId)),
        familyId_(std::move(familyId)),
        runnerKey_(std::move(runnerKey)),
        keyId_(std::move(keyId)),
        seed_(std::move(seed)) {}
  void withSession(const std::function<void(const runner::RunnerClientSession&)>& block) override {
    const runner::RunnerClientSession session(endpoint_, accountId_, familyId_, ENROLLMENT, 1, runnerKey_, keyId_, seed_,
                                              TOKEN);
    block(session);
  }

 private:
  std::string endpoint_, accountId_, familyId_;
  Bytes runnerKey_;
  std::string keyId_;
  Bytes seed_;
};

class PinEndToEnd : public RepoFixture {
 protected:
  PinEndToEnd() {
    familySetup.serveBootstrap(standIn, spaces, crypto);
    releases.serve(runnerclient::Scheme::v2().sign(localservices::sampleDocument(1), anchor.secretKey));
    gateway = std::make_shared<runnerclient::Gateway>(
        localservices::testGatewaySettings(host, releases, anchor, authority));
    transport = std::make_shared<runner::VerifiedRunnerTransport>(std::make_shared<AdmitAll>(),
                                                                  localservices::nativeRunnerCall(gateway));
    connection = std::make_shared<VerifiedFamilyRunnerConnection>(transport, crypto, host.origin());
    guard = IPinGuard::over(std::make_shared<runner::RunnerGuardClient>(transport, crypto));
    runner.acceptToken(TOKEN, accountId);
    // As a host reads the backend's lists.
    localservices::readListsOf(runner, standIn);
    // The recovering device speaks with the key of its pending device request.
    runner.setPendingDevices([this](const std::string& account, const std::string& deviceKeyId) {
      return familySetup.pendingDeviceKey(account, deviceKeyId);
    });
  }

  std::shared_ptr<PinRecoveryRepo> pinsWith(std::shared_ptr<runner::IRunnerClientSessionSource> sessions,
                                            std::optional<PinRecoveryDependencies> recovery) {
    PinRecoveryRepo::Collaborators k;
    k.backend = setupBackend;
    k.devices = owners.identities;
    k.storage = storage;
    k.crypto = crypto;
    k.sessions = std::move(sessions);
    k.guard = guard;
    k.currentAccount = [this] { return std::optional<std::string>(accountId); };
    k.recovery = std::move(recovery);
    k.lists = repo;
    return std::make_shared<PinRecoveryRepo>(std::move(k));
  }

  localservices::FamilySetupStandIn familySetup{backend};
  localservices::SpaceRecordStandIn spaces{backend};
  std::shared_ptr<IFamilySetupBackend> setupBackend = std::make_shared<SupabaseFamilySetupBackend>(rpc);
  std::shared_ptr<lumar::JsonCodec> json = std::make_shared<lumar::JsonCodec>();
  AccountSetupOwners owners{{.backend = setupBackend,
                             .storage = storage,
                             .crypto = crypto,
                             .json = json,
                             .lists = repo,
                             .clearing = std::make_shared<NoClearing>(),
                             .discards = std::make_shared<account::AccountDiscards>(),
                             .currentAccount = [this] { return std::optional(accountId); },
                             .heldAccount = [this] { return std::optional(accountId); }}};
  localservices::SigningKey anchor = localservices::SigningKey::generate();
  localservices::SigningKey authority = localservices::SigningKey::generate();
  localservices::ListOrigin releases;
  localservices::RunnerTestHost host{authority.secretKey, false};
  localservices::LocalRunner runner{host};
  std::shared_ptr<runnerclient::Gateway> gateway;
  std::shared_ptr<runner::VerifiedRunnerTransport> transport;
  std::shared_ptr<VerifiedFamilyRunnerConnection> connection;
  std::shared_ptr<IPinGuard> guard;

  // How a recovery goes: the family's space at `familyEpoch`, its epochs there before the PIN
  // is registered or only after; the account a member of a family it did not found; device B
  // signing in on a session of its own (device A keeps its own and goes on reading), or on A's
  // as A itself after a sign-out; the connection lost once the server accepted B.
  struct Road {
    std::int64_t familyEpoch = 0;
    bool epochsBeforeRegistration = false;
    bool member = false;
    bool ownSession = false;
    bool connectionLost = false;
  };
  // Device A registers a PIN in the family (each epoch's key sealed to A and to the account's
  // recovery key, as the host seals a new epoch to the space's recipients, or resealed to the
  // recovery key by the registration itself); device B, which keeps nothing of A, recovers the
  // account with that PIN and gets every epoch of the family's key from its recovery copies,
  // sealed to B.
  void recovers(const Road& road);
};

TEST_F(PinEndToEnd, APinRegisteredOnOneDeviceRecoversTheAccountOnAnother) { recovers({}); }

// As a device that signed out and signs in again: the family's space has an epoch, whose
// recovery copy the service keeps for the account's recovery key.
TEST_F(PinEndToEnd, ARecoveredDeviceGetsTheFamilysEpochKeysFromTheirRecoveryCopies) {
  recovers({.familyEpoch = 2});
}

// A member who joined a family signs out and in again: the PIN material names the family she is
// in and its runner, and the family's history registered with the PIN comes back.
TEST_F(PinEndToEnd, AMemberSignsInAgainWithTheFamilysHistory) {
  recovers({.familyEpoch = 2, .epochsBeforeRegistration = true, .member = true, .ownSession = true});
}

// The family had epochs when the PIN was registered: the registration resealed them to the
// recovery key, and a recovery brings them to the new device.
TEST_F(PinEndToEnd, EpochsRegisteredWithThePinComeBackToARecoveredDevice) {
  recovers({.familyEpoch = 3, .epochsBeforeRegistration = true, .ownSession = true});
}

// The connection goes once the server accepted B: the family's history is restored at B's next
// start.
TEST_F(PinEndToEnd, AConnectionLostDuringTheRestoreIsMadeGoodAtTheNextStart) {
  recovers({.familyEpoch = 2, .epochsBeforeRegistration = true, .member = true, .ownSession = true,
            .connectionLost = true});
}

void PinEndToEnd::recovers(const Road& road) {
  const std::int64_t familyEpoch = road.familyEpoch;
  const Json sessionOfA = backend.issueSession("ada@example.test");
  supabase->importSession(platform::decodeBackendSession(sessionOfA));
  // Device A: a new account with a family whose runner is enrolled.
  AccountSetupRepo& setup = *owners.setup;
  setup.createWithPin(accountId, "246802", {});
  const FamilySetupSnapshot family = setup.createFamily(accountId);
  ASSERT_TRUE(family.familyId);
  if (road.member) {
    // The service holds the account in the family as a member who joined it, not as the one
    // who founded it.
    Json state = familySetup.saveState();
    state["created_families"] = Json::object();
    familySetup.loadState(state);
  }
  runner.offer({ENROLLMENT, 1, *family.familyId});
  runner.enroll({ENROLLMENT, 1, *family.familyId});
  const auto identity = connection->identity(*family.familyId, 1);
  ASSERT_TRUE(identity);
  familySetup.setRunner(*family.familyId,
                        {1,
                         localservices::FamilySetupStandIn::RunnerIdentity{identity->installationId, ENROLLMENT,
                                                                           identity->signingPublicKey,
                                                                           identity->encryptionPublicKey},
                         true});
  const LocalSetupIdentity first = *owners.identities->keptIdentity(accountId);
  const Bytes seedA = platform::fromBase64(first.deviceSeed);
  runner.addDevice({first.deviceKeyId, crypto->seedKeypair(seedA).publicKey});

  // The family space's epochs, as its host sealed them to A (and, once a recovery key is
  // registered, to that key).
  const std::string familyId = *family.familyId;
  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  using encryption::SpaceKeyEnvelopeContext;
  using encryption::SpaceKeyRecipientKind;
  const auto epochKey = [](std::int64_t epoch) { return Bytes(32, static_cast<std::uint8_t>(0x40 + epoch)); };
  const auto sealEpochs = [&](const std::optional<std::string>& recoveryKeyId) {
    auto status = *spaces.statusOf(familyId);
    status.epoch = familyEpoch;
    spaces.spaceStatus(familyId, status);
    for (std::int64_t epoch = 1; epoch <= familyEpoch; ++epoch) {
      if (recoveryKeyId) {
        const Bytes recoveryPublic = platform::fromHex(
            familySetup.saveState()["registrations"][accountId]["recovery_public_key"].get<std::string>());
        spaces.putEnvelope({familyId, epoch, *recoveryKeyId,
                            platform::toHex(envelopes.seal(
                                SpaceKeyEnvelopeContext(familyId, epoch, *recoveryKeyId, SpaceKeyRecipientKind::RECOVERY),
                                epochKey(epoch), recoveryPublic))});
      }
      spaces.putEnvelope({familyId, epoch, first.deviceKeyId,
                          platform::toHex(envelopes.seal(
                              SpaceKeyEnvelopeContext(familyId, epoch, first.deviceKeyId, SpaceKeyRecipientKind::DEVICE),
                              epochKey(epoch), crypto->seedKeypair(seedA).publicKey))});
    }
  };
  if (road.epochsBeforeRegistration) sealEpochs(std::nullopt);

  // A registers a new PIN; the guard lands on the runner.
  auto sessionsA = std::make_shared<DeviceSessions>(host.origin(), accountId, *family.familyId,
                                                    platform::fromHex(identity->encryptionPublicKey), first.deviceKeyId,
                                                    seedA);
  const PinRegistrationReceipt receipt = pinsWith(sessionsA, std::nullopt)->registerPin(accountId, "135791", {});
  EXPECT_TRUE(receipt.guardInstalled);
  EXPECT_EQ(runner.saveState()["guards"][accountId]["registration_id"], receipt.registrationId);
  if (road.epochsBeforeRegistration) {
    // The registration carried the family's history, resealed to the new recovery key.
    const auto registered = familySetup.calls("list_pin_register");
    ASSERT_FALSE(registered.empty());
    EXPECT_EQ(registered.back().at("p_family_id"), familyId);
    EXPECT_EQ(registered.back().at("p_family_recovery_history").size(), static_cast<std::size_t>(familyEpoch));
    EXPECT_EQ(spaces.envelopesFor(familyId, receipt.recoveryKeyId).size(), static_cast<std::size_t>(familyEpoch));
  } else {
    sealEpochs(receipt.recoveryKeyId);
  }

  // Device B keeps nothing of A and asks to recover with the PIN, signed in on its own session
  // or on A's.
  if (road.ownSession) {
    supabase->importSession(platform::decodeBackendSession(backend.issueSession("ada@example.test")));
  }
  owners.identities->forget(accountId);
  storage->deleteItem("pin." + accountId);
  const std::shared_ptr<const PinRecoveryMaterial> material = setup.beginPinRecovery(accountId);
  EXPECT_EQ(material->registrationId, receipt.registrationId);
  // The family the account is in and its runner, founded or joined.
  EXPECT_EQ(material->familyId, std::optional<std::string>(familyId));
  EXPECT_TRUE(material->runner.has_value());
  auto pinsB = pinsWith(sessionsA, PinRecoveryDependencies{IPinRecoverySetup::over(owners.setup, owners.identities),
                                                         connection,
                                                         [](const std::string&) { return std::optional<std::string>(TOKEN); },
                                                         {}});
  std::int64_t now = 1'000;
  const auto clock = [&] { return now; };
  int released = 0;
  EXPECT_EQ(pinsB->attempt(accountId, material, "135790", clock, [&] { ++released; }),
            PinEntryState(pin_entry::Incorrect{24, std::nullopt}));
  EXPECT_EQ(pinsB->attemptStatus(accountId, material, clock), PinEntryState(pin_entry::Ready{24}));
  if (road.connectionLost) familySetup.refuse("family_device_deliver", 503, "service_unavailable");
  const PinEntryState recovered = pinsB->attempt(accountId, material, "135791", clock, [&] { ++released; });
  if (road.connectionLost) {
    // The server took B, the family's history did not come: B holds none of it yet, and what
    // waits for the next start names the device and the recovery key, not the recovery seed.
    const std::string deviceB = owners.identities->keptIdentity(accountId)->deviceKeyId;
    EXPECT_TRUE(spaces.envelopesFor(familyId, deviceB).empty());
    const Json owed{{"device_key_id", deviceB}, {"recovery_key_id", material->recoveryKeyId}};
    EXPECT_EQ(storage->retrieveString(FamilyHistoryRecovery::owedKey(accountId)), owed.dump());
    familySetup.allow("family_device_deliver");
  } else {
    EXPECT_EQ(recovered, PinEntryState(pin_entry::Recovering{}));
    EXPECT_EQ(released, 1);
  }

  // B is now an active device of the account and loads ready (at its next start, after a lost
  // connection).
  const FamilySetupSnapshot loaded = setup.load(accountId);
  EXPECT_EQ(loaded.availability, FamilySetupAvailability::READY);
  EXPECT_NE(loaded.deviceKeyId, std::optional<std::string>(first.deviceKeyId));
  const auto guardMaterial = storage->retrieveString("pin." + accountId);
  ASSERT_TRUE(guardMaterial);
  EXPECT_EQ(encryption::PinRecoveryCodec(crypto).decodeGuardMaterial(*guardMaterial).registrationId(),
            receipt.registrationId);
  // B holds every epoch of the family's key, sealed to itself, and reads with its own key.
  const auto delivered = spaces.envelopesFor(familyId, *loaded.deviceKeyId);
  ASSERT_EQ(delivered.size(), static_cast<std::size_t>(familyEpoch));
  for (std::int64_t epoch = 1; epoch <= familyEpoch; ++epoch) {
    EXPECT_EQ(delivered[epoch - 1].epoch, epoch);
    EXPECT_EQ(envelopes.open(platform::fromHex(delivered[epoch - 1].ciphertext),
                             encryption::SpaceKeyEnvelopeContext(familyId, epoch, *loaded.deviceKeyId,
                                                                 encryption::SpaceKeyRecipientKind::DEVICE),
                             platform::fromBase64(owners.identities->keptIdentity(accountId)->deviceSeed)),
              epochKey(epoch));
  }
  EXPECT_FALSE(storage->exists(FamilyHistoryRecovery::owedKey(accountId)));
  const auto readsWith = [&](const std::string& spaceId, std::int64_t epoch) {
    return setupBackend->call(accountId, FamilySetupOperation::ENVELOPE, Json{{"p_space_id", spaceId}, {"p_epoch", epoch}});
  };
  if (familyEpoch > 0) EXPECT_EQ(readsWith(familyId, 1).value("key_id", ""), *loaded.deviceKeyId);
  if (road.ownSession) {
    // A, still signed in on its own session, goes on reading the family's chats with its own
    // envelopes; nothing B holds answers it.
    supabase->importSession(platform::decodeBackendSession(sessionOfA));
    for (std::int64_t epoch = 1; epoch <= familyEpoch; ++epoch) {
      const Json read = readsWith(familyId, epoch);
      EXPECT_EQ(read.value("key_id", ""), first.deviceKeyId);
      EXPECT_EQ(envelopes.open(platform::fromHex(read.value("ciphertext", "")),
                               SpaceKeyEnvelopeContext(familyId, epoch, first.deviceKeyId, SpaceKeyRecipientKind::DEVICE),
                               seedA),
                epochKey(epoch));
    }
    EXPECT_EQ(setupBackend->call(accountId, FamilySetupOperation::ACCOUNT_STATUS).value("device_key_id", ""),
              first.deviceKeyId);
  }
}

// What the service refuses on the recovery's road: a delivery of the family's history to a key that is
// not the calling device's active one; and it never replaces an envelope a device holds.
TEST_F(PinEndToEnd, TheServiceRefusesWhatIsNotTheCallingDevicesToTake) {
  AccountSetupRepo& setup = *owners.setup;
  setup.createWithPin(accountId, "246802", {});
  const FamilySetupSnapshot family = setup.createFamily(accountId);
  ASSERT_TRUE(family.familyId);
  const std::string familyId = *family.familyId;
  const LocalSetupIdentity device = *owners.identities->keptIdentity(accountId);
  const auto refusal = [&](FamilySetupOperation operation, const Json& parameters) -> std::string {
    try {
      setupBackend->call(accountId, operation, parameters);
    } catch (const model::AccountRpcException& e) {
      return std::to_string(e.statusCode()) + " " + e.reason().value_or("");
    }
    return "accepted";
  };
  spaces.putEnvelope({familyId, 1, device.deviceKeyId, "00aa"});
  auto status = *spaces.statusOf(familyId);
  status.epoch = 2;
  spaces.spaceStatus(familyId, status);
  const auto deliver = [&](const std::string& keyId) {
    return refusal(FamilySetupOperation::FAMILY_DEVICE_DELIVER,
                   Json{{"p_family_id", familyId},
                        {"p_recipient_key_id", keyId},
                        {"p_expected_revision", status.authorityRevision},
                        {"p_history_envelopes", Json::array({Json{{"epoch", 1}, {"ciphertext", "00bb"}},
                                                             Json{{"epoch", 2}, {"ciphertext", "00cc"}}})}});
  };
  EXPECT_EQ(deliver("71717171-0000-4000-8000-000000000001"), "409 device_not_active");
  EXPECT_TRUE(spaces.envelopesFor(familyId, "71717171-0000-4000-8000-000000000001").empty());
  EXPECT_EQ(deliver(device.deviceKeyId), "accepted");
  const auto held = spaces.envelopesFor(familyId, device.deviceKeyId);
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].ciphertext, "00aa");
  EXPECT_EQ(held[1].ciphertext, "00cc");
}

// A recovery the server refuses because the device is no longer waiting for approval reads as
// the backend's word, so that the PIN entry renews the device and tries once more.
TEST_F(PinEndToEnd, ARecoveryByADeviceNotPendingIsRefusedWithTheBackendsWord) {
  AccountSetupRepo& setup = *owners.setup;
  setup.createWithPin(accountId, "246802", {});
  const Json registration = familySetup.saveState()["registrations"][accountId];
  // The proof of the registration as the service hashed it: any token whose hash matches.
  const Bytes token(32, 7);
  Json state = familySetup.saveState();
  state["registrations"][accountId]["proof_hash"] = platform::toHex(crypto->sha256(token));
  familySetup.loadState(state);
  try {
    setupBackend->call(accountId, FamilySetupOperation::LIST_PIN_RECOVERY_COMPLETE,
                       Json{{"p_registration_id", registration.at("registration_id")},
                            {"p_proof_token", "\\x" + platform::toHex(token)},
                            {"p_body", "\\x00"},
                            {"p_signature", "\\x00"}});
    ADD_FAILURE() << "accepted";
  } catch (const model::AccountRpcException& e) {
    EXPECT_EQ(e.statusCode(), 409);
    EXPECT_EQ(e.reason(), std::optional<std::string>("pin_device_not_pending"));
    EXPECT_EQ(PinFailures::action(std::current_exception(), true), PinFailureAction::RENEW_DEVICE_AND_RETRY_ONCE);
  }
}

}  // namespace
}  // namespace vorla::family::pin_end_to_end_test
