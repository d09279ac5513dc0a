#pragma once
// The view model of one account-setup page of the login flow, bound to that page's step: it
// republishes `stateForStep` of the shared account setup for its step on every change of the
// shared state and every move of the login flow, so a page the flow is leaving (or returns to)
// keeps the state of its own step. Each user action of the page is one call on the shared view
// model. Main thread. With it the PIN entry page's digits and what the page tells a reader.

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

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
// `submitted`) and by the app going to the background; they go with the page. From a complete
// PIN until a digit is typed or the page shows no digits (can't be checked, locked, unlocking),
// the digits are empty because the PIN was handed on (`isHandedOn`), not emptied: the check and
// what it answered (a wrong PIN's line, a wait) say what became of it, and a count of the
// emptied digits told after that line would cut it off. Digits shown again on a later page
// ("Try again") are counted again.
class PinEntryCode : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Never log it.
  Q_PROPERTY(QString code READ code NOTIFY codeChanged)
  Q_PROPERTY(bool isHandedOn READ isHandedOn NOTIFY isHandedOnChanged)
 public:
  using QObject::QObject;
  QString code() const { return code_; }
  bool isHandedOn() const { return handedOn_; }

  Q_INVOKABLE void edit(const QString& code);
  // The digits' complete-code action.
  Q_INVOKABLE void complete(const QString& pin);
  // The page shows a new state, with or without the digits.
  Q_INVOKABLE void pageChanged(bool showsDigits);
  // Environment.Active, .Inactive or .Background.
  Q_INVOKABLE void scenePhaseChanged(int phase);

 Q_SIGNALS:
  void codeChanged();
  void isHandedOnChanged();
  void submitted(const QString& pin);

 private:
  void setCode(const QString& code);
  void setHandedOn(bool handedOn);
  QString code_;
  bool handedOn_ = false;
};

// What a reader is told of from the PIN entry page: its announcement, and whether a run of the
// page is at work (a check, a "Try again").
struct PinEntrySaying {
  QString announcement;  // the page's (AccountSetupPages), empty for none
  bool isSubmitting = false;
  bool operator==(const PinEntrySaying&) const = default;
};
// What a reader is told as the page goes from `before` to `after`: a new announcement; the same
// one again where a run of the page ended on it (a "Try again" that failed again is a new
// failure); else none.
std::optional<QString> pinEntryTold(const PinEntrySaying& before, const PinEntrySaying& after);

// Tells a reader what the PIN entry page says as it changes (its `page`, AccountSetupPages),
// through the application's announcements: the check as it starts ("Checking…"), and the page
// that shows without the digits (locked, can't be checked, unlocking) as it comes and each time
// a "Try again" ends on it. A page is told as it stands at the end of the turn it changed in, so
// a state passed through within one turn (a check answered at once) is never told; nothing is
// told as the page first shows (the keyboard landing on it says it), nor while it or its window
// is hidden (what it came to then is not told later).
class PinEntryAnnouncer : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantMap page READ page WRITE setPage NOTIFY pageChanged)
 public:
  explicit PinEntryAnnouncer(QQuickItem* parent = nullptr);
  QVariantMap page() const { return page_; }
  void setPage(const QVariantMap& page);

  void componentComplete() override;

 Q_SIGNALS:
  void pageChanged();

 private:
  static PinEntrySaying sayingOf(const QVariantMap& page);
  void settle();

  QVariantMap page_;
  PinEntrySaying settled_;
  bool settlePosted_ = false;
};

}  // namespace vorla::app
