#pragma once
// The e-mail sign-in screen's view model (EmailAuthView.qml): the shared sign-in state, the
// subtitle, and where keyboard focus goes. The screen calls appear() and disappear(); its
// observations and delayed focus live between the two.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/shared_state_stream.hpp"
#include "app/bridge/view_model.hpp"
#include "app/designkit/flow_chrome.hpp"
#include "app/signin/focus_on_appear.hpp"
#include "shared/sharedviewmodel/auth/email_auth_shared_view_model.hpp"

namespace platform {
class TimerClock;
}

namespace vorla::app {

// The subtitle: the saved invitation, the incomplete invitation link, else the default.
QString emailAuthSubtitle(const sharedviewmodel::EmailAuthUiState& state);

// Whether a new error gives the field the focus: only an error cleared does (a text replaced by
// another, or a first error, moves nothing).
bool errorClearingFocuses(const std::optional<std::string>& before, const std::optional<std::string>& after);

class EmailAuthViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ by the login flow")
  // The address: never log it.
  Q_PROPERTY(QString email READ email NOTIFY uiStateChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY uiStateChanged)
  Q_PROPERTY(bool isEmailValid READ isEmailValid NOTIFY uiStateChanged)
  Q_PROPERTY(bool isSending READ isSending NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant errorMessage READ errorMessage NOTIFY uiStateChanged)
  Q_PROPERTY(bool isInFront READ isInFront NOTIFY isInFrontChanged)
  Q_PROPERTY(bool isEmailFieldFocused READ isEmailFieldFocused WRITE setEmailFieldFocused NOTIFY
                 isEmailFieldFocusedChanged)

 public:
  // Over the process's shared sign-in view model and login flow (through the accessor object).
  explicit EmailAuthViewModel(QObject* parent = nullptr);
  // `clock` times the delayed focus (null: the system's).
  EmailAuthViewModel(std::shared_ptr<sharedviewmodel::EmailAuthSharedViewModel> sharedViewModel,
                     std::shared_ptr<flowcoordinator::LoginFlowCoordinator> loginFlow,
                     std::shared_ptr<platform::TimerClock> clock = nullptr, QObject* parent = nullptr);
  ~EmailAuthViewModel() override;

  const sharedviewmodel::EmailAuthUiState& uiState() const { return uiState_; }
  bool isInFront() const { return isInFront_; }
  bool isEmailFieldFocused() const { return isEmailFieldFocused_; }
  void setEmailFieldFocused(bool focused);

  // The field's edits by the user (not programmatic changes).
  Q_INVOKABLE void setEmail(const QString& email);
  // Return in the field and "Send Link": the address is sent unchecked.
  Q_INVOKABLE void sendOTP();
  // The "Error" alert closed.
  Q_INVOKABLE void dismissError();
  // The screen came on screen / left it.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void disappear();

 Q_SIGNALS:
  void uiStateChanged();
  void isInFrontChanged();
  void isEmailFieldFocusedChanged();

 private:
  // Read from the shared view model at the moment, not from the published copy.
  QString email() const;
  QString subtitle() const { return emailAuthSubtitle(uiState_); }
  bool isEmailValid() const { return uiState_.isEmailValid; }
  bool isSending() const { return uiState_.isSending; }
  QVariant errorMessage() const;
  void setInFront(bool inFront);
  void restartFrontFocus();
  void deliver(const sharedviewmodel::EmailAuthUiState& state);

  sharedviewmodel::EmailAuthUiState uiState_;
  std::shared_ptr<sharedviewmodel::EmailAuthSharedViewModel> sharedViewModel_;
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> loginFlow_;
  std::shared_ptr<platform::TimerClock> clock_;
  bool isInFront_ = true;
  bool isEmailFieldFocused_ = false;
  bool appeared_ = false;
  // Not tied to the flow's step: it focuses even after the flow moved on.
  FocusOnAppear appearFocus_;
  std::unique_ptr<FocusDelay> frontFocus_;
  SharedStateObservation loginObservation_;
  SharedStateObservation stateObservation_;
};

}  // namespace vorla::app
