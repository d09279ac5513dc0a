#pragma once
// Short status texts spoken to screen-reader users. Qt 6.4 has no announcement request, and
// its bridge to the desktop's accessibility bus drops alert events: an announcement sets the
// text on a notification object (in no window's tree, made on first use; a few taken in turn, so
// that each of a quick run keeps its own text until a screen reader reads it) and hands it to the
// poster, which shows that notification anew (a show event: the bus's "showing" state, which a
// screen reader reads out as a notification) when a screen reader listens. Tests replace the
// poster to hear what is said. Nothing is queued or de-duplicated here. Main thread only.
//
// The one MacAnnouncements (shared()) also speaks on its own once started (by the menu model's
// start): each toast, the reply in the chat on screen and the growing count of items waiting
// for the user. What it follows lives with the main window, which installs it as the starter
// before the window presenter starts (app/shell/window's MacAnnouncementFollowers).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vorla::app {

// The object an announcement is spoken from: its text is the last announcement; assistive
// technologies see a notification named by it.
class MacAnnouncementAlert : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text NOTIFY textChanged)

 public:
  using QObject::QObject;
  QString text() const { return text_; }
  void setText(const QString& text);

 Q_SIGNALS:
  void textChanged();

 private:
  QString text_;
};

class MacAnnouncements {
 public:
  using Poster = std::function<void(MacAnnouncementAlert& alert)>;
  using Starter = std::function<void()>;

  // The process's one, made on first use and never released.
  static MacAnnouncements& shared();

  // Wires what is spoken on its own through the installed starter; later calls do nothing.
  void start();
  bool isStarted() const { return isStarted_; }
  // What start runs (the followers of the toasts, the reply and the waiting count).
  static void setStarter(Starter starter);

  // Speaks `text` at high priority: one request per call. With `untilHeard`, a text spoken while
  // no screen reader listens yet (the bridge to the accessibility bus comes up a moment after
  // the start) is spoken again once one does, unless another announcement or withdrawUnheard()
  // came first: for a text that stays true on screen until then (the first page of a story).
  static void announce(const QString& text, bool untilHeard = false);
  // The text kept until heard is no longer true (its screen went): it is not spoken later.
  static void withdrawUnheard();

  // A text an alert presents (an alert is read out as it opens): `by` presents `text` until it
  // presents another, none (empty) or is destroyed.
  static void setPresented(QObject* by, const QString& text);
  // Speaks `text` a main turn later unless an alert then presents it, which says it as it
  // opens: for a line that shows what an alert may show at once (a send failure), so that it
  // is heard once, from the alert where one shows it.
  static void announceUnlessPresented(const QString& text);
  static bool isPresented(const QString& text);

  // The object the last announcement was spoken from.
  static MacAnnouncementAlert& alert();
  // Tests only: where announcements go from now on; empty goes back to the platform's.
  static void setPosterForTesting(Poster poster);
  // Tests only: start may run again.
  void resetForTesting() { isStarted_ = false; }

 private:
  MacAnnouncements() = default;
  bool isStarted_ = false;
};

// QML's face of `MacAnnouncements::announce` (singleton MacAnnouncer): for a text a screen shows
// where nothing else reads it out (a failure line under the composer, a screen's result).
class MacAnnouncer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE void announce(const QString& text) const { MacAnnouncements::announce(text); }
  Q_INVOKABLE void announceUnlessPresented(const QString& text) const {
    MacAnnouncements::announceUnlessPresented(text);
  }
  // `by` (an alert's presenter) presents `text` (empty: none).
  Q_INVOKABLE void present(QObject* by, const QString& text) const { MacAnnouncements::setPresented(by, text); }
};

}  // namespace vorla::app
