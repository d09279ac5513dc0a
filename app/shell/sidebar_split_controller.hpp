#pragma once
// The controller of a split view's sidebar column: whether the sidebar is collapsed and the one
// action that collapses or expands it. The main window's split view carries one as its
// `sidebarController` property; the sidebar's column reader finds it there.
//
// QML (import Vorla.Shell):
//   SplitView { property SidebarSplitController sidebarController: SidebarSplitController { } }

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class SidebarSplitController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isCollapsed READ isCollapsed WRITE setCollapsed NOTIFY isCollapsedChanged)

 public:
  explicit SidebarSplitController(QObject* parent = nullptr) : QObject(parent) {}

  bool isCollapsed() const { return isCollapsed_; }
  // Notifies only a change.
  void setCollapsed(bool collapsed);
  // Collapses an expanded sidebar, expands a collapsed one.
  Q_INVOKABLE void toggleSidebar() { setCollapsed(!isCollapsed_); }

 Q_SIGNALS:
  void isCollapsedChanged();

 private:
  bool isCollapsed_ = false;
};

}  // namespace vorla::app
