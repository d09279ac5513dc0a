// The note focus screen over the home feed's view model handed states of the test's own: the
// root (missing, loading, the column and its children by their conditions), the chats card, the
// calls each control makes (recorded in place of the notes view model), the rest while the note
// is written, the note change alert and its answers.

#include <gtest/gtest.h>

#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/designkit/design_colors.hpp"
#include "app/home/note_focus.hpp"
#include "app/home/tests/home_fixture.hpp"

namespace vorla::app::note_focus_ui_test {
namespace {

using flowcoordinator::NotesFlowStep;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using sharedviewmodel::NoteConversation;
using sharedviewmodel::NoteDetail;
using sharedviewmodel::NotePartRow;
using sharedviewmodel::NoteRow;
using sharedviewmodel::NotesUiState;
using Calls = std::vector<std::string>;
namespace ui = platform::uitest;

// The scene holds NoteFocusView alone, so what a test finds or clicks comes from this screen and
// not from the home around it. Both feed and chat are required properties: QML refuses to create
// the root unless the loader is given the two of them.
const char* kScreen = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat.Frames
import Vorla.Home
Rectangle {
  id: root
  required property var feed
  required property var chat
  ChatFrameSpace.name: "chatDrawer"
  width: 900; height: 1400
  Environment.theme: AppTheme.theme
  NoteFocusView {
    anchors.fill: parent
    viewModel: root.feed
    chatViewModel: root.chat
  }
}
)";

// Each call as a line: its name, then what it was given.
class RecordedCalls final : public NoteFocusCalls {
 public:
  // The done flag is part of the line, so comparing lines also catches a toggle sent the wrong
  // way: a part already done must be recorded with false.
  void setPartDone(const NoteRow& note, const NotePartRow& part, bool done) override {
    add("setPartDone " + note.id() + " " + part.id + (done ? " true" : " false"));
  }
  // The return value is chosen by the test through answerTaken, which lets it check that the
  // screen hands the verdict back to whoever asked.
  bool answerPart(const NoteRow& note, const NotePartRow& part, const std::string& answer) override {
    add("answerPart " + note.id() + " " + part.id + " " + answer);
    return answerTaken;
  }
  void archiveForCancelledEvent(const NoteRow& note) override { add("archiveForCancelledEvent " + note.id()); }
  void keepDespiteCancelledEvent(const NoteRow& note) override { add("keepDespiteCancelledEvent " + note.id()); }
  void track(const NoteRow& note) override { add("track " + note.id()); }
  void applySuggestion(const NoteRow& note) override { add("applySuggestion " + note.id()); }
  void notThis(const NoteRow& note) override { add("notThis " + note.id()); }
  void dismissSuggestion(const NoteRow& note) override { add("dismissSuggestion " + note.id()); }
  // The line has the conversation's id and nothing of the note or the title, so two rows of the
  // same chat record equal lines.
  void openConversation(const NoteConversation& conversation) override {
    add("openConversation " + conversation.conversationId);
  }
  void startChat(const NoteRow& note) override { add("startChat " + note.id()); }
  void setPinned(const NoteRow& note, bool pinned) override {
    add("setPinned " + note.id() + (pinned ? " true" : " false"));
  }
  void restore(const NoteRow& note) override { add("restore " + note.id()); }
  // Of the moved chats only their number is recorded, not their ids. "moveToFamily space/note true
  // 0" therefore reads: with its chats, and an empty list of chats already moved.
  void moveToFamily(const NoteRow& note, bool withChats, const std::vector<std::string>& movedChats) override {
    add("moveToFamily " + note.id() + (withChats ? " true " : " false ") + std::to_string(movedChats.size()));
  }
  void letGo(const NoteRow& note) override { add("letGo " + note.id()); }

  // Takes the calls so far.
  Calls take() { return std::exchange(calls_, {}); }
  // What answerPart returns; true until a test sets it otherwise.
  bool answerTaken = true;

 private:
  void add(std::string line) { calls_.push_back(std::move(line)); }
  // Kept in the order the calls came, so comparing the result of take() checks order and number as
  // well as content. take() leaves it empty, and each comparison then covers just the calls since
  // the last one.
  Calls calls_;
};

// The space "space" and the object "note" give the id "space/note" seen in the recorded lines and
// in workingNoteIds. Both parts start undone, so a first tick must record true.
NoteRow aNote() {
  NoteRow note;
  note.spaceId = "space";
  note.objectId = "note";
  note.text = "Buy milk";
  note.face.cover.emoji = "🥛";
  note.face.cover.headline = "Buy milk";
  note.face.isWritten = true;
  note.parts = {NotePartRow{.id = "p1", .text = "Oat milk", .isDone = false},
                NotePartRow{.id = "p2", .text = "Bread", .isDone = false}};
  return note;
}

// The defaults make a private chat without an agent, whose row gets the icon "ic_quib". With
// family set it is "ic_quibs", and an agent icon is shown under its own name.
NoteConversation aChat(std::string id, std::string title, bool family = false,
                       std::optional<std::string> agentIcon = std::nullopt) {
  return NoteConversation{std::move(id), std::move(title), family, std::move(agentIcon)};
}

// A state on the focus step that isn't loading. Without a detail, the missing flag decides what is
// drawn: true gives the missing texts, false the loading view, although isLoading is false in
// both.
NotesUiState showing(std::optional<NoteDetail> detail, bool missing = false) {
  NotesUiState state;
  state.step = NotesFlowStep::FOCUS;
  state.isLoading = false;
  state.detail = std::move(detail);
  state.detailMissing = missing;
  return state;
}

// The plain note with every other field of the detail left at its default. A test switches on just
// the conditions it is about, so a changed default would reach most tests here.
NoteDetail aDetail() {
  NoteDetail detail;
  detail.note = aNote();
  return detail;
}

// Holds one loaded scene per test. load() comes first, because the lookups start from the view's
// root and focus is null until then; show() then changes the state inside the same scene, and
// settle() runs after each step so that checks see the result.
class NoteFocusScreen : public testing::HomeFixture {
 protected:
  void SetUp() override {
    // The base set-up goes first, so an observation it starts is already there to be cancelled and
    // can't later replace a state the test applied.
    testing::HomeFixture::SetUp();
    // From here on the feed shows only the states handed to it.
    feedObservation.cancel();
  }

  void TearDown() override {
    // The screen goes before the view models it reads.
    view.reset();
    // Last, because feed and chat come from the base fixture and the scene was given plain
    // pointers to them.
    testing::HomeFixture::TearDown();
  }

  // Applies the state before the scene is made, so the first bindings already read it. On failure
  // it reports the reason and returns null, which is why callers wrap it in ASSERT_NE and stop
  // there.
  QQuickItem* load(const NotesUiState& state) {
    feed->applyState(state);
    // The scene gets bare QObject pointers; the fixture's smart pointers keep the ownership, and
    // so both view models must outlive the view.
    if (!view->loadText(kScreen, {{"feed", QVariant::fromValue(static_cast<QObject*>(feed.get()))},
                                 {"chat", QVariant::fromValue(static_cast<QObject*>(chat.get()))}})) {
      ADD_FAILURE() << view->errors().toStdString();
      return nullptr;
    }
    auto* root = qobject_cast<QQuickItem*>(view->root());
    // The NoteFocus is created by the QML, not by the test, so it can be reached only after the
    // load. The search goes by type through all descendants and takes the first match.
    focus = root->findChild<NoteFocus*>();
    if (focus == nullptr) {
      ADD_FAILURE() << "no note focus state";
      return nullptr;
    }
    // From here the controls report to the recorder. It is shared, so the test can read the calls
    // while the screen holds it too.
    focus->setCalls(calls);
    settle();
    return root;
  }
  // Changes the state without reloading, so the recorder, the pending change and an open alert all
  // stay. The tests that alter the chats under an open alert depend on this.
  void show(const NotesUiState& state) {
    feed->applyState(state);
    settle();
  }
  // Grabbing the window forces a frame, which brings layout and visibility up to date, and the
  // zero wait then runs the events still queued. Without it a check could read positions or items
  // from before the change.
  void settle() {
    view->window()->grabWindow();
    QTest::qWait(0);
  }
  QQuickItem* item(const QString& name) { return findItem(view->root(), name); }
  // False both for an item that was not created and for one that is hidden, itself or through a
  // parent. Opacity doesn't count: a faded item still shows.
  bool shows(const QString& name) {
    QQuickItem* found = item(name);
    return found != nullptr && found->isVisible();
  }
  // Returns void because ASSERT_NE needs that. A failed assertion leaves this helper but not the
  // test, whose next lines still run.
  void clickOn(const QString& name) {
    QQuickItem* found = item(name);
    ASSERT_NE(found, nullptr) << name.toStdString();
    ui::click(found);
    settle();
  }
  void pressReturnOn(const QString& name) {
    QQuickItem* found = item(name);
    ASSERT_NE(found, nullptr) << name.toStdString();
    // A key press goes to the window and from there to the item with active focus, so the row has
    // to take the focus first.
    found->forceActiveFocus();
    QTest::keyClick(view->window(), Qt::Key_Return);
    settle();
  }
  // Looked up anew each time, and null while no alert exists. alertOpen() allows for that, but
  // alertItem() and alertButtons() use the pointer directly, so a test first asserts that the
  // alert is open.
  QObject* alert() { return view->root()->findChild<QObject*>(QStringLiteral("noteFocusAlert")); }
  bool alertOpen() { return alert() != nullptr && alert()->property("opened").toBool(); }
  // Searches from the alert's own content item, where item() would start from the root of the
  // scene.
  QQuickItem* alertItem(const QString& name) {
    auto* content = qobject_cast<QQuickItem*>(alert()->property("contentItem").value<QObject*>());
    return findItem(content, name);
  }
  // The titles in the order shown, which is also the numbering pressAlertButton() uses.
  QStringList alertButtons() {
    QStringList out;
    for (const QVariant& button : alert()->property("buttons").toList()) {
      out.push_back(button.toMap().value(QStringLiteral("title")).toString());
    }
    return out;
  }
  // The index counts from 0 in the shown order: with "Move to family" and "Cancel", 1 is Cancel.
  // With three buttons, Cancel is 2.
  void pressAlertButton(int index) {
    QQuickItem* button = alertItem(QStringLiteral("errorAlertButton%1").arg(index));
    ASSERT_NE(button, nullptr);
    ui::click(button);
    settle();
  }

  std::unique_ptr<QmlView> view = std::make_unique<QmlView>();
  // Owned by the scene, so it is valid from load() until the view is reset.
  NoteFocus* focus = nullptr;
  std::shared_ptr<RecordedCalls> calls = std::make_shared<RecordedCalls>();
};

// The three states follow one another in a single scene, so this also covers the change from each
// to the next and not just the first drawing.
TEST_F(NoteFocusScreen, TheRootShowsTheMissingTextsTheLoadingViewOrTheNoteWithTheChatBar) {
  ASSERT_NE(load(showing(std::nullopt, true)), nullptr);
  EXPECT_TRUE(shows("noteFocusMissing"));
  EXPECT_EQ(item("noteFocusMissingTitle")->property("text").toString(), QStringLiteral("This note isn’t here anymore"));
  EXPECT_EQ(item("noteFocusMissingMessage")->property("text").toString(),
            QStringLiteral("It may have been archived, or moved to your family."));
  EXPECT_FALSE(shows("noteFocusLoading"));
  EXPECT_FALSE(shows("noteFocusScroll"));
  // The bar's holder is there even without a detail; its active property tells whether the bar is
  // wanted. The bar itself, homeChatBar, is looked for once a detail has come.
  EXPECT_FALSE(item("noteFocusChatBar")->property("active").toBool()) << "no chat bar without a detail";
  // The page's name, which a reader hears the page by, says what it shows.
  EXPECT_EQ(focus->title(), QStringLiteral("This note isn’t here anymore"));

  show(showing(std::nullopt, false));
  EXPECT_TRUE(shows("noteFocusLoading"));
  EXPECT_FALSE(shows("noteFocusMissing"));
  EXPECT_FALSE(item("noteFocusChatBar")->property("active").toBool());
  // There is no note to name yet, so the title is empty and not left over from the missing state
  // before.
  EXPECT_EQ(focus->title(), QString());

  show(showing(aDetail()));
  EXPECT_EQ(focus->title(), QStringLiteral("Buy milk"));
  EXPECT_TRUE(shows("noteFocusScroll"));
  EXPECT_FALSE(shows("noteFocusLoading"));
  EXPECT_TRUE(feed->isShowingFocus());
  EXPECT_TRUE(item("noteFocusChatBar")->property("active").toBool());
  EXPECT_NE(item("homeChatBar"), nullptr);
  // The plain note: drawn as it is, toggles on, no outline, "Manage" shown, no "Chats".
  EXPECT_EQ(item("noteFocusExpanded")->opacity(), 1.0);
  EXPECT_TRUE(item("noteFocusExpanded")->property("isToggleEnabled").toBool());
  EXPECT_FALSE(shows("noteFocusPaperOutline"));
  EXPECT_TRUE(shows("noteFocusManageHeader"));
  EXPECT_FALSE(shows("noteFocusChatsHeader")) << "no chats, no header";
  EXPECT_FALSE(shows("noteFocusChatsCard"));
  EXPECT_FALSE(shows("noteFocusNewChat"));
  EXPECT_FALSE(shows("noteFocusSuggestion"));
  EXPECT_FALSE(shows("noteFocusCancelledOffer"));
}

TEST_F(NoteFocusScreen, ASuggestedNoteIsFadedInTheOutlineWithItsCardAndNoManagement) {
  NoteDetail detail = aDetail();
  detail.note.isSuggested = true;
  ASSERT_NE(load(showing(detail)), nullptr);
  EXPECT_DOUBLE_EQ(item("noteFocusExpanded")->opacity(), 0.72);
  EXPECT_TRUE(shows("noteFocusPaperOutline"));
  // Inside the outline the paper starts 14 from the left edge.
  EXPECT_EQ(item("noteFocusExpanded")->x(), 14);
  EXPECT_FALSE(item("noteFocusExpanded")->property("isToggleEnabled").toBool());
  ASSERT_TRUE(shows("noteFocusSuggestion"));
  // The card is told not to draw the note, which the paper on the same screen already shows.
  EXPECT_FALSE(item("noteFocusSuggestion")->property("showsNote").toBool());
  EXPECT_FALSE(shows("noteFocusManageHeader"));
  EXPECT_FALSE(shows("noteFocusManageCard"));
  EXPECT_FALSE(shows("noteFocusBringBackCard"));

  // The card and its two buttons have the same names as for a waiting update, but here they must
  // act on the note as a whole: accepting tracks it, declining says "not this".
  clickOn("suggestionAccept");
  clickOn("suggestionDecline");
  EXPECT_EQ(calls->take(), (Calls{"track space/note", "notThis space/note"}));
}

TEST_F(NoteFocusScreen, AWaitingUpdateIsAppliedOrDismissed) {
  NoteDetail detail = aDetail();
  // The update hangs on a note that isn't itself suggested, so the same two buttons must now apply
  // or dismiss the update.
  detail.note.suggestion = sharedviewmodel::NoteSuggestion{.id = "update", .change = "Add eggs"};
  ASSERT_NE(load(showing(detail)), nullptr);
  ASSERT_TRUE(shows("noteFocusSuggestion"));
  EXPECT_TRUE(shows("noteFocusManageCard")) << "a held note keeps its management";
  clickOn("suggestionAccept");
  clickOn("suggestionDecline");
  EXPECT_EQ(calls->take(), (Calls{"applySuggestion space/note", "dismissSuggestion space/note"}));
}

TEST_F(NoteFocusScreen, AnArchivedNoteListsItsChatsWithoutNewChatAndOffersOnlyBringBack) {
  NoteDetail detail = aDetail();
  detail.isArchived = true;
  // Set so that the missing move row follows from the archive and not from a note that couldn't
  // move anyway.
  detail.canMoveToFamily = true;
  detail.sources = {aChat("c1", "Groceries")};
  ASSERT_NE(load(showing(detail)), nullptr);
  EXPECT_TRUE(shows("noteFocusChatsHeader"));
  // A row's name is its position in the list, then the chat's id.
  EXPECT_TRUE(shows("noteFocusChatRow:0:c1"));
  EXPECT_FALSE(shows("noteFocusNewChat"));
  EXPECT_FALSE(shows("noteFocusNewChatDivider"));
  EXPECT_TRUE(shows("noteFocusManageHeader"));
  EXPECT_TRUE(shows("noteFocusBringBack"));
  EXPECT_FALSE(shows("noteFocusManageCard")) << "no pin, move or archive";
  EXPECT_FALSE(item("noteFocusExpanded")->property("isToggleEnabled").toBool());
  clickOn("noteFocusBringBack");
  EXPECT_EQ(calls->take(), (Calls{"restore space/note"}));
}

TEST_F(NoteFocusScreen, TheMoveRowShowsOnlyWhenTheNoteCanMoveAndIsNotOfferedAlready) {
  struct Row {
    bool canMove;
    bool offered;
    bool offerCard;
    bool moveRow;
  };
  ASSERT_NE(load(showing(aDetail())), nullptr);
  // The offer card follows the offer alone, while the move row needs a note that can move and has
  // no offer. With both flags set, the card shows and the row doesn't; with the offer alone, the
  // card shows even though canMove is false.
  for (const Row& row : {Row{true, false, false, true}, Row{true, true, true, false}, Row{false, false, false, false},
                         Row{false, true, true, false}}) {
    NoteDetail detail = aDetail();
    detail.canMoveToFamily = row.canMove;
    detail.offersMoveToFamily = row.offered;
    show(showing(detail));
    EXPECT_EQ(shows("noteFocusOfferCard"), row.offerCard) << row.canMove << row.offered;
    EXPECT_EQ(shows("noteFocusMoveRow"), row.moveRow) << row.canMove << row.offered;
    EXPECT_TRUE(shows("noteFocusArchiveRow"));
  }
}

TEST_F(NoteFocusScreen, ChatRowsHaveDividersBetweenThemTheirTitlesAndIconsAndEachOpensItsChat) {
  NoteDetail detail = aDetail();
  // Sources come first and conversations go on with the same numbering, so with two sources the
  // linked chat c3 is row 2. The empty title of c2 must come out as "Untitled chat".
  detail.sources = {aChat("c1", "Groceries", true), aChat("c2", "")};
  detail.conversations = {aChat("c3", "Linked", false, "agent_logo_claude")};
  ASSERT_NE(load(showing(detail)), nullptr);
  struct Row {
    const char* key;
    bool divider;
    const char* title;
    const char* icon;
  };
  // The colour a row falls back to when it has no tint of its own, in its light variant.
  const QColor primary = DesignColors::asset("primaryTextColor").light;
  for (const Row& row : {Row{"0:c1", false, "Groceries", "ic_quibs"}, Row{"1:c2", true, "Untitled chat", "ic_quib"},
                         Row{"2:c3", true, "Linked", "agent_logo_claude"}}) {
    const QString key = QString::fromLatin1(row.key);
    QQuickItem* chatRow = item("noteFocusChatRow:" + key);
    ASSERT_NE(chatRow, nullptr) << row.key;
    // A divider belongs to the row below it, so row 0 has none and the rows after it have one
    // each.
    EXPECT_EQ(shows("noteFocusChatDivider:" + key), row.divider) << row.key;
    EXPECT_EQ(chatRow->property("title").toString(), QString::fromUtf8(row.title));
    EXPECT_EQ(chatRow->property("icon").toString(), QLatin1String(row.icon));
    EXPECT_TRUE(chatRow->property("showsChevron").toBool());
    EXPECT_EQ(chatRow->property("accessibilityHint").toString(), QStringLiteral("Opens the conversation"));
  }
  // Only the agent's chat has an icon tint of its own: its brand's.
  EXPECT_TRUE(item("noteFocusChatRow:0:c1")->property("iconTint").isNull());
  const QVariant agentTint = item("noteFocusChatRow:2:c3")->property("iconTint");
  ASSERT_FALSE(agentTint.isNull());
  EXPECT_EQ(agentTint.value<QColor>(), QColor(QStringLiteral("#D97757")));
  // iconTint is what the row was given and shownIconTint what it draws: the brand colour for the
  // agent's chat, the primary text colour where the given tint is null.
  EXPECT_EQ(item("noteFocusChatRow:2:c3")->property("shownIconTint").value<QColor>(), QColor(QStringLiteral("#D97757")));
  EXPECT_EQ(item("noteFocusChatRow:0:c1")->property("shownIconTint").value<QColor>(), primary);
  EXPECT_TRUE(shows("noteFocusNewChat"));

  clickOn("noteFocusChatRow:1:c2");
  clickOn("noteFocusNewChat");
  EXPECT_EQ(calls->take(), (Calls{"openConversation c2", "startChat space/note"}));
}

TEST_F(NoteFocusScreen, AChatInBothListsGivesTwoRowsOfTheirOwnEachOpeningIt) {
  // The position in the row's name keeps the two apart: 0:c1 and 1:c1. By id alone both rows would
  // share one name.
  NoteDetail detail = aDetail();
  detail.sources = {aChat("c1", "Groceries")};
  detail.conversations = {aChat("c1", "Groceries")};
  ASSERT_NE(load(showing(detail)), nullptr);
  ASSERT_TRUE(shows("noteFocusChatRow:0:c1"));
  ASSERT_TRUE(shows("noteFocusChatRow:1:c1"));
  EXPECT_NE(item("noteFocusChatRow:0:c1"), item("noteFocusChatRow:1:c1"));
  clickOn("noteFocusChatRow:0:c1");
  clickOn("noteFocusChatRow:1:c1");
  EXPECT_EQ(calls->take(), (Calls{"openConversation c1", "openConversation c1"}));
}

TEST_F(NoteFocusScreen, TicksAnswersAndPinningAreOneCallEach) {
  ASSERT_NE(load(showing(aDetail())), nullptr);
  // p2 is undone, so its tick must ask for true.
  clickOn("notePartRow_p2");
  NoteDetail ticked = aDetail();
  ticked.note.parts[0].isDone = true;
  show(showing(ticked));
  // A done part may sit out of sight: the paper's toggle handler is what its tick runs.
  QJSValue toggle = item("noteFocusExpanded")->property("onToggle").value<QJSValue>();
  ASSERT_TRUE(toggle.isCallable());
  // The handler is given just the part's id. The false recorded for p1 must therefore come from
  // the state on show, where p1 is done.
  toggle.call({view->engine().toScriptValue(QVariantMap{{QStringLiteral("id"), QStringLiteral("p1")}})});
  EXPECT_EQ(calls->take(), (Calls{"setPartDone space/note p2 true", "setPartDone space/note p1 false"}));
  // Puts p1 back to undone before it is answered.
  show(showing(aDetail()));

  // The paper's answer handler hands back what the notes view model said.
  QJSValue answer = item("noteFocusExpanded")->property("onAnswerPart").value<QJSValue>();
  ASSERT_TRUE(answer.isCallable());
  QJSValue part = view->engine().toScriptValue(QVariantMap{{QStringLiteral("id"), QStringLiteral("p1")}});
  // Both verdicts are tried, so a handler that returned a fixed value would fail one of them. The
  // call is recorded either way.
  for (const bool taken : {true, false}) {
    calls->answerTaken = taken;
    EXPECT_EQ(answer.call({part, QJSValue(QStringLiteral("Yes"))}).toBool(), taken);
  }
  EXPECT_EQ(calls->take(), (Calls{"answerPart space/note p1 Yes", "answerPart space/note p1 Yes"}));

  EXPECT_EQ(item("noteFocusPinRow")->property("title").toString(), QStringLiteral("Pin to the top"));
  clickOn("noteFocusPinRow");
  // The recorder doesn't change the note, so the pinned state is handed over by the test, and the
  // row then reads "Unpin" and asks for false.
  NoteDetail pinned = aDetail();
  pinned.note.isPinned = true;
  show(showing(pinned));
  EXPECT_EQ(item("noteFocusPinRow")->property("title").toString(), QStringLiteral("Unpin"));
  clickOn("noteFocusPinRow");
  EXPECT_EQ(calls->take(), (Calls{"setPinned space/note true", "setPinned space/note false"}));
}

TEST_F(NoteFocusScreen, WhileTheNoteIsWrittenItsControlsRestUntilTheNextStateWithoutIt) {
  NoteDetail detail = aDetail();
  detail.offersMoveToFamily = true;
  NotesUiState working = showing(detail);
  // The id has to equal note.id(), "space/note", for the screen to treat this note as the one
  // being written.
  working.workingNoteIds = {"space/note"};
  ASSERT_NE(load(working), nullptr);
  EXPECT_FALSE(item("noteFocusExpanded")->property("isToggleEnabled").toBool());
  EXPECT_TRUE(item("noteFocusOfferButton")->property("isLoading").toBool());
  // Pointer and keyboard are both tried, since a row at rest must ignore either. The archive row
  // and the offer button would otherwise open the alert, which is checked below.
  clickOn("noteFocusPinRow");
  pressReturnOn("noteFocusArchiveRow");
  clickOn("noteFocusOfferButton");
  EXPECT_TRUE(calls->take().empty());
  EXPECT_FALSE(alertOpen());

  // The same detail without the working id: that alone must wake the controls.
  show(showing(detail));
  EXPECT_FALSE(item("noteFocusOfferButton")->property("isLoading").toBool());
  EXPECT_TRUE(item("noteFocusExpanded")->property("isToggleEnabled").toBool());
  clickOn("noteFocusPinRow");
  pressReturnOn("noteFocusPinRow");
  // Both lines say true because no new state came between the click and the key press, so the note
  // still counts as unpinned. Two lines also show that each press makes one call.
  EXPECT_EQ(calls->take(), (Calls{"setPinned space/note true", "setPinned space/note true"}));
}

TEST_F(NoteFocusScreen, TheAlertAsksByTheMovableChatsAndEachAnswerClearsTheChangeFirst) {
  struct Row {
    const char* control;
    int movable;
    const char* title;
    const char* message;
    // The expected titles in order; press below is an index into them.
    QStringList buttons;
    int press;
    Calls made;
  };
  const char* shortMove = "Your family will see it, and you can’t make it private again.";
  const char* longMove =
      "Your family will see it, and you can’t make it private again. Moving its chats shows your family every "
      "message in them.";
  const char* archiveText = "It moves to the archive at the foot of home, and you can bring it back any time.";
  // Without movable chats a move has two buttons, with some it has three and the longer message,
  // and one chat is written in the singular. Archiving ignores the chats: with 3 of them it still
  // asks with "Archive" and "Cancel". An empty list of calls means that the answer was to cancel.
  const std::vector<Row> rows = {
      {"noteFocusMoveRow", 0, "Move this note to your family?", shortMove, {"Move to family", "Cancel"}, 0,
       {"moveToFamily space/note false 0"}},
      {"noteFocusMoveRow", 2, "Move this note to your family?", longMove,
       {"Move note and its 2 chats", "Move note only", "Cancel"}, 0, {"moveToFamily space/note true 0"}},
      {"noteFocusMoveRow", 2, "Move this note to your family?", longMove,
       {"Move note and its 2 chats", "Move note only", "Cancel"}, 1, {"moveToFamily space/note false 0"}},
      {"noteFocusMoveRow", 1, "Move this note to your family?", longMove,
       {"Move note and its 1 chat", "Move note only", "Cancel"}, 2, {}},
      {"noteFocusArchiveRow", 3, "Archive this note?", archiveText, {"Archive", "Cancel"}, 0, {"letGo space/note"}},
      {"noteFocusArchiveRow", 0, "Archive this note?", archiveText, {"Archive", "Cancel"}, 1, {}},
  };
  ASSERT_NE(load(showing(aDetail())), nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.control) + " " + std::to_string(row.movable) + " " + std::to_string(row.press));
    NoteDetail detail = aDetail();
    detail.canMoveToFamily = true;
    // Gives the chats ids of their own, m0, m1 and so on; the alert needs just their number.
    for (int i = 0; i < row.movable; ++i) detail.movableChats.push_back(aChat("m" + std::to_string(i), "Chat"));
    show(showing(detail));
    clickOn(row.control);
    ASSERT_TRUE(alertOpen());
    EXPECT_EQ(alertItem("errorAlertTitle")->property("text").toString(), QString::fromUtf8(row.title));
    EXPECT_EQ(alertItem("errorAlertMessage")->property("text").toString(), QString::fromUtf8(row.message));
    EXPECT_EQ(alertButtons(), row.buttons);
    // Neither question marks a button as destructive, and the last button has the cancel role.
    for (const QVariant& button : alert()->property("buttons").toList()) {
      EXPECT_NE(button.toMap().value(QStringLiteral("role")).toString(), QStringLiteral("destructive"));
    }
    EXPECT_EQ(alert()->property("buttons").toList().last().toMap().value(QStringLiteral("role")).toString(),
              QStringLiteral("cancel"));
    EXPECT_TRUE(calls->take().empty()) << "asking calls nothing";
    // Taking the calls just before this press ties the ones compared below to the answer and not
    // to the asking.
    pressAlertButton(row.press);
    EXPECT_FALSE(focus->confirmingChange().has_value());
    EXPECT_EQ(calls->take(), row.made);
    // The alert may take a moment to close, and the next row opens it again in the same scene, so
    // the loop waits until it is gone.
    EXPECT_TRUE(ui::waitUntil([&] { return !alertOpen(); }));
  }
}

TEST_F(NoteFocusScreen, EscapeClosesTheAlertWithoutACallAndTheCountIsTheOneShownWhenDrawn) {
  NoteDetail detail = aDetail();
  detail.offersMoveToFamily = true;
  ASSERT_NE(load(showing(detail)), nullptr);
  // The offer's button leads to the same question as the move row.
  clickOn("noteFocusOfferButton");
  ASSERT_TRUE(alertOpen());
  EXPECT_EQ(alertButtons(), (QStringList{"Move to family", "Cancel"}));
  // Chats come to move while the alert is up: it asks by the new count.
  detail.movableChats = {aChat("m1", "One"), aChat("m2", "Two"), aChat("m3", "Three")};
  show(showing(detail));
  EXPECT_EQ(alertButtons(), (QStringList{"Move note and its 3 chats", "Move note only", "Cancel"}));
  // Index 0 was "Move to family" when the alert opened and is now the button that takes the 3
  // chats along, hence the true.
  pressAlertButton(0);
  EXPECT_EQ(calls->take(), (Calls{"moveToFamily space/note true 0"}));

  clickOn("noteFocusArchiveRow");
  ASSERT_TRUE(alertOpen());
  // Escape counts as an answer too: the alert closes, the pending change is cleared and no call is
  // made.
  QTest::keyClick(view->window(), Qt::Key_Escape);
  settle();
  EXPECT_TRUE(ui::waitUntil([&] { return !alertOpen(); }));
  EXPECT_FALSE(focus->confirmingChange().has_value());
  EXPECT_TRUE(calls->take().empty());
}

TEST_F(NoteFocusScreen, AnAnswerIsTheButtonsKindWhateverTheChatCountBecameSinceTheAlertWasDrawn) {
  struct Row {
    const char* control;
    int drawn;  // the movable chats when the alert was drawn
    int now;    // and when the answer comes
    const char* answer;
    Calls made;
  };
  // Answers go by name, so a count that changes in between can't turn one into another. Drawn with
  // 0 chats, Cancel is the second button; with 2 chats the second is "Move note only". An answer
  // taken by position would then move the note.
  const std::vector<Row> rows = {
      // Cancel drawn second of two: with chats come to move the second button is "Move note only".
      {"noteFocusMoveRow", 0, 2, "cancel", {}},
      {"noteFocusMoveRow", 2, 0, "cancel", {}},
      {"noteFocusMoveRow", 2, 0, "moveNoteOnly", {"moveToFamily space/note false 0"}},
      {"noteFocusMoveRow", 0, 1, "moveNoteOnly", {"moveToFamily space/note false 0"}},
      {"noteFocusMoveRow", 2, 3, "moveWithChats", {"moveToFamily space/note true 0"}},
      // A name that is no answer, or not this change's: nothing.
      {"noteFocusMoveRow", 0, 0, "archive", {}},
      {"noteFocusMoveRow", 0, 0, "moveSomewhere", {}},
      {"noteFocusArchiveRow", 0, 2, "moveNoteOnly", {}},
      {"noteFocusArchiveRow", 0, 2, "archive", {"letGo space/note"}},
  };
  auto detailWith = [](int movable) {
    NoteDetail detail = aDetail();
    detail.canMoveToFamily = true;
    for (int i = 0; i < movable; ++i) detail.movableChats.push_back(aChat("m" + std::to_string(i), "Chat"));
    return detail;
  };
  ASSERT_NE(load(showing(aDetail())), nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.control) + " " + std::to_string(row.drawn) + "->" + std::to_string(row.now) + " " +
                 row.answer);
    show(showing(detailWith(row.drawn)));
    clickOn(row.control);
    ASSERT_TRUE(alertOpen());
    // The count changes while the alert is open, between drawing and answering.
    show(showing(detailWith(row.now)));
    // Goes straight to the state object, so names that no button has can be tried as well.
    focus->answer(QString::fromUtf8(row.answer));
    // Holds for the unknown and mismatched names too: they make no call, yet the question is over
    // and the alert closes.
    EXPECT_FALSE(focus->confirmingChange().has_value());
    EXPECT_EQ(calls->take(), row.made);
    EXPECT_TRUE(ui::waitUntil([&] { return !alertOpen(); }));
  }

  // The alert's own buttons hand their kind on: Cancel, last of the buttons shown.
  show(showing(detailWith(0)));
  clickOn("noteFocusMoveRow");
  ASSERT_TRUE(alertOpen());
  show(showing(detailWith(2)));
  // Cancel was index 1 when the alert opened with no chats. With 2 chats there are three buttons
  // and it is index 2.
  pressAlertButton(2);
  EXPECT_TRUE(calls->take().empty());
  EXPECT_TRUE(ui::waitUntil([&] { return !alertOpen(); }));
}

TEST_F(NoteFocusScreen, TheCancelledEventNoticeArchivesOrKeeps) {
  NoteDetail detail = aDetail();
  detail.offersArchiveForCancelledEvent = true;
  ASSERT_NE(load(showing(detail)), nullptr);
  ASSERT_TRUE(shows("noteFocusCancelledOffer"));
  clickOn("cancelledEventArchive");
  // The recorder leaves the state as it was, so the notice is still there for the second button.
  clickOn("cancelledEventKeep");
  EXPECT_EQ(calls->take(), (Calls{"archiveForCancelledEvent space/note", "keepDespiteCancelledEvent space/note"}));
}

}  // namespace
}  // namespace vorla::app::note_focus_ui_test
