#pragma once
// The code step of an e-mail sign-in. Follows the login flow: every new visit of the code step
// starts a fresh code entry for the flow's address, a code that came with a sign-in link is
// consumed once and tested at once, and leaving the step resets the verifier. After an
// accepted code the profile is refreshed and the flow moves to the account setup when the
// signed-in account has a preferred name, else to the preferred-name step.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/dispatcher.hpp"
#include "platform/async/subscription.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/sharedviewmodel/verification/email_verification_shared_view_model.hpp"

namespace vorla::sharedviewmodel {

class SignInVerificationSharedViewModel final : public EmailVerificationSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "signInVerification";
  static constexpr std::string_view LOG_TAG = "SignInVerification";
  static constexpr std::string_view REFRESH_FAILED = "Couldn't refresh the account profile after sign in";

  // `scope`: a supervisor on the default pool. `followers`: where the login flow's states are
  // delivered, one at a time (null: the installed main dispatcher in its immediate form).
  SignInVerificationSharedViewModel(std::shared_ptr<account::IAuthRepo> authRepo,
                                    std::shared_ptr<account::IProfileRepo> profileRepo,
                                    std::shared_ptr<flowcoordinator::LoginFlowCoordinator> loginCoordinator,
                                    std::shared_ptr<lumar::IAnalyticsService> analytics, platform::Scope scope,
                                    std::shared_ptr<platform::Dispatcher> followers = nullptr);
  ~SignInVerificationSharedViewModel() override;

  // Back to the e-mail step, the link's code dropped.
  void back();
  // Ends the sign-in as cancelled.
  void cancel();

 protected:
  bool isVerificationActive() override;
  void onVerificationCompleted(const std::string& email) override;
  VerificationOutcome resendCode(const std::string& email) override;
  VerificationOutcome verifyCode(const std::string& email, const std::string& code) override;

 private:
  void onLoginState(const flowcoordinator::LoginFlowState& state);

  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<account::IProfileRepo> profileRepo_;
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login_;
  // Touched by the follower only, whose deliveries never overlap.
  std::optional<std::string> lastVisitId_;
  platform::Subscription loginFollower_;
};

}  // namespace vorla::sharedviewmodel
