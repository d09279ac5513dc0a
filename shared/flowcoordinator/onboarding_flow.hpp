#pragma once
// The first-run onboarding: its steps with the ids stored in the settings, the mapping of a
// stored id back to a step (ids of retired pages included), the onboarding state, and what
// the onboarding coordinator is built from.

#include <boost/describe.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/values.hpp"
#include "shared/lumar/flowcoordinator/flow_coordinator.hpp"
#include "shared/lumar/flowcoordinator/flow_history.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/services/legal_repo.hpp"
#include "shared/model/vorla_settings.hpp"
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
// give WELCOME, "familyAfterAccount" (FAMILY reached straight from the account step) FAMILY;
// absent, unknown and "dismiss" give WELCOME, never DISMISS. Never fails.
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

// What the backend knows about the signed-in account: its acceptance of the current legal
// versions (none when it has none or the look-up failed) and whether it is already fully set up.
struct AccountElsewhere {
  std::optional<model::LegalAcceptance> acceptance;
  bool isSetUp = false;

  bool operator==(const AccountElsewhere&) const = default;
};
BOOST_DESCRIBE_STRUCT(AccountElsewhere, (), (acceptance, isSetUp))

// The step's name in analytics: its stored id in snake case ("legal_acknowledgment").
std::string analyticsName(OnboardingFlowStep step);

// The step events of onboarding. DISMISS is never reported: it is the end of the flow, not a
// screen.
class OnboardingStepAnalytics {
 public:
  explicit OnboardingStepAnalytics(std::shared_ptr<lumar::IAnalyticsService> analytics)
      : analytics_(std::move(analytics)) {}

  // "onboarding_step_viewed" {"step"}.
  void viewed(OnboardingFlowStep step) const;
  // "onboarding_step_completed" {"step", "action"}.
  void completed(OnboardingFlowStep step, const std::string& action) const;

 private:
  std::shared_ptr<lumar::IAnalyticsService> analytics_;
};

// Blocks; whether the signed-in account is already fully set up.
using AlreadySetUpCheck = std::function<bool()>;

// True only when the check answered true within its limit; a time-out or a failure is "not set
// up". Cancellation of the caller passes.
bool isAlreadySetUp(const AlreadySetUpCheck& alreadySetUp);

// The backend's record of the account accepting the snapshot's current versions; none without
// a signed-in account (nothing is asked), after a time-out or a failure. Cancellation passes.
std::optional<model::LegalAcceptance> findCurrentAcceptance(services::ILegalRepo& legal,
                                                            const model::VorlaSettings& settings,
                                                            bool hasAuthenticatedAccount);

// The acceptance, and, only when there is one, whether the account is set up.
AccountElsewhere lookUpAccountElsewhere(services::ILegalRepo& legal, const AlreadySetUpCheck& alreadySetUp,
                                        const model::VorlaSettings& settings, bool hasAuthenticatedAccount);

// Moves the user through onboarding and stores the step reached in the settings, so that
// onboarding resumes where it was left; reports each step to analytics and skips the steps an
// account set up elsewhere has done already.
//
// Locks: accountMutex_ (one run of the step after the account at a time), then stepMutex_ (every
// step change but resume), never the other way round. Neither is re-entrant. The slow look-ups
// after the account step run with stepMutex_ free; before acting, the run checks again under it
// that the flow is still at WELCOME and has not left it meanwhile (welcomeGeneration).
class OnboardingFlowCoordinator : public lumar::FlowCoordinator<OnboardingFlowState, OnboardingFlowStep> {
 public:
  using AlreadySetUp = AlreadySetUpCheck;
  using NowMillis = std::function<std::int64_t()>;

  // The already-set-up check and the look-up of the account's current legal acceptance each
  // get this long; past it they answer nothing.
  static constexpr std::chrono::milliseconds ALREADY_SET_UP_TIMEOUT{5'000};
  static constexpr std::chrono::milliseconds ACCEPTANCE_LOOKUP_TIMEOUT{5'000};

  // Stores its inputs and starts at the initial state; starts no work. A null clock reads the
  // system's wall clock. `scope` runs the operations that return at once; its owner joins it
  // before the coordinator goes.
  OnboardingFlowCoordinator(std::shared_ptr<services::ISettingsRepo> settingsRepo, NowMillis nowMillis,
                            std::shared_ptr<lumar::IAnalyticsService> analytics,
                            std::shared_ptr<services::ILegalRepo> legal, AlreadySetUp alreadySetUp,
                            platform::Scope scope);

  // Blocks (settings read). The stored step with its history rebuilt; reported as viewed.
  void resume();
  // Blocks (up to the two look-ups' limits); never on the main thread. After the account step,
  // only at WELCOME: to DISMISS when the account is set up, to FAMILY when the current legal
  // documents were accepted here or on the backend, else to LEGAL_ACKNOWLEDGMENT. Settings
  // failures reach the caller.
  void continueAfterAccount(bool hasAuthenticatedAccount);
  // Blocks; never on the main thread. Marks onboarding complete and moves to DISMISS, whatever
  // the step; no step event.
  void completeOnboarding();

  // Return at once; the work runs on the scope and does nothing once the history changed.
  // At LEGAL_ACKNOWLEDGMENT: records the current versions at the clock's time, to FAMILY.
  void onLegalAcknowledged();
  // At FAMILY: onboarding complete, to DISMISS.
  void onFamilyCompleted();
  // Back to the previous visit, if any.
  void onBack();
  // Back to the latest earlier visit of `step`, if any.
  void onBackTo(OnboardingFlowStep step);
  // Back to an earlier visit; an unknown id or the current visit's does nothing. The started job.
  std::shared_ptr<platform::Job> popTo(const std::string& visitId);

  // How often the flow has left WELCOME.
  std::int64_t welcomeGeneration() const { return welcomeGeneration_.load(); }

 private:
  // Counts a departure from WELCOME; called just before each move away from it.
  void noteLeavingWelcome(OnboardingFlowStep next);
  // The rest are called with stepMutex_ held.
  void finishSetUpAccount();
  void completeAccountStep(const std::optional<model::LegalAcceptance>& acceptance, bool isSetUp);
  void completeAccountStep(OnboardingFlowStep next);
  void persistAndMove(OnboardingFlowStep step);
  void popToLocked(const std::string& visitId, const std::string& revision);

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
  std::atomic<std::int64_t> welcomeGeneration_{0};
  OnboardingStepAnalytics stepAnalytics_;
};

}  // namespace vorla::flowcoordinator
