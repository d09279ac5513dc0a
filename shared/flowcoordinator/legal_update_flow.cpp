#include "shared/flowcoordinator/legal_update_flow.hpp"

#include "platform/core/errors.hpp"
#include "shared/flowcoordinator/system_clock.hpp"
#include "shared/model/web_site.hpp"
#include "shared/services/legal_services.hpp"

namespace vorla::flowcoordinator {

const std::string OnboardingLegalConfig::TERMS_URL = model::webSiteUrl("/terms");
const std::string OnboardingLegalConfig::PRIVACY_POLICY_URL = model::webSiteUrl("/privacy");
const std::string OnboardingLegalConfig::LEGAL_VERSIONS_URL = services::kLegalVersionsUrl;

model::LegalVersions currentLegalVersions(const model::VorlaSettings& settings) {
  if (settings.currentPrivacyPolicyVersion && settings.currentTermsVersion) {
    return {*settings.currentPrivacyPolicyVersion, *settings.currentTermsVersion};
  }
  return {std::string(OnboardingLegalConfig::PRIVACY_POLICY_VERSION),
          std::string(OnboardingLegalConfig::TERMS_VERSION)};
}

bool hasAcceptedCurrentLegalDocuments(const model::VorlaSettings& settings) {
  const model::LegalVersions current = currentLegalVersions(settings);
  return settings.acceptedPrivacyPolicyVersion == current.privacyPolicyVersion &&
         settings.acceptedTermsVersion == current.termsVersion;
}

LegalUpdateFlowCoordinator::LegalUpdateFlowCoordinator(std::shared_ptr<services::ISettingsRepo> settingsRepo,
                                                       NowMillis nowMillis, model::ToastManager* toasts)
    : FlowCoordinator(LegalUpdateFlowState{}),
      settingsRepo_(std::move(settingsRepo)),
      nowMillis_(nowMillis ? std::move(nowMillis) : NowMillis(systemNowMillis)),
      toasts_(toasts ? *toasts : model::ToastManager::shared()) {}

void LegalUpdateFlowCoordinator::accept() {
  // Taken on the caller's thread, so a second press while one acceptance runs is dropped at
  // once rather than queued behind it.
  if (!acceptMutex_.tryLock()) return;
  // Atomic start: the body runs even in a scope already closed, so the task alone releases
  // the lock, on every way out.
  scope_.scope().launch(
      [this] {
        bool saved = false;
        {
          platform::Mutex::Held held(acceptMutex_);
          saved = runAcceptance();
        }
        // Shown once the lock is free: a press prompted by the toast is never dropped.
        if (!saved) toasts_.showToast(std::string(SAVE_FAILED_MESSAGE), std::string(SAVE_FAILED_ICON));
      },
      platform::Start::Atomic);
}

bool LegalUpdateFlowCoordinator::runAcceptance() {
  try {
    platform::ensureActive();
    const model::LegalVersions versions = currentLegalVersions(settingsRepo_->get());
    const std::int64_t acceptedAt = nowMillis_();
    settingsRepo_->acceptLegal(versions.privacyPolicyVersion, versions.termsVersion, acceptedAt);
    updateState([](const LegalUpdateFlowState& state) {
      return state.currentStep == LegalUpdateFlowStep::REVIEW ? state.withStep(LegalUpdateFlowStep::DISMISS) : state;
    });
    return true;
  } catch (...) {
    platform::rethrowIfCancelled();
    return false;
  }
}

}  // namespace vorla::flowcoordinator
