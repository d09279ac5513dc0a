/*
 * Widens a control's hit area while an ancestor is marked as moving. The attached object holds the
 * moving flag and the remaining offset, and static lookups find the nearest moving ancestor and
 * turn its offset into scene coordinates. MotionFootprint reads the motion of its own target,
 * whereas MovingHitShape asks about the target's ancestors and also collects, frame by frame, the
 * scene rectangle in which the target was drawn. Both hit tests try the plain bounds first.
 */
#include "platform/qt/quick/moving_hit_shape.hpp"
#include "platform/qt/quick/qml_attached.hpp"

#include <QtQml/qqml.h>

namespace platform {

void ContentMotionAttached::setMoving(bool moving) {
  if (moving_ == moving) return;
  moving_ = moving;
  Q_EMIT movingChanged();
}

void ContentMotionAttached::setAhead(QPointF ahead) {
  if (ahead_ == ahead) return;
  ahead_ = ahead;
  Q_EMIT aheadChanged();
}

namespace {

ContentMotionAttached* movingAt(QQuickItem* at) {
  auto* motion = qmlAttachedTo<ContentMotion, ContentMotionAttached>(at, false);
  return motion != nullptr && motion->moving() ? motion : nullptr;
}

// How far the top edge of `mover` has still to go, in the scene's coordinates.
QPointF sceneAhead(QQuickItem* mover, const ContentMotionAttached& motion) {
  // Subtracting the mapped origin drops the mover's position but keeps its scale and rotation: at
  // scene (0, 300) and scale 0.5, an ahead of (0, -100) gives (0, 250) - (0, 300) = (0, -50).
  return mover->mapToScene(motion.ahead()) - mover->mapToScene(QPointF(0, 0));
}

}  // namespace

QQuickItem* ContentMotionAttached::moverAround(const QQuickItem* item) {
  for (QQuickItem* at = item != nullptr ? item->parentItem() : nullptr; at != nullptr; at = at->parentItem()) {
    if (movingAt(at) != nullptr) return at;
  }
  return nullptr;
}

QPointF ContentMotionAttached::aheadOf(const QQuickItem* item) {
  QQuickItem* mover = moverAround(item);
  return mover != nullptr ? sceneAhead(mover, *movingAt(mover)) : QPointF();
}

ContentMotionAttached* ContentMotion::qmlAttachedProperties(QObject* object) {
  return new ContentMotionAttached(object);
}

void MotionFootprint::setTarget(QQuickItem* target) {
  if (target_ == target) return;
  target_ = target;
  Q_EMIT targetChanged();
}

bool MotionFootprint::contains(const QPointF& point) const {
  if (!target_) return false;
  const QRectF bounds(0, 0, target_->width(), target_->height());
  if (bounds.contains(point)) return true;
  const ContentMotionAttached* motion = movingAt(target_);
  // With a target 100 tall and ahead (0, -40), points from y = -40 to 60 count too.
  return motion != nullptr && bounds.translated(motion->ahead()).contains(point);
}

void MovingHitShape::setTarget(QQuickItem* target) {
  if (target_ == target) return;
  QObject::disconnect(windowChange_);
  target_ = target;
  // Cleared here because followWindow() returns early when the old and new targets share a window,
  // which would leave the old target's way in force.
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
  // The way is one bounding rectangle: shown at y 300 to 340 and then at 260 to 300, it spans 260
  // to 340.
  way_ = way_.isNull() ? shown : way_.united(shown);
}

bool MovingHitShape::contains(const QPointF& point) const {
  if (!target_) return false;
  const QRectF bounds(0, 0, target_->width(), target_->height());
  if (bounds.contains(point)) return true;
  // A way left from a finished motion is ignored even before the next frame clears it.
  if (!keepsTheWay()) return false;
  const QPointF inScene = target_->mapToScene(point);
  if (!way_.isNull() && way_.contains(inScene)) return true;
  // Where it will stand once the motion is over.
  const QPointF ahead = ContentMotionAttached::aheadOf(target_);
  return !ahead.isNull() && target_->mapRectToScene(bounds).translated(ahead).contains(inScene);
}

}  // namespace platform
