/*
 * Turns the login flow's steps into the screens QML shows, and makes the view models for them. A
 * step arrives as text, is parsed to the enum and mapped to a screen key that several steps may
 * share. Dismissal takes two calls: requestDismissConfirmation records the id of the current visit
 * and raises the question, then backOut acts only if that visit is still current. The view models
 * are built on request under a guard whose fallback is null.
 */
#include "app/signin/login_flow_view_model.hpp"

#include <QQmlEngine>

#include <boost/describe/enum_from_string.hpp>

#include "app/signin/account_setup_view_model.hpp"
#include "app/signin/email_auth_view_model.hpp"
#include "app/signin/email_verification_view_model.hpp"
#include "app/signin/pin_setup_view_model.hpp"
#include "app/signin/preferred_name_view_model.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/sign_in_verification_shared_view_model.hpp"

namespace vorla::app {

using flowcoordinator::LoginFlowStep;

// The name must match an enumerator exactly, case included: "PIN_ENTRY" gives "setup", while
// "pin_entry" gives an empty string, as IDLE and DISMISS do.
QString loginFlowScreenFor(const QString& step) {
  LoginFlowStep parsed{};
  if (!boost::describe::enum_from_string(step.toStdString().c_str(), parsed)) return {};
  switch (parsed) {
    case LoginFlowStep::EMAIL_ENTRY: return QStringLiteral("email");
    case LoginFlowStep::OTP_VERIFICATION: return QStringLiteral("code");
    case LoginFlowStep::PREFERRED_NAME: return QStringLiteral("name");
    case LoginFlowStep::ACCOUNT_SETUP:
    case LoginFlowStep::ACCOUNT_SETUP_ERROR:
    case LoginFlowStep::PIN_SETUP:
    case LoginFlowStep::PIN_ENTRY:
    case LoginFlowStep::NO_RECOVERY:
    case LoginFlowStep::PERSONAL_RESET_CONFIRMATION: return QStringLiteral("setup");
    case LoginFlowStep::IDLE:
    case LoginFlowStep::DISMISS: return {};
  }
  // Reached only by a value that is no enumerator. With no default in the switch, a compiler that
  // warns about unhandled enumerators can point out a newly added step.
  return {};
}

LoginFlowViewModel::LoginFlowViewModel(QObject* parent)
    : LoginFlowViewModel(di::Inject().loginFlowCoordinator(), di::Inject().accountSetupSharedViewModel(), parent) {}

LoginFlowViewModel::LoginFlowViewModel(std::shared_ptr<flowcoordinator::LoginFlowCoordinator> flowCoordinator,
                                       std::shared_ptr<sharedviewmodel::AccountSetupSharedViewModel> accountSetup,
                                       QObject* parent)
    : ViewModel(parent), flowCoordinator_(std::move(flowCoordinator)), accountSetup_(std::move(accountSetup)) {}

// Called here because flowCoordinator_ and accountSetup_ are still alive; they are gone by the
// time the base's destructor runs.
LoginFlowViewModel::~LoginFlowViewModel() { end(); }

void LoginFlowViewModel::setShowingDismissConfirmation(bool showing) {
  if (isShowingDismissConfirmation_ == showing) return;
  isShowingDismissConfirmation_ = showing;
  Q_EMIT isShowingDismissConfirmationChanged();
}

void LoginFlowViewModel::requestDismissConfirmation() {
  fromQml([&] {
    const auto current = flowCoordinator_->state().value().navigation.current();
    // Remembers which visit the question was asked about. With no current visit the id is empty,
    // and a later backOut only closes the question.
    dismissalVisitId_ = current ? std::optional<std::string>(current->id) : std::nullopt;
    setShowingDismissConfirmation(true);
  });
}

void LoginFlowViewModel::backOut() {
  fromQml([&] {
    // Closed before the checks, so the question goes away even when the flow is left alone. If it
    // was asked on visit A and the flow has since moved to B, the ids differ and nothing is
    // cancelled.
    setShowingDismissConfirmation(false);
    if (!dismissalVisitId_) return;
    const auto current = flowCoordinator_->state().value().navigation.current();
    if (!current || current->id != *dismissalVisitId_) return;
    // Cleared before acting, so a second call stops at the first check instead of backing out
    // twice.
    dismissalVisitId_.reset();
    // Every step after the preferred name belongs to account setup.
    if (flowCoordinator_->state().value().currentStep > LoginFlowStep::PREFERRED_NAME) {
      // The comparison relies on the order in which LoginFlowStep declares its enumerators; moving
      // one can change the branch its step takes.
      accountSetup_->backOut();
    } else {
      flowCoordinator_->cancel();
    }
  });
}

namespace {
// Lets the QML engine collect the object once no script refers to it. This suits an object without
// a parent, which would otherwise have no owner; null passes through.
QObject* ownedByQml(QObject* object) {
  if (object) QQmlEngine::setObjectOwnership(object, QQmlEngine::JavaScriptOwnership);
  return object;
}
}  // namespace

QObject* LoginFlowScreens::emailAuthViewModel() const {
  return ownedByQml(platform::runGuarded([]() -> QObject* { return new EmailAuthViewModel(); }, static_cast<QObject*>(nullptr)));
}

// Not handed to ownedByQml: the view model is built with the given parent, which deletes it when
// it is itself destroyed.
QObject* LoginFlowScreens::signInVerificationViewModel(QObject* parent) const {
  return platform::runGuarded(
      [&]() -> QObject* {
        return new EmailVerificationSignInViewModel(di::Inject().signInVerificationSharedViewModel(), parent);
      },
      static_cast<QObject*>(nullptr));
}

AccountSetupViewModel* LoginFlowScreens::accountSetupViewModel(const QString& step, QObject* parent) const {
  LoginFlowStep parsed{};
  if (!boost::describe::enum_from_string(step.toStdString().c_str(), parsed)) return nullptr;
  return platform::runGuarded([&] { return new AccountSetupViewModel(parsed, parent); },
                              static_cast<AccountSetupViewModel*>(nullptr));
}

PinSetupViewModel* LoginFlowScreens::pinSetupViewModel(const QString& host, QObject* parent) const {
  // Any text other than "settings", a misspelling included, selects account setup.
  const auto kind = host == QStringLiteral("settings") ? PinSetupHostKind::settings : PinSetupHostKind::accountSetup;
  return platform::runGuarded([&] { return new PinSetupViewModel(kind, parent); },
                              static_cast<PinSetupViewModel*>(nullptr));
}

PreferredNameViewModel* LoginFlowScreens::preferredNameViewModel(bool isSignup, QObject* parent) const {
  return platform::runGuarded([&] { return new PreferredNameViewModel(isSignup, parent); },
                              static_cast<PreferredNameViewModel*>(nullptr));
}

AccountSetupViewModel* LoginFlowScreens::replaceAccountSetupViewModel(QObject* old, const QString& step,
                                                                     QObject* parent) const {
  // Deleted later, not at once, since bindings or a call still on the stack may be using it; old
  // and new therefore exist side by side until the event loop runs. The old one goes even when the
  // step is unknown and null is returned.
  if (old) old->deleteLater();
  return accountSetupViewModel(step, parent);
}

}  // namespace vorla::app
