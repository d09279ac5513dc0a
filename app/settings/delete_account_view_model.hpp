#pragma once
// The delete-account page's view of the shared core (see sign_out_view_model.hpp for the
// pattern). Without a shared delete-account view model in the process it shows the defaults and
// calls nothing. Main thread.
//
// QML (import Vorla.Settings): DeleteAccountViewModel: acknowledged, isBusy, hasPendingDeletion,
// errorMessage (text or null); retryDeletion(), setAcknowledged(value), beginDeletion(),
// dismissError().

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include "app/bridge/view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/settings/delete_account_shared_view_model.hpp"

namespace vorla::app {

struct DeleteAccountCalls {
  platform::StateStream<sharedviewmodel::DeleteAccountUiState> uiState;
  std::function<void()> retryDeletion;
  std::function<void(bool)> setAcknowledged;
  std::function<void()> beginDeletion;
  std::function<void()> dismissError;

  // Over the process's shared view model; none when the process has none.
  static std::optional<DeleteAccountCalls> fromProcess();
};

class DeleteAccountViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ for the delete-account page")
  Q_PROPERTY(bool acknowledged READ acknowledged NOTIFY uiStateChanged)
  Q_PROPERTY(bool isBusy READ isBusy NOTIFY uiStateChanged)
  Q_PROPERTY(bool hasPendingDeletion READ hasPendingDeletion NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant errorMessage READ errorMessage NOTIFY uiStateChanged)

 public:
  explicit DeleteAccountViewModel(QObject* parent = nullptr);
  explicit DeleteAccountViewModel(std::optional<DeleteAccountCalls> calls, QObject* parent = nullptr);
  ~DeleteAccountViewModel() override;

  const sharedviewmodel::DeleteAccountUiState& uiState() const { return uiState_; }
  bool acknowledged() const { return uiState_.acknowledged; }
  bool isBusy() const { return uiState_.isBusy; }
  bool hasPendingDeletion() const { return uiState_.hasPendingDeletion; }
  QVariant errorMessage() const;

  Q_INVOKABLE void retryDeletion();
  Q_INVOKABLE void setAcknowledged(bool value);
  Q_INVOKABLE void beginDeletion();
  Q_INVOKABLE void dismissError();

 Q_SIGNALS:
  void uiStateChanged();

 private:
  std::optional<DeleteAccountCalls> calls_;
  sharedviewmodel::DeleteAccountUiState uiState_;
};

}  // namespace vorla::app
