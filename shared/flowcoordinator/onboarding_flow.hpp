#pragma once
// The first-run onboarding: its steps with the ids stored in the settings, the mapping of a
// stored id back to a step (ids of retired pages included), the onboarding state, and what
// the onboarding coordinator is built from.

#include <boost/describe.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/values.hpp"
#include "shared/lumar/flowcoordinator/flow_coordinator.hpp"
#include "shared/lumar/flowcoordinator/flow_history.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/services/legal_repo.hpp"
#include "shared/services/settings_repo.hpp"

namespace vorla::flowcoordinator {

// The analytics screen names of onboarding are made from these names.
enum class OnboardingFlowStep { WELCOME, LEGAL_ACKNOWLEDGMENT, FAMILY, DISMISS };
BOOST_DESCRIBE_ENUM(OnboardingFlowStep, WELCOME, LEGAL_ACKNOWLEDGMENT, FAMILY, DISMISS)
// In declaration order.
const std::vector<OnboardingFlowStep>& allOnboardingFlowSteps();

// The text stored as the settings' onboarding step id: "welcome", "legalAcknowledgment",
// "family", "dismiss".
std::string_view persistedId(OnboardingFlowStep step);

// The step a stored id resumes at (exact, case-sensitive match). Ids of retired story pages
// give WELCOME, the retired "familyAfterAccount" FAMILY; absent, unknown and "dismiss" give
// WELCOME, never DISMISS. Never fails.
OnboardingFlowStep fromPersistedId(const std::optional<std::string>& value);

struct OnboardingFlowState {
  OnboardingFlowStep currentStep = OnboardingFlowStep::WELCOME;
  // The sheet's screens; a default state has one fresh WELCOME visit.
  lumar::FlowHistory<OnboardingFlowStep> navigation = lumar::FlowHistory<OnboardingFlowStep>::restore({currentStep});

  std::vector<OnboardingFlowStep> history() const { return navigation.steps(); }
  // At `step`, the history moved there (back to its latest visit, or a new visit appended).
  OnboardingFlowState withStep(OnboardingFlowStep step) const { return {step, navigation.moveTo(step)}; }

  bool operator==(const OnboardingFlowState&) const = default;
};
BOOST_DESCRIBE_STRUCT(OnboardingFlowState, (), (currentStep, navigation))

// Moves the user through onboarding and stores the step reached in the settings, so that
// onboarding resumes where it was left.
class OnboardingFlowCoordinator : public lumar::FlowCoordinator<OnboardingFlowState, OnboardingFlowStep> {
 public:
  // Blocks; whether the signed-in account is already fully set up.
  using AlreadySetUp = std::function<bool()>;
  using NowMillis = std::function<std::int64_t()>;

  // The already-set-up check and the look-up of the account's current legal acceptance each
  // get this long; past it they answer nothing.
  static constexpr std::chrono::milliseconds ALREADY_SET_UP_TIMEOUT{5'000};
  static constexpr std::chrono::milliseconds ACCEPTANCE_LOOKUP_TIMEOUT{5'000};

  // Stores its inputs and starts at the initial state; starts no work. A null clock reads the
  // system's wall clock.
  OnboardingFlowCoordinator(std::shared_ptr<services::ISettingsRepo> settingsRepo, NowMillis nowMillis,
                            std::shared_ptr<lumar::IAnalyticsService> analytics,
                            std::shared_ptr<services::ILegalRepo> legal, AlreadySetUp alreadySetUp,
                            platform::Scope scope);

 private:
  std::shared_ptr<services::ISettingsRepo> settingsRepo_;
  NowMillis nowMillis_;
  std::shared_ptr<lumar::IAnalyticsService> analytics_;
  std::shared_ptr<services::ILegalRepo> legal_;
  AlreadySetUp alreadySetUp_;
  platform::Scope scope_;
  // Serialises step changes.
  platform::Mutex stepMutex_;
  // Serialises runs of the step after the account; taken before stepMutex_, never inside it.
  platform::Mutex accountMutex_;
};

}  // namespace vorla::flowcoordinator
