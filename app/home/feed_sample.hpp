#pragma once
// A home feed view model showing a made-up feed, for the feed's gallery (FeedSample { sample:
// "feed" }): "feed" (the greeting, something waiting, a section with a heading and an intro
// whose first note is the blue "Dentist" sticky, the other notes, the archive) or "sheet" (the
// same with the waiting sheet asked for). The chat is in the quick-chat panel, so the feed
// keeps a spacer in place of the chat bar. It stands on a notes view model of its own over
// empty flows, never observed: the sample state is all the feed shows. Main thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "shared/sharedviewmodel/notes/notes_ui_state.hpp"

namespace vorla::app {

sharedviewmodel::NotesUiState feedSampleState(const QString& sample);

class FeedSample : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString sample READ sample WRITE setSample NOTIFY changed)
  Q_PROPERTY(QObject* feed READ feed CONSTANT)

 public:
  explicit FeedSample(QObject* parent = nullptr);
  ~FeedSample() override;

  QString sample() const { return sample_; }
  void setSample(const QString& sample);
  QObject* feed() const;

 Q_SIGNALS:
  void changed();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  QString sample_ = QStringLiteral("feed");
};

}  // namespace vorla::app
