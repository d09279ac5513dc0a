/*
 * Checks the stripping of Markdown marks from note text, and the hand-written line scanners below
 * it. A table pins NoteMarkdown::plainText on chosen inputs. The scanners are compared with
 * regular expressions on many random lines, where the expression's own result is the expected
 * value. A last test feeds both layers long lines that open many marks and close none.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text/regex.hpp"
#include "shared/sharedviewmodel/notes/markdown_scanners.hpp"
#include "shared/sharedviewmodel/notes/note_markdown.hpp"

namespace vorla::sharedviewmodel::note_markdown_test {
namespace {

struct PlainCase {
  std::string markdown;
  std::string plain;
};

TEST(NoteMarkdown, StripsMarksLineByLine) {
  // Several rows pin limits: nine or fewer digits may start a list item but ten do not, four
  // leading spaces stop "---" from being a rule, and underscores inside a word stay. Lines left
  // empty are dropped, so the five-line input gives "a\nb".
  const PlainCase cases[] = {
      {"> ## Title ##", "Title"},
      {"- [x] buy milk", "buy milk"},
      {"12) Call mum", "Call mum"},
      {"1234567890. x", "1234567890. x"},
      {"2 * 3 * 4", "2 * 3 * 4"},
      {"snake_case_names", "snake_case_names"},
      {"--", "--"},
      {"---", ""},
      {" - - -", ""},
      {"   ***  ", ""},
      {"    ---", "---"},
      {"_word_", "word"},
      {"**strong** and __also__ and ~~gone~~", "strong and also and gone"},
      {"*em* text", "em text"},
      {"\\*\\*w\\*\\*", "**w**"},
      {"\\a", "\\a"},
      {"```python", "`python"},
      {"```", "`"},
      {"use `code` here", "use code here"},
      {"[the site](https://example.org) and ![chart](c.png)", "the site and chart"},
      {"[](x)", ""},
      {"-\u00A0item", "-\u00A0item"},
      {"- ", "-"},
      {"\uE02A", "*"},
      {"a\n\n>\n![](x)\nb", "a\nb"},
      {"a\r\nb\rc", "a\nb\nc"},
      {"  \n\t\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NoteMarkdown::plainText(c.markdown), c.plain) << c.markdown;
}

TEST(NoteMarkdown, IllFormedBytesReadAsReplacementCharacters) {
  EXPECT_EQ(NoteMarkdown::plainText("*a\xFF*"), "a\uFFFD");
}

// The scanners against the expressions they stand for, through the same engine settings.
struct ScannedRewrite {
  const char* name;
  // Takes one line and returns it rewritten, or as it was when nothing matches.
  std::string (*scan)(std::string_view);
  const char* expression;
  bool headingLike;
  // Characters drawn as often as the whole alphabet, so that matches are common.
  std::vector<std::string> focus;
};

std::string randomLine(std::mt19937& random, bool headingLike, const std::vector<std::string>& focus) {
  static const std::vector<std::string> alphabet = {
      "*", "_", "~", "`", "[", "]", "(", ")", "!", "#", ">", "-", "\\", " ", "\t", "\f",
      "\u00A0", "\u2028", "\u0085", "a", "\u00E9", "9", "\xFF"};
  std::string line;
  // Draws 1 to 7 hash signs. The expression allows at most 6, so 7 tests the refusal.
  if (headingLike && random() % 2 == 0) line = std::string(1 + random() % 7, '#') + (random() % 4 ? " " : "\t ");
  const std::size_t length = random() % 25;
  for (std::size_t i = 0; i < length; ++i) {
    const bool focused = !focus.empty() && random() % 2 == 0;
    line += focused ? focus[random() % focus.size()] : alphabet[random() % alphabet.size()];
  }
  return line;
}

TEST(MarkdownScanners, GiveExactlyTheExpressionsResults) {
  const ScannedRewrite rewrites[] = {
      {"heading", &markdown_scan::headingText, R"re(^#{1,6}\s+(.*?)(\s+#+)?$)re", true},
      {"links", &markdown_scan::linksAndImages, R"re(!?\[([^\]]*)]\([^)]*\))re", false,
       {"[", "]", "(", ")", "!"}},
      {"asterisk", &markdown_scan::asteriskEmphasis, R"re(\*(\S(?:.*?\S)?)\*)re", false},
      {"underscore", &markdown_scan::underscoreEmphasis,
       R"re((?<![\p{L}\p{N}])_(\S(?:.*?\S)?)_(?![\p{L}\p{N}]))re", false},
  };
  // This class matches no character, so replace returns the line with nothing rewritten, only read
  // by the engine. Comparing against that keeps ill-formed bytes, which the engine replaces, from
  // counting as a rewrite.
  const platform::Regex nothing(R"re([^\s\S])re");  // the line as the engine reads it
  for (const auto& rewrite : rewrites) {
    const platform::Regex expression(rewrite.expression);
    // A fixed seed makes a failing line come up again on the next run.
    std::mt19937 random(20251210);
    int mismatches = 0;
    int rewritten = 0;
    // Stops after five mismatches, so that a broken scanner does not flood the output.
    for (int i = 0; i < 100'000 && mismatches < 5; ++i) {
      const std::string line = randomLine(random, rewrite.headingLike, rewrite.focus);
      const std::string expected = expression.replace(line, "$1");
      const std::string scanned = rewrite.scan(line);
      if (expected != nothing.replace(line, "")) ++rewritten;
      if (scanned != expected) {
        ++mismatches;
        ADD_FAILURE() << rewrite.name << ": \"" << line << "\" gave \"" << scanned << "\", expected \"" << expected
                      << "\"";
      }
    }
    // The lines must exercise the matching paths, not only the misses.
    EXPECT_GT(rewritten, 1000) << rewrite.name;
  }
}

// In the asterisk and underscore lines each later mark follows a space, and a closing mark needs a
// non-space before it, so thousands of openers find no partner.
TEST(MarkdownScanners, LongAdversarialLinesStayFast) {
  // Lines that take the expressions seconds; a scanner reads each once.
  const std::string lines[] = {
      "# " + std::string(20000, ' ') + "x\u2028y",
      [] { std::string s; for (int i = 0; i < 10000; ++i) s += "[a"; return s; }(),
      [] { std::string s; for (int i = 0; i < 10000; ++i) s += "*a "; return s; }(),
      [] { std::string s; for (int i = 0; i < 10000; ++i) s += " _a"; return s; }(),
  };
  for (const auto& line : lines) EXPECT_FALSE(NoteMarkdown::plainText(line).empty());
  // Left unchanged, since the heading's text may not run across the line separator U+2028.
  EXPECT_EQ(markdown_scan::headingText(lines[0]), lines[0]);
  // No bracket is ever closed, so there is no link to rewrite.
  EXPECT_EQ(markdown_scan::linksAndImages(lines[1]), lines[1]);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::note_markdown_test
