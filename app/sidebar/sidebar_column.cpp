/*
 * Mirrors a split controller's collapsed flag into a column object and passes it on to the menu
 * model. Control starts in the reader item, which finds a controller among its ancestors and hands
 * it to attach; from there observe takes the flag and queues apply, which publishes it. The reveal
 * and toggle actions only ask the controller, so their result comes back along that same path.
 */
#include "sidebar_column.hpp"

#include "platform/qt/main_thread_guard.hpp"

namespace vorla::app {

MacSidebarColumn::MacSidebarColumn(QObject* parent) : MacSidebarColumn(MacMenuModel::shared(), parent) {}

MacSidebarColumn::MacSidebarColumn(MacMenuModel& menu, QObject* parent) : QObject(parent), menu_(menu) {}

MacSidebarColumn::~MacSidebarColumn() { disconnect(observation_); }

void MacSidebarColumn::attach(SidebarSplitController* controller) {
  // A repeated attach must leave here, before the connection is replaced and another apply is
  // queued.
  if (controller == nullptr || controller_ == controller) return;
  controller_ = controller;
  disconnect(observation_);
  observation_ = connect(controller, &SidebarSplitController::isCollapsedChanged, this, &MacSidebarColumn::observe);
  // The observation's first delivery: the value at attaching.
  observe();
}

void MacSidebarColumn::observe() {
  if (!controller_) return;
  // The value travels with the queued call, so a collapse and an expand in one turn queue true,
  // then false, and end on false.
  const bool collapsed = controller_->isCollapsed();
  // Applied a main turn later, as the controller may change again before then.
  QMetaObject::invokeMethod(
      this, [self = QPointer<MacSidebarColumn>(this), collapsed] { if (self) self->apply(collapsed); },
      Qt::QueuedConnection);
}

void MacSidebarColumn::apply(bool collapsed) {
  if (isCollapsed_ != collapsed) {
    isCollapsed_ = collapsed;
    Q_EMIT isCollapsedChanged();
  }
  // The controller may have died since the call was queued. With an expanded sidebar at attaching,
  // false meets false and no signal goes out, yet the menu still needs its controller below.
  if (!controller_) return;
  menu_.setSidebarController(controller_);
  menu_.setSidebarCollapsed(collapsed);
}

void MacSidebarColumn::reveal() {
  platform::runGuarded([&] {
    if (isCollapsed_ && controller_) controller_->toggleSidebar();
  });
}

void MacSidebarColumn::toggle() {
  platform::runGuarded([&] {
    if (controller_) controller_->toggleSidebar();
  });
}

MacSidebarColumnReader::MacSidebarColumnReader(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  setActiveFocusOnTab(false);
}

void MacSidebarColumnReader::setColumn(MacSidebarColumn* column) {
  if (column_ == column) return;
  column_ = column;
  Q_EMIT columnChanged();
}

SidebarSplitController* MacSidebarColumnReader::controllerAbove(const QQuickItem* item) {
  for (const QQuickItem* ancestor = item ? item->parentItem() : nullptr; ancestor != nullptr;
       ancestor = ancestor->parentItem()) {
    // An ancestor without the property yields an invalid variant, which casts to null, and the
    // walk goes on.
    const QVariant carried = ancestor->property("sidebarController");
    if (auto* controller = qobject_cast<SidebarSplitController*>(carried.value<QObject*>())) return controller;
  }
  return nullptr;
}

void MacSidebarColumnReader::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemSceneChange || value.window == nullptr) return;
  QMetaObject::invokeMethod(
      this,
      [self = QPointer<MacSidebarColumnReader>(this)] {
        // The reader may be gone by now, and its column is read only here, so one set after the
        // item entered the window still counts.
        if (!self) return;
        SidebarSplitController* controller = controllerAbove(self);
        if (controller != nullptr && self->column_) self->column_->attach(controller);
      },
      Qt::QueuedConnection);
}

}  // namespace vorla::app
