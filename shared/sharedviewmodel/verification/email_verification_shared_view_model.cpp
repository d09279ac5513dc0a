/*
 * Wires a code screen onto one EmailOtpController: the public calls are forwarded to it, and its
 * callbacks come back into the subclass's virtual members. The controller's state stream is handed
 * out as the screen's state. Beside it stands confirmationSeen_, which the completion callback
 * waits on before the next step runs; it is lowered at a start, a verify or a reset and raised by
 * confirmationShown. Since the callbacks capture this, the controller must be gone before the
 * subclass's part is destroyed.
 */
#include "shared/sharedviewmodel/verification/email_verification_shared_view_model.hpp"

#include "platform/core/errors.hpp"

namespace vorla::sharedviewmodel {

namespace {

lumar::EmailOtpMessages codeScreenMessages() {
  lumar::EmailOtpMessages messages;
  messages.invalidCode = std::string(EmailVerificationSharedViewModel::INVALID_CODE);
  messages.verificationFailed = std::string(EmailVerificationSharedViewModel::VERIFICATION_FAILED);
  messages.resendFailed = std::string(EmailVerificationSharedViewModel::RESEND_FAILED);
  messages.completionFailed = std::string(EmailVerificationSharedViewModel::COMPLETION_FAILED);
  return messages;
}

// The backend calls return their failure, while the controller's callbacks signal one by throwing.
// The exception is rethrown as it is, so errorMessage can still read its message.
void throwOnFailure(const VerificationOutcome& outcome) {
  if (auto failure = outcome.exceptionOrNull()) std::rethrow_exception(failure);
}

}  // namespace

// Initialization follows the order of declaration: viewModelScope_ is ready when the controller
// takes it as parent, and uiState_ comes last because it reads the controller.
EmailVerificationSharedViewModel::EmailVerificationSharedViewModel(
    std::string featureName, std::string_view screenClass, std::shared_ptr<lumar::IAnalyticsService> analytics,
    platform::Scope viewModelScope)
    : FlowSharedViewModel(std::move(featureName), std::move(analytics), screenClass),
      viewModelScope_(std::move(viewModelScope)),
      controller_(std::make_unique<lumar::EmailOtpController>(lumar::EmailOtpController::Collaborators{
          .parent = viewModelScope_,
          .verifyCode = [this](const std::string& email, const std::string& code) {
            throwOnFailure(verifyCode(email, code));
          },
          .resendCode = [this](const std::string& email) { throwOnFailure(resendCode(email)); },
          .onCompleted =
              [this](const std::shared_ptr<const lumar::EmailOtpAttempt>& attempt) {
                // The screen's confirmation, or the hold running out (which is no failure).
                platform::withTimeoutOrNull(CONFIRMATION_HOLD,
                                            [&] { confirmationSeen_.waitUntil([](bool seen) { return seen; }); });
                // Reached whichever way the wait ends, so a screen that never reports its
                // confirmation delays the next step by about 1500 ms and doesn't block it.
                onVerificationCompleted(attempt->email());
              },
          .isActive = [this] { return isVerificationActive(); },
          .config = lumar::EmailOtpConfig(CODE_LENGTH, RESEND_COOLDOWN_SECONDS, RESEND_SUCCESS_MILLIS),
          .messages = codeScreenMessages(),
          // No `normalizeCode` nor `isCodeValid`: the default digits rule.
          .errorMessage = [](lumar::EmailOtpOperation operation, const std::exception_ptr& failure)
              -> std::optional<std::string> {
            // The failure's own message wins; the fixed sentences below serve a failure that has
            // none.
            if (auto message = platform::messageOf(failure)) return message;
            switch (operation) {
              case lumar::EmailOtpOperation::VERIFY:
                return std::string(VERIFICATION_FAILED);
              case lumar::EmailOtpOperation::RESEND:
                return std::string(RESEND_FAILED);
              case lumar::EmailOtpOperation::COMPLETE:
                return std::string(COMPLETION_FAILED);
            }
            return std::nullopt;
          }})),
      uiState_(controller_->state()) {}

EmailVerificationSharedViewModel::~EmailVerificationSharedViewModel() { closeVerification(); }

// Leaves controller_ null, so the forwarding methods must not be called afterwards. A second call,
// as from the destructor above, does nothing.
void EmailVerificationSharedViewModel::closeVerification() { controller_.reset(); }

void EmailVerificationSharedViewModel::startVerification(const std::string& email,
                                                         const std::optional<std::string>& deepLinkedCode) {
  confirmationSeen_.set(false);
  controller_->start(email, deepLinkedCode);
}

void EmailVerificationSharedViewModel::setCode(const std::string& code) { controller_->setCode(code); }

void EmailVerificationSharedViewModel::verify() {
  // Lowered before the controller runs: a confirmation left from an earlier code would let this
  // one's completion skip its wait.
  confirmationSeen_.set(false);
  controller_->verify();
}

void EmailVerificationSharedViewModel::resend() { controller_->resend(); }

void EmailVerificationSharedViewModel::dismissErrorAndClearCode() { controller_->dismissErrorAndClearCode(); }

void EmailVerificationSharedViewModel::toggleManualEntry() { controller_->showManualEntry(); }

void EmailVerificationSharedViewModel::confirmationShown() { confirmationSeen_.set(true); }

void EmailVerificationSharedViewModel::reset() {
  confirmationSeen_.set(false);
  controller_->reset();
}

}  // namespace vorla::sharedviewmodel
