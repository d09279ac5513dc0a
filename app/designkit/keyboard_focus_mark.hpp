#pragma once
// The window's one keyboard-focus mark: whatever control the keyboard reached by Tab or
// Shift+Tab (a button, a chip, a toggle, a close button), or reached in any way but a press while
// a key was the window's last input (as this desktop shows the focus once keys are in use: a
// page made anew after Return gives its first control the keyboard), or holds the keyboard as
// Return, Enter, Space, an arrow, Home, End, Page Up or Page Down is pressed (a list clicked into,
// then moved by the arrows; a page's first control given the keyboard as the page came after a
// click: a click rings nothing, a key does), or was given back as the last layer
// opened and used from the keys closed (platform::KeyboardReturns: a menu, a sheet, an alert),
// or was given by a sheet or an alert opened from the keys (its first focus), shows the focus ring
// (MacKeyboardFocusMark.qml draws it over everything, popups and sheets included). Text fields
// and areas show their caret (and some their own ring) and lists their current row, so they get
// none; a list that keeps the keyboard itself and tells its current row to assistive
// technologies (platform::AccessibleFocus, the sidebar's) has the ring on that row. The mark
// goes with the focus, and when the pointer is pressed anywhere in the window.
// The button that holds the keyboard acts on Return and keypad Enter as on Space, ringed or not
// (after a press elsewhere in the window too), where no default button of the window
// (DefaultButtonKeys) takes the key first; a row of Qt Quick's own file or folder panel takes
// Return itself (it opens its folder, as a double click does; Space only chooses it). A button
// that holds the keyboard unseen (hidden with its page, faded out) takes neither key.
//
// `target` is the marked item (null: none), `rect` its bounds in the window's scene (inset where
// the ring just outside them would run past `clip`, so the ring shows whole), `radius`
// the corners of its background (else its own `radius`, else 6), at most half its shorter side,
// and `clip` the part of the scene the mark may show in (platform::FocusChain::clipRect): the
// layer the item lies in (its sheet, its card), cut by the scrolling views that hold it, so the
// ring never shows beyond its sheet or the view it scrolls in; a group that clips its rounded
// corners does not cut it.
//
// The tracker also puts the window's one Tab loop on its window (platform::FocusChain).
// Main thread only.
//
// QML (import Vorla.DesignKit): MacKeyboardFocusTracker { window: … }.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

// Whether `item` shows a mark of its own while it has the keyboard: a text field or area, or a
// list (a Flickable) with its current row.
bool marksItsOwnFocus(const QQuickItem* item);

class MacKeyboardFocusTracker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  Q_PROPERTY(QQuickItem* target READ target NOTIFY targetChanged)
  Q_PROPERTY(QRectF rect READ rect NOTIFY rectChanged)
  Q_PROPERTY(qreal radius READ radius NOTIFY rectChanged)
  Q_PROPERTY(QRectF clip READ clip NOTIFY rectChanged)

 public:
  using QObject::QObject;

  QQuickWindow* window() const { return window_; }
  void setWindow(QQuickWindow* window);
  QQuickItem* target() const { return target_; }
  QRectF rect() const { return rect_; }
  qreal radius() const { return radius_; }
  QRectF clip() const { return clip_; }

 Q_SIGNALS:
  void windowChanged();
  void targetChanged();
  void rectChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void focusMoved();
  // The keyboard is back on `item` from layers used from the keys, or on it in a sheet or an
  // alert opened from the keys: marked as after a Tab.
  void keyboardBack(QQuickItem* item);
  void setTarget(QQuickItem* target);
  void measure();

  // The window while it is one: null once it is being destroyed (its events still pass the
  // filter then, when it is a QWindow no longer a QQuickWindow).
  QQuickWindow* liveWindow() const { return qobject_cast<QQuickWindow*>(windowObject_.data()); }

  QPointer<QQuickWindow> window_;
  QPointer<QObject> windowObject_;
  QPointer<QQuickItem> target_;
  QRectF rect_;
  QRectF clip_;
  qreal radius_ = 0;
  bool watchesFocus_ = false;
  // A key was the window's last input (no press since).
  bool keysLast_ = false;
  QMetaObject::Connection focusConnection_;
  QMetaObject::Connection frameConnection_;
  QMetaObject::Connection returnsConnection_;
};

}  // namespace vorla::app
