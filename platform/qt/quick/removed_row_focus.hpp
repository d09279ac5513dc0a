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
// visit, gives it to its field, not to its "Back"); nothing moves when no row has a stop, or when something
// else has given the keyboard to a control meanwhile. The control is given the keyboard as code
// gives it (Qt::OtherFocusReason): the focus mark rings it when keys were the last input, and a
// screen reader hears it once, where it rests (FocusLanding). Installed once for the
// application; main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>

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
  // The keyboard, on no control of `window` after the row at `index` of `repeater` went, to the
  // row that took its place.
  void giveToPlaceOf(QQuickWindow* window, QObject* repeater, int index);

  std::vector<QPointer<QObject>> followed_;
};

}  // namespace platform
