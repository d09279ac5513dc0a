#include "platform/markdown/markdown_document.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/markdown/latex_math.hpp"
#include "platform/markdown/tests/wide_table.hpp"

namespace platform::markdown_document_test {
namespace {

using Kind = MarkdownNodeKind;

// A compact outline of a tree: kind names, literals in quotes, children in parentheses.
std::string outline(const MarkdownNode& node) {
  std::string out(markdownNodeKindName(node.kind));
  if (!node.literal.empty()) out += "'" + node.literal + "'";
  if (!node.destination.empty()) out += "<" + node.destination + ">";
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

TEST(MarkdownDocumentTest, ParsesTheDialectIntoOurNodes) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"# Title\n\nSome *it* and **bold** ~~gone~~ `c`",
       "document(heading(text'Title') paragraph(text'Some ' emphasis(text'it') text' and ' strong(text'bold') "
       "text' ' strikethrough(text'gone') text' ' code'c'))"},
      {"- a\n- [x] b\n", "document(list(item(paragraph(text'a')) item(paragraph(text'b'))))"},
      {"| a | b |\n|:-|-:|\n| ~c~ | d |\n",
       "document(table(tableRow(tableCell(text'a') tableCell(text'b')) tableRow(tableCell(strikethrough(text'c')) "
       "tableCell(text'd'))))"},
      {"```swift\nlet x\n```\n", "document(codeBlock'let x\n')"},
      {"<div>hi</div>\n\na <b>x</b>", "document(paragraph(text'<div>hi</div>') paragraph(text'a ' text'<b>' text'x' text'</b>'))"},
      {"![alt *t*](https://x/y.png) [l](https://z)", "document(paragraph(text'alt t' text' ' link<https://z>(text'l')))"},
      {"www.example.com", "document(paragraph(text'www.example.com'))"},  // no autolinks
      {"", "document"},
  };
  for (const Case& c : cases) EXPECT_EQ(outline(*parseMarkdown(c.input)), c.expected) << c.input;
}

TEST(MarkdownMathTest, DelimitersOutsideCodeBecomeMathHoldingTheirSource) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"a \\(x^2\\) b", "document(paragraph(text'a ' math'x^2' text' b'))"},
      {"$$\nx = 1\n$$", "document(mathBlock'x = 1')"},
      {"\\[ \\frac{a}{b} \\]", "document(mathBlock'\\frac{a}{b}')"},
      {"where $$x*y*z$$ is", "document(paragraph(text'where ' math'x*y*z' text' is'))"},
      {"- \\(a\\)\n", "document(list(item(paragraph(math'a'))))"},
      {"\\\\\\(odd\\)", "document(paragraph(text'\\' math'odd'))"},
  };
  for (const Case& c : cases) EXPECT_EQ(outline(*parseMarkdown(c.input)), c.expected) << c.input;
  const MarkdownNodePtr display = parseMarkdown("\\[ y \\]");
  EXPECT_TRUE(display->children.front()->isDisplayMath);
  // The same length in and out: positions are those of the text as written.
  const MarkdownNodePtr inline_ = parseMarkdown("x\n\nab \\(c\\) *d*");
  const MarkdownNodePtr plain = parseMarkdown("x\n\nab \\(c\\) *d*", {.latexMath = false});
  EXPECT_EQ(inline_->children[1]->range, plain->children[1]->range);
  EXPECT_EQ(inline_->children[1]->children.back()->range, plain->children[1]->children.back()->range);
}

TEST(MarkdownMathTest, WhatIsNoMathReadsAsWithoutTheRules) {
  const std::string inputs[] = {
      "`\\(code\\)` and ```\n$$x$$\n```\n",  // inside code
      "\\\\(even\\)",                          // an escaped backslash before "("
      "$$ a\n\nb $$",                              // a blank line inside
      "\\(a `b` c\\)",                           // a backtick inside
      "Costs $$ only",                             // never closed
      "$$$$ and \\( \\)",                          // empty
      "\\(x\\]",                                   // another kind's closer
      "~~~\n\\(x\\)\n~~~\n",
  };
  for (const std::string& input : inputs) {
    EXPECT_EQ(outline(*parseMarkdown(input)), outline(*parseMarkdown(input, {.latexMath = false}))) << input;
  }
}

TEST(MarkdownMathTest, LineStartsInsideAnOpenDelimiterAreNotNeutral) {
  const std::string text = "a $$ b\nc $$\nd \\[\ne\n";
  // Line starts: "c" (inside $$), "d" (after it closed), "e" (inside an open \[).
  const std::vector<std::size_t> starts = {text.find('c'), text.find('d'), text.find('e')};
  EXPECT_EQ(mathNeutralLineStarts(text, starts), (std::vector<bool>{false, true, false}));
}

TEST(MarkdownDocumentTest, FieldsAndPositions) {
  auto document = parseMarkdown("a\r\n\n3. [ ] x\n\n| h |\n|:-:|\n\n~~~py\nz\n~~~\n");
  const auto& blocks = topLevelBlocks(*document);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0]->range, (MarkdownSourceRange{1, 1, 1, 1}));
  const MarkdownNode& list = *blocks[1];
  EXPECT_TRUE(list.isOrdered);
  EXPECT_EQ(list.listStart, 3);
  EXPECT_EQ(list.children[0]->taskChecked, std::optional<bool>(false));
  EXPECT_EQ(list.range.startLine, 3);
  EXPECT_TRUE(isTable(*blocks[2]));
  EXPECT_EQ(blocks[2]->alignments, std::vector<MarkdownTableAlignment>{MarkdownTableAlignment::center});
  EXPECT_TRUE(blocks[2]->children[0]->isHeaderRow);
  EXPECT_TRUE(isCodeBlock(*blocks[3]));
  EXPECT_TRUE(blocks[3]->isFenced);
  EXPECT_EQ(blocks[3]->fenceInfo, "py");
  auto rebuilt = documentOf({blocks[3], blocks[0]});
  EXPECT_EQ(outline(*rebuilt), "document(codeBlock'z\n' paragraph(text'a'))");
  auto images = parseMarkdown("![a](u)", MarkdownParseOptions{.images = true});
  EXPECT_EQ(outline(*images), "document(paragraph(image<u>(text'a')))");
}

std::size_t depthOf(const MarkdownNode& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const MarkdownNode*, std::size_t>> pending{{&root, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const auto& child : node->children) pending.emplace_back(child.get(), depth + 1);
  }
  return deepest;
}

TEST(MarkdownDocumentTest, DeepNestingIsFlattened) {
  auto quotes = parseMarkdown(std::string(50000, '>') + " deep");
  EXPECT_LE(depthOf(*quotes), static_cast<std::size_t>(kMaxMarkdownDepth) + 3);
  EXPECT_EQ(quotes->plainText(), "deep");
  auto emphasis = parseMarkdown(std::string(5000, '*') + "x" + std::string(5000, '*'));
  EXPECT_LE(depthOf(*emphasis), static_cast<std::size_t>(kMaxMarkdownDepth) + 3);
  EXPECT_EQ(emphasis->plainText(), "x");
}

TEST(MarkdownDocumentTest, RewriterRebuildsEveryDepth) {
  struct Upper : MarkdownRewriter {
    MarkdownNodePtr visit(const MarkdownNodePtr& node) override {
      if (node->kind != Kind::text) return MarkdownRewriter::visit(node);
      std::string text = node->literal;
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return MarkdownNode::textNode(text, node->range);
    }
  };
  Upper upper;
  auto source = parseMarkdown("> - a *b*");
  EXPECT_EQ(outline(*upper.visit(source)), "document(blockQuote(list(item(paragraph(text'A ' emphasis(text'B'))))))");
  EXPECT_EQ(outline(*source), "document(blockQuote(list(item(paragraph(text'a ' emphasis(text'b'))))))");
}

// The same elements, read every way the sequence can be read.
void expectSequence(const MarkdownChildren& children, const std::vector<MarkdownNodePtr>& expected) {
  ASSERT_EQ(children.size(), expected.size());
  EXPECT_EQ(children.empty(), expected.empty());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(children[i], expected[i]) << i;
  EXPECT_TRUE(std::equal(children.begin(), children.end(), expected.begin(), expected.end()));
  EXPECT_TRUE(std::equal(children.rbegin(), children.rend(), expected.rbegin(), expected.rend()));
  EXPECT_EQ(children.end() - children.begin(), static_cast<std::ptrdiff_t>(expected.size()));
  if (!expected.empty()) {
    EXPECT_EQ(children.front(), expected.front());
    EXPECT_EQ(children.back(), expected.back());
  }
}

TEST(MarkdownDocumentTest, ChildrenReadLikeTheirVectorAndCopiesShareTheirElements) {
  std::vector<MarkdownNodePtr> nodes;
  for (int i = 0; i < 1000; ++i) nodes.push_back(MarkdownNode::textNode(std::to_string(i)));
  MarkdownChildren grown;
  std::vector<std::pair<MarkdownChildren, std::size_t>> snapshots;
  for (std::size_t size = 0; size <= nodes.size(); ++size) {
    if (size > 0) grown.push_back(nodes[size - 1]);
    if (size <= 70 || size % 97 == 0 || size == nodes.size()) snapshots.emplace_back(grown, size);
  }
  // Appending to the original changes none of its earlier copies.
  for (const auto& [snapshot, size] : snapshots) {
    SCOPED_TRACE(size);
    expectSequence(snapshot, std::vector(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(size)));
  }
  expectSequence(MarkdownChildren(nodes), nodes);
  expectSequence(MarkdownChildren(std::vector(nodes.begin(), nodes.begin() + 5)),
                 std::vector(nodes.begin(), nodes.begin() + 5));

  // A copy with more: the original's elements stay where they are (shared, not copied), except
  // the few after its last chunk.
  const MarkdownNodePtr extra = MarkdownNode::textNode("extra");
  const MarkdownChildren extended(grown, {extra, extra});
  std::vector<MarkdownNodePtr> expected = nodes;
  expected.insert(expected.end(), {extra, extra});
  expectSequence(extended, expected);
  expectSequence(grown, nodes);
  EXPECT_EQ(&extended[0], &grown[0]);
  EXPECT_EQ(&extended[900], &grown[900]);
}

TEST(MarkdownDocumentTest, RefusedOnTheMainThread) {
  auto previous = Dispatchers::main();
  Dispatchers::setMain(std::make_shared<ManualDispatcher>());
  EXPECT_THROW(parseMarkdown("a"), MarkdownMainThreadError);
  std::thread worker([] { EXPECT_NO_THROW(parseMarkdown("a")); });
  worker.join();
  Dispatchers::setMain(previous);
}

}  // namespace
}  // namespace platform::markdown_document_test

namespace platform::markdown_document_test {
namespace {

using testing_support::wideTable;

std::size_t countKind(const MarkdownNode& node, MarkdownNodeKind kind) {
  std::size_t n = 0;
  std::vector<const MarkdownNode*> pending{&node};
  while (!pending.empty()) {
    const MarkdownNode* at = pending.back();
    pending.pop_back();
    n += at->kind == kind ? 1 : 0;
    for (const MarkdownNodePtr& child : at->children) pending.push_back(child.get());
  }
  return n;
}

std::string withoutTrailingNewline(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(MarkdownTableBudgetTest, TablesOverTheBudgetStayTheTextTheyWereWrittenAs) {
  for (const std::size_t columns : {200u, 1000u}) {
    const std::string text = wideTable(columns, columns == 1000 ? 32 * 1024 : 65534);
    const MarkdownNodePtr document = parseMarkdown(text);
    EXPECT_EQ(countKind(*document, MarkdownNodeKind::table), 0u) << columns;
    EXPECT_EQ(countKind(*document, MarkdownNodeKind::tableCell), 0u) << columns;
    ASSERT_EQ(topLevelBlocks(*document).size(), 1u) << columns;
    EXPECT_EQ(topLevelBlocks(*document)[0]->kind, MarkdownNodeKind::paragraph);
    // Every character shows as written, the delimiter row's first "-" included.
    EXPECT_EQ(document->plainText(), withoutTrailingNewline(text)) << columns;
  }
}

TEST(MarkdownTableBudgetTest, OrdinaryTablesAreUnchanged) {
  // 20 columns over 500 rows: a table, cell for cell.
  std::string text = "|";
  for (int c = 0; c < 20; ++c) text += " h" + std::to_string(c) + " |";
  text += "\n|";
  for (int c = 0; c < 20; ++c) text += ":--|";
  text += "\n";
  for (int r = 0; r < 500; ++r) {
    text += "|";
    for (int c = 0; c < 20; ++c) text += " " + std::to_string(r * 20 + c) + " |";
    text += "\n";
  }
  const MarkdownNodePtr document = parseMarkdown(text);
  ASSERT_EQ(topLevelBlocks(*document).size(), 1u);
  const MarkdownNode& table = *topLevelBlocks(*document)[0];
  ASSERT_EQ(table.kind, MarkdownNodeKind::table);
  ASSERT_EQ(table.children.size(), 501u);
  EXPECT_EQ(table.alignments.size(), 20u);
  EXPECT_EQ(table.children[500]->children[19]->plainText(), "9999");
  EXPECT_EQ(countKind(*document, MarkdownNodeKind::tableCell), 501u * 20u);
}

TEST(MarkdownTableBudgetTest, TheBudgetIsSharedByTheTablesOfOneParse) {
  // Each table fits alone (100 columns x 200 rows); the second takes the parse over the cells
  // budget and stays text, while a third, small one after it is still a table.
  const auto table = [](std::size_t columns, std::size_t rows) {
    std::string text = "|";
    for (std::size_t i = 0; i < columns; ++i) text += " a |";
    text += "\n|";
    for (std::size_t i = 0; i < columns; ++i) text += "-|";
    text += "\n";
    for (std::size_t r = 0; r < rows; ++r) text += "|x\n";
    return text + "\n";
  };
  const std::string text = table(100, 200) + table(100, 200) + table(2, 1);
  const MarkdownNodePtr document = parseMarkdown(text);
  const MarkdownChildren& blocks = topLevelBlocks(*document);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0]->kind, MarkdownNodeKind::table);
  EXPECT_EQ(blocks[1]->kind, MarkdownNodeKind::paragraph);
  EXPECT_EQ(blocks[2]->kind, MarkdownNodeKind::table);
}

TEST(MarkdownTableBudgetTest, CodeAndQuotesAreReadAsTheParserReadsThem) {
  // A wide "table" inside fenced code is code: nothing is added to it.
  const std::string wide = wideTable(200, 4096);
  const MarkdownNodePtr code = parseMarkdown("```\n" + wide + "```\n");
  ASSERT_EQ(topLevelBlocks(*code).size(), 1u);
  EXPECT_EQ(topLevelBlocks(*code)[0]->literal, wide);
  // Inside a block quote the budget still holds.
  std::string quoted;
  for (std::size_t at = 0; at < wide.size();) {
    const std::size_t lf = wide.find('\n', at);
    quoted += "> " + wide.substr(at, lf - at + 1);
    at = lf + 1;
  }
  const MarkdownNodePtr quote = parseMarkdown(quoted);
  EXPECT_EQ(countKind(*quote, MarkdownNodeKind::table), 0u);
  EXPECT_EQ(countKind(*quote, MarkdownNodeKind::blockQuote), 1u);
  // A line of dashes under a paragraph is still a heading's underline.
  EXPECT_EQ(topLevelBlocks(*parseMarkdown("Title\n---\n"))[0]->kind, MarkdownNodeKind::heading);
}

}  // namespace
}  // namespace platform::markdown_document_test
