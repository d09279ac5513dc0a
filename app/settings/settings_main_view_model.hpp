#pragma once
// The main settings page's view of the shared core: the settings main shared view model's state
// read at construction, then every delivered state (one uiStateChanged each), and the few values
// the page tests, derived from it on every read: each is absent (or false) unless the state is
// the content. The page sends its actions to sharedViewModel() and its close to
// flowCoordinator(). Main thread.
//
// QML (import Vorla.Settings): versionString, showInferenceStats, pushNotificationSetting (the
// setting's name or null), accountEmail, accountPreferredName, accountErrorMessage (texts or
// null), isAccountLoading, isAccountPendingDeletion. The account itself never goes to QML whole.
// The page's calls, one each on the shared view model: editEmail(), editPreferredName(),
// cloudSync(), signOut(), deleteAccount(), retryAuth(), onNotificationsTapped(), legal(),
// setShowInferenceStats(enabled), resetOnboarding(), refreshNotifications(), supportEmailUri()
// (the general topic's mail link), supportEmailAddress(); dismiss() is the settings flow's
// onDismiss.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_main_shared_view_model.hpp"

namespace vorla::flowcoordinator {
class SettingsFlowCoordinator;
}

namespace vorla::app {

class SettingsMainViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString versionString READ versionString NOTIFY uiStateChanged)
  Q_PROPERTY(bool showInferenceStats READ showInferenceStats NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant pushNotificationSetting READ pushNotificationSettingForQml NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant accountEmail READ accountEmailForQml NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant accountPreferredName READ accountPreferredNameForQml NOTIFY uiStateChanged)
  Q_PROPERTY(QVariant accountErrorMessage READ accountErrorMessageForQml NOTIFY uiStateChanged)
  Q_PROPERTY(bool isAccountLoading READ isAccountLoading NOTIFY uiStateChanged)
  Q_PROPERTY(bool isAccountPendingDeletion READ isAccountPendingDeletion NOTIFY uiStateChanged)

 public:
  using UiState = sharedviewmodel::SettingsMainSharedViewModel::UiState;

  // Over the process's shared view model and settings flow (through two accessor objects).
  explicit SettingsMainViewModel(QObject* parent = nullptr);
  // Over `states` in place of the shared view model's own (tests); calls still go to `shared`.
  SettingsMainViewModel(platform::StateStream<UiState> states,
                        std::shared_ptr<sharedviewmodel::SettingsMainSharedViewModel> shared,
                        std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> flow, QObject* parent = nullptr);
  ~SettingsMainViewModel() override;

  const UiState& uiState() const { return uiState_; }
  std::optional<model::NotificationSetting> pushNotificationSetting() const;
  std::optional<std::string> accountEmail() const;
  std::optional<std::string> accountPreferredName() const;
  std::optional<std::string> accountErrorMessage() const;
  bool isAccountLoading() const;
  bool isAccountPendingDeletion() const;

  QString versionString() const;
  bool showInferenceStats() const;

  const std::shared_ptr<sharedviewmodel::SettingsMainSharedViewModel>& sharedViewModel() const { return shared_; }
  const std::shared_ptr<flowcoordinator::SettingsFlowCoordinator>& flowCoordinator() const { return flow_; }

  QVariant pushNotificationSettingForQml() const;
  QVariant accountEmailForQml() const;
  QVariant accountPreferredNameForQml() const;
  QVariant accountErrorMessageForQml() const;

  Q_INVOKABLE void editEmail();
  Q_INVOKABLE void editPreferredName();
  Q_INVOKABLE void cloudSync();
  Q_INVOKABLE void signOut();
  Q_INVOKABLE void deleteAccount();
  Q_INVOKABLE void retryAuth();
  Q_INVOKABLE void onNotificationsTapped();
  Q_INVOKABLE void legal();
  Q_INVOKABLE void setShowInferenceStats(bool enabled);
  Q_INVOKABLE void resetOnboarding();
  Q_INVOKABLE void refreshNotifications();
  Q_INVOKABLE QString supportEmailUri() const;
  Q_INVOKABLE QString supportEmailAddress() const;
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void uiStateChanged();

 private:
  const sharedviewmodel::settings_main::Content* content() const;
  // The content's account state when it is of case `Case`, else none.
  template <class Case>
  const Case* account() const;

  std::shared_ptr<sharedviewmodel::SettingsMainSharedViewModel> shared_;
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> flow_;
  void start(const platform::StateStream<UiState>& states);
  void call(void (sharedviewmodel::SettingsMainSharedViewModel::*method)());

  UiState uiState_;
};

}  // namespace vorla::app
