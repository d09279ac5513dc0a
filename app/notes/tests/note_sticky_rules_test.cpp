// The sticky's rules: its spoken description and middle line, the grid's columns and arrow
// walk, the paper of each colour, and the parts a body leaves unplaced.

#include <gtest/gtest.h>

#include <string>

#include "app/notes/note_sticky_rules.hpp"

namespace vorla::app::note_sticky_rules_test {
namespace {

using sharedviewmodel::NoteBodyBlock;
using sharedviewmodel::NoteBodyBlockKind;
using sharedviewmodel::NoteSuggestion;

// 2026-03-04 12:00 in New York.
constexpr std::int64_t kNow = 1772643600000;
// The style fixes locale, zone and the current moment together, so "Today" and "Tomorrow" below
// come out the same on a machine with another clock or zone.
const NoteDateStyle kNewYork{"en_US", "America/New_York", kNow};

NotePartRow part(std::string id, bool isDone = false) {
  NotePartRow row;
  // Copied before the next line moves id away; in the other order text would be read from a
  // moved-from string.
  row.text = id;
  row.id = std::move(id);
  row.isDone = isDone;
  return row;
}

NoteRow note(std::string headline) {
  NoteRow row;
  row.spaceId = "space";
  // An empty headline still gets an object id. The headline is read here and moved from two lines
  // below, so this has to come first.
  row.objectId = headline.empty() ? "blank" : headline;
  row.face.cover.emoji = "🌱";
  row.face.cover.headline = std::move(headline);
  return row;
}

TEST(StickySpeech, SaysWhatTheStickyShowsPartByPartOnOneLine) {
  NoteRow suggestion = note("Dentist");
  suggestion.parts = {part("a"), part("b")};
  suggestion.face.cover.detail = "Bring the card";
  suggestion.suggestion = NoteSuggestion{.change = "Moved to Friday"};
  NoteRow five = note("Trip");
  // Six parts with one done leave five open. The speech names the first three, a, b and c, skips
  // "gone" and counts the rest: 5 - 3 = 2, hence "2 more".
  five.parts = {part("a"), part("gone", true), part("b"), part("c"), part("d"), part("e")};
  five.isFamily = true;
  NoteRow event = note("Concert");
  event.face.atMillis = kNow;
  event.face.isEvent = true;
  event.face.isAllDay = true;
  NoteRow reminder = note("Call back");
  // 86'400'000 ms is 24 hours, so noon on 4 March becomes noon on 5 March. The expected text has
  // U+202F, a narrow no-break space, before PM; an ordinary space there would fail the comparison.
  reminder.face.atMillis = kNow + 86'400'000;
  NoteRow suggested = note("Flight");
  suggested.isSuggested = true;
  NoteRow fromMail = suggested;
  fromMail.sourceName = "Mail";
  NoteRow blank = note("");
  blank.face.cover.detail = "Only a detail";
  blank.isPinned = true;
  blank.isNew = true;
  // A single break, a blank line and a trailing break are all tried: the first two become one
  // space and the last leaves nothing before the comma.
  NoteRow written = note("Dentist\nThursday at 3");
  written.face.cover.detail = "Bring the card\n\nand the form\n";
  const struct {
    const char* name;
    NoteRow row;
    std::string spoken;
  } cases[] = {
      {"an update waiting names no parts and no detail", suggestion, "Dentist, Update waiting, Private"},
      {"five open parts", five, "Trip, Next: a, b, c, 2 more, Family"},
      {"an event", event, "Concert, Calendar event, Today, Private"},
      {"a timed note", reminder, "Call back, Tomorrow, 12:00\u202fPM, Private"},
      {"suggested without a source", suggested, "Suggestion from your connected app, Flight, Private"},
      {"suggested by an app", fromMail, "Suggestion from your Mail, Flight, Private"},
      {"an empty headline leaves no empty part", blank, "Only a detail, Private, Pinned, New"},
      {"a headline and detail written over lines are said on one line", written,
       "Dentist Thursday at 3, Bring the card and the form, Private"},
  };
  for (const auto& c : cases) EXPECT_EQ(noteStickyAccessibilityText(c.row, kNewYork).toStdString(), c.spoken) << c.name;
}

TEST(StickyFace, TheUpdateChipWinsOverPartsAndDetailAndPartsCutToOneLineWhenSeveral) {
  NoteRow row = note("Plan");
  row.face.cover.detail = "Detail";
  // The same row starts with a detail, then gains parts, then a suggestion, and keeps what it had,
  // so the answers show which of the competing elements wins.
  EXPECT_EQ(stickyMiddle(row), StickyMiddle::DETAIL);
  row.parts = {part("a", true), part("b")};
  EXPECT_EQ(stickyMiddle(row), StickyMiddle::PARTS);
  row.suggestion = NoteSuggestion{.change = "x"};
  EXPECT_EQ(stickyMiddle(row), StickyMiddle::UPDATE_CHIP);
  EXPECT_EQ(stickyMiddle(note("Bare")), StickyMiddle::NOTHING);

  // The arguments are the number of parts and the line limit. A single part keeps the limit of 2
  // and several get one line apiece, but a limit of 0 means no limit, so it must pass through and
  // not turn into 1.
  EXPECT_EQ(stickyPartLineLimit(1, 2), 2);
  EXPECT_EQ(stickyPartLineLimit(2, 2), 1);
  EXPECT_EQ(stickyPartLineLimit(3, 2), 1);
  EXPECT_EQ(stickyPartLineLimit(3, 0), 0) << "no limit at accessibility sizes";
  EXPECT_EQ(stickyTextLineLimit(1.3), 2);
  EXPECT_EQ(stickyTextLineLimit(1.45), 0);
  EXPECT_EQ(stickyTextLineLimit(1.6), 0);
  EXPECT_EQ(stickyMoreText(0), QString());
  EXPECT_EQ(stickyMoreText(2), QStringLiteral("+2 more"));

  EXPECT_EQ(stickyWhenText(row.face, kNewYork), std::nullopt) << "no time, no when line";
  row.face.atMillis = kNow;
  row.face.isAllDay = true;
  EXPECT_EQ(stickyWhenText(row.face, kNewYork), QStringLiteral("Today"));
  EXPECT_EQ(stickyWhenIcon(true), QStringLiteral("ic_calendar"));
  EXPECT_EQ(stickyWhenIcon(false), QStringLiteral("ic_clock"));
}

TEST(StickyGrid, ColumnsFollowTheWidthAndAccessibilitySizes) {
  // 803 and 804 sit on either side of the step from two columns to three: with gaps of 12, 804
  // leaves (804 - 24) / 3 = 260 for a column. Zero and negative widths still give two.
  const struct {
    double width;
    bool accessibility;
    int columns;
  } cases[] = {{0, false, 2},   {300, false, 2}, {803, false, 2}, {804, false, 3},
               {3000, false, 3}, {-50, false, 2}, {3000, true, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(stickyColumnCount(c.width, c.accessibility), c.columns) << c.width << " " << c.accessibility;
  }
  EXPECT_FALSE(isAccessibilityTextSize(1.3));
  EXPECT_TRUE(isAccessibilityTextSize(1.45));
  EXPECT_TRUE(isAccessibilityTextSize(1.6));
}

TEST(StickyGrid, ArrowsWalkFiveNotesInThreeColumnsAndLeaveAtTheEdges) {
  // In three columns the rows are n0 n1 n2 and n3 n4. Down from n2 finds no cell below it and
  // lands on the last note, n4, while Down from the last row leaves the grid and reports the
  // column it left from. Right-to-left swaps Left and Right, so Right from n0 leaves backwards.
  const std::vector<std::string> ids{"n0", "n1", "n2", "n3", "n4"};
  using Edge = StickyGridExit::Edge;
  // A result has either a target id or an exit, and its first member is true for both. An unknown
  // id and an empty list give the default result, with neither.
  const auto move = [](std::string id) { return StickyArrowResult{true, std::move(id), std::nullopt}; };
  const auto exit = [](Edge edge, int column) { return StickyArrowResult{true, std::nullopt, StickyGridExit{edge, column}}; };
  const struct {
    const char* from;
    StickyArrowKey key;
    bool rightToLeft;
    StickyArrowResult result;
  } cases[] = {
      {"n2", StickyArrowKey::DOWN, false, move("n4")},
      {"n1", StickyArrowKey::DOWN, false, move("n4")},
      {"n0", StickyArrowKey::DOWN, false, move("n3")},
      {"n3", StickyArrowKey::DOWN, false, exit(Edge::DOWN, 0)},
      {"n4", StickyArrowKey::DOWN, false, exit(Edge::DOWN, 1)},
      {"n4", StickyArrowKey::UP, false, move("n1")},
      {"n2", StickyArrowKey::UP, false, exit(Edge::UP, 2)},
      {"n4", StickyArrowKey::RIGHT, false, exit(Edge::FORWARD, 0)},
      {"n0", StickyArrowKey::LEFT, false, exit(Edge::BACK, 0)},
      {"n1", StickyArrowKey::RIGHT, false, move("n2")},
      {"n4", StickyArrowKey::LEFT, true, exit(Edge::FORWARD, 0)},
      {"n0", StickyArrowKey::RIGHT, true, exit(Edge::BACK, 0)},
      {"n2", StickyArrowKey::RIGHT, true, move("n1")},
      {"gone", StickyArrowKey::RIGHT, false, StickyArrowResult{}},
  };
  for (const auto& c : cases) {
    const StickyArrowResult got = stickyArrow(ids, c.from, c.key, 3, c.rightToLeft);
    EXPECT_EQ(got, c.result) << c.from << " key " << static_cast<int>(c.key) << " rtl " << c.rightToLeft;
  }
  // One column at accessibility sizes: Up and Down move by one note.
  EXPECT_EQ(stickyArrow(ids, "n2", StickyArrowKey::DOWN, 1, false), move("n3"));
  EXPECT_EQ(stickyArrow(ids, "n2", StickyArrowKey::UP, 1, false), move("n1"));
  EXPECT_EQ(stickyArrow({}, "n0", StickyArrowKey::UP, 3, false), StickyArrowResult{});

  // Five notes in three columns start rows at 0 and 3 and need 2 * 3 - 5 = 1 filler to complete
  // the last row. A full last row needs none, so the count must not come out as 3.
  EXPECT_EQ(stickyRowStarts(5, 3), (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(stickyRowStarts(0, 3), std::vector<std::size_t>{});
  EXPECT_EQ(stickyFillerCount(5, 3), 1);
  EXPECT_EQ(stickyFillerCount(6, 3), 0);
  EXPECT_EQ(stickyFillerCount(0, 3), 0);
}

TEST(NotePaper, EachColourHasItsPaperAndAnUnknownNameIsPurple) {
  EXPECT_EQ(noteCoverColorNamed("yellow"), note::NoteCoverColor::YELLOW);
  EXPECT_EQ(noteCoverColorNamed("GREEN"), note::NoteCoverColor::GREEN);
  EXPECT_EQ(noteCoverColorNamed("teal"), note::NoteCoverColor::PURPLE);
  EXPECT_EQ(noteCoverColorNamed(""), note::NoteCoverColor::PURPLE);

  const StickyPaperLook taken = stickyPaperLook(note::NoteCoverColor::YELLOW, false);
  EXPECT_EQ(taken.paper.light, QColor("#FBE38A"));
  EXPECT_EQ(taken.paper.dark, QColor("#4A3F1E"));
  EXPECT_EQ(DesignColors::noteAccent(note::NoteCoverColor::YELLOW).light, QColor("#8A6800"));
  EXPECT_EQ(DesignColors::noteAccent(note::NoteCoverColor::YELLOW).dark, QColor("#F5D36B"));
  EXPECT_TRUE(taken.hasShadow);
  EXPECT_FALSE(taken.hasDashedOutline);
  EXPECT_DOUBLE_EQ(taken.paperOpacity, 1.0);
  // The second argument marks a suggested sticky: it trades the shadow for a dashed outline and
  // thins the paper, while the taken one is opaque.
  const StickyPaperLook suggested = stickyPaperLook(note::NoteCoverColor::YELLOW, true);
  EXPECT_FALSE(suggested.hasShadow);
  EXPECT_TRUE(suggested.hasDashedOutline);
  EXPECT_DOUBLE_EQ(suggested.paperOpacity, 0.72);
  EXPECT_GT(kStickyCorners.bottomRight, kStickyCorners.topLeft);
  EXPECT_DOUBLE_EQ(kStickyCorners.bottomRight, 18);

  // The QML lookups fall back to purple too.
  DesignColorsQml colors;
  EXPECT_EQ(colors.notePaper(QStringLiteral("teal"), 0), QColor("#DCD3FA"));
  EXPECT_EQ(colors.noteAccent(QStringLiteral("teal"), 0), QColor("#5B45C2"));
  // The 0 picks the light colour: yellow gives the same value as taken.paper.light above.
  EXPECT_EQ(colors.notePaper(QStringLiteral("yellow"), 0), QColor("#FBE38A"));
}

TEST(NoteParts, RowsTheBodyDoesNotPlaceKeepTheirOrder) {
  const NoteBodyModel body({NoteBodyBlock{.kind = NoteBodyBlockKind::PART, .text = "b", .partId = "b"},
                            NoteBodyBlock{.kind = NoteBodyBlockKind::PARAGRAPH, .text = "words"}});
  // The body places b alone, as its paragraph carries no part id. The remaining rows keep the
  // order of this list, c before a, and a stays although it is done.
  const std::vector<NotePartRow> rows{part("c"), part("b"), part("a", true)};
  const std::vector<NotePartRow> unplaced = unplacedPartRows(body, rows);
  // A fatal check, because the indexing below would run past the end of a shorter vector.
  ASSERT_EQ(unplaced.size(), 2u);
  EXPECT_EQ(unplaced[0].id, "c");
  EXPECT_EQ(unplaced[1].id, "a");
  EXPECT_TRUE(unplacedPartRows(body, {}).empty());
}

}  // namespace
}  // namespace vorla::app::note_sticky_rules_test
