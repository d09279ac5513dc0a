#pragma once
// The keys of every menu (Qt Quick Controls' Menu, drawn in its window) of the application, as
// this desktop's menus take them: a menu opened from the keyboard (the last input before it
// took the keyboard was a key: a menu button's Space or Return, F10, a menu bar's Left or
// Right, a context-menu key) starts on its first entry that can act, which takes the keyboard
// and so is announced, also when the menu opened again hands the keyboard straight to its list; Up and Down move to the previous and next entry that can act, round past
// the ends (Qt's own stop there and land on hidden entries). A menu opened with the pointer
// starts on no entry, as Qt's does; Down then takes the first, Up the last. An entry can act
// when it is shown, enabled and takes the keyboard (separators do not). Installed on a window (every
// window with a keyboard focus mark installs it on its own; once per window): it watches the
// window's own input events, every key as it begins (a key an application rule takes before the
// window sees it, the ring's Return or an alert's, is still the last input) and the window's
// focus item; the moves listen through the key hub.
// As a menu opens (its popup is put in the window's overlay, or takes the keyboard, or its list
// does), its popup is named for readers by its title, else by the control it opened at (Qt leaves
// it nameless), and its scroll indicator is kept from them, before a reader is told it shows.
// A menu that opens under a pointer at rest (the pointer left over the place where it opens) takes
// no hover from it until the pointer moves: Qt made the entry under the resting pointer current
// as the menu showed, taking the keyboard from the keys' first entry (a reader heard "Photos…",
// then "Files…" under the pointer, and Down went on from there, to the entry not meant).
// Left or Right in a menu sets its `movesOnByKeys`, when it has one, before the menu bar moves on
// (a menu that closes a frame later then, so that the next one takes the keyboard from it).
// Main thread only.

#include <QObject>
#include <QPointF>
#include <QPointer>

class QQuickItem;
class QQuickWindow;

namespace platform {

class MenuKeys : public QObject {
  Q_OBJECT

 public:
  // Installs the rule on `window`; a later call for the same window does nothing.
  static void install(QQuickWindow* window);

  // The menu whose popup holds `item` (its popup item, an entry or what lies in one), or null.
  static QObject* menuHolding(const QQuickItem* item);
  // The index of the first (or, with `last`, the last) entry of `menu` that can act; -1 when
  // none can.
  static int actingEntry(QObject* menu, bool last);
  // The entry that can act after (or, not `forward`, before) index `from` of `menu`, round past
  // the ends; from -1 the first (or the last); -1 when none can.
  static int nextActingEntry(QObject* menu, int from, bool forward);

  // A key press begins in the window (its shortcut override, sent before any rule may take the
  // key): the key is the window's last input.
  void keyBegins() { lastInputWasKey_ = true; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit MenuKeys(QObject* parent);
  static void listenForKeys();
  void focusMoved(QQuickItem* item);
  void startOnFirstEntry(QObject* menu, QQuickItem* holder);
  // The pointer rests where `menu` opens: its entries take no hover until it moves.
  void holdHover(QObject* menu);
  void letHoverGo();

  bool lastInputWasKey_ = false;
  // Where the pointer was last seen in the window (scene), and whether it has been seen.
  QPointF pointer_;
  bool pointerSeen_ = false;
  // The menu whose entries take no hover, and where the pointer rested as it opened.
  QPointer<QObject> hoverHeld_;
  QPointF restingAt_;
};

}  // namespace platform
