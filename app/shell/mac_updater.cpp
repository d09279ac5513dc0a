#include "mac_updater.hpp"

#include <QQmlEngine>

#include "platform/qt/main_thread_guard.hpp"

namespace vorla::app {

QString pillTitle(MacPendingUpdate update) {
  switch (update) {
    case MacPendingUpdate::ready:
      return QStringLiteral("Relaunch to update");
    case MacPendingUpdate::found:
      return QStringLiteral("Update Vorla");
  }
  return {};
}

MacUpdater& MacUpdater::shared() {
  static MacUpdater* updater = new MacUpdater(nullptr);
  return *updater;
}

MacUpdater* MacUpdater::create(QQmlEngine*, QJSEngine*) {
  MacUpdater* updater = &shared();
  QQmlEngine::setObjectOwnership(updater, QQmlEngine::CppOwnership);
  return updater;
}

QString MacUpdater::pendingUpdateName() const {
  if (!pendingUpdate_) return QStringLiteral("none");
  return *pendingUpdate_ == MacPendingUpdate::ready ? QStringLiteral("ready") : QStringLiteral("found");
}

void MacUpdater::setPendingUpdate(std::optional<MacPendingUpdate> update) {
  if (pendingUpdate_ == update) return;
  pendingUpdate_ = update;
  Q_EMIT pendingUpdateChanged();
}

void MacUpdater::setCheck(std::function<void()> check) {
  const bool could = canCheckForUpdates();
  check_ = std::move(check);
  if (could != canCheckForUpdates()) Q_EMIT canCheckForUpdatesChanged();
}

void MacUpdater::checkForUpdatesOrRelaunch() {
  platform::runGuarded([&] {
    if (pendingUpdate_ == MacPendingUpdate::ready) {
      if (install_) install_();
    } else if (check_) {
      check_();
    }
  });
}

}  // namespace vorla::app
