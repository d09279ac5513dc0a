#pragma once
// The sidebar column's state: whether the split view's sidebar is collapsed, mirrored from the
// split controller it is attached to (held weakly), and the two actions that go through that
// controller. Each change of the controller, and its value at attaching, is applied a main turn
// later to the column and, while the controller lives, to the menu model (its controller and
// isSidebarCollapsed), so the menu's sidebar command acts on the same controller.
//
// MacSidebarColumnReader, an invisible item in the sidebar's background, attaches the column: a
// main turn after it enters a window it walks its ancestors to the first carrying a split
// controller (a `sidebarController` property holding a SidebarSplitController).
//
// QML (import Vorla.Sidebar):
//   MacSidebarColumn { id: column }
//   MacSidebarColumnReader { column: column }

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "app/shell/mac_menu_model.hpp"
#include "app/shell/sidebar_split_controller.hpp"

namespace vorla::app {

class MacSidebarColumn : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isCollapsed READ isCollapsed NOTIFY isCollapsedChanged)

 public:
  // Over the process's menu model.
  explicit MacSidebarColumn(QObject* parent = nullptr);
  // Over `menu` (which must outlive it).
  explicit MacSidebarColumn(MacMenuModel& menu, QObject* parent = nullptr);
  ~MacSidebarColumn() override;

  bool isCollapsed() const { return isCollapsed_; }
  SidebarSplitController* controller() const { return controller_; }

  // Attaching again to the same controller does nothing; another replaces the first and its
  // observation.
  void attach(SidebarSplitController* controller);
  // Expands a collapsed sidebar through the controller; nothing when expanded or without one.
  Q_INVOKABLE void reveal();
  // Toggles the sidebar through the controller; nothing without one. Neither writes isCollapsed:
  // the new state arrives through the observation.
  Q_INVOKABLE void toggle();

 Q_SIGNALS:
  void isCollapsedChanged();

 private:
  void observe();
  void apply(bool collapsed);

  MacMenuModel& menu_;
  bool isCollapsed_ = false;
  QPointer<SidebarSplitController> controller_;
  QMetaObject::Connection observation_;
};

class MacSidebarColumnReader : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::MacSidebarColumn* column READ column WRITE setColumn NOTIFY columnChanged)

 public:
  explicit MacSidebarColumnReader(QQuickItem* parent = nullptr);

  MacSidebarColumn* column() const { return column_; }
  void setColumn(MacSidebarColumn* column);

  // The split controller of the first ancestor of `item` carrying one, or null.
  static SidebarSplitController* controllerAbove(const QQuickItem* item);

 Q_SIGNALS:
  void columnChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  QPointer<MacSidebarColumn> column_;
};

}  // namespace vorla::app
