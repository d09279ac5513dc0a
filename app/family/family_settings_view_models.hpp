#pragma once
// The view models of the family pages of Settings, and the few settings-flow calls those pages
// make themselves. Each mirror takes its shared view model from a fresh Inject() (or is given
// one), reads the stream's current value at construction, then follows it through the bridge:
// one assignment and one signal per delivered value, held weakly. Every action is one call of
// the shared view model. Main thread.
//
// QML (import Vorla.Family):
//   FamilyAccessRequestsViewModel { id: requests }   requests.uiState.requests[0].deviceText
//   FamilyDepartureViewModel { id: departure }       departure.uiState.canConfirm
//   RunnerSettingsViewModel { id: host }             host.page.title; host.observe()
//   FamilyPages.settingsStep(), FamilyPages.section(members, invitations, showsHost)

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "app/bridge/view_model.hpp"
#include "app/designkit/flow_chrome.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/family/family_access_request_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_departure_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/runner_settings_shared_view_model.hpp"

namespace vorla::app {

class FamilyAccessRequestsViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // familyAccessRequestsStateForQml of the mirrored state.
  Q_PROPERTY(QVariantMap uiState READ uiStateForQml NOTIFY uiStateChanged)

 public:
  // Over the process's shared view model; without a process container it shows no request and
  // every call does nothing.
  explicit FamilyAccessRequestsViewModel(QObject* parent = nullptr);
  explicit FamilyAccessRequestsViewModel(std::shared_ptr<sharedviewmodel::FamilyAccessRequestSharedViewModel> shared,
                                         QObject* parent = nullptr);
  ~FamilyAccessRequestsViewModel() override;

  const sharedviewmodel::FamilyAccessRequestsUiState& uiState() const { return uiState_; }
  QVariantMap uiStateForQml() const;
  const std::shared_ptr<sharedviewmodel::FamilyAccessRequestSharedViewModel>& shared() const { return shared_; }

  // A card chosen: selects the request, and only when that succeeded opens the settings flow's
  // request step for it.
  Q_INVOKABLE void open(const QString& requestId);
  Q_INVOKABLE void setAcknowledged(bool value);
  Q_INVOKABLE void approve();
  Q_INVOKABLE void decline();
  // The decision was taken: the settings flow leaves the request step.
  Q_INVOKABLE void finish();
  // The step went away: closes the request unless the settings flow still stands at it.
  Q_INVOKABLE void stepGone();

 Q_SIGNALS:
  void uiStateChanged();

 private:
  std::shared_ptr<sharedviewmodel::FamilyAccessRequestSharedViewModel> shared_;
  sharedviewmodel::FamilyAccessRequestsUiState uiState_;
};

class FamilyDepartureViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // familyDepartureStateForQml of the mirrored state.
  Q_PROPERTY(QVariantMap uiState READ uiStateForQml NOTIFY uiStateChanged)

 public:
  explicit FamilyDepartureViewModel(QObject* parent = nullptr);
  explicit FamilyDepartureViewModel(std::shared_ptr<sharedviewmodel::FamilyDepartureSharedViewModel> shared,
                                    QObject* parent = nullptr);
  ~FamilyDepartureViewModel() override;

  const sharedviewmodel::FamilyDepartureUiState& uiState() const { return uiState_; }
  QVariantMap uiStateForQml() const;
  const std::shared_ptr<sharedviewmodel::FamilyDepartureSharedViewModel>& shared() const { return shared_; }

  Q_INVOKABLE void setAcknowledged(bool value);
  Q_INVOKABLE void confirm();
  // The leave step went away: closes the departure unless the settings flow still stands at it.
  Q_INVOKABLE void stepGone();

 Q_SIGNALS:
  void uiStateChanged();

 private:
  std::shared_ptr<sharedviewmodel::FamilyDepartureSharedViewModel> shared_;
  sharedviewmodel::FamilyDepartureUiState uiState_;
};

// What the family host page's view model calls.
struct RunnerSettingsCalls {
  platform::StateStream<sharedviewmodel::RunnerSettingsUiState> states;
  platform::StateStream<runner::SecureChainState> chain;
  // Blocking: returns when the refresh has ended (the refresh control runs it off the main thread).
  std::function<void()> refreshAndWait;
  std::function<void()> refresh;
  std::function<void()> createFamily;
  std::function<void()> connectHost;
  std::function<void()> replaceHost;
  std::function<void()> approvePersonal;
  std::function<void()> requestRevokePersonal;
  std::function<void()> keepPersonalAccess;
  std::function<void()> confirmRevokePersonal;

  static RunnerSettingsCalls over(std::shared_ptr<sharedviewmodel::RunnerSettingsSharedViewModel> shared);
  // A loading state that never changes, and calls that do nothing.
  static RunnerSettingsCalls inert();
};

class RunnerSettingsViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // runnerSettingsPageForQml of the state and the chain status.
  Q_PROPERTY(QVariantMap page READ page NOTIFY pageChanged)
  Q_PROPERTY(QString chainStatus READ chainStatusName NOTIFY chainStatusChanged)
  // Up while the shared state asks for the revoke confirmation; writing false hides it until the
  // next state says otherwise.
  Q_PROPERTY(bool revokeConfirmationShown READ revokeConfirmationShown WRITE setRevokeConfirmationShown NOTIFY
                 revokeConfirmationShownChanged)
  Q_PROPERTY(vorla::app::MacRefreshAction refreshAction READ refreshAction CONSTANT)

 public:
  explicit RunnerSettingsViewModel(QObject* parent = nullptr);
  explicit RunnerSettingsViewModel(RunnerSettingsCalls calls, QObject* parent = nullptr);
  ~RunnerSettingsViewModel() override;

  const sharedviewmodel::RunnerSettingsUiState& uiState() const { return uiState_; }
  runner::SecureChainStatus chainStatus() const { return chainStatus_; }
  QString chainStatusName() const;
  QVariantMap page() const;
  bool revokeConfirmationShown() const { return revokeConfirmationShown_; }
  void setRevokeConfirmationShown(bool value);
  MacRefreshAction refreshAction() const { return refreshAction_; }

  // Follows the secure chain (storing only a status that differs from the one shown) and the
  // state (the revoke confirmation as the current state has it), until stopObserving or the
  // view model goes. A second call while observing does nothing.
  Q_INVOKABLE void observe();
  Q_INVOKABLE void stopObserving();
  bool isObserving() const { return observing_; }

  // "Revoke access to my chats": asks the shared view model, then shows its answer at once.
  Q_INVOKABLE void requestRevoke();
  // A control of the page by its handler name ("createFamily", "connectHost", "replaceHost",
  // "approvePersonal", "refresh", "confirmRevokePersonal", "keepPersonalAccess").
  Q_INVOKABLE void perform(const QString& handler);

 Q_SIGNALS:
  void pageChanged();
  void chainStatusChanged();
  void revokeConfirmationShownChanged();

 private:
  void applyState(const sharedviewmodel::RunnerSettingsUiState& state);
  void applyChain(runner::SecureChainStatus status);

  RunnerSettingsCalls calls_;
  sharedviewmodel::RunnerSettingsUiState uiState_;
  runner::SecureChainStatus chainStatus_ = runner::SecureChainStatus::CONNECTING;
  bool revokeConfirmationShown_ = false;
  bool observing_ = false;
  std::vector<SharedStateObservation> observations_;
  MacRefreshAction refreshAction_;
};

class FamilyMembersViewModel;
class FamilyInvitationsViewModel;

// The settings flow's calls of the family pages (the coordinator looked up at each call, nothing
// without one), the leave and end opening on the process's departure view model, and the rules
// the pages lay out.
class FamilyPages : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit FamilyPages(QObject* parent = nullptr);

  // The settings flow's current step by name; "" without a coordinator.
  Q_INVOKABLE QString settingsStep() const;

  // "Remove from family": selects the member, and only when that succeeded moves the settings
  // flow to its remove step.
  Q_INVOKABLE bool removeMember(QObject* members, const QString& accountId) const;
  Q_INVOKABLE void removeMemberFinished() const;
  // "Leave family" / "End family" ("leave" or "end"): prepares the departure, and only when
  // that succeeded moves the settings flow to its leave step.
  Q_INVOKABLE bool openDeparture(const QString& departure) const;
  Q_INVOKABLE void leaveFamilyFinished() const;
  // "Share link": asks for the invitation's link, and moves the settings flow to its invite
  // step at once (the invite page shows its loading frame until the link arrives).
  Q_INVOKABLE void shareInvitation(QObject* invitations, const QString& invitationId) const;
  // "Cancel invite": the shared state then names the invitation awaiting confirmation.
  Q_INVOKABLE void cancelInvitation(QObject* invitations, const QString& invitationId) const;

  // The rules (family_settings_rules.hpp) over the view models' states.
  Q_INVOKABLE QVariantMap section(QObject* members, QObject* invitations, bool showsHost) const;
  // The section of states written in QML (the gallery): `members` {rows: [{accountId, name,
  // isSelf, pending, removable}], loadError, isRemoving, departure ("leave"/"end")},
  // `invitations` {visible, canInvite, paused, rows: [{invitationId, email, state ("INVITED",
  // "ACCEPTED_ADDING", "COULD_NOT_VERIFY", "EXPIRED"), expiresAt, canShareAgain, emailed}]}.
  Q_INVOKABLE QVariantMap sectionOf(const QVariantMap& members, const QVariantMap& invitations, bool showsHost) const;
  // The host page of a state written in QML: a RunnerSettingsPhase and a SecureChainStatus name.
  Q_INVOKABLE QVariantMap runnerPage(const QString& phase, bool busy, bool hasError, const QVariant& errorMessage,
                                     const QString& chain) const;
  Q_INVOKABLE QVariantMap removeTexts(const QVariant& name) const;
  Q_INVOKABLE QVariantMap leaveTexts(const QString& departure) const;
};

}  // namespace vorla::app
