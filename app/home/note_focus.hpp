#pragma once
// The note focus screen's reading of the home feed (NoteFocus { feed: ... }): the opened note's
// detail as its views hold it, whether it is missing, in flight (isWorking), its parts
// tickable, its chat list (the sources, then the linked chats, duplicates kept: each row keyed
// by its place and its id), its movable chat count; the change waiting for an answer
// (`confirming`) and that answer's alert; and one call on the notes view model per control.
// Nothing is awaited: what a call changes comes back in the feed's next state. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/home/model/feed_view_model.hpp"
#include "app/home/note_change.hpp"
#include "shared/sharedviewmodel/notes/notes_ui_state.hpp"

namespace vorla::sharedviewmodel {
class NotesSharedViewModel;
}

namespace vorla::app {

// What the note screen asks of the notes view model: its calls, one each.
class NoteFocusCalls {
 public:
  virtual ~NoteFocusCalls() = default;
  virtual void setPartDone(const sharedviewmodel::NoteRow& note, const sharedviewmodel::NotePartRow& part,
                           bool done) = 0;
  virtual bool answerPart(const sharedviewmodel::NoteRow& note, const sharedviewmodel::NotePartRow& part,
                          const std::string& answer) = 0;
  virtual void archiveForCancelledEvent(const sharedviewmodel::NoteRow& note) = 0;
  virtual void keepDespiteCancelledEvent(const sharedviewmodel::NoteRow& note) = 0;
  virtual void track(const sharedviewmodel::NoteRow& note) = 0;
  virtual void applySuggestion(const sharedviewmodel::NoteRow& note) = 0;
  virtual void notThis(const sharedviewmodel::NoteRow& note) = 0;
  virtual void dismissSuggestion(const sharedviewmodel::NoteRow& note) = 0;
  virtual void openConversation(const sharedviewmodel::NoteConversation& conversation) = 0;
  virtual void startChat(const sharedviewmodel::NoteRow& note) = 0;
  virtual void setPinned(const sharedviewmodel::NoteRow& note, bool pinned) = 0;
  virtual void restore(const sharedviewmodel::NoteRow& note) = 0;
  virtual void moveToFamily(const sharedviewmodel::NoteRow& note, bool withChats,
                            const std::vector<std::string>& movedChats) = 0;
  virtual void letGo(const sharedviewmodel::NoteRow& note) = 0;
};

// The calls made on a notes view model (none: nothing happens, answerPart is false).
std::shared_ptr<NoteFocusCalls> notesViewModelCalls(std::weak_ptr<sharedviewmodel::NotesSharedViewModel> notes);

class NoteFocus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // A FeedViewModel; anything else counts as none.
  Q_PROPERTY(QObject* feed READ feedObject WRITE setFeedObject NOTIFY feedChanged)
  // The opened note ({note, body}), or null.
  Q_PROPERTY(QVariant detail READ detail NOTIFY stateChanged)
  Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY stateChanged)
  Q_PROPERTY(bool isMissing READ isMissing NOTIFY stateChanged)
  Q_PROPERTY(bool isShowingFocus READ isShowingFocus NOTIFY showingChanged)
  // The detail's flags (false without one).
  Q_PROPERTY(bool isArchived READ isArchived NOTIFY stateChanged)
  Q_PROPERTY(bool offersArchiveForCancelledEvent READ offersArchiveForCancelledEvent NOTIFY stateChanged)
  Q_PROPERTY(bool offersMoveToFamily READ offersMoveToFamily NOTIFY stateChanged)
  Q_PROPERTY(bool canMoveToFamily READ canMoveToFamily NOTIFY stateChanged)
  Q_PROPERTY(bool isWorking READ isWorking NOTIFY stateChanged)
  Q_PROPERTY(bool isToggleEnabled READ isToggleEnabled NOTIFY stateChanged)
  // The cover colour's name ("yellow", ...), "" without a detail.
  Q_PROPERTY(QString paperColor READ paperColor NOTIFY stateChanged)
  // The page's name for a screen reader: the note's headline as its sticky shows it; "This note
  // isn’t here anymore" for a missing note; "" while the detail loads.
  Q_PROPERTY(QString title READ title NOTIFY stateChanged)
  // Each {key, conversationId, title (shown: "Untitled chat" for none), icon, agentIcon (or
  // null), isFamily}, the sources first.
  Q_PROPERTY(QVariantList chats READ chats NOTIFY stateChanged)
  Q_PROPERTY(int movableChatCount READ movableChatCount NOTIFY stateChanged)
  // The change waiting for an answer ("moveToFamily", "letGo"), or null.
  Q_PROPERTY(QVariant confirming READ confirming NOTIFY confirmingChanged)
  // Its alert, read now: {title, message, buttons: [{title, role}]} ("cancel" last), or null.
  Q_PROPERTY(QVariant alert READ alert NOTIFY alertChanged)

 public:
  explicit NoteFocus(QObject* parent = nullptr);

  FeedViewModel* feed() const { return feed_; }
  void setFeed(FeedViewModel* feed);
  QObject* feedObject() const { return feed_; }
  void setFeedObject(QObject* feed) { setFeed(qobject_cast<FeedViewModel*>(feed)); }
  // Where the calls go; by default the feed's notes view model.
  void setCalls(std::shared_ptr<NoteFocusCalls> calls) { calls_ = std::move(calls); }

  QVariant detail() const;
  bool hasDetail() const { return shown() != nullptr; }
  bool isMissing() const;
  bool isShowingFocus() const { return feed_ && feed_->isShowingFocus(); }
  bool isArchived() const { return shown() && shown()->isArchived; }
  bool offersArchiveForCancelledEvent() const { return shown() && shown()->offersArchiveForCancelledEvent; }
  bool offersMoveToFamily() const { return shown() && shown()->offersMoveToFamily; }
  bool canMoveToFamily() const { return shown() && shown()->canMoveToFamily; }
  bool isWorking() const;
  bool isToggleEnabled() const;
  QString paperColor() const;
  QString title() const;
  QVariantList chats() const;
  int movableChatCount() const;
  QVariant confirming() const;
  QVariant alert() const;
  const std::optional<NoteChange>& confirmingChange() const { return confirming_; }

  // The opened note's part ticked the other way; an answer handed on, whether it was taken.
  Q_INVOKABLE void togglePart(const QString& partId);
  Q_INVOKABLE bool answerPart(const QString& partId, const QString& answer);
  Q_INVOKABLE void archiveForCancelledEvent();
  Q_INVOKABLE void keepDespiteCancelledEvent();
  // Track a suggested note, else apply its waiting update; decline the one or the other.
  Q_INVOKABLE void accept();
  Q_INVOKABLE void decline();
  // The chat of the row at `index` of `chats`.
  Q_INVOKABLE void openConversation(int index);
  Q_INVOKABLE void startChat();
  Q_INVOKABLE void togglePin();
  Q_INVOKABLE void restore();
  // Asks about moving the opened note ("moveToFamily") or archiving it ("letGo"); a held
  // change is replaced.
  Q_INVOKABLE void confirm(const QString& kind);
  // The alert's button of that answer (its "answer" name): `confirming` cleared first, then its
  // call (none for Cancel, an unknown name or one that is not the held change's). By the kind,
  // never by the place: the buttons may have changed since the alert was drawn.
  Q_INVOKABLE void answer(const QString& answer);
  // The alert closed another way: `confirming` cleared, nothing called.
  Q_INVOKABLE void dismissConfirmation();

 Q_SIGNALS:
  void feedChanged();
  void stateChanged();
  void showingChanged();
  void confirmingChanged();
  void alertChanged();

 private:
  const sharedviewmodel::NotesUiState* state() const { return feed_ ? &feed_->uiState() : nullptr; }
  const sharedviewmodel::NoteDetail* shown() const;
  std::vector<sharedviewmodel::NoteConversation> chatList() const;
  NoteFocusCalls* calls();
  void setConfirming(std::optional<NoteChange> change);

  QPointer<FeedViewModel> feed_;
  QMetaObject::Connection stateConnection_;
  QMetaObject::Connection showingConnection_;
  std::shared_ptr<NoteFocusCalls> calls_;
  std::optional<NoteChange> confirming_;
};

}  // namespace vorla::app
