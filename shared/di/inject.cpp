#include "shared/di/inject.hpp"

#include "platform/di/container.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/email_auth_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/preferred_name_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/sign_in_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/email_change_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_pin_host.hpp"

namespace vorla::di {
namespace {

template <class T>
std::shared_ptr<T> resolveGlobal() {
  return platform::Container::global().get<T>();
}

}  // namespace

Inject::Inject()
    : loginFlowCoordinator_(&resolveGlobal<flowcoordinator::LoginFlowCoordinator>),
      onboardingFlowCoordinator_(&resolveGlobal<flowcoordinator::OnboardingFlowCoordinator>),
      accountSetupSharedViewModel_(&resolveGlobal<sharedviewmodel::AccountSetupSharedViewModel>),
      emailAuthSharedViewModel_(&resolveGlobal<sharedviewmodel::EmailAuthSharedViewModel>),
      signInVerificationSharedViewModel_(&resolveGlobal<sharedviewmodel::SignInVerificationSharedViewModel>),
      preferredNameSharedViewModel_(&resolveGlobal<sharedviewmodel::PreferredNameSharedViewModel>),
      emailChangeVerificationSharedViewModel_(&resolveGlobal<sharedviewmodel::EmailChangeVerificationSharedViewModel>),
      familyHostRepo_(&resolveGlobal<family::IFamilyHostRepo>),
      pinSetupSharedViewModel_(&resolveGlobal<sharedviewmodel::PinSetupSharedViewModel>),
      settingsPinHost_(&resolveGlobal<sharedviewmodel::SettingsPinHost>) {}

}  // namespace vorla::di
