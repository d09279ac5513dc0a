#pragma once
// The trusted-devices pages' view of the shared core: the trusted devices shared view model's
// UI state, PIN status and access changes, and whether the PIN setup shared view model is
// asking the device owner, each read at construction and then followed (one signal per
// delivered value). The pages call the shared view model through shared() (revoke,
// signOutOtherDevices, dismissError, refresh, refreshPinStatus). Main thread; no locks.
//
// errorMessage is the content's error (absent while loading or failed); isShowingError is true
// exactly while there is one, and writing false dismisses it through the shared view model
// (even with nothing to clear); writing true does nothing.
//
// QML (import Vorla.Settings): uiState is the state's fields by name with "kind" naming its case,
// pinStatus the status's fields or null, changes the access changes' two lists,
// isAuthenticatingForPin, errorMessage (text or null) and isShowingError.

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"

namespace vorla::sharedviewmodel {
class PinSetupSharedViewModel;
}

namespace vorla::app {

// What a view model over given streams follows (galleries and tests): the four values and what
// writing false to isShowingError calls.
struct TrustedDevicesStreams {
  platform::StateStream<sharedviewmodel::TrustedDevicesUiState> uiState;
  platform::StateStream<std::optional<family::PinSettingStatus>> pinStatus;
  platform::StateStream<sharedviewmodel::AccessChanges> changes;
  platform::StateStream<bool> isAuthenticatingForPin;
  std::function<void()> dismissError;
};

class TrustedDevicesViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantMap uiState READ uiStateForQml NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant pinStatus READ pinStatusForQml NOTIFY pinStatusChanged)
  Q_PROPERTY(bool isAuthenticatingForPin READ isAuthenticatingForPin NOTIFY isAuthenticatingForPinChanged)
  Q_PROPERTY(QVariantMap changes READ changesForQml NOTIFY changesChanged)
  Q_PROPERTY(QVariant errorMessage READ errorMessageForQml NOTIFY uiStateChanged)
  Q_PROPERTY(bool isShowingError READ isShowingError WRITE setShowingError NOTIFY uiStateChanged)

 public:
  // Over the process's shared view models (through two accessor objects).
  explicit TrustedDevicesViewModel(QObject* parent = nullptr);
  // Over given streams; shared() and pinSetup() are null.
  explicit TrustedDevicesViewModel(TrustedDevicesStreams streams, QObject* parent = nullptr);
  ~TrustedDevicesViewModel() override;

  const sharedviewmodel::TrustedDevicesUiState& uiState() const { return uiState_; }
  const std::optional<family::PinSettingStatus>& pinStatus() const { return pinStatus_; }
  bool isAuthenticatingForPin() const { return isAuthenticatingForPin_; }
  const sharedviewmodel::AccessChanges& changes() const { return changes_; }
  std::optional<std::string> errorMessage() const;
  bool isShowingError() const { return errorMessage().has_value(); }
  void setShowingError(bool showing);

  const std::shared_ptr<sharedviewmodel::TrustedDevicesSharedViewModel>& shared() const { return shared_; }
  const std::shared_ptr<sharedviewmodel::PinSetupSharedViewModel>& pinSetup() const { return pinSetup_; }

  QVariantMap uiStateForQml() const;
  QVariant pinStatusForQml() const;
  QVariantMap changesForQml() const;
  QVariant errorMessageForQml() const;

 Q_SIGNALS:
  void uiStateChanged();
  void pinStatusChanged();
  void isAuthenticatingForPinChanged();
  void changesChanged();

 private:
  void mirror(const platform::StateStream<sharedviewmodel::TrustedDevicesUiState>& states,
              const platform::StateStream<std::optional<family::PinSettingStatus>>& statuses,
              const platform::StateStream<sharedviewmodel::AccessChanges>& changes);

  std::optional<family::PinSettingStatus> pinStatus_;
  bool isAuthenticatingForPin_ = false;
  std::shared_ptr<sharedviewmodel::TrustedDevicesSharedViewModel> shared_;
  std::shared_ptr<sharedviewmodel::PinSetupSharedViewModel> pinSetup_;
  std::function<void()> dismissError_;
  sharedviewmodel::TrustedDevicesUiState uiState_;
  sharedviewmodel::AccessChanges changes_;
};

}  // namespace vorla::app
