/*
 * Keeps a copy of the latest settings state and answers every property from that copy, so nothing
 * derived is cached separately. Both constructors end in start(), which takes the current value
 * and then follows the stream; each delivery replaces the copy and announces it with a single
 * signal. Getters narrow the state in two steps, first to the content and then to one account
 * case, and give an absent value when either step fails. Actions travel the other way, to the
 * shared view model or the settings flow, and don't touch the copy: their effect shows up with a
 * later delivery.
 */
#include "app/settings/settings_main_view_model.hpp"

#include <QPointer>

#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"

namespace vorla::app {

namespace sa = sharedviewmodel::settings_account;

SettingsMainViewModel::SettingsMainViewModel(QObject* parent)
    : ViewModel(parent),
      shared_(di::Inject().settingsMainSharedViewModel()),
      flow_(di::Inject().settingsFlowCoordinator()) {
  start(shared_->uiState());
}

// Either pointer may be null here. The actions then do nothing and the support texts come back
// empty, while the state still follows `states`.
SettingsMainViewModel::SettingsMainViewModel(platform::StateStream<UiState> states,
                                             std::shared_ptr<sharedviewmodel::SettingsMainSharedViewModel> shared,
                                             std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> flow,
                                             QObject* parent)
    : ViewModel(parent), shared_(std::move(shared)), flow_(std::move(flow)) {
  start(states);
}

// Reads the value before following, so the getters have a real state as soon as the constructor
// returns. No signal is sent for this first value, since nothing can be connected to the object
// yet.
void SettingsMainViewModel::start(const platform::StateStream<UiState>& states) {
  uiState_ = states.value();
  // Held weakly: a delivery after the view model went assigns nothing.
  follow<UiState>(states, [self = QPointer<SettingsMainViewModel>(this)](const UiState& state) {
    if (!self) return;
    // The copy is replaced before the signal goes out, because QML bindings read the properties
    // again as they handle it. The signal is sent for every delivery, even one equal to the last.
    self->uiState_ = state;
    Q_EMIT self->uiStateChanged();
  });
}

// end() has to be called here, while uiState_ still exists. The QPointer in the callback is
// cleared only in QObject's own destructor, which runs after this class's members are gone.
SettingsMainViewModel::~SettingsMainViewModel() { end(); }

// The pointer leads into uiState_ and the next delivery may invalidate it, so use it within the
// call and don't keep it.
const sharedviewmodel::settings_main::Content* SettingsMainViewModel::content() const {
  return std::get_if<sharedviewmodel::settings_main::Content>(&uiState_);
}

// Null has two meanings: the state is not the content, or the account is in another case. The
// template is defined in this source file, so it can be used only from here.
template <class Case>
const Case* SettingsMainViewModel::account() const {
  const auto* shown = content();
  return shown ? std::get_if<Case>(&shown->accountState) : nullptr;
}

// Absent both before the content arrives and when the content itself carries no setting.
std::optional<model::NotificationSetting> SettingsMainViewModel::pushNotificationSetting() const {
  const auto* shown = content();
  return shown ? shown->notifications : std::nullopt;
}

std::optional<std::string> SettingsMainViewModel::accountEmail() const {
  const auto* signedIn = account<sa::SignedIn>();
  return signedIn ? std::optional(signedIn->email) : std::nullopt;
}

// The name is already optional, so it is passed on unwrapped, unlike the email. Absent may
// therefore mean signed in without a preferred name; accountEmail() tells the two apart.
std::optional<std::string> SettingsMainViewModel::accountPreferredName() const {
  const auto* signedIn = account<sa::SignedIn>();
  return signedIn ? signedIn->preferredName : std::nullopt;
}

std::optional<std::string> SettingsMainViewModel::accountErrorMessage() const {
  const auto* failed = account<sa::Error>();
  return failed ? std::optional(failed->message) : std::nullopt;
}

// False while the page as a whole has no content yet, so it reports only the account part loading.
bool SettingsMainViewModel::isAccountLoading() const { return account<sa::Loading>() != nullptr; }

bool SettingsMainViewModel::isAccountPendingDeletion() const {
  return account<sa::PendingDeletion>() != nullptr;
}

QString SettingsMainViewModel::versionString() const {
  const auto* shown = content();
  return shown ? QString::fromStdString(shown->versionString) : QString();
}

bool SettingsMainViewModel::showInferenceStats() const {
  const auto* shown = content();
  return shown && shown->showInferenceStats;
}

// These variants serve the Q_PROPERTY reads, with null for an absent value, while C++ callers use
// the typed getters. Each read converts afresh.
QVariant SettingsMainViewModel::pushNotificationSettingForQml() const { return platform::toQml(pushNotificationSetting()); }
QVariant SettingsMainViewModel::accountEmailForQml() const { return platform::toQml(accountEmail()); }
QVariant SettingsMainViewModel::accountPreferredNameForQml() const { return platform::toQml(accountPreferredName()); }
QVariant SettingsMainViewModel::accountErrorMessageForQml() const { return platform::toQml(accountErrorMessage()); }

// Shared path for the actions that take no argument and return nothing.
void SettingsMainViewModel::call(void (sharedviewmodel::SettingsMainSharedViewModel::*method)()) {
  fromQml([&] {
    // The parentheses around the member access are required, because a call binds more tightly
    // than `.*`.
    if (shared_) ((*shared_).*method)();
  });
}

void SettingsMainViewModel::editEmail() { call(&sharedviewmodel::SettingsMainSharedViewModel::editEmail); }
void SettingsMainViewModel::editPreferredName() { call(&sharedviewmodel::SettingsMainSharedViewModel::editPreferredName); }
void SettingsMainViewModel::cloudSync() { call(&sharedviewmodel::SettingsMainSharedViewModel::cloudSync); }
void SettingsMainViewModel::signOut() { call(&sharedviewmodel::SettingsMainSharedViewModel::signOut); }
void SettingsMainViewModel::deleteAccount() { call(&sharedviewmodel::SettingsMainSharedViewModel::deleteAccount); }
void SettingsMainViewModel::retryAuth() { call(&sharedviewmodel::SettingsMainSharedViewModel::retryAuth); }
void SettingsMainViewModel::onNotificationsTapped() {
  call(&sharedviewmodel::SettingsMainSharedViewModel::onNotificationsTapped);
}
void SettingsMainViewModel::legal() { call(&sharedviewmodel::SettingsMainSharedViewModel::legal); }
void SettingsMainViewModel::resetOnboarding() { call(&sharedviewmodel::SettingsMainSharedViewModel::resetOnboarding); }
void SettingsMainViewModel::refreshNotifications() {
  call(&sharedviewmodel::SettingsMainSharedViewModel::refreshNotifications);
}

// Needs its own body because call() takes only methods without arguments. The flag isn't stored
// here, so showInferenceStats() keeps its old answer until a new state is delivered.
void SettingsMainViewModel::setShowInferenceStats(bool enabled) {
  fromQml([&] {
    if (shared_) shared_->setShowInferenceStats(enabled);
  });
}

// Uses runGuarded directly, since it must return a value. An empty text means there is no link to
// offer.
QString SettingsMainViewModel::supportEmailUri() const {
  if (!shared_) return {};
  return platform::runGuarded(
      [&] { return QString::fromStdString(shared_->supportEmailUri(sharedviewmodel::settings_main::SupportTopic::GENERAL)); },
      QString());
}

QString SettingsMainViewModel::supportEmailAddress() const {
  if (!shared_) return {};
  return platform::runGuarded([&] { return QString::fromStdString(shared_->supportEmailAddress()); }, QString());
}

// Goes to the settings flow and not to the shared view model, so it depends on flow_ alone.
void SettingsMainViewModel::dismiss() {
  fromQml([&] {
    if (flow_) flow_->onDismiss();
  });
}

}  // namespace vorla::app
