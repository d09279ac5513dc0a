#pragma once
// What assistive technologies are told beyond what Qt Quick tells them on its own.
//
// postAccessibleEvent: the one way this code posts an accessibility event: to the platform's
// bridge while an assistive technology listens (QAccessible::isActive), and to a test's
// observer. Qt's bridge here (AT-SPI) forwards focus, state, name and show events; it drops
// alert events.
//
// AccessibleFocus: a row of a list that keeps the keyboard itself (a focus scope whose current
// row the arrows move, the keys staying with the list) is announced as the focus while it is
// the list's current row and the list holds the keyboard: `AccessibleFocus.isCurrent` turning
// true posts a focus event for the row a main turn later (after the list's own, which Qt posts
// as the list takes the keyboard), when it is still current and shown in a window. The row
// sets `Accessible.focused` from the same value, so a screen reader finds it focused.
// `currentRowIn` answers the row that is current in such a list: what the keyboard's focus mark
// rings while the list holds the keyboard. Main thread only.
//
// QML (import PlatformUI):
//   Item { Accessible.role: Accessible.ListItem; AccessibleFocus.isCurrent: current; Accessible.focused: current }
//   list.AccessibleFocus.currentRow()   // the list's current row, or null

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QAccessibleEvent;

namespace platform {

void postAccessibleEvent(QAccessibleEvent& event);
// Tests: hears every event posted through postAccessibleEvent (listening or not); empty stops.
void setAccessibleEventObserverForTesting(std::function<void(QAccessibleEvent&)> observer);

class AccessibleFocusAttached;

class AccessibleFocus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("AccessibleFocus only has attached properties")
  QML_ATTACHED(platform::AccessibleFocusAttached)

 public:
  static AccessibleFocusAttached* qmlAttachedProperties(QObject* object);
  // Posts a focus event for `item` now (no check of its place).
  static void post(QQuickItem* item);
  // The shown row at or below `list` whose `AccessibleFocus.isCurrent` is true; null when none.
  static QQuickItem* currentRowIn(const QQuickItem* list);
};

class AccessibleFocusAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isCurrent READ isCurrent WRITE setCurrent NOTIFY isCurrentChanged)

 public:
  explicit AccessibleFocusAttached(QObject* object);
  ~AccessibleFocusAttached() override;

  bool isCurrent() const { return isCurrent_; }
  void setCurrent(bool current);
  // On the list: its current row (AccessibleFocus::currentRowIn), null when none.
  Q_INVOKABLE QQuickItem* currentRow() const;

 Q_SIGNALS:
  void isCurrentChanged();

 private:
  void announceLater();

  friend class AccessibleFocus;

  QPointer<QQuickItem> item_;
  bool isCurrent_ = false;
  // Counts the turns asked for: only the last one announces.
  int pending_ = 0;
};

}  // namespace platform
