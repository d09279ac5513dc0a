#pragma once
// Where the keyboard goes when the row that holds it leaves its list, as on this desktop: to the
// row that takes the removed row's place (the next row, else the previous one), on that row's
// first control. A row that goes (an invitation cancelled, a member removed, an agent unlinked)
// tore its control down, and the keyboard fell to the page or the sheet that held the list,
// which gave it to its first stop ("Back").
//
// The rule follows every Qt Quick Repeater a row of which has held the keyboard (found as the
// keyboard enters an item that lies in one of its rows). As such a Repeater removes the row that
// holds the keyboard, the keyboard goes, once the list's change is done, to the first focus (of the
// window's keyboard layer: platform::FocusChain; the stop tagged `FocusChain.takesFirstFocus`, else
// the first stop) in the row now at its place, else in the rows after it, else in the rows before
// it (a page made in place of the one that had the keyboard, in a Repeater of one screen per
// visit, gives it to its field, not to its "Back"), else, with no row left, to the first stop
// after the list in its container (the list's empty state: "Connect" once a connector's last
// account has gone, the first agent to add once the last linked one has); nothing moves when no
// row has a stop, or when something else has given the keyboard to a control meanwhile.
//
// A row the keyboard left for what it opened (its alert, its page, the details beside the list)
// that goes while the keyboard is there is followed too: should the keyboard have fallen or then
// fall (onto no control, or onto the stop a layer hands it to as the alert or the control it was
// on goes), within kFallLimitMs and before the person's next key or press, it goes to the row in
// its place the same way (an account disconnected, an agent unlinked from its details).
//
// The control is given the keyboard as code gives it (Qt::OtherFocusReason): the focus mark rings
// it when keys were the last input, and a screen reader hears it once, where it rests
// (FocusLanding). Installed once for the application; main thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <vector>

namespace platform {

// When `row` is a row of a Qt Quick Repeater: the rows that take its place should it leave the
// list, in the order the keyboard tries them (the rows after it, then those before it, nearest
// first); else nothing. Read by the rules that give the keyboard back to a row once its page is
// shown again, where the row may have gone meanwhile.
std::vector<QQuickItem*> rowsInPlaceOf(const QQuickItem* row);

class RemovedRowFocus : public QObject {
  Q_OBJECT

 public:
  // How long after a row the keyboard had left goes its fall is followed.
  static constexpr int kFallLimitMs = 2000;

  // The rule, made and installed on its first call (never destroyed: the application's event
  // filter outlives its events).
  static RemovedRowFocus& install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  RemovedRowFocus();
  // The Repeaters a row of which holds `item`, followed from now on.
  void followRowsHolding(QQuickItem* item);
  Q_SLOT void rowRemoved(int index, QQuickItem* row);
  enum class Given { toThePlace, noPlace, elsewhere };
  // The keyboard, on no control of `window` after the row at `index` of `repeater` went (or on
  // the stop a layer handed it to; on any when it `fallen` since), to the row that took its
  // place; `elsewhere` when someone put it on a control meanwhile, `noPlace` when no row (nor
  // the list's empty state) can take it yet.
  Given giveToPlaceOf(QQuickWindow* window, QObject* repeater, int index, bool fallen);
  // The row at `index` of `repeater` went while the keyboard was away in what it opened, or with
  // no row yet to take it: its fall in `window` is followed (see above) as the keyboard moves and
  // the list changes; `fallen` when it has fallen already.
  void followFall(QQuickWindow* window, QObject* repeater, int index, bool fallen);
  Q_SLOT void lookAtFallLater();
  void lookAtFall();
  void endFall();

  struct Followed {
    QPointer<QObject> repeater;
    // Its row that held the keyboard last.
    QPointer<QQuickItem> lastHeld;
  };
  std::vector<Followed> followed_;
  struct Fall {
    // The window, held as an object: its last events come as it is torn down, once it is a Qt
    // Quick window no more.
    QPointer<QObject> window;
    QPointer<QObject> repeater;
    int index = -1;
    bool fallen = false;
    QMetaObject::Connection moves;
    QMetaObject::Connection listChanges;
    QMetaObject::Connection frames;
    QElapsedTimer since;
  };
  Fall fall_;
  // The item the keyboard came to last, when a layer handed it there (FocusLanding::handOff).
  QPointer<QQuickItem> handedOff_;
};

}  // namespace platform
