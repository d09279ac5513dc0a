// The stickies, their grid and paper, the pill, the marks, the cards and the waiting sheet on
// screen (offscreen): what a person sees and what each choice calls.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLocale>

#include "app/notes/tests/note_view_testing.hpp"

namespace vorla::app::note_sticky_views_test {
namespace {

using notetest::NoteViewTest;
using platform::uitest::findItem;

// Base fixture for the view tests: a test loads a QML snippet, looks items up by object name and
// checks what they show. The sheet tests derive from it too, so a change to SetUp or the helpers
// reaches them as well.
class StickyViews : public NoteViewTest {
 protected:
  void SetUp() override {
    NoteViewTest::SetUp();
    // The locale decides how numbers are grouped, and the pill test expects 1000 to read "1,000";
    // under the machine's own locale that text could differ.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  }
  QString text(const char* name) {
    QQuickItem* item = findItem(view.root(), name);
    // An item that is not found gives a marker text with its name, so the comparison in the test
    // fails with a readable message instead of a crash on a null pointer.
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
  }
  bool shown(const char* name) {
    QQuickItem* item = findItem(view.root(), name);
    // False for an item that is absent as well as for one that is hidden, so it fits checks that
    // something is shown. To check that an item is hidden, look it up and ask isVisible() on it,
    // which also needs the item to exist.
    return item != nullptr && item->isVisible();
  }
  // A larger scene than the themed one.
  void grow(int width, int height) {
    // The root item and the window are sized apart, so both are set here, and settle() comes last,
    // once both sizes are in place.
    view.root()->setProperty("width", width);
    view.root()->setProperty("height", height);
    view.window()->resize(width, height);
    settle();
  }
  QColor pixel(QQuickItem* item, QPointF local) {
    // Takes a new picture of the whole window per call, so it sees changes made since the last
    // one. The picture is in device pixels and mapToScene gives logical ones, hence the factor: at
    // a ratio of 2, scene point (10, 20) is read at pixel (20, 40). The point may lie outside the
    // item, which the shadow checks use.
    const QImage picture = view.window()->grabWindow();
    return picture.pixelColor((item->mapToScene(local) * picture.devicePixelRatio()).toPoint());
  }
};

// A note row map as the views hold it.
constexpr const char* kNotes = R"(
  function note(id, extra) {
    const base = { id: "s/" + id, isFamily: false, isPinned: false, isNew: false, isSuggested: false,
                   isReadOnly: false, sourceName: null, parts: [], nextParts: [], moreOpenParts: 0,
                   body: [], event: null, suggestion: null,
                   face: { cover: { emoji: "🌱", headline: "Note " + id, detail: null, color: "yellow" },
                           atMillis: null, isAllDay: false, isEvent: false, isWritten: true,
                           cardHeadline: "Note " + id, cardLine: null } }
    return Object.assign(base, extra || {})
  }
)";

// Puts note() into the loaded root, which is why the snippets call root.note(). It prefixes ids,
// so note("p") has the id "s/p". Its Object.assign is shallow: an extra with a face replaces the
// whole default face and has to spell out the fields it needs. Callers keep the result in a
// variable, because constData() points into it.
QByteArray withNotes(const char* body) { return QByteArray(kNotes) + body; }

TEST_F(StickyViews, AStickyShowsOneMiddleElementAndStaysAtLeast140HighWithoutAWhenLine) {
  const QByteArray body = withNotes(R"(
    property var parts: [{ id: "a", text: "Buy a long list of things for the trip", isDone: false },
                         { id: "b", text: "Pack", isDone: false }]
    Column { width: 260; spacing: 10
      NoteStickyView { objectName: "plain"; width: 260; note: root.note("p") }
      NoteStickyView { objectName: "parts"; width: 260
                       note: root.note("q", { parts: root.parts, nextParts: root.parts, moreOpenParts: 2 }) }
      NoteStickyView { objectName: "chip"; width: 260
                       note: root.note("r", { parts: root.parts, nextParts: root.parts,
                                              suggestion: { id: "x", change: "c", isReadOnly: false, sourceName: null, preview: null } }) }
    })");
  QQuickItem* root = load(body.constData());
  ASSERT_NE(root, nullptr);
  QQuickItem* plain = findItem(root, "plain");
  EXPECT_GE(plain->height(), 140);
  EXPECT_FALSE(findItem(plain, "noteStickyWhen")->isVisible());
  QQuickItem* parts = findItem(root, "parts");
  EXPECT_TRUE(findItem(parts, "noteStickyParts")->isVisible());
  // The stickies hold items of the same names, so the search starts at one sticky and then at one
  // part. With two next parts the text is cut to one line, the same as stickyPartLineLimit(2, 2).
  EXPECT_EQ(findItem(findItem(parts, "noteStickyPart0"), "noteStickyPartText")->property("maximumLineCount").toInt(), 1);
  EXPECT_EQ(findItem(parts, "noteStickyMore")->property("text").toString(), QStringLiteral("+2 more"));
  QQuickItem* chip = findItem(root, "chip");
  // This sticky has the same parts as the one above plus a suggestion, so the hidden parts show
  // that the chip takes their place and is not added to them.
  EXPECT_TRUE(findItem(chip, "updateWaitingChip")->isVisible());
  EXPECT_FALSE(findItem(chip, "noteStickyParts")->isVisible());
}

TEST_F(StickyViews, YellowPaperIsItsColourInEachSchemeAndOnlyASuggestedStickyIsDashed) {
  const QByteArray body = withNotes(R"(
    Grid { columns: 2; spacing: 20; x: 20; y: 20
      NoteStickyView { objectName: "taken"; width: 160; note: root.note("t") }
      NoteStickyView { objectName: "suggested"; width: 160; note: root.note("u", { isSuggested: true }) }
      Item { width: 160; height: 140; Environment.colorScheme: Environment.Dark
        NoteStickyView { objectName: "dark"; width: 160; note: root.note("d") } }
    })");
  QQuickItem* root = load(body.constData());
  ASSERT_NE(root, nullptr);
  QQuickItem* taken = findItem(root, "taken");
  // The dark scheme is set on the Item around this sticky alone, so both schemes are read from one
  // scene.
  QQuickItem* dark = findItem(root, "dark");
  // Below the text, above the when line's place: plain paper.
  const QPointF empty(taken->width() / 2, taken->height() - 8);
  EXPECT_EQ(pixel(taken, empty).rgb(), QColor("#FBE38A").rgb());
  EXPECT_EQ(pixel(dark, empty).rgb(), QColor("#4A3F1E").rgb());
  // The large corner is the bottom-right one.
  const QColor page = pixel(taken, QPointF(-8, 20));
  // With a corner radius of 18, the point 2 in from both edges is 16 * 1.414 = 22.6 from the
  // corner's centre and so outside the paper. The points 3 in at the two other corners are still
  // paper, which holds for a radius up to about 10; rounder corners there would break these
  // checks.
  EXPECT_NE(pixel(taken, QPointF(taken->width() - 2, taken->height() - 2)).rgb(), QColor("#FBE38A").rgb());
  EXPECT_EQ(pixel(taken, QPointF(taken->width() - 3, 3)).rgb(), QColor("#FBE38A").rgb());
  EXPECT_EQ(pixel(taken, QPointF(3, taken->height() - 3)).rgb(), QColor("#FBE38A").rgb());

  QQuickItem* suggested = findItem(root, "suggested");
  EXPECT_TRUE(findItem(suggested, "stickyPaperOutline")->isVisible());
  EXPECT_EQ(findItem(suggested, "stickyPaperFill")->property("shadowColor").value<QColor>().alpha(), 0);
  EXPECT_FALSE(findItem(taken, "stickyPaperOutline")->isVisible());
  EXPECT_GT(findItem(taken, "stickyPaperFill")->property("shadowColor").value<QColor>().alpha(), 0);
  // The shadow shows under the taken sticky, not under the suggested one.
  EXPECT_NE(pixel(taken, QPointF(taken->width() / 2, taken->height() + 3)).rgb(), page.rgb());
  // Both probes are 3 below a sticky's bottom edge, and page was read 8 to the left of the taken
  // one. That spot must therefore be free of shadow, or this equality would fail.
  EXPECT_EQ(pixel(suggested, QPointF(suggested->width() / 2, suggested->height() + 3)).rgb(), page.rgb());
}

TEST_F(StickyViews, TheGridKeepsTheColumnsOfAShortLastRowAndTheArrowsMoveTheOwnersFocus) {
  const QByteArray body = withNotes(R"(
    property var exits: []
    property var opened: []
    StickyKeyboard { id: keys; objectName: "keys"; focusId: "s/2"
      onExit: (edge, columns) => root.exits = root.exits.concat([edge.edge + ":" + edge.column + ":" + columns])
      onOpen: note => root.opened = root.opened.concat([note.id]) }
    NoteStickyGrid { objectName: "grid"; width: 900; keyboard: keys
      notes: [root.note("0"), root.note("1"), root.note("2"), root.note("3"), root.note("4")] }
    NoteStickyGrid { objectName: "plainGrid"; y: 400; width: 300; notes: [root.note("9")] }
  )");
  QQuickItem* root = load(body.constData());
  ASSERT_NE(root, nullptr);
  QQuickItem* grid = findItem(root, "grid");
  EXPECT_EQ(grid->property("columns").toInt(), 3);
  EXPECT_EQ(findItem(root, "plainGrid")->property("columns").toInt(), 2);
  // 900 wide in 3 columns of 292: cells of 292 centred in them; the short second row keeps
  // the first two columns, below the first row and 12 apart from it.
  const auto cell = [&](const char* id) { return findItem(grid, QStringLiteral("noteStickyCell:s/") + id); };
  for (const char* id : {"0", "1", "2", "3", "4"}) ASSERT_NE(cell(id), nullptr) << id;
  // Two gaps of 12 leave 900 - 24 = 876, or 292 per column. The second column then starts at 292 +
  // 12 = 304 and the third at 2 * 304 = 608.
  EXPECT_DOUBLE_EQ(cell("0")->width(), 292);
  EXPECT_DOUBLE_EQ(cell("1")->x(), 304);
  EXPECT_DOUBLE_EQ(cell("2")->x(), 608);
  EXPECT_DOUBLE_EQ(cell("3")->x(), cell("0")->x());
  EXPECT_DOUBLE_EQ(cell("4")->x(), cell("1")->x());
  EXPECT_DOUBLE_EQ(cell("4")->width(), cell("1")->width());
  EXPECT_DOUBLE_EQ(cell("3")->y(), cell("0")->height() + 12);
  // The height ends at the bottom of the last row, with no gap after it.
  EXPECT_DOUBLE_EQ(grid->implicitHeight(), cell("3")->y() + cell("3")->height());
  EXPECT_LE(findItem(findItem(root, "plainGrid"), "noteStickyCell:s/9")->width(), 320);
  QObject* keys = root->findChild<QObject*>(QStringLiteral("keys"));
  ASSERT_NE(keys, nullptr);

  QQuickWindow* window = view.window();
  settle();
  // The focus starts on s/2, which has no note below it, so Down goes to the last one, s/4. The
  // second Down starts in the last row and becomes an exit, recorded as edge, column and column
  // count: "down:1:3". settle() runs between the two because the first moved the focus to another
  // cell.
  QTest::keyClick(window, Qt::Key_Down);
  EXPECT_EQ(keys->property("focusId").toString(), QStringLiteral("s/4"));
  settle();
  QTest::keyClick(window, Qt::Key_Down);
  EXPECT_EQ(root->property("exits").toStringList(), QStringList{"down:1:3"});
  EXPECT_EQ(keys->property("focusId").toString(), QStringLiteral("s/4")) << "the owner moves the focus on an exit";
  // The focus is still on s/4 after the exit, so Right leaves forwards and Return opens s/4. That
  // both arrive shows that an exit does not take the keyboard away from the grid.
  QTest::keyClick(window, Qt::Key_Right);
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_EQ(root->property("exits").toStringList(), (QStringList{"down:1:3", "forward:0:3"}));
  EXPECT_EQ(root->property("opened").toStringList(), QStringList{"s/4"});
  // The focused cell's ring is the accent; the others' clear; a grid without keyboard has none.
  const QColor accent = notetest::asset("accent");
  EXPECT_EQ(findItem(findItem(grid, "noteStickyCell:s/4"), "stickyFocusRing")->property("strokeColor").value<QColor>(),
            accent);
  EXPECT_EQ(
      findItem(findItem(grid, "noteStickyCell:s/0"), "stickyFocusRing")->property("strokeColor").value<QColor>().alpha(),
      0);
  EXPECT_FALSE(findItem(findItem(root, "plainGrid"), "stickyKeyFocus")->isVisible());
  // What holds the keyboard on a cell is read as that cell's note, a named button.
  QQuickItem* focused = findItem(findItem(grid, "noteStickyCell:s/4"), "stickyKeyFocus");
  ASSERT_TRUE(focused->hasActiveFocus());
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focused);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->role(), QAccessible::Button);
  EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
  // Compared with the name of the sticky's own button, so that a screen reader says the same
  // whichever of the two it lands on.
  EXPECT_EQ(face->text(QAccessible::Name),
            QAccessible::queryAccessibleInterface(findItem(findItem(grid, "noteStickyCell:s/4"), "noteStickyButton"))
                ->text(QAccessible::Name));
  // At the largest text size one column.
  MacTextSize::shared().setScale(1.6);
  // The width is still 900, so the drop from three columns to one comes from the text size alone.
  EXPECT_EQ(grid->property("columns").toInt(), 1);
}

TEST_F(StickyViews, ThePillCountsInTheLocaleGrowsWithTheTextAndItsDefaultActionPressesIt) {
  QQuickItem* root = load(R"(WaitingPill { objectName: "pill"; count: 1000; onAction: root.actions++ })");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(text("waitingPillCount"), QStringLiteral("1,000"));
  EXPECT_EQ(text("waitingPillText"), QStringLiteral("waiting for your okay"));
  QQuickItem* pill = findItem(root, "pill");
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(findItem(root, "waitingPillButton"));
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("1,000 waiting for your okay"));
  EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Shows what Vorla would like you to look at"));
  // Assistive technology presses through this interface and not with a mouse event. The count goes
  // to 1 here and to 2 after the click below, so both ways reach the handler, once each.
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(actions(), 1);
  notetest::clickMiddle(pill);
  EXPECT_EQ(actions(), 2);
  MacTextSize::shared().setScale(1.6);
  settle();
  // The sizes follow the scale: 35.2 is 22 * 1.6 and 25.6 is 16 * 1.6. The badge may be larger,
  // while the chevron must match; the 1e-6 absorbs floating-point rounding.
  EXPECT_GE(findItem(root, "waitingPillBadge")->height(), 35.2 - 1e-6);
  EXPECT_GE(findItem(root, "waitingPillBadge")->width(), 35.2 - 1e-6);
  EXPECT_NEAR(findItem(root, "waitingPillChevron")->width(), 25.6, 1e-6);
}

TEST_F(StickyViews, APinnedNewFamilyNoteShowsItsMarksInOrder) {
  const QByteArray body = withNotes(R"(
    NoteMarks { objectName: "marks"; width: 400; note: root.note("m", { isFamily: true, isPinned: true, isNew: true }) }
    NoteMarks { objectName: "private"; y: 60; width: 400; note: root.note("p") })");
  QQuickItem* root = load(body.constData());
  ASSERT_NE(root, nullptr);
  QQuickItem* marks = findItem(root, "marks");
  QQuickItem* audience = findItem(marks, "noteAudienceChip");
  QQuickItem* pinned = findItem(marks, "notePinnedChip");
  QQuickItem* fresh = findItem(marks, "noteNewChip");
  EXPECT_EQ(audience->property("text").toString(), QStringLiteral("Family"));
  EXPECT_TRUE(pinned->isVisible() && fresh->isVisible());
  // The order is read from x, which is relative to the parent, so these checks need the chips to
  // share one parent and run left to right.
  EXPECT_LT(audience->x(), pinned->x());
  EXPECT_LT(pinned->x(), fresh->x());
  QQuickItem* privateMarks = findItem(root, "private");
  EXPECT_EQ(findItem(privateMarks, "noteAudienceChip")->property("text").toString(), QStringLiteral("Private"));
  EXPECT_EQ(findItem(privateMarks, "noteAudienceChip")->property("foregroundColor").value<QColor>(), QColor("#71717A"));
  EXPECT_FALSE(findItem(privateMarks, "notePinnedChip")->isVisible());
}

// The face is given whole because note() merges one level deep, and detail is in parentheses since
// a bare brace after the colon would start a script block and not an object. The body places the
// part "in" and leaves "out" loose.
TEST_F(StickyViews, TheExpandedNoteShowsItsHeadlineEventBodyAndOnlyTheUnplacedParts) {
  const QByteArray body = withNotes(R"(
    property var toggled: []
    NoteStickyExpandedView { objectName: "expanded"; width: 380; isToggleEnabled: true
      onToggle: part => root.toggled = root.toggled.concat([part.id])
      detail: ({ note: root.note("e", { parts: [{ id: "in", text: "Placed", isDone: false },
                                                { id: "out", text: "Loose end", isDone: false }],
                                        face: { cover: { emoji: "🎉", headline: "Party", detail: "At home", color: "pink" },
                                                atMillis: 1772643600000, isAllDay: true, isEvent: false, isWritten: true,
                                                cardHeadline: "Party", cardLine: null } }),
                 body: [{ kind: "PARAGRAPH", text: "Bring snacks." }, { kind: "PART", text: "Placed", partId: "in" }] })
    })");
  QQuickItem* root = load(body.constData());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(text("noteExpandedHeadline"), QStringLiteral("Party"));
  EXPECT_EQ(text("noteExpandedDetail"), QStringLiteral("At home"));
  EXPECT_TRUE(shown("noteExpandedParts"));
  QQuickItem* loose = findItem(findItem(root, "noteExpandedParts"), "notePartsView");
  ASSERT_NE(loose, nullptr);
  // One, not two: the part that the body shows in its place must not be listed again among the
  // loose ones.
  EXPECT_EQ(loose->property("parts").toList().size(), 1);
  EXPECT_TRUE(shown("noteStickyWhen"));
  EXPECT_TRUE(shown("noteMarks"));
  // The part callbacks reach both the part in place and the loose one.
  notetest::clickMiddle(findItem(findItem(root, "noteExpandedBody"), "notePartRow_in"));
  notetest::clickMiddle(findItem(loose, "notePartRow_out"));
  EXPECT_EQ(root->property("toggled").toStringList(), (QStringList{"in", "out"}));
}

// All five cards share one SuggestionActions, whose handlers write to root.calls, so that list
// shows which card called, with which choice and in what order.
TEST_F(StickyViews, SuggestionCardsOfferTheirChoicesOrSayWhyTheyCannot) {
  const QByteArray body = withNotes(R"(
    property var calls: []
    SuggestionActions { id: choices
      onAccept: note => root.calls = root.calls.concat(["accept " + note.id])
      onDecline: note => root.calls = root.calls.concat(["decline " + note.id]) }
    Column { width: 400; spacing: 8
      SuggestionCard { objectName: "new"; width: 400; actions: choices
                       note: root.note("n", { isSuggested: true, sourceName: "Mail" }) }
      SuggestionCard { objectName: "working"; width: 400; actions: choices; isWorking: true
                       note: root.note("w", { isSuggested: true, sourceName: null }) }
      SuggestionCard { objectName: "old"; width: 400; actions: choices
                       note: root.note("o", { isSuggested: true, isReadOnly: true }) }
      SuggestionCard { objectName: "update"; width: 400; actions: choices
                       note: root.note("u", { isFamily: true, suggestion: { id: "x", change: "Leave at 9.", isReadOnly: false,
                                              sourceName: "Calendar", preview: { body: [{ kind: "PARAGRAPH", text: "Leave at 9." }],
                                                                                 parts: [], event: null } } }) }
      SuggestionCard { objectName: "stale"; width: 400; actions: choices
                       note: root.note("v", { isFamily: true, suggestion: { id: "y", change: "Leave at 9.", isReadOnly: false,
                                              sourceName: null, preview: null } }) }
    })");
  QQuickItem* root = load(body.constData());
  ASSERT_NE(root, nullptr);
  grow(500, 1400);
  // The cards use the same names for their inner items, so a lookup has to start at one card; from
  // the root it could find another card's button.
  const auto in = [&](const char* card, const char* name) { return findItem(findItem(root, card), name); };
  EXPECT_EQ(in("new", "suggestionSourceLine")->property("text").toString(), QStringLiteral("New · from your Mail"));
  EXPECT_EQ(in("new", "suggestionAccept")->property("title").toString(), QStringLiteral("Track this"));
  EXPECT_EQ(in("new", "suggestionAccept")->property("icon").toString(), QStringLiteral("ic_check"));
  // A QML null arrives as a QVariant holding nullptr, which is not the same as an empty string.
  // The new note's card sets no label here, while the update card further down has a text.
  EXPECT_EQ(in("new", "suggestionSpeech")->property("label"), QVariant::fromValue(nullptr));
  notetest::clickMiddle(in("new", "suggestionAccept"));
  notetest::clickMiddle(in("new", "suggestionDecline"));
  EXPECT_TRUE(in("working", "suggestionSourceLine")->property("text").toString().endsWith(QStringLiteral("connected app")));
  notetest::clickMiddle(in("working", "suggestionDecline"));
  notetest::clickMiddle(in("working", "suggestionAccept"));
  // The working card has the same actions as the first, so its two clicks would have added
  // "decline s/w" and "accept s/w". Comparing the whole list catches them.
  EXPECT_EQ(root->property("calls").toStringList(), (QStringList{"accept s/n", "decline s/n"})) << "working is inert";
  // Read-only shows a line of text in place of both choices. The buttons still exist and are
  // hidden, so a lookup by name finds them in either state.
  EXPECT_TRUE(in("old", "suggestionReadOnly")->isVisible());
  EXPECT_FALSE(in("old", "suggestionAccept")->isVisible());
  EXPECT_FALSE(in("old", "suggestionDecline")->isVisible());

  EXPECT_TRUE(in("update", "suggestionChangeLine")->property("text").toString().contains(QStringLiteral("What changes:")));
  EXPECT_TRUE(in("update", "suggestionPreviewHolder")->isVisible());
  EXPECT_TRUE(in("update", "suggestionSpeech")
                  ->property("label")
                  .toString()
                  .startsWith(QStringLiteral("Update for a family note, from your Calendar")));
  EXPECT_EQ(in("update", "suggestionAccept")->property("title").toString(), QStringLiteral("Share with family"));
  // Without a preview the card quotes the change itself and adds a line on why. The update card
  // has the same change text with a preview and shows that instead.
  EXPECT_EQ(in("stale", "suggestionQuotedChange")->property("text").toString(), QStringLiteral("“Leave at 9.”"));
  EXPECT_TRUE(in("stale", "suggestionQuotedWhy")->isVisible());
  EXPECT_FALSE(in("stale", "suggestionPreviewHolder")->isVisible());
}

TEST_F(StickyViews, ProposalCardsFollowTheirStatus) {
  QQuickItem* root = load(R"(
    property var calls: []
    ProposalActions { id: decide
      onApprove: card => root.calls = root.calls.concat(["approve " + card.id])
      onDismiss: card => root.calls = root.calls.concat(["dismiss " + card.id]) }
    Column { width: 400; spacing: 8
      ActionProposalCard { objectName: "awaiting"; width: 400; actions: decide
        card: ({ id: "a", connectorName: "Slack", actionName: "Send message", summary: "Tell the team",
                 arguments: [{ label: "Channel", value: "#team" }], status: "AWAITING", failure: null, isDeciding: false }) }
      ActionProposalCard { objectName: "running"; width: 400; actions: decide
        card: ({ id: "r", connectorName: "Slack", actionName: "Send", summary: "s",
                 arguments: [{ label: "Channel", value: "#team" }], status: "RUNNING", failure: null, isDeciding: false }) }
      ActionProposalCard { objectName: "done"; width: 400
        card: ({ id: "d", connectorName: "Slack", actionName: "Send", summary: "s",
                 arguments: [{ label: "Channel", value: "#team" }], status: "DONE", failure: null, isDeciding: false }) }
      ActionProposalCard { objectName: "failed"; width: 400
        card: ({ id: "f", connectorName: "Slack", actionName: "Send", summary: "s", arguments: [], status: "FAILED",
                 failure: "rate_limited", isDeciding: false }) }
      ActionProposalCard { objectName: "deciding"; width: 400; actions: decide
        card: ({ id: "x", connectorName: "Slack", actionName: "Send", summary: "s", arguments: [], status: "AWAITING",
                 failure: null, isDeciding: true }) }
    })");
  ASSERT_NE(root, nullptr);
  grow(500, 1400);
  const auto in = [&](const char* card, const char* name) { return findItem(findItem(root, card), name); };
  EXPECT_EQ(in("awaiting", "proposalSourceLine")->property("text").toString(), QStringLiteral("Slack · Send message"));
  EXPECT_EQ(in("awaiting", "proposalFootnote")->property("text").toString(),
            QStringLiteral("Nothing is sent until you approve."));
  EXPECT_TRUE(in("awaiting", "proposalArguments")->isVisible());
  EXPECT_EQ(in("awaiting", "proposalArgumentValue")->property("selectByMouse").toBool(), true);
  notetest::clickMiddle(in("awaiting", "proposalApprove"));
  notetest::clickMiddle(in("awaiting", "proposalDismiss"));
  notetest::clickMiddle(in("deciding", "proposalApprove"));
  notetest::clickMiddle(in("deciding", "proposalDismiss"));
  // The deciding card is AWAITING like the first and has the same actions; isDeciding is what
  // keeps its two clicks out of the list, so a second answer cannot follow while the first is on
  // its way.
  EXPECT_EQ(root->property("calls").toStringList(), (QStringList{"approve a", "dismiss a"}));
  // The arguments stay readable while the action runs, but the approve button goes, and so does
  // the footnote, whose promise that nothing is sent no longer holds.
  EXPECT_TRUE(in("running", "proposalArguments")->isVisible());
  EXPECT_EQ(in("running", "proposalStatusLine")->property("text").toString(), QStringLiteral("Running…"));
  EXPECT_FALSE(in("running", "proposalApprove")->isVisible());
  EXPECT_FALSE(in("running", "proposalFootnote")->isVisible());
  // This card has an argument too, so it is the DONE status that hides the list and not an empty
  // one.
  EXPECT_FALSE(in("done", "proposalArguments")->isVisible());
  EXPECT_EQ(in("done", "proposalStatusLine")->property("text").toString(), QStringLiteral("Done."));
  // The failure code rate_limited is turned into a sentence for people, and the raw code does not
  // appear.
  EXPECT_EQ(in("failed", "proposalStatusLine")->property("text").toString(),
            QStringLiteral("Couldn’t finish: The app was busy."));
}

// Runs the sheet with the test as its owner: the sheet's signals raise counters and lists on the
// root, and the test feeds state in through set(). The close handler just counts, so the sheet
// stays loaded after asking to close and later steps can go on using it.
class WaitingSheetView : public StickyViews {
 protected:
  QQuickItem* loadSheet() {
    const QByteArray body = withNotes(R"(
      property int closes: 0
      property int errorDismissals: 0
      property var opened: []
      WaitingSheet { objectName: "sheet"
        onClose: root.closes++
        onDismissProposalError: root.errorDismissals++
        onOpenChat: chat => root.opened = root.opened.concat([chat.id]) }
    )");
    QQuickItem* loaded = load(body.constData());
    // grow() uses the loaded root, so it runs after a successful load; a null goes back to the
    // test, whose ASSERT_NE stops it.
    if (loaded) grow(600, 700);
    return loaded;
  }
  QQuickItem* sheet() { return findItem(view.root(), "sheet"); }
  int closes() { return view.root()->property("closes").toInt(); }
  void set(const char* name, const QVariant& value) {
    sheet()->setProperty(name, value);
    // Settled after each change, so a test sees the sheet's answer to that step before it makes
    // the next one.
    settle();
  }
  QVariantList notes(const QStringList& ids) {
    QVariantList out;
    for (const QString& id : ids) {
      QVariant made;
      const QVariantMap extra{{QStringLiteral("isSuggested"), true}};
      // Calls the QML note() function, so the sheet gets the same row maps as the snippets. A QML
      // function with untyped parameters takes and returns QVariant, so the argument types have to
      // be exactly that. notes({"a"}) gives one suggested note with the id "s/a".
      QMetaObject::invokeMethod(view.root(), "note", Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, id),
                                Q_ARG(QVariant, extra));
      out.push_back(made);
    }
    return out;
  }
};

TEST_F(WaitingSheetView, OpenedEmptyItStaysAndItClosesOnlyOnceEverythingIsSettled) {
  ASSERT_NE(loadSheet(), nullptr);
  EXPECT_EQ(text("waitingSheetNote"), QStringLiteral("Only you see these"));
  // An empty list alone is no reason to close: something has to have been waiting first, or a
  // sheet opened with nothing to show would shut at once.
  EXPECT_EQ(closes(), 0) << "nothing waiting at first show";

  set("isSettled", false);
  set("waiting", notes({"a"}));
  set("waiting", QVariantList{});
  // Emptied after holding a note, yet not settled, so the list may still fill. The next steps put
  // the note back before isSettled turns true; the other way round the sheet would be settled and
  // empty, and could close too early for the rest of the test.
  EXPECT_EQ(closes(), 0) << "still loading";
  set("waiting", notes({"a"}));
  set("isSettled", true);
  set("workingNoteIds", QStringList{"s/a"});
  set("waiting", QVariantList{});
  // Settled, empty and once filled: the id in workingNoteIds is all that holds the sheet open. It
  // was set before the list was emptied, as the reverse order would leave a moment with nothing to
  // hold it.
  EXPECT_EQ(closes(), 0) << "the decision is in flight";
  set("workingNoteIds", QStringList{});
  // Clearing the last hold asks to close without another change to the list, and exactly once.
  EXPECT_EQ(closes(), 1);
}

TEST_F(WaitingSheetView, ListsProposalsThenChatsThenNotesAndAnUntitledChatIsAFamilyChat) {
  ASSERT_NE(loadSheet(), nullptr);
  set("waiting", notes({"n"}));
  set("waitingChats", QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("c1")},
                                               {QStringLiteral("name"), QString()}}});
  set("proposals", QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("p1")},
                                            {QStringLiteral("connectorName"), QStringLiteral("Slack")},
                                            {QStringLiteral("actionName"), QStringLiteral("Send")},
                                            {QStringLiteral("summary"), QStringLiteral("Tell them")},
                                            {QStringLiteral("status"), QStringLiteral("AWAITING")}}});
  // The lists were set in the reverse order, notes first, so the rows follow their kind and not
  // their arrival.
  QQuickItem* proposal = findItem(sheet(), "waitingProposal:p1");
  QQuickItem* chat = findItem(sheet(), "waitingChat:c1");
  QQuickItem* note = findItem(sheet(), "waitingNote:s/n");
  // All three are used below. y() is relative to the parent, so comparing the rows needs them to
  // share one.
  ASSERT_TRUE(proposal && chat && note);
  EXPECT_LT(proposal->y(), chat->y());
  EXPECT_LT(chat->y(), note->y());
  EXPECT_EQ(findItem(chat, "waitingChatTitle")->property("text").toString(), QStringLiteral("A family chat"));
  notetest::clickMiddle(chat);
  EXPECT_EQ(view.root()->property("opened").toStringList(), QStringList{"c1"});
}

TEST_F(WaitingSheetView, AFailedDismissalAlertsAndReturnClosesTheAlertOnce) {
  ASSERT_NE(loadSheet(), nullptr);
  set("proposalError", QStringLiteral("dismiss"));
  QObject* alert = sheet()->findChild<QObject*>(QStringLiteral("waitingSheetAlert"));
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->property("visible").toBool());
  EXPECT_EQ(alert->property("title").toString(), QStringLiteral("Couldn’t dismiss"));
  EXPECT_EQ(alert->property("text").toString(),
            QStringLiteral("Vorla didn’t get your answer. Check your connection and try again."));
  // The key goes to the window, not to the alert, so the alert must hold the keyboard for Return
  // to reach it.
  QTest::keyClick(view.window(), Qt::Key_Return);
  settle();
  EXPECT_EQ(view.root()->property("errorDismissals").toInt(), 1);
  set("proposalError", QVariant::fromValue(nullptr));
  // The test plays the owner, who clears the error in answer to the dismissal. Clearing it must
  // hide the alert without reporting a dismissal again, so the count stays at 1.
  EXPECT_FALSE(alert->property("visible").toBool());
  EXPECT_EQ(view.root()->property("errorDismissals").toInt(), 1);
  EXPECT_EQ(closes(), 0) << "the sheet stays open";
}

}  // namespace
}  // namespace vorla::app::note_sticky_views_test
