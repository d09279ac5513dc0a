/*
 * Keeps a local copy of the shared cloud sync state for QML to read. The constructors end in
 * mirror(), which copies the stream's present value before following it; later deliveries replace
 * the copy first and signal second, so a handler reads the new state.
 */
#include "app/settings/cloud_sync_view_model.hpp"

#include <QPointer>

#include <utility>

#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"

namespace vorla::app {

using sharedviewmodel::CloudSyncUiState;

CloudSyncViewModel::CloudSyncViewModel(QObject* parent)
    : CloudSyncViewModel(di::Inject().cloudSyncSharedViewModel(), parent) {}

CloudSyncViewModel::CloudSyncViewModel(std::shared_ptr<sharedviewmodel::CloudSyncSharedViewModel> sharedViewModel,
                                       QObject* parent)
    : ViewModel(parent), shared_(std::move(sharedViewModel)) {
  // The stream is reached through the member, since the parameter has already been moved from.
  mirror(shared_->uiState());
}

CloudSyncViewModel::CloudSyncViewModel(const platform::StateStream<CloudSyncUiState>& states, QObject* parent)
    : ViewModel(parent) {
  mirror(states);
}

void CloudSyncViewModel::mirror(const platform::StateStream<CloudSyncUiState>& states) {
  uiState_ = states.value();
  // Held weakly: a delivery after the view model went assigns nothing.
  follow<CloudSyncUiState>(states, [self = QPointer<CloudSyncViewModel>(this)](const CloudSyncUiState& state) {
    if (!self) return;
    self->uiState_ = state;
    Q_EMIT self->uiStateChanged();
  });
}

// Called here, while uiState_ still exists; the base destructor runs after it is gone.
CloudSyncViewModel::~CloudSyncViewModel() { end(); }

QVariantMap CloudSyncViewModel::uiStateForQml() const { return platform::toQml(uiState_).toMap(); }

}  // namespace vorla::app
