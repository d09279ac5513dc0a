#pragma once
// Short status texts spoken to screen-reader users. Qt Quick has no announcement request: an
// announcement sets the text on one hidden alert item (never shown, made on first use) and
// hands it to the poster, which raises the accessibility alert event for that item when a
// screen reader listens. Tests replace the poster to hear what is said. Nothing is queued or
// de-duplicated here. Main thread only.

#include <QObject>
#include <QString>

#include <functional>

namespace vorla::app {

// The hidden item an announcement is spoken from: its text is the last announcement; assistive
// technologies see an invisible alert message named by it.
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

  // Speaks `text` at high priority: one request per call.
  static void announce(const QString& text);

  static MacAnnouncementAlert& alert();
  // Tests only: where announcements go from now on; empty goes back to the platform's.
  static void setPosterForTesting(Poster poster);
};

}  // namespace vorla::app
