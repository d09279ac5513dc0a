#pragma once
// The keyboard the home hands to its bar on its own (a card closing, the notes going back from a
// note to the feed): one rule for every such hand-off, that it never takes the keyboard out of a
// list or a field the person put it in (the sidebar's list, its search, a sheet's field). Main
// thread.

#include <QObject>
#include <QQuickWindow>

namespace vorla::app {

// Whether the keyboard of `window` lies where a hand-off must leave it: in a list, or in an
// editable field other than a composer. False without a window.
bool keyboardStaysWhereItIs(const QQuickWindow* window);

// The window of `object`: that of the first item among it and its parents, else the
// application's focus window when it is a Qt Quick window; null when none.
QQuickWindow* keyboardWindowOf(const QObject* object);

}  // namespace vorla::app
