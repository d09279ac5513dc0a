/*
 * Keeps the edit and confirmation screens in step with one shared e-mail change state, and makes
 * the view models the settings sheet asks for. State comes in through the followed stream, while
 * edits and button presses go out through the functions in EditEmailCalls. The edit screen also
 * holds its own copy of the text, so it has to tell a user's edit from a text that arrived with
 * the shared state. The confirmation screen just mirrors the state.
 */
#include "app/signin/edit_email_view_model.hpp"

#include <QPointer>

#include "app/signin/email_verification_view_model.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"
#include "shared/sharedviewmodel/settings/email_change_verification_shared_view_model.hpp"

namespace vorla::app {

using sharedviewmodel::EditEmailUiState;

EditEmailCalls EditEmailCalls::fromProcess() {
  // Every lambda below captures its own copy of this handle, so the calls do not depend on this
  // local variable once the function has returned.
  auto shared = di::Inject().editEmailSharedViewModel();
  return EditEmailCalls{
      .uiState = shared->uiState(),
      .prepareForEditing = [shared] { shared->prepareForEditing(); },
      .setEmail = [shared](const std::string& email) { shared->setEmail(email); },
      .isEmailValid = [shared](const std::string& email,
                               const std::string& currentEmail) { return shared->isEmailValid(email, currentEmail); },
      .continueToConfirmation = [shared] { shared->continueToConfirmation(); },
      .confirmEmailChange = [shared] { shared->confirmEmailChange(); },
      .dismissError = [shared] { shared->dismissError(); },
  };
}

// ---- Edit ----

EditEmailViewModel::EditEmailViewModel(QObject* parent) : EditEmailViewModel(EditEmailCalls::fromProcess(), nullptr, parent) {}

EditEmailViewModel::EditEmailViewModel(EditEmailCalls calls, std::shared_ptr<platform::TimerClock> clock, QObject* parent)
    : ViewModel(parent), calls_(std::move(calls)), appearFocus_([this] { setEmailFieldFocused(true); }, std::move(clock)) {
  // Preparation comes before the first read, so that uiState_ starts from the prepared state.
  // isSyncingEmail_ is still false here: a non-empty address also goes out through
  // calls_.setEmail, while an empty one equals email_ and returns at once.
  calls_.prepareForEditing();
  uiState_ = calls_.uiState.value();
  setEmail(uiState_.email);
  // Each delivery only says that the state moved: the state shown is the one current then.
  follow<EditEmailUiState>(calls_.uiState, [self = QPointer<EditEmailViewModel>(this)](const EditEmailUiState&) {
    // The QPointer turns null once the view model is gone, so a late delivery does nothing.
    if (self) self->refresh();
  });
}

// The delayed focus holds a plain `this`, so it is withdrawn while the members still exist.
EditEmailViewModel::~EditEmailViewModel() {
  appearFocus_.disappear();
  end();
}

void EditEmailViewModel::refresh() {
  uiState_ = calls_.uiState.value();
  Q_EMIT uiStateChanged();
  if (uiState_.email != email_) {
    isSyncingEmail_ = true;
    setEmail(uiState_.email);
    isSyncingEmail_ = false;
  }
  // Validity also depends on currentEmail, which can change while the text stays the same.
  Q_EMIT validityChanged();
}

void EditEmailViewModel::setEmail(const std::string& email) {
  // This stops the echo: a text sent out returns with the next state, equals email_ and goes no
  // further. For the same reason email_ is stored before the call below.
  if (email == email_) return;
  email_ = email;
  if (!isSyncingEmail_) calls_.setEmail(email_);
  Q_EMIT emailChanged();
  Q_EMIT validityChanged();
}

void EditEmailViewModel::setQmlEmail(const QString& email) {
  fromQml([&] { setEmail(email.toStdString()); });
}

QVariant EditEmailViewModel::errorMessage() const { return platform::toQml(uiState_.errorMessage); }

// Worked out anew on each read from the field's text and the current address, so whatever changes
// either has to emit validityChanged. False is the fallback handed to runGuarded.
bool EditEmailViewModel::isEmailValid() const {
  return platform::runGuarded([&] { return calls_.isEmailValid(email_, uiState_.currentEmail); }, false);
}

void EditEmailViewModel::setEmailFieldFocused(bool focused) {
  if (isEmailFieldFocused_ == focused) return;
  isEmailFieldFocused_ = focused;
  Q_EMIT isEmailFieldFocusedChanged();
}

void EditEmailViewModel::appear() {
  fromQml([&] { appearFocus_.appear(); });
}

void EditEmailViewModel::disappear() { appearFocus_.disappear(); }

void EditEmailViewModel::submit() {
  fromQml([&] {
    // Return pressed again while a save is running does nothing, as far as the last refreshed
    // state tells.
    if (!uiState_.isSaving && isEmailValid()) calls_.continueToConfirmation();
  });
}

// Makes no check of isSaving or validity here, unlike submit().
void EditEmailViewModel::update() {
  fromQml([&] { calls_.continueToConfirmation(); });
}

void EditEmailViewModel::dismissError() {
  fromQml([&] { calls_.dismissError(); });
}

void EditEmailViewModel::acknowledgeError() {
  fromQml([&] {
    calls_.dismissError();
    setEmailFieldFocused(true);
  });
}

// ---- Confirmation ----

EmailChangeConfirmationViewModel::EmailChangeConfirmationViewModel(QObject* parent)
    : EmailChangeConfirmationViewModel(EditEmailCalls::fromProcess(), parent) {}

EmailChangeConfirmationViewModel::EmailChangeConfirmationViewModel(EditEmailCalls calls, QObject* parent)
    : ViewModel(parent), calls_(std::move(calls)) {
  // Copied at once so that the getters have values before the first delivery. prepareForEditing is
  // not called here, so the state is taken as it stands.
  uiState_ = calls_.uiState.value();
  follow<EditEmailUiState>(calls_.uiState,
                           [self = QPointer<EmailChangeConfirmationViewModel>(this)](const EditEmailUiState& state) {
                             if (!self) return;
                             self->uiState_ = state;
                             Q_EMIT self->uiStateChanged();
                           });
}

EmailChangeConfirmationViewModel::~EmailChangeConfirmationViewModel() { end(); }

QVariant EmailChangeConfirmationViewModel::errorMessage() const { return platform::toQml(uiState_.errorMessage); }

void EmailChangeConfirmationViewModel::confirmEmailChange() {
  fromQml([&] { calls_.confirmEmailChange(); });
}

void EmailChangeConfirmationViewModel::dismissError() {
  fromQml([&] { calls_.dismissError(); });
}

// ---- Factories ----

namespace {
// The lambda's explicit QObject* return type gives the different view models one common type, and
// null is the fallback result.
template <class F>
QObject* made(F&& make) {
  return platform::runGuarded([&]() -> QObject* { return make(); }, static_cast<QObject*>(nullptr));
}
}  // namespace

QObject* SettingsSignInScreens::editEmailViewModel(QObject* parent) const {
  return made([&] { return new EditEmailViewModel(parent); });
}

QObject* SettingsSignInScreens::emailChangeConfirmationViewModel(QObject* parent) const {
  return made([&] { return new EmailChangeConfirmationViewModel(parent); });
}

QObject* SettingsSignInScreens::emailChangeVerificationViewModel(QObject* parent) const {
  return made([&] {
    // The shared view model is fetched inside the guarded lambda, so a failure there is covered as
    // well as one in the constructor.
    return new EmailVerificationEmailChangeViewModel(di::Inject().emailChangeVerificationSharedViewModel(), parent);
  });
}

}  // namespace vorla::app
