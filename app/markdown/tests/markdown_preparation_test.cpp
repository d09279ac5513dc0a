/*
 * Checks that each preparation applies its own pass to the same text, and that a prepared document
 * keeps single waves as text. In all three results the image is reduced to its label, "pic".
 */
#include "app/markdown/markdown_preparation.hpp"

#include <gtest/gtest.h>

namespace vorla::app::markdown_preparation_test {
namespace {

TEST(MarkdownPreparationTest, EachPreparationRunsItsOwnPass) {
  const std::string text = "![pic](https://x/p.png) [S1](https://www.a.com/x) at 1 Main St";
  EXPECT_EQ(preparedMarkdown(text, MarkdownPreparation::chat), "pic [a.com](https://www.a.com/x) at 1 Main St");
  EXPECT_EQ(preparedMarkdown(text, MarkdownPreparation::addresses),
            "pic [S1](https://www.a.com/x) at [1 Main St](https://maps.apple.com/?q=1%20Main%20St)");
  EXPECT_EQ(preparedMarkdown(text, MarkdownPreparation::plain), "pic [S1](https://www.a.com/x) at 1 Main St");
}

TEST(MarkdownPreparationTest, DocumentReadsSingleWavesAsWritten) {
  auto document = markdownDocument("about ~5~ min, ~~not~~", MarkdownPreparation::chat);
  ASSERT_EQ(document->children.size(), 1u);
  const auto& inlines = document->children[0]->children;
  // The six are "about ", "~", "5", "~", " min, " and the real strikethrough; the rewrite puts
  // three nodes where the parser had one.
  ASSERT_EQ(inlines.size(), 6u);
  EXPECT_EQ(inlines[1]->literal, "~");
  EXPECT_EQ(inlines[3]->literal, "~");
  EXPECT_EQ(inlines[5]->kind, platform::MarkdownNodeKind::strikethrough);
}

}  // namespace
}  // namespace vorla::app::markdown_preparation_test
