#pragma once
// The sign-out page's and the delete-account page's views of the shared core: each mirrors its
// shared view model's state (the current value at construction, then one uiStateChanged per
// delivered state, nothing after the view model went) and forwards each control as one call.
// `SignOutCalls` and `DeleteAccountCalls` are what they follow and call: the process's shared
// view models (`over`), or a test's script. Main thread.
//
// QML (import Vorla.Settings): SignOutViewModel: isSigningOut, errorMessage (text or null);
// confirmSignOut(), cancel() (the settings flow's onSignOutCancelled), dismissError().

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "app/bridge/view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/settings/sign_out_shared_view_model.hpp"

namespace vorla::app {

struct SignOutCalls {
  platform::StateStream<sharedviewmodel::SignOutUiState> uiState;
  std::function<void()> confirmSignOut;
  std::function<void()> cancel;
  std::function<void()> dismissError;

  // Over the process's shared view model and settings flow (through accessor objects).
  static SignOutCalls fromProcess();
};

class SignOutViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made in C++ for the sign-out page")
  Q_PROPERTY(bool isSigningOut READ isSigningOut NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant errorMessage READ errorMessage NOTIFY uiStateChanged)

 public:
  explicit SignOutViewModel(QObject* parent = nullptr);
  explicit SignOutViewModel(SignOutCalls calls, QObject* parent = nullptr);
  ~SignOutViewModel() override;

  const sharedviewmodel::SignOutUiState& uiState() const { return uiState_; }
  bool isSigningOut() const { return uiState_.isSigningOut; }
  QVariant errorMessage() const;

  Q_INVOKABLE void confirmSignOut();
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void dismissError();

 Q_SIGNALS:
  void uiStateChanged();

 private:
  SignOutCalls calls_;
  sharedviewmodel::SignOutUiState uiState_;
};

}  // namespace vorla::app
