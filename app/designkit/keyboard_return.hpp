#pragma once
// Where the keyboard goes back to when what held it goes from under it: a page of a stack made
// anew as it comes back on top, a card that closes. Main thread only.
//
// QML (import Vorla.DesignKit): PageFocusReturn { pages: …; page: …; stack: … },
// KeyboardBackOnClose { holder: … }.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <map>

namespace vorla::app {

// A page made before its controls (its view model fills it a moment later): follows `window`'s
// frames while it awaits, asking `gives` at each until it gives the page's control the keyboard
// or two seconds have passed; a screen reader hears only where the keyboard then rests
// (`platform::FocusLanding::awaitControl`).
class FirstControlAwait {
 public:
  static constexpr std::chrono::milliseconds kLimit{2000};
  void set(QObject* owner, QQuickWindow* window, bool awaits, std::function<bool()> gives);

 private:
  bool awaiting_ = false;
  QElapsedTimer since_;
  QMetaObject::Connection frameFollower_;
};

// A stack of pages shown one at a time in `pages`, each made anew when it comes back on top
// (`page` is the shown one's id): going back to a page gives the keyboard to the control that
// had it as the page was left (the row that opened the page above it, also when
// it let the keyboard go to a stop as a hand-off, disabled for the work that opened that page, or
// when a click on it opened that page and left the keyboard where it was, for the page above to
// take: the control pressed last, when the keyboard has not moved since), found again once the
// page is made by the innermost objectName on its way up that names one shown item alone. Done from the keys alone
// (no press in the window since the page was left), the control is told as a keyboard's focus
// (platform::KeyboardReturns: its focus mark shows). What a page that leaves the stack had is
// forgotten. A page shown again whose control cannot take it (disabled as the page is made anew),
// or shown for the first time, while the keyboard is in the layer that shows the
// pages (a sheet) but on no control of the page (the back row the layer's rule gave it as the page
// before went, or a container) gets it on its first control (the layer's first focus when that
// lies in the page, else the page's first stop); a page made before its controls are (its view
// model fills it a moment later) gets it on the first that comes, unless the person moves the
// keyboard first, and a screen reader hears only that control (platform::FocusLanding).
class PageFocusReturn : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* pages READ pages WRITE setPages NOTIFY changed)
  Q_PROPERTY(QString page READ page WRITE setPage NOTIFY changed)
  // The ids of the stack, bottom first (the shown one last).
  Q_PROPERTY(QStringList stack READ stack WRITE setStack NOTIFY changed)

 public:
  using QObject::QObject;
  QQuickItem* pages() const { return pages_; }
  void setPages(QQuickItem* pages);
  QString page() const { return page_; }
  void setPage(const QString& page);
  QStringList stack() const { return stack_; }
  void setStack(const QStringList& stack);

  // What the page above leads to on the page it goes back to (the row it made there, as the
  // invite's "Done" goes back to the family's new invitation): the next page shown again gives
  // the keyboard to the control in the one shown item named `name`, before the control it had
  // as it was left (which takes it while no such item is shown). Any page shown next takes the
  // name up, used or not.
  static void leadBackTo(const QString& name);
  // That name, until a page shown takes it up (empty when none).
  static QString leadingBackTo();

 Q_SIGNALS:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void focusMoved();
  void follow(QQuickWindow* window);
  void pageMade();
  // The names on the way up from `item` (a control of the shown page) to the pages, innermost
  // first, with the rows that stand in its place should it leave its list.
  QStringList namesOf(QQuickItem* item) const;
  // Gives the shown page's first control the keyboard when it rests in the layer on no control of
  // the page; false while the page has no control yet.
  bool giveFirst();
  // Follows the frames until the page made has a control for the keyboard (two seconds at most).
  void awaitFirst(bool awaits);
  // Puts the keyboard on the remembered control of the shown page, when it is there.
  bool giveBack();

  QPointer<QQuickItem> pages_;
  QPointer<QQuickWindow> window_;
  QString page_;
  QStringList stack_;
  // The names on the way up from the shown page's item that last had the keyboard, innermost
  // first.
  QStringList focusNames_;
  // The same for the control of the shown page pressed last, while the keyboard has not moved
  // since (a row that leaves the keyboard where it is on a click).
  QStringList pressedNames_;
  // Per page left for one above it: those names, and whether a press came since it was left (the
  // click on the page above's Back that returns to it among them).
  struct Left {
    QStringList names;
    bool pressedSince = false;
  };
  std::map<QString, Left> left_;
  // Whether a press came since the page shown again was left.
  bool pressedSinceLeft_ = false;
  // The control waited for on the page shown again.
  QStringList awaited_;
  FirstControlAwait firstControl_;
};

// A sheet over a page that makes a row on it (the onboarding's invite sheet over the family
// step's member card): as `popup` closes, the keyboard goes to the control in the one shown item
// under `within` named as PageFocusReturn::leadBackTo names it (the invitation "Done" made), in
// place of the control the sheet gives it back to; from the keys alone, told as a keyboard's focus
// (platform::KeyboardReturns). The name is taken up as the sheet closes, used or not; led nowhere,
// the sheet's own return stands.
class LeadBackOnClose : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* popup READ popup WRITE setPopup NOTIFY changed)
  Q_PROPERTY(QQuickItem* within READ within WRITE setWithin NOTIFY changed)

 public:
  using QObject::QObject;
  QObject* popup() const { return popup_; }
  void setPopup(QObject* popup);
  QQuickItem* within() const { return within_; }
  void setWithin(QQuickItem* within);

 Q_SIGNALS:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private Q_SLOTS:
  void popupClosed();

 private:
  QPointer<QObject> popup_;
  QPointer<QQuickItem> within_;
  QPointer<QQuickWindow> window_;
  // The last input in the window was a key, not a press.
  bool keys_ = false;
};

// A card that comes over part of the window and takes the keyboard (the chat card over the
// home), shown as `holder` while it is there: as it goes (null, hidden) holding the keyboard,
// should the keyboard then rest on no control (the window's own item, a container), it goes back
// to where it was before it entered the card (the sidebar's row that opened it), once what closed
// the card is done; from the keys alone (no press in the window since it entered), told as a
// keyboard's focus (platform::KeyboardReturns). The keyboard in a menu, an alert or a sheet opened
// from the card is still the card's: a card that goes under its alert (Delete Chat? confirmed)
// gives it back once the alert has closed and left it on no control. A card within a sheet (the
// steps pushed over a sheet's screen) does the same inside the sheet: the sheet is its layer, not
// one opened from it; the keyboard goes back at once as the card goes (and again once what closed
// it is done), before the sheet's own rule moves a keyboard left on no control to its first stop.
// With `takesKeyboard`, a page that comes in front of what it covers (the note's page over the
// home) takes the keyboard as it comes, when it rests outside the page (on what opened it, now
// covered) or on nothing and no layer holds it: on the page's first stop, the first that comes
// when the page has none yet (two seconds at most, unless the person moves the keyboard first);
// told as a keyboard's focus when the last input in the window was a key. The keyboard the card
// gives up to a control outside it by code (no key or press of the person in that turn: the home's
// bar made anew as the card goes) is a reader's hand-off (platform::FocusLanding::holdWayBack):
// what closed the card may move it on a moment later. What it held before
// is where it goes back as the page goes, though the keyboard left the page for the rest of the
// window (Tab round the loop through the sidebar) and came in again meanwhile.
class KeyboardBackOnClose : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* holder READ holder WRITE setHolder NOTIFY holderChanged)
  Q_PROPERTY(bool takesKeyboard READ takesKeyboard WRITE setTakesKeyboard NOTIFY holderChanged)

 public:
  using QObject::QObject;
  QQuickItem* holder() const { return holder_; }
  void setHolder(QQuickItem* holder);
  bool takesKeyboard() const { return takesKeyboard_; }
  void setTakesKeyboard(bool takes);

 Q_SIGNALS:
  void holderChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow(QQuickWindow* window);
  void focusMoved();
  // The card went: the keyboard back once it rests on no control.
  void gone();
  // That return, once no layer opened from the card (an alert, a menu) holds the keyboard.
  void giveBack();
  // The page that came takes the keyboard on its first stop; false while it has none yet.
  bool take();
  void awaitFirst(bool awaits);

  QPointer<QQuickItem> holder_;
  QPointer<QQuickWindow> window_;
  // The keyboard's item as last seen outside the card, and where it was as it entered the card.
  QPointer<QQuickItem> outside_;
  QPointer<QQuickItem> before_;
  bool holds_ = false;
  bool pressed_ = false;
  // The layer the card lies in (the sheet it is part of), null for the window's content.
  QPointer<QQuickItem> layer_;
  // Where the keyboard goes back to as the card went, while that waits on a layer's closing; the
  // card that went (the keyboard still on its control is on no control left).
  QPointer<QQuickItem> returning_;
  QPointer<QQuickItem> went_;
  bool awaitingLayers_ = false;
  bool takesKeyboard_ = false;
  // The last input in the window was a key, not a press.
  bool keys_ = false;
  // A key or a press of the person came in this turn of the event loop.
  bool inputThisTurn_ = false;
  FirstControlAwait firstControl_;
};

}  // namespace vorla::app
