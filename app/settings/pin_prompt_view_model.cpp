/*
 * Reduces the shared PIN status to its state alone and republishes that to QML, first from the
 * stream's current value and then through assign for each delivery.
 */
#include "app/settings/pin_prompt_view_model.hpp"

#include <QPointer>

#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"

namespace vorla::app {

using Status = std::optional<family::PinSettingStatus>;

PinPromptViewModel::PinPromptViewModel(QObject* parent)
    : ViewModel(parent), shared_(di::Inject().trustedDevicesSharedViewModel()) {
  const auto statuses = shared_->pinStatus();
  const Status current = statuses.value();
  // Stored directly, without a signal; an absent status leaves state_ empty, which is how it
  // starts.
  if (current) state_ = current->state;
  // Held weakly: a delivery after the view model went assigns nothing.
  follow<Status>(statuses, [self = QPointer<PinPromptViewModel>(this)](const Status& status) {
    if (self) self->assign(status);
  });
}

PinPromptViewModel::~PinPromptViewModel() { end(); }

// There is no comparison with the old state, so stateChanged can also go out when the state is the
// same.
void PinPromptViewModel::assign(const Status& status) {
  state_ = status ? std::optional(status->state) : std::nullopt;
  Q_EMIT stateChanged();
}

QVariant PinPromptViewModel::stateForQml() const { return platform::toQml(state_); }

}  // namespace vorla::app
