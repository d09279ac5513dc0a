#include "app/family/family_step_view_model.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <functional>
#include <map>
#include <utility>

#include "app/family/family_step_rules.hpp"
#include "shared/di/inject.hpp"

namespace vorla::app {

using sharedviewmodel::FamilyStepSharedViewModel;
using sharedviewmodel::FamilyStepUiState;

FamilyStepViewModel::FamilyStepViewModel(QObject* parent)
    : FamilyStepViewModel(di::Inject().familyStepSharedViewModel(), parent) {}

FamilyStepViewModel::FamilyStepViewModel(std::shared_ptr<FamilyStepSharedViewModel> shared, QObject* parent)
    : ViewModel(parent), shared_(std::move(shared)) {
  const auto states = shared_->uiState();
  uiState_ = states.value();
  // Held weakly: a delivery after the view model went assigns nothing.
  follow<FamilyStepUiState>(states, [self = QPointer<FamilyStepViewModel>(this)](const auto& state) {
    if (!self) return;
    self->uiState_ = state;
    Q_EMIT self->uiStateChanged();
  });
}

FamilyStepViewModel::~FamilyStepViewModel() { end(); }

QVariantMap FamilyStepViewModel::screen() const { return familyStepScreenForQml(uiState_); }

void FamilyStepViewModel::refresh() {
  fromQml([&] { shared_->refresh(); });
}

void FamilyStepViewModel::createFamily() {
  fromQml([&] { shared_->createFamily(); });
}

void FamilyStepViewModel::joinInvite() {
  fromQml([&] { shared_->joinInvite(); });
}

void FamilyStepViewModel::pasteInviteUrl(const QString& url) {
  fromQml([&] { shared_->pasteInvite(url.toStdString()); });
}

void FamilyStepViewModel::keepFamily() {
  fromQml([&] { shared_->keepFamily(); });
}

void FamilyStepViewModel::setAcknowledged(bool value) {
  fromQml([&] { shared_->setAcknowledged(value); });
}

void FamilyStepViewModel::continueOnboarding() {
  fromQml([&] { shared_->continueOnboarding(); });
}

void FamilyStepViewModel::checkJoinAgain() {
  fromQml([&] { shared_->checkJoinAgain(); });
}

void FamilyStepViewModel::retrySetup() {
  fromQml([&] { shared_->retrySetup(); });
}

void FamilyStepViewModel::startInvite() {
  fromQml([&] { shared_->startInvite(); });
}

void FamilyStepViewModel::closeInvite() {
  fromQml([&] { shared_->closeInvite(); });
}

void FamilyStepViewModel::perform(const QString& handler) {
  static const std::map<QString, void (FamilyStepViewModel::*)()> handlers{
      {QStringLiteral("createFamily"), &FamilyStepViewModel::createFamily},
      {QStringLiteral("joinInvite"), &FamilyStepViewModel::joinInvite},
      {QStringLiteral("keepFamily"), &FamilyStepViewModel::keepFamily},
      {QStringLiteral("continueOnboarding"), &FamilyStepViewModel::continueOnboarding},
      {QStringLiteral("checkJoinAgain"), &FamilyStepViewModel::checkJoinAgain},
      {QStringLiteral("retrySetup"), &FamilyStepViewModel::retrySetup},
      {QStringLiteral("refresh"), &FamilyStepViewModel::refresh},
  };
  if (const auto found = handlers.find(handler); found != handlers.end()) (this->*found->second)();
}

QVariantMap FamilyStep::screen(const QVariantMap& state) const {
  return familyStepScreenForQml(familyStepStateFromQml(state));
}

QString Pasteboard::text() const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text() : QString();
}

}  // namespace vorla::app
