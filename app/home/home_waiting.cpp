/*
 * Turns the feed's current state into lists and values QML can read, and turns ids coming back
 * from QML into calls on the feed, its shared view model or the chat. The lists are built anew on
 * each read through state(), which is null without a feed and then yields empty, zero, false or
 * null results. Note, part and proposal actions first look their id up in that state, and an id no
 * longer there does nothing. What they find is copied before it is handed on, so the call does not
 * depend on a row inside state it may change.
 */
#include "app/home/home_waiting.hpp"

#include "app/notes/note_row_qml.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {

HomeWaiting::HomeWaiting(QObject* parent) : QObject(parent) {}

void HomeWaiting::setFeed(FeedViewModel* feed) {
  if (feed_ == feed) return;
  if (feedConnection_) disconnect(feedConnection_);
  feed_ = feed;
  if (feed_) feedConnection_ = connect(feed_, &FeedViewModel::uiStateChanged, this, &HomeWaiting::stateChanged);
  Q_EMIT feedChanged();
  // The new feed's state was in place before the connection was made, so its change signal has not
  // been heard here; without this, listeners would keep showing the old feed's values.
  Q_EMIT stateChanged();
}

void HomeWaiting::setChat(chat::ChatViewModel* chat) {
  if (chat_ == chat) return;
  chat_ = chat;
  Q_EMIT feedChanged();
}

// The pointer leads into the feed's own state, so use it at once and don't keep it across calls
// that may change the feed.
const sharedviewmodel::NotesUiState* HomeWaiting::state() const { return feed_ ? &feed_->uiState() : nullptr; }

QVariantList HomeWaiting::sections() const {
  QVariantList out;
  if (!state()) return out;
  // A section without rows still yields an entry, with an empty notes list.
  for (const sharedviewmodel::FeedSection& section : state()->sections) {
    QVariantList notes;
    for (const sharedviewmodel::NoteRow& row : section.rows) notes.push_back(noteRowQml(row));
    out.push_back(QVariantMap{{QStringLiteral("id"), QString::fromStdString(section.id)},
                              {QStringLiteral("heading"), platform::toQml(section.heading)},
                              {QStringLiteral("notes"), notes}});
  }
  return out;
}

int HomeWaiting::waitingCount() const { return state() ? static_cast<int>(state()->waitingCount()) : 0; }

QVariantList HomeWaiting::waiting() const {
  QVariantList out;
  if (!state()) return out;
  for (const sharedviewmodel::NoteRow& row : state()->waiting) out.push_back(noteRowQml(row));
  return out;
}

QVariantList HomeWaiting::waitingChats() const {
  return state() ? platform::toQml(state()->waitingChats).toList() : QVariantList{};
}

QVariantList HomeWaiting::proposals() const {
  return state() ? platform::toQml(state()->proposals).toList() : QVariantList{};
}

QStringList HomeWaiting::workingNoteIds() const {
  QStringList out;
  if (!state()) return out;
  for (const std::string& id : state()->workingNoteIds) out.push_back(QString::fromStdString(id));
  return out;
}

// False without a feed as well, so a missing state is not mistaken for a settled, empty one.
bool HomeWaiting::isSettled() const { return state() && !state()->isLoading && !state()->isUnavailable; }

QVariant HomeWaiting::proposalError() const {
  // A variant holding nullptr reaches QML as null, where an empty QVariant would arrive as
  // undefined.
  if (!state() || !state()->proposalError) return QVariant::fromValue(nullptr);
  // Any error other than APPROVE reads as "dismiss".
  return *state()->proposalError == sharedviewmodel::ProposalDecisionError::APPROVE ? QStringLiteral("approve")
                                                                                    : QStringLiteral("dismiss");
}

void HomeWaiting::setWaitingOpen(bool open) {
  if (isWaitingOpen_ == open) return;
  isWaitingOpen_ = open;
  Q_EMIT isWaitingOpenChanged();
}

// The row returned still belongs to the feed's state; accept and decline copy it before calling
// the feed.
const sharedviewmodel::NoteRow* HomeWaiting::waitingNote(const QString& noteId) const {
  if (!state()) return nullptr;
  const std::string id = noteId.toStdString();
  for (const sharedviewmodel::NoteRow& row : state()->waiting) {
    if (row.id() == id) return &row;
  }
  return nullptr;
}

const sharedviewmodel::ProposalCard* HomeWaiting::proposal(const QString& proposalId) const {
  if (!state()) return nullptr;
  for (const sharedviewmodel::ProposalCard& card : state()->proposals) {
    if (card.id == proposalId.toStdString()) return &card;
  }
  return nullptr;
}

QVariant HomeWaiting::detail() const {
  if (!state() || !state()->detail) return QVariant::fromValue(nullptr);
  return noteDetailQml(*state()->detail);
}

void HomeWaiting::togglePart(const QString& partId) {
  if (!state() || !state()->detail) return;
  // Copying the whole note also keeps its parts alive: the part passed below refers into this
  // copy, not into the feed's state.
  const sharedviewmodel::NoteRow note = state()->detail->note;
  for (const sharedviewmodel::NotePartRow& part : note.parts) {
    if (part.id == partId.toStdString()) {
      // The new value is the opposite of the stored one: a part that is done is sent as false.
      feed_->shared()->setPartDone(note, part, !part.isDone);
      return;
    }
  }
}

bool HomeWaiting::answerPart(const QString& partId, const QString& answer) {
  // False covers no feed, no open detail and a part the note doesn't have; otherwise the shared
  // view model's own answer is returned.
  if (!state() || !state()->detail) return false;
  const sharedviewmodel::NoteRow note = state()->detail->note;
  for (const sharedviewmodel::NotePartRow& part : note.parts) {
    if (part.id == partId.toStdString()) return feed_->shared()->answerPart(note, part, answer.toStdString());
  }
  return false;
}

void HomeWaiting::openNote(const QString& noteId) {
  if (!state()) return;
  const std::string id = noteId.toStdString();
  // The search covers the state's notes, not its waiting rows, so an id found only among the
  // latter opens nothing.
  for (const sharedviewmodel::NoteRow& row : state()->notes) {
    if (row.id() == id) {
      const sharedviewmodel::NoteRow copy = row;
      feed_->openNote(copy);
      return;
    }
  }
}

void HomeWaiting::accept(const QString& noteId) {
  if (const sharedviewmodel::NoteRow* row = waitingNote(noteId)) {
    const sharedviewmodel::NoteRow copy = *row;
    feed_->acceptSuggestion(copy);
  }
}

void HomeWaiting::decline(const QString& noteId) {
  if (const sharedviewmodel::NoteRow* row = waitingNote(noteId)) {
    const sharedviewmodel::NoteRow copy = *row;
    feed_->declineSuggestion(copy);
  }
}

void HomeWaiting::approve(const QString& proposalId) {
  if (const sharedviewmodel::ProposalCard* card = proposal(proposalId)) {
    const sharedviewmodel::ProposalCard copy = *card;
    feed_->approveProposal(copy);
  }
}

void HomeWaiting::dismiss(const QString& proposalId) {
  if (const sharedviewmodel::ProposalCard* card = proposal(proposalId)) {
    const sharedviewmodel::ProposalCard copy = *card;
    feed_->dismissProposal(copy);
  }
}

void HomeWaiting::dismissProposalError() {
  if (feed_) feed_->dismissProposalError();
}

void HomeWaiting::openChat(const QString& conversationId) {
  // The waiting list closes first, even when there is no chat to open the thread in. The id is
  // passed on without a lookup, unlike those of notes and proposals.
  setWaitingOpen(false);
  if (chat_ && chat_->sharedViewModel()) chat_->sharedViewModel()->openThread(conversationId.toStdString());
}

}  // namespace vorla::app
