/*
 * Checks that text between single waves keeps them as plain text while a double-wave strikethrough
 * stays struck. The end-to-end cases parse a string, rewrite the tree and compare its one-line
 * outline with the expected one. The other tests exercise the pieces directly: a hand-built node,
 * the check of a source position, and the line splitting those positions rely on.
 */
#include "app/markdown/single_wave_strikethroughs.hpp"

#include <gtest/gtest.h>

namespace vorla::app::single_wave_strikethroughs_test {
namespace {

using platform::MarkdownNode;
using platform::MarkdownNodeKind;
using platform::MarkdownNodePtr;

// A literal is quoted but not escaped, and a node with neither literal nor children prints as its
// bare name, as softBreak does.
std::string outline(const MarkdownNode& node) {
  std::string out(platform::markdownNodeKindName(node.kind));
  if (!node.literal.empty()) out += "'" + node.literal + "'";
  if (!node.children.empty()) {
    out += "(";
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      if (i) out += " ";
      out += outline(*node.children[i]);
    }
    out += ")";
  }
  return out;
}

std::string rewritten(const std::string& text) {
  // Lines and tree must come from the same text, since positions in the tree are looked up in
  // those lines.
  SingleWaveStrikethroughs rewrite(sourceLines(text));
  return outline(*rewrite.visit(platform::parseMarkdown(text)));
}

TEST(SingleWaveStrikethroughsTest, SingleWavesReadAsWritten) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"- item ~a~ b", "document(list(item(paragraph(text'item ' text'~' text'a' text'~' text' b'))))"},
      {"> q ~x~ y", "document(blockQuote(paragraph(text'q ' text'~' text'x' text'~' text' y')))"},
      {"| h | i |\n|---|---|\n| ~c~ | d |",
       "document(table(tableRow(tableCell(text'h') tableCell(text'i')) tableRow(tableCell(text'~' text'c' text'~') "
       "tableCell(text'd'))))"},
      {"l\r\nz ~q~", "document(paragraph(text'l' softBreak text'z ' text'~' text'q' text'~'))"},
      {"~~dbl~~", "document(paragraph(strikethrough(text'dbl')))"},
      {"~**b**~", "document(paragraph(text'~' strong(text'b') text'~'))"},
      {"~5~ or ~10~ min", "document(paragraph(text'~' text'5' text'~' text' or ' text'~' text'10' text'~' text' min'))"},
  };
  for (const Case& c : cases) EXPECT_EQ(rewritten(c.input), c.expected) << c.input;
}

TEST(SingleWaveStrikethroughsTest, UnknownRangeStaysStruck) {
  MarkdownNode strike;
  strike.kind = MarkdownNodeKind::strikethrough;
  MarkdownNodePtr node = MarkdownNode::withChildren(strike, {MarkdownNode::textNode("x")});
  // The hand-built node was given no source position, so the strike stays although the line reads
  // ~x~.
  MarkdownNodePtr document = platform::documentOf({node});
  SingleWaveStrikethroughs rewrite({"~x~"});
  EXPECT_EQ(outline(*rewrite.visit(document)), "document(strikethrough(text'x'))");
}

TEST(SingleWaveStrikethroughsTest, OpeningTest) {
  const std::vector<std::string> lines{"a ~b~", "~~c~~", ""};
  using R = platform::MarkdownSourceRange;
  EXPECT_TRUE(SingleWaveStrikethroughs::isSingleWaveOpening(R{1, 3, 1, 5}, lines));
  // Positions count from 1. Rejected in turn: an unset range, a letter, either wave of a double,
  // an empty line, a line past the last, a column past the line's end.
  for (R no : {R{}, R{1, 1, 0, 0}, R{2, 1, 0, 0}, R{2, 2, 0, 0}, R{3, 1, 0, 0}, R{4, 1, 0, 0}, R{1, 6, 0, 0}}) {
    EXPECT_FALSE(SingleWaveStrikethroughs::isSingleWaveOpening(no, lines)) << no.startLine << ":" << no.startColumn;
  }
}

TEST(SingleWaveStrikethroughsTest, SourceLines) {
  EXPECT_EQ(sourceLines("a\r\nb\rc\n"), (std::vector<std::string>{"a", "b", "c", ""}));
  EXPECT_EQ(sourceLines(""), (std::vector<std::string>{""}));
  // LF, lone CR and CRLF are one break each, so three breaks give four empty lines.
  EXPECT_EQ(sourceLines("\n\r\r\n"), (std::vector<std::string>{"", "", "", ""}));
}

}  // namespace
}  // namespace vorla::app::single_wave_strikethroughs_test
