// The encrypted sync page: the derivation rules in their order, the view model following its
// four streams, and the one action.
#include <gtest/gtest.h>

#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"

namespace vorla::sharedviewmodel::cloud_sync_test {
namespace {

using flowcoordinator::LoginFlowOrigin;
using flowcoordinator::LoginFlowState;
using flowcoordinator::LoginFlowStep;
using model::AccountAccessUnavailableReason;
using testing_support::becomes;
using testing_support::FakeAuthRepo;
namespace access = model::account_access;
using VM = CloudSyncSharedViewModel;

// The account id "me" here and in the ready space below must agree: a ready space under another id
// counts as still checking, not as synced.
const account::AuthState kSignedIn = account::auth_state::Authenticated{account::AuthUser{"me", "ada@example.test"}};
const model::AccountAccessState kReady = access::SpaceReady{"me", "device-1", "space-1"};

// With its defaults this gives a login flow that has no origin and is idle, so it adds nothing to
// the derived state. The step is set afterwards because the fresh state is made from the origin,
// session and failed runs alone.
LoginFlowState login(std::optional<LoginFlowOrigin> origin = std::nullopt, LoginFlowStep step = LoginFlowStep::IDLE,
                     std::int32_t failedRuns = 0) {
  LoginFlowState state = LoginFlowState::fresh(origin, "session-1", failedRuns);
  state.currentStep = step;
  return state;
}

TEST(CloudSyncRules, EachRuleInItsOrder) {
  const auto issueTitle = [](const CloudSyncUiState& s) { return s.issueTitle.value_or("none"); };
  // Not signed in: checking, offline when offline.
  EXPECT_EQ(VM::deriveState(kReady, account::auth_state::Unauthenticated{}, login(), true), VM::checkingState());
  // The last argument tells whether the device is online. Both signed-out cases pass a ready
  // space, so they also show that the sign-in rule comes before the access rules.
  EXPECT_EQ(VM::deriveState(kReady, account::auth_state::Initializing{}, login(), false), VM::offlineState());
  // Another account's ready space.
  EXPECT_EQ(VM::deriveState(access::SpaceReady{"other", "d", "s"}, kSignedIn, login(), true), VM::checkingState());
  // The signed-in account's: synced, online or not.
  const auto synced = VM::deriveState(kReady, kSignedIn, login(), false);
  // Online is false here, yet the result is not the offline state: a ready space of the signed-in
  // account is decided before the network is looked at.
  EXPECT_EQ(synced, VM::syncedState());
  EXPECT_TRUE(synced.showsRunnerSettings);
  EXPECT_FALSE(synced.historyMayBeIncomplete());
  // Revoked stands offline.
  const auto revoked = VM::deriveState(access::Revoked{}, kSignedIn, login(), false);
  EXPECT_EQ(issueTitle(revoked), "Access removed");
  EXPECT_EQ(revoked.primaryActionLabel, "Restore access");
  EXPECT_TRUE(revoked.historyMayBeIncomplete());
  EXPECT_EQ(issueTitle(VM::deriveState(access::Unavailable{AccountAccessUnavailableReason::INVALID_KEY_MATERIAL}, kSignedIn,
                                       login(), true)),
            "Encrypted access needs repair");
  // Unavailable is not an issue in itself. This reason means checking, while the one above asks
  // for a repair, so the reason has to be told apart.
  EXPECT_EQ(VM::deriveState(access::Unavailable{AccountAccessUnavailableReason::NOT_EVALUATED}, kSignedIn, login(), true),
            VM::checkingState());
  // The background setup.
  const auto background = [&](LoginFlowStep step, std::int32_t runs) {
    // Access is ready and the account signed in for every call, which would give synced by itself.
    // A different result therefore comes from the background login step, whose rule has to stand
    // before the ready rule.
    return VM::deriveState(kReady, kSignedIn, login(LoginFlowOrigin::BACKGROUND, step, runs), true);
  };
  // The number of failed runs decides at the error step: 0 still shows checking, 1 asks the user
  // to return to setup. At the plain setup step even 3 failed runs stay at checking.
  EXPECT_EQ(background(LoginFlowStep::ACCOUNT_SETUP_ERROR, 0), VM::checkingState());
  EXPECT_EQ(background(LoginFlowStep::ACCOUNT_SETUP_ERROR, 1).primaryActionLabel, "Return to setup");
  EXPECT_EQ(background(LoginFlowStep::ACCOUNT_SETUP, 3), VM::checkingState());
  EXPECT_EQ(background(LoginFlowStep::PIN_SETUP, 0).primaryActionLabel, "Continue setup");
  const auto locked = background(LoginFlowStep::NO_RECOVERY, 0);
  EXPECT_EQ(issueTitle(locked), "Unlock your account");
  EXPECT_EQ(locked.primaryActionLabel, "Continue");
  EXPECT_EQ(locked.primaryAction, CloudSyncPrimaryAction::RESTORE_ACCESS);
  // A dismissed flow no longer covers the ready space, even with 2 failed runs behind it.
  EXPECT_EQ(background(LoginFlowStep::DISMISS, 2), VM::syncedState());
  // Another origin's PIN step is ignored.
  EXPECT_EQ(VM::deriveState(kReady, kSignedIn, login(LoginFlowOrigin::SETTINGS, LoginFlowStep::PIN_SETUP), true),
            VM::syncedState());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // leaves the later fields free.
  EXPECT_EQ(platform::toText(VM::checkingState()).rfind("CloudSyncUiState(title=Checking sync, summary=", 0), 0u);
}

class CloudSyncThreads : public ::testing::Test {
 protected:
  // The view model goes first because its setup callback captures this fixture and appends to the
  // list of resumed origins, which must outlive it.
  ~CloudSyncThreads() override { vm.reset(); }

  std::unique_ptr<VM> make(std::shared_ptr<inference::INetworkStatusRepo> network) {
    return std::make_unique<VM>(
        VM::Collaborators{.accessController = accessRepo,
                          .authRepo = auth,
                          .loginFlowCoordinator = loginFlow,
                          .resumeSetup = [this](LoginFlowOrigin origin) { resumed.push_back(origin); },
                          .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
                          .scope = scope,
                          .network = std::move(network)});
  }
  bool shows(const std::function<bool(const CloudSyncUiState&)>& done) {
    return becomes<CloudSyncUiState>(vm->uiState(), done);
  }

  std::shared_ptr<account::AccountAccessRepo> accessRepo = std::make_shared<account::AccountAccessRepo>();
  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> loginFlow =
      std::make_shared<flowcoordinator::LoginFlowCoordinator>();
  // Starts offline; the first case relies on this before it reports the network as up.
  std::shared_ptr<inference::NetworkStatusRepo> network = std::make_shared<inference::NetworkStatusRepo>(false, false);
  std::vector<LoginFlowOrigin> resumed;
  platform::Scope scope = platform::Scope::create();
  std::unique_ptr<VM> vm;
};

// The action is tried in three states: offline, synced and attention. The list stays empty after
// the first two and holds one entry after the third, so the view model itself must ignore the
// presses that have nothing to act on.
TEST_F(CloudSyncThreads, FollowsItsStreamsAndActsOnlyInAttention) {
  vm = make(network);
  // Each wait has to come before the press that follows it, since the streams are followed
  // asynchronously and the press acts on the state of that moment.
  ASSERT_TRUE(shows([](const CloudSyncUiState& s) { return s == VM::offlineState(); }));
  vm->performPrimaryAction();
  network->update(true);
  ASSERT_TRUE(shows([](const CloudSyncUiState& s) { return s == VM::checkingState(); }));
  auth->signIn("me", "ada@example.test");
  accessRepo->transition(kReady);
  ASSERT_TRUE(shows([](const CloudSyncUiState& s) { return s == VM::syncedState(); }));
  vm->performPrimaryAction();
  EXPECT_TRUE(resumed.empty());

  accessRepo->revoke();
  ASSERT_TRUE(shows([](const CloudSyncUiState& s) { return s.requiresAttention; }));
  vm->performPrimaryAction();
  EXPECT_EQ(resumed, std::vector<LoginFlowOrigin>{LoginFlowOrigin::SETTINGS});
}

TEST_F(CloudSyncThreads, WithoutANetworkRepositoryTheDeviceIsOnline) {
  vm = make(nullptr);
  auth->signIn("me", "ada@example.test");
  // Checking is also what a signed-out device shows when online, so this wait does not prove that
  // the sign-in was followed. It proves that a missing network repository does not read as
  // offline.
  ASSERT_TRUE(shows([](const CloudSyncUiState& s) { return s == VM::checkingState(); }));
  accessRepo->transition(kReady);
  ASSERT_TRUE(shows([](const CloudSyncUiState& s) { return s == VM::syncedState(); }));
  EXPECT_FALSE(vm->uiState().value().isOffline);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::cloud_sync_test
