/*
 * Keeps local copies of values that arrive on streams, so QML can read them as properties and is
 * signalled when one changes. Both constructors take the current values first, then follow the
 * streams. mirror() does this for the three values common to both, and each constructor adds the
 * PIN authentication flag from its own source. The error properties are computed from the mirrored
 * UI state, and dismissing goes out through a stored callback.
 */
#include "app/settings/trusted_devices_view_model.hpp"

#include <QPointer>

#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"

namespace vorla::app {

using sharedviewmodel::AccessChanges;
using sharedviewmodel::PinSetupUiState;
using sharedviewmodel::TrustedDevicesUiState;
using Status = std::optional<family::PinSettingStatus>;

TrustedDevicesViewModel::TrustedDevicesViewModel(QObject* parent)
    : ViewModel(parent),
      shared_(di::Inject().trustedDevicesSharedViewModel()),
      pinSetup_(di::Inject().pinSetupSharedViewModel()) {
  const auto shared = shared_;
  // Captures its own shared pointer rather than this, so the callback keeps its target alive and
  // does not depend on the view model's lifetime.
  dismissError_ = [shared] { shared->dismissError(); };
  mirror(shared_->uiState(), shared_->pinStatus(), shared_->changes());
  isAuthenticatingForPin_ = pinSetup_->uiState().value().isAuthenticating;
  const QPointer<TrustedDevicesViewModel> self(this);
  follow<PinSetupUiState>(pinSetup_->uiState(), [self](const PinSetupUiState& state) {
    if (!self) return;
    self->isAuthenticatingForPin_ = state.isAuthenticating;
    Q_EMIT self->isAuthenticatingForPinChanged();
  });
}

TrustedDevicesViewModel::TrustedDevicesViewModel(TrustedDevicesStreams streams, QObject* parent)
    : ViewModel(parent), dismissError_(std::move(streams.dismissError)) {
  mirror(streams.uiState, streams.pinStatus, streams.changes);
  isAuthenticatingForPin_ = streams.isAuthenticatingForPin.value();
  const QPointer<TrustedDevicesViewModel> self(this);
  follow<bool>(streams.isAuthenticatingForPin, [self](const bool& value) {
    if (!self) return;
    self->isAuthenticatingForPin_ = value;
    Q_EMIT self->isAuthenticatingForPinChanged();
  });
}

void TrustedDevicesViewModel::mirror(const platform::StateStream<TrustedDevicesUiState>& states,
                                     const platform::StateStream<Status>& statuses,
                                     const platform::StateStream<AccessChanges>& changes) {
  uiState_ = states.value();
  pinStatus_ = statuses.value();
  changes_ = changes.value();
  // Each held weakly: a delivery after the view model went assigns nothing.
  const QPointer<TrustedDevicesViewModel> self(this);
  follow<TrustedDevicesUiState>(states, [self](const TrustedDevicesUiState& state) {
    if (!self) return;
    // Stored before the signal, because bindings read the property again as soon as it is emitted.
    // This signal also refreshes errorMessage and isShowingError, which are derived from the same
    // state.
    self->uiState_ = state;
    Q_EMIT self->uiStateChanged();
  });
  follow<AccessChanges>(changes, [self](const AccessChanges& value) {
    if (!self) return;
    self->changes_ = value;
    Q_EMIT self->changesChanged();
  });
  follow<Status>(statuses, [self](const Status& status) {
    if (!self) return;
    self->pinStatus_ = status;
    Q_EMIT self->pinStatusChanged();
  });
}

// Called in this body, while the members that the followers write to still exist.
TrustedDevicesViewModel::~TrustedDevicesViewModel() { end(); }

std::optional<std::string> TrustedDevicesViewModel::errorMessage() const {
  if (const auto* content = std::get_if<sharedviewmodel::trusted_devices::Content>(&uiState_)) {
    return content->errorMessage;
  }
  return std::nullopt;
}

// Changes no local flag: isShowingError turns false only once the stream delivers a state without
// an error message.
void TrustedDevicesViewModel::setShowingError(bool showing) {
  if (showing) return;
  fromQml([&] {
    // Given streams may carry no callback, and calling an empty std::function throws.
    if (dismissError_) dismissError_();
  });
}

// toMap() gives QML an object for the state and the changes, while the PIN status and error
// message stay plain variants because they can be absent.
QVariantMap TrustedDevicesViewModel::uiStateForQml() const { return platform::toQml(uiState_).toMap(); }
QVariant TrustedDevicesViewModel::pinStatusForQml() const { return platform::toQml(pinStatus_); }
QVariantMap TrustedDevicesViewModel::changesForQml() const { return platform::toQml(changes_).toMap(); }
QVariant TrustedDevicesViewModel::errorMessageForQml() const { return platform::toQml(errorMessage()); }

}  // namespace vorla::app
