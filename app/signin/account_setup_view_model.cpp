/*
 * Binds an account-setup page to one login flow step and handles the PIN entry's digits and spoken
 * messages. A change of the shared state or the login flow leads to republish(), which asks for
 * the bound step's state again and signals QML when it differs; page() and pageData() are computed
 * from that stored copy. User actions go the other way, through fromQml to the shared view model.
 * PinEntryCode hands a full PIN on by signal, while PinEntryAnnouncer compares the page settled
 * before with the one at the end of the turn.
 */
#include "app/signin/account_setup_view_model.hpp"

#include <QQuickWindow>

#include "app/shell/mac_announcements.hpp"
#include "app/signin/account_setup_pages.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "shared/di/inject.hpp"

namespace vorla::app {

using flowcoordinator::LoginFlowState;
using sharedviewmodel::AccountSetupUiState;

AccountSetupViewModel::AccountSetupViewModel(flowcoordinator::LoginFlowStep step, QObject* parent)
    : AccountSetupViewModel(step, di::Inject().accountSetupSharedViewModel(), di::Inject().loginFlowCoordinator(),
                            parent) {}

// uiState_ is filled through shared_, not the moved-from parameter, so shared_ must stay declared
// before it.
AccountSetupViewModel::AccountSetupViewModel(flowcoordinator::LoginFlowStep step,
                                             std::shared_ptr<sharedviewmodel::AccountSetupSharedViewModel> shared,
                                             std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login,
                                             QObject* parent)
    : ViewModel(parent), step_(step), shared_(std::move(shared)), uiState_(shared_->stateForStep(step_)) {
  // Neither value is used itself: each one only asks again what this page's step shows.
  follow<AccountSetupUiState>(shared_->uiState(), [this](const AccountSetupUiState&) { republish(); });
  follow<LoginFlowState>(login->state(), [this](const LoginFlowState&) { republish(); });
}

// The followers capture this and use members destroyed before the base class, so end() runs here
// while they still exist.
AccountSetupViewModel::~AccountSetupViewModel() { end(); }

QString AccountSetupViewModel::page() const { return accountSetupPageKind(uiState_); }

QVariantMap AccountSetupViewModel::pageData() const { return accountSetupPageData(uiState_); }

void AccountSetupViewModel::republish() {
  auto next = shared_->stateForStep(step_);
  // A flow move that leaves this step's state equal causes no signal, so QML bindings are not
  // evaluated again.
  if (next == uiState_) return;
  uiState_ = std::move(next);
  Q_EMIT uiStateChanged();
}

void AccountSetupViewModel::submitPin(const QString& pin) {
  fromQml([&] { shared_->submitPin(pin.toStdString()); });
}
void AccountSetupViewModel::refreshPinEntry() {
  fromQml([&] { shared_->refreshPinEntry(); });
}
void AccountSetupViewModel::startOver() {
  fromQml([&] { shared_->startOver(); });
}
void AccountSetupViewModel::begin() {
  fromQml([&] { shared_->begin(); });
}
void AccountSetupViewModel::setResetAcknowledged(bool value) {
  fromQml([&] { shared_->setResetAcknowledged(value); });
}
void AccountSetupViewModel::continueReset() {
  fromQml([&] { shared_->continueReset(); });
}

// ---- The PIN entry's digits ----

void PinEntryCode::setCode(const QString& code) {
  if (code_ == code) return;
  code_ = code;
  Q_EMIT codeChanged();
}

void PinEntryCode::setHandedOn(bool handedOn) {
  if (handedOn_ == handedOn) return;
  handedOn_ = handedOn;
  Q_EMIT isHandedOnChanged();
}

void PinEntryCode::edit(const QString& code) {
  // The digits first: the count said once it is back is the new one.
  setCode(code);
  setHandedOn(false);
}

// The flag rises before the digits are cleared, so a listener to codeChanged already sees the
// empty code as handed on. The signal comes last, when the code is gone.
void PinEntryCode::complete(const QString& pin) {
  setHandedOn(true);
  setCode(QString());
  Q_EMIT submitted(pin);
}

// A page with digits leaves the flag as it is: after a wrong PIN it stays up until edit().
void PinEntryCode::pageChanged(bool showsDigits) {
  if (!showsDigits) setHandedOn(false);
}

void PinEntryCode::scenePhaseChanged(int phase) {
  if (phase == static_cast<int>(platform::ScenePhase::Background)) setCode(QString());
}

// ---- What the PIN entry page tells ----

std::optional<QString> pinEntryTold(const PinEntrySaying& before, const PinEntrySaying& after) {
  if (after.announcement.isEmpty()) return std::nullopt;
  if (after.announcement != before.announcement) return after.announcement;
  // With the announcement unchanged, isSubmitting going from true to false repeats it; false to
  // true says nothing.
  if (before.isSubmitting && !after.isSubmitting) return after.announcement;
  return std::nullopt;
}

PinEntryAnnouncer::PinEntryAnnouncer(QQuickItem* parent) : QQuickItem(parent) {}

PinEntrySaying PinEntryAnnouncer::sayingOf(const QVariantMap& page) {
  const QVariant announcement = page.value(QStringLiteral("announcement"));
  return {announcement.isNull() ? QString() : announcement.toString(),
          page.value(QStringLiteral("isSubmitting")).toBool()};
}

void PinEntryAnnouncer::setPage(const QVariantMap& page) {
  if (page_ == page) return;
  page_ = page;
  Q_EMIT pageChanged();
  // Before completion the page is just stored. Afterwards one queued settle() serves several
  // changes, since it reads page_ when it runs.
  if (!isComponentComplete() || settlePosted_) return;
  settlePosted_ = true;
  // The turn's end: every change of the page made in it is in by then.
  QMetaObject::invokeMethod(this, &PinEntryAnnouncer::settle, Qt::QueuedConnection);
}

// The first page becomes the baseline for later comparisons and is not announced.
void PinEntryAnnouncer::componentComplete() {
  QQuickItem::componentComplete();
  settled_ = sayingOf(page_);
}

void PinEntryAnnouncer::settle() {
  settlePosted_ = false;
  const PinEntrySaying now = sayingOf(page_);
  const std::optional<QString> told = pinEntryTold(settled_, now);
  // The baseline moves on even when nothing is announced.
  settled_ = now;
  const QQuickWindow* shownIn = window();
  if (told && isVisible() && shownIn != nullptr && shownIn->isVisible()) MacAnnouncements::announce(*told);
}

}  // namespace vorla::app
