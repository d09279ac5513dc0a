/*
 * Checks the small text helpers behind the presentation: a palette colour derived from a name, the
 * initial shown for a sender, and the test for whether a thinking text says anything beyond a
 * placeholder.
 */
#include <gtest/gtest.h>

#include "shared/model/presentation/avatar_color.hpp"
#include "shared/model/presentation/thinking_text.hpp"

namespace vorla::model::presentation_utils_test {
namespace {

// For "abc" the hash runs 97, then 97*31+98=3105, then 3105*31+99=96354; 96354 % 6 is 0, the first
// palette entry. The empty name hashes to 0 and lands there too.
TEST(AvatarColorTest, HashesUtf16Units) {
  EXPECT_EQ(avatarColorHex(""), "#5C6BC0");
  EXPECT_EQ(avatarColorHex("Alice"), "#42A5F5");
  EXPECT_EQ(avatarColorHex("Bob"), "#FFA726");
  EXPECT_EQ(avatarColorHex("abc"), "#5C6BC0");
  // The hash runs over UTF-16 units: an emoji is its two surrogates (0xD83D, 0xDE00).
  std::uint32_t h = 31u * 0xD83Du + 0xDE00u;
  const char* palette[] = {"#5C6BC0", "#26A69A", "#EF5350", "#AB47BC", "#42A5F5", "#FFA726"};
  EXPECT_EQ(avatarColorHex("\U0001F600"), palette[(h & 0x7FFFFFFFu) % 6]);
}

TEST(AvatarColorTest, InitialsUpperCaseTheFirstCharacter) {
  EXPECT_EQ(senderInitials(""), "");
  EXPECT_EQ(senderInitials("vorla"), "V");
  EXPECT_EQ(senderInitials("\u00e9lan"), "\u00c9");
  // Upper-casing can lengthen the text: a sharp s becomes two letters, so an initial is not always
  // one character.
  EXPECT_EQ(senderInitials("\u00dfe"), "SS");
  EXPECT_EQ(senderInitials("istanbul"), "I");
  EXPECT_EQ(senderInitials("\U00010428x"), "\U00010400");  // a Deseret letter, outside the basic plane
}

TEST(ThinkingTextTest, PlaceholdersAndMarkupSayNothing) {
  // Case, surrounding blanks (U+3000 and U+00A0 included) and markup are ignored before the
  // comparison with the placeholders. An exclamation mark is not, so ANSWER! counts as content.
  const std::pair<const char*, bool> cases[] = {
      {"", false},
      {" \t\n\u3000", false},
      {"**Thinking**:", false},
      {"Analysis.", false},
      {"  FINAL  ", false},
      {"`answer`", false},
      {"# Response", false},
      {"- thought -", false},
      {"Actions", false},
      {"*** ... ***", false},
      {"\u00a0Thinking\u00a0", false},
      {"thinking about it", true},
      {"The user wants a summary.", true},
      {"ANSWER!", true},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(hasMeaningfulThinkingText(text), expected);
  }
}

}  // namespace
}  // namespace vorla::model::presentation_utils_test
