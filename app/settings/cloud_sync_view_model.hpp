#pragma once
// The state of encrypted access and sync as the screens see it: the shared cloud sync view
// model's state mirrored on the main thread (seeded with its current value, then every delivered
// state assigned, one uiStateChanged each; a failing stream is logged by the bridge and the last
// state stays). Several may live at once (the sidebar, the drawer's chat list, the settings
// pages); they show the same state. Main thread.
//
// QML (import Vorla.Settings): CloudSyncViewModel { id: cloudSync }, then cloudSync.uiState is
// the state's fields by name (absent texts null), e.g. cloudSync.uiState.requiresAttention.

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/bridge/view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"

namespace vorla::app {

class CloudSyncViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantMap uiState READ uiStateForQml NOTIFY uiStateChanged)
  Q_PROPERTY(bool requiresAttention READ requiresAttention NOTIFY uiStateChanged)

 public:
  // Over the process's shared view model (through the accessor object).
  explicit CloudSyncViewModel(QObject* parent = nullptr);
  explicit CloudSyncViewModel(std::shared_ptr<sharedviewmodel::CloudSyncSharedViewModel> sharedViewModel,
                              QObject* parent = nullptr);
  // Over a given stream (galleries and tests); sharedViewModel() is null.
  explicit CloudSyncViewModel(const platform::StateStream<sharedviewmodel::CloudSyncUiState>& states,
                              QObject* parent = nullptr);
  ~CloudSyncViewModel() override;

  const sharedviewmodel::CloudSyncUiState& uiState() const { return uiState_; }
  QVariantMap uiStateForQml() const;
  bool requiresAttention() const { return uiState_.requiresAttention; }
  const std::shared_ptr<sharedviewmodel::CloudSyncSharedViewModel>& sharedViewModel() const { return shared_; }

 Q_SIGNALS:
  void uiStateChanged();

 private:
  void mirror(const platform::StateStream<sharedviewmodel::CloudSyncUiState>& states);

  std::shared_ptr<sharedviewmodel::CloudSyncSharedViewModel> shared_;
  sharedviewmodel::CloudSyncUiState uiState_;
};

}  // namespace vorla::app
