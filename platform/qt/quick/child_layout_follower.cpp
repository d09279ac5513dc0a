/*
 * Turns changes of the children and of the item's width into `polish()` calls, so that several
 * changes before the next polish end in one layout. `itemChanged` connects a child as it arrives
 * and disconnects it as it leaves; the destructor disconnects those still there.
 */
#include "platform/qt/quick/child_layout_follower.hpp"

namespace platform {

ChildLayoutFollower::~ChildLayoutFollower() {
  for (QQuickItem* child : item_->childItems()) QObject::disconnect(child, nullptr, item_, nullptr);
}

void ChildLayoutFollower::relayout() {
  // Sizing a child during `layOut` can change its implicit size, which would otherwise ask for
  // another polish from within each layout.
  if (!layingOut_) item_->polish();
}

void ChildLayoutFollower::watch(QQuickItem* child) {
  const auto again = [this] { relayout(); };
  QObject::connect(child, &QQuickItem::implicitWidthChanged, item_, again);
  QObject::connect(child, &QQuickItem::implicitHeightChanged, item_, again);
  if (followsVisibility_) QObject::connect(child, &QQuickItem::visibleChanged, item_, again);
}

void ChildLayoutFollower::itemChanged(QQuickItem::ItemChange change, const QQuickItem::ItemChangeData& value) {
  if (change == QQuickItem::ItemChildAddedChange) {
    watch(value.item);
    relayout();
  } else if (change == QQuickItem::ItemChildRemovedChange) {
    // The wildcards drop every connection from this child to the item, including those made
    // elsewhere.
    QObject::disconnect(value.item, nullptr, item_, nullptr);
    relayout();
  }
}

void ChildLayoutFollower::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) {
  if (newGeometry.width() != oldGeometry.width()) relayout();
}

}  // namespace platform
