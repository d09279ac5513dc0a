#pragma once
// The window's one Tab loop, as on this desktop: Tab visits every control a person can see and
// use once, in the order the window's items stand (within a ListView or GridView, its rows as
// they stand on screen, along its flow: the order it made them in, filling upwards or making
// rows again as it scrolls back, counts for nothing; and the rows it has not made, beyond its
// cache, in their model order: a key that would leave the rows made while the view holds more
// that way makes the next ones until one with a stop, and a key coming into the view from
// outside reaches its first row (Shift+Tab: its last) though it is not made; the view is
// positioned to contain each row it makes, and a view that keeps its own scroll state, a
// FocusChain.scroller, is told that move as the person's own), Shift+Tab (Back Tab) the same
// controls in the exact reverse, and both go round.
//
// The loop is taken from the window's keyboard layer: the topmost open popup (a sheet, an alert,
// a menu or popover: what lies beneath it is covered), else the window's content without its
// popups. A stop is an item that takes the focus by Tab (`activeFocusOnTab`), is effectively
// visible and enabled, has a size, is not clipped away by an item that does not scroll, and is
// not covered: no item tagged `FocusChain.covers` (an opaque card or panel drawn over the rest)
// that stands above it in the window's paint order lies over any part of the place where it
// shows (inside the scrolling views that hold it, scrolled into view). Within a stop its own
// items are no further stops (a list is one stop, whatever rows it has).
//
// FocusChain::install puts the rule on a window: Tab, Shift+Tab, Back Tab (and with Ctrl, as
// this desktop's text views leave on Ctrl+Tab) move the focus along the loop before any item sees
// the key, and the scrolling views that hold the control reached scroll it into view. Editable
// text that uses Tab itself (the composer, tagged KeyLoop.Composer, which offers Tab to its
// suggestions first; a text area that types a tab) gets a plain Tab and Shift+Tab first and
// calls FocusChain::move when it does not use it. Main thread only.
//
// A stop may lead into another part of the window (`FocusChain.leadsInto`: the conversation shown
// beside a list): while that part has stops, they come right after it in the loop, in their own
// order, and the loop goes on after them where it went on from the stop; Shift+Tab walks the same
// loop back. The keyboard off the loop (on a control that hid while it held it) goes on from
// where that control stands: Tab to the stop after the one standing last before it in the
// window's order, Shift+Tab to that one.
//
// QML (import PlatformUI):
//   Item { FocusChain.covers: true }   // what stands under it leaves the loop
//   ListView { FocusChain.leadsInto: card }   // Tab from the list goes into the card
//   row.FocusChain.reveal()            // the row scrolled into view
//   button.FocusChain.passOn()         // the keyboard on to the next stop (the button goes)
//   button.FocusChain.takeKeyboard()   // the keyboard to the button, scrolled into view
//   Item { FocusChain.shownWhole: true }   // a switch of this row brings its label into view too
//   ListView { FocusChain.scroller: offsetY => controller.scrollTo(offsetY) }
//   Button { FocusChain.takesFirstFocus: true }   // a layer's first focus (its default button)
//   Item { FocusChain.holdsLoop: shown }   // while shown, Tab and Shift+Tab go round its stops alone
//   Button { FocusChain.handsOnItself: true }   // hidden or disabled with the keyboard, it passes it on itself
//
// A page that stands over the rest of the window as a layer of its own (the note's page over the
// home, read as a dialog), tagged `FocusChain.holdsLoop` while it does, holds the loop as a popup
// would: Tab and Shift+Tab go round its stops and never leave it for the window beside it (the
// sidebar), and from outside it (a row of the sidebar clicked meanwhile) they go into it. An open
// popup is the layer still. Only the keys' moves keep to it: what counts as a control elsewhere is
// unchanged.

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QKeyEvent;

namespace platform {

class FocusChainAttached;

class FocusChain : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("FocusChain only has attached properties")
  QML_ATTACHED(platform::FocusChainAttached)

 public:
  static FocusChainAttached* qmlAttachedProperties(QObject* object);

  // Whether `object` is tagged as covering what stands beneath it.
  static bool covers(const QObject* object);

  // The item the keyboard works in: the topmost open popup's item, else the window's content.
  static QQuickItem* layer(const QQuickWindow* window);
  // The stops of the loop, in Tab's order.
  static std::vector<QQuickItem*> stops(const QQuickWindow* window);
  // The shown page of `window` that holds the keys' loop (`holdsLoop`) while no popup is open;
  // null when none does.
  static QQuickItem* loopHolder(const QQuickWindow* window);
  // Whether a covering item above `item` lies over where it shows.
  static bool isCovered(const QQuickItem* item);
  // The part of the window (scene coordinates) where `item` shows: its bounds cut by clipRect.
  // Empty when none of it shows.
  static QRectF shownRect(const QQuickItem* item);
  // Where anything drawn for `item` (its focus ring) may show, in scene coordinates: the window,
  // cut by the layer that holds it (a popup's item: a sheet, an alert, a menu; a covering card or
  // panel that clips) and by the clipping scrolling views that hold it. An item that clips only
  // for its looks (a group's rounded corners) does not cut it.
  static QRectF clipRect(const QQuickItem* item);

  // Where the keyboard goes in the window's keyboard layer when it rests there on no control:
  // the first stop that is or lies in an item tagged `FocusChain.takesFirstFocus` (a default
  // button), else the first stop; null when the layer has none. The tag nearest its stop wins: a
  // default button tagged within a part of the page tagged as a whole (a step's content below
  // its "Back") takes it before the part's first stop.
  static QQuickItem* firstFocus(const QQuickWindow* window);
  // The same choice among `stops` (in the loop's order) held by `within`, tags counted up to it:
  // where a part of the layer made anew (a page in place of another) gives the keyboard first.
  static QQuickItem* firstFocusAmong(const std::vector<QQuickItem*>& stops, const QQuickItem* within);
  // Whether `item`, holding the keyboard, counts as resting on a control: a stop or an item of
  // one, text that takes typing, or a list.
  static bool isOnAControl(const QQuickItem* item);
  // The positioners and layouts under `root` that wait for the next frame to place their items
  // (a page just made: its rows all stand at its top until then, one over the other) place them
  // now, parents first, so that the stops read after it are where they will show: a rule that
  // picks a stop a turn after a page is made (a layer's first focus) saw a control covered by the
  // one that will stand below it, and passed it over.
  static void layOut(QQuickItem* root);

  // The focus moved to the next (or previous) stop after the window's focus item, round the
  // loop; the control reached scrolled into view. False when the loop has no stop.
  static bool move(QQuickWindow* window, bool forward);
  // The same from `from` (the window's focus item, or a control that stood in the loop), the
  // control reached given the keyboard for `reason`.
  static bool moveFrom(QQuickWindow* window, QQuickItem* from, bool forward, Qt::FocusReason reason);
  // The stop that move would give the keyboard to from `from`, null when the loop has none; the
  // rows of a list it reaches beyond those made are made on the way, as by the move.
  static QQuickItem* nextStop(QQuickWindow* window, QQuickItem* from, bool forward);
  // The room kept around a control scrolled into view: the focus ring's outset (it stands that
  // far outside the control's edge), so the whole ring shows.
  static constexpr qreal kRevealMargin = 3;
  // Every scrolling view (a Flickable) that holds `item` scrolls as little as it must for the
  // item and kRevealMargin around it to show whole (its top first when taller than the view),
  // below the view's top margin. Inside an item tagged `FocusChain.shownWhole` (a row that
  // holds a control with its label and description), the whole of that item is shown when the
  // view has room for it.
  static void reveal(QQuickItem* item);
  // The keyboard to `item` as code gives it, shown as a key's move shows the control it
  // reaches: scrolled into view, and kept in view while it stays in a row of an item view that
  // takes its height a layout later (a row just made). Nothing when `item` is in no window.
  static void give(QQuickItem* item, Qt::FocusReason reason = Qt::OtherFocusReason);

  // The rule on `window` (once per window; it goes with the window).
  static void install(QQuickWindow* window);
  // Whether `key` is a key of the loop, and forward.
  static bool isLoopKey(const QKeyEvent& key, bool* forward);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};

class FocusChainAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool covers READ covers WRITE setCovers NOTIFY coversChanged)
  // On a scrolling view that keeps its own scroll state (a list that follows its newest end): a
  // function(offsetY) that scrolls it there as a person's own scroll. None: scrolled at once.
  Q_PROPERTY(QJSValue scroller READ scroller WRITE setScroller NOTIFY scrollerChanged)
  // The part of the window whose stops come right after this one (null: none).
  Q_PROPERTY(QQuickItem* leadsInto READ leadsInto WRITE setLeadsInto NOTIFY leadsIntoChanged)
  // On a row that holds a control with its label and description: a control of it scrolled into
  // view brings the whole row into view (FocusChain::reveal).
  Q_PROPERTY(bool shownWhole READ shownWhole WRITE setShownWhole NOTIFY shownWholeChanged)
  // The stop (or what holds stops) a layer gives the keyboard first (FocusChain::firstFocus).
  Q_PROPERTY(bool takesFirstFocus READ takesFirstFocus WRITE setTakesFirstFocus NOTIFY takesFirstFocusChanged)
  // A page over the rest of the window that holds the loop while shown.
  Q_PROPERTY(bool holdsLoop READ holdsLoop WRITE setHoldsLoop NOTIFY holdsLoopChanged)
  // A control that, hidden or disabled while it holds the keyboard, passes the keyboard on itself
  // when it knows where (the mascot's dock, to the dock the mascot rests on next): the window's
  // rule for a control that goes on its own (HiddenControlFocus) leaves it to it.
  Q_PROPERTY(bool handsOnItself READ handsOnItself WRITE setHandsOnItself NOTIFY handsOnItselfChanged)

 public:
  explicit FocusChainAttached(QObject* object) : QObject(object) {}

  bool covers() const { return covers_; }
  void setCovers(bool covers);
  QJSValue scroller() const { return scroller_; }
  void setScroller(const QJSValue& scroller);
  QQuickItem* leadsInto() const { return leadsInto_; }
  void setLeadsInto(QQuickItem* item);
  bool shownWhole() const { return shownWhole_; }
  void setShownWhole(bool shownWhole);
  bool takesFirstFocus() const { return takesFirstFocus_; }
  void setTakesFirstFocus(bool takesFirstFocus);
  bool holdsLoop() const { return holdsLoop_; }
  void setHoldsLoop(bool holdsLoop);
  bool handsOnItself() const { return handsOnItself_; }
  void setHandsOnItself(bool handsOnItself);
  // The scrolling views holding the item scroll it into view (FocusChain::reveal).
  Q_INVOKABLE void reveal() const;
  // The keyboard, while on the item, goes on to the loop's next stop, as by Tab: for a control
  // that goes away as it acts (the keyboard would go with it, to nothing a reader can name).
  Q_INVOKABLE void passOn() const;
  // The keyboard to the item, as code gives it, shown in view as by a key (FocusChain::give).
  Q_INVOKABLE void takeKeyboard() const;

 Q_SIGNALS:
  void coversChanged();
  void scrollerChanged();
  void leadsIntoChanged();
  void shownWholeChanged();
  void takesFirstFocusChanged();
  void holdsLoopChanged();
  void handsOnItselfChanged();

 private:
  bool covers_ = false;
  QJSValue scroller_;
  QPointer<QQuickItem> leadsInto_;
  bool shownWhole_ = false;
  bool takesFirstFocus_ = false;
  bool holdsLoop_ = false;
  bool handsOnItself_ = false;
};

}  // namespace platform
