#pragma once
// The PIN setting as the composer sees it: the state of the trusted devices shared view model's
// PIN status (absent while the shared core has none), read at construction, then every
// delivered status, one stateChanged each; an absent status makes the state absent again. The
// composer calls refreshPinStatus on shared(). Main thread.
//
// QML (import Vorla.Settings): PinPromptViewModel { id: pin }, then pin.state is the state's
// name ("OFF", "ON", "LOCKED", "NEEDS_SET_AGAIN") or null.

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "app/bridge/view_model.hpp"
#include "shared/family/pin/pin_account_repo.hpp"

namespace vorla::sharedviewmodel {
class TrustedDevicesSharedViewModel;
}

namespace vorla::app {

class PinPromptViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant state READ stateForQml NOTIFY stateChanged)

 public:
  // Over the process's shared view model (through the accessor object).
  explicit PinPromptViewModel(QObject* parent = nullptr);
  ~PinPromptViewModel() override;

  const std::optional<family::PinSettingState>& state() const { return state_; }
  QVariant stateForQml() const;
  const std::shared_ptr<sharedviewmodel::TrustedDevicesSharedViewModel>& shared() const { return shared_; }

 Q_SIGNALS:
  void stateChanged();

 private:
  void assign(const std::optional<family::PinSettingStatus>& status);

  std::optional<family::PinSettingState> state_;
  std::shared_ptr<sharedviewmodel::TrustedDevicesSharedViewModel> shared_;
};

}  // namespace vorla::app
