/*
 * Turns the home feed's current state into properties for the note screen, and passes the screen's
 * controls on as calls on the notes view model. The getters compute from the feed at each read, so
 * bindings stay current through the feed signals relayed as stateChanged and showingChanged.
 * Moving to the family and archiving take two steps: confirm() holds a copy of the note, then
 * answer() clears it and makes the call.
 */
#include "app/home/note_focus.hpp"

#include "app/notes/note_row_qml.hpp"
#include "platform/qt/localized.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {
namespace {

using sharedviewmodel::NoteConversation;
using sharedviewmodel::NotePartRow;
using sharedviewmodel::NoteRow;

// Forwards to the notes view model without owning it. Each call locks the weak pointer, which
// keeps the model alive until that call returns, and does nothing once the model is gone.
class NotesViewModelCalls final : public NoteFocusCalls {
 public:
  explicit NotesViewModelCalls(std::weak_ptr<sharedviewmodel::NotesSharedViewModel> notes)
      : notes_(std::move(notes)) {}

  void setPartDone(const NoteRow& note, const NotePartRow& part, bool done) override {
    if (auto n = notes_.lock()) n->setPartDone(note, part, done);
  }
  bool answerPart(const NoteRow& note, const NotePartRow& part, const std::string& answer) override {
    auto n = notes_.lock();
    return n && n->answerPart(note, part, answer);
  }
  void archiveForCancelledEvent(const NoteRow& note) override {
    if (auto n = notes_.lock()) n->archiveForCancelledEvent(note);
  }
  void keepDespiteCancelledEvent(const NoteRow& note) override {
    if (auto n = notes_.lock()) n->keepDespiteCancelledEvent(note);
  }
  void track(const NoteRow& note) override {
    if (auto n = notes_.lock()) n->track(note);
  }
  void applySuggestion(const NoteRow& note) override {
    if (auto n = notes_.lock()) n->applySuggestion(note);
  }
  void notThis(const NoteRow& note) override {
    if (auto n = notes_.lock()) n->notThis(note);
  }
  void dismissSuggestion(const NoteRow& note) override {
    if (auto n = notes_.lock()) n->dismissSuggestion(note);
  }
  void openConversation(const NoteConversation& conversation) override {
    if (auto n = notes_.lock()) n->openConversation(conversation);
  }
  void startChat(const NoteRow& note) override {
    if (auto n = notes_.lock()) n->startChat(note);
  }
  void setPinned(const NoteRow& note, bool pinned) override {
    if (auto n = notes_.lock()) n->setPinned(note, pinned);
  }
  void restore(const NoteRow& note) override {
    if (auto n = notes_.lock()) n->restore(note);
  }
  void moveToFamily(const NoteRow& note, bool withChats, const std::vector<std::string>& movedChats) override {
    if (auto n = notes_.lock()) n->moveToFamily(note, withChats, movedChats);
  }
  void letGo(const NoteRow& note) override {
    if (auto n = notes_.lock()) n->letGo(note);
  }

 private:
  std::weak_ptr<sharedviewmodel::NotesSharedViewModel> notes_;
};

// An absent string becomes a null variant, which QML sees as null; a present but empty one stays
// an empty string.
QVariant noneOr(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant::fromValue(nullptr);
}

}  // namespace

std::shared_ptr<NoteFocusCalls> notesViewModelCalls(std::weak_ptr<sharedviewmodel::NotesSharedViewModel> notes) {
  return std::make_shared<NotesViewModelCalls>(std::move(notes));
}

NoteFocus::NoteFocus(QObject* parent) : QObject(parent) {
  // The alert reads the count of the detail shown now.
  connect(this, &NoteFocus::stateChanged, this, &NoteFocus::alertChanged);
  connect(this, &NoteFocus::confirmingChanged, this, &NoteFocus::alertChanged);
}

void NoteFocus::setFeed(FeedViewModel* feed) {
  if (feed_ == feed) return;
  // The old feed's connections go first, or its signals would still refresh this object after the
  // switch.
  if (stateConnection_) disconnect(stateConnection_);
  if (showingConnection_) disconnect(showingConnection_);
  feed_ = feed;
  if (feed_) {
    stateConnection_ = connect(feed_, &FeedViewModel::uiStateChanged, this, &NoteFocus::stateChanged);
    showingConnection_ = connect(feed_, &FeedViewModel::derivedChanged, this, &NoteFocus::showingChanged);
  }
  // Emitted once feed_ and the connections are in place, so a handler that reads a property gets
  // the new feed's values. stateChanged also raises alertChanged through the constructor's
  // connection.
  Q_EMIT feedChanged();
  Q_EMIT stateChanged();
  Q_EMIT showingChanged();
}

// The result points into the feed's own state, so it is for immediate reading and must not be
// stored. It is null without a feed or an opened detail.
const sharedviewmodel::NoteDetail* NoteFocus::shown() const {
  return state() && state()->detail ? &*state()->detail : nullptr;
}

QVariant NoteFocus::detail() const {
  if (const auto* d = shown()) return noteDetailQml(*d);
  return QVariant::fromValue(nullptr);
}

// A detail outranks the flag, so hasDetail and isMissing are never both true. Both can be false,
// and title() is then empty.
bool NoteFocus::isMissing() const { return shown() == nullptr && state() && state()->detailMissing; }

bool NoteFocus::isWorking() const {
  const auto* d = shown();
  // state() needs no check of its own here, because a non-null detail implies a feed.
  return d && state()->workingNoteIds.contains(d->note.id());
}

bool NoteFocus::isToggleEnabled() const {
  const auto* d = shown();
  return d && !isWorking() && !d->isArchived && !d->note.isSuggested;
}

QString NoteFocus::title() const {
  if (const auto* d = shown()) return QString::fromStdString(d->note.face.cardHeadline());
  if (isMissing()) return platform::localized("This note isn’t here anymore", QStringLiteral("This note isn’t here anymore"));
  return {};
}

QString NoteFocus::paperColor() const {
  const auto* d = shown();
  if (!d) return {};
  // Digs the colour out of the row's QML map. A missing step converts to an empty map, so the
  // result falls back to an empty string.
  return noteRowQml(d->note)
      .value(QStringLiteral("face"))
      .toMap()
      .value(QStringLiteral("cover"))
      .toMap()
      .value(QStringLiteral("color"))
      .toString();
}

// The one list behind both chats() and openConversation(), so a row's index means the same in
// both. With 2 sources and 3 linked chats, index 2 is the first linked chat.
std::vector<sharedviewmodel::NoteConversation> NoteFocus::chatList() const {
  std::vector<NoteConversation> out;
  if (const auto* d = shown()) {
    out = d->sources;
    out.insert(out.end(), d->conversations.begin(), d->conversations.end());
  }
  return out;
}

QVariantList NoteFocus::chats() const {
  QVariantList out;
  const std::vector<NoteConversation> list = chatList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const NoteConversation& chat = list[i];
    const QString id = QString::fromStdString(chat.conversationId);
    QString icon;
    // The chat's own agent icon wins; isFamily matters to the icon just when there is none.
    if (chat.agentIcon) {
      icon = QString::fromStdString(*chat.agentIcon);
    } else {
      icon = chat.isFamily ? QStringLiteral("ic_quibs") : QStringLiteral("ic_quib");
    }
    out.push_back(QVariantMap{
        // One conversation may be both a source and a linked chat: the place keeps the keys apart.
        {QStringLiteral("key"), QString::number(i) + QLatin1Char(':') + id},
        {QStringLiteral("conversationId"), id},
        {QStringLiteral("title"), chat.title.empty() ? platform::localized("Untitled chat", QStringLiteral("Untitled chat"))
                                                     : QString::fromStdString(chat.title)},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("agentIcon"), noneOr(chat.agentIcon)},
        {QStringLiteral("isFamily"), chat.isFamily},
    });
  }
  return out;
}

int NoteFocus::movableChatCount() const {
  const auto* d = shown();
  return d ? static_cast<int>(d->movableChats.size()) : 0;
}

QVariant NoteFocus::confirming() const {
  if (!confirming_) return QVariant::fromValue(nullptr);
  return noteChangeKindName(confirming_->kind);
}

// Rebuilt at each read from the held kind and the present chat count, so the buttons can change
// while a move is being asked about: a count going from 1 to 0 drops the one that moves chats.
QVariant NoteFocus::alert() const {
  if (!confirming_) return QVariant::fromValue(nullptr);
  const NoteChangeAlert shownAlert = noteChangeAlert(confirming_->kind, movableChatCount());
  QVariantList buttons;
  for (const NoteChangeButton& button : shownAlert.buttons) {
    buttons.push_back(QVariantMap{
        {QStringLiteral("title"), button.title},
        {QStringLiteral("role"), button.answer == NoteChangeAnswer::cancel ? QStringLiteral("cancel") : QString()},
        {QStringLiteral("answer"), noteChangeAnswerName(button.answer)},
    });
  }
  return QVariantMap{{QStringLiteral("title"), shownAlert.title},
                     {QStringLiteral("message"), shownAlert.message},
                     {QStringLiteral("buttons"), buttons}};
}

NoteFocusCalls* NoteFocus::calls() {
  if (!calls_ && feed_) calls_ = notesViewModelCalls(feed_->shared());
  return calls_.get();
}

void NoteFocus::togglePart(const QString& partId) {
  const auto* d = shown();
  if (!d || !calls()) return;
  // A copy, because `d` points into the feed's state, which could be replaced as a result of the
  // call. `part` refers into this copy, so it stays valid as well.
  const NoteRow note = d->note;
  for (const NotePartRow& part : note.parts) {
    // An id that the note no longer has ends the loop with no call made.
    if (part.id == partId.toStdString()) {
      calls()->setPartDone(note, part, !part.isDone);
      return;
    }
  }
}

bool NoteFocus::answerPart(const QString& partId, const QString& answer) {
  const auto* d = shown();
  if (!d || !calls()) return false;
  const NoteRow note = d->note;
  for (const NotePartRow& part : note.parts) {
    if (part.id == partId.toStdString()) return calls()->answerPart(note, part, answer.toStdString());
  }
  return false;
}

void NoteFocus::archiveForCancelledEvent() {
  // The temporary NoteRow lives until the call returns, so the argument doesn't depend on the
  // feed's state staying in place.
  if (const auto* d = shown(); d && calls()) calls()->archiveForCancelledEvent(NoteRow(d->note));
}

void NoteFocus::keepDespiteCancelledEvent() {
  if (const auto* d = shown(); d && calls()) calls()->keepDespiteCancelledEvent(NoteRow(d->note));
}

void NoteFocus::accept() {
  const auto* d = shown();
  if (!d || !calls()) return;
  const NoteRow note = d->note;
  // One control serves two cases, and decline() branches on the same flag. The two must stay in
  // step, so that both act on the same offer.
  if (note.isSuggested) {
    calls()->track(note);
  } else {
    calls()->applySuggestion(note);
  }
}

void NoteFocus::decline() {
  const auto* d = shown();
  if (!d || !calls()) return;
  const NoteRow note = d->note;
  if (note.isSuggested) {
    calls()->notThis(note);
  } else {
    calls()->dismissSuggestion(note);
  }
}

void NoteFocus::openConversation(int index) {
  const std::vector<NoteConversation> list = chatList();
  // The list is read afresh, so a row drawn from an earlier state may carry an index past the end,
  // which is ignored. The sign is tested before the cast, which would turn -1 into a huge value.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size() || !calls()) return;
  calls()->openConversation(list[static_cast<std::size_t>(index)]);
}

void NoteFocus::startChat() {
  if (const auto* d = shown(); d && calls()) calls()->startChat(NoteRow(d->note));
}

void NoteFocus::togglePin() {
  const auto* d = shown();
  if (!d || !calls()) return;
  const NoteRow note = d->note;
  calls()->setPinned(note, !note.isPinned);
}

void NoteFocus::restore() {
  if (const auto* d = shown(); d && calls()) calls()->restore(NoteRow(d->note));
}

// Emits if a change was held before or is held now. Replacing one therefore emits even for the
// same kind, while clearing when nothing is held stays silent.
void NoteFocus::setConfirming(std::optional<NoteChange> change) {
  const bool wasHeld = confirming_.has_value();
  confirming_ = std::move(change);
  if (wasHeld || confirming_) Q_EMIT confirmingChanged();
}

void NoteFocus::confirm(const QString& kind) {
  NoteChange::Kind parsed{};
  const auto* d = shown();
  // An unknown kind, or no opened detail, leaves a change that is already held as it was.
  if (!d || !noteChangeKindNamed(kind, &parsed)) return;
  // The note is stored by value, so the answer applies to the note that was asked about, even if
  // the feed shows another by then.
  setConfirming(NoteChange{parsed, d->note});
}

void NoteFocus::answer(const QString& answer) {
  if (!confirming_) return;
  // Copied out first, since the next line destroys the held change.
  const NoteChange change = *confirming_;
  // Cleared ahead of the parsing and the call, so Cancel and an unknown name close the
  // confirmation too, and a second answer finds nothing held and returns at the top.
  setConfirming(std::nullopt);
  NoteChangeAnswer chosen = NoteChangeAnswer::cancel;
  if (!noteChangeAnswerNamed(answer, &chosen) || !calls()) return;
  // The answer has to fit the held kind: "moveNoteOnly" arriving while letGo is held makes no
  // call, though the confirmation is already cleared.
  const bool moving = change.kind == NoteChange::Kind::moveToFamily;
  switch (chosen) {
    case NoteChangeAnswer::moveWithChats:
      if (moving) calls()->moveToFamily(change.note, true, {});
      break;
    case NoteChangeAnswer::moveNoteOnly:
      if (moving) calls()->moveToFamily(change.note, false, {});
      break;
    case NoteChangeAnswer::archive:
      if (change.kind == NoteChange::Kind::letGo) calls()->letGo(change.note);
      break;
    case NoteChangeAnswer::cancel:
      break;
  }
}

void NoteFocus::dismissConfirmation() { setConfirming(std::nullopt); }

}  // namespace vorla::app
