#pragma once
// The layers a window's popups make (menus, popovers, sheets, alerts) and the rules that keep
// them one at a time, as on this desktop:
// - a press outside the open menus and popovers closes them and does nothing else: it reaches
//   nothing beneath (a press on the menu bar that owns an open menu is the bar's own);
// - Escape closes the topmost layer only, whatever had the keyboard beneath it;
// - a tooltip goes once something opens over the control it belongs to.
// Tooltips are no layer. Qt Quick's popup classes are private: they are told apart by class name
// and named properties. Main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <vector>

class QKeyEvent;

namespace platform {

struct PopupLayer {
  QObject* popup = nullptr;    // the Popup, Menu or Dialog
  QQuickItem* item = nullptr;  // its item in the window's overlay
};

// The open popups of `window`, lowest first (as they stack: by z, then in the order they
// opened); tooltips and popups on their way out are left out.
std::vector<PopupLayer> openPopupLayers(const QQuickWindow* window);

// Escape in `window` with the keyboard outside the topmost layer: that layer closes (when it
// closes on Escape at all) and the key goes no further. Answers whether the key was used.
// `commit` false only asks (for the shortcut override that comes before the key).
bool closeTopmostLayerOnEscape(QQuickWindow* window, bool commit);

// The application-wide pointer rule above (presses outside menus, tooltips), installed on the
// application on first use and never destroyed.
class PopupPointerRule : public QObject {
  Q_OBJECT

 public:
  static PopupPointerRule& install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PopupPointerRule();
  // After a frame's animations: a tooltip under an open layer is hidden.
  void hideCoveredToolTips(QQuickWindow* window);
  void follow(QQuickWindow* window);

  // The window whose press was taken to close a menu: what follows of that press (moves,
  // release, a double click) goes nowhere either.
  QPointer<QQuickWindow> swallowing_;
  std::vector<QPointer<QQuickWindow>> followed_;
};

}  // namespace platform
