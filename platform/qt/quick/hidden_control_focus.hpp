#pragma once
// Where the keyboard goes when the control that holds it hides or turns disabled on its own, with
// no key or press of the person's behind it (a "Scroll to bottom" that goes as a reply brings the
// list to its end, a button disabled while the work it was given runs, a control hidden by its own
// binding): on to the next stop of the window's loop after where the control stood, as by Tab
// (FocusChain::moveFrom). Qt Quick left it on the hidden control, where keys go nowhere and a
// reader hears nothing, or, from a disabled one, on the focus scope that held it (an unnamed
// "filler"); the next Shift+Tab went far away.
//
// Only the control's own change counts (what holds it still shown and enabled: a page, a layer, a
// dock that goes have rules of their own), but for a page of a modal layer (a sheet's, an alert's)
// whose state changes in place: a control hidden with the part of the page that holds it (a PIN's
// digits as the PIN can't be checked) while the page shows gives the keyboard to the page, where the
// layer's rule puts it on the page's first control (FocusChain.takesFirstFocus first), as on a
// page made anew; Qt Quick left it on the hidden control, keys going nowhere, a reader hearing
// nothing. The rule acts only when, two turns of the event loop
// later, the keyboard still rests on that control or on no control: a layer closing gives it back
// to its opener, a removed row's place, a dock that passes it on, a sheet's first focus all place it
// first. A control that passes the keyboard on itself (`FocusChain.handsOnItself`: the mascot's dock,
// which keeps it a while until the dock the mascot rests on next is known) is left to do so, and a
// control the keyboard has left (for a page's blank place: no control) is no longer followed. The
// control reached is given the keyboard as code gives it (Qt::OtherFocusReason): the focus
// mark rings it when keys were the last input, a reader hears it once (FocusLanding). Installed once
// for the application; main thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace platform {

class HiddenControlFocus : public QObject {
  Q_OBJECT

 public:
  // The rule, made and installed on its first call (never destroyed: the application's event
  // filter outlives its events).
  static HiddenControlFocus& install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HiddenControlFocus();
  void follow(QQuickItem* control);
  void forget();
  void changed();
  void lookAgain(int turns);

  // The control holding the keyboard, followed as it changes.
  QPointer<QQuickItem> held_;
  QMetaObject::Connection shown_;
  QMetaObject::Connection enabled_;
  // The control that went while holding the keyboard, and its window, until the rule has looked.
  QPointer<QQuickItem> gone_;
  QPointer<QQuickWindow> window_;
  // Whether a key or press of the person's is being handled in this turn.
  bool personsTurn_ = false;
  bool turnEndPosted_ = false;
};

}  // namespace platform
