#pragma once
// The cancel-sign-in confirmation of the login flow. The flow host asks for it when the root
// answers a back or pop with "confirm first"; confirming backs out of account setup or cancels
// the sign-in, and does nothing when the flow has moved to another screen meanwhile.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/view_model.hpp"
#include "app/signin/account_setup_view_model.hpp"
#include "app/signin/pin_setup_view_model.hpp"
#include "app/signin/preferred_name_view_model.hpp"

namespace vorla::flowcoordinator {
class LoginFlowCoordinator;
}
namespace vorla::sharedviewmodel {
class AccountSetupSharedViewModel;
}

namespace vorla::app {

// The screen the login flow view shows for a step (a LoginFlowStep name): "email", "code",
// "name", "setup" (the six account-setup steps), or "" (IDLE, DISMISS and unknown names).
QString loginFlowScreenFor(const QString& step);

class LoginFlowViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ by the flow host")
  Q_PROPERTY(bool isShowingDismissConfirmation READ isShowingDismissConfirmation WRITE
                 setShowingDismissConfirmation NOTIFY isShowingDismissConfirmationChanged)

 public:
  // Over the process's login flow and account setup (through the accessor object).
  explicit LoginFlowViewModel(QObject* parent = nullptr);
  LoginFlowViewModel(std::shared_ptr<flowcoordinator::LoginFlowCoordinator> flowCoordinator,
                     std::shared_ptr<sharedviewmodel::AccountSetupSharedViewModel> accountSetup,
                     QObject* parent = nullptr);
  ~LoginFlowViewModel() override;

  bool isShowingDismissConfirmation() const { return isShowingDismissConfirmation_; }
  void setShowingDismissConfirmation(bool showing);
  const std::optional<std::string>& dismissalVisitId() const { return dismissalVisitId_; }

  // Remembers the screen in front and shows the confirmation.
  Q_INVOKABLE void requestDismissConfirmation();
  // The confirmation's destructive button.
  Q_INVOKABLE void backOut();

 Q_SIGNALS:
  void isShowingDismissConfirmationChanged();

 private:
  bool isShowingDismissConfirmation_ = false;
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> flowCoordinator_;
  std::shared_ptr<sharedviewmodel::AccountSetupSharedViewModel> accountSetup_;
  std::optional<std::string> dismissalVisitId_;
};

// Makes the view models the login flow's screens are placed with, over the process's shared
// objects (through the accessor object). Each call makes a new one, owned by the caller.
class LoginFlowScreens : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE QString screenFor(const QString& step) const { return loginFlowScreenFor(step); }
  // Null (with an error record) when the shared object cannot be resolved.
  Q_INVOKABLE QObject* emailAuthViewModel() const;
  // Owned by `parent`, which the screen passes (itself), so each goes with its screen: a code page
  // left follows the shared code entry no longer, and acts on none of the page shown after it.
  Q_INVOKABLE QObject* signInVerificationViewModel(QObject* parent) const;
  // `step` a LoginFlowStep name; `host` "accountSetup" or "settings".
  Q_INVOKABLE vorla::app::AccountSetupViewModel* accountSetupViewModel(const QString& step, QObject* parent) const;
  Q_INVOKABLE vorla::app::PinSetupViewModel* pinSetupViewModel(const QString& host, QObject* parent) const;
  Q_INVOKABLE vorla::app::PreferredNameViewModel* preferredNameViewModel(bool isSignup, QObject* parent) const;
  // The view model for `step` in place of `old`, which goes (at the next turn).
  Q_INVOKABLE vorla::app::AccountSetupViewModel* replaceAccountSetupViewModel(QObject* old, const QString& step,
                                                                              QObject* parent) const;
};

}  // namespace vorla::app
