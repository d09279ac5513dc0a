// The first run and a restart of the application's top level against the local backend: the
// real settings repository (a suite in a temporary directory), the real auth repository with a
// mailed code and a stored session, the real legal repository with the backend's acceptance
// procedures and the web site's versions file, the real flows, the root and the app
// coordinator. The test makes the calls the sign-in screens' view models make on the login
// flow; the account access is scripted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "platform/async/operators.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/flowcoordinator/coordinator/app_coordinator.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"
#include "shared/lumar/auth/secure_session_manager.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/services/legal_repo.hpp"
#include "shared/services/legal_services.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/vorla_settings_service.hpp"
#include "testing/backend/app_functions.hpp"
#include "testing/backend/local_backend.hpp"

namespace vorla::flowcoordinator::root_first_run_test {
namespace {

using namespace std::chrono_literals;
using testing::awaitValue;
using testing::LoggedEvent;

// The code is mailed to this address and looked up by it, so sending, lookup and verification all
// have to use the same one.
const char* kEmail = "ada@example.test";
// Has to equal the path the acceptance upload is sent to, because uploads() finds the requests by
// it.
const char* kRecordPath = "/rest/v1/rpc/legal_acceptance_record";

// The real auth repository; `initialize` first notes which analytics events were logged
// before it, which shows the app coordinator's start-up order.
class InitializeWatchingAuth final : public account::IAuthRepo {
 public:
  // Shares ownership of the real repository, so calls can be forwarded for as long as this wrapper
  // lives.
  InitializeWatchingAuth(std::shared_ptr<account::AuthRepo> real,
                         std::shared_ptr<testing::RecordingAnalytics> analytics)
      : real_(std::move(real)), analytics_(std::move(analytics)) {}

  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return real_->heldAccountId(); }
  platform::StateStream<account::AuthState> state() const override { return real_->state(); }
  account::AuthResult changeEmail(const std::string& e) override { return real_->changeEmail(e); }
  account::AuthResult clearLocalSession() override { return real_->clearLocalSession(); }
  std::optional<std::string> getCurrentToken() override { return real_->getCurrentToken(); }
  std::optional<std::string> heldAccount() const override { return real_->heldAccount(); }
  void initialize() override {
    {
      // The events are copied before the call is forwarded, so nothing logged during the real
      // initialize can slip into the snapshot. The inner block frees the lock before forwarding,
      // and the getters never wait for the real initialize. A second call would replace the
      // snapshot, which is why the test also checks that the count is 1.
      std::lock_guard lock(mutex_);
      eventsBeforeInitialize_ = analytics_->events();
      ++initializeCalls_;
    }
    real_->initialize();
  }
  account::AuthResult logout() override { return real_->logout(); }
  account::AuthResult logoutOtherSessions() override { return real_->logoutOtherSessions(); }
  platform::Result<bool> rejectSession(const std::string& t) override { return real_->rejectSession(t); }
  account::AuthResult resendEmailChange(const std::string& e) override { return real_->resendEmailChange(e); }
  account::AuthResult resendOTP(const std::string& e) override { return real_->resendOTP(e); }
  void retryInitialization() override { real_->retryInitialization(); }
  account::AuthResult sendOTP(const std::string& e) override { return real_->sendOTP(e); }
  account::AuthResult verifyEmailChange(const std::string& e, const std::string& c) override {
    return real_->verifyEmailChange(e, c);
  }
  platform::Result<account::AuthUser> verifyOTP(const std::string& e, const std::string& c) override {
    return real_->verifyOTP(e, c);
  }

  std::vector<LoggedEvent> eventsBeforeInitialize() const {
    std::lock_guard lock(mutex_);
    return eventsBeforeInitialize_;
  }
  int initializeCalls() const {
    std::lock_guard lock(mutex_);
    return initializeCalls_;
  }

 private:
  std::shared_ptr<account::AuthRepo> real_;
  std::shared_ptr<testing::RecordingAnalytics> analytics_;
  mutable std::mutex mutex_;
  std::vector<LoggedEvent> eventsBeforeInitialize_;
  int initializeCalls_ = 0;
};

// Every login state a collector saw (a state stream may skip a state that was replaced at
// once, so a test reads this only for what can never have been there).
class LoginStates {
 public:
  // Runs in the collector on the launch's scope while the test thread may call all(), hence the
  // lock in both and the copy that all() returns.
  void add(const LoginFlowState& state) {
    std::lock_guard lock(mutex_);
    states_.push_back(state);
  }
  std::vector<LoginFlowState> all() const {
    std::lock_guard lock(mutex_);
    return states_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LoginFlowState> states_;
};

// One launch of the application: what the container builds, in its order, over the lasting
// settings suite, keychain and backend.
struct Launch {
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<testing::RecordingAnalytics> analytics = std::make_shared<testing::RecordingAnalytics>();
  std::shared_ptr<platform::BackendClient> client;
  std::shared_ptr<account::AuthRepo> realAuth;
  std::shared_ptr<InitializeWatchingAuth> auth;
  std::shared_ptr<services::LegalRepo> legal;
  // Empty until readyAccess is called, so each launch starts with no word on the account's access.
  platform::MutableStateStream<std::optional<model::AccountAccessState>> access{std::nullopt};
  std::shared_ptr<OnboardingFlowCoordinator> onboarding;
  std::shared_ptr<SettingsFlowCoordinator> settingsFlow = std::make_shared<SettingsFlowCoordinator>();
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<LegalUpdateFlowCoordinator> legalUpdate;
  std::shared_ptr<AppUpdateFlowCoordinator> appUpdate = std::make_shared<AppUpdateFlowCoordinator>();
  std::shared_ptr<DeepLinkCoordinator> deepLinks;
  std::unique_ptr<RootCoordinator> root;
  std::unique_ptr<AppCoordinator> app;
  LoginStates loginStates;

  // The coordinators go first, while what they were built from still exists. The scope is then
  // cancelled and joined before any member is destroyed: the collector started in launch() writes
  // to loginStates through a plain pointer and must have ended by then.
  ~Launch() {
    app.reset();
    root.reset();
    scope.cancel();
    scope.join();
    realAuth.reset();
  }

  // Looks at the step alone and returns the whole matching state, so the caller can still check
  // the rest, such as the tab.
  RootState awaitRoot(RootStep step) const {
    return awaitValue(root->rootState(), [step](const RootState& s) { return s.currentStep == step; });
  }
  LoginFlowState awaitLogin(LoginFlowStep step) const {
    return awaitValue(login->state(), [step](const LoginFlowState& s) { return s.currentStep == step; });
  }
  OnboardingFlowState awaitOnboarding(OnboardingFlowStep step) const {
    return awaitValue(onboarding->state(), [step](const OnboardingFlowState& s) { return s.currentStep == step; });
  }
  std::optional<RootRoute> currentRoute() const {
    return platform::withTimeout(10s, [&] {
      // Takes the route stream's first value and stops, because collecting the stream itself could
      // go on without end. An empty result can mean that this first value was empty, so comparing
      // it with a full RootRoute also checks that a route is there.
      std::optional<RootRoute> first;
      platform::take(root->visibleRoute(), 1).collect([&](const std::optional<RootRoute>& r) { first = r; });
      return first;
    });
  }
  // Stands in for the account set-up's outcome. The id has to be the signed-in account's, here the
  // one verifyOTP returned; the device and space ids are fixed.
  void readyAccess(const std::string& accountId) {
    access.set(model::AccountAccessState{model::account_access::SpaceReady{accountId, "device-1", "space-1"}});
  }
};

// Holds what outlives a launch: the directory, the backend, the HTTP client and the settings
// repository. A restart gets this same repository object, whereas the session store is built anew
// over the keychain directory.
class RootFirstRunThreads : public ::testing::Test {
 protected:
  RootFirstRunThreads() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-root-run-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer, and
    // it returns a pointer into that buffer. The assignment copies the name into dir_ before
    // pattern goes out of scope.
    dir_ = ::mkdtemp(pattern.data());
    settingsRepo = std::make_shared<services::SettingsRepo>(
        std::make_shared<services::VorlaSettingsService>(platform::SettingsStore::openFile(dir_ / "suite.json")));
    // Set before any launch, so the first fetch already finds the versions the test waits for.
    functions.setVersionsFile(200, R"({"privacy_policy_version":"privacy-v3","terms_version":"terms-v3"})");
  }
  // Runs after the test body, whose Launch objects are locals and therefore already gone when
  // their keychain directory is removed.
  ~RootFirstRunThreads() override { std::filesystem::remove_all(dir_); }

  // Builds from the bottom up: session store, backend client, auth, legal, flows, root, app. The
  // Launch lives on the heap so that its address holds when the pointer is handed to the test,
  // since the collector keeps the address of loginStates.
  std::unique_ptr<Launch> launch() {
    auto run = std::make_unique<Launch>();
    // A new keychain object over the same path each time: the session saved by the first launch is
    // what the second one signs in with.
    auto storage = std::make_shared<lumar::KeychainSecureStorage>(
        "svc", lumar::SecureStoragePolicy::STANDARD, false,
        std::make_shared<platform::FileKeychain>(dir_ / "keychain"));
    auto store = std::make_shared<lumar::SecureSessionManager>(storage, lumar::NoOpLegacySessionCleaner::shared(),
                                                               lumar::sessionJson, "session", [] { return true; });
    run->client = lumar::createSupabaseAuthClient(
        lumar::SupabaseAuthConfig{backend.url(), backend.publishableKey(), true, false}, store, http);
    // Designated initialisers have to follow the order in which Collaborators declares its fields,
    // so a new one must be put in its declared place.
    run->realAuth = std::make_shared<account::AuthRepo>(account::AuthRepo::Collaborators{
        .authService = std::make_shared<lumar::SupabaseAuthService>(run->client, true),
        .scope = run->scope,
        .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
        .isAccountDeletionPending = [] { return false; },
        .onSessionLoss = [] {},
        .storedSessionAccountId = [] { return std::optional<std::string>(); },
        // No `reviewSignIn`: no reviewer signs in here.
    });
    // Everything below gets this wrapper and not realAuth; an initialize call made on realAuth
    // directly would be missing from the count.
    run->auth = std::make_shared<InitializeWatchingAuth>(run->realAuth, run->analytics);
    // The lambda captures its own shared pointer to the client, not the fixture, so the client
    // lives as long as the service that asks for it.
    auto rpc = std::make_shared<services::SupabaseAppRpc>([http = http] { return http; }, run->client, backend.url(),
                                                          backend.publishableKey());
    run->legal = std::make_shared<services::LegalRepo>(
        std::make_shared<services::SupabaseLegalAcceptanceService>(rpc),
        std::make_shared<services::HttpLegalVersionsService>([http = http] { return http; },
                                                             functions.versionsUrl()));
    run->onboarding = std::make_shared<OnboardingFlowCoordinator>(
        settingsRepo, [] { return std::int64_t{1'790'000'000'123}; }, run->analytics, run->legal,
        [] { return false; }, run->scope);
    run->legalUpdate = std::make_shared<LegalUpdateFlowCoordinator>(settingsRepo, [] { return std::int64_t{1}; });
    run->deepLinks = std::make_shared<DeepLinkCoordinator>(run->auth, nullptr, run->scope);
    // Started before the root and the app exist, so the collector is set up ahead of the
    // coordinators that drive the login flow. It has no end of its own and stops when the scope is
    // cancelled.
    run->scope.launch([login = run->login, states = &run->loginStates] {
      login->state().asFlow().collect([states](const LoginFlowState& s) { states->add(s); });
    });
    RootCoordinator::Collaborators k;
    k.settingsRepo = settingsRepo;
    k.onboardingFlowCoordinator = run->onboarding;
    k.settingsFlowCoordinator = run->settingsFlow;
    k.loginFlowCoordinator = run->login;
    k.deepLinkCoordinator = run->deepLinks;
    k.authRepo = run->auth;
    k.legalUpdateFlowCoordinator = run->legalUpdate;
    // The root gets a read-only view; the test writes the other end through readyAccess.
    k.accountAccessState = run->access.asStateStream();
    k.appUpdateFlowCoordinator = run->appUpdate;
    // Far longer than the ten-second waits used here, so a retry that waits out this delay cannot
    // run during the test and disturb the states it checks.
    k.quietSetupRetryDelay = std::chrono::hours(1);
    k.scope = run->scope;
    run->root = std::make_unique<RootCoordinator>(std::move(k));
    // Built last, because the test calls no start method: the sign-in begins without its help, so
    // all the parts must be in place by now.
    run->app = std::make_unique<AppCoordinator>(
        AppCoordinator::Collaborators{.settingsRepo = settingsRepo,
                                      .authRepo = run->auth,
                                      .analytics = run->analytics,
                                      .errorReporting = std::make_shared<lumar::NoOpErrorReportingService>(),
                                      .legal = run->legal,
                                      .scope = run->scope});
    return run;
  }

  // Counts over all launches, since the backend belongs to the fixture.
  std::size_t uploads() { return backend.server().requests(kRecordPath).size(); }
  // Polls every 10 ms and gives up silently after ten seconds. It also returns when more than
  // count have arrived, so the caller has to check the exact number itself.
  void awaitUploads(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (uploads() < count && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  }

  // Must be declared before functions, which is constructed from it; members are initialised in
  // declaration order.
  localservices::LocalBackend backend;
  localservices::LocalAppFunctions functions{backend};
  std::shared_ptr<platform::HttpClient> http =
      std::make_shared<platform::HttpClient>(platform::HttpClientConfig{.requestTimeout = 20s});
  std::filesystem::path dir_;
  std::shared_ptr<services::SettingsRepo> settingsRepo;
};

TEST_F(RootFirstRunThreads, FirstRunThroughTheAccountFlowOverOnboardingThenARestart) {
  // Declared outside the block because the restart needs the id that the first run's sign-in
  // yields.
  std::string accountId;
  {
    // Lives in an inner block so that the first launch is torn down, its background work joined,
    // before the second opens the same keychain.
    auto run = launch();
    // The app reports its opening before it starts the sign-in.
    awaitValue(run->auth->state(), [](const account::AuthState& s) {
      return std::holds_alternative<account::auth_state::Unauthenticated>(s);
    });
    // Read only after Unauthenticated was seen, the outcome of initialising over an empty
    // keychain.
    EXPECT_EQ(run->auth->initializeCalls(), 1);
    lumar::AnalyticsProperties opened = lumar::AnalyticsProperties::object();
    // False because the suite in the new directory holds no finished onboarding yet.
    opened["onboarding_completed"] = false;
    EXPECT_THAT(run->auth->eventsBeforeInitialize(), ::testing::Contains(LoggedEvent{"app_opened", opened}));

    // The versions file sets the current versions; onboarding opens at its welcome.
    platform::withTimeout(10s, [&] {
      // Settings from before the fetch may come through first, so the filter lets them pass until
      // both versions match. The wait has to come before the legal step: the acceptance checked
      // further down must carry this very pair.
      auto written = platform::filter(settingsRepo->observe(), [](const model::VorlaSettings& s) {
        return s.currentPrivacyPolicyVersion == "privacy-v3" && s.currentTermsVersion == "terms-v3";
      });
      platform::take(written, 1).collect([](const model::VorlaSettings&) {});
    });
    run->awaitRoot(RootStep::ONBOARDING_FLOW);
    EXPECT_EQ(run->onboarding->currentState().currentStep, OnboardingFlowStep::WELCOME);

    // The account flow opens over onboarding.
    run->root->startOnboardingAccount();
    const auto email = run->awaitLogin(LoginFlowStep::EMAIL_ENTRY);
    EXPECT_EQ(email.origin, LoginFlowOrigin::ONBOARDING);
    // The login flow lies over onboarding as a child flow: the root's own step stays put while the
    // visible route, checked below, already names the login screen.
    EXPECT_EQ(run->root->rootState().value().currentStep, RootStep::ONBOARDING_FLOW);
    const auto children = run->root->childFlows().value();
    ASSERT_EQ(children.size(), 1u);
    // Ties the child entry to this login session, so the later comparison with children also shows
    // that the session was not replaced between steps.
    EXPECT_EQ(children.front()->id, email.sessionId);
    EXPECT_EQ(run->currentRoute(),
              (RootRoute{"login_email_entry", "login", "email_entry", {{"origin", "onboarding"}}}));

    // The mailed code, a preferred name and the account set-up.
    ASSERT_TRUE(run->auth->sendOTP(kEmail).isSuccess());
    run->login->onOtpSent(kEmail);
    const auto code = backend.latestCode(kEmail);
    // A fatal check, as the code is dereferenced next and an empty optional must not be.
    ASSERT_TRUE(code.has_value());
    auto user = run->auth->verifyOTP(kEmail, *code);
    ASSERT_TRUE(user.isSuccess());
    accountId = user.getOrThrow().id;
    run->login->onOtpVerified(true);
    // Read straight after the call, without waiting, so the login flow has to finish this
    // transition before onOtpVerified returns.
    EXPECT_EQ(run->login->currentState().currentStep, LoginFlowStep::PREFERRED_NAME);
    run->login->onPreferredNameCompleted();
    EXPECT_EQ(run->login->currentState().currentStep, LoginFlowStep::ACCOUNT_SETUP);
    EXPECT_EQ(run->root->childFlows().value(), children);

    // Ready: onboarding goes on to the legal step before the account flow ends.
    run->readyAccess(accountId);
    run->login->completeReady();
    // Also read without waiting: onboarding must have moved on by the time completeReady returns,
    // whereas the child flow may close a little later and is awaited. This order keeps the welcome
    // step from showing again between the two.
    EXPECT_EQ(run->onboarding->currentState().currentStep, OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT);
    awaitValue(run->root->childFlows(), [](const ChildFlowEntries& e) { return e.empty(); });
    run->awaitLogin(LoginFlowStep::IDLE);
    EXPECT_EQ(run->root->rootState().value().currentStep, RootStep::ONBOARDING_FLOW);
    // Goes through the whole log, since the final IDLE state would not reveal a cancellation on
    // the way. States without a result pass, as an empty optional differs from CANCELLED.
    for (const auto& seen : run->loginStates.all()) {
      EXPECT_NE(seen.result, std::optional<AccountFlowResult>(AccountFlowResult::CANCELLED));
    }

    // Accept, continue past the family step: the main content at home.
    run->onboarding->onLegalAcknowledged();
    run->awaitOnboarding(OnboardingFlowStep::FAMILY);
    run->onboarding->onFamilyCompleted();
    // Compares the whole state, so arriving at the main content on another tab fails too.
    EXPECT_EQ(run->awaitRoot(RootStep::MAIN), (RootState{RootStep::MAIN, TabTarget::HOME}));
    EXPECT_TRUE(settingsRepo->get().hasCompletedOnboarding);
    EXPECT_EQ(run->login->currentState().currentStep, LoginFlowStep::IDLE);

    // The acceptance reached the backend, once.
    awaitUploads(1);
  }
  // Checked after the block because the first launch's scope has been joined there, so it can send
  // nothing more. A duplicate would make this 2, which awaitUploads(1) alone would let through.
  EXPECT_EQ(uploads(), 1u);
  const auto stored = functions.acceptances(accountId);
  // Fatal, because the next line dereferences begin(), which is not allowed on an empty container.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.begin()->first, (std::pair<std::string, std::string>{"privacy-v3", "terms-v3"}));

  // A restart: the stored session signs in; the account is prepared in the background.
  auto run = launch();
  // The first run left hasCompletedOnboarding set in the shared settings, so this launch is
  // expected to reach the main content with no onboarding call from the test.
  run->awaitRoot(RootStep::MAIN);
  const auto setup = run->awaitLogin(LoginFlowStep::ACCOUNT_SETUP);
  EXPECT_EQ(setup.origin, LoginFlowOrigin::BACKGROUND);
  // The same login flow is active as in the first run, but with the BACKGROUND origin it must add
  // no child flow, and the visible route stays on the chat screen instead of a login one.
  EXPECT_TRUE(run->root->childFlows().value().empty());
  EXPECT_EQ(run->currentRoute(), (RootRoute{"chat", "main", "chat", {}}));

  // The new Launch has its own access stream, empty again, so readiness has to be reported a
  // second time.
  run->readyAccess(accountId);
  run->login->completeReady();
  run->awaitLogin(LoginFlowStep::IDLE);
  // This log belongs to the second launch alone and starts empty, so it covers only the background
  // set-up.
  for (const auto& seen : run->loginStates.all()) {
    EXPECT_NE(seen.result, std::optional<AccountFlowResult>(AccountFlowResult::CANCELLED));
  }
  // Finishing the background set-up must leave the user where they were: still on the main
  // content, with nothing laid over it.
  EXPECT_EQ(run->root->rootState().value().currentStep, RootStep::MAIN);
  EXPECT_TRUE(run->root->childFlows().value().empty());
  // Nothing asked the user to accept again.
  EXPECT_FALSE(needsLegalReacceptance(settingsRepo->get()));
}

}  // namespace
}  // namespace vorla::flowcoordinator::root_first_run_test
