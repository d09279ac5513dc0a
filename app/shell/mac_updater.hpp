#pragma once
// The application's one updater as the shell's views see it: the update it knows of (none, one
// found, one downloaded and ready) and the one action that installs or looks for it. It holds no
// update framework yet: until one hands over its install action and its check, pendingUpdate
// stays none, canCheckForUpdates false, and checkForUpdatesOrRelaunch does nothing.
//
// QML (import Vorla.Shell): MacUpdater.pendingUpdate, MacUpdater.pillTitle,
// MacUpdater.checkForUpdatesOrRelaunch().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

enum class MacPendingUpdate { ready, found };

// "Relaunch to update" for ready, "Update Vorla" for found.
QString pillTitle(MacPendingUpdate update);

class MacUpdater : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // "none", "ready" or "found".
  Q_PROPERTY(QString pendingUpdate READ pendingUpdateName NOTIFY pendingUpdateChanged)
  // Empty while no update is known.
  Q_PROPERTY(QString pillTitle READ currentPillTitle NOTIFY pendingUpdateChanged)
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

 public:
  // The process's updater, made on first use and never destroyed.
  static MacUpdater& shared();
  static MacUpdater* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  // Tests make their own. Deliberately not default-constructible: Qt 6.4 makes a QML singleton
  // with a default constructor by that constructor, ignoring create().
  explicit MacUpdater(QObject* parent) : QObject(parent) {}

  std::optional<MacPendingUpdate> pendingUpdate() const { return pendingUpdate_; }
  QString pendingUpdateName() const;
  QString currentPillTitle() const { return pendingUpdate_ ? pillTitle(*pendingUpdate_) : QString(); }
  bool canCheckForUpdates() const { return static_cast<bool>(check_); }

  // What the update framework reports and hands over.
  void setPendingUpdate(std::optional<MacPendingUpdate> update);
  // Installs the downloaded update and relaunches (held while an update is ready).
  void setInstallAction(std::function<void()> install) { install_ = std::move(install); }
  // Asks the update controller to check (set once the controller started).
  void setCheck(std::function<void()> check);

  // Ready: the install action, if held. Otherwise the controller's check, if started.
  Q_INVOKABLE void checkForUpdatesOrRelaunch();

 Q_SIGNALS:
  void pendingUpdateChanged();
  void canCheckForUpdatesChanged();

 private:
  std::optional<MacPendingUpdate> pendingUpdate_;
  std::function<void()> install_;
  std::function<void()> check_;
};

}  // namespace vorla::app
