// What the runner module's factories read from the sign-in session, and the per-account data
// the module's objects forget when an account is discarded.
#include <gtest/gtest.h>

#include "shared/di/graph_scopes.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/di/tests/runner_test_graph.hpp"
#include "shared/services/push/push_registration_repo.hpp"

namespace vorla::di::runner_lookups_test {
namespace {

using platform::Container;

constexpr const char* kAccount = "8f14e45f-ceea-467a-9575-6c2d5e1b0a01";
constexpr const char* kOther = "0b0b0b0b-1111-4222-8333-444444444444";
constexpr const char* kFamily = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

// Without a user id the session still carries its tokens but no user, which is the case that
// separates having a token from being signed in as somebody.
platform::BackendSession sessionOf(std::optional<std::string> userId, std::string token) {
  platform::BackendSession session;
  session.accessToken = std::move(token);
  session.refreshToken = "refresh";
  session.expiresIn = 3600;
  session.tokenType = "bearer";
  if (userId) session.user = platform::BackendUser{*userId, "authenticated", std::nullopt};
  return session;
}

TEST(RunnerLookups, TheSessionLookupsAnswerOnlyForTheSignedInAccountWithAToken) {
  testing_support::ContainerMachine machine;
  testing_support::RunnerStandIns standIns(machine.tmp());
  auto backend = standIns.backend;
  // The three look-ups are made before any session exists and are reused for every case below, so
  // an answer captured at creation would fail from the first case on.
  auto user = runner_wiring::signedInUser(backend);
  auto token = runner_wiring::accessTokenFor(backend);
  auto session = runner_wiring::signedInSession(backend);
  EXPECT_EQ(user(), std::nullopt);  // before sign-in
  EXPECT_EQ(token(kAccount), std::nullopt);
  EXPECT_EQ(session(), std::nullopt);

  struct Case {
    const char* name;
    std::optional<std::string> userId;
    std::string token;
    std::optional<std::string> expectedUser;
    std::optional<std::string> expectedToken;
  };
  const std::vector<Case> cases = {
      {"the account's session", kAccount, "token-1", kAccount, "token-1"},
      {"another account's session", kOther, "token-2", kOther, std::nullopt},
      {"a session without a user", std::nullopt, "token-3", std::nullopt, std::nullopt},
      {"a blank token", kAccount, " \t", kAccount, std::nullopt},
  };
  for (const auto& c : cases) {
    backend->importSession(sessionOf(c.userId, c.token));
    EXPECT_EQ(user(), c.expectedUser) << c.name;
    // The token is always asked for under kAccount. In the second case the session holds "token-2"
    // for kOther, so the answer must be nullopt although a usable token is there.
    EXPECT_EQ(token(kAccount), c.expectedToken) << c.name;
    const auto pair = session();
    // A pair needs both halves: the third case has a token but no user and the fourth a user but
    // only white space as token, so neither gives one.
    EXPECT_EQ(pair.has_value(), c.userId.has_value() && c.token != " \t") << c.name;
    if (pair) EXPECT_EQ(*pair, std::make_pair(*c.userId, c.token)) << c.name;
  }
}

TEST(RunnerLookups, ASignOutDropsTheHeldLinkAndTheJoinConsentAndADeadAccountForgetsItsInvitations) {
  testing_support::ContainerMachine machine;
  testing_support::RunnerStandIns standIns(machine.tmp());
  auto container = Container::create({runnerModule(), standIns.module(), testing_support::withoutEagerStart()});
  auto consent = container->get<family::JoinHostConsent>();
  auto inbox = container->get<family::InvitationInbox>();
  auto invitations = container->get<family::FamilyInvitationRepo>();
  auto discards = container->get<account::AccountDiscards>();
  auto storage = container->get<lumar::ISecureStorage>(runner_wiring::spaceIdentityQualifier());
  // Both storage keys are a prefix followed by the account id, so the checks after the discard
  // look at exactly the entries written for kAccount.
  const std::string accepted = std::string(family::InviteeJoinOperations::KEY_PREFIX) + kAccount;
  const std::string shown = std::string(family::InvitationsStateStore::KEY_PREFIX) + kAccount;
  consent->record(kAccount, kFamily);
  inbox->hold(family::InvitationLink("a1000000-0000-4000-8000-0000000000a1", platform::Bytes(32, 1)));
  invitations->join().writeAccepted(kAccount, family::InviteeJoinOperations::AcceptedInvitation{
                                                  "a1000000-0000-4000-8000-0000000000a1", kFamily, std::string(64, '0'),
                                                  std::nullopt, std::nullopt, 1, std::nullopt});
  // Written straight to storage, so the entry exists without the state store having to produce it;
  // only its presence is checked.
  storage->storeString(shown, "{}");

  // A dead account loses its own two entries, while the consent and the held link must survive
  // this step, or the sign-out below would have nothing left to clear.
  discards->discard(kAccount, account::AccountDiscard::DEAD);
  EXPECT_TRUE(consent->covers(kAccount, kFamily));
  EXPECT_TRUE(inbox->held());
  EXPECT_FALSE(storage->exists(accepted)) << "a dead account's accepted invitation is forgotten";
  EXPECT_FALSE(storage->exists(shown)) << "and its invitations' state";

  // Any account's sign-out: the link and the consent are kept under keys without an account.
  discards->discard(kOther, account::AccountDiscard::SIGNED_OUT);
  EXPECT_FALSE(consent->covers(kAccount, kFamily));
  EXPECT_FALSE(inbox->held());
  // The inbox could answer from memory alone, so the stored entry is checked as well.
  EXPECT_FALSE(storage->exists(family::InvitationInbox::KEY));
  // Ends the graph scopes' work and waits for it while the container's objects still exist;
  // closing comes after.
  container->get<GraphScopes>()->closeAndJoin();
  container->close();
}

// A kept secret the test can look at; no device identity is ever lent.
struct KeptSecret final : services::IPushPreviewSecrets {
  void forget() override { kept = false; }
  std::optional<services::PushPreviewSecret> read() override { return std::nullopt; }
  void store(const services::PushPreviewSecret&) override { kept = true; }
  // Set by store and cleared by forget, so a test can raise it by hand and see whether a discard
  // lowered it.
  bool kept = false;
};
// Every kind of access throws, so whatever needs the device's identity has to cope with not
// getting one.
struct NoDevice final : family::IFamilyDeviceAccess {
  void withDeviceErased(const std::string&, const Block&) override { throw std::runtime_error("no device"); }
  void withDeviceLeavingErased(const std::string&, const Block&) override { throw std::runtime_error("no device"); }
  void withFreshDeviceErased(const std::string&, const Block&) override { throw std::runtime_error("no device"); }
  void withServedReadErased(const std::string&, const Read&, const Block&) override {
    throw std::runtime_error("no device");
  }
};

TEST(RunnerLookups, SigningOutOrADeadAccountForgetsThePushPreviewSecret) {
  testing_support::ContainerMachine machine;
  testing_support::RunnerStandIns standIns(machine.tmp());
  auto secrets = std::make_shared<KeptSecret>();
  // The runner module itself is left out: this small module defines the secrets, the device access
  // and the discards, and the factories under test are called directly on the container.
  auto own = platform::Module::create();
  own->single<services::IPushPreviewSecrets>([secrets](Container&) { return secrets; });
  own->single<family::IFamilyDeviceAccess>([](Container&) { return std::make_shared<NoDevice>(); });
  own->single<account::AccountDiscards>(runner_wiring::makeAccountDiscards);
  auto container = Container::create({standIns.module(), own});
  // Building the keys registers their discard.
  auto keys = runner_wiring::makePushPreviewKeys(*container);
  // The "no device" exception does not reach the caller: publishing without an identity answers
  // nullopt.
  EXPECT_EQ(keys->publish(kAccount), std::nullopt);
  auto discards = container->get<account::AccountDiscards>();
  for (const auto reason : {account::AccountDiscard::SIGNED_OUT, account::AccountDiscard::DEAD}) {
    // Raised again for each reason, since the previous round cleared it and the second check would
    // otherwise pass without any work being done.
    secrets->kept = true;
    discards->discard(kAccount, reason);
    EXPECT_FALSE(secrets->kept);
  }
  EXPECT_TRUE(runner_wiring::makePushPreviewReader(*container));
  container->close();
}

// Counts the revocations it is asked for.
struct RevocationsSeen final : services::IPushRegistrationRepo {
  bool canReceive() override { return false; }
  bool notificationsAllowed() override { return false; }
  model::NotificationSetting notificationSetting() override { return model::NotificationSetting::NOT_SET; }
  void requestPermissionAndRegister() override {}
  void registerIfEnabled() override {}
  void openNotificationSettings() override {}
  void unregisterDevice() override {}
  // Keeps each call's ids as a separate entry, so both the order of the calls and their grouping
  // can be compared.
  void revokeDevices(const std::set<std::string>& ids) override { asked.push_back(ids); }
  std::vector<std::set<std::string>> asked;
};

TEST(RunnerLookups, ThePushTokenRevokerReachesARegistrationNeverBuiltBefore) {
  auto seen = std::make_shared<RevocationsSeen>();
  int builds = 0;
  auto registration = platform::Module::create();
  registration->single<services::IPushRegistrationRepo>([&builds, seen](Container&) {
    ++builds;
    return seen;
  });
  auto container = Container::create({registration});
  // The revoker is given the container and not the registration, so making it builds nothing; the
  // count of zero below depends on that.
  auto revoke = runner_wiring::pushTokenRevoker(*container);
  EXPECT_EQ(builds, 0);
  revoke({kOther});
  revoke({kAccount, kOther});
  // Two calls but one build: the first one builds the registration and the second finds the same
  // object.
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(seen->asked, (std::vector<std::set<std::string>>{{kOther}, {kAccount, kOther}}));
  container->close();
}

}  // namespace
}  // namespace vorla::di::runner_lookups_test
