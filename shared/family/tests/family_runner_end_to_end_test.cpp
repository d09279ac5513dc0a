// The family runner repository end to end on the stand-ins: the runner stand-in behind a real
// gateway and verified transport, and the family setup, list and space stand-ins on the local
// backend. The runner offers an installation that this device approves and the runner
// activates; the runner's own proof lists it on the family list; a grant proposed from the
// runner's recipient is approved and the runner opens the keys sealed to it; the device then
// connects from the family list and runs a runner command on a session the source lends.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/runner/family_runner_repo.hpp"
#include "shared/family/runner/family_runner_session_source.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/runner_fakes.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "testing/family_setup/family_setup_stand_in.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/local_runner.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::family::family_runner_end_to_end_test {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Json = platform::OrderedJson;

constexpr const char* ENROLLMENT = "5e5e5e5e-1111-4222-8333-444444444444";
constexpr const char* TOKEN = "token-of-the-account";

struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

// Waits (bounded) until the condition holds.
template <class F>
bool eventually(F condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

class FamilyRunnerEndToEnd : public RepoFixture {
 protected:
  FamilyRunnerEndToEnd() {
    releases.serve(runnerclient::Scheme::v2().sign(localservices::sampleDocument(1), anchor.secretKey));
    gateway = std::make_shared<runnerclient::Gateway>(
        localservices::testGatewaySettings(host, releases, anchor, authority));
    transport = std::make_shared<runner::VerifiedRunnerTransport>(std::make_shared<AdmitAll>(),
                                                                  localservices::nativeRunnerCall(gateway));
    connection = std::make_shared<VerifiedFamilyRunnerConnection>(transport, crypto, host.origin());
    FamilyRunnerRepo::Collaborators k;
    k.backend = std::make_shared<SupabaseFamilyRunnerBackend>(rpc);
    k.devices = devices;
    k.storage = storage;
    k.crypto = crypto;
    k.json = lumar::HttpClientFactory::defaultJson();
    k.connection = connection;
    k.lists = repo;
    k.clock = clock;
    k.statusCache = cache;
    k.accessToken = [](const std::string&) { return std::optional<std::string>(TOKEN); };
    runnerRepo = std::make_shared<FamilyRunnerRepo>(std::move(k));

    runner.acceptToken(TOKEN, accountId);
    runner.addDevice({device().keyId, crypto->seedKeypair(device().seed).publicKey});
    runner.onActivation([this](const localservices::RunnerEnrollment& enrolled) { setup.activated(enrolled.id); });
    setup.serveBootstrap(standIn, spaces, crypto);
    setup.setAccountStatus(accountId, Json{{"account_id", accountId},
                                           {"initialized", true},
                                           {"device_state", "active"},
                                           {"device_key_id", device().keyId}});
    setup.setRunner(FAMILY_ID, {0, std::nullopt, true});
    spaces.reader(accountId, {device().keyId, personalSpace(), FAMILY_ID});
  }
  ~FamilyRunnerEndToEnd() override {
    scope.cancel();
    scope.join();
  }

  FamilyDeviceIdentity device() const {
    return FamilyDeviceIdentity{accountId, personalSpace(), model::uuidFromBytes(AuthoredAccount::keyId(1).view()),
                                Bytes(32, 1)};
  }
  static std::string personalSpace() { return model::uuidFromBytes(AuthoredAccount::personalSpaceId().view()); }
  runner::RunnerClientSession sessionFor(const FamilyRunnerIdentity& identity) const {
    return runner::RunnerClientSession(host.origin(), accountId, identity.familyId, identity.enrollmentId,
                                       identity.generation, platform::fromHex(identity.encryptionPublicKey),
                                       device().keyId, device().seed, TOKEN);
  }
  // The space key of each epoch of the personal space, sealed to this device.
  static Bytes spaceKey(std::int64_t epoch) { return Bytes(32, static_cast<std::uint8_t>(0x10 + epoch)); }
  void sealPersonalKeys(std::int64_t epochs) {
    encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
    const Bytes devicePublic = crypto->seedKeypair(device().seed).publicKey;
    for (std::int64_t epoch = 1; epoch <= epochs; ++epoch) {
      const Bytes sealed = envelopes.seal(encryption::SpaceKeyEnvelopeContext(personalSpace(), epoch, device().keyId,
                                                                              encryption::SpaceKeyRecipientKind::DEVICE),
                                          spaceKey(epoch), devicePublic);
      spaces.putEnvelope(space::DeviceSpaceEnvelope{personalSpace(), epoch, device().keyId, platform::toHex(sealed)});
    }
  }

  // The stand-ins, then the device's side over a real gateway.
  localservices::FamilySetupStandIn setup{backend};
  localservices::SpaceRecordStandIn spaces{backend};
  localservices::SigningKey anchor = localservices::SigningKey::generate();
  localservices::SigningKey authority = localservices::SigningKey::generate();
  localservices::ListOrigin releases;
  localservices::RunnerTestHost host{authority.secretKey, false};
  localservices::LocalRunner runner{host};
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<RunnerStatusCache> cache = std::make_shared<RunnerStatusCache>(5min, clock, nullptr, scope);
  std::shared_ptr<FakeDeviceAccess> devices = std::make_shared<FakeDeviceAccess>(device());
  std::shared_ptr<runnerclient::Gateway> gateway;
  std::shared_ptr<runner::VerifiedRunnerTransport> transport;
  std::shared_ptr<VerifiedFamilyRunnerConnection> connection;
  std::shared_ptr<FamilyRunnerRepo> runnerRepo;
};

// The announcement on `connections` reaches a collector on a task of its own.
using FamilyRunnerEndToEndThreads = FamilyRunnerEndToEnd;

TEST_F(FamilyRunnerEndToEndThreads, AnApprovedGrantReachesTheRunnerAndAListedDeviceConnectsFromTheFamilyList) {
  // The runner offers an installation at the family's first generation; this device approves
  // it, the runner activates the challenge, and the backend's status follows the enrollment.
  runner.offer({ENROLLMENT, 1, FAMILY_ID});
  const FamilyRunnerIdentity offered = runnerRepo->prepareConnection(accountId, FAMILY_ID);
  EXPECT_EQ(offered.enrollmentId, ENROLLMENT);
  EXPECT_EQ(offered.installationId, runner.installationId());
  EXPECT_EQ(offered.signingPublicKey, platform::toHex(runner.signingPublicKey()));
  const std::string challenge = runnerRepo->approveInstallation(accountId, offered);
  connection->activate(challenge);
  const FamilyRunnerStatus status = runnerRepo->status(accountId, FAMILY_ID);
  EXPECT_EQ(status.generation, 1);
  EXPECT_EQ(status.identity, offered);

  // The runner's own proof lists it on the family list, as verified here.
  AuthoredFamily family = founded();
  standIn.replace(ListKind::FAMILY, familyId, 1, family.versions);
  keepFamily(family.versions);
  {
    const auto [own, view] = runnerRepo->runnerLists()->views(accountId, FAMILY_ID);
    const runner::RunnerProof proof = runnerRepo->runnerLists()->proof(accountId, sessionFor(offered), offered, view);
    family.runnerSet(me, RunnerLists::entryOf(proof), ListBytes(platform::fromHex(proof.proof)));
  }
  standIn.replace(ListKind::FAMILY, familyId, 1, family.versions);
  keepFamily(family.versions);

  // A grant proposed from the runner's recipient for the personal space at epoch 2.
  const localservices::RunnerPersonalKey recipient = runner.personalSpace(accountId, personalSpace());
  setup.proposeGrant({accountId, ENROLLMENT, personalSpace(), recipient.recipientKeyId,
                      platform::toHex(recipient.publicKey), 2, 1});
  sealPersonalKeys(2);
  const auto preview = runnerRepo->personalAccess(accountId, offered);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->state, "pending");
  EXPECT_FALSE(preview->approved());

  // Before the approval the device is not connected from the list: the grant stops it.
  EXPECT_EQ(runnerRepo->adoptApprovedReplacement(accountId, TOKEN).outcome, RunnerAdoption::PERSONAL_NOT_APPROVED);
  EXPECT_EQ(runnerRepo->savedGeneration(accountId), std::nullopt);

  const FamilyRunnerPersonalAccess approved = runnerRepo->approvePersonal(accountId, *preview, TOKEN);
  EXPECT_TRUE(approved.approved());
  EXPECT_EQ(approved.revision, 2);
  ASSERT_EQ(setup.calls("list_runner_personal_grant_set").size(), 1u);
  EXPECT_EQ(setup.calls("list_runner_personal_grant_set").front()["p_scopes"],
            Json::array({"linked_integrations", "personal_context"}));
  // The runner anchored exactly the heads this device verified.
  EXPECT_EQ(runner.anchored(accountId).size(), 2u);

  // The own list, here and on the server, names the runner's personal recipient.
  const encryption::RunnerPersonal entry{ListBytes(model::uuidToBytes(ENROLLMENT)),
                                         ListBytes(model::uuidToBytes(recipient.recipientKeyId)),
                                         ListBytes(recipient.publicKey)};
  EXPECT_EQ(repo->views(accountId).first.latest()->state.runnerPersonal, entry);
  EXPECT_EQ(repo->views(accountId).first.latest()->head.seq, me.versions.size() + 1);

  // The runner opens every epoch's key sealed to its recipient.
  const Json history = setup.grantHistory(accountId, ENROLLMENT);
  ASSERT_EQ(history.size(), 2u);
  for (std::int64_t epoch : {1, 2}) {
    const Json& sealed = history[static_cast<std::size_t>(epoch - 1)];
    EXPECT_EQ(sealed["epoch"], epoch);
    EXPECT_EQ(runner.openSpaceKey(accountId, personalSpace(), epoch, sealed["ciphertext"].get<std::string>()),
              spaceKey(epoch));
  }
  const auto readBack = runnerRepo->personalAccess(accountId, offered);
  ASSERT_TRUE(readBack);
  EXPECT_TRUE(readBack->approved());
  EXPECT_EQ(*readBack, approved);

  // The listed device connects from the family list; `connections` announces it once.
  std::mutex mutex;
  std::vector<std::string> announced;
  auto subscriber = scope.launch([&] {
    runnerRepo->connections().collect([&](const std::string& account) {
      std::lock_guard lock(mutex);
      announced.push_back(account);
    });
  });
  ASSERT_TRUE(eventually([&] { return runnerRepo->connectionSubscribers() == 1; }));
  const RunnerAdoptionResult connected = runnerRepo->adoptApprovedReplacement(accountId, TOKEN);
  EXPECT_EQ(connected.outcome, RunnerAdoption::CONNECTED_FROM_LIST);
  EXPECT_EQ(connected.current, offered);
  EXPECT_EQ(runnerRepo->savedEndpoint(accountId, offered), host.origin());
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return announced == std::vector<std::string>{accountId};
  }));
  // Connected already: nothing more is written or announced.
  EXPECT_EQ(runnerRepo->adoptApprovedReplacement(accountId, TOKEN).outcome, RunnerAdoption::ALREADY_CURRENT);
  subscriber->cancelAndJoin();
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(announced.size(), 1u);
  }

  // A runner command on a session the source lends for the signed-in account.
  auto signedIn = std::make_shared<platform::BackendSession>();
  signedIn->accessToken = TOKEN;
  signedIn->user = platform::BackendUser{accountId, "authenticated", std::nullopt};
  const std::shared_ptr<const platform::BackendSession> current = signedIn;
  runner::RunnerClient client(std::make_shared<FamilyRunnerSessionSource>([current] { return current; }, runnerRepo),
                              transport, crypto);
  const std::string conversation = "6d6d6d6d-1111-4222-8333-444444444444";
  client.create(conversation, runner::RunnerConversationScope::PERSONAL);
  EXPECT_EQ(runner.revisionOf(conversation), 1);
  const auto log = runner.log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().operation, "create");
  EXPECT_EQ(log.back().deviceKeyId, device().keyId);
}

TEST_F(FamilyRunnerEndToEndThreads, AllowingTheFamilyEnrollsActivatesProvisionsAndConnects) {
  runner.offer({ENROLLMENT, 1, FAMILY_ID});
  AuthoredFamily family = founded();
  standIn.replace(ListKind::FAMILY, familyId, 1, family.versions);
  keepFamily(family.versions);
  // The family space waits at epoch 0 for its host.
  spaces.spaceStatus(FAMILY_ID, {true, 0, 1, Json::array()});

  std::mutex mutex;
  std::vector<std::string> announced;
  auto subscriber = scope.launch([&] {
    runnerRepo->connections().collect([&](const std::string& account) {
      std::lock_guard lock(mutex);
      announced.push_back(account);
    });
  });
  ASSERT_TRUE(eventually([&] { return runnerRepo->connectionSubscribers() == 1; }));

  const FamilyRunnerIdentity offered = runnerRepo->prepareConnection(accountId, FAMILY_ID);
  runnerRepo->allowFamily(accountId, offered);

  // Enrolled and activated: the backend names the runner.
  EXPECT_EQ(setup.calls("runner_enrollment_begin").size(), 1u);
  EXPECT_EQ(runnerRepo->status(accountId, FAMILY_ID).identity, offered);
  // Provisioned at epoch 0: the family list names the runner, here and on the server.
  const auto sent = setup.calls("list_runner_set");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["p_expected_generation"], 1);
  EXPECT_TRUE(setup.calls("list_runner_family_provision").empty());
  const auto views = repo->views(accountId);
  ASSERT_TRUE(views.second && views.second->family && views.second->family->state.runner);
  EXPECT_EQ(views.second->family->state.runner->enrollmentId, ListBytes(model::uuidToBytes(ENROLLMENT)));
  // The family space is paused until its host commits the next epoch, also after a restart.
  setup.loadState(setup.saveState());
  EXPECT_FALSE(runnerRepo->status(accountId, FAMILY_ID).familyReady);
  spaces.spaceStatus(FAMILY_ID, {true, 1, 2, Json::array()});
  EXPECT_TRUE(runnerRepo->status(accountId, FAMILY_ID).familyReady);

  // Connected, and announced once.
  EXPECT_EQ(runnerRepo->savedEndpoint(accountId, offered), host.origin());
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return announced == std::vector<std::string>{accountId};
  }));
  subscriber->cancelAndJoin();
}

}  // namespace
}  // namespace vorla::family::family_runner_end_to_end_test
