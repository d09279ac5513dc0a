// The header bar's rules: the title block's width and sizes, what a chat state shows, and the
// drawer button's label and dot.

#include <gtest/gtest.h>

#include <limits>

#include "app/chat/screen/chat_header_rules.hpp"

namespace vorla::app::chat_header_rules_test {
namespace {

// The cases fit the chat width less 172, held between 0 and 800: 972 gives exactly 800, 500 gives
// 328, and 100 would be negative and gives 0. An unbounded width also ends at 800.
TEST(MacChatHeader, KeepsRoomForTheRestOfTheHeaderAndNeverGrowsPast800) {
  struct Case {
    double chatWidth;
    double maxWidth;
  };
  for (const Case& c : {Case{972, 800}, Case{1400, 800}, Case{500, 328}, Case{172, 0}, Case{100, 0}, Case{0, 0},
                        Case{std::numeric_limits<double>::infinity(), 800}}) {
    EXPECT_DOUBLE_EQ(MacChatHeader::maxWidth(c.chatWidth), c.maxWidth) << c.chatWidth;
  }
}

// At scale 1.3 the title's 17 points become 22.1. The badge's 14.3 corresponds to 11 points at
// scale 1.
TEST(MacChatHeader, ScalesItsTextsButNotItsConstants) {
  EXPECT_DOUBLE_EQ(MacChatHeader::titlePointSize(1.3), 22.1);
  EXPECT_DOUBLE_EQ(MacChatHeader::badgePointSize(1.3), 14.3);
  EXPECT_DOUBLE_EQ(MacChatHeader::titlePointSize(1.0), 17);
  EXPECT_STREQ(MacChatHeader::audienceText(true), "Family");
  EXPECT_STREQ(MacChatHeader::audienceText(false), "Private");
}

// An existing conversation, since it has an id; a test that wants a new chat must reset the id
// itself.
sharedviewmodel::ChatUiState named(std::string name) {
  sharedviewmodel::ChatUiState state;
  state.editRest().conversationId = "c1";
  state.editRest().conversationName = std::move(name);
  return state;
}

TEST(ChatHeaderContent, ShowsNoTitleWhileTheAudienceCanBeChosen) {
  auto state = named("Trip");
  // The name "Trip" stays while the id goes, so the missing title is due to the audience choice
  // and not to an empty name.
  state.editRest().conversationId.reset();
  state.editRest().isNewChat = true;
  ASSERT_TRUE(state.canChooseScope());
  EXPECT_FALSE(ChatHeaderContent::of(state).showsTitle);

  const auto content = ChatHeaderContent::of(named("Trip"));
  EXPECT_TRUE(content.showsTitle);
  EXPECT_EQ(content.header, (MacChatHeader{"Trip", false, false, false}));
}

TEST(ChatHeaderContent, AnUntitledChatReadsUntitledAsAPlaceholder) {
  auto state = named("");
  state.editRest().canEditTitle = true;
  ASSERT_TRUE(state.isUntitled());
  const auto content = ChatHeaderContent::of(state);
  EXPECT_EQ(content.header.title, "Untitled");
  // The placeholder mark tells this fallback text apart from a chat that is really named
  // "Untitled".
  EXPECT_TRUE(content.header.isTitlePlaceholder);
}

// Either condition is enough: an empty name with an editable title offers the options, and so does
// a name without one.
TEST(ChatHeaderContent, OffersOptionsForANameOrAnEditableTitleOnly) {
  auto state = named("");
  EXPECT_FALSE(ChatHeaderContent::of(state).showsOptions);
  state.editRest().canEditTitle = true;
  EXPECT_TRUE(ChatHeaderContent::of(state).showsOptions);
  EXPECT_TRUE(ChatHeaderContent::of(named("Trip")).showsOptions);
}

TEST(ChatHeaderContent, TheBadgeFollowsTheSharedConversation) {
  auto state = named("Trip");
  state.editRest().isSharedConversation = true;
  EXPECT_TRUE(ChatHeaderContent::of(state).header.isFamily);
}

// requiresAttention wins over the threads, so the first two rows expect the same label and colour
// whatever threadsNeedAttention says. Only the third row lets the chats' own notice through.
TEST(ChatMenuButtonContent, TheSettingsComeBeforeTheOtherChats) {
  struct Case {
    bool requiresAttention;
    bool threadsNeedAttention;
    ChatMenuButtonContent content;
  };
  const Case cases[] = {
      {true, true, {"Open menu, Vodora & Devozovu needs attention", true, "errorColor"}},
      {true, false, {"Open menu, Vodora & Devozovu needs attention", true, "errorColor"}},
      {false, true, {"Open menu, a chat has something new", true, "accent"}},
      {false, false, {"Open menu", false, ""}},
  };
  for (const Case& c : cases) {
    // Both inputs are streamed so that a failure shows which row it came from.
    EXPECT_EQ(ChatMenuButtonContent::of(c.requiresAttention, c.threadsNeedAttention), c.content)
        << c.requiresAttention << c.threadsNeedAttention;
  }
}

}  // namespace
}  // namespace vorla::app::chat_header_rules_test
