/*
 * Pins the exact text that stripping images, linking bare addresses and phone numbers, and doing
 * both at once give for small inputs. Most cases are rows of input and expected output run through
 * one call, and many rows expect their input back unchanged, since leaving code, finished links
 * and near misses alone matters as much as rewriting. The last test sends one ill-formed text
 * through all three calls. Rows share no state, so they can be added or reordered freely.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "shared/model/presentation/markdown_text.hpp"

namespace vorla::model::markdown_text_test {
namespace {

using Case = std::pair<const char*, const char*>;

TEST(LinkifyMarkdownTest, Addresses) {
  const Case cases[] = {
      {"", ""},
      {"nothing to link here", "nothing to link here"},
      {"see www.a.com.", "see <https://www.a.com>."},
      {"see https://a.b/c, then", "see <https://a.b/c>, then"},
      {"(https://a.b/c)", "(<https://a.b/c>)"},
      {"https://en.wikipedia.org/wiki/Pi_(letter)", "<https://en.wikipedia.org/wiki/Pi_(letter)>"},
      {"[https://a.b/c]", "[<https://a.b/c>]"},
      {"HTTPS://A.B/C!", "<HTTPS://A.B/C>!"},
      {"WWW.a.com", "<https://WWW.a.com>"},
      {"www.", "www."},
      {"www.?", "www.?"},
      {"https:///path", "https:///path"},
      {"xhttps://a.b", "xhttps://a.b"},
      {"\u00e9https://a.b", "\u00e9https://a.b"},
      {"mail@www.a.com", "mail@www.a.com"},
      {"a https://a.b/c).", "a <https://a.b/c>)."},
      // Already links, code or angle spans.
      {"`https://a.b`", "`https://a.b`"},
      {"``x `https://a.b` y``", "``x `https://a.b` y``"},
      {"```\nhttps://a.b\n```", "```\nhttps://a.b\n```"},
      {"~~~\nhttps://a.b\n~~~ and https://c.d", "~~~\nhttps://a.b\n~~~ and <https://c.d>"},
      {"[site](https://a.b)", "[site](https://a.b)"},
      {"<https://a.b>", "<https://a.b>"},
      {"open `code and https://a.b", "open `code and https://a.b"},
      {"```\nnever closed https://a.b", "```\nnever closed https://a.b"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so the trace is what tells which row failed.
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(linkifyMarkdown(input), expected);
  }
}

// A number needs 7 to 15 digits: "+1 23 456" has 6 and "+12 3456 7890 1234 5678" has 18, so both
// stay plain. A letter or digit touching either end also rules it out, as in "1415-555-2671".
TEST(LinkifyMarkdownTest, PhoneNumbers) {
  const Case cases[] = {
      {"call +1 415 555 2671 now", "call [+1 415 555 2671](tel:+14155552671) now"},
      {"(415) 555-2671", "[(415) 555-2671](tel:4155552671)"},
      {"415.555.2671", "[415.555.2671](tel:4155552671)"},
      {"+1 23 456", "+1 23 456"},
      {"+1 (415) 555-2671", "[+1 (415) 555-2671](tel:+14155552671)"},
      {"x415-555-2671", "x415-555-2671"},
      {"415-555-2671x", "415-555-2671x"},
      {"1415-555-2671", "1415-555-2671"},
      {"`415-555-2671`", "`415-555-2671`"},
      {"https://a.b/415-555-2671", "<https://a.b/415-555-2671>"},
      {"[415-555-2671](tel:4155552671)", "[415-555-2671](tel:4155552671)"},
      {"+12 3456 7890 1234 5678", "+12 3456 7890 1234 5678"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(linkifyMarkdown(input), expected);
  }
}

// Unescaping yields a link only when "](" ends up adjacent. In the second row the blank stays
// between them, so the address gets its own angle brackets.
TEST(LinkifyMarkdownTest, EscapedLinks) {
  const Case cases[] = {
      {"\\[Docs\\]\\(https://a.b/c\\)", "[Docs](https://a.b/c)"},
      {"\\[Docs\\] \\(https://a.b\\)", "[Docs] (<https://a.b>)"},
      {"\\[Docs\\]\\(ftp://a.b\\)", "\\[Docs\\]\\(ftp://a.b\\)"},
      {"`\\[Docs\\]\\(https://a.b\\)`", "`\\[Docs\\]\\(https://a.b\\)`"},
      {"\\[Mail\\]\\(mailto:me@a.b\\)", "[Mail](mailto:me@a.b)"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(linkifyMarkdown(input), expected);
  }
}

// An image with blank alt text takes one following space or tab with it, but only after text that
// already ends in one: "a ![](u) b" gives "a b", while "![](u) start" keeps its blank.
TEST(StripMarkdownImagesTest, Table) {
  const Case cases[] = {
      {"", ""},
      {"no images", "no images"},
      {"a ![](u) b", "a b"},
      {"a ![ \t](u)\tb", "a b"},
      {"see ![ alt ](u) here", "see alt here"},
      {"![alt ](u)", "alt"},
      {"![](u) start", " start"},
      {"end ![](u)\nnext", "end \nnext"},
      {"![a](1)![b](2) ![](3)", "ab "},
      {"![a](b)c)", "ac)"},
      {"[link](u)", "[link](u)"},
      {"```\n![a](u)\n```", "```\n![a](u)\n```"},
      {"![x](u) ```![a](u)``` ![y](u)", "x ```![a](u)``` y"},
      {"![x](u) ```![a](u)", "x ```![a](u)"},
      {"``````", "``````"},
      {"![\u00e9t\u00e9](u) \U0001F600", "\u00e9t\u00e9 \U0001F600"},
      {"![a\nb](my \"pic\"\n)", "a\nb"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(stripMarkdownImages(input), expected);
  }
}

TEST(MarkdownTextTest, IllFormedBytesAreReplacedNotFatal) {
  // The blank after \xFF also ends the escape; digits directly behind it would be read as part of
  // it.
  const std::string text = "a \xF0\x9F ![x](u) \xC3 https://a.b/\xFF 415-555-2671";
  const std::string stripped = stripMarkdownImages(text);
  EXPECT_EQ(stripped, "a \uFFFD x \uFFFD https://a.b/\uFFFD 415-555-2671");
  EXPECT_EQ(linkifyMarkdown(stripped), "a \uFFFD x \uFFFD <https://a.b/\uFFFD> [415-555-2671](tel:4155552671)");
  EXPECT_EQ(linkifyMarkdown(text), "a \uFFFD ![x](u) \uFFFD <https://a.b/\uFFFD> [415-555-2671](tel:4155552671)");
  EXPECT_EQ(stripImagesAndLinkifyMarkdown(text),
            "a \uFFFD x \uFFFD <https://a.b/\uFFFD> [415-555-2671](tel:4155552671)");
}

}  // namespace
}  // namespace vorla::model::markdown_text_test
