/*
 * Mirrors the home feed's state into list models and properties for QML, and sends the view's
 * actions back to the feed and chat view models. A uiStateChanged runs follow, which updates the
 * note models, then the section rows that point at them, then the archive, and then emits
 * stateChanged. The getters read the feed's current state directly and have an answer for when no
 * feed is set. Note and proposal actions arrive with an id, look the record up in that state and
 * pass a copy on; an unknown id does nothing.
 */
#include "app/home/feed_view_state.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

#include "app/home/keyboard_hand_off.hpp"
#include "app/notes/note_row_qml.hpp"
#include "platform/core/errors.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/key_loop.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {

using sharedviewmodel::FeedSection;
using sharedviewmodel::NoteRow;

// The caller holds the model in a unique_ptr although it may also have a QObject parent. Deleting
// a child takes it off its parent's list, so it is not deleted twice as long as the unique_ptr
// goes first.
std::unique_ptr<FeedNoteModel> makeFeedNoteModel(QObject* parent) {
  return std::make_unique<FeedNoteModel>(
      [](const FeedNote& note) { return note.row.id(); },
      std::vector<FeedNoteModel::DerivedRole>{
          {"noteId", [](const FeedNote& note) { return QVariant(QString::fromStdString(note.row.id())); }},
          {"note", [](const FeedNote& note) { return QVariant(noteRowQml(note.row)); }}},
      parent);
}

void applyFeedNotes(FeedNoteModel& model, const std::vector<NoteRow>& rows) {
  const auto& last = model.records();
  // The same ids in the same order mean that only changed rows need replacing: with 50 rows and
  // one new headline, replaceAt runs once. A note added, removed or moved clears the flag, and the
  // whole list goes through apply.
  bool inPlace = last.size() == rows.size();
  for (std::size_t i = 0; inPlace && i < rows.size(); ++i) {
    if (last[i].row.spaceId != rows[i].spaceId || last[i].row.objectId != rows[i].objectId) inPlace = false;
  }
  if (inPlace) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!(last[i].row == rows[i])) model.replaceAt(i, FeedNote{rows[i]});
    }
    return;
  }
  std::vector<FeedNote> notes;
  notes.reserve(rows.size());
  for (const NoteRow& row : rows) notes.push_back(FeedNote{row});
  model.apply(std::move(notes));
}

FeedViewState::FeedViewState(QObject* parent)
    : QObject(parent),
      sections_(std::make_unique<FeedSectionModel>(
          [](const FeedSectionLine& line) { return line.sectionId; },
          std::vector<FeedSectionModel::DerivedRole>{
              {"notes", [this](const FeedSectionLine& line) {
                 // The model is looked up by section id when the role is evaluated, so
                 // sectionNotes_ must hold it before a line naming it is applied; otherwise the
                 // role is a null object.
                 return QVariant::fromValue(static_cast<QObject*>(sectionNotes(line.sectionId)));
               }}})),
      archived_(makeFeedNoteModel(this)),
      runner_(MacRefreshRunner::create()) {
  connect(runner_.get(), &MacRefreshRunner::isRefreshingChanged, this, &FeedViewState::isRefreshingChanged);
}

FeedViewState::~FeedViewState() {
  // The section rows name the note models: the rows go first.
  sections_.reset();
}

void FeedViewState::setFeed(FeedViewModel* feed) {
  if (feed_ == feed) return;
  if (feedConnection_) disconnect(feedConnection_);
  feed_ = feed;
  lastStep_.reset();
  if (feed_) {
    // Starting from the new feed's own step keeps a swap of feeds from looking like a move from
    // FOCUS to FEED, which would shift the keyboard.
    lastStep_ = feed_->uiState().step;
    lastOpensWaiting_ = feed_->uiState().opensWaiting;
    feedConnection_ = connect(feed_, &FeedViewModel::uiStateChanged, this, &FeedViewState::follow);
  }
  // With a null feed this works on an empty state, which clears the old feed's sections and
  // archive rows.
  follow();
  Q_EMIT feedChanged();
}

void FeedViewState::setChat(chat::ChatViewModel* chat) {
  if (chat_ == chat) return;
  chat_ = chat;
  Q_EMIT feedChanged();
}

void FeedViewState::follow() {
  const sharedviewmodel::NotesUiState empty;
  // No copy is made: both results are const lvalues of one type, so now refers to the feed's own
  // state or to the empty one.
  const sharedviewmodel::NotesUiState& now = state() ? *state() : empty;
  // The note models first, so that a new section's row names its model.
  std::vector<FeedSectionLine> lines;
  lines.reserve(now.sections.size());
  std::map<std::string, std::unique_ptr<FeedNoteModel>> gone;
  for (auto it = sectionNotes_.begin(); it != sectionNotes_.end();) {
    const bool kept = std::any_of(now.sections.begin(), now.sections.end(),
                                  [&](const FeedSection& section) { return section.id == it->first; });
    if (kept) {
      ++it;
    } else {
      // The iterator steps on before extract takes its node out of the map. The node carries the
      // model over without deleting it, so rows that still name it stay valid until the new lines
      // are applied.
      gone.insert(sectionNotes_.extract(it++));
    }
  }
  for (const FeedSection& section : now.sections) {
    // A new id gets an empty slot, filled on the next line. A section that stays keeps its model
    // object, even when its place or heading changes.
    auto& model = sectionNotes_[section.id];
    if (!model) model = makeFeedNoteModel(this);
    applyFeedNotes(*model, section.rows);
    lines.push_back({section.id, section.heading, section.intro, section.hasHeader(), section.followsHome,
                     section.isUnplaced()});
  }
  sections_->apply(std::move(lines));
  // Delegates of removed sections may still read their models until they are gone.
  for (auto& [id, model] : gone) model.release()->deleteLater();
  applyFeedNotes(*archived_, now.archived);
  Q_EMIT stateChanged();

  // Acts on a change of the flag, not on its value, so a state that merely keeps it up does not
  // reopen a sheet the person has closed. Before the view is displayed the change is only noted,
  // and displayed() asks again.
  if (now.opensWaiting != lastOpensWaiting_) {
    lastOpensWaiting_ = now.opensWaiting;
    Q_EMIT opensWaitingChanged();
    if (displayed_) openWaitingWhenAsked();
  }
  if (feed_) {
    const auto previous = lastStep_;
    lastStep_ = now.step;
    if (previous == flowcoordinator::NotesFlowStep::FOCUS && now.step == flowcoordinator::NotesFlowStep::FEED) {
      restoreKeyboardFocus();
    }
  }
}

const sharedviewmodel::NotesUiState* FeedViewState::state() const { return feed_ ? &feed_->uiState() : nullptr; }

QString FeedViewState::content() const {
  // Sections win over both flags: a reload or an outage keeps the notes at hand on screen, and
  // "loading" or "unavailable" show only when there are none. Loading in turn wins over
  // unavailable.
  if (!state() || !state()->sections.empty()) return QStringLiteral("feed");
  if (state()->isLoading) return QStringLiteral("loading");
  if (state()->isUnavailable) return QStringLiteral("unavailable");
  return QStringLiteral("feed");
}

bool FeedViewState::hasSections() const { return state() && !state()->sections.empty(); }

QVariant FeedViewState::greeting() const {
  // QML reads a nullptr variant as null, where a default QVariant would be undefined.
  if (!state() || !state()->greeting) return QVariant::fromValue(nullptr);
  return platform::toQml(*state()->greeting);
}

bool FeedViewState::welcomes() const { return state() && state()->holdsNothingYet(); }
bool FeedViewState::hasMailOrCalendar() const { return state() && state()->hasMailOrCalendar; }
bool FeedViewState::opensWaiting() const { return state() && state()->opensWaiting; }

// Null for an id that the last followed state had no section for.
FeedNoteModel* FeedViewState::sectionNotes(const std::string& id) const {
  const auto found = sectionNotes_.find(id);
  return found == sectionNotes_.end() ? nullptr : found->second.get();
}

int FeedViewState::archivedCount() const { return state() ? static_cast<int>(state()->archived.size()) : 0; }

QString FeedViewState::archiveSpokenNameText() const {
  return QString::fromStdString(archiveSpokenName(archivedCount()));
}

int FeedViewState::waitingCount() const { return state() ? static_cast<int>(state()->waitingCount()) : 0; }

QVariantList FeedViewState::waiting() const {
  QVariantList out;
  if (!state()) return out;
  // Converted on every call: the waiting notes have no list model that would carry over from state
  // to state.
  for (const NoteRow& row : state()->waiting) out.push_back(noteRowQml(row));
  return out;
}

QVariantList FeedViewState::waitingChats() const {
  return state() ? platform::toQml(state()->waitingChats).toList() : QVariantList{};
}

QVariantList FeedViewState::proposals() const {
  return state() ? platform::toQml(state()->proposals).toList() : QVariantList{};
}

QStringList FeedViewState::workingNoteIds() const {
  QStringList out;
  if (!state()) return out;
  for (const std::string& id : state()->workingNoteIds) out.push_back(QString::fromStdString(id));
  return out;
}

bool FeedViewState::isSettled() const { return state() && !state()->isLoading && !state()->isUnavailable; }

QVariant FeedViewState::proposalError() const {
  if (!state() || !state()->proposalError) return QVariant::fromValue(nullptr);
  // Whatever is not APPROVE reads as "dismiss", which would include an enumerator added later.
  return *state()->proposalError == sharedviewmodel::ProposalDecisionError::APPROVE ? QStringLiteral("approve")
                                                                                    : QStringLiteral("dismiss");
}

void FeedViewState::setWaitingOpen(bool open) {
  // Returning on an equal value, as the setters below do too, keeps bindings that write back what
  // they read from signalling in circles.
  if (isWaitingOpen_ == open) return;
  isWaitingOpen_ = open;
  Q_EMIT isWaitingOpenChanged();
}

void FeedViewState::setArchiveOpen(bool open) {
  if (isArchiveOpen_ == open) return;
  isArchiveOpen_ = open;
  Q_EMIT isArchiveOpenChanged();
}

void FeedViewState::setFocusedNote(const QString& id) {
  if (focusedNote_ == id) return;
  focusedNote_ = id;
  Q_EMIT focusedNoteChanged();
}

void FeedViewState::setFullKeyboardAccess(bool on) {
  if (fullKeyboardAccess_ == on) return;
  fullKeyboardAccess_ = on;
  Q_EMIT fullKeyboardAccessChanged();
}

bool FeedViewState::isRefreshing() const { return runner_->isRefreshing(); }

// Each function set in calls stands in for one default action; an empty one leaves the default in
// place.
void FeedViewState::setCalls(Calls calls) { calls_ = std::move(calls); }

void FeedViewState::refresh() {
  std::function<void()> body = calls_.refresh;
  if (!body) {
    if (!feed_ || !feed_->shared()) return;
    // Captures the notes view model and not this, so a later setFeed does not redirect a refresh
    // already under way.
    body = [shared = feed_->shared()] { shared->refreshAndAwait(); };
  }
  runner_->run(MacRefreshAction([body = std::move(body)] {
    try {
      body();
    } catch (const platform::CancellationError&) {
      // This handler has to come first: after the std::exception one, a cancellation derived from
      // that type would be dropped like a failed refresh and would not reach the runner.
      throw;
    } catch (const std::exception&) {
      // A failed refresh is dropped: the notes' own flags tell what shows.
    }
  }));
}

void FeedViewState::displayed() {
  // From here on, follow opens the sheet itself when a later state asks for it.
  displayed_ = true;
  openWaitingWhenAsked();
}

void FeedViewState::openWaitingWhenAsked() {
  // The flag is false without a feed, so past this check there was a feed to ask for the sheet.
  if (!opensWaiting()) return;
  setWaitingOpen(true);
  if (calls_.waitingOpened) {
    calls_.waitingOpened();
  } else if (feed_->shared()) {
    feed_->shared()->waitingOpened();
  }
}

// Looks through the sections, then the archive, whether it is open or not; suggestions in the
// waiting list are waitingNote's to find. The pointer leads into the feed's state and is good only
// until that state is replaced.
const NoteRow* FeedViewState::feedNote(const std::string& id) const {
  if (!state()) return nullptr;
  for (const FeedSection& section : state()->sections) {
    for (const NoteRow& row : section.rows) {
      if (row.id() == id) return &row;
    }
  }
  for (const NoteRow& row : state()->archived) {
    if (row.id() == id) return &row;
  }
  return nullptr;
}

const NoteRow* FeedViewState::waitingNote(const QString& noteId) const {
  if (!state()) return nullptr;
  const std::string id = noteId.toStdString();
  for (const NoteRow& row : state()->waiting) {
    if (row.id() == id) return &row;
  }
  return nullptr;
}

const sharedviewmodel::ProposalCard* FeedViewState::proposal(const QString& proposalId) const {
  if (!state()) return nullptr;
  for (const sharedviewmodel::ProposalCard& card : state()->proposals) {
    if (card.id == proposalId.toStdString()) return &card;
  }
  return nullptr;
}

void FeedViewState::openNote(const QString& noteId) {
  if (const NoteRow* row = feedNote(noteId.toStdString())) {
    // Copied first, because row points into the state that the call may replace. Finding a row
    // also means feed_ is set, as the lookup finds nothing without one. The other actions copy for
    // the same reason.
    const NoteRow copy = *row;
    feed_->openNote(copy);
  }
}

void FeedViewState::togglePin(const QString& noteId) {
  // A suggested note offers no pin.
  if (const NoteRow* row = feedNote(noteId.toStdString()); row != nullptr && !row->isSuggested) {
    const NoteRow copy = *row;
    feed_->togglePin(copy);
  }
}

void FeedViewState::restore(const QString& noteId) {
  if (!state()) return;
  // Only the archive is searched, so the id of a note in a section restores nothing.
  for (const NoteRow& row : state()->archived) {
    if (row.id() == noteId.toStdString()) {
      const NoteRow copy = row;
      feed_->restore(copy);
      // Leaves the loop at once, since the call may have replaced the list being walked.
      return;
    }
  }
}

void FeedViewState::accept(const QString& noteId) {
  // Suggestions are looked up in the waiting list alone; the id of a note in a section finds
  // nothing here or in decline.
  if (const NoteRow* row = waitingNote(noteId)) {
    const NoteRow copy = *row;
    feed_->acceptSuggestion(copy);
  }
}

void FeedViewState::decline(const QString& noteId) {
  if (const NoteRow* row = waitingNote(noteId)) {
    const NoteRow copy = *row;
    feed_->declineSuggestion(copy);
  }
}

void FeedViewState::approve(const QString& proposalId) {
  if (const sharedviewmodel::ProposalCard* card = proposal(proposalId)) {
    const sharedviewmodel::ProposalCard copy = *card;
    feed_->approveProposal(copy);
  }
}

void FeedViewState::dismiss(const QString& proposalId) {
  if (const sharedviewmodel::ProposalCard* card = proposal(proposalId)) {
    const sharedviewmodel::ProposalCard copy = *card;
    feed_->dismissProposal(copy);
  }
}

void FeedViewState::dismissProposalError() {
  if (feed_) feed_->dismissProposalError();
}

void FeedViewState::openChat(const QString& conversationId) {
  // The sheet closes even when neither way below can open the chat.
  setWaitingOpen(false);
  if (calls_.openThread) {
    calls_.openThread(conversationId.toStdString());
  } else if (chat_ && chat_->sharedViewModel()) {
    chat_->sharedViewModel()->openThread(conversationId.toStdString());
  }
}

void FeedViewState::openConnectors() {
  if (calls_.openConnectors) {
    calls_.openConnectors();
  } else if (feed_) {
    feed_->openConnectors();
  }
}

FeedGrids FeedViewState::grids() const {
  FeedGrids out;
  if (!state()) return out;
  for (const FeedSection& section : state()->sections) {
    std::vector<std::string> ids;
    for (const NoteRow& row : section.rows) ids.push_back(row.id());
    // A section without notes still adds its empty grid, which focusAcrossGrids passes over.
    out.push_back(std::move(ids));
  }
  // A closed archive is left out, so that the focus cannot land on a sticky that is not shown.
  if (isArchiveOpen_) {
    std::vector<std::string> ids;
    for (const NoteRow& row : state()->archived) ids.push_back(row.id());
    out.push_back(std::move(ids));
  }
  return out;
}

void FeedViewState::moveFocusAcrossGrids(const QString& edge, int column, int columns) {
  StickyGridExit exit;
  if (edge == QLatin1String("up")) {
    exit.edge = StickyGridExit::Edge::UP;
  } else if (edge == QLatin1String("down")) {
    exit.edge = StickyGridExit::Edge::DOWN;
  } else if (edge == QLatin1String("back")) {
    exit.edge = StickyGridExit::Edge::BACK;
  } else if (edge == QLatin1String("forward")) {
    exit.edge = StickyGridExit::Edge::FORWARD;
  } else {
    // An unknown edge name moves nothing, instead of going on with the exit's initial edge.
    return;
  }
  exit.column = column;
  std::optional<std::string> focused;
  // An empty string stands for no focus here, while focusAcrossGrids expects nullopt for it.
  if (!focusedNote_.isEmpty()) focused = focusedNote_.toStdString();
  // With sections of 3 and 4 notes in 2 columns and the focus on the third note, down at column 0
  // gives the second section's first note. Down from the last grid gives none, and the focus
  // stays.
  if (const auto next = focusAcrossGrids(grids(), focused, exit, columns)) {
    setFocusedNote(QString::fromStdString(*next));
  }
}

namespace {

// Whether the keyboard of `window` rests on a control other than a composer.
bool restsOnAControl(const QQuickWindow* window) {
  QQuickItem* focus = window != nullptr ? window->activeFocusItem() : nullptr;
  // The content item holding the focus counts as no control. A composer is left out too, because
  // the caller is about to put the keyboard in one anyway.
  return focus != nullptr && focus != window->contentItem() && platform::FocusChain::isOnAControl(focus) &&
         platform::KeyLoop::roleOf(focus) != platform::KeyLoop::Composer;
}

// Whether the keyboard of `window` goes with the note's page as the notes go back to the feed:
// on the page, or fallen from it onto no control as it went.
bool keyboardLeavesWithThePage(const QQuickWindow* window) {
  QQuickItem* focus = window != nullptr ? window->activeFocusItem() : nullptr;
  if (focus == nullptr || focus == window->contentItem() || !platform::FocusChain::isOnAControl(focus)) return true;
  // Climbs from the focused item: a button deep inside the page meets the page's object name on
  // the way, while a field elsewhere reaches the top without it. Renaming that object in QML would
  // break this test.
  for (const QQuickItem* at = focus; at != nullptr; at = at->parentItem()) {
    if (at->objectName() == QLatin1String("homeFocusScreen")) return true;
  }
  return false;
}

}  // namespace

void FeedViewState::restoreKeyboardFocus() {
  std::vector<std::string> notes;
  for (const auto& grid : grids()) notes.insert(notes.end(), grid.begin(), grid.end());
  const std::optional<std::string> zoom = feed_ ? feed_->zoomNoteId() : std::nullopt;
  // With full keyboard access and the note still listed, its sticky takes the focus and the
  // composer is left alone.
  if (const auto sticky = stickyToRefocus(notes, zoom, fullKeyboardAccess_)) {
    setFocusedNote(QString::fromStdString(*sticky));
    return;
  }
  if (!chat_) return;
  // After the current update, once the feed is in front: the composer takes the keyboard also
  // when the flag was already up (down and up again at once, so that it keeps it if it has it).
  // Never out of the sidebar's list or a field the person took it to, nor out of a chat card
  // that is up (it holds its own keyboard). The keyboard that was on the note's page as it went
  // is the page's to give back to what opened it (KeyboardBackOnClose, a turn after the page
  // went): the composer takes it only when that put it on no control.
  const bool pageGivesItBack = keyboardLeavesWithThePage(keyboardWindowOf(this));
  // With this as their context, neither timer fires once the view state is destroyed. Whether the
  // keyboard was on the page is worked out beforehand and carried in, because the page may be gone
  // by then.
  QTimer::singleShot(0, this, [this, pageGivesItBack] {
    // The second turn gives the page's own hand-back, a turn after it went, time to happen before
    // the keyboard is looked at.
    QTimer::singleShot(0, this, [this, pageGivesItBack] {
      // Checked again, as setChat or setFeed may have run since the timers were set.
      if (!chat_) return;
      QQuickWindow* window = keyboardWindowOf(this);
      if (keyboardStaysWhereItIs(window) || (feed_ && feed_->isChatShown())) return;
      if (feed_ && feed_->isShowingFeed()) {
        // The hand-back found a control, so the keyboard stays there. When the keyboard was not on
        // the page to begin with, resting on a control is not enough to hold back the composer.
        if (pageGivesItBack && restsOnAControl(window)) return;
        chat_->refocusInput();
      } else {
        // The notes left the feed again during the wait, so the composer must not claim the
        // keyboard behind another page.
        chat_->setInputFocused(false);
      }
    });
  });
}

QVariantMap FeedViewState::menuButton(bool familyNeedsAttention, bool chatHasNews) const {
  const FeedMenuButton button = feedMenuButton(familyNeedsAttention, chatHasNews);
  return {{QStringLiteral("title"), QString::fromStdString(button.title)},
          {QStringLiteral("showsDot"), button.showsDot},
          {QStringLiteral("dotColor"), QString::fromStdString(button.dotColor)}};
}

// The app:: is needed: inside the class the bare name finds this member, which hides the free
// function, and the call would lead back here. The same goes for pinTitle.
QString FeedViewState::stickyHint(bool isSuggested) const { return QString::fromStdString(app::stickyHint(isSuggested)); }
QString FeedViewState::pinTitle(bool isPinned) const { return QString::fromStdString(app::pinTitle(isPinned)); }

}  // namespace vorla::app
