/*
 * Checks the onboarding flow at three levels: the strings its steps are stored under, the state
 * value that moves between steps, and the coordinator built on both. Ids are tested in each
 * direction, and reading is more lenient than writing, since unknown text falls back to the
 * welcome step. State moves go through `withStep`, which returns a new state and leaves the old
 * one usable for comparison. The coordinator test passes in a settings repository that throws on
 * use, so any settings call made while constructing it shows up as an exception.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"

namespace vorla::flowcoordinator::onboarding_flow_test {
namespace {

using Step = OnboardingFlowStep;
using Steps = std::vector<OnboardingFlowStep>;

TEST(OnboardingFlow, EveryStepIsStoredUnderItsId) {
  const std::vector<std::pair<Step, std::string>> rows{{Step::WELCOME, "welcome"},
                                                       {Step::LEGAL_ACKNOWLEDGMENT, "legalAcknowledgment"},
                                                       {Step::FAMILY, "family"},
                                                       {Step::DISMISS, "dismiss"}};
  for (const auto& [step, id] : rows) EXPECT_EQ(persistedId(step), id);
  // Compared as an ordered list, so a reordering fails here even when the four ids above still
  // match.
  EXPECT_EQ(allOnboardingFlowSteps(), (Steps{Step::WELCOME, Step::LEGAL_ACKNOWLEDGMENT, Step::FAMILY, Step::DISMISS}));
}

// Reading is not the inverse of writing: DISMISS is written as "dismiss" but "dismiss" reads back
// as WELCOME, so a stored id cannot resume a flow at its end.
TEST(OnboardingFlow, AStoredIdResumesAtItsStep) {
  const std::vector<std::pair<std::optional<std::string>, Step>> rows{
      {"welcome", Step::WELCOME},
      {"legalAcknowledgment", Step::LEGAL_ACKNOWLEDGMENT},
      {"family", Step::FAMILY},
      {"familyAfterAccount", Step::FAMILY},
      // Pages of the welcome story that earlier versions stored.
      {"howItWorks", Step::WELCOME},
      {"privateByDefault", Step::WELCOME},
      {"youAreInControl", Step::WELCOME},
      {"modelDownload", Step::WELCOME},
      {"accountPrompt", Step::WELCOME},
      // Never DISMISS, and nothing but an exact match.
      {"dismiss", Step::WELCOME},
      {std::nullopt, Step::WELCOME},
      {"", Step::WELCOME},
      {"Welcome", Step::WELCOME},
      {"Family", Step::WELCOME},
      {"family ", Step::WELCOME},
      {"legalacknowledgment", Step::WELCOME},
  };
  for (const auto& [id, step] : rows) {
    // Names the row in a failure message. A missing id prints as "(absent)", which keeps it apart
    // from the row whose id is an empty string.
    SCOPED_TRACE(id.value_or("(absent)"));
    EXPECT_EQ(fromPersistedId(id), step);
  }
}

TEST(OnboardingFlow, StepsMoveAlongAndBackInTheHistory) {
  const OnboardingFlowState initial;
  EXPECT_EQ(initial.currentStep, Step::WELCOME);
  EXPECT_EQ(initial.history(), Steps{Step::WELCOME});
  // Kept to show later that going back returns to this same visit instead of making a new one for
  // the same step.
  const std::string welcomeVisit = initial.navigation.visits.at(0).id;

  const OnboardingFlowState family = initial.withStep(Step::LEGAL_ACKNOWLEDGMENT).withStep(Step::FAMILY);
  EXPECT_EQ(family.currentStep, Step::FAMILY);
  EXPECT_EQ(family.history(), (Steps{Step::WELCOME, Step::LEGAL_ACKNOWLEDGMENT, Step::FAMILY}));

  // Moving to a step that is already in the history cuts off what came after it: from WELCOME,
  // LEGAL_ACKNOWLEDGMENT, FAMILY this leaves WELCOME alone.
  const OnboardingFlowState back = family.withStep(Step::WELCOME);
  EXPECT_EQ(back.history(), Steps{Step::WELCOME});
  EXPECT_EQ(back.navigation.visits.at(0).id, welcomeVisit);

  // Each initial state has visits and a revision of its own.
  EXPECT_NE(OnboardingFlowState{}, OnboardingFlowState{});
  // The empty visit list and the revision "r" are set by hand, because two default states differ
  // from each other and could not be matched against a fixed text.
  EXPECT_EQ(platform::toText(OnboardingFlowState{Step::FAMILY, lumar::FlowHistory<Step>{{}, "r"}}),
            "OnboardingFlowState(currentStep=FAMILY, navigation=FlowHistory(visits=[], revision=r))");
}

// The settings service's changes are not used by the construction: a repository that fails
// every call shows that building the coordinator touches nothing.
class UntouchedSettingsRepo final : public services::ISettingsRepo {
 public:
  platform::Flow<model::VorlaSettings> observe() override { throw std::logic_error("observe"); }
  model::VorlaSettings get() override { throw std::logic_error("get"); }
  void acceptLegal(const std::string&, const std::string&, std::int64_t) override { fail(); }
  void completeOnboarding() override { fail(); }
  void setActiveModelVariantId(const std::optional<std::string>&) override { fail(); }
  void setAutomaticToolSelection(bool) override { fail(); }
  void setBatchSize(std::int32_t) override { fail(); }
  void setCurrentLegalVersions(const model::LegalVersions&) override { fail(); }
  void setEnabledToolIds(const platform::OrderedSet<std::string>&) override { fail(); }
  void setFlashAttentionEnabled(bool) override { fail(); }
  void setGpuAccelerationEnabled(bool) override { fail(); }
  void setHasCompletedOnboarding(bool) override { fail(); }
  void setOnboardingStepId(const std::optional<std::string>&) override { fail(); }
  void setResponseStyle(model::ResponseStyle) override { fail(); }
  void setShowInferenceStats(bool) override { fail(); }
  void setSpeculativeDecodingEnabled(bool) override { fail(); }
  void setThinkingEnabled(bool) override { fail(); }
  void setWebToolsEnabled(bool) override { fail(); }

 private:
  [[noreturn]] static void fail() { throw std::logic_error("the construction changed a setting"); }
};

TEST(OnboardingFlow, TheCoordinatorStartsAtTheInitialStateAndRunsNothing) {
  auto scope = platform::Scope::create();
  bool askedAlreadySetUp = false;
  // The callback both records that it was asked and answers true, since the assignment is its
  // return value. The flag is declared before the coordinator and so outlives it.
  OnboardingFlowCoordinator coordinator(std::make_shared<UntouchedSettingsRepo>(), nullptr,
                                        std::make_shared<lumar::NoOpAnalyticsService>(),
                                        services::NoOpLegalRepo::shared(), [&] { return askedAlreadySetUp = true; },
                                        scope);
  const OnboardingFlowState state = coordinator.currentState();
  EXPECT_EQ(state.currentStep, Step::WELCOME);
  EXPECT_EQ(state.history(), Steps{Step::WELCOME});
  // Waits for work the constructor may have launched before the flag is read. Cancelling first
  // could stop such work before it asked, and the check would then pass without proving anything.
  scope.join();
  EXPECT_FALSE(askedAlreadySetUp);
  EXPECT_EQ(OnboardingFlowCoordinator::ALREADY_SET_UP_TIMEOUT, std::chrono::seconds(5));
  EXPECT_EQ(OnboardingFlowCoordinator::ACCEPTANCE_LOOKUP_TIMEOUT, std::chrono::seconds(5));
  scope.cancel();
}

}  // namespace
}  // namespace vorla::flowcoordinator::onboarding_flow_test
