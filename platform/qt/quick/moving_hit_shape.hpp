#pragma once
// Where a control that moves with its content takes a press. An item that moves what it holds as a
// transition runs (a card growing out of its strip) says so with the attached
// `ContentMotion.moving`; a control inside it whose `containmentMask` is a `MovingHitShape` takes a
// press anywhere along the way it was shown on screen since that motion began, as well as in its
// bounds: a person presses where they saw it, and by the time the press comes the motion has taken
// it on by a frame or more. While a press on it is held the way is kept, so that the pointer's small
// moves before the release stay on it as it goes on moving away; once the motion is over and no
// press is held, its bounds alone count.
//
// QML (import PlatformUI):
//   Item { ContentMotion.moving: open.running
//          T.AbstractButton { id: button; containmentMask: MovingHitShape { target: button } } }

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace platform {

class ContentMotionAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool moving READ moving WRITE setMoving NOTIFY movingChanged)

 public:
  using QObject::QObject;
  bool moving() const { return moving_; }
  void setMoving(bool moving);

  // Whether an item above `item` (its parents, up to the window's) moves what it holds.
  static bool movesAround(const QQuickItem* item);

 Q_SIGNALS:
  void movingChanged();

 private:
  bool moving_ = false;
};

class ContentMotion : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("ContentMotion only has attached properties")
  QML_ATTACHED(platform::ContentMotionAttached)

 public:
  static ContentMotionAttached* qmlAttachedProperties(QObject* object);
};

class MovingHitShape : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

 public:
  using QObject::QObject;
  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* target);
  // `point` in the target's coordinates.
  Q_INVOKABLE bool contains(const QPointF& point) const;

 Q_SIGNALS:
  void targetChanged();

 private:
  void followWindow();
  // A frame is being drawn: where the target stands in it joins the way while it moves.
  void frameShown();
  bool keepsTheWay() const;

  QPointer<QQuickItem> target_;
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection windowChange_;
  QMetaObject::Connection frames_;
  // The scene's rectangle over every place the target was shown at since the motion began; null
  // while none.
  QRectF way_;
};

}  // namespace platform
