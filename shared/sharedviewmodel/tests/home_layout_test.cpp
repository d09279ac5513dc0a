/*
 * Checks how a home document, the stored notes and their rows become an ordered list of feed
 * sections, and how that list is later refreshed while keeping the shown order. Builders make
 * notes and rows whose text follows from their id, and sections are flattened to short strings so
 * that a whole layout compares as one list. The tests of held pass an earlier layout back in with
 * newer rows, so they depend on the first layout being right and assert it beforehand. The last
 * tests cover the ordering of plain rows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/sharedviewmodel/notes/home_layout.hpp"

namespace vorla::sharedviewmodel::home_layout_test {
namespace {

using ::testing::ElementsAre;

// Both also appear as the prefix in keys such as "p/c" and "f/c2" below, written there as
// literals, so a new value here breaks those tests.
constexpr const char* kPersonal = "p";
constexpr const char* kFamily = "f";

note::NoteRecord stored(std::string objectId, note::NoteState state = note::NoteState::HELD,
                        std::string spaceId = kPersonal, std::optional<std::string> mergedInto = std::nullopt) {
  note::NoteRecord record;
  record.spaceId = std::move(spaceId);
  record.objectId = std::move(objectId);
  // Reads record.objectId because the parameter was moved from just above and its value can no
  // longer be relied on.
  record.payload.text = "note " + record.objectId;
  record.payload.state = state;
  record.payload.mergedInto = std::move(mergedInto);
  return record;
}

NoteRow row(std::string objectId, std::string spaceId = kPersonal, bool pinned = false, bool isNew = false) {
  NoteRow r;
  r.spaceId = std::move(spaceId);
  r.objectId = std::move(objectId);
  r.text = "note " + r.objectId;
  r.isPinned = pinned;
  r.isNew = isNew;
  return r;
}

std::vector<std::string> rowIds(const std::vector<NoteRow>& rows) {
  std::vector<std::string> ids;
  for (const NoteRow& r : rows) ids.push_back(r.objectId);
  return ids;
}

// Each section as "id[heading|intro]:rows", unplaced with its followsHome flag.
std::vector<std::string> described(const std::vector<FeedSection>& sections) {
  std::vector<std::string> lines;
  for (const FeedSection& s : sections) {
    std::string line = s.id;
    if (s.isSubsection) line += "(3)";
    // The bracket appears once either part is set, with "-" for the absent one: a heading "Today"
    // without text gives "[Today|-]", and a section with neither has no bracket at all.
    if (s.heading || s.intro) line += "[" + s.heading.value_or("-") + "|" + s.intro.value_or("-") + "]";
    line += ":";
    // Space ids are left out, so two notes with the same object id in different spaces look alike
    // here; a test that cares must check spaceId itself.
    for (std::size_t i = 0; i < s.rows.size(); ++i) line += (i ? "," : "") + s.rows[i].objectId;
    if (s.isUnplaced()) line += s.followsHome ? " after home" : " alone";
    lines.push_back(line);
  }
  return lines;
}

// Holds a HomeDoc even for empty text, which keeps "empty document" a different input from
// std::nullopt, "no home".
std::optional<note::HomeDoc> doc(std::string text) {
  note::HomeDoc home;
  home.doc = std::move(text);
  return home;
}

std::vector<FeedSection> laidOut(const std::optional<note::HomeDoc>& home, const std::vector<note::NoteRecord>& notes,
                                 const std::vector<NoteRow>& rows, const std::map<std::string, std::string>& moved = {},
                                 const std::vector<NoteRow>& suggested = {}) {
  return HomeLayout::instance().sections(home, notes, rows, moved, suggested);
}

TEST(HomeLayoutSections, LaysTheDocumentOutBetweenTheSuggestedAndTheUnplacedNotes) {
  const std::vector<note::NoteRecord> notes = {stored("a"), stored("b"), stored("c")};
  const std::vector<NoteRow> rows = {row("a"), row("b"), row("c")};
  // A note line at the end of a document of exactly `size` bytes.
  const auto sized = [](std::size_t size) {
    // This line is 15 bytes long with its newline, so sized(65536) is 65,521 times "x" plus the
    // line. The expected intro below repeats that 15 and must change along with it.
    const std::string line = "\n<Note id=\"a\"/>";
    return std::string(size - line.size(), 'x') + line;
  };
  struct Case {
    const char* name;
    std::optional<note::HomeDoc> home;
    std::vector<std::string> expected;
  };
  // The number in a home id counts every section of the document, also those left out for having
  // no rows: with Week, Monday and Tuesday empty, Later is still home-3. Text before the first
  // heading takes number 0, which makes the heading after it home-1. A section stays only if it or
  // a subsection under it has rows. The pair at 65,536 and 65,537 bytes marks the size limit: one
  // byte more and the document is treated as if there were none.
  const std::vector<Case> cases = {
      {"no home", std::nullopt, {"unplaced:a,b,c alone"}},
      {"65,537 bytes", doc(sized(65537)), {"unplaced:a,b,c alone"}},
      {"65,536 bytes", doc(sized(65536)), {"home-0[-|" + std::string(65536 - 15, 'x') + "]:a", "unplaced:b,c after home"}},
      {"empty", doc(""), {"unplaced:a,b,c alone"}},
      {"text only", doc("## Today\nsome words"), {"unplaced:a,b,c alone"}},
      {"a heading and a note line", doc("## Today\n<Note id=\"b\"/>"), {"home-0[Today|-]:b", "unplaced:a,c after home"}},
      {"text before the first heading", doc("Morning words\n<Note id=\"a\"/>\n## Later"),
       {"home-0[-|Morning words]:a", "unplaced:b,c after home"}},
      {"text without a note line", doc("Morning words\n## Later\n<Note id=\"a\"/>"),
       {"home-1[Later|-]:a", "unplaced:b,c after home"}},
      {"a section over a subsection with rows", doc("## Week\n### Monday\n<Note id=\"a\"/>"),
       {"home-0[Week|-]:", "home-1(3)[Monday|-]:a", "unplaced:b,c after home"}},
      {"a section over empty subsections", doc("## Week\n### Monday\n### Tuesday\n## Later\n<Note id=\"c\"/>"),
       {"home-3[Later|-]:c", "unplaced:a,b after home"}},
      {"a section before another with rows", doc("## Week\n## Later\n<Note id=\"c\"/>"),
       {"home-1[Later|-]:c", "unplaced:a,b after home"}},
      {"a note named twice", doc("## One\n<Note id=\"a\"/>\n## Two\n<Note id=\"a\"/>\n<Note id=\"b\"/>"),
       {"home-0[One|-]:a", "home-1[Two|-]:b", "unplaced:c after home"}},
      {"an upper-case id", doc("## One\n<Note id=\"A\"/>"), {"home-0[One|-]:a", "unplaced:b,c after home"}},
      {"an unknown note", doc("## One\n<Note id=\"zz\"/>"), {"unplaced:a,b,c alone"}},
      {"CRLF and CR lines", doc("## One\r\n<Note id=\"a\"/>\r## Two\r<Note id=\"b\"/>"),
       {"home-0[One|-]:a", "home-1[Two|-]:b", "unplaced:c after home"}},
      {"four and one #", doc("## One\n#### deep\n# top\n<Note id=\"a\"/>"),
       {"home-0[One|#### deep\n# top]:a", "unplaced:b,c after home"}},
      {"another tag between text lines", doc("## One\nfirst\n<Chip day=\"2\"/>\nsecond\n<Note id=\"a\"/>"),
       {"home-0[One|first\n\nsecond]:a", "unplaced:b,c after home"}},
      {"blank runs and tags in text", doc("## One\n\n\n  indented <b>bold</b>\n\n\n\nlast\n\n<Note id=\"a\"/>"),
       {"home-0[One|  indented bold\n\nlast]:a", "unplaced:b,c after home"}},
      {"a Note tag that is no note line",
       doc("## One\n<Note id=\"a\" size=\"2\"/>\n<Note id=\"b\">words</Note>\n<Note ID=\"c\"/>\n<Note id=\"c\"/>"),
       {"home-0[One|words]:c", "unplaced:a,b after home"}},
      {"ill-formed bytes in text, with and without a tag", doc("## One\nbad \xFF byte\n<b>\xFF</b> too\n<Note id=\"a\"/>"),
       {"home-0[One|bad \uFFFD byte\n\n\uFFFD too]:a", "unplaced:b,c after home"}},
      {"a heading of marks only", doc("## >\n<Note id=\"a\"/>"), {"home-0:a", "unplaced:b,c after home"}},
      {"a heading in Markdown", doc("##   *Big* [day](x)  \n<Note id=\"a\"/>"),
       {"home-0[Big day|-]:a", "unplaced:b,c after home"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(described(laidOut(c.home, notes, rows)), c.expected) << c.name;
  }
}

// Covers the ways a note line can name something other than a held note with a row. x and y are
// merged into each other, so following merges must end on a cycle. "gone" leads nowhere,
// "proposed" is only suggested and "rowless" has no row to show, so their sections vanish.
TEST(HomeLayoutSections, FollowsMergesAndMovesToTheHeldNoteTheyBecame) {
  const std::vector<note::NoteRecord> notes = {
      stored("old", note::NoteState::LET_GO, kPersonal, "kept"),
      stored("kept"),
      // The same object id in the family space is not the one merged into.
      stored("kept", note::NoteState::HELD, kFamily),
      stored("moved", note::NoteState::LET_GO),
      stored("copy", note::NoteState::HELD, kFamily),
      stored("x", note::NoteState::LET_GO, kPersonal, "y"),
      stored("y", note::NoteState::LET_GO, kPersonal, "x"),
      stored("gone", note::NoteState::LET_GO),
      stored("proposed", note::NoteState::SUGGESTED),
      stored("rowless"),
  };
  const std::vector<NoteRow> rows = {row("kept"), row("kept", kFamily), row("copy", kFamily), row("x"), row("y")};
  // The keys here are bare object ids, while held takes its moves with the space in front, as in
  // "p/c".
  const std::map<std::string, std::string> moved = {{"moved", "copy"}};
  const auto line = [](const char* id) { return "## " + std::string(id) + "\n<Note id=\"" + id + "\"/>\n"; };
  const auto sections = laidOut(doc(line("old") + line("moved") + line("x") + line("gone") + line("proposed") +
                                    line("rowless") + line("kept")),
                                notes, rows, moved, {row("proposed")});
  // The second line for "kept" (by its own name) adds nothing: it is placed already.
  EXPECT_THAT(described(sections), ElementsAre("suggested:proposed", "home-0[old|-]:kept", "home-1[moved|-]:copy",
                                               "unplaced:kept,x,y after home"));
  // The described form shows "kept" both at home and among the unplaced. This tells them apart:
  // the merge stays in the personal space, and the family note is the one left over.
  EXPECT_EQ(sections[1].rows[0].spaceId, kPersonal);
}

TEST(HomeLayoutSections, TheSectionsDerivedValuesAndTextForm) {
  const auto sections = laidOut(doc("## Plans\n**Bold** words\n<Note id=\"a\"/>\n<Note id=\"b\"/>"),
                                {stored("a"), stored("b")}, {row("a"), row("b")}, {}, {row("s")});
  // Asserted, not just expected, since the lines below index the list. Both notes are placed, so
  // there is no unplaced section and two remain.
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_TRUE(sections[0].isSuggested());
  EXPECT_FALSE(sections[0].hasHeader());
  EXPECT_EQ(sections[0].introSpokenText(), std::nullopt);
  EXPECT_TRUE(sections[1].hasHeader());
  EXPECT_EQ(sections[1].intro, "**Bold** words");
  // The intro keeps its Markdown for display, while the spoken text loses the marks.
  EXPECT_EQ(sections[1].introSpokenText(), "Bold words");
  EXPECT_EQ(platform::toText(sections[1]), "FeedSection(home-0, 2)");
  const ShownLayout shown{3, std::nullopt, sections};
  EXPECT_EQ(platform::toText(shown),
            "ShownLayout(epoch=3, homeRevision=null, sections=[FeedSection(suggested, 1), FeedSection(home-0, 2)])");
}

TEST(HomeLayoutHeld, KeepsShownRowsInPlaceAndDropsWhatIsGone) {
  const std::vector<note::NoteRecord> notes = {stored("a"), stored("b"), stored("c"), stored("d")};
  const auto shown = laidOut(doc("## One\n<Note id=\"a\"/>\n<Note id=\"b\"/>\n## Two\n<Note id=\"c\"/>"), notes,
                             {row("a"), row("b"), row("c"), row("d")}, {}, {row("s1")});
  ASSERT_THAT(described(shown), ElementsAre("suggested:s1", "home-0[One|-]:a,b", "home-1[Two|-]:c", "unplaced:d after home"));

  // "a" went, "c" was moved to the family, "b" changed; "e" and a suggested "s2" are new.
  NoteRow changed = row("b");
  // Only the text differs and the id stays "b", so the row must keep its place yet show the new
  // content.
  changed.text = "changed";
  const std::map<std::string, std::string> moved = {{"p/c", "f/c2"}};
  // In the input "s2" comes before "s1", but the result is "s1,s2": suggestions already shown keep
  // their place and new ones follow. "c2" takes over the place of "c" in section Two through the
  // move, although it now lives in the family space.
  const auto held = HomeLayout::instance().held(shown, {row("e", kPersonal, true), changed, row("c2", kFamily), row("d")},
                                                moved, {row("s2"), row("s1")});
  EXPECT_THAT(described(held),
              ElementsAre("suggested:s1,s2", "home-0[One|-]:b", "home-1[Two|-]:c2", "unplaced:e,d after home"));
  EXPECT_EQ(held[1].rows[0].text, "changed");

  // The emptied home sections go; the unplaced notes then no longer follow one.
  const auto emptied = HomeLayout::instance().held(held, {row("d")}, {}, {});
  EXPECT_THAT(described(emptied), ElementsAre("unplaced:d alone"));
}

// Week has no rows of its own and stands only for its subsections. It stays while Tue still has
// "b" and goes once both are empty; the ids of the sections that remain don't change.
TEST(HomeLayoutHeld, ASectionOverAnEmptiedSubsectionGoesWithIt) {
  const auto shown = laidOut(doc("## Week\n### Mon\n<Note id=\"a\"/>\n### Tue\n<Note id=\"b\"/>"),
                             {stored("a"), stored("b")}, {row("a"), row("b")});
  ASSERT_THAT(described(shown), ElementsAre("home-0[Week|-]:", "home-1(3)[Mon|-]:a", "home-2(3)[Tue|-]:b"));
  EXPECT_THAT(described(HomeLayout::instance().held(shown, {row("b")}, {}, {})),
              ElementsAre("home-0[Week|-]:", "home-2(3)[Tue|-]:b"));
  EXPECT_THAT(described(HomeLayout::instance().held(shown, {row("x")}, {}, {})), ElementsAre("unplaced:x alone"));
}

TEST(ArrangeFeed, KeepsTheShownOrderAndPutsNewRowsAfterTheirPredecessor) {
  // "c" is new and comes after "b" in the input, so it lands right behind "b" in the shown order
  // b, a, which gives b, c, a.
  EXPECT_THAT(rowIds(arrangeFeed(std::vector<std::string>{"p/b", "p/a"}, {row("a"), row("b"), row("c")})),
              ElementsAre("b", "c", "a"));
  // Predecessors are taken from the ruled order, not the raw input: pinned "c" moves to the front
  // there, has nothing before it and so comes first, while "d" follows "a".
  EXPECT_THAT(rowIds(arrangeFeed(std::vector<std::string>{"p/a", "p/b"},
                                 {row("a"), row("d"), row("b"), row("c", kPersonal, true)})),
              ElementsAre("c", "a", "d", "b"));
  // With no shown order the ruled order applies as it is, which puts the new "b" ahead of "a".
  EXPECT_THAT(rowIds(arrangeFeed(std::nullopt, {row("a"), row("b", kPersonal, false, true)})), ElementsAre("b", "a"));
  // Shown rows that are gone are left out.
  EXPECT_THAT(rowIds(arrangeFeed(std::vector<std::string>{"p/x", "p/b"}, {row("a"), row("b")})), ElementsAre("a", "b"));
}

// Pinned outranks new, so a row that is both leads the pinned ones. The rows are mixed on purpose,
// with two of each kind, so that a sort that loses the input order within a group would fail.
TEST(RuledFeedOrder, PinnedThenNewEachInInputOrder) {
  const std::vector<NoteRow> rows = {row("plain1"), row("new1", kPersonal, false, true), row("pin1", kPersonal, true),
                                     row("pinNew1", kPersonal, true, true), row("plain2"),
                                     row("new2", kPersonal, false, true), row("pin2", kPersonal, true),
                                     row("pinNew2", kPersonal, true, true)};
  EXPECT_THAT(rowIds(ruledFeedOrder(rows)),
              ElementsAre("pinNew1", "pinNew2", "pin1", "pin2", "new1", "new2", "plain1", "plain2"));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::home_layout_test
