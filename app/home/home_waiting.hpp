#pragma once
// The notes of the home feed as its sticky grids and its waiting pill and sheet read them
// (HomeWaiting { feed: ...; chat: ... }): the sections' notes, what waits (notes, chats and
// proposals, in the maps of app/notes/note_row_qml.hpp and toQml), the notes in flight, whether
// the notes are settled (neither loading nor unavailable), the failed proposal decision
// ("approve", "dismiss" or null), and whether the sheet is open. Each choice is one call on the
// feed's view model, found again by its id in the current state (an id no longer listed does
// nothing). Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/chat/chat_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"

namespace vorla::app {

class HomeWaiting : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // A FeedViewModel and a chat ChatViewModel; anything else counts as none.
  Q_PROPERTY(QObject* feed READ feedObject WRITE setFeedObject NOTIFY feedChanged)
  Q_PROPERTY(QObject* chat READ chatObject WRITE setChatObject NOTIFY feedChanged)
  // Each {id, heading (or null), notes}.
  Q_PROPERTY(QVariantList sections READ sections NOTIFY stateChanged)
  Q_PROPERTY(int waitingCount READ waitingCount NOTIFY stateChanged)
  Q_PROPERTY(QVariantList waiting READ waiting NOTIFY stateChanged)
  Q_PROPERTY(QVariantList waitingChats READ waitingChats NOTIFY stateChanged)
  Q_PROPERTY(QVariantList proposals READ proposals NOTIFY stateChanged)
  Q_PROPERTY(QStringList workingNoteIds READ workingNoteIds NOTIFY stateChanged)
  Q_PROPERTY(bool isSettled READ isSettled NOTIFY stateChanged)
  Q_PROPERTY(QVariant proposalError READ proposalError NOTIFY stateChanged)
  Q_PROPERTY(bool isWaitingOpen READ isWaitingOpen WRITE setWaitingOpen NOTIFY isWaitingOpenChanged)
  // The opened note ({note, body}), or null.
  Q_PROPERTY(QVariant detail READ detail NOTIFY stateChanged)

 public:
  explicit HomeWaiting(QObject* parent = nullptr);

  FeedViewModel* feed() const { return feed_; }
  void setFeed(FeedViewModel* feed);
  chat::ChatViewModel* chat() const { return chat_; }
  void setChat(chat::ChatViewModel* chat);
  QObject* feedObject() const { return feed_; }
  void setFeedObject(QObject* feed) { setFeed(qobject_cast<FeedViewModel*>(feed)); }
  QObject* chatObject() const { return chat_; }
  void setChatObject(QObject* chat) { setChat(qobject_cast<chat::ChatViewModel*>(chat)); }

  QVariantList sections() const;
  int waitingCount() const;
  QVariantList waiting() const;
  QVariantList waitingChats() const;
  QVariantList proposals() const;
  QStringList workingNoteIds() const;
  bool isSettled() const;
  QVariant proposalError() const;
  bool isWaitingOpen() const { return isWaitingOpen_; }
  void setWaitingOpen(bool open);

  QVariant detail() const;

  Q_INVOKABLE void openNote(const QString& noteId);
  // The opened note's part ticked the other way; an answer handed on, whether it was taken.
  Q_INVOKABLE void togglePart(const QString& partId);
  Q_INVOKABLE bool answerPart(const QString& partId, const QString& answer);
  // Track a suggested note, else share its suggested update; decline the one or the other.
  Q_INVOKABLE void accept(const QString& noteId);
  Q_INVOKABLE void decline(const QString& noteId);
  Q_INVOKABLE void approve(const QString& proposalId);
  Q_INVOKABLE void dismiss(const QString& proposalId);
  Q_INVOKABLE void dismissProposalError();
  // Closes the sheet, then opens the chat's conversation.
  Q_INVOKABLE void openChat(const QString& conversationId);

 Q_SIGNALS:
  void feedChanged();
  void stateChanged();
  void isWaitingOpenChanged();

 private:
  const sharedviewmodel::NotesUiState* state() const;
  const sharedviewmodel::NoteRow* waitingNote(const QString& noteId) const;
  const sharedviewmodel::ProposalCard* proposal(const QString& proposalId) const;

  QPointer<FeedViewModel> feed_;
  QPointer<chat::ChatViewModel> chat_;
  QMetaObject::Connection feedConnection_;
  bool isWaitingOpen_ = false;
};

}  // namespace vorla::app
