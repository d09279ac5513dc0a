/*
 * Checks the values in the render configs made for the chat, paper and home styles. Sizes are
 * compared at scale 1.3, where a value that missed the scale shows up, and faces both with Figtree
 * and with a lookup that finds nothing. Further tests cover the switches that differ between
 * styles, the equality of configs, and the reading of citation marks from link addresses.
 */
#include "app/markdown/quick/markdown_render_config.hpp"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include "app/designkit/design_colors.hpp"

namespace vorla::app::markdown_render_config_test {
namespace {

// Answers nullopt for any name and size, which makes the config fall back to the system font.
MarkdownFaceLookup noFigtree() {
  return [](std::string_view, double) -> std::optional<QFont> { return std::nullopt; };
}

TEST(MarkdownRenderStylesTest, SizesFollowTheTextScale) {
  const MarkdownRenderConfig chat = chatConfig(false, 1.3);
  // At scale 1.0 these are 18, 24 and 28: 18 * 1.3 is 23.4, 24 * 1.3 is 31.2 and 28 * 1.3 is 36.4.
  EXPECT_DOUBLE_EQ(chat.paragraph.fonts.size, 23.4);
  EXPECT_DOUBLE_EQ(chat.paragraph.fonts.lineHeight, 31.2);
  EXPECT_DOUBLE_EQ(chat.headings[0].fonts.size, 36.4);
  EXPECT_DOUBLE_EQ(chat.headings[0].fonts.lineHeight, 34 * 1.3);
  EXPECT_DOUBLE_EQ(chat.table.fonts.size, 15 * 1.3);
  EXPECT_DOUBLE_EQ(chat.inlineCode.size, 15 * 1.3);
  EXPECT_DOUBLE_EQ(chat.codeBlock.chrome.size, 12 * 1.3);
  // The space between blocks stays 12 at scale 1.3; it does not follow the text size.
  EXPECT_EQ(chat.blockSpacing, 12);
  // Figtree faces by name: the heading family is SemiBold.
  EXPECT_EQ(chat.paragraph.fonts.regular.family(), "Figtree");
  EXPECT_EQ(chat.headings[0].fonts.regular.weight(), QFont::DemiBold);
  EXPECT_TRUE(chat.paragraph.fonts.boldItalic.italic());
  EXPECT_EQ(chat.link.font, chat.paragraph.fonts.bold);
}

TEST(MarkdownRenderStylesTest, PaperAndHomeShareSizesInOtherColours) {
  const MarkdownRenderConfig paper = configFor(MarkdownTextStyle::paper, false, 1.3);
  const MarkdownRenderConfig home = configFor(MarkdownTextStyle::home, false, 1.3);
  EXPECT_DOUBLE_EQ(paper.paragraph.fonts.size, 17 * 1.3);
  EXPECT_DOUBLE_EQ(paper.headings[0].fonts.size, 22 * 1.3);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(paper.headings[i].fonts, home.headings[i].fonts);
  EXPECT_EQ(paper.paragraph.fonts, home.paragraph.fonts);
  EXPECT_EQ(paper.paragraph.color, DesignColors::noteText());
  EXPECT_EQ(home.paragraph.color, DesignColors::asset("primaryTextColor"));
  EXPECT_EQ(paper.blockQuote.color, DesignColors::noteSecondaryText());
  // With the fonts equal, the colours alone must make the two configs unequal.
  EXPECT_NE(paper, home);
}

TEST(MarkdownRenderStylesTest, WithoutFigtreeTheSystemFontAtTheSameSizes) {
  const MarkdownRenderConfig chat = chatConfig(false, 1.3, noFigtree());
  const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  EXPECT_EQ(chat.paragraph.fonts.regular.family(), system);
  // The system font has to be given its weights explicitly: normal for regular and italic, bold
  // for bold and links.
  EXPECT_EQ(chat.paragraph.fonts.regular.weight(), QFont::Normal);
  EXPECT_EQ(chat.paragraph.fonts.italic.weight(), QFont::Normal);
  EXPECT_EQ(chat.paragraph.fonts.bold.weight(), QFont::Bold);
  EXPECT_DOUBLE_EQ(chat.paragraph.fonts.size, 23.4);
  EXPECT_EQ(chat.link.font.family(), system);
  EXPECT_EQ(chat.link.font.weight(), QFont::Bold);
}

TEST(MarkdownRenderStylesTest, SwitchesOfEachStyle) {
  const MarkdownRenderConfig chat = chatConfig(true, 1.0);
  const MarkdownRenderConfig paper = configFor(MarkdownTextStyle::paper, true, 1.0);
  // Both configs were asked for animation, but only chat takes it up.
  EXPECT_TRUE(chat.textAnimation);
  EXPECT_FALSE(paper.textAnimation);
  EXPECT_FALSE(chat.selection.enabled);
  EXPECT_TRUE(paper.selection.enabled);
  EXPECT_TRUE(chat.citations.enabled);
  EXPECT_FALSE(paper.citations.enabled);
  EXPECT_FALSE(chat.images.enabled);
  EXPECT_FALSE(chat.contextMenu.has_value());
  EXPECT_EQ(chat.codeBlock.highlightTheme, "xcode");
  EXPECT_EQ(chat.codeBlock.background, DesignColors::vorlaContainerBackground());
  // Tokens hold both appearances: equality does not depend on the scheme drawn in.
  EXPECT_EQ(chatConfig(false, 1.0), chatConfig(false, 1.0));
  // The scale counts in equality, so a new text size gives a config that compares as changed.
  EXPECT_NE(chatConfig(false, 1.0), chatConfig(false, 1.15));
  // `chat` was made with animation on; switching it off must leave no other difference.
  EXPECT_EQ(chat.withTextAnimation(false), chatConfig(false, 1.0));
}

TEST(MarkdownRenderStylesTest, CitationsAreMarkedByTheirQueryItems) {
  struct Case {
    const char* destination;
    std::optional<MarkdownCitation> expected;
  };
  // The mark's value must match exactly, and a title without the mark is not enough. Values are
  // percent-decoded, so "A%20Site" gives "A Site". A mark after "#" belongs to the fragment, not
  // the query, and an address that cannot be read gives none.
  const Case cases[] = {
      {"https://a.com/x?vorlaCitation=vorla-source&vorlaCitationTitle=A%20Site&vorlaCitationA11y=Source%201",
       MarkdownCitation{"A Site", "Source 1"}},
      {"https://a.com/x?vorlaCitation=other&vorlaCitationTitle=A", std::nullopt},
      {"https://a.com/x?vorlaCitationTitle=A", std::nullopt},
      {"https://a.com/x", std::nullopt},
      {"https://a.com/x?#vorlaCitation=vorla-source", std::nullopt},
      {"::not a url", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(citationOf(c.destination), c.expected) << c.destination;
}

}  // namespace
}  // namespace vorla::app::markdown_render_config_test
