// A note's body and parts list on screen (offscreen): rows, chips, live parts, and working
// the parts as a user does.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFont>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <memory>

#include "app/designkit/app_theme.hpp"
#include "app/links/quick/link_opening.hpp"
#include "app/notes/tests/note_view_testing.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/recording_url_opener.hpp"

namespace vorla::app::note_body_views_test {
namespace {

using notetest::asset;
using notetest::clickAt;
using notetest::clickMiddle;
using RecordingOpener = platform::uitest::RecordingUrlOpener;
using platform::uitest::findItem;
using platform::uitest::waitUntil;

using NoteBodyViews = notetest::NoteViewTest;

// A missing item gives a marker text instead of a crash, so a failed comparison shows that the
// item was absent and not merely empty.
QString textOf(QQuickItem* item) { return item ? item->property("text").toString() : QStringLiteral("<none>"); }

// Drags the mouse across the first line of `item`, as a person selecting words does.
void dragAcross(QQuickItem* item) {
  QWindow* window = item->window();
  // Mouse events take window positions, so both ends are mapped out of the item; a y of 8 keeps
  // the drag within the first line.
  const QPoint from = item->mapToScene(QPointF(1, 8)).toPoint();
  // The drag ends at 120 or one short of the right edge, whichever is nearer, so it stays inside a
  // narrow item.
  const QPoint to = item->mapToScene(QPointF(std::min(120.0, item->width() - 1), 8)).toPoint();
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
  // The move is split into six steps so that the item sees the pointer travel with the button
  // down, not just a press and a distant release.
  for (int step = 1; step <= 6; ++step) QTest::mouseMove(window, from + (to - from) * step / 6);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
}

// Measures from the lower edge of one row to the top of the next: rows at 0 and 28, the first 20
// high, give 8. A missing row gives -1, which matches no expected gap.
double gap(QQuickItem* body, int upper) {
  QQuickItem* first = findItem(body, QStringLiteral("noteBodyRow%1").arg(upper));
  QQuickItem* second = findItem(body, QStringLiteral("noteBodyRow%1").arg(upper + 1));
  if (!first || !second) return -1;
  return second->mapToItem(body, QPointF(0, 0)).y() - first->mapToItem(body, QPointF(0, 0)).y() - first->height();
}

TEST_F(NoteBodyViews, ParagraphsAre8ApartAndOneCountdownSpacesEveryRowAt12) {
  // Three bodies in preview form: paragraphs only, paragraphs around a countdown, and one with no
  // model.
  QQuickItem* root = load(R"(Column { width: 360
    NoteBodyView { objectName: "plain"; width: 360
      model: [{ kind: "paragraph", text: "One" }, { kind: "paragraph", text: "Two" }, { kind: "paragraph", text: "Three" }] }
    NoteBodyView { objectName: "mixed"; width: 360
      model: [{ kind: "paragraph", text: "One" }, { kind: "countdown", daysLeft: 2 }, { kind: "paragraph", text: "Three" }] }
    NoteBodyView { objectName: "empty"; width: 360 } })");
  ASSERT_NE(root, nullptr);
  QQuickItem* plain = findItem(root, "plain");
  QQuickItem* mixed = findItem(root, "mixed");
  EXPECT_DOUBLE_EQ(gap(plain, 0), 8);
  EXPECT_DOUBLE_EQ(gap(plain, 1), 8);
  // The spacing belongs to the whole body, so the countdown in the middle widens the gap above it
  // and the gap below it alike.
  EXPECT_DOUBLE_EQ(gap(mixed, 0), 12);
  EXPECT_DOUBLE_EQ(gap(mixed, 1), 12);
  QQuickItem* empty = findItem(root, "empty");
  // An empty body keeps the width it was given but asks for no height, so it leaves no hole in the
  // column.
  EXPECT_DOUBLE_EQ(empty->width(), 360);
  EXPECT_DOUBLE_EQ(empty->implicitHeight(), 0);
  // Only the first row's paragraph leads, as a heading in a preview.
  const QFont lead = findItem(findItem(plain, "noteBodyRow0"), "noteParagraph")->property("font").value<QFont>();
  const QFont next = findItem(findItem(plain, "noteBodyRow1"), "noteParagraph")->property("font").value<QFont>();
  // A preview's heading has the same 17 points as plain text, so the size alone would prove
  // nothing; the weight has to be compared with the next row's.
  EXPECT_DOUBLE_EQ(lead.pointSizeF(), figtreeFont("Figtree-SemiBold", 17).pointSizeF());
  EXPECT_GT(lead.weight(), next.weight());
}

TEST_F(NoteBodyViews, PlacesInARowShareAWrappingLineAndAParagraphBetweenThemSplitsIt) {
  // The dates differ on purpose: the first has just a day, the second also a time in epochMillis,
  // and that decides which icon its chip gets.
  QQuickItem* root = load(R"(Column { width: 380
    NoteBodyView { objectName: "together"; width: 380
      model: [{ kind: "place", text: "Home" }, { kind: "place", text: "Work" }, { kind: "when", moment: { year: 2026, month: 3, day: 5 } }] }
    NoteBodyView { objectName: "split"; width: 380
      model: [{ kind: "place", text: "Home" }, { kind: "paragraph", text: "then" }, { kind: "place", text: "Work" },
              { kind: "when", moment: { year: 2026, month: 3, day: 5, epochMillis: 1772730000000 } }] } })");
  ASSERT_NE(root, nullptr);
  QQuickItem* together = findItem(root, "together");
  ASSERT_NE(findItem(together, "noteBodyRow0"), nullptr);
  // The absence of a second row shows that all three blocks went into the first.
  EXPECT_EQ(findItem(together, "noteBodyRow1"), nullptr);
  QQuickItem* chips = findItem(together, "noteBodyChips");
  ASSERT_NE(chips, nullptr);
  std::vector<QQuickItem*> faces;
  // The children of the wrapping line may include items that are no chips, so they are picked out
  // by object name before counting.
  for (QQuickItem* chip : chips->childItems()) {
    if (chip->objectName() == QStringLiteral("noteBodyChip")) faces.push_back(chip);
  }
  ASSERT_EQ(faces.size(), 3u);
  // Equal y for the first and the third chip means that none of them wrapped at this width;
  // neighbours stand 8 apart.
  EXPECT_DOUBLE_EQ(faces[0]->y(), faces[2]->y());
  EXPECT_DOUBLE_EQ(faces[1]->x(), faces[0]->x() + faces[0]->width() + 8);
  // A date without a time of day has the calendar icon; the one with epochMillis further down has
  // the clock.
  EXPECT_EQ(findItem(faces[2], "noteBodyChipIcon")->property("iconName").toString(), QStringLiteral("ic_calendar"));

  QQuickItem* split = findItem(root, "split");
  EXPECT_NE(findItem(findItem(split, "noteBodyRow0"), "noteBodyChips"), nullptr);
  EXPECT_EQ(textOf(findItem(findItem(split, "noteBodyRow1"), "noteParagraph")), QStringLiteral("then"));
  QQuickItem* later = findItem(findItem(split, "noteBodyRow2"), "noteBodyChips");
  ASSERT_NE(later, nullptr);
  // Gathered in child order, so the comparison also proves that the place comes before the date,
  // as in the model.
  QStringList icons;
  for (QQuickItem* chip : later->childItems()) {
    if (QQuickItem* icon = findItem(chip, "noteBodyChipIcon")) icons << icon->property("iconName").toString();
  }
  EXPECT_EQ(icons, (QStringList{QStringLiteral("ic_map_pin"), QStringLiteral("ic_clock")}));
  // A chip row first: the paragraph after it is no lead, so no heading.
  EXPECT_EQ(findItem(findItem(split, "noteBodyRow1"), "noteParagraph")->property("font").value<QFont>().weight(),
            QFont::Normal);
}

TEST_F(NoteBodyViews, APartBlockShowsItsRowInPlaceOnlyWhenTheBodyHoldsThatPart) {
  // Two rows share the id p1, and the blocks cover a match, an unknown id and no id. The handler
  // assigns a new array from concat, since changing the old one in place wouldn't signal a change
  // of the property.
  QQuickItem* root = load(R"(property var toggled: []
  Column { width: 360
    NoteBodyParts { id: parts; isToggleEnabled: true
      rows: [{ id: "p1", text: "Call Ann", isDone: true }, { id: "p1", text: "Duplicate", isDone: false }]
      toggle: (part) => { root.toggled = root.toggled.concat([part.id]) } }
    NoteBodyView { objectName: "live"; width: 360; parts: parts; isFull: true
      model: [{ kind: "part", text: "<b>Call Ann</b>", partId: "p1" }, { kind: "part", text: "Gone", partId: "p9" },
              { kind: "part", text: "No id" }] }
    NoteBodyView { objectName: "text"; width: 360
      model: [{ kind: "part", text: "<b>Call Ann</b>", partId: "p1" }] } })");
  ASSERT_NE(root, nullptr);
  QQuickItem* live = findItem(root, "live");
  QQuickItem* row = findItem(findItem(live, "noteBodyRow0"), "notePartRow_p1");
  ASSERT_NE(row, nullptr);
  // The text is that of the first row with the id p1, so the duplicate is passed over.
  EXPECT_EQ(textOf(findItem(row, "notePartText")).contains(QStringLiteral("Call Ann")), true);
  // In place a done part stays, grey and not struck, with no done header.
  QQuickItem* partText = findItem(row, "notePartText");
  EXPECT_EQ(partText->property("color").value<QColor>(), asset("secondaryTextColor"));
  EXPECT_FALSE(partText->property("font").value<QFont>().strikeOut());
  EXPECT_FALSE(findItem(live, "notePartsDoneHeader")->isVisible());
  // The click lands 4 from the right edge, well past the short text, so the row as a whole has to
  // take it.
  clickAt(row, QPointF(row->width() - 4, row->height() / 2));
  EXPECT_EQ(root->property("toggled").toStringList(), QStringList{QStringLiteral("p1")});
  // The id p9 matches no row and the third block has no id; both fall back to the block's own
  // text.
  for (int i : {1, 2}) {
    QQuickItem* plain = findItem(findItem(live, QStringLiteral("noteBodyRow%1").arg(i)), "noteBodyPartText");
    ASSERT_NE(plain, nullptr) << i;
  }
  QQuickItem* withoutParts = findItem(findItem(root, "text"), "noteBodyPartText");
  ASSERT_NE(withoutParts, nullptr);
  // The same block in a body without parts shows its own text, with the tags as written.
  EXPECT_EQ(textOf(withoutParts), QStringLiteral("<b>Call Ann</b>"));
  EXPECT_DOUBLE_EQ(withoutParts->property("font").value<QFont>().pointSizeF(), figtreeFont("Figtree-Regular", 17).pointSizeF());
  // The text scale is shared and not set on the view, so the shown item has to follow it: 17 times
  // 1.5 is 25.5. The font is read after settling, once the change has reached it.
  MacTextSize::shared().setScale(1.5);
  settle();
  EXPECT_DOUBLE_EQ(withoutParts->property("font").value<QFont>().pointSizeF(),
                   figtreeFont("Figtree-Regular", 25.5).pointSizeF());
}

TEST_F(NoteBodyViews, AnOpenedBodyLinksAnAddressToTheMapsDialogAndAPreviewLinksNothing) {
  // The recorder is installed before the view loads, so any address opened by the clicks below
  // ends up in its list.
  auto opener = std::make_shared<RecordingOpener>();
  installLinkOpening(opener);
  QQuickItem* root = load(R"(Column { width: 380
    NoteBodyView { objectName: "full"; width: 380; isFull: true
      model: [{ kind: "paragraph", text: "1600 Amphitheatre Parkway, Mountain View, CA 94043" }] }
    NoteBodyView { objectName: "preview"; width: 380
      model: [{ kind: "paragraph", text: "1600 Amphitheatre Parkway, Mountain View, CA 94043" }] } })");
  ASSERT_NE(root, nullptr);
  QQuickItem* full = findItem(findItem(root, "full"), "noteParagraph");
  ASSERT_NE(full, nullptr);
  ASSERT_TRUE(textOf(full).contains(QStringLiteral("href")));
  // An opened note's paragraph can be selected with the mouse as well as clicked.
  EXPECT_TRUE(full->property("selectByMouse").toBool());
  // The paragraph sits in the maps chooser, whose dialog shows once a place is clicked.
  QObject* chooser = full->parentItem()->parentItem()->property("state").value<QObject*>();
  // The chooser is reached by climbing two parents from the paragraph, so another item wrapped
  // around the text would break this lookup.
  ASSERT_NE(chooser, nullptr);
  EXPECT_FALSE(chooser->property("presented").toBool());
  // The whole paragraph is one address, so a point 20 from its left edge is on the link.
  clickAt(full, QPointF(20, full->height() / 2));
  EXPECT_TRUE(waitUntil([&] { return chooser->property("presented").toBool(); }));
  // The click must stop at the dialog: nothing is opened until a choice is made there.
  EXPECT_TRUE(opener->opened.empty());

  QQuickItem* preview = findItem(findItem(root, "preview"), "noteParagraph");
  EXPECT_EQ(preview->property("textFormat").toInt(), Qt::PlainText);
  // The preview's item has no such property at all, so an invalid value shows that it is another
  // kind of item and not an editor with selection turned off.
  EXPECT_FALSE(preview->property("selectByMouse").isValid());
  clickAt(preview, QPointF(20, preview->height() / 2));
  EXPECT_TRUE(opener->opened.empty());
  // The default is set on the class and not on this view, so it is emptied at the end to keep the
  // recorder out of later tests.
  platform::EnvironmentValues::setDefault(platform::EnvironmentKey::OpenUrl, QVariant());
}

TEST_F(NoteBodyViews, BlocksByKindHeadingsDetailsAndMarkupShownAsWritten) {
  // The block views stand alone here, without a body to tell them their place, so isLead and
  // isFull are set by hand.
  QQuickItem* root = load(R"(Column { width: 360
    NoteBodyBlockView { objectName: "fullLead"; width: 360; isLead: true; isFull: true; block: ({ kind: "paragraph", text: "<b>x</b>" }) }
    NoteBodyBlockView { objectName: "detailLead"; width: 360; isLead: true; block: ({ kind: "paragraph", text: "d", isDetail: true }) }
    NoteBodyBlockView { objectName: "limited"; width: 360; lineLimit: 1
      block: ({ kind: "paragraph", text: "A long paragraph that has to wrap onto more than one line at this width, surely" }) }
    NoteBodyBlockView { objectName: "countdown"; width: 360; lineLimit: 1; block: ({ kind: "countdown", daysLeft: -3 }) }
    NoteBodyBlockView { objectName: "quote"; width: 360; isFull: true; block: ({ kind: "quote", text: "<b>x</b>" }) }
    NoteBodyBlockView { objectName: "previewQuote"; width: 360; block: ({ kind: "quote", text: "q" }) }
    NoteBodyBlockView { objectName: "when"; width: 360; isFull: true; block: ({ kind: "when", moment: { year: 2026, month: 3, day: 5 } }) }
    NoteBodyBlockView { objectName: "place"; width: 360; isFull: true; block: ({ kind: "place", text: "Home" }) }
    NoteBodyBlockView { objectName: "part"; width: 360; isFull: true; block: ({ kind: "part", text: "p", partId: "1" }) } })");
  ASSERT_NE(root, nullptr);
  QQuickItem* fullLead = findItem(findItem(root, "fullLead"), "noteParagraph");
  const QFont heading = fullLead->property("font").value<QFont>();
  // The size of 20 comes from isLead and isFull together; the same heading in a preview has 17.
  EXPECT_DOUBLE_EQ(heading.pointSizeF(), figtreeFont("Figtree-SemiBold", 20).pointSizeF());
  EXPECT_EQ(heading.weight(), QFont::DemiBold);
  // Markup in the note's text is escaped: the reader sees the tags.
  EXPECT_TRUE(textOf(fullLead).contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
  EXPECT_FALSE(textOf(fullLead).contains(QStringLiteral("<b>x")));
  QQuickItem* detail = findItem(findItem(root, "detailLead"), "noteParagraph");
  // This block leads too, but as a detail it stays regular and grey.
  EXPECT_EQ(detail->property("font").value<QFont>().weight(), QFont::Normal);
  EXPECT_EQ(detail->property("color").value<QColor>(), asset("secondaryTextColor"));
  QQuickItem* limited = findItem(findItem(root, "limited"), "noteParagraph");
  // One line alone could mean that the text was short; being truncated as well proves that the
  // limit cut it.
  EXPECT_EQ(limited->property("lineCount").toInt(), 1);
  EXPECT_TRUE(limited->property("truncated").toBool());

  QQuickItem* countdown = findItem(root, "countdown");
  EXPECT_EQ(findItem(countdown, "noteCountdownDays")->property("color").value<QColor>(), asset("secondaryTextColor"));
  // A negative count is a day gone by: -3 reads "3 days ago", in grey.
  EXPECT_EQ(textOf(findItem(countdown, "noteCountdownDays")), QStringLiteral("3 days ago"));
  QQuickItem* quoteText = findItem(findItem(root, "quote"), "noteQuoteText");
  // A quote is drawn as plain text, so its tags stay as they are, unlike the paragraph above,
  // whose rich text needs them escaped.
  EXPECT_EQ(textOf(quoteText), QStringLiteral("<b>x</b>"));
  EXPECT_EQ(quoteText->property("textFormat").toInt(), Qt::PlainText);
  // The same drag is made on three items: it selects words in the opened quote and the opened
  // paragraph, and none in the preview's quote.
  dragAcross(quoteText);
  EXPECT_FALSE(quoteText->property("selectedText").toString().isEmpty());
  QQuickItem* previewQuote = findItem(findItem(root, "previewQuote"), "noteQuoteText");
  dragAcross(previewQuote);
  EXPECT_TRUE(previewQuote->property("selectedText").toString().isEmpty());
  dragAcross(fullLead);
  EXPECT_FALSE(fullLead->property("selectedText").toString().isEmpty());
  // Dates, places and parts are drawn by the body's rows, so here they must take up no height and
  // create no chip or paragraph, even with isFull set.
  for (const char* nothing : {"when", "place", "part"}) {
    QQuickItem* block = findItem(root, nothing);
    EXPECT_DOUBLE_EQ(block->implicitHeight(), 0) << nothing;
    EXPECT_EQ(findItem(block, "noteBodyChip"), nullptr) << nothing;
    EXPECT_EQ(findItem(block, "noteParagraph"), nullptr) << nothing;
  }
}

TEST_F(NoteBodyViews, AReadOnlyListShowsEveryPartInOrder8ApartDonePartsStruckAndGrey) {
  // No actions are given, which makes the list read-only: done parts then stay among the others in
  // their order instead of folding away.
  QQuickItem* root = load(R"(NotePartsView { objectName: "list"; width: 360
    parts: [{ id: "a", text: "First", isDone: true }, { id: "b", text: "Second" },
            { id: "c", text: "Third", ask: ["x"], isDone: true }] })");
  ASSERT_NE(root, nullptr);
  QQuickItem* a = findItem(root, "notePartRow_a");
  QQuickItem* b = findItem(root, "notePartRow_b");
  QQuickItem* c = findItem(root, "notePartRow_c");
  // All three rows are checked at once, as the lines below read positions from each of them.
  ASSERT_TRUE(a && b && c);
  EXPECT_LT(a->y(), b->y());
  // The distance between the tops less the upper row's height leaves the gap itself.
  EXPECT_DOUBLE_EQ(b->y() - a->y() - a->height(), 8);
  EXPECT_DOUBLE_EQ(c->y() - b->y() - b->height(), 8);
  QQuickItem* done = findItem(a, "notePartText");
  EXPECT_TRUE(done->property("font").value<QFont>().strikeOut());
  EXPECT_EQ(done->property("color").value<QColor>(), asset("secondaryTextColor"));
  // The tick tells done from open by its icon, so the state doesn't rest on colour alone.
  EXPECT_EQ(findItem(a, "notePartTick")->property("iconName").toString(), QStringLiteral("ic_circle_check"));
  EXPECT_EQ(findItem(b, "notePartTick")->property("iconName").toString(), QStringLiteral("ic_circle"));
  // A done question is neither struck nor grey; without answer callbacks it offers nothing.
  EXPECT_FALSE(findItem(c, "notePartText")->property("font").value<QFont>().strikeOut());
  EXPECT_FALSE(findItem(c, "notePartOptions")->isVisible());
  EXPECT_FALSE(findItem(root, "notePartsDoneHeader")->isVisible());
  EXPECT_FALSE(findItem(root, "notePartsMore")->isVisible());
  // With nothing to do on it, the row is left out of the Tab order.
  EXPECT_FALSE(a->activeFocusOnTab());
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(a);
  ASSERT_NE(accessible, nullptr);
  // The spoken name is just the part's text; its state belongs to the description.
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("First"));
}

// The opening shared by the tests of a workable list. The root logs each call, `accepts` is what
// the answer handler returns, so a test can have answers refused, and `enabledNow` switches the
// whole list on or off.
const char* kInteractive = R"(
  property var toggled: []
  property var answers: []
  property bool accepts: true
  property bool enabledNow: true
  NotePartActions { id: actions
    toggle: (part) => { root.toggled = root.toggled.concat([part.id]) }
    answer: (part, text) => { root.answers = root.answers.concat([part.id + ":" + text]); return root.accepts } }
)";

// Loads a list wired to the logging actions and reads the logs back from the root item. The
// handlers just record: they don't change the parts, so a ticked part still shows as open.
class NotePartsViews : public notetest::NoteViewTest {
 protected:
  // `parts` is the script array of rows; `more` is put inside the view after it, for further
  // properties such as "moreOpen: 3".
  QQuickItem* loadList(const char* parts, const char* more = "") {
    // The source is built in a member, so the pointer passed to load stays valid after this
    // returns. A second call in the same test replaces it.
    source = std::string(kInteractive) + R"(NotePartsView { id: list; objectName: "list"; width: 380
      actions: actions; isToggleEnabled: root.enabledNow; parts: )" + parts + "\n" + more + " }";
    return load(source.c_str());
  }
  // Read from the root on each call, so a test sees what was logged up to that moment.
  QStringList toggled() const { return view.root()->property("toggled").toStringList(); }
  QStringList answers() const { return view.root()->property("answers").toStringList(); }

  std::string source;
};

TEST_F(NotePartsViews, ThreeDonePartsFoldIntoTheHeaderThatOpensThemAndTurnsItsChevron) {
  // Each part is done, so the list opens with nothing but the header and the line for further
  // parts.
  QQuickItem* root = loadList(R"([{ id: "a", text: "A", isDone: true }, { id: "b", text: "B", isDone: true },
                                 { id: "c", text: "C", isDone: true }])", "moreOpen: 3");
  ASSERT_NE(root, nullptr);
  // While the header is closed the rows don't exist at all; they aren't merely hidden.
  EXPECT_EQ(findItem(root, "notePartRow_a"), nullptr);
  QQuickItem* header = findItem(root, "notePartsDoneHeader");
  ASSERT_TRUE(header && header->isVisible());
  EXPECT_EQ(textOf(findItem(header, "notePartsDoneText")), QStringLiteral("3 done"));
  // The count comes straight from moreOpen and is separate from the three done parts.
  EXPECT_EQ(textOf(findItem(root, "notePartsMore")), QStringLiteral("3 more"));
  QQuickItem* chevron = findItem(header, "notePartsDoneChevron");
  EXPECT_DOUBLE_EQ(chevron->rotation(), 0);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(header);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Closed, Shows the done parts"));

  clickMiddle(header);
  // The chevron turns in an animation, so the test waits for its end at exactly 90 degrees instead
  // of reading it right after the click.
  EXPECT_TRUE(waitUntil([&] { return chevron->rotation() == 90; }));
  QQuickItem* a = findItem(root, "notePartRow_a");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(findItem(a, "notePartText")->property("font").value<QFont>().strikeOut());
  // The spoken state and hint both follow the header: closed it offers to show the parts, open it
  // offers to hide them.
  EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Open, Hides the done parts"));
  clickMiddle(header);
  EXPECT_TRUE(waitUntil([&] { return chevron->rotation() == 0; }));
  // Closing removes the rows again and doesn't just cover them.
  EXPECT_EQ(findItem(root, "notePartRow_a"), nullptr);
  // Pressing the header twice must not have ticked any of the parts.
  EXPECT_TRUE(toggled().isEmpty());
}

TEST_F(NotePartsViews, AnOptionTakenShowsTheAnswerGreyAndHidesTheOptionsARefusedOneKeepsThem) {
  // The first question has no answer yet, while the second arrives with one, so that an answer
  // just sent can be compared with a stored one.
  QQuickItem* root = loadList(R"([{ id: "q", text: "Which day?", ask: ["Mon", "Tue"] },
                                 { id: "r", text: "Stored?", ask: ["Yes"], answer: "Yes" }])");
  ASSERT_NE(root, nullptr);
  QQuickItem* q = findItem(root, "notePartRow_q");
  ASSERT_NE(q, nullptr);
  // From here the handler returns false, which refuses the answer.
  root->setProperty("accepts", false);
  clickMiddle(findItem(q, "notePartOption_Mon"));
  // The handler was asked, but its refusal leaves the options in place and shows no answer, so the
  // user can try again.
  EXPECT_EQ(answers(), QStringList{QStringLiteral("q:Mon")});
  EXPECT_TRUE(findItem(q, "notePartOptions")->isVisible());
  EXPECT_FALSE(findItem(q, "notePartAnswer")->isVisible());

  root->setProperty("accepts", true);
  clickMiddle(findItem(q, "notePartOption_Tue"));
  settle();
  // Both attempts are in the log, in order: the refusal of "Mon" didn't block "Tue".
  EXPECT_EQ(answers(), (QStringList{QStringLiteral("q:Mon"), QStringLiteral("q:Tue")}));
  QQuickItem* answer = findItem(q, "notePartAnswer");
  EXPECT_TRUE(answer->isVisible());
  EXPECT_EQ(textOf(answer), QStringLiteral("Tue"));
  // An answer just sent is grey, because the row doesn't hold it yet. The stored answer of the
  // second question, checked further down, has the primary colour.
  EXPECT_EQ(answer->property("color").value<QColor>(), asset("secondaryTextColor"));
  EXPECT_FALSE(findItem(q, "notePartOptions")->isVisible());
  QAccessibleInterface* line = QAccessible::queryAccessibleInterface(findItem(q, "notePartLine"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(QAccessible::Description), QStringLiteral("Answered: Tue"));
  // The question stays the spoken name, and the answer goes into the description.
  EXPECT_EQ(line->text(QAccessible::Name), QStringLiteral("Which day?"));

  QQuickItem* stored = findItem(findItem(root, "notePartRow_r"), "notePartAnswer");
  EXPECT_EQ(stored->property("color").value<QColor>(), asset("primaryTextColor"));
  EXPECT_FALSE(findItem(findItem(root, "notePartRow_r"), "notePartOptions")->isVisible());
}

TEST_F(NotePartsViews, SomethingElseOpensOneFieldAndReturnSendsTheTrimmedAnswer) {
  QQuickItem* root = loadList(R"([{ id: "q", text: "First?", ask: [] }, { id: "r", text: "Second?", ask: ["x"] }])");
  ASSERT_NE(root, nullptr);
  // Keys and focus go to the active window, so the test stops here if it can't be made active.
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* q = findItem(root, "notePartRow_q");
  QQuickItem* r = findItem(root, "notePartRow_r");
  // An empty list of options still makes a question: only "Something else".
  EXPECT_NE(findItem(q, "notePartSomethingElse"), nullptr);
  clickMiddle(findItem(q, "notePartSomethingElse"));
  EXPECT_TRUE(waitUntil([&] { return findItem(q, "notePartField") != nullptr; }));
  // Opening the second field has to close the first. Both conditions are in one wait, because the
  // two changes needn't happen in the same pass.
  clickMiddle(findItem(r, "notePartSomethingElse"));
  EXPECT_TRUE(waitUntil([&] { return findItem(q, "notePartField") == nullptr && findItem(r, "notePartField") != nullptr; }));
  QQuickItem* field = findItem(r, "notePartField");
  // The field takes the focus by itself, so the user can type without another click.
  EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));

  // Return on an empty field sends nothing and leaves the field open.
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_TRUE(answers().isEmpty());
  EXPECT_NE(findItem(r, "notePartField"), nullptr);
  // The spaces on both sides are there to be cut: "  hi " is sent, and then shown, as "hi".
  notetest::typeText(view.window(), QStringLiteral("  hi "));
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_EQ(answers(), QStringList{QStringLiteral("r:hi")});
  EXPECT_TRUE(waitUntil([&] { return findItem(r, "notePartField") == nullptr; }));
  EXPECT_EQ(textOf(findItem(r, "notePartAnswer")), QStringLiteral("hi"));
}

TEST_F(NotePartsViews, ADisabledListIsInertAndClosesItsOpenFieldDroppingItsText) {
  // One part to tick and one question, so that ticking, choosing and typing can each be tried
  // before and after the list is disabled.
  QQuickItem* root = loadList(R"([{ id: "t", text: "Tick me" }, { id: "q", text: "Which?", ask: ["x"] }])");
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* t = findItem(root, "notePartRow_t");
  QQuickItem* q = findItem(root, "notePartRow_q");
  clickMiddle(t);
  EXPECT_EQ(toggled(), QStringList{QStringLiteral("t")});
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(t);
  ASSERT_NE(accessible, nullptr);
  // The part is still described as open after the click, since the handler only logged it and the
  // row came from fixed data.
  EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Open, Marks it done"));
  EXPECT_EQ(findItem(t, "notePartMenuToggle")->property("text").toString(), QStringLiteral("Mark as done"));
  // Space on the focused row does the same as a click, which gives the second "t" in the log.
  t->forceActiveFocus();
  QTest::keyClick(view.window(), Qt::Key_Space);
  EXPECT_EQ(toggled(), (QStringList{QStringLiteral("t"), QStringLiteral("t")}));

  clickMiddle(findItem(q, "notePartSomethingElse"));
  ASSERT_TRUE(waitUntil([&] { return findItem(q, "notePartField") != nullptr; }));
  notetest::typeText(view.window(), QStringLiteral("draft"));
  // The draft is kept in the list object behind the view and not just in the field, so it can be
  // checked there once the field is gone.
  EXPECT_EQ(findItem(root, "list")->property("list").value<QObject*>()->property("written").toString(),
            QStringLiteral("draft"));

  // The view's isToggleEnabled is bound to this property, so the running list is switched off with
  // its field still open.
  root->setProperty("enabledNow", false);
  settle();
  EXPECT_TRUE(waitUntil([&] { return findItem(q, "notePartField") == nullptr; }));
  // The draft goes with the field, so it can't turn up again when the list is enabled later.
  EXPECT_TRUE(findItem(root, "list")->property("list").value<QObject*>()->property("written").toString().isEmpty());
  QQuickItem* options = findItem(q, "notePartOptions");
  // The options stay in place but fade to 0.6.
  EXPECT_DOUBLE_EQ(options->opacity(), 0.6);
  // An option, a row and the Space key are each tried once more. The toggle count of 2 is from
  // before the switch, so none of them got through.
  clickMiddle(findItem(q, "notePartOption_x"));
  clickMiddle(t);
  t->forceActiveFocus();
  QTest::keyClick(view.window(), Qt::Key_Space);
  EXPECT_TRUE(answers().isEmpty());
  EXPECT_EQ(toggled().size(), 2);
  // The state is still spoken, but the hint is gone because a press no longer does anything.
  EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Open"));
  EXPECT_FALSE(findItem(t, "notePartMenuToggle")->property("visible").toBool());
  EXPECT_FALSE(t->activeFocusOnTab());
}

// A click on a row's link opens it and ticks nothing, whether or not the list may be worked; a
// click on its other words ticks a toggle row. The pointer over a link hovers it (the hand).
TEST_F(NotePartsViews, AClickOnARowsLinkOpensItAndOneBesideItTicksTheRow) {
  // Installed before the rows are loaded, so both links open into the recorder and not in a
  // browser.
  auto opener = std::make_shared<RecordingOpener>();
  installLinkOpening(opener);
  QQuickItem* root = loadList(R"([{ id: "t", text: "Call https://a.example/t now" },
                                 { id: "q", text: "See https://b.example/q first", ask: ["x"] }])");
  ASSERT_NE(root, nullptr);
  // Points at, then clicks, the second letter of `word` in the part text of the row `id`, where
  // it is drawn; `link` is the link hovered there ("" none).
  const auto clickLetter = [&](const char* id, const QString& word, const QString& link) {
    QQuickItem* text = findItem(findItem(root, QStringLiteral("notePartRow_%1").arg(QLatin1String(id))), "notePartText");
    ASSERT_NE(text, nullptr);
    // The item's text is markup, while positions count the characters as drawn. The word is
    // therefore looked up in the plain text of the document.
    auto* drawnText = text->property("textDocument").value<QQuickTextDocument*>();
    ASSERT_NE(drawnText, nullptr);
    // indexOf gives -1 for a missing word, which becomes 0 here and fails the assertion; a found
    // word gives the position of its second letter.
    const int letter = drawnText->textDocument()->toPlainText().indexOf(word) + 1;
    ASSERT_GT(letter, 0) << word.toStdString();
    QRectF drawn;
    // The method belongs to the QML item and is called by name through the meta-object. It returns
    // the cursor's place before the letter, so 2 is added to x to land on the letter itself.
    QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, drawn), Q_ARG(int, letter));
    const QPointF at(drawn.x() + 2, drawn.center().y());
    QTest::mouseMove(view.window(), text->mapToScene(at).toPoint());
    // The click waits until the hover has caught up. For an ordinary word the expected link is
    // empty, which also proves that the point is beside the link.
    EXPECT_TRUE(waitUntil([&] { return text->property("hoveredLink").toString() == link; }))
        << id << " " << word.toStdString() << " hovers " << text->property("hoveredLink").toString().toStdString();
    clickAt(text, at);
  };
  // Both rounds must end alike, since opening a link doesn't depend on the list being workable.
  // The recorder is cleared in each, so the first round can't make up for the second.
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "may be worked" : "may not be worked");
    root->setProperty("enabledNow", enabled);
    settle();
    opener->opened.clear();
    clickLetter("t", QStringLiteral("https://a.example/t"), QStringLiteral("https://a.example/t"));
    clickLetter("q", QStringLiteral("https://b.example/q"), QStringLiteral("https://b.example/q"));
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://a.example/t", "https://b.example/q"}));
    // A click on a link is used up by the link and doesn't tick the row beneath it.
    EXPECT_TRUE(toggled().isEmpty());
  }
  root->setProperty("enabledNow", true);
  settle();
  // The same rows, now clicked on ordinary words: the part is ticked, while the question has
  // nothing to tick, so one "t" is logged.
  clickLetter("t", QStringLiteral("Call"), QString());
  clickLetter("q", QStringLiteral("See"), QString());
  EXPECT_EQ(toggled(), QStringList{QStringLiteral("t")});
  // The two addresses are left from the last round; the clicks on words added none.
  EXPECT_EQ(opener->opened.size(), 2u);
  // Empties the shared default again, so that the recorder doesn't outlast this test.
  platform::EnvironmentValues::setDefault(platform::EnvironmentKey::OpenUrl, QVariant());
}

}  // namespace
}  // namespace vorla::app::note_body_views_test
