/*
 * Tests how the app picks the current pair of legal versions, decides whether the user has
 * accepted them, and runs the review that records an acceptance. The table tests call the free
 * functions directly on hand-built settings. The coordinator tests save through the real
 * repository, wrapped so that a hook can block or fail acceptLegal. An accept() runs on a task of
 * the coordinator, so the tests wait on its state or toast stream and reset the coordinator before
 * reading call counts or deleting the directory.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/settings/settings_store.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"
#include "shared/model/web_site.hpp"
#include "shared/services/legal_services.hpp"
#include "shared/services/vorla_settings_service.hpp"

namespace vorla::flowcoordinator::legal_update_flow_test {
namespace {

using model::VorlaSettings;
using testing::awaitValue;
using testing::Gate;

// The pair expected whenever the settings lack either current version. Both are std::string
// copies, so rows can use them as optional accepted versions as well as expected values.
const std::string kFallbackPrivacy(OnboardingLegalConfig::PRIVACY_POLICY_VERSION);
const std::string kFallbackTerms(OnboardingLegalConfig::TERMS_VERSION);

// std::nullopt stands for a current version that is not known. The accepted fields keep their
// defaults.
VorlaSettings withCurrent(std::optional<std::string> privacy, std::optional<std::string> terms) {
  VorlaSettings settings;
  settings.currentPrivacyPolicyVersion = std::move(privacy);
  settings.currentTermsVersion = std::move(terms);
  return settings;
}

// Takes the settings by value, so the rows of a table can start from one shared constant without
// changing it.
VorlaSettings withAccepted(VorlaSettings settings, std::optional<std::string> privacy,
                           std::optional<std::string> terms) {
  settings.acceptedPrivacyPolicyVersion = std::move(privacy);
  settings.acceptedTermsVersion = std::move(terms);
  return settings;
}

TEST(LegalVersions, CurrentVersionsComeAsAPairOrFallBackTogether) {
  struct Row {
    const char* name;
    VorlaSettings settings;
    model::LegalVersions expected;
  };
  const std::vector<Row> rows{
      {"both present", withCurrent("p2", "t2"), {"p2", "t2"}},
      {"only the terms", withCurrent(std::nullopt, "t2"), {kFallbackPrivacy, kFallbackTerms}},
      {"only the privacy policy", withCurrent("p2", std::nullopt), {kFallbackPrivacy, kFallbackTerms}},
      {"neither", withCurrent(std::nullopt, std::nullopt), {kFallbackPrivacy, kFallbackTerms}},
  };
  // A lone version is never mixed with a fallback: with only "t2" known, the result is both
  // fallbacks and "t2" is ignored. Otherwise a user could be asked to accept two documents that
  // were not published as a pair.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(currentLegalVersions(row.settings), row.expected);
  }
  // The rows compare the config constants with themselves, so these literals are what pins their
  // values. A new fallback version has to be entered here too.
  EXPECT_EQ(kFallbackPrivacy, "privacy-hosted-2026-11-04");
  EXPECT_EQ(kFallbackTerms, "terms-hosted-2026-11-04");
}

TEST(LegalVersions, AcceptanceMatchesTheCurrentVersionsExactly) {
  const VorlaSettings current = withCurrent("privacy-v2", "terms-v2");
  struct Row {
    const char* name;
    VorlaSettings settings;
    bool accepted;
  };
  // The last row follows from the pair rule. Its current privacy version is unknown, so "terms-v2"
  // is ignored, the current pair becomes the fallbacks, and accepting those counts as accepted.
  // Against a complete current pair the same fallbacks are refused.
  const std::vector<Row> rows{
      {"both equal", withAccepted(current, "privacy-v2", "terms-v2"), true},
      {"privacy absent", withAccepted(current, std::nullopt, "terms-v2"), false},
      {"terms absent", withAccepted(current, "privacy-v2", std::nullopt), false},
      {"one character off", withAccepted(current, "privacy-v2", "terms-v3"), false},
      {"case off", withAccepted(current, "Privacy-v2", "terms-v2"), false},
      {"the older pair", withAccepted(current, kFallbackPrivacy, kFallbackTerms), false},
      {"the fallbacks when no current pair is known",
       withAccepted(withCurrent(std::nullopt, "terms-v2"), kFallbackPrivacy, kFallbackTerms), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(hasAcceptedCurrentLegalDocuments(row.settings), row.accepted);
  }
}

TEST(LegalVersions, TheDocumentsLiveOnTheWebSite) {
  EXPECT_EQ(model::webSiteUrl("/terms"), "https://" + std::string(model::WEB_SITE_HOST) + "/terms");
  EXPECT_EQ(OnboardingLegalConfig::TERMS_URL, model::webSiteUrl("/terms"));
  EXPECT_EQ(OnboardingLegalConfig::PRIVACY_POLICY_URL, model::webSiteUrl("/privacy"));
  // Two constants in different headers must name the same address; this keeps them from drifting
  // apart.
  EXPECT_EQ(OnboardingLegalConfig::LEGAL_VERSIONS_URL, services::kLegalVersionsUrl);
}

// The real settings repository over a suite in a temporary directory; acceptLegal can be held
// at a gate or made to fail before it reaches the repository.
class ScriptedSettingsRepo final : public services::ISettingsRepo {
 public:
  explicit ScriptedSettingsRepo(std::shared_ptr<services::ISettingsRepo> inner) : inner_(std::move(inner)) {}

  // Runs on whichever thread calls acceptLegal, before anything is stored; an exception thrown
  // here therefore leaves the settings untouched. An empty function is skipped. The member has no
  // lock, so assign it while no acceptance is running.
  std::function<void()> beforeAcceptLegal;
  // Atomic because the coordinator's task increments it while the test thread owns the fixture. It
  // counts attempts, including those the hook makes fail.
  std::atomic<int> acceptLegalCalls{0};

  platform::Flow<VorlaSettings> observe() override { return inner_->observe(); }
  VorlaSettings get() override { return inner_->get(); }
  void acceptLegal(const std::string& privacy, const std::string& terms, std::int64_t at) override {
    ++acceptLegalCalls;
    if (beforeAcceptLegal) beforeAcceptLegal();
    inner_->acceptLegal(privacy, terms, at);
  }
  void completeOnboarding() override { inner_->completeOnboarding(); }
  void setActiveModelVariantId(const std::optional<std::string>& v) override { inner_->setActiveModelVariantId(v); }
  void setAutomaticToolSelection(bool v) override { inner_->setAutomaticToolSelection(v); }
  void setBatchSize(std::int32_t v) override { inner_->setBatchSize(v); }
  void setCurrentLegalVersions(const model::LegalVersions& v) override { inner_->setCurrentLegalVersions(v); }
  void setEnabledToolIds(const platform::OrderedSet<std::string>& v) override { inner_->setEnabledToolIds(v); }
  void setFlashAttentionEnabled(bool v) override { inner_->setFlashAttentionEnabled(v); }
  void setGpuAccelerationEnabled(bool v) override { inner_->setGpuAccelerationEnabled(v); }
  void setHasCompletedOnboarding(bool v) override { inner_->setHasCompletedOnboarding(v); }
  void setOnboardingStepId(const std::optional<std::string>& v) override { inner_->setOnboardingStepId(v); }
  void setResponseStyle(model::ResponseStyle v) override { inner_->setResponseStyle(v); }
  void setShowInferenceStats(bool v) override { inner_->setShowInferenceStats(v); }
  void setSpeculativeDecodingEnabled(bool v) override { inner_->setSpeculativeDecodingEnabled(v); }
  void setThinkingEnabled(bool v) override { inner_->setThinkingEnabled(v); }
  void setWebToolsEnabled(bool v) override { inner_->setWebToolsEnabled(v); }

 private:
  std::shared_ptr<services::ISettingsRepo> inner_;
};

class LegalUpdateFlowTest : public ::testing::Test {
 protected:
  // A fixed clock in milliseconds. The trailing 123 would be lost if the time were cut to whole
  // seconds on its way to the settings.
  static constexpr std::int64_t kNow = 1'790'000'000'123;

  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-legal-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    auto service = std::make_shared<services::VorlaSettingsService>(platform::SettingsStore::openFile(root_ / "suite.json"));
    repo_ = std::make_shared<ScriptedSettingsRepo>(std::make_shared<services::SettingsRepo>(service));
    // Set before the coordinator is built. Nothing has been accepted in the new store, so each
    // test starts with an acceptance outstanding.
    repo_->setCurrentLegalVersions({"privacy-v7", "terms-v7"});
    // The coordinator receives a plain pointer to toasts_, so toasts_ has to outlive it.
    flow_ = std::make_unique<LegalUpdateFlowCoordinator>(repo_, [] { return kNow; }, &toasts_);
  }
  void TearDown() override {
    // Destroying the coordinator waits for its tasks, so no save can still be writing when the
    // directory is removed.
    flow_.reset();
    std::filesystem::remove_all(root_);
  }

  LegalUpdateFlowStep step() const { return flow_->currentState().currentStep; }
  // Waits on the state stream because accept() can return before the save has finished.
  void awaitStep(LegalUpdateFlowStep step) {
    awaitValue(flow_->state(), [&](const LegalUpdateFlowState& s) { return s.currentStep == step; });
  }

  std::filesystem::path root_;
  model::ToastManager toasts_;
  std::shared_ptr<ScriptedSettingsRepo> repo_;
  std::unique_ptr<LegalUpdateFlowCoordinator> flow_;
};

// The acceptances held at a gate while the test acts on another thread.
using LegalUpdateFlowThreads = LegalUpdateFlowTest;

TEST_F(LegalUpdateFlowTest, AcceptRecordsTheCurrentVersionsAtTheClocksTime) {
  EXPECT_EQ(step(), LegalUpdateFlowStep::REVIEW);
  EXPECT_FALSE(hasAcceptedCurrentLegalDocuments(repo_->get()));
  flow_->accept();
  awaitStep(LegalUpdateFlowStep::DISMISS);
  const VorlaSettings settings = repo_->get();
  EXPECT_EQ(settings.acceptedPrivacyPolicyVersion, "privacy-v7");
  EXPECT_EQ(settings.acceptedTermsVersion, "terms-v7");
  EXPECT_EQ(settings.legalAcceptedAtEpochMilliseconds, kNow);
  EXPECT_TRUE(hasAcceptedCurrentLegalDocuments(settings));
  EXPECT_FALSE(toasts_.toastState().value());
}

TEST_F(LegalUpdateFlowThreads, ASecondPressWhileOneAcceptanceRunsIsDropped) {
  Gate gate;
  repo_->beforeAcceptLegal = [&] { gate.pass(); };
  flow_->accept();
  // Once the first acceptance has arrived at the gate it is certainly running, so the second press
  // cannot come too early.
  const bool arrived = gate.awaitArrival();
  flow_->accept();  // dropped on this thread, while the first holds the lock
  gate.open();
  // Checked after the gate is open, so that the first task is released whatever the outcome.
  EXPECT_TRUE(arrived);
  awaitStep(LegalUpdateFlowStep::DISMISS);
  flow_.reset();  // waits for every task the coordinator started
  // Read after the reset, when no late task could still raise the count.
  EXPECT_EQ(repo_->acceptLegalCalls.load(), 1);
  EXPECT_FALSE(toasts_.toastState().value());
}

TEST_F(LegalUpdateFlowTest, AFailedSaveShowsOneToastAndTheNextPressSucceeds) {
  repo_->beforeAcceptLegal = [] { throw std::runtime_error("disk full"); };
  flow_->accept();
  const auto toast = awaitValue(toasts_.toastState(), [](const model::ToastNotice& n) { return n != nullptr; });
  EXPECT_EQ(toast->content().message, "Couldn’t save your acceptance. Try again.");
  EXPECT_EQ(toast->content().icon, "alert_triangle");
  EXPECT_FALSE(toast->content().actionLabel);
  // A failed save leaves the review on screen, so the user can press again.
  EXPECT_EQ(step(), LegalUpdateFlowStep::REVIEW);
  EXPECT_FALSE(repo_->get().acceptedTermsVersion);

  // The toast shows that the hook has already thrown, so it can be replaced here.
  repo_->beforeAcceptLegal = nullptr;
  flow_->accept();
  awaitStep(LegalUpdateFlowStep::DISMISS);
  EXPECT_EQ(repo_->get().acceptedTermsVersion, "terms-v7");
  EXPECT_EQ(toasts_.toastState().value(), toast);  // no second toast replaced the first
}

TEST_F(LegalUpdateFlowThreads, PresentShowsTheReviewAgainAndARunningAcceptanceClosesIt) {
  // accept() is not tied to the REVIEW step; below it starts from DISMISS.
  flow_->moveTo(LegalUpdateFlowStep::DISMISS);

  // An acceptance started at DISMISS completes after present: it closes that new review.
  Gate gate;
  repo_->beforeAcceptLegal = [&] { gate.pass(); };
  flow_->accept();
  const bool arrived = gate.awaitArrival();
  flow_->present();
  // Read while the gate is still closed. After it opens, the acceptance may move the step to
  // DISMISS at any moment.
  const LegalUpdateFlowStep presented = step();
  gate.open();
  EXPECT_TRUE(arrived);
  EXPECT_EQ(presented, LegalUpdateFlowStep::REVIEW);
  awaitStep(LegalUpdateFlowStep::DISMISS);
  EXPECT_EQ(platform::toText(flow_->currentState()), "LegalUpdateFlowState(currentStep=DISMISS)");
}

}  // namespace
}  // namespace vorla::flowcoordinator::legal_update_flow_test
