#pragma once
// The two screens that change the account's e-mail address before the mailed code: the edit
// screen's view model (`EditEmailViewModel`: the field's text, pushed into the shared view model
// once per change, except a text taken over from the shared state, which is never sent back) and
// the confirmation's (`EmailChangeConfirmationViewModel`), both over the one shared e-mail change
// view model. `EditEmailCalls` is what they follow and call: the process's shared view model
// (`fromProcess`) or a test's script. `SettingsSignInScreens` makes them, and the e-mail change
// variant of the code screen's view model, for the settings sheet. Main thread.
//
// QML (import Vorla.SignIn): EditEmailViewModel: email (read and write), currentEmail, isSaving,
// errorMessage (text or null), isEmailValid, isEmailFieldFocused (read and write); appear(),
// disappear() (the field takes the focus 0.5 s after appearing unless the screen went first),
// submit() (Return: continues only when not saving and valid), update(), dismissError(),
// acknowledgeError() ("OK": dismissError, then the focus). EmailChangeConfirmationViewModel:
// email, isSaving, errorMessage; confirmEmailChange(), dismissError().

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <string>

#include "app/bridge/view_model.hpp"
#include "app/signin/focus_on_appear.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/settings/edit_email_shared_view_model.hpp"

namespace platform {
class TimerClock;
}

namespace vorla::app {

struct EditEmailCalls {
  platform::StateStream<sharedviewmodel::EditEmailUiState> uiState;
  std::function<void()> prepareForEditing;
  std::function<void(const std::string&)> setEmail;
  std::function<bool(const std::string&, const std::string&)> isEmailValid;
  std::function<void()> continueToConfirmation;
  std::function<void()> confirmEmailChange;
  std::function<void()> dismissError;

  // Over the process's shared e-mail change view model (through an accessor object).
  static EditEmailCalls fromProcess();
};

class EditEmailViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ for the settings sheet")
  Q_PROPERTY(QString email READ qmlEmail WRITE setQmlEmail NOTIFY emailChanged)
  Q_PROPERTY(QString currentEmail READ currentEmail NOTIFY uiStateChanged)
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant errorMessage READ errorMessage NOTIFY uiStateChanged)
  Q_PROPERTY(bool isEmailValid READ isEmailValid NOTIFY validityChanged)
  Q_PROPERTY(bool isEmailFieldFocused READ isEmailFieldFocused WRITE setEmailFieldFocused NOTIFY
                 isEmailFieldFocusedChanged)

 public:
  // `clock` times the delayed focus (null: the system's).
  explicit EditEmailViewModel(QObject* parent = nullptr);
  EditEmailViewModel(EditEmailCalls calls, std::shared_ptr<platform::TimerClock> clock, QObject* parent = nullptr);
  ~EditEmailViewModel() override;

  const sharedviewmodel::EditEmailUiState& uiState() const { return uiState_; }
  const std::string& email() const { return email_; }
  // The change rule: unless the text is being taken over from the shared state, a new text
  // goes to the shared view model.
  void setEmail(const std::string& email);

  QString qmlEmail() const { return QString::fromStdString(email_); }
  void setQmlEmail(const QString& email);
  QString currentEmail() const { return QString::fromStdString(uiState_.currentEmail); }
  bool isSaving() const { return uiState_.isSaving; }
  QVariant errorMessage() const;
  bool isEmailValid() const;
  bool isEmailFieldFocused() const { return isEmailFieldFocused_; }
  void setEmailFieldFocused(bool focused);

  Q_INVOKABLE void appear();
  Q_INVOKABLE void disappear();
  Q_INVOKABLE void submit();
  Q_INVOKABLE void update();
  Q_INVOKABLE void dismissError();
  Q_INVOKABLE void acknowledgeError();

 Q_SIGNALS:
  void uiStateChanged();
  void emailChanged();
  void validityChanged();
  void isEmailFieldFocusedChanged();

 private:
  void refresh();

  EditEmailCalls calls_;
  sharedviewmodel::EditEmailUiState uiState_;
  std::string email_;
  bool isSyncingEmail_ = false;
  bool isEmailFieldFocused_ = false;
  FocusOnAppear appearFocus_;
};

class EmailChangeConfirmationViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ for the settings sheet")
  Q_PROPERTY(QString email READ email NOTIFY uiStateChanged)
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant errorMessage READ errorMessage NOTIFY uiStateChanged)

 public:
  explicit EmailChangeConfirmationViewModel(QObject* parent = nullptr);
  explicit EmailChangeConfirmationViewModel(EditEmailCalls calls, QObject* parent = nullptr);
  ~EmailChangeConfirmationViewModel() override;

  const sharedviewmodel::EditEmailUiState& uiState() const { return uiState_; }
  QString email() const { return QString::fromStdString(uiState_.email); }
  bool isSaving() const { return uiState_.isSaving; }
  QVariant errorMessage() const;

  Q_INVOKABLE void confirmEmailChange();
  Q_INVOKABLE void dismissError();

 Q_SIGNALS:
  void uiStateChanged();

 private:
  EditEmailCalls calls_;
  sharedviewmodel::EditEmailUiState uiState_;
};

class SettingsSignInScreens : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Each new, parented to `parent` (the screen that asks); null without a shared core.
  Q_INVOKABLE QObject* editEmailViewModel(QObject* parent) const;
  Q_INVOKABLE QObject* emailChangeConfirmationViewModel(QObject* parent) const;
  Q_INVOKABLE QObject* emailChangeVerificationViewModel(QObject* parent) const;
};

}  // namespace vorla::app
