#pragma once
// The design kit's small non-visual items: the circular and the overhanging hit shapes (for an
// item's `containmentMask`), and the default button's Return key.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "platform/qt/quick/key_listening_item.hpp"

namespace vorla::app {

// Clicks count inside the circle inscribed in `target`'s bounds, never in its corners.
class CircleHitShape : public QObject {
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

// Clicks count over `target`'s bounds grown to at least `minHeight` (split above and below,
// or all below with `belowOnly`), even where it draws nothing.
class OverhangingTouchShape : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY changed)
  Q_PROPERTY(double minHeight READ minHeight WRITE setMinHeight NOTIFY changed)
  Q_PROPERTY(bool belowOnly READ belowOnly WRITE setBelowOnly NOTIFY changed)

 public:
  using QObject::QObject;
  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* target);
  double minHeight() const { return minHeight_; }
  void setMinHeight(double minHeight);
  bool belowOnly() const { return belowOnly_; }
  void setBelowOnly(bool belowOnly);
  Q_INVOKABLE bool contains(const QPointF& point) const;

 Q_SIGNALS:
  void changed();

 private:
  QPointer<QQuickItem> target_;
  double minHeight_ = 44;
  bool belowOnly_ = false;
};

// The window's default button: Return or Enter (no Shift, Control, Option or Command) in this
// item's layer emits `triggered` while `active` is set and the item is visible, unless the
// focus is in multi-line editable text (whose Return is a line break).
class DefaultButtonKeys : public platform::KeyListeningItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

 public:
  explicit DefaultButtonKeys(QQuickItem* parent = nullptr) : KeyListeningItem(parent) {}
  bool active() const { return active_; }
  void setActive(bool active);

 Q_SIGNALS:
  void activeChanged();
  void triggered();

 protected:
  bool handleKey(const QKeyEvent& event) override;

 private:
  bool active_ = true;
};

}  // namespace vorla::app
