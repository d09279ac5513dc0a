/*
 * Parses small notice documents and compares the rows with the expected kinds, texts and ids. A
 * document is a title and introductions, then sections opened by a rule of 80 "="; inside a
 * section a rule of 80 "-" divides the library names from the licence text. Ids run on from 0 over
 * the whole document, so the expected lists are built with numbered, and a row too many or too few
 * shifts the ids after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/model/presentation/third_party_notices.hpp"

namespace vorla::model::third_party_notices_test {
namespace {

using Kind = ThirdPartyNoticeRowKind;
using Rows = std::vector<ThirdPartyNoticeRow>;

const std::string kMajor(80, '=');
const std::string kMinor(80, '-');

Rows rows(const std::string& text) { return ThirdPartyNotices::shared().rows(text); }

// Rows with consecutive ids from 0.
Rows numbered(std::vector<std::pair<Kind, std::string>> entries) {
  Rows out;
  // The id is the size before the row is added, so the first row gets 0. The entries are taken by
  // value, which lets their texts be moved out.
  for (auto& [kind, text] : entries) out.push_back({static_cast<std::int32_t>(out.size()), kind, std::move(text)});
  return out;
}

TEST(ThirdPartyNoticesTest, HeadAndSections) {
  // Wrapped lines of one block are joined with a blank, and a line of blanks and tabs separates
  // blocks like an empty one. A bullet is removed only at the very start of a line: the indented
  // "beta" is trimmed but keeps its bullet. The last section has no "-" rule and therefore no
  // licence rows.
  const std::string text = "\n\n  Notices  \nThis app uses\nthese libraries.\n\n \t \nThanks.\n" + kMajor +
                           "\nLibraries A\n\u2022 alpha\n  \u2022 beta\ngamma \n\n" + kMinor +
                           "\nPermission is granted\nto use it.\n\n\n  1. first\n  2. second\n" + kMajor +
                           "\nNo licence\n\u2022 delta";
  EXPECT_EQ(rows(text), numbered({{Kind::TITLE, "Notices"},
                                  {Kind::INTRO, "This app uses these libraries."},
                                  {Kind::INTRO, "Thanks."},
                                  {Kind::SECTION_TITLE, "Libraries A"},
                                  {Kind::LIBRARY, "alpha"},
                                  {Kind::LIBRARY, "\u2022 beta"},
                                  {Kind::LIBRARY, "gamma"},
                                  {Kind::PARAGRAPH, "Permission is granted to use it."},
                                  {Kind::PREFORMATTED, "1. first\n2. second"},
                                  {Kind::SECTION_TITLE, "No licence"},
                                  {Kind::LIBRARY, "delta"}}));
  // CR LF line ends read as LF.
  std::string crlf;
  // Puts a CR before each LF, so both texts differ in nothing but their line ends.
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(rows(crlf), rows(text));
}

TEST(ThirdPartyNoticesTest, EdgesOfTheFormat) {
  EXPECT_EQ(rows(""), Rows{});
  EXPECT_EQ(rows(" \n\t"), Rows{});
  EXPECT_EQ(rows("Title"), numbered({{Kind::TITLE, "Title"}}));
  // 79 or 81 "=", or a rule on the first line, start no section.
  for (const std::string& rule : {std::string(79, '='), std::string(81, '=')}) {
    // The near-rule stays ordinary introduction text. Its line break survives because a block
    // containing a row of "=" is not joined into one line.
    EXPECT_EQ(rows("T\n" + rule + "\nS"), numbered({{Kind::TITLE, "T"}, {Kind::INTRO, rule + "\nS"}}));
  }
  EXPECT_EQ(rows(kMajor + "\nS").front().kind, Kind::TITLE);
  // A blank line right after the rule: no section title, the title line is a library.
  EXPECT_EQ(rows("T\n" + kMajor + "\n\nName\n"), numbered({{Kind::TITLE, "T"}, {Kind::LIBRARY, "Name"}}));
  // Blank titles and library lines use no id.
  EXPECT_EQ(rows("T\n" + kMajor + "\n \n\n\u2022 \nlib"), numbered({{Kind::TITLE, "T"}, {Kind::LIBRARY, "lib"}}));
}

TEST(ThirdPartyNoticesTest, BlocksBecomeParagraphsOrPreformatted) {
  // Wraps the licence in the smallest document that can hold it. Title and section title take ids
  // 0 and 1, so the licence rows begin at index 2.
  auto body = [](const std::string& licence) { return rows("T\n" + kMajor + "\nS\n" + kMinor + "\n" + licence); };
  // A block keeps its lines when a list marker stands on a line after the first; a marker on the
  // first line alone does not count, and neither does "12345.". Deep indentation or a row of "="
  // also keeps them. Only the indentation shared by all lines is removed: 4 and 6 blanks become 0
  // and 2, while " ===" keeps its blank because "after" has none.
  const std::pair<std::string, Rows> cases[] = {
      {"wrapped\nlicence\ntext", numbered({{Kind::PARAGRAPH, "wrapped licence text"}})},
      {"- only the first line\nis a marker", numbered({{Kind::PARAGRAPH, "- only the first line is a marker"}})},
      {"  Terms:\n  - one\n  * two", numbered({{Kind::PREFORMATTED, "Terms:\n- one\n* two"}})},
      {"Terms:\n(iv) four", numbered({{Kind::PREFORMATTED, "Terms:\n(iv) four"}})},
      {"Terms:\n\u2022 item", numbered({{Kind::PREFORMATTED, "Terms:\n\u2022 item"}})},
      {"Terms:\n12345. long", numbered({{Kind::PARAGRAPH, "Terms: 12345. long"}})},
      {"    code\n      deeper", numbered({{Kind::PREFORMATTED, "code\n  deeper"}})},
      {" === \nafter", numbered({{Kind::PREFORMATTED, " ===\nafter"}})},
      {"a\n\n\n\t\nb", numbered({{Kind::PARAGRAPH, "a"}, {Kind::PARAGRAPH, "b"}})},
  };
  for (const auto& [licence, expected] : cases) {
    SCOPED_TRACE(licence);
    Rows got = body(licence);
    // Stops the test here if the two leading rows are missing, as begin() + 2 would then point
    // past the end.
    ASSERT_GE(got.size(), 2u);
    Rows tail(got.begin() + 2, got.end());
    // Moves the ids back to start at 0 like those from numbered, which also proves that they
    // continue without a gap after the titles.
    for (auto& row : tail) row.id -= 2;
    EXPECT_EQ(tail, expected);
  }
  // Introductions stay INTRO even when they would be preformatted.
  EXPECT_EQ(rows("T\nIntro:\n- a\n- b"), numbered({{Kind::TITLE, "T"}, {Kind::INTRO, "Intro:\n- a\n- b"}}));
}

// The kind is printed by its name, not its number.
TEST(ThirdPartyNoticesTest, TextForm) {
  EXPECT_EQ(platform::toText(ThirdPartyNoticeRow{3, Kind::LIBRARY, "zlib"}),
            "ThirdPartyNoticeRow(id=3, kind=LIBRARY, text=zlib)");
}

}  // namespace
}  // namespace vorla::model::third_party_notices_test
