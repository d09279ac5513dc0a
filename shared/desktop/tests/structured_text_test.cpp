/*
 * Pins how Markdown, HTML, JSON, delimited tables and plain lines are cut into evidence units,
 * each with a locator to cite and the text it covers. Cases call one splitter directly, or
 * structuredTextUnits where the choice by format matters: HTML becomes Markdown-like text cut at
 * headings, JSON is re-indented and cut by lines. Two cases compute what they expect, headings
 * from a regular expression and shortened table units from full-length ones put through the same
 * budget. Very large inputs expose work or output that outgrows the input.
 */
#include "shared/desktop/structured_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/text/regex.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/desktop/evidence_budget.hpp"

namespace vorla::desktop::structured_text_test {
namespace {

using model::DocumentEvidenceUnit;
using model::DocumentFormat;

std::vector<std::string> locators(const std::vector<DocumentEvidenceUnit>& units) {
  std::vector<std::string> out;
  for (const auto& unit : units) out.push_back(unit.locator);
  return out;
}

TEST(MarkdownSections, HeadingsOpenSections) {
  // Text before the first heading gets a unit without a title, and a heading line stays in its own
  // section's text. Levels do not nest: "## Details" ends "Setup" just as a single hash would.
  auto units = markdownSectionUnits("Intro line\n# Setup\nInstall it\n## Details");
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].locator, "Opening section");
  EXPECT_EQ(units[0].sectionTitle, std::nullopt);
  EXPECT_EQ(units[0].embeddedText, "Intro line");
  EXPECT_EQ(units[1].locator, "Section \u201CSetup\u201D");
  EXPECT_EQ(units[1].sectionTitle, "Setup");
  EXPECT_EQ(units[1].embeddedText, "# Setup\nInstall it");
  EXPECT_EQ(units[2].locator, "Section \u201CDetails\u201D");
  EXPECT_EQ(units[2].embeddedText, "## Details");
}

TEST(MarkdownSections, WhatCountsAsAHeading) {
  // "# " alone is no heading; "#" and two spaces is one with an empty title.
  EXPECT_THAT(locators(markdownSectionUnits("text\n# ")), ::testing::ElementsAre("Opening section"));
  // A heading needs white space and then at least one more character. Here the first space
  // separates and the second is the title, which trims to nothing; "# " has no character left for
  // a title.
  auto empty = markdownSectionUnits("text\n#  ");
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[1].locator, "Section \u201C\u201D");
  EXPECT_EQ(empty[1].sectionTitle, std::optional<std::string>(""));
  EXPECT_THAT(locators(markdownSectionUnits("####### seven\n#letter")), ::testing::ElementsAre("Opening section"));
  // Blank lines ahead of the first heading make no opening section, and a code fence does not hide
  // the heading inside it.
  EXPECT_THAT(locators(markdownSectionUnits("\n\n# A  \t\n```\n# B\n```")),
              ::testing::ElementsAre("Section \u201C" "A" "\u201D", "Section \u201C" "B" "\u201D"));
  // A very long run of white space inside a heading is read in one pass.
  std::string longHeading = "# a" + std::string(1000000, ' ') + "b";
  auto units = markdownSectionUnits(longHeading);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].sectionTitle, "a" + std::string(1000000, ' ') + "b");
}

TEST(MarkdownSections, HeadingTestAgreesWithItsPattern) {
  const platform::Regex heading(R"(^#{1,6}\s+(.+?)\s*$)");
  for (std::string line : {"# a", "###### six", "####### seven", "#a", "# ", "#  ", "#\t\t", "#\v\v", "#\v ",
                           "# \v", "# a\vb", "# a\v", "# a\fb ", "#  a  b \t", "# \u2028x", "# x\u00A0",
                           "## \u3000title\u3000", "# a\u0085", " # a", "#\t#"}) {
    auto match = heading.find(line);
    // The leading "x" line fills an opening section, so two units mean the line was taken as a
    // heading and one unit means it was not.
    auto units = markdownSectionUnits("x\n" + line);
    bool isHeading = units.size() == 2;
    EXPECT_EQ(isHeading, match.has_value()) << line;
    if (match && isHeading) EXPECT_EQ(units[1].sectionTitle, platform::trim(match->groups[1]->value)) << line;
  }
}

TEST(MarkdownSections, LongSectionsComeInParts) {
  // The heading is 3 + 96 = 99 characters, like the 90 lines after it, so each takes 100 with its
  // line break. The 91 lines are expected as parts of 40, 40 and 11.
  std::string text = "# T" + std::string(96, 'x');
  for (int i = 1; i < 91; ++i) text += "\n" + std::string(99, 'y');
  auto units = markdownSectionUnits(text);
  ASSERT_THAT(locators(units), ::testing::ElementsAre("Section \u201CT" + std::string(96, 'x') + "\u201D, part 1",
                                                      "Section \u201CT" + std::string(96, 'x') + "\u201D, part 2",
                                                      "Section \u201CT" + std::string(96, 'x') + "\u201D, part 3"));
  EXPECT_EQ(platform::utf16Length(units[0].embeddedText), 40u * 100 - 1);
  EXPECT_EQ(platform::utf16Length(units[2].embeddedText), 11u * 100 - 1);
}

TEST(LineUnits, NumbersCountEveryLine) {
  // The final line break opens a fourth, empty line, which the locator counts although the text is
  // trimmed to end at the second "word".
  auto units = lineUnits("word\n\nword\n");
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].locator, "Lines 1\u20134");
  EXPECT_EQ(units[0].embeddedText, "word\n\nword");
  EXPECT_THAT(locators(lineUnits("word")), ::testing::ElementsAre("Line 1"));
  EXPECT_TRUE(lineUnits("  \n ").empty());
  // A chunk of blank lines gives no unit but still counts.
  std::string blanks;
  for (int i = 0; i < 40; ++i) blanks += std::string(99, ' ') + "\n";
  EXPECT_THAT(locators(lineUnits(blanks + "tail")), ::testing::ElementsAre("Line 41"));
  EXPECT_EQ(lineUnits(std::string(10000, 'z'))[0].embeddedText.size(), 10000u);
}

TEST(HtmlToStructuredText, PageBecomesMarkdownLikeText) {
  std::string page =
      "<html><head><style>p { color: red; }</style></head><body><h1 class=\"t\">Report</h1>"
      "<p>Fish &amp; chips</p><ul><li>One</li><li>Two</li></ul></body></html>";
  EXPECT_EQ(htmlToStructuredText(page), "# Report\nFish & chips\n\n- One\n- Two");
  auto units = structuredTextUnits("r.html", page, DocumentFormat::HTML, false);
  EXPECT_THAT(locators(units), ::testing::ElementsAre("Section \u201CReport\u201D"));
  EXPECT_EQ(htmlToStructuredText("<table><tr><th>Name</th><th>Age</th></tr><tr><td>Ann</td><td>34</td></tr></table>"),
            "| Name | Age\n| Ann | 34");
  // Entities are decoded after tags are removed, so the bracketed b they spell is kept as text.
  // The escaped ampersand becomes an ampersand first and then completes a less-than entity, which
  // is decoded too.
  EXPECT_EQ(htmlToStructuredText("a &amp;lt;b&gt; <!-- gone --> c"), "a <b> c");
  // Openers without a closer stay text and are not rescanned.
  std::string openers;
  // Searching to the end from each of the 100,000 openers would read about 15 billion characters
  // in all.
  for (int i = 0; i < 100000; ++i) openers += "<li";
  EXPECT_EQ(htmlToStructuredText(openers), openers);
  EXPECT_EQ(htmlToStructuredText("x <!-- y"), "x <!-- y");
}

TEST(DecodeHtmlEntities, NumericReferences) {
  // 65 gives A, while 128512, which does not fit one UTF-16 unit, the hexadecimal form and a
  // number beyond 32 bits stay as written.
  EXPECT_EQ(decodeHtmlEntities("&#65;&#128512;&#x41;&#99999999999;"), "A&#128512;&#x41;&#99999999999;");
  // 55357 is 0xD83D, half of a surrogate pair and no character by itself, so the replacement
  // character takes its place.
  EXPECT_EQ(decodeHtmlEntities("&#55357;"), "\uFFFD");
  EXPECT_EQ(decodeHtmlEntities("&nbsp;&quot;&#39;&#;&#12"), " \"'&#;&#12");
}

TEST(PrettyJson, ReindentsOrLeavesAsIs) {
  EXPECT_EQ(prettyJson(R"({"b":1,"a":[1]})"), "{\n    \"b\": 1,\n    \"a\": [\n        1\n    ]\n}");
  for (std::string bad : {std::string(R"({"a":1,})"), std::string(R"({"a":1,"a":2})"),
                          std::string(100000, '[') + std::string(100000, ']')}) {
    EXPECT_EQ(prettyJson(bad), bad);
  }
  // Deep nesting within the bound, repeated: re-indented it would be a thousand times longer.
  std::string nested = "[" + std::string(500, '[') + std::string(500, ']');
  for (int i = 0; i < 99; ++i) nested += "," + std::string(500, '[') + std::string(500, ']');
  nested += "]";
  EXPECT_EQ(prettyJson(nested), nested);
  std::string small = std::string(20, '[') + "1" + std::string(20, ']');
  EXPECT_NE(prettyJson(small).find("\n" + std::string(80, ' ') + "1\n"), std::string::npos);
  // The locator counts the six lines of the re-indented text, not the single source line.
  EXPECT_THAT(locators(structuredTextUnits("d.json", R"({"b":1,"a":[1]})", DocumentFormat::JSON, false)),
              ::testing::ElementsAre("Lines 1\u20136"));
}

TEST(DelimitedRows, HeaderOnlyAndGroups) {
  auto header = delimitedRowUnits("t.csv", "name,age,city");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].locator, "Row 1");
  EXPECT_EQ(header[0].embeddedText, "Columns: name | age | city");
  EXPECT_EQ(header[0].documentStructure, "");

  // The header is row 1, so data starts at row 2. Bo's empty note is still listed, and a fourth
  // value under three names is labelled by its position.
  auto rows = delimitedRowUnits("t.csv", "name,note,city\n\"Ann\",\"a, b \"\"q\"\"\",Oslo\nBo,,Rome,extra");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].locator, "Rows 2\u20133");
  EXPECT_EQ(rows[0].embeddedText,
            "Columns: name | note | city\n"
            "Row 2: name = Ann | note = a, b \"q\" | city = Oslo\n"
            "Row 3: name = Bo | note =  | city = Rome | Column 4 = extra");
  EXPECT_EQ(rows[0].documentStructure, rows[0].embeddedText);

  // The blank line takes no number: v0 is row 2 and v19 is row 21, which fills a group of 20, and
  // v20 is left alone in row 22.
  std::string many = "h\n\n";
  for (int i = 0; i < 21; ++i) many += "v" + std::to_string(i) + "\n";
  EXPECT_THAT(locators(delimitedRowUnits("t.csv", many)), ::testing::ElementsAre("Rows 2\u201321", "Row 22"));
  auto tsv = delimitedRowUnits("DATA.TSV", "a\t,b\n1,2\t3");
  EXPECT_EQ(tsv[0].embeddedText, "Columns: a | ,b\nRow 2: a = 1,2 | ,b = 3");
  EXPECT_EQ(delimitedRowUnits("x.tsv.csv", "a\tb\n1\t2")[0].embeddedText, "Columns: a\tb\nRow 2: a\tb = 1\t2");
  // An empty column name is replaced by its position in the rows but stays empty in the column
  // list. Trimming removes the space after the final equals sign.
  EXPECT_EQ(delimitedRowUnits("t.csv", ",b\n1,")[0].embeddedText, "Columns:  | b\nRow 2: Column 1 = 1 | b =");
  EXPECT_TRUE(delimitedRowUnits("t.csv", " \n\n").empty());
}

TEST(DelimitedRows, LongHeaderOverManyRowsIsBoundedAndBudgetsAlike) {
  // One column whose name is long: every row repeats it. The units budget as the whole texts.
  struct Case {
    std::size_t nameLength;
    int rows;
  };
  for (const auto& c : {Case{30000, 41}, Case{3000, 400}}) {
    // The accented letter takes two bytes in UTF-8 but one UTF-16 unit, so a name of 30,000 units
    // has 30,002 bytes and mixing up the two measures can show.
    const std::string name = "\u00E9" + std::string(c.nameLength - 2, 'n') + "\u00E9";
    std::string table = name;
    for (int row = 0; row < c.rows; ++row) table += "\nv" + std::to_string(row);
    auto units = delimitedRowUnits("t.csv", table);
    const int groups = (c.rows + 19) / 20;
    ASSERT_EQ(units.size(), static_cast<std::size_t>(groups));
    std::vector<DocumentEvidenceUnit> whole;
    for (int group = 0; group < groups; ++group) {
      std::string text = "Columns: " + name;
      for (int row = group * 20; row < std::min(c.rows, group * 20 + 20); ++row) {
        text += "\nRow " + std::to_string(row + 2) + ": " + name + " = v" + std::to_string(row);
      }
      // Copying the unit keeps its locator and other fields, so the two lists can differ in their
      // texts only.
      DocumentEvidenceUnit unit = units[static_cast<std::size_t>(group)];
      unit.embeddedText = text;
      unit.documentStructure = text;
      whole.push_back(unit);
    }
    // Shows that the text really was shortened; otherwise the equality below would compare like
    // with like.
    EXPECT_LT(units[0].embeddedText.size(), whole[0].embeddedText.size());
    EXPECT_EQ(applyEvidenceBudget(units), applyEvidenceBudget(whole)) << c.nameLength;
  }

  // Thousands of rows under a long header stay near the size of the table.
  std::string wide = std::string(50000, 'h');
  for (int row = 0; row < 2000; ++row) wide += "\nx";
  std::size_t total = 0;
  for (const auto& unit : delimitedRowUnits("t.csv", wide)) total += unit.embeddedText.size();
  EXPECT_LT(total, 1000000u);
}

TEST(StructuredTextUnits, WholeTableUnderTheCompletePolicy) {
  // With the last argument true the table is not turned into rows: its text stays as read, final
  // line break included, and is cited by lines.
  auto units = structuredTextUnits("t.csv", "a,b\n1,2\n3,4\n", DocumentFormat::DELIMITED_TEXT, true);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].locator, "Lines 1\u20134");
  EXPECT_EQ(units[0].embeddedText, "a,b\n1,2\n3,4\n");
  EXPECT_TRUE(structuredTextUnits("x.pdf", "text", DocumentFormat::PDF, false).empty());
}

}  // namespace
}  // namespace vorla::desktop::structured_text_test
