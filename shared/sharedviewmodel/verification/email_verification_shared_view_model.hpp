#pragma once
// The code screen shared by the two view models that take a six-digit code mailed by the
// backend (sign-in and e-mail change): the typed code, verify and resend, the countdown, the
// banner after a resend, the error line and the verified confirmation, over one e-mail code
// controller. A subclass tests and resends codes against the backend, tells whether its flow
// is on the code step, and runs what follows an accepted code.
//
// The controller's jobs (backend calls, the countdown, the banner, the wait for the
// confirmation) run in a child of the view model's scope, which is a worker pool: nothing
// here blocks the main thread.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/result.hpp"
#include "shared/lumar/auth/email_otp_controller.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"

namespace vorla::sharedviewmodel {

// A backend call's outcome: success without a value, or the failure (whose message, when it
// has one, is the sentence the error line shows).
using VerificationOutcome = platform::Result<std::monostate>;

class EmailVerificationSharedViewModel : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::int32_t CODE_LENGTH = 6;
  static constexpr std::int32_t RESEND_COOLDOWN_SECONDS = 60;
  static constexpr std::int64_t RESEND_SUCCESS_MILLIS = 3000;
  static constexpr std::chrono::milliseconds CONFIRMATION_HOLD{1500};

  static constexpr std::string_view INVALID_CODE = "Enter the 6-digit code from your email.";
  static constexpr std::string_view VERIFICATION_FAILED = "That code couldn't be verified.";
  static constexpr std::string_view RESEND_FAILED = "We couldn't resend the code.";
  static constexpr std::string_view COMPLETION_FAILED =
      "Your code was verified, but the next step couldn't be completed.";

  ~EmailVerificationSharedViewModel() override;

  // Holds the address and the typed code: never log it.
  platform::StateStream<lumar::EmailOtpState> uiState() const { return uiState_; }
  const platform::Scope& viewModelScope() const { return viewModelScope_; }

  // Clears the confirmation flag, then starts the controller (IllegalArgumentError for a
  // blank address).
  void startVerification(const std::string& email, const std::optional<std::string>& deepLinkedCode = std::nullopt);
  void setCode(const std::string& code);
  void verify();
  void resend();
  void dismissErrorAndClearCode();
  // Shows the code fields; never hides them.
  void toggleManualEntry();
  // The screen has shown the verified confirmation: the next step may run.
  void confirmationShown();
  void reset() override;

 protected:
  // `screenClass`: the concrete class's name, which the base cannot see.
  EmailVerificationSharedViewModel(std::string featureName, std::string_view screenClass,
                                   std::shared_ptr<lumar::IAnalyticsService> analytics, platform::Scope viewModelScope);

  // True while the subclass's flow is on its code step.
  virtual bool isVerificationActive() = 0;
  // Runs on a worker after the confirmation wait; may block and throw.
  virtual void onVerificationCompleted(const std::string& email) = 0;
  virtual VerificationOutcome resendCode(const std::string& email) = 0;
  virtual VerificationOutcome verifyCode(const std::string& email, const std::string& code) = 0;

  // Stops the controller and waits for its jobs, which call the members above. Every
  // subclass calls it first in its destructor.
  void closeVerification();

 private:
  platform::Scope viewModelScope_;
  platform::MutableStateStream<bool> confirmationSeen_{false};
  std::unique_ptr<lumar::EmailOtpController> controller_;
  platform::StateStream<lumar::EmailOtpState> uiState_;
};

}  // namespace vorla::sharedviewmodel
