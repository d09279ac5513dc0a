#include "shared/flowcoordinator/root/root_coordinator.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/operators.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"
#include "shared/flowcoordinator/tests/root_fakes.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"
#include "shared/services/vorla_settings_service.hpp"

namespace vorla::flowcoordinator::root_coordinator_test {
namespace {

using testing::awaitValue;
using testing::RecordingConnectorsRepo;
using testing::ScriptedAuthState;

class ScriptedGate final : public account::IAppVersionGateRepo {
 public:
  platform::StateStream<account::AppVersionGateState> state() const override { return current.asStateStream(); }
  void forceUpdateScreen(bool force) override {
    current.set(account::AppVersionGateState{std::nullopt, force, force});
  }
  platform::MutableStateStream<account::AppVersionGateState> current{account::AppVersionGateState{}};
};

// The real settings for the onboarding flow, whose reads fail while `failReads` is set.
class FlakySettings final : public services::ISettingsRepo {
 public:
  explicit FlakySettings(std::shared_ptr<services::SettingsRepo> real) : real_(std::move(real)) {}
  // The real snapshots; each collection counts once in `collectionsThatNeededReacceptance`
  // when it hands on its first snapshot that needs the legal documents accepted.
  platform::Flow<model::VorlaSettings> observe() override {
    return platform::Flow<model::VorlaSettings>([this](const platform::Flow<model::VorlaSettings>::Emit& emit) {
      bool counted = false;
      real_->observe().collect([&](const model::VorlaSettings& s) {
        if (!counted && needsLegalReacceptance(s)) {
          counted = true;
          collectionsThatNeededReacceptance.update([](int n) { return n + 1; });
        }
        if (beforeEmit) beforeEmit(s);
        emit(s);
      });
    });
  }
  model::VorlaSettings get() override {
    if (beforeGet) beforeGet();
    if (failReads) {
      failedReads.update([](int n) { return n + 1; });
      throw std::runtime_error("suite unreadable");
    }
    auto settings = real_->get();
    reads.update([](int n) { return n + 1; });
    if (afterGet) afterGet();
    return settings;
  }
  void acceptLegal(const std::string& p, const std::string& t, std::int64_t at) override { real_->acceptLegal(p, t, at); }
  void completeOnboarding() override { real_->completeOnboarding(); }
  void setActiveModelVariantId(const std::optional<std::string>&) override {}
  void setAutomaticToolSelection(bool) override {}
  void setBatchSize(std::int32_t) override {}
  void setCurrentLegalVersions(const model::LegalVersions& v) override { real_->setCurrentLegalVersions(v); }
  void setEnabledToolIds(const platform::OrderedSet<std::string>&) override {}
  void setFlashAttentionEnabled(bool) override {}
  void setGpuAccelerationEnabled(bool) override {}
  void setHasCompletedOnboarding(bool v) override {
    if (!replaceOnboardingWrite) return real_->setHasCompletedOnboarding(v);
    replaceOnboardingWrite();
    replacedOnboardingWrites.update([](int n) { return n + 1; });
  }
  void setOnboardingStepId(const std::optional<std::string>& v) override { real_->setOnboardingStepId(v); }
  void setResponseStyle(model::ResponseStyle) override {}
  void setShowInferenceStats(bool) override {}
  void setSpeculativeDecodingEnabled(bool) override {}
  void setThinkingEnabled(bool) override {}
  void setWebToolsEnabled(bool) override {}
  std::atomic<bool> failReads{false};
  platform::MutableStateStream<int> failedReads{0};
  // Runs at the start of every read; set before the repository is shared.
  std::function<void()> beforeGet;
  // Runs at the end of every read that succeeds, which it counts in `reads`; set before the
  // repository is shared.
  std::function<void()> afterGet;
  platform::MutableStateStream<int> reads{0};
  // Runs before each snapshot goes to a collector, on the collector's thread; set before the
  // repository is shared.
  std::function<void(const model::VorlaSettings&)> beforeEmit;
  // When set (before the repository is shared), runs instead of each onboarding write, which
  // is counted and dropped.
  std::function<void()> replaceOnboardingWrite;
  platform::MutableStateStream<int> replacedOnboardingWrites{0};
  platform::MutableStateStream<int> collectionsThatNeededReacceptance{0};

 private:
  std::shared_ptr<services::SettingsRepo> real_;
};

// The root over the real settings repository (a suite in a temporary directory), the real
// flows, and a scripted sign-in state, account access and update gate.
class RootCoordinatorThreads : public ::testing::Test {
 protected:
  RootCoordinatorThreads() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-root-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    settingsRepo = std::make_shared<services::SettingsRepo>(
        std::make_shared<services::VorlaSettingsService>(platform::SettingsStore::openFile(dir_ / "suite.json")));
    settingsRepo->setCurrentLegalVersions({"privacy-v3", "terms-v3"});
    rootSettings = std::make_shared<FlakySettings>(settingsRepo);
  }
  ~RootCoordinatorThreads() override {
    root.reset();
    scope.cancel();
    scope.join();
    std::filesystem::remove_all(dir_);
  }

  void completeOnboarding(bool accepted = true) {
    if (accepted) settingsRepo->acceptLegal("privacy-v3", "terms-v3", 1);
    settingsRepo->setHasCompletedOnboarding(true);
  }

  // Onboarding complete, sign-in unavailable: the root at MAIN.
  void startAtMain() {
    completeOnboarding();
    start();
    auth->fail();
    awaitRoot(RootStep::MAIN);
  }

  void start() {
    onboardingSettings = std::make_shared<FlakySettings>(settingsRepo);
    onboardingSettings->failReads = failOnboardingReads;
    onboarding = std::make_shared<OnboardingFlowCoordinator>(
        onboardingSettings, [] { return std::int64_t{1}; }, analytics, legal, [] { return false; }, scope);
    legalUpdate = std::make_shared<LegalUpdateFlowCoordinator>(settingsRepo, [] { return std::int64_t{1}; });
    deepLinks = std::make_shared<DeepLinkCoordinator>(auth, connectors, scope);
    rootSettings->beforeGet = beforeRootRead;
    rootSettings->afterGet = afterRootRead;
    RootCoordinator::Collaborators k;
    k.settingsRepo = rootSettings;
    k.onboardingFlowCoordinator = onboarding;
    k.settingsFlowCoordinator = settingsFlow;
    k.loginFlowCoordinator = login;
    k.deepLinkCoordinator = deepLinks;
    k.authRepo = auth;
    k.legalUpdateFlowCoordinator = legalUpdate;
    k.accountAccessState = access.asStateStream();
    k.appVersionGate = gate;
    k.appUpdateFlowCoordinator = appUpdate;
    k.quietSetupRetryDelay = std::chrono::hours(1);
    k.scope = scope;
    root = std::make_unique<RootCoordinator>(std::move(k));
  }

  RootState awaitRoot(RootStep step) {
    return awaitValue(root->rootState(), [step](const RootState& s) { return s.currentStep == step; });
  }
  LoginFlowState awaitLogin(LoginFlowStep step) {
    return awaitValue(login->state(), [step](const LoginFlowState& s) { return s.currentStep == step; });
  }
  // The visible settings screen's destination id.
  std::string currentId() const { return settingsFlow->currentState().navigation.current()->id; }
  std::optional<RootRoute> currentRoute() {
    return platform::withTimeout(std::chrono::seconds(10), [&] {
      std::optional<RootRoute> first;
      platform::take(root->visibleRoute(), 1).collect([&](const std::optional<RootRoute>& r) { first = r; });
      return first;
    });
  }
  void readyAccess(const std::string& accountId) {
    access.set(model::AccountAccessState{model::account_access::SpaceReady{accountId, "device", "space"}});
  }

  std::filesystem::path dir_;
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<services::SettingsRepo> settingsRepo;
  std::shared_ptr<testing::RecordingAnalytics> analytics = std::make_shared<testing::RecordingAnalytics>();
  std::shared_ptr<testing::ScriptedLegalRepo> legal = std::make_shared<testing::ScriptedLegalRepo>();
  std::shared_ptr<ScriptedAuthState> auth = std::make_shared<ScriptedAuthState>();
  std::shared_ptr<RecordingConnectorsRepo> connectors = std::make_shared<RecordingConnectorsRepo>();
  std::shared_ptr<ScriptedGate> gate = std::make_shared<ScriptedGate>();
  platform::MutableStateStream<std::optional<model::AccountAccessState>> access{std::nullopt};
  std::shared_ptr<FlakySettings> onboardingSettings;
  bool failOnboardingReads = false;
  // The root's own view of the settings, and what runs before each of its reads.
  std::shared_ptr<FlakySettings> rootSettings;
  std::function<void()> beforeRootRead;
  std::function<void()> afterRootRead;
  std::shared_ptr<OnboardingFlowCoordinator> onboarding;
  std::shared_ptr<SettingsFlowCoordinator> settingsFlow = std::make_shared<SettingsFlowCoordinator>();
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<LegalUpdateFlowCoordinator> legalUpdate;
  std::shared_ptr<AppUpdateFlowCoordinator> appUpdate = std::make_shared<AppUpdateFlowCoordinator>();
  std::shared_ptr<DeepLinkCoordinator> deepLinks;
  std::unique_ptr<RootCoordinator> root;
};

const char* kSignInLink = "vorla://auth/verify?email=ann@example.com&code=123456";
const std::vector<LoginFlowStep> kLinkedSignIn = {LoginFlowStep::EMAIL_ENTRY, LoginFlowStep::OTP_VERIFICATION};

TEST_F(RootCoordinatorThreads, FirstRunOpensOnboardingAndTheAccountFlowOverIt) {
  start();
  auth->signOut();
  awaitRoot(RootStep::ONBOARDING_FLOW);
  EXPECT_EQ(onboarding->currentState().currentStep, OnboardingFlowStep::WELCOME);

  root->startOnboardingAccount();
  const auto email = awaitLogin(LoginFlowStep::EMAIL_ENTRY);
  EXPECT_EQ(email.origin, LoginFlowOrigin::ONBOARDING);
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::ONBOARDING_FLOW);
  const auto children = root->childFlows().value();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children.front()->id, email.sessionId);
  RootRoute expected{"login_email_entry", "login", "email_entry", {{"origin", "onboarding"}}};
  EXPECT_EQ(currentRoute(), expected);
  // A second start is ignored while the account flow runs.
  root->toLoginFlow(LoginFlowOrigin::EXTERNAL_LINK);
  EXPECT_EQ(root->childFlows().value(), children);

  // Cancelling the account flow ends the child and leaves the root on onboarding.
  login->finish(AccountFlowResult::CANCELLED);
  awaitValue(root->childFlows(), [](const ChildFlowEntries& e) { return e.empty(); });
  awaitLogin(LoginFlowStep::IDLE);
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::ONBOARDING_FLOW);
}

TEST_F(RootCoordinatorThreads, LaunchLeadsToThePlaceTheSettingsAndSignInStateAllow) {
  completeOnboarding();
  start();
  // Still initializing: the root waits.
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::LOADING);
  readyAccess("account-1");
  auth->signIn("account-1");
  awaitRoot(RootStep::MAIN);
  EXPECT_TRUE(root->isAccountReady());
  EXPECT_EQ(currentRoute(), (RootRoute{"chat", "main", "chat", {}}));

  // Access ready for another user is not this user's.
  readyAccess("account-2");
  EXPECT_FALSE(root->isAccountReady());

  // The gate hides every place while it requires an update; a requested sign-in becomes MAIN.
  root->toLoginFlow(LoginFlowOrigin::EXTERNAL_LINK);
  EXPECT_EQ(root->requestedState().value().currentStep, RootStep::LOGIN_FLOW);
  gate->forceUpdateScreen(true);
  awaitRoot(RootStep::APP_UPDATE);
  awaitValue(root->requestedState(), [](const RootState& s) { return s.currentStep == RootStep::MAIN; });
  root->toSettingsFlow();
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::APP_UPDATE);
  EXPECT_EQ(currentRoute(), (RootRoute{"app_update", "app_update", "update_required", {}}));
  gate->forceUpdateScreen(false);
  awaitRoot(RootStep::SETTINGS_FLOW);

  // Changed legal documents bring the re-acceptance screen.
  settingsRepo->setCurrentLegalVersions({"privacy-v4", "terms-v3"});
  awaitRoot(RootStep::LEGAL_UPDATE);
  settingsRepo->acceptLegal("privacy-v4", "terms-v3", 2);
  awaitRoot(RootStep::MAIN);

  // Signing out after onboarding marks it incomplete and brings it back.
  auth->signOut();
  awaitRoot(RootStep::ONBOARDING_FLOW);
  EXPECT_FALSE(settingsRepo->get().hasCompletedOnboarding);
}

// Signing out after the onboarding ended brings it back, and nothing takes it away while nobody
// is signed in: the rule that leaves an ended onboarding for the main content never pairs the
// root's new step with the onboarding's step from before its resume. Many rounds: the pairing
// depends on which of the two changes reaches the rule first.
TEST_F(RootCoordinatorThreads, ASignOutAfterTheOnboardingEndedBringsItBackToStay) {
  int leftWhileSignedOut = 0;
  for (int round = 0; round < 300; ++round) {
    // Signed in, the onboarding ended as a person ends it: the main content.
    completeOnboarding();
    readyAccess("account-1");
    auth->signIn("account-1");
    start();
    awaitRoot(RootStep::MAIN);
    onboarding->setCurrentState(onboarding->currentState().withStep(OnboardingFlowStep::DISMISS));
    auth->signOut();
    awaitRoot(RootStep::ONBOARDING_FLOW);
    awaitValue(onboarding->state(),
               [](const OnboardingFlowState& s) { return s.currentStep == OnboardingFlowStep::WELCOME; });
    // Nobody is signed in: nothing but the onboarding may show.
    if (root->rootState().value().currentStep != RootStep::ONBOARDING_FLOW) ++leftWhileSignedOut;
    root.reset();
  }
  EXPECT_EQ(leftWhileSignedOut, 0);
}

TEST_F(RootCoordinatorThreads, UnavailableSignInStillLeavesLoading) {
  completeOnboarding();
  start();
  auth->fail();
  awaitRoot(RootStep::MAIN);
}

TEST_F(RootCoordinatorThreads, BackAndPopFollowTheSettingsHistory) {
  startAtMain();

  root->toFamilyHost();
  awaitRoot(RootStep::SETTINGS_FLOW);
  const std::string runner = currentId();
  EXPECT_EQ(root->requestBack("not-current"), FlowBackResult::STALE);
  auto busy = settingsFlow->currentState();
  busy.isSignOutInProgress = true;
  settingsFlow->setCurrentState(busy);
  EXPECT_EQ(root->requestBack(runner), FlowBackResult::BLOCKED);
  EXPECT_FALSE(root->backNavigatesFrom(runner));
  EXPECT_FALSE(root->backStaysAtRootFrom(runner));
  busy.isSignOutInProgress = false;
  settingsFlow->setCurrentState(busy);

  const std::vector<SettingsFlowStep> expected = {SettingsFlowStep::CLOUD_SYNC, SettingsFlowStep::SETTINGS_MAIN};
  for (SettingsFlowStep step : expected) {
    EXPECT_EQ(root->requestBack(currentId()), FlowBackResult::NAVIGATED);
    EXPECT_EQ(settingsFlow->currentState().currentStep, step);
  }
  EXPECT_EQ(currentRoute(), (RootRoute{"settings_settings_main", "settings", "settings_main", {}}));
  EXPECT_EQ(root->requestBack(currentId()), FlowBackResult::NAVIGATED);
  awaitRoot(RootStep::MAIN);
  EXPECT_EQ(settingsFlow->currentState().history(), std::vector<SettingsFlowStep>{SettingsFlowStep::SETTINGS_MAIN});

  // A pop to the bottom of the settings history.
  root->toFamilyHost();
  const auto bottom = settingsFlow->currentState().navigation.visits.front().id;
  EXPECT_EQ(root->requestPop(currentId(), bottom), FlowBackResult::NAVIGATED);
  // The navigation state follows the settings flow.
  awaitValue(root->navigationState(),
             [](const FlowNavigationState& n) { return n.host == RootStep::SETTINGS_FLOW && n.destinations.size() == 1; });
  EXPECT_EQ(settingsFlow->currentState().currentStep, SettingsFlowStep::SETTINGS_MAIN);
  EXPECT_EQ(root->requestPop(currentId(), "gone"), FlowBackResult::STALE);
}

TEST_F(RootCoordinatorThreads, LinksOpenTheLoginOrSettingsFlow) {
  startAtMain();

  deepLinks->handleDeepLinkUrl("vorla://auth/verify?email=ann@example.com&code=123456");
  const auto otp = awaitLogin(LoginFlowStep::OTP_VERIFICATION);
  EXPECT_EQ(otp.origin, LoginFlowOrigin::EXTERNAL_LINK);
  EXPECT_EQ(otp.deepLinkedCode, std::optional<std::string>("123456"));
  awaitRoot(RootStep::LOGIN_FLOW);
  awaitValue(deepLinks->pendingEvent(), [](const auto& e) { return !e.has_value(); });
  const auto children = root->childFlows().value();

  // A second link during the account flow reaches it; no second child.
  deepLinks->handleDeepLinkUrl("vorla://auth/verify?email=ann@example.com&code=654321");
  awaitValue(login->state(), [](const LoginFlowState& s) { return s.deepLinkedCode == "654321"; });
  awaitValue(deepLinks->pendingEvent(), [](const auto& e) { return !e.has_value(); });
  EXPECT_EQ(root->childFlows().value(), children);

  // The flow ending returns the root to where it was.
  login->finish(AccountFlowResult::READY);
  awaitRoot(RootStep::MAIN);
  EXPECT_TRUE(root->childFlows().value().empty());

  // An e-mail change link while signed in opens settings at its verification.
  auth->signIn("account-1");
  root->toLoginFlow(LoginFlowOrigin::SETTINGS);
  ASSERT_FALSE(root->childFlows().value().empty());
  deepLinks->handleDeepLinkUrl("vorla://auth/verify?email=new@example.com&code=333333&type=email_change");
  awaitRoot(RootStep::SETTINGS_FLOW);
  EXPECT_EQ(settingsFlow->currentState().currentStep, SettingsFlowStep::VERIFY_EMAIL_CHANGE);
  EXPECT_TRUE(root->childFlows().value().empty());
}

TEST_F(RootCoordinatorThreads, ALinkWaitsForLegalReacceptance) {
  startAtMain();
  settingsRepo->setCurrentLegalVersions({"privacy-v4", "terms-v3"});
  awaitRoot(RootStep::LEGAL_UPDATE);

  deepLinks->handleDeepLinkUrl("vorla://auth/verify?email=ann@example.com&code=123456");
  ASSERT_TRUE(deepLinks->pendingEvent().value().has_value());
  EXPECT_EQ(login->currentState().currentStep, LoginFlowStep::IDLE);
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::LEGAL_UPDATE);

  settingsRepo->acceptLegal("privacy-v4", "terms-v3", 2);
  const auto otp = awaitLogin(LoginFlowStep::OTP_VERIFICATION);
  EXPECT_EQ(otp.origin, LoginFlowOrigin::EXTERNAL_LINK);
  awaitRoot(RootStep::LOGIN_FLOW);
  awaitValue(deepLinks->pendingEvent(), [](const auto& e) { return !e.has_value(); });
}

// New documents come and are accepted on another device while the root's settings rules are busy,
// so they never see a snapshot that asks for acceptance; a sign-in link in between waits for the
// acceptance and is then handled.
TEST_F(RootCoordinatorThreads, ALinkHeldForNewDocumentsAcceptedElsewhereIsHandledOnceAccepted) {
  // Both rules on the settings park on the snapshot that turns thinking on, until let go (at the
  // latest when the test ends); the hook owns what it reads, as the rules outlive the test body.
  struct Park {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> open{false};
    platform::MutableStateStream<int> parked{0};
    void letGo() {
      if (!open.exchange(true)) release.set_value();
    }
  };
  const auto park = std::make_shared<Park>();
  const struct LetGo {
    std::shared_ptr<Park> park;
    ~LetGo() { park->letGo(); }
  } letGo{park};
  rootSettings->beforeEmit = [park](const model::VorlaSettings& s) {
    if (!s.thinkingEnabled || park->open) return;
    park->parked.update([](int n) { return n + 1; });
    park->released.wait();
  };
  startAtMain();
  settingsRepo->setThinkingEnabled(true);
  const bool bothParked = platform::withTimeout(std::chrono::seconds(10), [&] {
    return park->parked.asStateStream().waitUntil([](int n) { return n >= 2; }) >= 2;
  });

  settingsRepo->setCurrentLegalVersions({"privacy-v4", "terms-v3"});
  const int readsBefore = rootSettings->reads.value();
  deepLinks->handleDeepLinkUrl(kSignInLink);
  // The link's run has read the settings that ask for the new documents.
  awaitValue(rootSettings->reads.asStateStream(), [&](int n) { return n > readsBefore; });
  settingsRepo->acceptLegal("privacy-v4", "terms-v3", 2);
  park->letGo();
  ASSERT_TRUE(bothParked);

  const auto otp = awaitLogin(LoginFlowStep::OTP_VERIFICATION);
  EXPECT_EQ(otp.origin, LoginFlowOrigin::EXTERNAL_LINK);
  EXPECT_EQ(otp.history(), kLinkedSignIn);
  awaitRoot(RootStep::LOGIN_FLOW);
  awaitValue(deepLinks->pendingEvent(), [](const auto& e) { return !e.has_value(); });
}

// The link's run reads the settings that ask for the documents, and the settings rule handles
// their acceptance before the run marks the link as waiting: the run sees the acceptance itself.
TEST_F(RootCoordinatorThreads, ALinkReadAsWaitingJustBeforeTheRulesSawTheAcceptanceIsHandled) {
  // The hook owns what it reads, as the root's reads may outlive the test body; the gate opens
  // at the latest when the body ends.
  const auto gate = std::make_shared<testing::Gate>();
  const auto armed = std::make_shared<std::atomic<bool>>(false);
  const struct Opens {
    std::shared_ptr<testing::Gate> gate;
    ~Opens() { gate->open(); }
  } opens{gate};
  afterRootRead = [gate, armed] {
    if (armed->exchange(false)) gate->pass();
  };
  startAtMain();
  settingsRepo->setCurrentLegalVersions({"privacy-v4", "terms-v3"});
  awaitRoot(RootStep::LEGAL_UPDATE);

  *armed = true;
  deepLinks->handleDeepLinkUrl(kSignInLink);
  const bool arrived = gate->awaitArrival();
  settingsRepo->acceptLegal("privacy-v4", "terms-v3", 2);
  // The settings rule has taken the accepted snapshot.
  awaitRoot(RootStep::MAIN);
  gate->open();
  ASSERT_TRUE(arrived);

  const auto otp = awaitLogin(LoginFlowStep::OTP_VERIFICATION);
  EXPECT_EQ(otp.history(), kLinkedSignIn);
  awaitValue(deepLinks->pendingEvent(), [](const auto& e) { return !e.has_value(); });
  EXPECT_EQ(root->childFlows().value().size(), 1u);
}

TEST_F(RootCoordinatorThreads, ALaunchValueOlderThanTheAcceptanceLeavesTheLegalScreenClosed) {
  // The launch rule parks in the onboarding reset that signing out asks for, while the
  // documents change and are accepted; the values it has not handled yet queue behind it.
  testing::Gate gate;
  std::atomic<bool> armed{false};
  rootSettings->replaceOnboardingWrite = [&] {
    if (armed.exchange(false)) gate.pass();
  };
  startAtMain();
  armed = true;
  auth->signOut();
  const bool arrived = gate.awaitArrival();

  settingsRepo->setCurrentLegalVersions({"privacy-v4", "terms-v3"});
  // Both the settings rule and the launch rule have taken the snapshot that needs acceptance.
  awaitValue(rootSettings->collectionsThatNeededReacceptance.asStateStream(), [](int n) { return n >= 2; });
  awaitRoot(RootStep::LEGAL_UPDATE);
  settingsRepo->acceptLegal("privacy-v4", "terms-v3", 2);
  awaitRoot(RootStep::MAIN);

  // Released, the launch rule handles the unaccepted value before the accepted one, whose
  // sign-out asks for the reset again.
  gate.open();
  ASSERT_TRUE(arrived);
  awaitValue(rootSettings->replacedOnboardingWrites.asStateStream(), [](int n) { return n >= 2; });
  EXPECT_EQ(root->requestedState().value().currentStep, RootStep::MAIN);
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::MAIN);
}

TEST_F(RootCoordinatorThreads, ASignedInRestartPreparesTheAccountInTheBackground) {
  completeOnboarding();
  start();
  auth->signIn("account-1");
  awaitRoot(RootStep::MAIN);
  const auto setup = awaitLogin(LoginFlowStep::ACCOUNT_SETUP);
  EXPECT_EQ(setup.origin, LoginFlowOrigin::BACKGROUND);
  EXPECT_TRUE(root->childFlows().value().empty());

  readyAccess("account-1");
  login->completeReady();
  awaitLogin(LoginFlowStep::IDLE);
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::MAIN);
}

TEST_F(RootCoordinatorThreads, APopOverTheAccountFlowIsRefusedBelowTheScreenUnderIt) {
  startAtMain();
  root->toFamilyHost();
  root->toLoginFlow(LoginFlowOrigin::SETTINGS);
  const auto email = awaitLogin(LoginFlowStep::EMAIL_ENTRY);
  // Over settings the root keeps its step; the route follows the login flow.
  EXPECT_EQ(root->requestedState().value().currentStep, RootStep::SETTINGS_FLOW);
  EXPECT_EQ(currentRoute(), (RootRoute{"login_email_entry", "login", "email_entry", {{"origin", "settings"}}}));

  const std::string loginScreen = email.navigation.current()->id;
  const auto settingsVisits = settingsFlow->currentState().navigation.visits;
  EXPECT_EQ(root->requestPop(loginScreen, settingsVisits[1].id), FlowBackResult::BLOCKED);
  EXPECT_EQ(settingsFlow->currentState().currentStep, SettingsFlowStep::RUNNER);
  EXPECT_TRUE(root->backNavigatesFrom(loginScreen));
  EXPECT_FALSE(root->backStaysAtRootFrom(loginScreen));

  // Opening connectors drops the account flow without restoring what it covered.
  root->toConnectorsFlow();
  EXPECT_TRUE(root->childFlows().value().empty());
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::CONNECTORS_FLOW);
  root->onFlowPresentationDismissed(RootStep::MAIN);
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::CONNECTORS_FLOW);
  root->onFlowPresentationDismissed(RootStep::CONNECTORS_FLOW);
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::MAIN);
}

TEST_F(RootCoordinatorThreads, AFailedOnboardingResumeIsLoggedAndTheRulesGoOn) {
  ::testing::internal::CaptureStderr();
  failOnboardingReads = true;
  start();
  // The first snapshot's resume fails: logged, the root stays where it was.
  awaitValue(onboardingSettings->failedReads.asStateStream(), [](int n) { return n > 0; });
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::LOADING);
  onboardingSettings->failReads = false;
  settingsRepo->setHasCompletedOnboarding(true);
  awaitRoot(RootStep::LEGAL_UPDATE);
  settingsRepo->acceptLegal("privacy-v3", "terms-v3", 1);
  auth->fail();
  awaitRoot(RootStep::MAIN);
  // The launch rules still work: signing out resets onboarding.
  auth->signOut();
  awaitRoot(RootStep::ONBOARDING_FLOW);
  EXPECT_FALSE(settingsRepo->get().hasCompletedOnboarding);
  root.reset();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[RootCoordinator] Root rule failed (runtime_error)"), std::string::npos) << log;
}

TEST_F(RootCoordinatorThreads, TheSameEventProcessedTwiceIsConsumedOnce) {
  // The follower's run parks in its settings read, holding the deep-link lock, while a second
  // run of the same event waits for the lock.
  testing::Gate gate;
  std::atomic<bool> armed{false};
  beforeRootRead = [&] {
    if (armed.exchange(false)) gate.pass();
  };
  startAtMain();

  armed = true;
  deepLinks->handleDeepLinkUrl(kSignInLink);
  const bool arrived = gate.awaitArrival();
  const DeepLinkEvent event = deep_link_event::AuthVerification{"ann@example.com", "123456"};
  std::atomic<bool> secondDone{false};
  std::thread second([&] {
    root->processDeepLink(event);
    secondDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Nothing has been handed over while the first run holds the lock.
  const bool secondWaited = !secondDone;
  const auto whileHeld = login->currentState().currentStep;
  const bool stillPending = deepLinks->pendingEvent().value().has_value();
  gate.open();
  second.join();
  ASSERT_TRUE(arrived);
  EXPECT_TRUE(secondWaited);
  EXPECT_EQ(whileHeld, LoginFlowStep::IDLE);
  EXPECT_TRUE(stillPending);

  const auto otp = awaitLogin(LoginFlowStep::OTP_VERIFICATION);
  awaitValue(deepLinks->pendingEvent(), [](const auto& e) { return !e.has_value(); });
  EXPECT_EQ(otp.history(), kLinkedSignIn);
  ASSERT_EQ(root->childFlows().value().size(), 1u);
  EXPECT_EQ(root->childFlows().value().front()->id, otp.sessionId);

  // Once more, after it was consumed: the running account flow gets no new code visit.
  const auto handedOver = login->currentState();
  root->processDeepLink(event);
  EXPECT_EQ(login->currentState(), handedOver);
  EXPECT_EQ(root->childFlows().value().size(), 1u);
}

TEST_F(RootCoordinatorThreads, APendingLinkIsProcessedOnceWhenTheUpdateGateOpens) {
  startAtMain();
  gate->forceUpdateScreen(true);
  awaitRoot(RootStep::APP_UPDATE);

  deepLinks->handleDeepLinkUrl(kSignInLink);
  // The follower's turn leaves it pending while the update is required.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(deepLinks->pendingEvent().value().has_value());
  EXPECT_EQ(login->currentState().currentStep, LoginFlowStep::IDLE);
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::APP_UPDATE);

  gate->forceUpdateScreen(false);
  const auto otp = awaitLogin(LoginFlowStep::OTP_VERIFICATION);
  EXPECT_EQ(otp.origin, LoginFlowOrigin::EXTERNAL_LINK);
  awaitRoot(RootStep::LOGIN_FLOW);
  awaitValue(deepLinks->pendingEvent(), [](const auto& e) { return !e.has_value(); });
  EXPECT_EQ(login->currentState().history(), kLinkedSignIn);
  EXPECT_EQ(root->childFlows().value().size(), 1u);

  // The account flow ending brings back the place requested under the gate.
  login->finish(AccountFlowResult::CANCELLED);
  awaitRoot(RootStep::MAIN);
}

TEST_F(RootCoordinatorThreads, ASignInLinkDuringTheAccountFlowOverOnboardingReachesIt) {
  start();
  auth->signOut();
  awaitRoot(RootStep::ONBOARDING_FLOW);
  root->startOnboardingAccount();
  const auto email = awaitLogin(LoginFlowStep::EMAIL_ENTRY);
  const auto children = root->childFlows().value();
  ASSERT_EQ(children.size(), 1u);

  deepLinks->handleDeepLinkUrl(kSignInLink);
  const auto otp = awaitLogin(LoginFlowStep::OTP_VERIFICATION);
  EXPECT_EQ(otp.origin, LoginFlowOrigin::ONBOARDING);
  EXPECT_EQ(otp.sessionId, email.sessionId);
  EXPECT_EQ(otp.email, std::optional<std::string>("ann@example.com"));
  EXPECT_EQ(otp.deepLinkedCode, std::optional<std::string>("123456"));
  awaitValue(deepLinks->pendingEvent(), [](const auto& e) { return !e.has_value(); });
  EXPECT_EQ(root->childFlows().value(), children);
  EXPECT_EQ(root->rootState().value().currentStep, RootStep::ONBOARDING_FLOW);
  EXPECT_EQ(onboarding->currentState().currentStep, OnboardingFlowStep::WELCOME);
  EXPECT_EQ(currentRoute(),
            (RootRoute{"login_otp_verification", "login", "otp_verification", {{"origin", "onboarding"}}}));
}

}  // namespace
}  // namespace vorla::flowcoordinator::root_coordinator_test
