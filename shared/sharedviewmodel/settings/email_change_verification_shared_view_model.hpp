#pragma once
// The code step of the e-mail change: the code mailed to the new address is entered, or
// tested at once when it came with a change link. Follows the settings flow: on its
// verification step the code entry runs for the pending address; anywhere else the verifier
// is reset. An accepted code returns to the main settings page with a toast, unless the flow
// moved on meanwhile.

#include <memory>
#include <string>
#include <string_view>

#include "platform/async/dispatcher.hpp"
#include "platform/async/subscription.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/verification/email_verification_shared_view_model.hpp"

namespace vorla::sharedviewmodel {

class EmailChangeVerificationSharedViewModel final : public EmailVerificationSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "emailChangeVerification";
  static constexpr std::string_view UPDATED_TOAST = "Email updated";
  static constexpr std::string_view UPDATED_ICON = "check_circle";

  // `scope`: a supervisor on the default pool. `followers`: where the settings flow's states
  // are delivered, one at a time (null: the installed main dispatcher in its immediate form).
  // `toasts` null: the process's toast manager.
  EmailChangeVerificationSharedViewModel(std::shared_ptr<account::IAuthRepo> authRepo,
                                         std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settingsCoordinator,
                                         std::shared_ptr<lumar::IAnalyticsService> analytics, platform::Scope scope,
                                         std::shared_ptr<platform::Dispatcher> followers = nullptr,
                                         model::ToastManager* toasts = nullptr);
  ~EmailChangeVerificationSharedViewModel() override;

  // Back to the form; the pending address stays in the flow.
  void cancel();

 protected:
  bool isVerificationActive() override;
  void onVerificationCompleted(const std::string& email) override;
  VerificationOutcome resendCode(const std::string& email) override;
  VerificationOutcome verifyCode(const std::string& email, const std::string& code) override;

 private:
  void onSettingsState(const flowcoordinator::SettingsFlowState& state);

  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings_;
  model::ToastManager& toasts_;
  platform::Subscription settingsFollower_;
};

}  // namespace vorla::sharedviewmodel
