/*
 * Keeps the digits a user types while setting up a PIN and connects them to the shared setup flow.
 * The shared flow owns the step. Its states arrive through deliver(), which stores the new copy,
 * lets the entry react to a step change and then notifies QML. Calls from QML go the other way,
 * through fromQml, to the shared object or to the entry. A first PIN is held only in the entry,
 * between its acceptance at CREATE and the next submission, the background, the screen's removal
 * or a step other than CONFIRM.
 */
#include "app/signin/pin_setup_view_model.hpp"

#include <boost/describe/enum_to_string.hpp>

#include "app/signin/account_setup_pages.hpp"
#include "shared/di/inject.hpp"
#include "shared/sharedviewmodel/settings/settings_pin_host.hpp"

namespace vorla::app {

using flowcoordinator::PinSetupStep;
using sharedviewmodel::PinSetupOutcome;
using sharedviewmodel::PinSetupUiState;

// ---- The screen's state ----

void PinSetupEntry::submit(const std::string& pin) {
  // `pin` must not refer to code_, which is emptied here before the PIN is used.
  code_.clear();
  const PinSetupStep step = shared_->uiState().value().step;
  // Recorded before the calls below, since they may move the step and stepChanged() compares
  // against it.
  handedOverFrom_ = step;
  if (step == PinSetupStep::CONFIRM) {
    // The exchange empties firstEntry_ before the call, so a kept PIN takes part in one
    // confirmation at most.
    std::optional<std::string> first = std::exchange(firstEntry_, std::nullopt);
    if (first) {
      shared_->confirmPinEntered(*first, pin);
    } else {
      (void)shared_->requestBack();
    }
  } else if (step == PinSetupStep::CREATE) {
    if (shared_->firstPinEntered(pin)) firstEntry_ = pin;
  }
}

void PinSetupEntry::stepChanged(PinSetupStep oldStep, PinSetupStep newStep) {
  // Submitting at CREATE and moving to CONFIRM keeps digits already typed for the second PIN;
  // CONFIRM to SAVING clears them, as no digits are typed there.
  const bool handedOver = handedOverFrom_ && *handedOverFrom_ == oldStep &&
                          (newStep == PinSetupStep::CREATE || newStep == PinSetupStep::CONFIRM);
  if (!handedOver) code_.clear();
  // One submission covers one step change; the next change clears the digits unless another
  // submission came first.
  handedOverFrom_.reset();
  if (newStep != PinSetupStep::CONFIRM) firstEntry_.reset();
}

void PinSetupEntry::scenePhaseChanged(platform::ScenePhase phase) {
  if (phase != platform::ScenePhase::Background) return;
  code_.clear();
  if (firstEntry_) {
    firstEntry_.reset();
    (void)shared_->requestBack();
  }
}

void PinSetupEntry::screenRemoved() {
  code_.clear();
  firstEntry_.reset();
}

// ---- The view model ----

PinSetupViewModel::PinSetupViewModel(PinSetupHostKind host, QObject* parent)
    : PinSetupViewModel(host, di::Inject().pinSetupSharedViewModel(),
                        host == PinSetupHostKind::settings ? di::Inject().settingsPinHost() : nullptr, parent) {}

PinSetupViewModel::PinSetupViewModel(PinSetupHostKind host,
                                     std::shared_ptr<sharedviewmodel::PinSetupSharedViewModel> shared,
                                     std::shared_ptr<sharedviewmodel::SettingsPinHost> settingsHost, QObject* parent)
    : ViewModel(parent),
      host_(host),
      shared_(std::move(shared)),
      settingsHost_(std::move(settingsHost)),
      uiState_(shared_->uiState().value()),
      entry_(shared_) {
  // Uses shared_, since the parameter `shared` was moved from in the initialiser list.
  follow<PinSetupUiState>(shared_->uiState(), [this](const PinSetupUiState& state) { deliver(state); });
  if (host_ == PinSetupHostKind::settings && settingsHost_) {
    follow<std::optional<PinSetupOutcome>>(shared_->outcome(), [this](const std::optional<PinSetupOutcome>& outcome) {
      if (outcome) settingsHost_->onOutcome(*outcome);
    });
  }
}

PinSetupViewModel::~PinSetupViewModel() { end(); }

QVariantMap PinSetupViewModel::page() const { return toQml(pinSetupPage(uiState_)); }

QString PinSetupViewModel::step() const {
  // A value without a described name gives an empty string.
  return QString::fromLatin1(boost::describe::enum_to_string(uiState_.step, ""));
}

template <class F>
void PinSetupViewModel::changeEntry(F change) {
  const std::string before = entry_.code();
  change(entry_);
  if (entry_.code() != before) Q_EMIT codeChanged();
}

void PinSetupViewModel::deliver(const PinSetupUiState& state) {
  const PinSetupStep old = uiState_.step;
  if (state == uiState_) return;
  uiState_ = state;
  // Runs after uiState_ is replaced and before uiStateChanged, so a binding woken by either signal
  // reads the new step.
  if (state.step != old) changeEntry([&](PinSetupEntry& entry) { entry.stepChanged(old, state.step); });
  Q_EMIT uiStateChanged();
}

void PinSetupViewModel::editCode(const QString& code) {
  fromQml([&] { changeEntry([&](PinSetupEntry& entry) { entry.setCode(code.toStdString()); }); });
}

void PinSetupViewModel::setAcknowledged(bool value) {
  fromQml([&] { shared_->setAcknowledged(value); });
}

void PinSetupViewModel::continueFromIntro() {
  fromQml([&] { shared_->continueFromIntro(); });
}

void PinSetupViewModel::submit(const QString& pin) {
  fromQml([&] { changeEntry([&](PinSetupEntry& entry) { entry.submit(pin.toStdString()); }); });
}

void PinSetupViewModel::savedConfirmationShown() {
  fromQml([&] { shared_->savedConfirmationShown(); });
}

void PinSetupViewModel::acknowledgeDone() {
  fromQml([&] { shared_->acknowledgeDone(); });
}

void PinSetupViewModel::scenePhaseChanged(int phase) {
  fromQml([&] {
    changeEntry([&](PinSetupEntry& entry) { entry.scenePhaseChanged(static_cast<platform::ScenePhase>(phase)); });
  });
}

void PinSetupViewModel::screenRemoved() {
  fromQml([&] {
    // The screen is going: its bindings are not told (they are being torn down).
    entry_.screenRemoved();
    if (host_ == PinSetupHostKind::settings && settingsHost_) settingsHost_->onScreenRemoved();
  });
}

}  // namespace vorla::app
