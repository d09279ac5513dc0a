/*
 * Drives the e-mail sign-in screen from two shared streams, the sign-in state and the login flow's
 * current step, both observed between appear() and disappear(). Edits and button presses go
 * straight to the shared view model, and their effect returns through deliver(). The field gains
 * focus after a delay on appearing, after a delay when the screen comes to the front, or at once
 * when an error is cleared.
 */
#include "app/signin/email_auth_view_model.hpp"

#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/login_flow.hpp"

namespace vorla::app {

using flowcoordinator::LoginFlowState;
using flowcoordinator::LoginFlowStep;
using sharedviewmodel::EmailAuthUiState;

QString emailAuthSubtitle(const EmailAuthUiState& state) {
  // A saved invitation wins if both flags are set.
  if (state.invited) return QStringLiteral("Your invite is saved. Sign in with the email it was sent to.");
  if (state.invalidInvite) return QStringLiteral("That invite link isn’t complete. Ask for a new one.");
  return QStringLiteral("We’ll send you a secure link to sign in");
}

bool errorClearingFocuses(const std::optional<std::string>& before, const std::optional<std::string>& after) {
  // "Bad" to none gives true; none to "Bad" and "Bad" to "Worse" both give false.
  return before.has_value() && !after.has_value();
}

EmailAuthViewModel::EmailAuthViewModel(QObject* parent)
    : EmailAuthViewModel(di::Inject().emailAuthSharedViewModel(), di::Inject().loginFlowCoordinator(), nullptr,
                         parent) {}

// Members are initialised in the order the class declares them. uiState_ must stay ahead of
// sharedViewModel_, because it reads through the parameter that is then moved from, and clock_
// must stay ahead of appearFocus_, which uses it.
EmailAuthViewModel::EmailAuthViewModel(std::shared_ptr<sharedviewmodel::EmailAuthSharedViewModel> sharedViewModel,
                                       std::shared_ptr<flowcoordinator::LoginFlowCoordinator> loginFlow,
                                       std::shared_ptr<platform::TimerClock> clock, QObject* parent)
    : ViewModel(parent),
      uiState_(sharedViewModel->uiState().value()),
      sharedViewModel_(std::move(sharedViewModel)),
      loginFlow_(std::move(loginFlow)),
      clock_(clock ? std::move(clock) : platform::systemTimerClock()),
      appearFocus_([this] { setEmailFieldFocused(true); }, clock_) {}

EmailAuthViewModel::~EmailAuthViewModel() {
  // The observations and delays call back through a plain `this`, so they are dropped before the
  // members go.
  disappear();
  end();
}

// Can already be newer than uiState(), which changes only in deliver().
QString EmailAuthViewModel::email() const { return QString::fromStdString(sharedViewModel_->uiState().value().email); }

QVariant EmailAuthViewModel::errorMessage() const {
  return uiState_.errorMessage ? QVariant(QString::fromStdString(*uiState_.errorMessage)) : QVariant();
}

void EmailAuthViewModel::setEmailFieldFocused(bool focused) {
  if (isEmailFieldFocused_ == focused) return;
  isEmailFieldFocused_ = focused;
  Q_EMIT isEmailFieldFocusedChanged();
}

void EmailAuthViewModel::setEmail(const QString& email) {
  fromQml([&] { sharedViewModel_->setEmail(email.toStdString()); });
}

void EmailAuthViewModel::sendOTP() {
  fromQml([&] { sharedViewModel_->sendOTP(); });
}

void EmailAuthViewModel::dismissError() {
  fromQml([&] { sharedViewModel_->dismissError(); });
}

void EmailAuthViewModel::appear() {
  fromQml([&] {
    // A repeated appear() without a disappear() between keeps the running observations and delays.
    if (appeared_) return;
    appeared_ = true;
    appearFocus_.appear();
    loginObservation_ = sharedStateStream<LoginFlowState>(
        loginFlow_->state(), [this](const LoginFlowState& state) { setInFront(state.currentStep == LoginFlowStep::EMAIL_ENTRY); });
    // isInFront_ starts true, so a flow already at EMAIL_ENTRY changes nothing in setInFront and
    // would start no delay; hence the explicit start.
    restartFrontFocus();
    stateObservation_ = sharedStateStream<EmailAuthUiState>(sharedViewModel_->uiState(),
                                                            [this](const EmailAuthUiState& state) { deliver(state); });
  });
}

// May be called repeatedly, and appear() can start everything again afterwards. isInFront_ and the
// focus flag keep their values.
void EmailAuthViewModel::disappear() {
  appeared_ = false;
  appearFocus_.disappear();
  frontFocus_.reset();
  loginObservation_.cancel();
  stateObservation_.cancel();
}

void EmailAuthViewModel::setInFront(bool inFront) {
  if (isInFront_ == inFront) return;
  isInFront_ = inFront;
  Q_EMIT isInFrontChanged();
  if (appeared_) restartFrontFocus();
}

void EmailAuthViewModel::restartFrontFocus() {
  // Dropping the earlier delay first leaves at most one pending, and keeps an old one from
  // focusing the field after the screen has lost the front. Losing the front takes the focus away
  // at once; gaining it waits.
  frontFocus_.reset();
  if (isInFront_) {
    frontFocus_ = focusAfterDelay([this] { setEmailFieldFocused(true); }, clock_, platform::Dispatchers::main());
  } else {
    setEmailFieldFocused(false);
  }
}

void EmailAuthViewModel::deliver(const EmailAuthUiState& state) {
  // Compared before uiState_ is overwritten, since the old message is needed. The focus moves only
  // after uiStateChanged, when listeners can already see the error gone.
  const bool errorCleared = errorClearingFocuses(uiState_.errorMessage, state.errorMessage);
  uiState_ = state;
  Q_EMIT uiStateChanged();
  if (errorCleared) setEmailFieldFocused(true);
}

}  // namespace vorla::app
