#pragma once
// The web engine's own items (its view of a page, in its namespace QtWebEngineCore) among the
// application's Qt Quick items. They take the keyboard in a page and get its events, and every
// rule of the application that looks at the keyboard's item, or at an event's object, meets them;
// they are left to the engine, which tells a reader of the page's focus itself. The engine's
// library is built without the type information the undefined-behaviour checker's "vptr" rule
// reads at each call of ours on an object, and at each cast to one of its classes: a call or a
// cast on one of them stopped the program as made on no object of its class. These functions alone
// look at them, with that rule off for them (the object's class read from its meta-object, its
// holder by its parent item); a rule asks them before it calls on an item, and from then on calls
// only on the application's own. Main thread only.

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace platform {

// Whether `object` is one of the web engine's own objects; false for null.
bool isEngineObject(const QObject* object);

// The Qt Quick item of the application that `object` is, else null (null, no item, or one of the
// engine's): what an event filter asks of the object an event is for.
QQuickItem* applicationItem(QObject* object);

// The Qt Quick item of the application that `object` is, or for one of the engine's own items the
// nearest item of the application holding it (the view of the page); null for null or no item:
// what a rule asks that follows the keyboard into the page as far as the page's view.
QQuickItem* applicationHolder(QObject* object);

// Where the keyboard is in `window` for the application's rules: its active focus item, and for one
// of the engine's own items the view of the page that holds it; null for no window or no focus.
QQuickItem* keyboardItem(const QQuickWindow* window);

}  // namespace platform
