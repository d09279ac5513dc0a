#include "app/signin/email_verification_view_model.hpp"

#include <QVariant>

#include <algorithm>

#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/localized_plural.hpp"
#include "platform/qt/main_thread_guard.hpp"

#include "shared/sharedviewmodel/auth/sign_in_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/email_change_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/verification/email_verification_shared_view_model.hpp"

namespace vorla::app {

QString resendLabelFor(std::int32_t resendSeconds) {
  if (resendSeconds < 1) return QStringLiteral("Resend email");
  return QStringLiteral("Resend email (%1s)").arg(resendSeconds);
}

QString resendWaitFor(std::int32_t seconds) {
  if (seconds < 1) return {};
  const long long minutes = (static_cast<long long>(seconds) + 59) / 60;
  return platform::localizedPlural("Available again within ^[%lld minute](inflect: true)", minutes,
                                   {.one = QStringLiteral("Available again within a minute"),
                                    .other = QStringLiteral("Available again within %lld minutes")});
}

EmailVerificationViewModel::EmailVerificationViewModel(lumar::EmailOtpState initial, QString navigationTitle,
                                                       QObject* parent, std::shared_ptr<platform::TimerClock> clock)
    : ViewModel(parent),
      uiState_(std::move(initial)),
      // A started code entry always has its address; a reset one is blank.
      visit_(
          uiState_, [](const lumar::EmailOtpState& state) { return !state.email.empty(); },
          [](const lumar::EmailOtpState& shown, lumar::EmailOtpState& blank) {
            blank.email = shown.email;
            blank.code = shown.code;
            blank.isVerified = shown.isVerified;
            blank.resendSeconds = shown.resendSeconds;
            blank.showManualEntry = shown.showManualEntry;
            blank.showResendSuccess = shown.showResendSuccess;
          }),
      navigationTitle_(std::move(navigationTitle)),
      clock_(clock ? std::move(clock) : platform::systemTimerClock()) {
  followResend();
  followCountdown();
}

EmailVerificationViewModel::~EmailVerificationViewModel() {
  end();
  if (resendWait_) {
    *resendWait_ = false;
    clock_->cancelTimer(resendTimer_);
  }
}

void EmailVerificationViewModel::deliver(const lumar::EmailOtpState& state) {
  const bool succeeded = feedbackSucceeded();
  uiState_ = visit_.next(uiState_, state);
  followResend();
  followCountdown();
  Q_EMIT uiStateChanged();
  if (state.errorMessage) setShownError(state.errorMessage);
  if (succeeded != feedbackSucceeded()) Q_EMIT feedbackChanged();
}

void EmailVerificationViewModel::followResend() {
  if (!uiState_.isResending) {
    stopResendWait();
    return;
  }
  if (resendWait_ || resendShowsWork_) return;
  auto waiting = std::make_shared<bool>(true);
  resendWait_ = waiting;
  // The timer only posts; the flag is read and written on the main thread alone, and the
  // destructor drops it before the view model goes.
  resendTimer_ = clock_->schedule(clock_->now() + kResendWorkShownAfter, [this, waiting] {
    platform::Dispatchers::main()->dispatch([this, waiting] {
      if (!*waiting) return;
      platform::runGuarded([&] {
        resendWait_.reset();
        resendShowsWork_ = true;
        Q_EMIT resendWorkChanged();
      });
    });
  });
}

void EmailVerificationViewModel::followCountdown() {
  const std::int32_t seconds = std::max(uiState_.resendSeconds, 0);
  if (seconds == 0 || seconds > countdownFrom_) countdownFrom_ = seconds;
  QString wait = resendWaitFor(countdownFrom_);
  if (wait == waitDescription_) return;
  waitDescription_ = std::move(wait);
  Q_EMIT resendWaitChanged();
}

void EmailVerificationViewModel::stopResendWait() {
  if (resendWait_) {
    *resendWait_ = false;
    clock_->cancelTimer(resendTimer_);
    resendWait_.reset();
  }
  if (!resendShowsWork_) return;
  resendShowsWork_ = false;
  Q_EMIT resendWorkChanged();
}

void EmailVerificationViewModel::setShownError(std::optional<std::string> error) {
  const bool succeeded = feedbackSucceeded();
  if (shownError_ != error) {
    shownError_ = std::move(error);
    Q_EMIT shownErrorChanged();
  }
  if (succeeded != feedbackSucceeded()) Q_EMIT feedbackChanged();
}

QVariant EmailVerificationViewModel::qmlShownError() const {
  return shownError_ ? QVariant(QString::fromStdString(*shownError_)) : QVariant();
}

void EmailVerificationViewModel::writeCode(const QString& text) {
  fromQml([&] {
    if (!text.isEmpty()) setShownError(std::nullopt);
    setCode(text.toStdString());
  });
}

void EmailVerificationViewModel::verifyCode() {
  fromQml([&] { verify(); });
}
void EmailVerificationViewModel::resendCode() {
  fromQml([&] { resend(); });
}
void EmailVerificationViewModel::enterCodeManually() {
  fromQml([&] { toggleManualEntry(); });
}
void EmailVerificationViewModel::successShown() {
  fromQml([&] { confirmationShown(); });
}

namespace detail {

SharedEmailVerificationViewModel::SharedEmailVerificationViewModel(
    std::shared_ptr<sharedviewmodel::EmailVerificationSharedViewModel> shared, QString navigationTitle,
    QObject* parent)
    : EmailVerificationViewModel(shared->uiState().value(), std::move(navigationTitle), parent),
      shared_(std::move(shared)) {
  // The observation holds the view model through the bridge, which ends it before the view
  // model goes.
  follow(shared_->uiState(), [this](const lumar::EmailOtpState& state) {
    deliver(state);
    if (state.showResendSuccess) resendAsked_ = false;
    if (!state.errorMessage) return;
    // A failed resend (the network gone) is no verdict on the digits typed: its error is kept
    // on screen and dropped from the verifier, the digits stay. A failed check empties them.
    if (resendAsked_) {
      // Dropped once the resend has ended: the verifier takes nothing while it runs.
      if (state.isResending) return;
      resendAsked_ = false;
      shared_->setCode(state.code);
      return;
    }
    shared_->dismissErrorAndClearCode();
  });
}

SharedEmailVerificationViewModel::~SharedEmailVerificationViewModel() { end(); }

std::string SharedEmailVerificationViewModel::code() const {
  // The verifier's code as it is now while its code entry runs (an address given); once the
  // verifier lets the visit go (the step left: reset, no address), the code the screen showed.
  const lumar::EmailOtpState now = shared_->uiState().value();
  return shownCode_.read(!now.email.empty(), now.code);
}
void SharedEmailVerificationViewModel::setCode(const std::string& code) { shared_->setCode(code); }
void SharedEmailVerificationViewModel::verify() { shared_->verify(); }
void SharedEmailVerificationViewModel::resend() {
  // Known here as it begins, whichever of the verifier's states reach the screen: a quick
  // failure may come before the screen has seen the resend running (or even before this call
  // returns, so whether it begins is read from the state it begins from).
  const lumar::EmailOtpState from = shared_->uiState().value();
  const bool begins = !from.email.empty() && !from.isVerifying && !from.isResending && !from.isVerified &&
                      from.resendSeconds <= 0;
  shared_->resend();
  if (!begins) return;
  resendAsked_ = true;
  // A new attempt: the error kept from the last one goes, so that its own failure shows, and
  // is told, again (the same sentence twice was told once).
  setShownError(std::nullopt);
}
void SharedEmailVerificationViewModel::toggleManualEntry() { shared_->toggleManualEntry(); }
void SharedEmailVerificationViewModel::confirmationShown() { shared_->confirmationShown(); }

}  // namespace detail

EmailVerificationSignInViewModel::EmailVerificationSignInViewModel(
    std::shared_ptr<sharedviewmodel::SignInVerificationSharedViewModel> sharedViewModel, QObject* parent)
    : SharedEmailVerificationViewModel(std::move(sharedViewModel), QStringLiteral("Verify"), parent) {}

EmailVerificationEmailChangeViewModel::EmailVerificationEmailChangeViewModel(
    std::shared_ptr<sharedviewmodel::EmailChangeVerificationSharedViewModel> sharedViewModel, QObject* parent)
    : SharedEmailVerificationViewModel(std::move(sharedViewModel), QStringLiteral("Verify Email"), parent) {}

}  // namespace vorla::app
