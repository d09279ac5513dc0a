#include "shared/flowcoordinator/onboarding_flow.hpp"

#include <array>

namespace vorla::flowcoordinator {

namespace {

std::int64_t systemNowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

const std::vector<OnboardingFlowStep>& allOnboardingFlowSteps() {
  static const std::vector<OnboardingFlowStep> steps{OnboardingFlowStep::WELCOME,
                                                     OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT,
                                                     OnboardingFlowStep::FAMILY, OnboardingFlowStep::DISMISS};
  return steps;
}

std::string_view persistedId(OnboardingFlowStep step) {
  switch (step) {
    case OnboardingFlowStep::WELCOME:
      return "welcome";
    case OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT:
      return "legalAcknowledgment";
    case OnboardingFlowStep::FAMILY:
      return "family";
    case OnboardingFlowStep::DISMISS:
      return "dismiss";
  }
  return "welcome";
}

OnboardingFlowStep fromPersistedId(const std::optional<std::string>& value) {
  // Pages of the welcome story that earlier versions stored.
  static constexpr std::array<std::string_view, 5> kRetiredWelcomePages{
      "modelDownload", "privateByDefault", "howItWorks", "youAreInControl", "accountPrompt"};
  if (!value) return OnboardingFlowStep::WELCOME;
  for (std::string_view retired : kRetiredWelcomePages) {
    if (*value == retired) return OnboardingFlowStep::WELCOME;
  }
  // The family step reached straight from the account step.
  if (*value == "familyAfterAccount") return OnboardingFlowStep::FAMILY;
  for (OnboardingFlowStep step : allOnboardingFlowSteps()) {
    if (step != OnboardingFlowStep::DISMISS && persistedId(step) == *value) return step;
  }
  return OnboardingFlowStep::WELCOME;
}

OnboardingFlowCoordinator::OnboardingFlowCoordinator(std::shared_ptr<services::ISettingsRepo> settingsRepo,
                                                     NowMillis nowMillis,
                                                     std::shared_ptr<lumar::IAnalyticsService> analytics,
                                                     std::shared_ptr<services::ILegalRepo> legal,
                                                     AlreadySetUp alreadySetUp, platform::Scope scope)
    : FlowCoordinator(OnboardingFlowState{}),
      settingsRepo_(std::move(settingsRepo)),
      nowMillis_(nowMillis ? std::move(nowMillis) : NowMillis(systemNowMillis)),
      analytics_(std::move(analytics)),
      legal_(std::move(legal)),
      alreadySetUp_(std::move(alreadySetUp)),
      scope_(std::move(scope)) {}

}  // namespace vorla::flowcoordinator
