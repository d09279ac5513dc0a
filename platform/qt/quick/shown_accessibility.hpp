#pragma once
// What assistive technologies are told of Qt Quick items: only of what is shown. Qt Quick tells
// them of an item's name and description each time a binding sets them, and of its states, its
// text, its showing and its focus, whether or not the item is shown. The alerts, sheets and menus
// a screen makes with itself and keeps closed until they are asked for (a closed popup's own item
// lies outside the window, its content made with it) told a reader the names of their buttons,
// their titles and their messages as the screen was made or its texts changed ("OK" and "Copy
// address" as the connection's sheet opened, "Delete Chat?" and "Leave your family?" as the
// window started), and items torn down told that they show again as they were taken off their
// parent in their own destructor.
//
// The rule: an update about a Qt Quick item that lies in no window (a closed popup's content, an
// item being torn down), in a window not shown (one being made), or is not shown there (it, or
// what holds it, hidden) is not passed on to the desktop's bridge. Nor is one about an item still
// being made (its bindings worked out, its completion to come): those of what it holds come
// first, so the buttons of a part its own binding hides were told as if shown ("Check again" and
// "Report a problem" as the connection's sheet opened on a chain that offers no retry); a reader
// meets the item as it is once made, and only its taking the keyboard is told before. A hide passes where the item was shown until then: what holds it still
// shows (a button that goes from a shown page), or nothing holds it any more (a popup's own item
// as it closes), so a reader hears the thing go, not each part of it. What changes the tree's
// shape (an object made or destroyed, moved to another parent) passes as it is, as does every
// update of an object that is no Qt Quick item (a window, the application's announcements). A
// reader keeps what it read of an object until it is told of a change: a change of name,
// description or state held back is told once the item is told of again (it shows, takes the
// keyboard, or its window shows), just before that.
// An item's name, description and states given as it is made (its bindings evaluated as QML makes
// it and what holds it: a page built in a loader, a list's row) are not told at all: a reader has
// read nothing of it yet, and would hear the parts of a page as they are made, before the page
// shows (a section's "Family access request" heading that its section hides once made); what the
// item is once made is read as the reader reads it (it shows, or takes the keyboard).
// What is told of a shown item settles first: a change of its name, description or states, and
// its showing, wait until the application's turn is over (every binding one change sets going
// worked out) and are told then as they are, of what still shows. A value passed through on the
// way is never heard (a chat's title that is "" for a moment as its rename ends, a page's controls
// that show for a moment as it loses its note), nor a state that went and came back in the turn;
// nor a name or description that comes back to the one a reader was last told of the item (a
// chat's row named anew with the name it was told as its rename was saving);
// anything else told of the item meanwhile (it takes the keyboard, its text changes, it hides)
// has what waits of it told just before, and what hides before its showing was told is told
// neither showing nor hiding.
// A place a reader hears its parts in (a dialog or an alert: a sheet named after the page it shows)
// is named before them: those who name a place after what it shows (`beforeTelling`) are asked
// just before what settled in a turn is told, and before a control's taking the keyboard (or
// anything that has what waits of an item told at once: its value, its text) is told, and a change
// of a dialog's or an alert's own name or description that waits is told first. A
// page made in a sheet was heard, its parts and the controls it gave the keyboard to, within the
// name of the page before it, until the keyboard landed in it.
// Installed once for the application, before its first window is made: the accessibility update
// handler, with the platform's bridge (or the handler installed before it) behind it. Main thread
// only.

#include <QAccessible>
#include <QObject>

#include <functional>

namespace platform {

class ShownAccessibility {
 public:
  // Puts the rule in front of the desktop's bridge; later calls do nothing.
  static void install();
  // Whether install() was called in this process.
  static bool isInstalled();
  // Whether `object` is a Qt Quick item hidden from readers (its Accessible.ignored): of such an
  // item nothing a reader reads (its name, description, states) is passed on, nor its showing
  // where it is hidden from readers by the time that settles (in the turn it showed).
  static bool hiddenFromReaders(const QObject* object);
  // Whether `event` is passed on to the bridge.
  static bool passes(const QAccessibleEvent& event);
  // An update that changes the tree's shape (an object made, destroyed, reordered or moved to
  // another parent), not what a reader is told of an object.
  static bool changesTheShape(QAccessible::Event type);
  // The rule's handler: passes `event` on (with what is owed of its object first), or holds it.
  static void handle(QAccessibleEvent* event);
  // Calls `follow` (while `context` lives) just before what settled is told, and before a taking of
  // the keyboard, a value or a text is told: a follower that names a place after what it shows (a
  // sheet after its page) names it then, so that its name is told before what it holds.
  static void beforeTelling(QObject* context, std::function<void()> follow);
  // Tests: what the rule passes updates on to instead of the bridge (a test's screen reader);
  // null: the bridge. The one before.
  static QAccessible::UpdateHandler setBridgeForTesting(QAccessible::UpdateHandler bridge);
};

}  // namespace platform
