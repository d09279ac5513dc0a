/*
 * Fits a view item to the canvas when it is assigned and again whenever the canvas changes size.
 */
#include "app/mascot/animation_canvas.hpp"

namespace vorla::app {

AnimationCanvas::AnimationCanvas(QQuickItem* parent) : QQuickItem(parent) {}

void AnimationCanvas::setView(QQuickItem* view) {
  if (view == view_) return;
  // The pointer reads null once the view is destroyed, and a view since moved to another parent is
  // left there.
  if (view_ && view_->parentItem() == this) view_->setParentItem(nullptr);
  view_ = view;
  if (view_) {
    view_->setParentItem(this);
    view_->setPosition(QPointF(0, 0));
    view_->setSize(size());
  }
  Q_EMIT viewChanged();
}

void AnimationCanvas::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (view_) view_->setSize(newGeometry.size());
}

}  // namespace vorla::app
