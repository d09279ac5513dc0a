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
// rings while the list holds the keyboard.
// One rule for what a reader hears of such a list: its current row, once. The list marked
// `tellsRows` is not told itself as it takes the keyboard (platform::FocusLanding drops its
// focus-in for readers), only when it holds the keyboard with no current row (two turns later);
// a row made current again for the same `rowKey` (the same row made anew, the selection written
// twice) while the list keeps the keyboard is not told again. A list whose taking of the keyboard
// is held back as a hand-off (`holdRows`: the way back as a layer closed on a choice, which what
// was chosen may move on a moment later) tells nothing of its rows until `tellRows` says where it
// rests. Main thread only.
//
// QML (import PlatformUI):
//   FocusScope { AccessibleFocus.tellsRows: true; ... }
//   Item { Accessible.role: Accessible.ListItem; AccessibleFocus.isCurrent: current; AccessibleFocus.rowKey: key
//          Accessible.focused: current }
//   list.AccessibleFocus.currentRow()   // the list's current row, or null

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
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
  // Whether `item` is a list whose rows tell the focus (`tellsRows`).
  static bool tellsRows(const QQuickItem* item);
  // While held, the rows of `list` (and the list itself) tell nothing as it takes the keyboard.
  static void holdRows(QQuickItem* list, bool held);
  static bool rowsHeld(const QQuickItem* list);
  // Ends the hold of `list` and, while it holds the keyboard, tells its current row (the list
  // itself when none is current) now, as its taking of the keyboard would have.
  static void tellRows(QQuickItem* list);
};

class AccessibleFocusAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isCurrent READ isCurrent WRITE setCurrent NOTIFY isCurrentChanged)
  Q_PROPERTY(QString rowKey READ rowKey WRITE setRowKey NOTIFY rowKeyChanged)
  Q_PROPERTY(bool tellsRows READ tellsRows WRITE setTellsRows NOTIFY tellsRowsChanged)

 public:
  explicit AccessibleFocusAttached(QObject* object);
  ~AccessibleFocusAttached() override;

  bool isCurrent() const { return isCurrent_; }
  void setCurrent(bool current);
  QString rowKey() const { return rowKey_; }
  void setRowKey(const QString& key);
  bool tellsRows() const { return tellsRows_; }
  void setTellsRows(bool tells);
  // On the list: its current row (AccessibleFocus::currentRowIn), null when none.
  Q_INVOKABLE QQuickItem* currentRow() const;
  // On the list: its rows tell nothing (AccessibleFocus::holdRows) until the list lets go of the
  // keyboard or the person presses a key or the pointer in its window. A row clicked to open a page
  // is made current as the way back while the list keeps the keyboard until the page takes it: a
  // reader hears the page, not the row, also when the page comes a moment later.
  Q_INVOKABLE void holdRowsUntilTheKeyboardMoves();

 Q_SIGNALS:
  void isCurrentChanged();
  void rowKeyChanged();
  void tellsRowsChanged();

 private:
  void announceLater();
  // On a list: it took the keyboard; told itself when no row is current once it settles.
  void listFocused(int turnsLeft);
  // Ends a hold of holdRowsUntilTheKeyboardMoves.
  void endHold();
  bool eventFilter(QObject* watched, QEvent* event) override;

  friend class AccessibleFocus;

  QPointer<QQuickItem> item_;
  bool isCurrent_ = false;
  QString rowKey_;
  bool tellsRows_ = false;
  QMetaObject::Connection listFocus_;
  // Counts the turns asked for: only the last one announces.
  int pending_ = 0;
  // The window whose presses end a hold of holdRowsUntilTheKeyboardMoves, while one lasts.
  QPointer<QQuickWindow> holdingIn_;
};

}  // namespace platform
