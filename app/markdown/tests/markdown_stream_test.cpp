/*
 * Checks the stream that parses a reply while it grows, mostly by comparing its completed document
 * with markdownDocument over the same text. Trees are turned into strings by describe, so one
 * string comparison covers structure, content and positions. Other tests read the parser's running
 * byte count before and after, to bound the work done, or set a small parse budget to force cuts.
 * Each update receives the whole text so far, not just the new part.
 */
#include "app/markdown/markdown_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/markdown/neutral_lines.hpp"
#include "platform/markdown/tests/wide_table.hpp"

namespace vorla::app::markdown_stream_test {
namespace {

using platform::MarkdownNode;
using platform::MarkdownNodePtr;

// Every field of a tree, positions included, as text: two trees are equal when these are.
void describe(const MarkdownNode& node, std::string& out) {
  out += platform::markdownNodeKindName(node.kind);
  const auto& r = node.range;
  // A block parsed from the middle of a reply must still carry the line numbers of the whole text;
  // without positions here such a shift would pass.
  out += "@" + std::to_string(r.startLine) + ":" + std::to_string(r.startColumn) + "-" + std::to_string(r.endLine) +
         ":" + std::to_string(r.endColumn);
  if (!node.literal.empty()) out += "'" + node.literal + "'";
  if (!node.destination.empty() || !node.title.empty()) out += "<" + node.destination + "|" + node.title + ">";
  // A fence without an info string still adds "{}", which tells it from an indented code block.
  if (!node.fenceInfo.empty() || node.isFenced) out += "{" + node.fenceInfo + "}";
  if (node.headingLevel) out += "h" + std::to_string(node.headingLevel);
  if (node.kind == platform::MarkdownNodeKind::list) {
    out += node.isOrdered ? "ol" + std::to_string(node.listStart) : "ul";
    // Tight or loose can change late: a blank line between items that arrives after the first
    // items makes the whole list loose.
    out += node.isTight ? "t" : "l";
  }
  // Three states: no task adds nothing, an open task "[ ]" and a done one "[x]".
  if (node.taskChecked) out += *node.taskChecked ? "[x]" : "[ ]";
  for (auto alignment : node.alignments) out += "a" + std::to_string(static_cast<int>(alignment));
  if (node.isHeaderRow) out += "H";
  if (!node.children.empty()) {
    out += "(";
    for (const auto& child : node.children) {
      describe(*child, out);
      out += " ";
    }
    out += ")";
  }
}

std::string describe(const MarkdownNodePtr& node) {
  std::string out;
  describe(*node, out);
  return out;
}

// Texts whose reading depends on what stands before or after: lazy quote lines, a reference used
// before its definition, setext underlines, an unclosed fence, labels running over lines. Stopping
// or cutting at a wrong place changes their tree.
const std::vector<std::string>& fixtures() {
  static const std::vector<std::string> list = {
      "# Title\n\nSome [S1](https://www.example.com/a(b)c) and ~5~ min, ~~gone~~.\nSee www.example.org or call "
      "+1 (555) 123-4567.\n\nMeet at 1 Main St now.\n",
      "- loose one\n\n- loose two\n  more\n\n  second para\n- tight\n\nAfter the list.\n\n1. a\n2. b\n\n3. c\n",
      "> quote line\nlazy continuation\n> more ~x~ y\n\nplain\n> again\nlazy\n\n---\n\ntext\n",
      "Before\n\n````md\n```\nnot [S1](https://a.com/x) closed\n```\n````\n\n~~~\ncode ``` and ~~~~ inside\n~~~\n\n"
      "```\nunclosed fence [S2](https://b.org/y)\n",
      "| a | b |\n|---|:-:|\n| ~c~ | d |\n| e | f |\n\npara\n| x | y |\n|---|---|\n| 1 | 2 |\n\nend\n",
      "Setext heading\n==============\n\nAnother\n-------\n\npara\nline two\n===\n\n***\n",
      "Text with a lone ` backtick\n\nand [S2](https://news.site.org/x) later\n\n- item\n\nmore `code` here\n",
      "One ![an image\n\nover lines](https://x/y.png) after\n\n![alt](u) and [a\nb](c) text\n\n[x\n\ny]\n(https://z.com) "
      "end\n",
      "Use [ref] and [the ref][ref] here.\n\nMiddle paragraph.\n\nAnother one.\n\n[ref]: https://example.com/ref\n\n"
      "Later [ref] too.\n",
      "Line\r\nwith CRLF ~q~\r\n\r\n- item\r\n\r\nend\r\n",
      "Emoji \xF0\x9F\x98\x80 and caf\xC3\xA9 text\n\n\xE6\x97\xA5\xE6\x9C\xAC [S3](https://www.x.jp/p)\n\n"
      "addr 10 Downing Street here\n",
      "    indented code\n\n    more\n\npara <div>\n\n<div>\nhtml\n</div>\n\nlast\n",
      // Math delimiters pair over block boundaries: an open "$$" or "\\[" is no place to cut.
      "Inline \\(a^2\\) here.\n\n$$\nx = 1\n$$\n\nCosts $$ more\n\n- item\n\n# Head $$ and \\[ y\n\n"
      "z \\]\n\n`\\(code\\)` and \\\\(not\\)\n",
  };
  return list;
}

// Joining lets one fixture act on the next: the fence left open in the fourth has no closing line
// after it, so a Markdown parser reads the rest as its code.
std::string everything() {
  std::string all;
  for (const auto& fixture : fixtures()) all += fixture + "\n\n";
  return all;
}

// Feeds `text` in chunks of `size` bytes, completing now and then, and checks each completed
// document against the whole pipeline over the text so far.
void checkStream(const std::string& text, std::size_t size, MarkdownPreparation preparation) {
  MarkdownStream stream(preparation);
  std::size_t updates = 0;
  // The bound lets the last step pass the end once, where the prefix is clamped: 10 bytes in
  // chunks of 7 give prefixes of 7 and 10.
  for (std::size_t end = size; end < text.size() + size; end += size) {
    const std::string prefix = text.substr(0, std::min(end, text.size()));
    stream.update(prefix);
    // Completing in the middle as well as at the end checks that a stream can take further updates
    // after complete().
    if (++updates % 13 == 0 || prefix.size() == text.size()) {
      ASSERT_EQ(describe(stream.complete()), describe(markdownDocument(prefix, preparation)))
          << "chunk " << size << ", preparation " << static_cast<int>(preparation) << ", after " << prefix.size()
          << " bytes of:\n" << text;
    }
  }
}

TEST(MarkdownStreamTest, CompletedDocumentEqualsTheWholePipeline) {
  for (auto preparation : {MarkdownPreparation::chat, MarkdownPreparation::addresses, MarkdownPreparation::plain}) {
    // Steps of one byte also stop inside multi-byte characters and between "\r" and "\n".
    for (std::size_t size : {1, 7, 20, 64}) {
      for (const auto& fixture : fixtures()) checkStream(fixture, size, preparation);
      checkStream(everything(), size, preparation);
    }
  }
}

TEST(MarkdownStreamTest, NewCharactersFollowAsPlainTextUntilTheTailDoubles) {
  MarkdownStream stream(MarkdownPreparation::chat);
  auto first = stream.update("# Head\n\nsome *text*");
  EXPECT_EQ(describe(first), describe(markdownDocument("# Head\n\nsome *text*", MarkdownPreparation::chat)));
  const auto before = platform::markdownBytesParsed();
  auto next = stream.update("# Head\n\nsome *text* and");
  // An unchanged byte count shows that the new characters reached the document without a parse.
  EXPECT_EQ(platform::markdownBytesParsed(), before);
  // Heading, parsed paragraph, and the new characters as a block of their own.
  ASSERT_EQ(next->children.size(), 3u);
  EXPECT_EQ(next->children[2]->plainText(), " and");
  // A text that does not extend the last starts afresh.
  auto other = stream.update("new");
  EXPECT_EQ(describe(other), describe(markdownDocument("new", MarkdownPreparation::chat)));
}

TEST(MarkdownStreamTest, LongReplyHandsTheParserAtMostThreeTimesItsSize) {
  std::string reply;
  for (int i = 0; reply.size() < 100 * 1024; ++i) {
    reply += "## Part " + std::to_string(i) + "\n\nA paragraph with *emphasis*, `code` and [S1](https://www.site" +
             std::to_string(i % 7) + ".com/p) about ~5~ things.\nIt goes on for a second line.\n\n";
    // The periods 5, 7, 11 and 13 share no factor, so the extra blocks meet in changing
    // combinations.
    if (i % 5 == 0) reply += "- one\n- two\n  - nested\n\n";
    if (i % 7 == 0) reply += "```cpp\nint x = " + std::to_string(i) + ";\n```\n\n";
    if (i % 11 == 0) reply += "| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    if (i % 13 == 0) reply += "> quoted\nlazy\n\n";
  }
  MarkdownStream stream(MarkdownPreparation::chat);
  const auto before = platform::markdownBytesParsed();
  // Parsing each prefix anew would hand over about 5,120 prefixes of 50 KB on average, some 260
  // million bytes; the limit below is about 300 KB.
  for (std::size_t end = 20; end < reply.size() + 20; end += 20) stream.update(std::string_view(reply).substr(0, end));
  auto document = stream.complete();
  // Taken before markdownDocument runs below, as that parse would raise the count too.
  const auto handed = platform::markdownBytesParsed() - before;
  EXPECT_LE(handed, 3 * reply.size());
  const std::string streamed = describe(document);
  const std::string whole = describe(markdownDocument(reply, MarkdownPreparation::chat));
  // Finds the first differing character so that a failure prints a window around it and not just
  // two very long strings: a difference at 1000 shows characters 700 to 1199.
  auto differ = std::mismatch(streamed.begin(), streamed.end(), whole.begin(), whole.end());
  const auto at = static_cast<std::size_t>(differ.first - streamed.begin());
  EXPECT_EQ(streamed, whole) << "first difference: " << streamed.substr(at > 300 ? at - 300 : 0, 500) << "\n---\n"
                             << whole.substr(at > 300 ? at - 300 : 0, 500);
}

TEST(MarkdownStreamTest, PathologicalLineOverTheBudgetIsPlainTextNeverParsed) {
  // The text has no line feed, so there is no line start at which it could be cut into smaller
  // pieces.
  std::string text;
  while (text.size() < 300 * 1024) text += "![[]()";
  MarkdownStream stream(MarkdownPreparation::chat);
  const auto before = platform::markdownBytesParsed();
  auto document = stream.update(text);
  stream.complete();
  // Read after complete(), so it proves that neither the update nor the completion parsed the
  // line.
  EXPECT_EQ(platform::markdownBytesParsed(), before);
  ASSERT_EQ(document->children.size(), 1u);
  EXPECT_EQ(document->children[0]->kind, platform::MarkdownNodeKind::paragraph);
  EXPECT_FALSE(document->children[0]->plainText().empty());
}

TEST(MarkdownStreamTest, WideTableStreamedInSmallChunksStaysText) {
  // A 200-column header over one-cell rows: every parse of the growing table would pad each
  // row to 200 cells; over the table budget it stays text from start to end.
  const std::string text = platform::testing_support::wideTable(200, 65534);
  MarkdownStream stream(MarkdownPreparation::chat);
  for (std::size_t end = 20; end < text.size() + 20; end += 20) stream.update(std::string_view(text).substr(0, end));
  const MarkdownNodePtr document = stream.complete();
  for (const auto& block : document->children) EXPECT_NE(block->kind, platform::MarkdownNodeKind::table);
  // The whole pipeline must also keep the table as text, with the same positions.
  EXPECT_EQ(describe(document), describe(markdownDocument(text, MarkdownPreparation::chat)));
}

TEST(MarkdownStreamTest, PiecesOverTheBudgetAreCutAtNeutralLines) {
  // The paragraphs come to 750 bytes, well over 256 together but under 20 each, so cutting between
  // them lets each be parsed. The fence takes 401 bytes and cannot be cut inside without losing
  // its meaning.
  MarkdownStreamOptions options{.parseBudget = 256};
  std::string fence = "```py\n";
  for (int i = 0; i < 40; ++i) fence += "print(" + std::to_string(i) + ")\n";
  fence += "```\n\n";
  std::string paragraphs;
  for (int i = 0; i < 40; ++i) paragraphs += "Paragraph " + std::to_string(i) + " *x*.\n\n";
  const std::string text = paragraphs + fence + "after\n";
  MarkdownStream stream(MarkdownPreparation::plain, options);
  for (std::size_t end = 20; end < text.size() + 20; end += 20) stream.update(std::string_view(text).substr(0, end));
  auto document = stream.complete();
  // Every paragraph parsed, the fence too large for the budget kept as plain code.
  ASSERT_EQ(document->children.size(), 42u);
  EXPECT_EQ(document->children[0]->children[1]->kind, platform::MarkdownNodeKind::emphasis);
  // The fence must still look like a parsed one: its info string is split off and its literal
  // holds the code lines without the fence lines.
  const MarkdownNode& code = *document->children[40];
  EXPECT_EQ(code.kind, platform::MarkdownNodeKind::codeBlock);
  EXPECT_EQ(code.fenceInfo, "py");
  EXPECT_TRUE(code.literal.starts_with("print(0)\nprint(1)\n"));
  EXPECT_TRUE(code.literal.ends_with("print(39)\n"));
  EXPECT_EQ(document->children[41]->plainText(), "after");
}

TEST(MarkdownStreamTest, NeutralLineStartsOfEachPass) {
  // One flag per line start and pass: whether the text can be cut there without changing what that
  // pass does.
  struct Case {
    std::string text;
    std::vector<bool> image, link, address, label;
  };
  // Line starts after each "\n" of each text.
  const Case cases[] = {
      {"a\nb\n", {true}, {true}, {true}, {true}},
      {"```\nx\n```\ny", {false, false, true}, {false, false, true}, {false, false, true}, {false, false, true}},
      {"![a\nb](c)\nd", {false, true}, {false, true}, {false, true}, {true, true}},
      {"[a](b\nc)\nd", {false, true}, {false, true}, {false, true}, {true, true}},
      {"a `b\nc` d\ne", {true, true}, {false, true}, {true, true}, {false, true}},
      {"lone `\nx\ny", {true, true}, {false, false}, {true, true}, {false, false}},
      {"\\[a\\]\n\n(https://x)\ny", {true, true, true}, {false, false, true}, {true, true, true}, {true, true, true}},
      {"~~~\nx\n~~~\ny", {true, true, true}, {false, false, true}, {false, false, true}, {false, false, true}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> starts;
    // A line feed at the very end starts no line: "a\nb\n" has one start, at offset 2.
    for (std::size_t i = 0; i + 1 < c.text.size(); ++i) {
      if (c.text[i] == '\n') starts.push_back(i + 1);
    }
    EXPECT_EQ(imageNeutralLineStarts(c.text, starts), c.image) << c.text;
    EXPECT_EQ(linkNeutralLineStarts(c.text, starts), c.link) << c.text;
    EXPECT_EQ(addressNeutralLineStarts(c.text, starts), c.address) << c.text;
    EXPECT_EQ(sourceLabelNeutralLineStarts(c.text, starts), c.label) << c.text;
  }
}

// A reply that runs ahead of its parses hands the parser more than a piece at once: a block cut
// by a piece's end (a list whose next item is in the next piece) is parsed again with the next.
TEST(MarkdownStreamTest, ABlockAPieceEndCutsIsParsedAgainWithTheNextPiece) {
  const std::string unit =
      "## Part\n\nSome *prose* with a [link](https://example.com/a) and `code`.\n\n- one\n- two with **bold**\n"
      "  - nested\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n> a quote\nlazy\n\n1. first\n\n2. loose\n\n";
  std::string text;
  for (int i = 0; i < 12; ++i) text += unit;
  const std::string whole = describe(markdownDocument(text, MarkdownPreparation::chat));
  // One unit is 177 bytes, so these budgets run from less than one unit to more than two, and the
  // piece ends fall in different blocks each time.
  for (std::size_t budget = 160; budget <= 480; budget += 16) {
    // Even the smaller step of 500 bytes exceeds the largest budget, 480, so a single update can
    // bring more than one piece; the other step delivers the whole text at once.
    for (std::size_t step : {std::size_t{500}, text.size()}) {
      MarkdownStream stream(MarkdownPreparation::chat, MarkdownStreamOptions{.parseBudget = budget});
      for (std::size_t end = step; end < text.size() + step; end += step) {
        stream.update(std::string_view(text).substr(0, std::min(end, text.size())));
      }
      EXPECT_EQ(describe(stream.complete()), whole) << "budget " << budget << ", " << step << " bytes at a time";
    }
  }
}

}  // namespace
}  // namespace vorla::app::markdown_stream_test
