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
// the keyboard still rests there once the hand-offs are done (kHold later). A control that code
// gives the keyboard (no Tab, press or shortcut of the person: a layer's own first focus, a page made
// anew, a button enabled again that held the keyboard in its scope, an old page's field reset as
// the page goes) is held too, until the moves settle: a page change moves the keyboard several
// times, each rule a turn after the one before, and only where it rests is told, once no move
// came for two turns of the event loop (kSettle), and not while a rule still awaits the control
// of a page being made (`awaitControl`, kAwaitLimit at most). A person's own move (Tab, a click, a
// shortcut) goes on at once. Each control told is told after those who follow the landings
// (`landing`: a sheet's name taken from the page the control is in) have heard of it. Nothing is
// held while no assistive technology listens. A list whose current row tells the focus
// (AccessibleFocus `tellsRows`) is never told itself here: its row is. The keyboard going back to
// what opened a window's layers as the last of them closes on a choice (a menu's entry, an
// alert's or a sheet's button, the sheet's own work done: anything but Escape) is a hand-off too
// (`holdWayBack`): what was chosen often moves it on a moment later (a page made for the entry, the
// row the alert removed, a card in the place of the field), and a reader heard the control it went
// back to first; a list whose rows tell the focus that it goes back to, once the layer's work is
// done (no key or click of the person in that turn), tells its row only should it rest there
// (AccessibleFocus `holdRows`), unless the person acts on it first. Installed once for
// the application; main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <chrono>
#include <cstdint>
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

  // How long a control awaited for a page being made holds what the keyboard lands on, at most.
  static constexpr std::chrono::milliseconds kAwaitLimit{2000};
  // Turns of the event loop with no move after which a control given by code is told.
  static constexpr int kSettle = 2;

  // Gives `item` the keyboard as a rule's hand-off (a layer's first stop, while the page that will
  // take it is made): its focus-in is held as a container's.
  void handOff(QQuickItem* item, Qt::FocusReason reason);
  // The item being given the keyboard as a hand-off right now (during `handOff`), else null.
  QQuickItem* handingOff() const { return handingOff_; }
  // How many times the person has moved the keyboard (Tab, a click, a shortcut) since the start:
  // a rule that waits to give it somewhere gives up once the person has moved it themselves.
  std::uint64_t movesByThePerson() const { return movesByThePerson_; }

  // While `waiter` awaits a control for the keyboard (a page whose controls come a moment after
  // it is made), what the keyboard lands on is told only once it gives one (or stops awaiting),
  // kAwaitLimit at most.
  void awaitControl(QObject* waiter, bool awaits);

  // A layer closed on a choice, the keyboard on its way back into `place` (the layer beneath, or the
  // window's content: Qt Quick gives it there, the layer rule to what opened the layers): what code
  // gives it to in `place` in this turn and the next, or gave it to in this one, is held as a
  // container's focus is, told only should it rest there kHold. (A layer the choice opens takes it
  // as any layer does.)
  void holdWayBack(QQuickItem* place);

  // Who lets the focus-in event a reader is told of now pass: the rule delivering what it held, or
  // Qt's own event let through at once; how the keyboard came; and in which turn of the event loop
  // (counted from the rule's start).
  struct Passing {
    bool byTheRule = false;
    Qt::FocusReason reason = Qt::OtherFocusReason;
    std::uint64_t turn = 0;
  };
  // The focus-in event being passed on now (or the last one passed on).
  Passing passing() const { return passing_; }
  std::uint64_t turn() const { return turn_; }

  // Tests: while `stopped`, the time what is held rests (kHold) does not pass, as on a machine so
  // busy that a moment of the person's takes longer: a container held is told only should it still
  // rest there kHold after the clock runs again.
  void stopTheHoldClockForTesting(bool stopped);

 Q_SIGNALS:
  // The keyboard is on `item`, a control or an item it rested on, and a reader is about to be
  // told so.
  void landing(QQuickItem* item);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FocusLanding();
  void deliverHeld();
  // Starts the time what is held rests, once the clock runs (stopTheHoldClockForTesting).
  void startHold();
  void settleTurn();
  void deliver(QQuickItem* item, Qt::FocusReason reason);

  struct Held {
    QPointer<QQuickItem> item;
    Qt::FocusReason reason = Qt::OtherFocusReason;
  };
  // Containers, told once they have rested; the last control given by code, once the moves settle.
  std::vector<Held> held_;
  Held settling_;
  QTimer hold_;
  bool holdClockStopped_ = false;
  // The hold was started while its clock stood still.
  bool holdWaitsForTheClock_ = false;
  bool delivering_ = false;
  QQuickItem* handingOff_ = nullptr;
  std::uint64_t movesByThePerson_ = 0;
  // The turns since a move while a control settles; whether a turn is on its way; whether a move
  // came since the last turn.
  int quietTurns_ = 0;
  bool turnPosted_ = false;
  bool movedSinceTurn_ = false;
  std::vector<QPointer<QObject>> waiters_;
  QTimer awaitLimit_;
  // Where the keyboard goes back to as a layer closed on a choice, while it is on its way.
  QPointer<QQuickItem> wayBack_;
  int wayBackTurn_ = 0;
  // A key or a button of the person came in this turn of the event loop.
  bool inputThisTurn_ = false;
  Passing passing_;
  std::uint64_t turn_ = 0;
};

}  // namespace platform
