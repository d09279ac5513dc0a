/*
 * Reads a note's page, a text with tags on lines of their own, into typed blocks such as dates,
 * places, quotes and parts, with the text between them as markdown. `PageTag::parse` recognises
 * one tag line, and `PageNoteBody` turns recognised tags into blocks and hands the payload to
 * another reader when the page is absent, too large or yields nothing. The fixture fixes the time
 * and the zone, so day counts are exact, and it counts how often the zone is asked for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/sharedviewmodel/notes/page_note_body.hpp"

namespace vorla::sharedviewmodel::page_note_body_test {
namespace {

using Kind = NoteBodyBlockKind;
using note::NotePart;
using note::NotePartState;

// A reader whose body says who made it.
class MarkedReader final : public NoteBodyReader {
 public:
  // Ignores the payload, so a result equal to this one block proves that the page reader passed
  // the note on.
  NoteBodyModel read(const note::NotePayload&, note::NoteSize) const override {
    return NoteBodyModel({NoteBodyBlock{.kind = Kind::QUOTE, .text = "fallback"}});
  }
};

NoteBodyBlock markdown(std::string text) { return NoteBodyBlock{.kind = Kind::MARKDOWN, .text = std::move(text)}; }

// The count is compared with `epochMillis`, so the parsed instant has to tick in milliseconds.
std::int64_t millisOf(const char* iso) { return platform::parseInstant(iso).time_since_epoch().count(); }

class PageNoteBodyTest : public ::testing::Test {
 protected:
  // 10:00 UTC is 12:00 in Berlin on this date, so "today" is 10 May in both zones and days are
  // counted from there.
  std::shared_ptr<platform::ManualWallClock> clock =
      std::make_shared<platform::ManualWallClock>(platform::parseInstant("2025-05-10T10:00:00Z"));
  // Declared before `reader`, whose zone callback increments it.
  std::atomic<int> zoneCalls{0};
  PageNoteBody reader{clock,
                      [this] {
                        ++zoneCalls;
                        return platform::TimeZone::of("Europe/Berlin");
                      },
                      std::make_shared<MarkedReader>()};

  std::vector<NoteBodyBlock> read(std::string page, std::vector<NotePart> parts = {}) {
    note::NotePayload payload;
    // Every page gets this text beside it; it appears in a result only when the plain reader took
    // over.
    payload.text = "the text";
    payload.page = std::move(page);
    payload.parts = std::move(parts);
    return reader.read(payload, note::NoteSize::COMPACT).blocks();
  }
  const std::vector<NoteBodyBlock> fallback = MarkedReader().read({}, note::NoteSize::COMPACT).blocks();
};

TEST_F(PageNoteBodyTest, MissingBlankOrOversizedPagesGoToOtherReaders) {
  note::NotePayload payload;
  payload.text = "the text";
  EXPECT_EQ(reader.read(payload, note::NoteSize::FULL).blocks(), fallback);
  // A no-break space counts as blank too.
  EXPECT_EQ(read(" \n\u00A0\t"), fallback);
  EXPECT_EQ(read("<Nope/>\n<Part id=\"missing\"/>"), fallback) << "no block at all";

  // The tag line takes 31 bytes and the filler 65505, which makes exactly 65536, still within the
  // limit. The date block at the front shows that the page itself was read. One byte more and the
  // plain reader shows the payload's text instead.
  const std::string tag = "<When at=\"2025-05-10\">d</When>\n";
  std::string page = tag + std::string(PageNoteBody::MAX_PAGE_BYTES - tag.size(), 'a');
  ASSERT_EQ(page.size(), 65536u);
  EXPECT_EQ(read(page).at(0).kind, Kind::WHEN);
  page += 'a';
  EXPECT_EQ(read(page), (std::vector<NoteBodyBlock>{NoteBodyBlock{.kind = Kind::PARAGRAPH, .text = "the text"}}))
      << "the plain reader, whatever the fallback";
}

TEST_F(PageNoteBodyTest, TextAroundTagsBecomesMarkdownBlocks) {
  // A tag on its own line splits the text around it into two markdown blocks. Runs of blank lines
  // shrink to one, and the line break at the end, here CR LF, is dropped.
  EXPECT_EQ(read("intro\n\n\n**more**\n<Place address=\"Main St\">Cafe</Place>\ntail\r\n"),
            (std::vector<NoteBodyBlock>{markdown("intro\n\n**more**"),
                                        NoteBodyBlock{.kind = Kind::PLACE, .text = "Cafe", .address = "Main St"},
                                        markdown("tail")}));
  EXPECT_EQ(read("only *text*\rhere"), (std::vector<NoteBodyBlock>{markdown("only *text*\nhere")}));
  // Indentation keeps a line from being a tag line: the tags are removed and the text stays, with
  // its two leading spaces.
  EXPECT_EQ(read("  <Quote>x</Quote>"), (std::vector<NoteBodyBlock>{markdown("  x")}));
  EXPECT_EQ(read("a <b>bold</b> and <a href=\"u\">link</a>"),
            (std::vector<NoteBodyBlock>{markdown("a bold and link")}));
  // The content is trimmed and a blank `from` is left out, while entities in an attribute stay as
  // written.
  EXPECT_EQ(read("<Quote from=\"A &amp; B\">  Hi  </Quote>\n<Quote from=\" \">Yo</Quote>"),
            (std::vector<NoteBodyBlock>{NoteBodyBlock{.kind = Kind::QUOTE, .text = "Hi", .from = "A &amp; B"},
                                        NoteBodyBlock{.kind = Kind::QUOTE, .text = "Yo"}}));
}

TEST_F(PageNoteBodyTest, PartsArePlacedOnceWhileLive) {
  // Of two parts with the same id, the later one counts; a part that was let go is treated like an
  // unknown id.
  const std::vector<NotePart> parts = {
      NotePart{.id = "p1", .text = "first"},
      NotePart{.id = "gone", .text = "let go", .state = NotePartState::LET_GO},
      NotePart{.id = "p1", .text = "later wins"},
  };
  // The second "p1", "gone" and "none" make no block. Each leaves an empty line behind, so b, c, d
  // and e stay separate paragraphs in one markdown block.
  EXPECT_EQ(read("a\n<Part id=\"p1\"/>\nb\n<Part id=\"p1\"/>\nc\n<Part id=\"gone\"/>\nd\n<Part id=\"none\"/>\ne", parts),
            (std::vector<NoteBodyBlock>{markdown("a"),
                                        NoteBodyBlock{.kind = Kind::PART, .text = "later wins", .partId = "p1"},
                                        markdown("b\n\nc\n\nd\n\ne")}));
  // A part has to be self-closing with a single `id`. With content it is not placed, and its
  // content stays as text; the forms below leave nothing.
  EXPECT_EQ(read("a\n<Part id=\"p1\">x</Part>\nb", parts), (std::vector<NoteBodyBlock>{markdown("a\n\nx\n\nb")}));
  for (const char* line : {"<Part id=\"p1\"></Part>", "<Part id=\"p1\" x=\"y\"/>", "<Part/>",
                           "<Part id=\"p1\" id=\"p1\"/>"}) {
    EXPECT_EQ(read(std::string("a\n") + line + "\nb", parts), (std::vector<NoteBodyBlock>{markdown("a\n\nb")})) << line;
  }
}

TEST_F(PageNoteBodyTest, OnlyValidPageDatesMakeDateBlocks) {
  // Each line fails as a tag; what its tags leave stands as a paragraph of its own.
  struct Case {
    const char* line;
    const char* left;
  };
  // Dates need the paired form, a real calendar day, a capital T and Z, ASCII digits, and an
  // offset with a colon when a time is given. Unknown attributes, other letter case and text after
  // the closing tag also make the line fail.
  const Case cases[] = {
      {"<When at=\"2025-05-10\"/>", ""},
      {"<Countdown to=\"2025-05-10\"/>", ""},
      {"<When at=\"2025-02-30\">x</When>", "x"},
      {"<When at=\"2025-05-10T10:00\"></When>", ""},
      {"<When at=\"2025-05-10t10:00Z\"></When>", ""},
      {"<When at=\"2025-05-10T10:00z\"></When>", ""},
      {"<When at=\"2025-05-10 10:00Z\"></When>", ""},
      {"<When at=\"2025-05-10T10:00:00.5Z\"></When>", ""},
      {"<When at=\"2025-05-10T10:00+0200\"></When>", ""},
      {"<When at=\"2025-05-10T10:00+24:00\"></When>", ""},
      {"<When at=\"2025-05-10T24:01:00Z\"></When>", ""},
      {"<When at=\"2025-05-10T23:60Z\"></When>", ""},
      {"<When at=\"2025-05-10T10:00:60Z\"></When>", ""},
      {"<When at=\"0000-05-10\"></When>", ""},
      {"<When at=\"2025-05-10Z\"></When>", ""},
      {"<When at=\"\u0662025-05-10\"></When>", ""},
      {"<When at=\"2025-05-10\" to=\"2025-05-10\"></When>", ""},
      {"<When></When>", ""},
      {"<Countdown at=\"2025-05-10\"></Countdown>", ""},
      {"<when at=\"2025-05-10\">x</when>", "x"},
      {"<When at=\"2025-05-10\">x</Whe>", "x"},
      {"<When at=\"2025-05-10\">x</When> more", "x more"},
      {"<Place>  </Place>", ""},
      {"<Place from=\"x\">Cafe</Place>", "Cafe"},
  };
  for (const auto& c : cases) {
    // An empty rest gives "a\n\nb", a rest of "x" gives "a\n\nx\n\nb".
    const std::string expected = std::string("a\n\n") + c.left + (*c.left ? "\n\n" : "") + "b";
    EXPECT_EQ(read(std::string("a\n") + c.line + "\nb"), (std::vector<NoteBodyBlock>{markdown(expected)})) << c.line;
  }
}

TEST_F(PageNoteBodyTest, MomentsAndCountdownsAreReadInTheReadsZone) {
  const auto blocks = read(
      "<When at=\"2025-05-10T24:00:00Z\">midnight</When>\n"
      "<Countdown to=\"2025-05-10T23:30:00Z\">  </Countdown>\n"
      "<Countdown to=\"2025-05-09\">past</Countdown>\n"
      "<When at=\"2025-05-10T10:00-23:59\">far</When>\n"
      "<When at=\"2025-05-10T10:00+00:99\">odd minutes</When>");
  ASSERT_EQ(blocks.size(), 5u);
  // 24:00:00 is accepted as the end of the day, so it is midnight UTC on 11 May, 02:00 in Berlin.
  EXPECT_EQ(blocks[0], (NoteBodyBlock{.kind = Kind::WHEN,
                                      .moment = NoteBodyMoment{2025, 5, 11, millisOf("2025-05-11T00:00:00Z")},
                                      .label = "midnight"}));
  // 23:30 UTC is 01:30 on 11 May in Berlin, hence day 11 and one day left although the page says
  // the 10th. The blank label is left out.
  EXPECT_EQ(blocks[1], (NoteBodyBlock{.kind = Kind::COUNTDOWN,
                                      .moment = NoteBodyMoment{2025, 5, 11, millisOf("2025-05-10T23:30:00Z")},
                                      .daysLeft = 1}));
  // A plain date has no instant, just a day, and a past day counts negative: 9 May seen from 10
  // May is -1.
  EXPECT_EQ(blocks[2], (NoteBodyBlock{.kind = Kind::COUNTDOWN,
                                      .moment = NoteBodyMoment{2025, 5, 9, std::nullopt},
                                      .daysLeft = -1,
                                      .label = "past"}));
  // A negative offset is added to reach UTC: 10:00 plus 23:59 is 09:59 on the next day.
  EXPECT_EQ(blocks[3].moment, (NoteBodyMoment{2025, 5, 11, millisOf("2025-05-11T09:59:00Z")}));
  // Offset minutes are not held to 59: 99 minutes before 10:00 is 08:21.
  EXPECT_EQ(blocks[4].moment->epochMillis, millisOf("2025-05-10T08:21:00Z"));
  EXPECT_EQ(zoneCalls.load(), 1) << "the zone is asked once per read";
}

TEST(PageTag, ParsesWholeTagLines) {
  EXPECT_EQ(PageTag::parse("<Place address=\"a\"  >  Cafe </Place>  "),
            (PageTag{"Place", {{"address", "a"}}, "Cafe"}));
  // A self-closing tag has no content at all, whereas an empty pair has an empty one; the block
  // rules tell the two apart.
  EXPECT_EQ(PageTag::parse("<Part id=\"p\" />"), (PageTag{"Part", {{"id", "p"}}, std::nullopt}));
  EXPECT_EQ(PageTag::parse("<When at=\"x\"></When>"), (PageTag{"When", {{"at", "x"}}, ""}));
  // In order: leading space, repeated attribute, wrong closing name, a "<" in the content,
  // unquoted value, no tag.
  for (const char* line : {" <Part/>", "<Part id=\"a\" id=\"b\"/>", "<A>x</B>", "<A>x<y</A>", "<A x=y/>", "text"}) {
    EXPECT_EQ(PageTag::parse(line), std::nullopt) << line;
  }
}

}  // namespace
}  // namespace vorla::sharedviewmodel::page_note_body_test
