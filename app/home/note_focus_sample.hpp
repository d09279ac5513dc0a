#pragma once
// A home feed view model showing one made-up opened note, for the note screen's gallery
// (NoteFocusSample { sample: "chats" }): "chats" (a note with its chats and management, able to
// move), "moving" (the same, two of its chats able to move with it), "suggested", "archived" (with
// a chat) or "missing". It stands on a notes view model of
// its own over empty flows, never observed: the sample state is all the feed shows. Main thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/home/model/feed_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_ui_state.hpp"

namespace vorla::app {

// The sample state by name (the "chats" one for any other name).
sharedviewmodel::NotesUiState noteFocusSampleState(const QString& sample);

class NoteFocusSample : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString sample READ sample WRITE setSample NOTIFY changed)
  Q_PROPERTY(QObject* feed READ feed CONSTANT)

 public:
  explicit NoteFocusSample(QObject* parent = nullptr);
  ~NoteFocusSample() override;

  QString sample() const { return sample_; }
  void setSample(const QString& sample);
  QObject* feed() const;

 Q_SIGNALS:
  void changed();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  QString sample_;
};

}  // namespace vorla::app
