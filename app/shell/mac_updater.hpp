#pragma once
// The application's one updater: it starts the update framework (app/shell/updates) when the
// bundle's feed address and key are valid, answers the framework as its delegate, keeps the
// update it knows of (none, one found by a scheduled check, one ready to install) and the
// channels the signed-in account may receive, stored under "macUpdateChannels" (sorted; an
// empty set as an empty array). The framework here never downloads an update, so `ready` and
// its install action come only from a framework that says it will install on quit.
//
// Main thread only. QML (import Vorla.Shell): MacUpdater.pendingUpdate, MacUpdater.pillTitle,
// MacUpdater.canCheckForUpdates, MacUpdater.checkForUpdatesOrRelaunch().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shell/updates/updater_framework.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/subscription.hpp"
#include "platform/bundle/bundle_info.hpp"
#include "platform/log/system_log.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/account/auth/auth_state.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::account {
class IAuthRepo;
}

namespace vorla::app {

enum class MacPendingUpdate { ready, found };

// "Relaunch to update" for ready, "Update Vorla" for found.
QString pillTitle(MacPendingUpdate update);

inline constexpr const char* kUpdateChannelsKey = "macUpdateChannels";

// One value of the signed-in account's update channels.
struct AccountUpdateChannels {
  enum class Kind { signedOut, provisional, signedIn };
  Kind kind = Kind::provisional;
  std::vector<std::string> names;  // signedIn only
  bool operator==(const AccountUpdateChannels&) const = default;
};

// The names under app_metadata.update_channels in the access token's claims; empty when they
// are absent or anything but a list of texts, or when the token is not one.
std::vector<std::string> updateChannelsOfToken(const std::string& accessToken);
// Signed out: nobody; initializing or unavailable: provisional; signed in: the token's list.
AccountUpdateChannels accountUpdateChannels(const account::AuthState& state, const std::optional<std::string>& token);
// The auth repository's state mapped, on `main`.
using AccountChannelsSource =
    std::function<platform::Subscription(std::function<void(const AccountUpdateChannels&)> deliver)>;
AccountChannelsSource accountChannelsOf(std::shared_ptr<account::IAuthRepo> auth, std::shared_ptr<platform::MainDispatcher> main);

struct MacUpdaterEnvironment {
  // Makes the framework's controller, not started, with the updater as its delegate.
  std::function<std::shared_ptr<updates::UpdateController>(const updates::FeedConfiguration&, updates::UpdaterDelegate&)>
      makeController;
  // None: no account is followed.
  AccountChannelsSource accountChannels;
  std::shared_ptr<platform::MainDispatcher> main;
};

class MacUpdater : public QObject, public updates::UpdaterDelegate {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // "none", "ready" or "found".
  Q_PROPERTY(QString pendingUpdate READ pendingUpdateName NOTIFY pendingUpdateChanged)
  // Empty while no update is known.
  Q_PROPERTY(QString pillTitle READ currentPillTitle NOTIFY pendingUpdateChanged)
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

 public:
  // The process's updater, made on first use and never destroyed; `startShared` starts it once
  // from the main bundle, the standard store and the real framework.
  static MacUpdater& shared();
  static void startShared();
  static MacUpdater* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  // Local-services builds: the feed and key the local stand-in serves, which replace the
  // bundle's two entries, and the CA its certificate is issued by. Before startShared.
  static void useLocalFeed(std::string feedUrl, std::string publicKey, std::string caPem);

  // Tests make their own. Deliberately not default-constructible: Qt 6.4 makes a QML singleton
  // with a default constructor by that constructor, ignoring create().
  explicit MacUpdater(QObject* parent) : QObject(parent) {}
  ~MacUpdater() override;

  // Once; a second call does nothing.
  void start(const platform::BundleInfo& bundle, std::shared_ptr<platform::SettingsStore> defaults,
             MacUpdaterEnvironment environment);

  std::optional<MacPendingUpdate> pendingUpdate() const { return pendingUpdate_; }
  QString pendingUpdateName() const;
  QString currentPillTitle() const { return pendingUpdate_ ? pillTitle(*pendingUpdate_) : QString(); }
  bool canCheckForUpdates() const { return canCheck_; }
  const std::set<std::string>& channels() const { return channels_; }
  bool hasController() const { return controller_ != nullptr; }
  bool holdsInstallAction() const { return static_cast<bool>(install_); }

  // For views' tests, which script the updater without a framework.
  void setPendingUpdate(std::optional<MacPendingUpdate> update);
  void setInstallAction(std::function<void()> install) { install_ = std::move(install); }
  // The check asked for without a controller; canCheckForUpdates follows whether one is set.
  void setCheck(std::function<void()> check);

  // Ready: the install action, if held. Otherwise the controller's user-initiated check.
  Q_INVOKABLE void checkForUpdatesOrRelaunch();
  // The menu item's action: the controller's check, whatever is pending.
  void checkForUpdates();
  // The menu item's other action: the install action, if held.
  void relaunchToUpdate();

  // The framework's delegate.
  std::set<std::string> allowedChannels() override { return channels_; }
  bool willInstallUpdateOnQuit(std::function<void()> installNow) override;
  void didFinishUpdateCycle() override;
  bool supportsGentleScheduledUpdateReminders() override { return true; }
  bool shouldHandleShowingScheduledUpdate(bool) override { return false; }
  void willHandleShowingUpdate(bool handleShowing, const updates::Release& release) override;
  void willFinishUpdateSession() override;

 Q_SIGNALS:
  void pendingUpdateChanged();
  void canCheckForUpdatesChanged();

 private:
  void setCanCheck(bool canCheck);
  void followChannels(const AccountUpdateChannels& value);

  bool started_ = false;
  bool canCheck_ = false;
  std::optional<MacPendingUpdate> pendingUpdate_;
  std::shared_ptr<updates::UpdateController> controller_;
  std::function<void()> install_;
  std::function<void()> check_;
  std::shared_ptr<platform::SettingsStore> defaults_;
  std::set<std::string> channels_;
  std::optional<platform::Subscription> accountObservation_;
  std::optional<platform::Subscription> canCheckObservation_;
  platform::SystemLogger logger_{"ai.vorlaapp.vorla.macos", "Updates"};
};

// The menu bar's "Check for Updates…" item, for the menu to place: its title and whether it is
// enabled follow the updater; `trigger` runs its action.
class MacCheckForUpdatesButton : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Null: the shared updater.
  Q_PROPERTY(vorla::app::MacUpdater* updater READ updater WRITE setUpdater NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)

 public:
  explicit MacCheckForUpdatesButton(QObject* parent = nullptr);

  MacUpdater* updater() const { return updater_; }
  void setUpdater(MacUpdater* updater);
  // "Relaunch to Update" while an update is ready, else "Check for Updates…".
  QString title() const;
  // Disabled only with no update and no possible check.
  bool enabled() const;
  Q_INVOKABLE void trigger();

 Q_SIGNALS:
  void changed();

 private:
  MacUpdater& target() const { return updater_ ? *updater_ : MacUpdater::shared(); }
  MacUpdater* updater_ = nullptr;
  QMetaObject::Connection pending_;
  QMetaObject::Connection canCheck_;
};

}  // namespace vorla::app
