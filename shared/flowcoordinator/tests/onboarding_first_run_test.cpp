/*
 * Takes the coordinator through a first run with settings kept in a file and legal look-ups
 * answered by the local backend, while analytics and the set-up check stay fakes. SetUp builds the
 * repositories that every coordinator of a test shares, so a second coordinator acts as the next
 * launch of the app. Account steps block until they are done; the legal, family and back steps run
 * in the scope and must be awaited before results are read.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"
#include "shared/services/legal_repo.hpp"
#include "shared/services/legal_services.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "shared/services/vorla_settings_service.hpp"
#include "testing/backend/app_functions.hpp"

namespace vorla::flowcoordinator::onboarding_first_run_test {
namespace {

using testing::awaitValue;
using testing::event;
using testing::LoggedEvent;
using Step = OnboardingFlowStep;
using Steps = std::vector<OnboardingFlowStep>;
using Events = std::vector<LoggedEvent>;

// Stamped on acceptances pressed in the flow, which sets them apart from the time the backend
// holds.
constexpr std::int64_t kNow = 1'790'000'000'123;

// The first run on the real settings repository (a suite in a temporary directory) and the
// legal repository on the local backend, signed in as one account.
class OnboardingFirstRunTest : public ::testing::Test, public services::testing_support::RpcFixture {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string. Each
    // test gets its own directory and starts without stored settings.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-onboarding-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    auto service =
        std::make_shared<services::VorlaSettingsService>(platform::SettingsStore::openFile(root_ / "suite.json"));
    settings_ = std::make_shared<services::SettingsRepo>(service);
    // The look-up asks for this pair, so an acceptance stored on the backend counts when it names
    // the same two versions.
    settings_->setCurrentLegalVersions({"privacy-v3", "terms-v3"});
    auto rpc = std::make_shared<services::SupabaseAppRpc>([this] { return http; }, supabase, backend.url(),
                                                          backend.publishableKey());
    legal_ = std::make_shared<services::LegalRepo>(
        std::make_shared<services::SupabaseLegalAcceptanceService>(rpc),
        std::make_shared<services::HttpLegalVersionsService>([] { return nullptr; }));
  }
  void TearDown() override {
    // Tasks may still write the settings file, so they have to end before its directory is
    // removed.
    scope_.join();
    scope_.cancel();
    std::filesystem::remove_all(root_);
  }

  // Each call gives a coordinator with fresh navigation state over the same settings, analytics
  // and scope. What carries over between two of them is what was stored.
  std::unique_ptr<OnboardingFlowCoordinator> coordinator() {
    return std::make_unique<OnboardingFlowCoordinator>(
        settings_, [] { return kNow; }, analytics_, legal_,
        [this] {
          // Counted so that a test can tell a check that answered false from one that was not
          // made.
          ++setUpChecks_;
          return false;
        },
        scope_);
  }
  void awaitStep(OnboardingFlowCoordinator& flow, Step step) {
    // The state can change before the rest of the operation is done. Joining the scope afterwards
    // makes the settings and events complete for the checks that follow.
    awaitValue(flow.state(), [&](const OnboardingFlowState& s) { return s.currentStep == step; });
    scope_.join();
  }

  // Built on the backend of the fixture base class, which is constructed before these members.
  localservices::LocalAppFunctions functions_{backend};
  std::filesystem::path root_;
  std::shared_ptr<services::SettingsRepo> settings_;
  std::shared_ptr<services::LegalRepo> legal_;
  std::shared_ptr<testing::RecordingAnalytics> analytics_ = std::make_shared<testing::RecordingAnalytics>();
  std::atomic<int> setUpChecks_{0};
  platform::Scope scope_ = platform::Scope::create();
};

// The long path: with no acceptance anywhere the user passes the legal step, and the stored id
// follows each move until completion clears it.
TEST_F(OnboardingFirstRunTest, WelcomeLegalFamilyAndDone) {
  auto flow = coordinator();
  flow->resume();
  EXPECT_EQ(flow->currentState().navigation.steps(), Steps{Step::WELCOME});
  EXPECT_EQ(analytics_->take(), Events{event("onboarding_step_viewed", {{"step", "welcome"}})});

  // Nothing accepted here or on the backend.
  flow->continueAfterAccount(true);
  EXPECT_EQ(flow->currentState().navigation.steps(), (Steps{Step::WELCOME, Step::LEGAL_ACKNOWLEDGMENT}));
  EXPECT_EQ(settings_->get().onboardingStepId, "legalAcknowledgment");
  // Without an acceptance the legal step comes next whatever the set-up answer is, so the check is
  // not made.
  EXPECT_EQ(setUpChecks_.load(), 0);
  // The signed-in account is looked up once, which shows that the legal step follows from the
  // backend's answer and not from a skipped request.
  EXPECT_EQ(backend.server().requests("/rest/v1/rpc/legal_acceptance_status").size(), 1u);
  EXPECT_EQ(analytics_->take(),
            (Events{event("onboarding_step_completed", {{"step", "welcome"}, {"action", "account_ready"}}),
                    event("onboarding_step_viewed", {{"step", "legal_acknowledgment"}})}));

  // Returns before the acceptance is written, hence the wait for FAMILY.
  flow->onLegalAcknowledged();
  awaitStep(*flow, Step::FAMILY);
  model::VorlaSettings settings = settings_->get();
  EXPECT_EQ(settings.acceptedPrivacyPolicyVersion, "privacy-v3");
  EXPECT_EQ(settings.acceptedTermsVersion, "terms-v3");
  EXPECT_EQ(settings.legalAcceptedAtEpochMilliseconds, kNow);
  EXPECT_EQ(settings.onboardingStepId, "family");
  EXPECT_EQ(flow->currentState().navigation.steps(),
            (Steps{Step::WELCOME, Step::LEGAL_ACKNOWLEDGMENT, Step::FAMILY}));
  analytics_->take();

  flow->onFamilyCompleted();
  awaitStep(*flow, Step::DISMISS);
  // get() returned a copy, so the settings have to be read again to see the completion.
  settings = settings_->get();
  EXPECT_TRUE(settings.hasCompletedOnboarding);
  EXPECT_EQ(settings.onboardingStepId, std::nullopt);
  // No event for DISMISS.
  EXPECT_EQ(analytics_->take(),
            Events{event("onboarding_step_completed", {{"step", "family"}, {"action", "continue"}})});
}

TEST_F(OnboardingFirstRunTest, AnAcceptanceHeldByTheBackendSkipsTheLegalStep) {
  // Uses the versions set as current in SetUp; another pair would lead to the legal step.
  functions_.storeAcceptance(accountId, "privacy-v3", "terms-v3", "2025-01-01T00:00:00Z");
  auto flow = coordinator();
  flow->resume();
  flow->continueAfterAccount(true);
  EXPECT_EQ(flow->currentState().navigation.steps(), (Steps{Step::WELCOME, Step::FAMILY}));
  model::VorlaSettings settings = settings_->get();
  EXPECT_EQ(settings.acceptedPrivacyPolicyVersion, "privacy-v3");
  EXPECT_EQ(settings.acceptedTermsVersion, "terms-v3");
  // The backend's time text in epoch milliseconds: 20'089 days of 86'400'000 ms. It is kept as the
  // time of acceptance instead of kNow.
  EXPECT_EQ(settings.legalAcceptedAtEpochMilliseconds, 1'735'689'600'000);
  EXPECT_EQ(settings.onboardingStepId, "familyAfterAccount");
  // With the acceptance found, the set-up check is made; its false answer leads to FAMILY and not
  // to DISMISS.
  EXPECT_EQ(setUpChecks_.load(), 1);
  EXPECT_FALSE(settings.hasCompletedOnboarding);

  // The next launch resumes there, without a legal visit; back returns to the welcome.
  scope_.join();
  // The scope is idle by now, so the first coordinator has no work left that could write to the
  // settings shared with this one.
  auto next = coordinator();
  next->resume();
  EXPECT_EQ(next->currentState().navigation.steps(), (Steps{Step::WELCOME, Step::FAMILY}));
  analytics_->take();
  // The rebuilt history holds two visits, so one step back from family reaches the welcome and not
  // a legal step that was skipped.
  next->onBack();
  awaitStep(*next, Step::WELCOME);
  EXPECT_EQ(next->currentState().navigation.steps(), Steps{Step::WELCOME});
  EXPECT_EQ(settings_->get().onboardingStepId, "welcome");
  EXPECT_EQ(analytics_->take(),
            (Events{event("onboarding_step_back", {{"from_step", "family"}, {"to_step", "welcome"}}),
                    event("onboarding_step_viewed", {{"step", "welcome"}})}));
}

}  // namespace
}  // namespace vorla::flowcoordinator::onboarding_first_run_test
