#pragma once
// The menu bar's model, as far as the sidebar needs it: whether the main window's sidebar is
// collapsed (the title of the sidebar command) and the split controller that command toggles,
// held weakly. The sidebar's column keeps both current; the menu's own state, requests and
// refresh are its owner's to add.
//
// QML (import Vorla.Shell): MacMenuModel.isSidebarCollapsed, MacMenuModel.toggleSidebar().

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "sidebar_split_controller.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

class MacMenuModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool isSidebarCollapsed READ isSidebarCollapsed NOTIFY isSidebarCollapsedChanged)

 public:
  // The process's menu model, made on first use and never destroyed.
  static MacMenuModel& shared();
  static MacMenuModel* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  // Tests make their own. Deliberately not default-constructible: Qt 6.4 makes a QML singleton
  // with a default constructor by that constructor, ignoring create().
  explicit MacMenuModel(QObject* parent) : QObject(parent) {}

  bool isSidebarCollapsed() const { return isSidebarCollapsed_; }
  // Notifies only a change.
  void setSidebarCollapsed(bool collapsed);
  SidebarSplitController* sidebarController() const { return sidebarController_; }
  void setSidebarController(SidebarSplitController* controller) { sidebarController_ = controller; }

  // The sidebar command: toggles the controller's sidebar while the controller lives.
  Q_INVOKABLE void toggleSidebar();

 Q_SIGNALS:
  void isSidebarCollapsedChanged();

 private:
  bool isSidebarCollapsed_ = false;
  QPointer<SidebarSplitController> sidebarController_;
};

}  // namespace vorla::app
