#pragma once
// Which legal versions the app currently requires, whether the user has accepted them, and the
// small flow of the re-acceptance screen that records a new acceptance.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "platform/async/mutex.hpp"
#include "platform/core/values.hpp"
#include "shared/lumar/flowcoordinator/flow_coordinator.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/services/settings_repo.hpp"

namespace vorla::flowcoordinator {

// The legal documents of onboarding: the compiled-in fallback versions and the addresses of
// the two documents (on the product's web site) and of the list of current versions.
struct OnboardingLegalConfig {
  static constexpr std::string_view PRIVACY_POLICY_VERSION = "privacy-hosted-2026-11-04";
  static constexpr std::string_view TERMS_VERSION = "terms-hosted-2026-11-04";
  static const std::string TERMS_URL;           // the site's "/terms"
  static const std::string PRIVACY_POLICY_URL;  // the site's "/privacy"
  static const std::string LEGAL_VERSIONS_URL;
};

// The snapshot's current versions when both are present, else both fallbacks (a present
// version is never paired with a fallback).
model::LegalVersions currentLegalVersions(const model::VorlaSettings& settings);

// Both accepted versions present and equal, text for text, to the current versions.
bool hasAcceptedCurrentLegalDocuments(const model::VorlaSettings& settings);

enum class LegalUpdateFlowStep {
  REVIEW,   // the re-acceptance screen is up
  DISMISS,  // the acceptance is recorded; the screen closes
};
BOOST_DESCRIBE_ENUM(LegalUpdateFlowStep, REVIEW, DISMISS)

struct LegalUpdateFlowState {
  LegalUpdateFlowStep currentStep = LegalUpdateFlowStep::REVIEW;

  LegalUpdateFlowState withStep(LegalUpdateFlowStep step) const { return {step}; }
  bool operator==(const LegalUpdateFlowState&) const = default;
};
BOOST_DESCRIBE_STRUCT(LegalUpdateFlowState, (), (currentStep))

class LegalUpdateFlowCoordinator : public lumar::FlowCoordinator<LegalUpdateFlowState, LegalUpdateFlowStep> {
 public:
  using NowMillis = std::function<std::int64_t()>;

  static constexpr std::string_view SAVE_FAILED_MESSAGE = "Couldn’t save your acceptance. Try again.";
  static constexpr std::string_view SAVE_FAILED_ICON = "alert_triangle";

  // Starts at REVIEW. A null clock reads the system's wall clock; failures are shown through
  // `toasts` (the process's manager unless given).
  LegalUpdateFlowCoordinator(std::shared_ptr<services::ISettingsRepo> settingsRepo, NowMillis nowMillis,
                             model::ToastManager* toasts = nullptr);
  // Cancels a running acceptance and waits for it to stop.
  ~LegalUpdateFlowCoordinator() override = default;

  // Back to REVIEW, whatever the step.
  void present() { setCurrentState(LegalUpdateFlowState{LegalUpdateFlowStep::REVIEW}); }

  // Records the acceptance of the current versions in the background and returns at once. A
  // press while an acceptance runs is dropped. Success moves REVIEW to DISMISS; a failure shows
  // a toast and leaves the step, so the user can press again.
  void accept();

 private:
  // Reads, records and closes the review; false after a failure other than a cancellation.
  bool runAcceptance();

  std::shared_ptr<services::ISettingsRepo> settingsRepo_;
  NowMillis nowMillis_;
  model::ToastManager& toasts_;
  // Admits one acceptance at a time; never waited for.
  platform::Mutex acceptMutex_;
  // Declared last: destroyed (cancelled and joined) first, while the task can still use the rest.
  lumar::OwnedCoroutineScope scope_;
};

}  // namespace vorla::flowcoordinator
