#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text/graphemes.hpp"
#include "platform/text/search.hpp"
#include "platform/text/truncation.hpp"
#include "platform/text/utf16.hpp"

namespace platform::graphemes_and_search_test {
namespace {

using Clusters = std::vector<std::string>;

const std::string kEmoji = "\xF0\x9F\x98\x80";                                          // 😀
const std::string kThumbsMedium = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";                  // 👍🏽
const std::string kFlag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";                          // 🇩🇪
const std::string kFamily = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";            // 👩‍👧
const std::string kDecomposedE = "e\xCC\x81";                                          // e + ◌́

TEST(Graphemes, UserPerceivedCharacters) {
  EXPECT_EQ(platform::graphemeClusters(""), Clusters{});
  EXPECT_EQ(platform::graphemeClusters("ab"), (Clusters{"a", "b"}));
  EXPECT_EQ(platform::graphemeClusters("a" + kThumbsMedium + kFlag + kFamily + kDecomposedE + "\r\n"),
            (Clusters{"a", kThumbsMedium, kFlag, kFamily, kDecomposedE, "\r\n"}));
  EXPECT_EQ(platform::graphemeCount(kFlag + kFlag), 2u);
  EXPECT_EQ(platform::graphemeBoundaries("a" + kEmoji), (std::vector<std::size_t>{0, 1, 5}));
  // Ill-formed bytes still come back byte for byte.
  std::string joined;
  for (const auto& cluster : platform::graphemeClusters("a\xFF\xC3" "b")) joined += cluster;
  EXPECT_EQ(joined, "a\xFF\xC3" "b");
}

// From any byte, the start of its cluster as the whole text's segmentation has it: inside a run
// of flags the pairs count from the run's start, a joined family and a mark stay whole.
TEST(Graphemes, TheClusterStartOfAnyByte) {
  const std::string text = "a" + kFlag + kFlag + kFlag + kFamily + kDecomposedE + "\r\n" + kThumbsMedium;
  const std::vector<std::size_t> boundaries = platform::graphemeBoundaries(text);
  for (std::size_t offset = 0; offset <= text.size() + 1; ++offset) {
    const auto next = std::upper_bound(boundaries.begin(), boundaries.end(), offset);
    const std::size_t expected = offset >= text.size() ? text.size() : *(next - 1);
    EXPECT_EQ(platform::graphemeStartAt(text, offset), expected) << offset;
  }
}

TEST(Truncation, NeverSplitsACharacter) {
  const std::string text = "a" + kEmoji + "\xC3\xA9";  // bytes: 1 + 4 + 2; units: 1 + 2 + 1
  struct Case {
    std::size_t budget;
    std::string byBytes, byUnits;
  } cases[] = {
      {0, "", ""},
      {1, "a", "a"},
      {2, "a", "a"},
      {3, "a", "a" + kEmoji},
      {4, "a", text},
      {5, "a" + kEmoji, text},
      {6, "a" + kEmoji, text},
      {7, text, text},
      {100, text, text},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::truncateToBytes(text, c.budget), c.byBytes) << c.budget;
    EXPECT_EQ(platform::truncateToUtf16Units(text, c.budget), c.byUnits) << c.budget;
    EXPECT_EQ(platform::truncateToUtf16Units(platform::toUtf16(text), c.budget), platform::toUtf16(c.byUnits))
        << c.budget;
  }
  // A lone high surrogate at the very end of a UTF-16 text is not a pair: cutting keeps it.
  std::u16string lone = u"ab";
  lone.push_back(char16_t(0xD83D));
  EXPECT_EQ(platform::truncateToUtf16Units(lone, 3), lone);
}

TEST(CaseInsensitiveSearch, PositionsInTheOriginalText) {
  const std::string text = kEmoji + "Stra\xC3\x9F" "e \xCE\xA3\xCE\xB5\xCE\xBB";  // 😀Straße Σελ
  EXPECT_EQ(platform::findIgnoringCase(text, "STRA"), (platform::Utf16Range{2, 6}));
  EXPECT_EQ(platform::findIgnoringCase(text, "\xCF\x83\xCE\x95\xCE\x9B"), (platform::Utf16Range{9, 12}));  // σΕΛ
  EXPECT_EQ(platform::findIgnoringCase(text, "strasse"), std::nullopt);  // one-for-one folding only
  EXPECT_EQ(platform::findIgnoringCase(text, "e"), (platform::Utf16Range{7, 8}));
  EXPECT_EQ(platform::findIgnoringCase(text, "s", 3), std::nullopt);
  EXPECT_EQ(platform::findIgnoringCase(text, "", 3), (platform::Utf16Range{3, 3}));
  EXPECT_EQ(platform::findIgnoringCase(text, "x", 99), std::nullopt);
  // A start inside a surrogate pair searches from the next character.
  EXPECT_EQ(platform::findIgnoringCase(text, "s", 1), (platform::Utf16Range{2, 3}));
  EXPECT_TRUE(platform::containsIgnoringCase("Hello World", "WORLD"));
  EXPECT_FALSE(platform::containsIgnoringCase("Hello", "hello!"));

  EXPECT_EQ(platform::findAllIgnoringCase("aAaA", "aa"),
            (std::vector<platform::Utf16Range>{{0, 2}, {2, 4}}));
  EXPECT_EQ(platform::findAllIgnoringCase(kEmoji + "x" + kEmoji + "X", "x"),
            (std::vector<platform::Utf16Range>{{2, 3}, {5, 6}}));
  EXPECT_EQ(platform::findAllIgnoringCase("abc", ""), std::vector<platform::Utf16Range>{});
  // The reported range cuts the original text at the matched characters.
  auto range = platform::findIgnoringCase(text, "sTrA");
  EXPECT_EQ(platform::substringUtf16(text, range->start, range->end), "Stra");
}

}  // namespace
}  // namespace platform::graphemes_and_search_test
