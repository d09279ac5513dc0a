#pragma once
// Where a control that moves with its content takes a press. An item that moves what it holds as a
// transition runs (a card growing out of its strip) says so with the attached
// `ContentMotion.moving`; a control inside it whose `containmentMask` is a `MovingHitShape` takes a
// press anywhere along the way it was shown on screen since that motion began, as well as in its
// bounds: a person presses where they saw it, and by the time the press comes the motion has taken
// it on by a frame or more. An item whose motion takes what it holds to a place known beforehand
// (a card's header rising to where it stands once the card has grown) says how far its top edge has
// still to go (attached `ContentMotion.ahead`); the control, held at its distance below that edge,
// then also takes a press where it will stand once the motion is over: a person who knows where the
// button stands clicks there before it has arrived. While a press on it is held the way is kept, so
// that the pointer's small moves before the release stay on it as it goes on moving away; once the
// motion is over and no press is held, its bounds alone count.
//
// An item that clips what it holds finds a press for its children only inside itself: the moving
// item, which stands where it is shown, takes `MotionFootprint` as its containment mask, so that a
// press where its controls will stand, outside it yet, still reaches them.
//
// QML (import PlatformUI):
//   Item { id: mover; clip: true
//          ContentMotion.moving: open.running; ContentMotion.ahead: Qt.point(0, height - fullHeight)
//          containmentMask: MotionFootprint { target: mover }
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
  // How far its top edge has still to go before the motion ends, in its own coordinates; (0, 0)
  // where the motion's end is not known beforehand. Read only while `moving`.
  Q_PROPERTY(QPointF ahead READ ahead WRITE setAhead NOTIFY aheadChanged)

 public:
  using QObject::QObject;
  bool moving() const { return moving_; }
  void setMoving(bool moving);
  QPointF ahead() const { return ahead_; }
  void setAhead(QPointF ahead);

  // The nearest item above `item` (its parents, up to the window's) that moves what it holds, or
  // null while none does.
  static QQuickItem* moverAround(const QQuickItem* item);
  static bool movesAround(const QQuickItem* item) { return moverAround(item) != nullptr; }
  // How far `item`, held at its distance below its mover's top edge, has still to go, in the
  // scene's coordinates; (0, 0) while nothing around it moves.
  static QPointF aheadOf(const QQuickItem* item);

 Q_SIGNALS:
  void movingChanged();
  void aheadChanged();

 private:
  bool moving_ = false;
  QPointF ahead_;
};

class ContentMotion : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("ContentMotion only has attached properties")
  QML_ATTACHED(platform::ContentMotionAttached)

 public:
  static ContentMotionAttached* qmlAttachedProperties(QObject* object);
};

// The containment mask of an item that moves what it holds: its bounds and, while it moves, the
// same bounds where its top edge will stand once the motion is over (`ContentMotion.ahead`).
class MotionFootprint : public QObject {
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
  QPointer<QQuickItem> target_;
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
