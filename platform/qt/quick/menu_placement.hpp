#pragma once
// Where a menu opened from its control (a menu button, a row opened by its key) shows: below the
// control, `x` along it, as this desktop's menu buttons open theirs; where the window has no room
// for the whole menu below, above the control, as long as there is room there (else on the side
// with more room); and always inside the window, kMargin from its edges (Qt Quick's positioner
// pushes it in there, where a style's menu stood against the window's edge, its frame cut). The
// menu's height comes only as its entries are laid out, once it opens the first time, and may
// change while it shows (an entry shown or hidden): its place follows it until it closes. Opened
// so, it starts on no entry, as a menu opened with the pointer does (the keys' first entry is
// the menu keys' rule). Main thread only.
//
// QML (import PlatformUI): MenuPlacement.popup(menu, button) or MenuPlacement.popup(menu, row, 24)

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace platform {

class MenuPlacement : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // How far a menu stays from the window's edges.
  static constexpr double kMargin = 8;

  using QObject::QObject;

  // Opens `menu` (a Qt Quick Controls Menu) from `control`, as above; nothing when either is
  // missing or the control is in no window.
  Q_INVOKABLE static void popup(QObject* menu, QQuickItem* control, double x = 0);

  // The menu's y in the control's frame: `controlHeight` (below) or −`menuHeight` (above), for a
  // control whose top stands at `controlTop` in a window `windowHeight` tall.
  static double placedY(double controlTop, double controlHeight, double menuHeight, double windowHeight);
};

}  // namespace platform
