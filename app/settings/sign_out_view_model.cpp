/*
 * Connects the sign-out page to a bundle of one state stream and three callbacks, so the view
 * model itself never names where they come from. The bundle is stored first, then its current
 * state is copied, and then deliveries replace that copy and signal the change.
 */
#include "app/settings/sign_out_view_model.hpp"

#include <QPointer>

#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"

namespace vorla::app {

// The two lambdas that capture `shared` keep the shared view model alive as long as the bundle.
// Cancelling instead looks up the settings flow at the moment of the call.
SignOutCalls SignOutCalls::fromProcess() {
  auto shared = di::Inject().signOutSharedViewModel();
  return SignOutCalls{
      .uiState = shared->uiState(),
      .confirmSignOut = [shared] { shared->confirmSignOut(); },
      .cancel = [] { di::Inject().settingsFlowCoordinator()->onSignOutCancelled(); },
      .dismissError = [shared] { shared->dismissError(); },
  };
}

SignOutViewModel::SignOutViewModel(QObject* parent) : SignOutViewModel(SignOutCalls::fromProcess(), parent) {}

SignOutViewModel::SignOutViewModel(SignOutCalls calls, QObject* parent) : ViewModel(parent), calls_(std::move(calls)) {
  uiState_ = calls_.uiState.value();
  follow<sharedviewmodel::SignOutUiState>(
      calls_.uiState, [self = QPointer<SignOutViewModel>(this)](const sharedviewmodel::SignOutUiState& state) {
        if (!self) return;
        self->uiState_ = state;
        Q_EMIT self->uiStateChanged();
      });
}

// Ends the following while uiState_ still exists; the callback's QPointer is cleared only later,
// in QObject's destructor.
SignOutViewModel::~SignOutViewModel() { end(); }

QVariant SignOutViewModel::errorMessage() const { return platform::toQml(uiState_.errorMessage); }

void SignOutViewModel::confirmSignOut() {
  fromQml([&] { calls_.confirmSignOut(); });
}
void SignOutViewModel::cancel() {
  fromQml([&] { calls_.cancel(); });
}
void SignOutViewModel::dismissError() {
  fromQml([&] { calls_.dismissError(); });
}

}  // namespace vorla::app
