/*
 * Takes one QTextDocument and one MarkdownDocumentUpdater through a series of growing, shrinking
 * and replaced documents. After each step the target's HTML must equal that of a fresh document
 * written whole by writeMarkdownDocument, so an update in place may leave no trace. A user state
 * put on the first text block tells the two ways of writing apart: it survives only where that
 * block was left alone.
 */
#include "app/markdown/quick/markdown_document_view.hpp"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include <string>
#include <vector>

#include "app/markdown/quick/tests/markdown_test_support.hpp"

namespace vorla::app::markdown_document_view_test {
namespace {

// The renderable blocks of each top-level block of `text`.
std::vector<MarkdownRenderBlockPtr> blocksOf(const std::string& text) {
  return testing::offMain([&] {
    std::vector<MarkdownRenderBlockPtr> out;
    const platform::MarkdownNodePtr document = platform::parseMarkdown(text);
    for (const auto& node : document->children) {
      for (auto& block : renderBlocksOf(*node, true)) out.push_back(block);
    }
    return out;
  });
}

// Joins the parts by copying block pointers, so steps built from the same part share its block
// objects.
MarkdownRenderDocumentPtr documentOf(std::initializer_list<std::vector<MarkdownRenderBlockPtr>> parts) {
  auto out = std::make_shared<MarkdownRenderDocument>();
  for (const auto& part : parts) out->blocks.insert(out->blocks.end(), part.begin(), part.end());
  return out;
}

QString written(const MarkdownRenderDocument& document, const MarkdownRenderConfig& config) {
  QTextDocument fresh;
  writeMarkdownDocument(fresh, document, config, platform::ColorScheme::Light);
  return fresh.toHtml();
}

// A growing reply rewrites only its changed end, and ends exactly as a whole write would.
TEST(MarkdownDocumentUpdaterTest, AChangedEndIsWrittenAgainAsAWholeWriteWouldWriteIt) {
  const auto config = std::make_shared<const MarkdownRenderConfig>(chatConfig(false, 1.0));
  const auto head = blocksOf("# Title\n\nFirst *para*");
  const auto second = blocksOf("Second par");
  const auto secondMore = blocksOf("Second paragraph with [a link](https://a.com)");
  const auto list = blocksOf("- one\n- two");
  const auto table = blocksOf("| a |\n|---|\n| 1 |");
  const auto last = blocksOf("After the table");

  struct Step {
    const char* name;
    MarkdownRenderDocumentPtr document;
    bool keepsTheFirstBlock;  // written in place rather than anew
  };
  // Order matters, as the updater meets each document with the one before it on the target.
  // Growing the end or appending keeps the first block, even when a table is appended. Text that
  // follows a table, a shorter document or another first block is written anew.
  const Step steps[] = {
      {"start", documentOf({head, second}), false},
      {"the last paragraph grows", documentOf({head, secondMore}), true},
      {"blocks appended", documentOf({head, secondMore, list}), true},
      {"a table appended", documentOf({head, secondMore, list, table}), true},
      {"after a table", documentOf({head, secondMore, list, table, last}), false},
      {"shrunk to its head", documentOf({head}), false},
      {"a new first block", documentOf({second, list}), false},
  };
  QTextDocument target;
  MarkdownDocumentUpdater updater;
  for (const Step& step : steps) {
    // A new block's user state is -1, so a 7 found after the update means the block was not
    // replaced.
    target.begin().setUserState(7);
    updater.update(target, step.document, config, platform::ColorScheme::Light);
    EXPECT_EQ(target.begin().userState() == 7, step.keepsTheFirstBlock) << step.name;
    // toHtml writes out a user state other than -1, so a 7 left here would differ from the fresh
    // document.
    target.begin().setUserState(-1);  // the mark is no part of what was written
    EXPECT_EQ(target.toHtml().toStdString(), written(*step.document, *config).toStdString()) << step.name;
  }
  // Another scheme writes everything anew in its colours.
  target.begin().setUserState(7);
  // The document is the one already on the target, so only the scheme can cause the rewrite.
  updater.update(target, steps[6].document, config, platform::ColorScheme::Dark);
  EXPECT_NE(target.begin().userState(), 7);
}

}  // namespace
}  // namespace vorla::app::markdown_document_view_test
