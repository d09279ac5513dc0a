#pragma once
// The home feed as its screen reads it (FeedViewState { feed: ...; chat: ... }), over the feed's
// view model and the chat's:
// - what shows: `content` ("loading" without sections while loading, "unavailable" without
//   sections while unavailable, else "feed"), the greeting (or null) and whether it welcomes,
//   whether there are sections, the waiting count and the waiting sheet's values (in the maps
//   of app/notes/note_row_qml.hpp), whether mail or a calendar is connected;
// - the sections and the archive as keyed list models: `sections` (roles sectionId, heading, intro,
//   hasHeader, followsHome, isUnplaced, notes: the section's own note model) and `archived`;
//   a note model's rows carry `noteId` and `note` (the sticky's map). A changed note changes
//   its own row alone, so only its cell is drawn again;
// - the screen's own state: `isWaitingOpen`, `isArchiveOpen` (false for every new feed),
//   `focusedNote` (the id of the sticky with the keyboard focus, "" for none);
// - the actions, each one call on the feed's view model, found again by id in the current state
//   (an id no longer listed does nothing); refresh (pull to refresh and "Try again": one
//   refreshAndAwait on the Default pool, a failure dropped, `isRefreshing` meanwhile);
// - the keyboard (the arrows inside a grid are the grid's own): leaving a grid
//   (moveFocusAcrossGrids) and, when the notes go back from a note to the feed, the focus put
//   back (restoreKeyboardFocus): the note's sticky with the full keyboard access on
//   (`fullKeyboardAccess`, off on this desktop, which has no such setting), else the chat's
//   input once the note's page has given the keyboard back to what opened it, unless that put it
//   on a control, the keyboard was put in a list or a field meanwhile or a chat card is up
//   (keyboard_hand_off.hpp): it then stays where it is.
// Main thread only.

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <boost/describe.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/chat_view_model.hpp"
#include "app/designkit/flow_chrome.hpp"
#include "app/home/feed_focus.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "platform/qt/id_list_model.hpp"

namespace vorla::app {

// One feed section as its header reads it; its notes are a model of their own.
struct FeedSectionLine {
  std::string sectionId;
  std::optional<std::string> heading;
  std::optional<std::string> intro;
  bool hasHeader = false;
  bool followsHome = false;
  bool isUnplaced = false;
  bool operator==(const FeedSectionLine&) const = default;
};
BOOST_DESCRIBE_STRUCT(FeedSectionLine, (), (sectionId, heading, intro, hasHeader, followsHome, isUnplaced))

// One note of a grid. Its fields stay in C++ (the cover is never a role): the rows carry only
// the derived `noteId` and `note`.
struct FeedNote {
  sharedviewmodel::NoteRow row;
  bool operator==(const FeedNote&) const = default;
};
BOOST_DESCRIBE_STRUCT(FeedNote, (), ())

using FeedNoteModel = platform::IdListModel<FeedNote>;
using FeedSectionModel = platform::IdListModel<FeedSectionLine>;

// A note model as the feed keeps one: rows keyed by the note's id, with `noteId` and `note`.
std::unique_ptr<FeedNoteModel> makeFeedNoteModel(QObject* parent = nullptr);
// `model`'s rows become `rows`: a list with the same ids in the same places converts and
// signals only the changed rows; any other list is applied whole.
void applyFeedNotes(FeedNoteModel& model, const std::vector<sharedviewmodel::NoteRow>& rows);

class FeedViewState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // A FeedViewModel and a chat ChatViewModel; anything else counts as none.
  Q_PROPERTY(QObject* feed READ feedObject WRITE setFeedObject NOTIFY feedChanged)
  Q_PROPERTY(QObject* chat READ chatObject WRITE setChatObject NOTIFY feedChanged)
  Q_PROPERTY(QString content READ content NOTIFY stateChanged)
  Q_PROPERTY(bool hasSections READ hasSections NOTIFY stateChanged)
  Q_PROPERTY(QVariant greeting READ greeting NOTIFY stateChanged)
  Q_PROPERTY(bool welcomes READ welcomes NOTIFY stateChanged)
  Q_PROPERTY(bool hasMailOrCalendar READ hasMailOrCalendar NOTIFY stateChanged)
  Q_PROPERTY(bool opensWaiting READ opensWaiting NOTIFY opensWaitingChanged)
  Q_PROPERTY(QAbstractItemModel* sections READ sections CONSTANT)
  Q_PROPERTY(QAbstractItemModel* archived READ archived CONSTANT)
  Q_PROPERTY(int archivedCount READ archivedCount NOTIFY stateChanged)
  Q_PROPERTY(QString archiveSpokenName READ archiveSpokenNameText NOTIFY stateChanged)
  Q_PROPERTY(int waitingCount READ waitingCount NOTIFY stateChanged)
  Q_PROPERTY(QVariantList waiting READ waiting NOTIFY stateChanged)
  Q_PROPERTY(QVariantList waitingChats READ waitingChats NOTIFY stateChanged)
  Q_PROPERTY(QVariantList proposals READ proposals NOTIFY stateChanged)
  Q_PROPERTY(QStringList workingNoteIds READ workingNoteIds NOTIFY stateChanged)
  Q_PROPERTY(bool isSettled READ isSettled NOTIFY stateChanged)
  Q_PROPERTY(QVariant proposalError READ proposalError NOTIFY stateChanged)
  Q_PROPERTY(bool isWaitingOpen READ isWaitingOpen WRITE setWaitingOpen NOTIFY isWaitingOpenChanged)
  Q_PROPERTY(bool isArchiveOpen READ isArchiveOpen WRITE setArchiveOpen NOTIFY isArchiveOpenChanged)
  Q_PROPERTY(QString focusedNote READ focusedNote WRITE setFocusedNote NOTIFY focusedNoteChanged)
  Q_PROPERTY(bool fullKeyboardAccess READ fullKeyboardAccess WRITE setFullKeyboardAccess NOTIFY fullKeyboardAccessChanged)
  Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)

 public:
  explicit FeedViewState(QObject* parent = nullptr);
  ~FeedViewState() override;

  void setFeed(FeedViewModel* feed);
  void setChat(chat::ChatViewModel* chat);
  QObject* feedObject() const { return feed_; }
  void setFeedObject(QObject* feed) { setFeed(qobject_cast<FeedViewModel*>(feed)); }
  QObject* chatObject() const { return chat_; }
  void setChatObject(QObject* chat) { setChat(qobject_cast<chat::ChatViewModel*>(chat)); }

  QString content() const;
  bool hasSections() const;
  QVariant greeting() const;
  bool welcomes() const;
  bool hasMailOrCalendar() const;
  bool opensWaiting() const;
  QAbstractItemModel* sections() const { return sections_.get(); }
  QAbstractItemModel* archived() const { return archived_.get(); }
  // The note model of the section `id`; null for a section not shown.
  FeedNoteModel* sectionNotes(const std::string& id) const;
  int archivedCount() const;
  QString archiveSpokenNameText() const;
  int waitingCount() const;
  QVariantList waiting() const;
  QVariantList waitingChats() const;
  QVariantList proposals() const;
  QStringList workingNoteIds() const;
  bool isSettled() const;
  QVariant proposalError() const;
  bool isWaitingOpen() const { return isWaitingOpen_; }
  void setWaitingOpen(bool open);
  bool isArchiveOpen() const { return isArchiveOpen_; }
  void setArchiveOpen(bool open);
  QString focusedNote() const { return focusedNote_; }
  void setFocusedNote(const QString& id);
  bool fullKeyboardAccess() const { return fullKeyboardAccess_; }
  void setFullKeyboardAccess(bool on);
  bool isRefreshing() const;

  // The calls that leave the screen, each by default the one on the notes or the chat; tests
  // hand in their own. `refresh` runs on the Default pool, the others on the main thread.
  struct Calls {
    std::function<void()> refresh;
    std::function<void()> waitingOpened;
    std::function<void(const std::string&)> openThread;
    std::function<void()> openConnectors;
  };
  void setCalls(Calls calls);

  Q_INVOKABLE void openNote(const QString& noteId);
  Q_INVOKABLE void togglePin(const QString& noteId);
  Q_INVOKABLE void restore(const QString& noteId);
  Q_INVOKABLE void accept(const QString& noteId);
  Q_INVOKABLE void decline(const QString& noteId);
  Q_INVOKABLE void approve(const QString& proposalId);
  Q_INVOKABLE void dismiss(const QString& proposalId);
  Q_INVOKABLE void dismissProposalError();
  // Closes the sheet, then opens the chat's conversation.
  Q_INVOKABLE void openChat(const QString& conversationId);
  Q_INVOKABLE void openConnectors();
  // Unless one is in flight.
  Q_INVOKABLE void refresh();
  // The feed is first displayed: from now on, whenever the notes ask for the waiting sheet (also
  // now), it opens and the notes are told, once per ask.
  Q_INVOKABLE void displayed();
  Q_INVOKABLE void toggleArchive() { setArchiveOpen(!isArchiveOpen_); }

  // `edge`: "up", "down", "back" or "forward"; moves `focusedNote` or leaves it.
  Q_INVOKABLE void moveFocusAcrossGrids(const QString& edge, int column, int columns);
  Q_INVOKABLE void restoreKeyboardFocus();

  // {title, showsDot, dotColor}.
  Q_INVOKABLE QVariantMap menuButton(bool familyNeedsAttention, bool chatHasNews) const;
  Q_INVOKABLE QString stickyHint(bool isSuggested) const;
  Q_INVOKABLE QString pinTitle(bool isPinned) const;

 Q_SIGNALS:
  void feedChanged();
  void stateChanged();
  void opensWaitingChanged();
  void isWaitingOpenChanged();
  void isArchiveOpenChanged();
  void focusedNoteChanged();
  void fullKeyboardAccessChanged();
  void isRefreshingChanged();

 private:
  const sharedviewmodel::NotesUiState* state() const;
  const sharedviewmodel::NoteRow* feedNote(const std::string& id) const;
  const sharedviewmodel::NoteRow* waitingNote(const QString& noteId) const;
  const sharedviewmodel::ProposalCard* proposal(const QString& proposalId) const;
  // The grids' ids: every section's, then the archive's while it is open.
  FeedGrids grids() const;
  void follow();
  void openWaitingWhenAsked();

  QPointer<FeedViewModel> feed_;
  QPointer<chat::ChatViewModel> chat_;
  QMetaObject::Connection feedConnection_;
  std::unique_ptr<FeedSectionModel> sections_;
  std::map<std::string, std::unique_ptr<FeedNoteModel>> sectionNotes_;
  std::unique_ptr<FeedNoteModel> archived_;
  std::optional<flowcoordinator::NotesFlowStep> lastStep_;
  bool lastOpensWaiting_ = false;
  bool displayed_ = false;
  bool isWaitingOpen_ = false;
  bool isArchiveOpen_ = false;
  QString focusedNote_;
  bool fullKeyboardAccess_ = false;
  std::shared_ptr<MacRefreshRunner> runner_;
  Calls calls_;
};

}  // namespace vorla::app
