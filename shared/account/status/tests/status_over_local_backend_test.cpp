// The account status and the analytics identifier over the real procedure client against the
// local backend: the family setup stand-in answers "account_status" and refuses procedures as a
// test scripts them, and the space stand-in serves "envelope_get" with envelopes sealed by the
// record factory.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/account/status/analytics_identity_repo.hpp"
#include "shared/account/status/analytics_identity_service.hpp"
#include "shared/account/status/inactive_device_sign_out.hpp"
#include "shared/account/status/status_repo.hpp"
#include "shared/account/status/tests/one_device.hpp"
#include "shared/encryption/tests/recording_crypto_box.hpp"
#include "shared/model/account_access.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "shared/space/space_record_backend.hpp"
#include "testing/family_setup/family_setup_stand_in.hpp"
#include "testing/space/space_record_factory.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::account::status_over_local_backend_test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

const std::string kPersonal = "b1111111-1111-4111-8111-111111111111";
const std::string kOtherPersonal = "b2222222-2222-4222-8222-222222222222";
const std::string kKeyA = "d1111111-1111-4111-8111-111111111111";
const std::string kKeyB = "d2222222-2222-4222-8222-222222222222";
const std::string kPublicKey(64, 'c');

// A local backend signed in as one account, the plain account procedure channel over it and the
// channel every family procedure goes through: the one that reports failures to the verdicts.
class LocalAccountBackend : public services::testing_support::RpcFixture {
 protected:
  std::shared_ptr<services::IAccountRpc> plain = std::make_shared<services::AccountRpc>(
      std::make_shared<services::SupabaseAppRpc>([this] { return http; }, supabase, backend.url(), backend.publishableKey()));
};

// The sign-out watch runs on a task of its own while the test refuses procedures.
class StatusOverLocalBackendThreads : public ::testing::Test, public LocalAccountBackend {
 protected:
  StatusOverLocalBackendThreads() {
    familySetup.setAccountStatus(accountId, Json{{"account_id", accountId},
                                                 {"initialized", true},
                                                 {"device_state", "active"},
                                                 {"device_key_id", kKeyA},
                                                 {"device_public_key", kPublicKey},
                                                 {"personal_space_id", kPersonal}});
    signOut = std::make_unique<InactiveDeviceSignOut>(
        status, [this] { return std::optional<std::string>(accountId); },
        [this](const std::string& account) {
          note(reloads, account);
          return true;
        },
        [this] { note(signOuts, accountId); }, scope);
  }
  ~StatusOverLocalBackendThreads() override {
    signOut.reset();
    scope.cancel();
  }

  // The session id of the signed-in account's access token, as the assembled system reads it.
  std::optional<std::string> currentSession(const std::string& account) const {
    auto session = supabase->currentSessionOrNull();
    if (!session || !session->user || session->user->id != account) return std::nullopt;
    return services::accessTokenSessionId(session->accessToken);
  }
  std::optional<DeviceVerdict> verdict() const {
    auto map = status->verdicts().value();
    auto it = map.find(accountId);
    return it == map.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<std::string> inactiveReason() const {
    auto held = verdict();
    const auto* inactive = held ? std::get_if<device_verdict::Inactive>(&held->value) : nullptr;
    return inactive ? std::optional(inactive->reason) : std::nullopt;
  }
  void note(std::vector<std::string>& into, const std::string& account) {
    std::lock_guard lock(mutex);
    into.push_back(account);
    changed.notify_all();
  }
  bool awaitSignOut() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return !signOuts.empty(); });
  }
  // Another family procedure, refused by the stand-in; the refusal reaches the caller as is.
  void expectRestartStatusRefused(int statusCode, const std::string& reason) {
    familySetup.refuse("family_restart_status", statusCode, reason);
    try {
      familyBackend->call(accountId, family::FamilySetupOperation::FAMILY_RESTART_STATUS);
      ADD_FAILURE() << "not refused";
    } catch (const model::AccountRpcException& error) {
      EXPECT_EQ(error.statusCode(), statusCode);
      EXPECT_EQ(error.reason(), reason);
    }
    familySetup.allow("family_restart_status");
  }
  std::size_t statusReads() const { return familySetup.calls("account_status").size(); }

  localservices::FamilySetupStandIn familySetup{backend};
  // Wired as the assembled system wires them: the status repository reads through the family
  // setup backend, which calls through the reporting channel, which reports to the repository.
  std::shared_ptr<services::IAccountRpc> reporting = std::make_shared<VerdictReportingAccountRpc>(
      plain, [this](const std::string& account, const std::optional<std::string>& reason) { status->failed(account, reason); });
  std::shared_ptr<family::IFamilySetupBackend> familyBackend = std::make_shared<family::SupabaseFamilySetupBackend>(reporting);
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<AccountStatusRepo> status = std::make_shared<AccountStatusRepo>(
      familyBackend, IAccountStatusRepo::MAX_AGE, clock, [this](const std::string& account) { return currentSession(account); });
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  const ExpectedDevice device{kKeyA, kPublicKey, kPersonal};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> reloads;
  std::vector<std::string> signOuts;
  std::unique_ptr<InactiveDeviceSignOut> signOut;
};

TEST_F(StatusOverLocalBackendThreads, ARefusedProcedureTurnsTheConfirmedDeviceInactiveAndSignsOutOnce) {
  status->confirmActive(accountId, device, IAccountStatusRepo::MAX_AGE);
  ASSERT_TRUE(verdict() && std::holds_alternative<device_verdict::Active>(verdict()->value));
  // The stand-in named the session that asked, so the verdict is reused under this session.
  EXPECT_EQ(std::get<device_verdict::Active>(verdict()->value).sessionId, currentSession(accountId));
  status->confirmActive(accountId, device, IAccountStatusRepo::MAX_AGE);
  EXPECT_EQ(statusReads(), 1u);
  EXPECT_EQ(familySetup.calls("account_status").front(), Json::object());

  expectRestartStatusRefused(403, "device_unavailable");
  EXPECT_EQ(inactiveReason(), "device_unavailable");
  ASSERT_TRUE(awaitSignOut());
  // A cached confirmation fails without asking; another refusal changes nothing.
  EXPECT_THROW(status->confirmActive(accountId, device, IAccountStatusRepo::MAX_AGE), platform::IllegalStateError);
  EXPECT_EQ(statusReads(), 1u);
  expectRestartStatusRefused(403, "device_unavailable");

  signOut.reset();
  EXPECT_EQ(reloads, std::vector<std::string>{accountId});
  EXPECT_EQ(signOuts, std::vector<std::string>{accountId});
}

TEST_F(StatusOverLocalBackendThreads, AServerFailureDropsTheVerdictAndARefusedStatusReadIsDecidedByItsFirstReport) {
  status->confirmActive(accountId, device, IAccountStatusRepo::MAX_AGE);
  expectRestartStatusRefused(500, "device_unavailable");
  EXPECT_EQ(verdict(), std::nullopt);

  status->confirmActive(accountId, device, IAccountStatusRepo::MAX_AGE);
  EXPECT_EQ(statusReads(), 2u);
  // The reporting channel turns the active verdict inactive; the status read's own report of
  // the same failure then finds no active verdict to change.
  familySetup.refuse("account_status", 403, "device_not_trusted");
  EXPECT_THROW(status->requireFresh(accountId, device), model::AccountRpcException);
  EXPECT_EQ(inactiveReason(), "device_not_trusted");
  ASSERT_TRUE(awaitSignOut());
  signOut.reset();
  EXPECT_EQ(signOuts.size(), 1u);
}

TEST_F(StatusOverLocalBackendThreads, AnAccountNobodySetUpGivesNoVerdict) {
  familySetup.setAccountStatus(accountId, Json{{"account_id", accountId}, {"initialized", false}});
  const Json reply = status->read(accountId);
  EXPECT_EQ(reply["initialized"], false);
  EXPECT_EQ(verdict(), std::nullopt);
  EXPECT_THROW(status->confirmActive(accountId, device, IAccountStatusRepo::MAX_AGE), platform::IllegalStateError);
}

// The identifier of the personal space, derived from envelopes the space stand-in serves.
class AnalyticsIdOverLocalBackendTest : public ::testing::Test, public LocalAccountBackend {
 protected:
  void use(const localservices::TestDevice& device) {
    spaces.reader(accountId, {device.keyId, device.personalSpaceId, std::nullopt});
    lent->lend(device.identity());
  }

  std::shared_ptr<encryption::testing::RecordingCryptoBox> crypto =
      std::make_shared<encryption::testing::RecordingCryptoBox>();
  localservices::SpaceRecordStandIn spaces{backend};
  localservices::SpaceRecordFactory factory{crypto};
  localservices::TestDevice deviceA = localservices::SpaceRecordFactory::device(accountId, kPersonal, kKeyA, 1);
  localservices::TestDevice deviceB = localservices::SpaceRecordFactory::device(accountId, kPersonal, kKeyB, 2);
  std::shared_ptr<testing_support::OneDevice> lent = std::make_shared<testing_support::OneDevice>(deviceA.identity());
  AnalyticsIdSource source{lent, std::make_shared<space::SupabaseSpaceRecordBackend>(plain),
                           std::make_shared<AnalyticsIdentityService>(crypto)};
};

TEST_F(AnalyticsIdOverLocalBackendTest, EveryDeviceOfTheAccountGetsTheSameIdentifierOfItsPersonalSpace) {
  use(deviceA);
  EXPECT_EQ(source.analyticsId(accountId), std::nullopt);
  EXPECT_EQ(spaces.calls("envelope_get").back(), (Json{{"p_space_id", kPersonal}, {"p_epoch", 1}}));

  spaces.putEnvelope(factory.envelope(deviceA, kPersonal, 1));
  spaces.putEnvelope(factory.envelope(deviceB, kPersonal, 1));
  const auto onA = source.analyticsId(accountId);
  use(deviceB);
  const auto onB = source.analyticsId(accountId);
  ASSERT_TRUE(onA);
  EXPECT_EQ(onA, onB);
  EXPECT_EQ(onA->size(), 36u);
  EXPECT_EQ((*onA)[14], '4');
  EXPECT_NE(std::string("89ab").find((*onA)[19]), std::string::npos);

  // Another personal space of the same device key gives another identifier.
  const auto elsewhere = localservices::SpaceRecordFactory::device(accountId, kOtherPersonal, kKeyA, 1);
  spaces.putEnvelope(factory.envelope(elsewhere, kOtherPersonal, 1));
  use(elsewhere);
  const auto other = source.analyticsId(accountId);
  ASSERT_TRUE(other);
  EXPECT_NE(other, onA);
}

TEST_F(AnalyticsIdOverLocalBackendTest, AnEnvelopeSealedForAnotherDeviceFailsBeforeAnythingIsHashed) {
  auto forB = factory.envelope(deviceB, kPersonal, 1);
  forB.keyId = kKeyA;
  spaces.putEnvelope(forB);
  use(deviceA);
  const auto hashes = crypto->genericHashCalls;
  EXPECT_ANY_THROW(source.analyticsId(accountId));
  EXPECT_EQ(crypto->genericHashCalls, hashes);
}

}  // namespace
}  // namespace vorla::account::status_over_local_backend_test
