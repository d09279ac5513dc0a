#pragma once
// The layers a window's popups make (menus, popovers, sheets, alerts) and the rules that keep
// them one at a time, as on this desktop:
// - a press outside the open menus and popovers closes them and does nothing else: it reaches
//   nothing beneath (a press on the menu bar that owns an open menu is the bar's own); a touch
//   is a press as a mouse button's is;
// - Escape closes the topmost layer only, whatever had the keyboard beneath it;
// - a tooltip goes once something opens over the control it belongs to: a modal layer, a layer
//   over the control's box, or a menu or popover the control opened;
// - a press hides the tooltip shown, and none shows until the pointer moves again: the pressed
//   control's shows anew once the pointer moves and rests on it; while a layer is open no
//   tooltip of a control beneath it shows (one in the topmost layer does);
// - under a modal layer (a sheet, an alert) Alt with a letter or a digit, of any script, is no
//   menu bar's mnemonic: it types nothing and opens nothing; and no key of a shortcut beneath the
//   layer (a menu entry's, the window's) acts, in the window that has the keyboard: only the
//   layer's own shortcuts, and those of what opened over it, do; nor does a shortcut that belongs
//   to another window, from wherever the keyboard is, while that window's modal layer stands
//   over it;
// - Qt Quick's own dialogs (a file picker) are window-modal, as Qt's dialogs are unless told
//   otherwise: the panel Qt Quick draws for one, which it shows without making it modal, is made
//   modal as it opens.
// - the keyboard never rests on what is no control in the topmost sheet or alert (its own item
//   as it opens, a page's container as the page that had it goes), nor beneath it (a sheet that
//   does not take the keyboard itself as it opens): it goes on, once what put it
//   there is done, to the layer's first focus (FocusChain::firstFocus: its default button, else
//   its first stop); let go by a control its page disabled while it works, it rests on the page's
//   first stop as a hand-off (FocusLanding: told only should it stay), for what the work brings;
// - closing the last layer (however it closes) gives the keyboard to the control that opened the
//   first of them: the control the layer stands at (a menu placed at its button, which may take
//   no keyboard on a click: its popup's parent, a control of the window's content); else, opened
//   by a press that gave the keyboard to a control (a button that takes it on a click, a list whose
//   rows tell the focus: a right-click makes the row current), that control; else where the
//   keyboard was before the layers opened (the press took it nowhere: a sheet of the window's own,
//   a menu at the pointer). After a sheet or an alert, when that control is still shown and
//   enabled, unless that way back is forgone (forgoWayBack: what the layer's work opened takes the
//   keyboard, straight), or told another (giveWayBackTo: the button of a menu whose entry opened
//   the sheet or the alert). After menus alone, unless the entry chosen took the keyboard on
//   elsewhere (a page, a field). The control the keyboard is back on is told as a keyboard's focus
//   (KeyboardReturns), as after a Tab, when the person's last input as the layers closed was a key
//   (Escape, Return or Space on a button or an entry, a key that did the sheet's work), whatever
//   opened them and whatever pressed in them before; closed by the pointer (a click on a button
//   or an entry, a press outside that only closes them or lands on a modal layer's dim) it is not.
//   So too as the topmost of several layers closes, for where the keyboard goes back beneath it.
//   Closed on a choice (anything but Escape: an entry, a button, the sheet's own work done), the
//   way back is a screen reader's hand-off (FocusLanding::holdWayBack): what was chosen may move
//   the keyboard on a moment later;
// - a sheet or an alert that opens while the keyboard was the last used in its window (a key
//   pressed, no pointer pressed since), and is used from the keys alone: the control in it that
//   holds the keyboard is told as a keyboard's focus (KeyboardReturns) as it gets it, its first
//   focus as it opens included.
// Tooltips are no layer. Qt Quick's popup classes are private: they are told apart by class name
// and named properties. Main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <vector>

class QKeyEvent;
class QTouchEvent;

namespace platform {

struct PopupLayer {
  QObject* popup = nullptr;    // the Popup, Menu or Dialog
  QQuickItem* item = nullptr;  // its item in the window's overlay
};

// The open popups of `window`, lowest first (as they stack: by z, then in the order they
// opened); tooltips and popups on their way out are left out.
std::vector<PopupLayer> openPopupLayers(const QQuickWindow* window);

// Whether a modal layer (a sheet, an alert) is open in `window`: the menu bar beneath it is
// out of reach.
bool hasModalLayer(const QQuickWindow* window);

// Whether `event` is a mnemonic key that a modal layer of `window` takes and drops: Alt (with
// or without Shift) and a letter or a digit of any script (the key's own, or the text it types:
// a Cyrillic, Greek or Hebrew layout's letter too) while a modal layer is open.
bool isMnemonicUnderModalLayer(const QQuickWindow* window, const QKeyEvent& event);

// Whether a shortcut of `owner` (the object Qt's shortcut map delivers it to) is out of reach
// because `window`, the window with the keyboard, has a modal layer and `owner` lies beneath its
// topmost one: in the window's content, in a layer under it (a closed menu of the bar included)
// or in another window. An owner that lies in no window's items is left alone.
bool isShortcutBeneathModalLayer(const QQuickWindow* window, const QObject* owner);

// The window a shortcut's owner belongs to: the window of the nearest of its items (or of its
// popups' parents) that stands in one, or the window it was made in; null when none.
QQuickWindow* windowOfOwner(const QObject* owner);

// The property of a shortcut's owner that, true, keeps it in reach under every layer: the
// application's Quit, which this desktop's applications answer whatever dialog of theirs is open.
inline constexpr char kActsUnderModalLayers[] = "actsUnderModalLayers";

// Whether a shortcut of `owner` is out of reach, wherever the keyboard is: beneath the modal
// layer of `focusWindow` (isShortcutBeneathModalLayer), or beneath a modal layer of the window it
// belongs to (an application shortcut of the main window's menu while the keyboard is in another
// window). An owner whose `kActsUnderModalLayers` property is true is never out of reach.
bool isShortcutOutOfReach(const QQuickWindow* focusWindow, const QObject* owner);

// Escape in `window` with the keyboard outside the topmost layer: that layer closes (when it
// closes on Escape at all) and the key goes no further. Answers whether the key was used.
// `commit` false only asks (for the shortcut override that comes before the key).
bool closeTopmostLayerOnEscape(QQuickWindow* window, bool commit);

// Escape in `window` with the keyboard in a web page (one of the engine's own items) that lies in
// the topmost layer, which nothing of the window took: the layer closes when it closes on Escape,
// as it does on Escape from its other controls. The page's view keeps every key it is given (the
// engine gives none back to what holds it, used by the page or not), so a sheet around a page
// never heard its Escape. Answers whether the layer closed. A page's own popup (an open select)
// is a window of its own, whose Escape stays there.
bool closeTopmostLayerOnEscapeFromAWebPage(QQuickWindow* window);

// Where the keyboard went back as the last layer of a window closed (or one over others), when a
// key closed it: `item` is then shown as having the keyboard from the keys (its focus mark). Told once the keyboard is there, whoever put it there. The same for the
// control of a sheet or an alert opened from the keys that holds the keyboard.
class KeyboardReturns : public QObject {
  Q_OBJECT

 public:
  static KeyboardReturns& shared();

 Q_SIGNALS:
  void returnedFromKeys(QQuickItem* item);
  void reachedInLayerFromKeys(QQuickItem* item);

 private:
  using QObject::QObject;
};

// The application-wide pointer rule above (presses outside menus, tooltips), installed on the
// application on first use and never destroyed.
class PopupPointerRule : public QObject {
  Q_OBJECT

 public:
  static PopupPointerRule& install();

  // As `window`'s last sheet or alert closes (called while it is on its way out), the keyboard
  // goes back nowhere: what its work opened takes it (a new chat's composer), and it waits on the
  // window's content meanwhile, not on the control it was on before the layers opened (neither by
  // this rule nor by Qt Quick's own return: that control and the items holding it let it go in
  // their scopes). Nothing while no layer is open.
  void forgoWayBack(QQuickWindow* window);
  // While layers are open in `control`'s window, a sheet or an alert among them, the keyboard goes
  // back to `control` as the last of them closes, not to the control that opened the first of
  // them: the button of a menu is where an alert a choice in that menu opened gives it back, also
  // when the menu stood elsewhere than at it.
  // Nothing while no layer is open or `control` is no longer shown and enabled.
  void giveWayBackTo(QQuickItem* control);
  // A key came to `window` that another filter of the application took before this rule saw it
  // (Escape closing the topmost layer): the keys are its last input (Escape, when `escape`).
  // Nothing while the rule is not installed.
  static void keyCame(QQuickWindow* window, bool escape);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PopupPointerRule();
  // After a frame's animations: a tooltip whose control an open layer covers is hidden.
  void hideCoveredToolTips(QQuickWindow* window);
  // Whether a tooltip of `control` may show now: not from a press until the pointer moves, nor
  // beneath an open layer.
  bool toolTipMayShow(const QQuickItem* control) const;
  // `tip` (Qt Quick's tooltip) is kept from showing, or hidden, until the pointer moves on its
  // control with nothing over it.
  void holdToolTip(QObject* tip);
  // The pointer moved to `scenePoint` in `window`: a held tooltip whose control it rests on
  // shows anew after its delay.
  void pointerMoved(QQuickWindow* window, QPointF scenePoint);
  // A touch event of `window`; answers whether the rule took it.
  bool touchEvent(QQuickWindow* window, QTouchEvent& touch);
  void follow(QQuickWindow* window);

  // What the rule keeps of each window it follows, for the keyboard's way back.
  struct Followed {
    QPointer<QQuickWindow> window;
    // The item in the window's content that last had the keyboard while no layer was open, null
    // when nothing there had it.
    QPointer<QQuickItem> ground;
    // The same as the last press came, while that press (and the turn after its release) lasts.
    QPointer<QQuickItem> groundAtPress;
    bool pressing = false;
    // From the first layer's opening to the last one's closing: where the keyboard was before,
    // and whether a modal layer was among them.
    bool layersOpen = false;
    bool modalSeen = false;
    // The last input in the window was a key, not a press of the pointer (or a touch).
    bool keysLast = false;
    // That key was Escape (what closes a layer choosing nothing).
    bool escapeLast = false;
    // The last input was a press outside the open layers that only closed them, or on a modal
    // layer's dim: it chose nothing, as Escape does.
    bool nothingPressedLast = false;
    // The control that opened the first layer, where the keyboard goes back to (see above).
    QPointer<QQuickItem> before;
    // Where the keyboard was as the first layer opened (Qt Quick gives it back there itself).
    QPointer<QQuickItem> wasAt;
    // The way back is forgone this time (forgoWayBack).
    bool wayBackForgone = false;
    // Where the keyboard goes back to, from the last layer's closing until the turn after.
    QPointer<QQuickItem> returning;
    // The same after a layer over others closed by a key, which Qt Quick gives the keyboard back
    // from itself: told as a keyboard's focus when it gets there.
    QPointer<QQuickItem> backFromKeys;
    // The open layers, lowest first, each with where the keyboard was as it opened and whether
    // it was opened and used from the keys alone; and the keyboard's item as last seen.
    struct OpenLayer {
      QPointer<QQuickItem> item;
      QPointer<QQuickItem> before;
      bool byKeys = false;
      // It opened while the keys were the window's last input.
      bool afterKeys = false;
    };
    std::vector<OpenLayer> stack;
    QPointer<QQuickItem> lastFocus;
    // The keyboard's item last looked at in a modal layer, and whether a move to a control waits.
    QPointer<QQuickItem> checkedFocus;
    // The topmost layer as the keyboard was last looked at.
    QPointer<QQuickItem> checkedTop;
    bool movingToControl = false;
    // The control last told as reached from the keys in a modal layer.
    QPointer<QQuickItem> toldInLayer;
  };
  Followed* followed(QQuickWindow* window);
  // From a press until the pointer next moves (in any window), no tooltip shows.
  bool pressHoldsToolTips_ = false;
  // The tooltip last kept from showing and the control it belonged to then.
  QPointer<QObject> heldTip_;
  QPointer<QQuickItem> heldTipControl_;
  // The window's layers and keyboard looked at again: a first layer opening, the last one closing.
  void followLayers(QQuickWindow* window);
  // The layers over other layers: as the topmost closes with layers beneath still open, the
  // keyboard Qt Quick gives back beneath it is told as a keyboard's focus when a key closed it.
  void followStack(QQuickWindow* window, Followed& record, const std::vector<PopupLayer>& layers, QQuickItem* focus);
  // The keyboard on no control in the topmost modal layer: to its first focus, a turn later.
  // `left` is where it was before.
  void keepOnAControl(QQuickWindow* window, Followed& record, const std::vector<PopupLayer>& layers, QQuickItem* focus,
                      QQuickItem* left);
  // The keyboard on a control of the topmost layer, a sheet or an alert opened and used from the
  // keys: told as a keyboard's focus.
  void tellInLayerFromKeys(Followed& record, const std::vector<PopupLayer>& layers, QQuickItem* focus);
  // Tells `item` as a keyboard's focus once the keyboard is on it, now or later in this turn.
  void tellWhenBack(QQuickWindow* window, Followed& record, QQuickItem* item, QQuickItem* focus);
  // The control that opens the first layer, `first`, now (see above).
  QQuickItem* openerOf(QQuickWindow* window, const Followed& record, const PopupLayer& first) const;
  // As the last of menus alone closed: the keyboard to `opener`, unless what was chosen took it
  // elsewhere than where Qt Quick gives it back (`wasAt`); told when a key closed them.
  void giveToOpener(QQuickWindow* window, QQuickItem* opener, QQuickItem* wasAt, bool byKey);
  void pressStarts(QQuickWindow* window, QPointF scenePoint);
  void pressEnds(QQuickWindow* window);

  // The window whose press was taken to close a menu: what follows of that press (moves,
  // release, a double click) goes nowhere either.
  QPointer<QQuickWindow> swallowing_;
  // The same for a touch that closed a menu, until the finger is lifted.
  QPointer<QQuickWindow> touchSwallowing_;
  std::vector<Followed> followed_;
};

}  // namespace platform
