#include "platform/qt/quick/moving_hit_shape.hpp"
#include "platform/qt/quick/qml_attached.hpp"

#include <QtQml/qqml.h>

namespace platform {

void ContentMotionAttached::setMoving(bool moving) {
  if (moving_ == moving) return;
  moving_ = moving;
  Q_EMIT movingChanged();
}

bool ContentMotionAttached::movesAround(const QQuickItem* item) {
  for (QQuickItem* at = item != nullptr ? item->parentItem() : nullptr; at != nullptr; at = at->parentItem()) {
    auto* motion = qmlAttachedTo<ContentMotion, ContentMotionAttached>(at, false);
    if (motion != nullptr && motion->moving()) return true;
  }
  return false;
}

ContentMotionAttached* ContentMotion::qmlAttachedProperties(QObject* object) {
  return new ContentMotionAttached(object);
}

void MovingHitShape::setTarget(QQuickItem* target) {
  if (target_ == target) return;
  QObject::disconnect(windowChange_);
  target_ = target;
  way_ = QRectF();
  if (target_) windowChange_ = connect(target_.data(), &QQuickItem::windowChanged, this, &MovingHitShape::followWindow);
  followWindow();
  Q_EMIT targetChanged();
}

void MovingHitShape::followWindow() {
  QQuickWindow* window = target_ ? target_->window() : nullptr;
  if (window_ == window) return;
  QObject::disconnect(frames_);
  window_ = window;
  way_ = QRectF();
  // Read as each frame takes the items' state to draw it: on the render thread while the main
  // thread waits (or on the main thread, where it renders), so the way holds every place drawn.
  if (window_) {
    frames_ = connect(window_.data(), &QQuickWindow::beforeSynchronizing, this, &MovingHitShape::frameShown,
                      Qt::DirectConnection);
  }
}

bool MovingHitShape::keepsTheWay() const {
  return target_ && (ContentMotionAttached::movesAround(target_) || target_->property("pressed").toBool());
}

void MovingHitShape::frameShown() {
  if (!keepsTheWay()) {
    way_ = QRectF();
    return;
  }
  const QRectF shown = target_->mapRectToScene(QRectF(0, 0, target_->width(), target_->height()));
  way_ = way_.isNull() ? shown : way_.united(shown);
}

bool MovingHitShape::contains(const QPointF& point) const {
  if (!target_) return false;
  if (QRectF(0, 0, target_->width(), target_->height()).contains(point)) return true;
  return keepsTheWay() && !way_.isNull() && way_.contains(target_->mapToScene(point));
}

}  // namespace platform
