#include "mac_menu_model.hpp"

#include <QQmlEngine>

#include "mac_announcements.hpp"

namespace vorla::app {

MacMenuModel& MacMenuModel::shared() {
  static MacMenuModel* model = new MacMenuModel(nullptr);
  return *model;
}

MacMenuModel* MacMenuModel::create(QQmlEngine*, QJSEngine*) {
  MacMenuModel* model = &shared();
  QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
  return model;
}

void MacMenuModel::start() {
  if (isStarted_) return;
  isStarted_ = true;
  MacAnnouncements::shared().start();
}

void MacMenuModel::setState(const MacMenuState& state) {
  if (state_ == state) return;
  state_ = state;
  Q_EMIT stateChanged();
}

void MacMenuModel::sendChatRequest(MacChatMenuRequest request) {
  Q_EMIT chatRequested(static_cast<MacChatMenu::Request>(request));
}

void MacMenuModel::stopReply() {
  if (state_.canStopReply && stopReply_) stopReply_();
}

void MacMenuModel::setSidebarCollapsed(bool collapsed) {
  if (isSidebarCollapsed_ == collapsed) return;
  isSidebarCollapsed_ = collapsed;
  Q_EMIT isSidebarCollapsedChanged();
}

void MacMenuModel::toggleSidebar() {
  if (sidebarController_) sidebarController_->toggleSidebar();
}

}  // namespace vorla::app
