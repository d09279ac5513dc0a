#pragma once
// The view model of one account-setup page of the login flow, bound to that page's step: it
// republishes `stateForStep` of the shared account setup for its step on every change of the
// shared state and every move of the login flow, so a page the flow is leaving (or returns to)
// keeps the state of its own step. Each user action of the page is one call on the shared view
// model. Main thread.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/bridge/view_model.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"

namespace vorla::app {

class AccountSetupViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ by the login flow")
  // "pinSetup", "pinEntry", "noRecovery", "personalReset", "error" or "loading".
  Q_PROPERTY(QString page READ page NOTIFY uiStateChanged)
  // The page's texts and flags (AccountSetupPages).
  Q_PROPERTY(QVariantMap pageData READ pageData NOTIFY uiStateChanged)

 public:
  // Over the process's account setup and login flow (through the accessor object).
  explicit AccountSetupViewModel(flowcoordinator::LoginFlowStep step, QObject* parent = nullptr);
  AccountSetupViewModel(flowcoordinator::LoginFlowStep step,
                        std::shared_ptr<sharedviewmodel::AccountSetupSharedViewModel> shared,
                        std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login, QObject* parent = nullptr);
  ~AccountSetupViewModel() override;

  const sharedviewmodel::AccountSetupUiState& uiState() const { return uiState_; }
  QString page() const;
  QVariantMap pageData() const;

  Q_INVOKABLE void submitPin(const QString& pin);
  Q_INVOKABLE void refreshPinEntry();
  Q_INVOKABLE void startOver();
  Q_INVOKABLE void begin();
  Q_INVOKABLE void setResetAcknowledged(bool value);
  Q_INVOKABLE void continueReset();

 Q_SIGNALS:
  void uiStateChanged();

 private:
  void republish();

  flowcoordinator::LoginFlowStep step_;
  std::shared_ptr<sharedviewmodel::AccountSetupSharedViewModel> shared_;
  sharedviewmodel::AccountSetupUiState uiState_;
};

// The digits of the PIN entry page: cleared by a complete PIN (then handed on through
// `submitted`) and by the app going to the background; they go with the page.
class PinEntryCode : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Never log it.
  Q_PROPERTY(QString code READ code NOTIFY codeChanged)
 public:
  using QObject::QObject;
  QString code() const { return code_; }

  Q_INVOKABLE void edit(const QString& code);
  // The digits' complete-code action.
  Q_INVOKABLE void complete(const QString& pin);
  // Environment.Active, .Inactive or .Background.
  Q_INVOKABLE void scenePhaseChanged(int phase);

 Q_SIGNALS:
  void codeChanged();
  void submitted(const QString& pin);

 private:
  void setCode(const QString& code);
  QString code_;
};

}  // namespace vorla::app
