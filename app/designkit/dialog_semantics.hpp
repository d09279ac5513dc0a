#pragma once
// What a popup (an alert, a sheet) is to the keyboard and to assistive technologies: the control
// it gives the keyboard each time it opens, and the name its dialog takes after the page it shows.
// Main thread only.
//
// QML (import Vorla.DesignKit): PopupFirstFocus { popup: …; control: … },
// MenuWayBack { popup: …; control: … }, SheetAccessibleName { popup: …; title: … };
// DialogSemantics.qml uses the first.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

// The control that takes the keyboard each time `popup` (an alert, a sheet: a Qt Quick popup)
// opens: made the popup's focus as it is about to show, so that the keyboard lands there at once,
// and given the keyboard once it is open should something have taken it on the way. Whatever had
// the keyboard in the popup the last time (a button clicked) does not keep it. None: the popup's
// own rules decide.
class PopupFirstFocus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* popup READ popup WRITE setPopup NOTIFY changed)
  Q_PROPERTY(QQuickItem* control READ control WRITE setControl NOTIFY changed)

 public:
  using QObject::QObject;
  QObject* popup() const { return popup_; }
  void setPopup(QObject* popup);
  QQuickItem* control() const { return control_; }
  void setControl(QQuickItem* control);

 Q_SIGNALS:
  void changed();

 private Q_SLOTS:
  void aboutToShow();
  void opened();

 private:
  QPointer<QObject> popup_;
  QPointer<QQuickItem> control_;
};

// A menu (`popup`) that `control` opens on a click, leaving the keyboard where it was (the menu
// closed alone gives it back there): as the menu closes on a choice that opened an alert or a
// sheet, that alert or sheet gives the keyboard back to `control` as it closes
// (platform::PopupPointerRule::giveWayBackTo), not to where it was before the menu.
class MenuWayBack : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* popup READ popup WRITE setPopup NOTIFY changed)
  Q_PROPERTY(QQuickItem* control READ control WRITE setControl NOTIFY changed)

 public:
  using QObject::QObject;
  QObject* popup() const { return popup_; }
  void setPopup(QObject* popup);
  QQuickItem* control() const { return control_; }
  void setControl(QQuickItem* control);

 Q_SIGNALS:
  void changed();

 private Q_SLOTS:
  void closed();

 private:
  QPointer<QObject> popup_;
  QPointer<QQuickItem> control_;
};

// Names a sheet (a Qt Quick popup holding flow pages) for assistive technologies after the page
// it shows: the popup's own item, which they see as a dialog, takes the name of the innermost
// named panel (a step, Accessible.Pane, named by its title) that holds the keyboard, else of the
// first one it holds, else `title`; it is described as that panel is (a confirmation's message),
// when the panel has a description. It follows the keyboard, the popup's openings and that panel's
// own name, description and visibility (a story's page turned in place, a page hidden for a
// loading view beside it): as a control
// in the popup takes the keyboard, the name is given before a screen reader is told of the
// control (platform::FocusLanding), so the reader hears the control within its page's name; and
// before a reader is told of anything that settled in a turn (platform::ShownAccessibility: a new
// page's parts shown, a story's page turned in place), so the page's parts are heard within its
// name, not the name of the page before.
// A loading view is such a panel, named by what it says (the kit's "Loading"). With no panel and no
// title (between two pages) the sheet keeps the name it had: it is never told nameless.
// A page the flow may be only passing through names an open sheet only once the flow rests on it:
// once the keyboard is told there (platform::FocusLanding), or after it has shown
// platform::FocusLanding::kHold, as a container's focus is told. Such a page shows no control (a
// loading view, a page at work or done: "Saving your PIN", "PIN saved"), or holds the keyboard
// handed to it, on no control (a flow's first page shown for a moment between two steps). A page
// that passes sooner is never told: the onboarding sheet was told "Loading" and its story's "Vorla."
// for a moment between "PIN saved" and Terms, then Terms. A page with a control names it at once.
class SheetAccessibleName : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* popup READ popup WRITE setPopup NOTIFY changed)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)

 public:
  explicit SheetAccessibleName(QObject* parent = nullptr);
  QObject* popup() const { return popup_; }
  void setPopup(QObject* popup);
  QString title() const { return title_; }
  void setTitle(const QString& title);
  // The name it gives now.
  QString name() const;

 Q_SIGNALS:
  void changed();

 private Q_SLOTS:
  void refresh();
  // Refreshes the name as the flow rests (the sheet opened, the keyboard told in it, a page shown
  // kHold).
  void refreshResting();
  void landed(QQuickItem* control);

 private:
  QQuickItem* popupItem() const;
  // The panel the name is taken from, or null (the title).
  QQuickItem* namingPanel() const;
  void follow(QQuickWindow* window);

  QPointer<QObject> popup_;
  QPointer<QObject> followedName_;
  QPointer<QQuickItem> followedPanel_;
  QMetaObject::Connection visibleFollower_;
  QMetaObject::Connection nameFollower_;
  QMetaObject::Connection descriptionFollower_;
  QPointer<QQuickWindow> window_;
  QString title_;
  QString given_;
  QString givenDescription_;
  bool followsTelling_ = false;
  // A name from a page that shows no control, waiting for the flow to rest on it.
  QString waiting_;
  QTimer rest_;
  // The flow rests: the keyboard is told in the sheet, or the wait is over.
  bool rests_ = false;
};

}  // namespace vorla::app
