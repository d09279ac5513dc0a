#pragma once
// What a screen reader is told as the keyboard moves in a Qt Quick window. Qt Quick tells
// assistive technologies of every item that takes the keyboard as it takes it (its focus-in
// event), and of the nearest item with an accessible side of its own when the item has none.
// The keyboard often passes over a container on its way to a control: an item that held it
// leaves (a card or a page torn down hands it to the loader or scope that held the item), a
// popup's own item or list takes it as the popup opens, and the rule that moves it on to the
// control (a layer's first focus, a page's or a card's return, a menu's first entry) does so a
// turn later, once what put it there is done. A reader heard the container first (an unnamed
// "filler" the size of the window, or a "menu bar"), then the control.
//
// The rule: the focus-in event of an item that is no control (it takes no Tab, no typing, and is
// no control of Qt Quick Controls other than a popup's own item; or it is a list with no
// accessible side of its own, announced as what holds it) is held back, and delivered only if
// the keyboard still rests there once the hand-offs are done (kHold later). So is a control's
// given the keyboard by a rule that finds it a place as what held it went (`handOff`: a layer's
// first focus while a page is made in place of the one that had it), and the page's own control
// that takes it a moment later is the one heard. Each other focus-in event of a control goes on at
// once, after those who follow the landings (`landing`: a sheet's name taken from the page the
// control is in) have heard of it; a held one is heard of too, once it is delivered. Installed
// once for the application; main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <chrono>
#include <vector>

namespace platform {

class FocusLanding : public QObject {
  Q_OBJECT

 public:
  // How long the keyboard rests on a container before it is told of.
  static constexpr std::chrono::milliseconds kHold{500};

  // The rule, made and installed on its first call (never destroyed: the application's event
  // filter outlives its events).
  static FocusLanding& install();

  // Whether the keyboard on `item` is told of only once it rests there (read from the item's
  // flags and class alone, as items may be torn down).
  static bool isContainer(const QQuickItem* item);

  // Gives `item` the keyboard as a rule's hand-off: its focus-in is held as a container's.
  void handOff(QQuickItem* item, Qt::FocusReason reason);

 Q_SIGNALS:
  // The keyboard is on `item`, a control or an item it rested on, and a reader is about to be
  // told so.
  void landing(QQuickItem* item);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FocusLanding();
  void deliverHeld();

  struct Held {
    QPointer<QQuickItem> item;
    Qt::FocusReason reason = Qt::OtherFocusReason;
  };
  std::vector<Held> held_;
  QTimer hold_;
  bool delivering_ = false;
  QQuickItem* handingOff_ = nullptr;
};

}  // namespace platform
