// A PIN from registration to recovery on the stand-ins: the family setup, list and space
// stand-ins on the local backend, and the runner stand-in's PIN guard behind a real gateway and
// verified transport. Device A registers a PIN and installs its guard; device B, which keeps
// nothing of A (as A itself after a sign-out), recovers the account with that PIN, and the
// family's epoch keys from the recovery copies the service keeps for the account.
#include <gtest/gtest.h>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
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

  // Device A registers a PIN in a family whose space is at `familyEpoch` (each epoch's key
  // sealed to A and to the account's recovery key, as the host seals a new epoch to the space's
  // recipients); device B, which keeps nothing of A, recovers the account with the PIN and gets
  // every epoch of the family's key from its recovery copies, sealed to B.
  void recoversWithTheFamilyAt(std::int64_t familyEpoch);
};

TEST_F(PinEndToEnd, APinRegisteredOnOneDeviceRecoversTheAccountOnAnother) { recoversWithTheFamilyAt(0); }

// As a device that signed out and signs in again: the family's space has an epoch, whose
// recovery copy the service keeps for the account's recovery key.
TEST_F(PinEndToEnd, ARecoveredDeviceGetsTheFamilysEpochKeysFromTheirRecoveryCopies) {
  recoversWithTheFamilyAt(2);
}

void PinEndToEnd::recoversWithTheFamilyAt(std::int64_t familyEpoch) {
  // Device A: a new account with a family whose runner is enrolled.
  AccountSetupRepo& setup = *owners.setup;
  setup.createWithPin(accountId, "246802", {});
  const FamilySetupSnapshot family = setup.createFamily(accountId);
  ASSERT_TRUE(family.familyId);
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

  // A registers a new PIN; the guard lands on the runner.
  auto sessionsA = std::make_shared<DeviceSessions>(host.origin(), accountId, *family.familyId,
                                                    platform::fromHex(identity->encryptionPublicKey), first.deviceKeyId,
                                                    seedA);
  const PinRegistrationReceipt receipt = pinsWith(sessionsA, std::nullopt)->registerPin(accountId, "135791", {});
  EXPECT_TRUE(receipt.guardInstalled);
  EXPECT_EQ(runner.saveState()["guards"][accountId]["registration_id"], receipt.registrationId);
  // The family space's epochs, as its host sealed them to A and to the new recovery key.
  const std::string familyId = *family.familyId;
  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  const Bytes recoveryPublic =
      platform::fromHex(familySetup.saveState()["registrations"][accountId]["recovery_public_key"].get<std::string>());
  auto status = *spaces.statusOf(familyId);
  status.epoch = familyEpoch;
  spaces.spaceStatus(familyId, status);
  for (std::int64_t epoch = 1; epoch <= familyEpoch; ++epoch) {
    const Bytes key(32, static_cast<std::uint8_t>(0x40 + epoch));
    using encryption::SpaceKeyEnvelopeContext;
    using encryption::SpaceKeyRecipientKind;
    spaces.putEnvelope({familyId, epoch, receipt.recoveryKeyId,
                        platform::toHex(envelopes.seal(
                            SpaceKeyEnvelopeContext(familyId, epoch, receipt.recoveryKeyId, SpaceKeyRecipientKind::RECOVERY),
                            key, recoveryPublic))});
    spaces.putEnvelope({familyId, epoch, first.deviceKeyId,
                        platform::toHex(envelopes.seal(
                            SpaceKeyEnvelopeContext(familyId, epoch, first.deviceKeyId, SpaceKeyRecipientKind::DEVICE),
                            key, crypto->seedKeypair(seedA).publicKey))});
  }

  // Device B keeps nothing of A and asks to recover with the PIN.
  owners.identities->forget(accountId);
  storage->deleteItem("pin." + accountId);
  const std::shared_ptr<const PinRecoveryMaterial> material = setup.beginPinRecovery(accountId);
  EXPECT_EQ(material->registrationId, receipt.registrationId);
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
  EXPECT_EQ(pinsB->attempt(accountId, material, "135791", clock, [&] { ++released; }),
            PinEntryState(pin_entry::Recovering{}));
  EXPECT_EQ(released, 1);

  // B is now an active device of the account and loads ready.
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
              Bytes(32, static_cast<std::uint8_t>(0x40 + epoch)));
  }
  EXPECT_EQ(spaces.readerOf(accountId)->deviceKeyId, *loaded.deviceKeyId);
}

}  // namespace
}  // namespace vorla::family::pin_end_to_end_test
