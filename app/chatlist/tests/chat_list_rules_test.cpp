/*
 * Pins down the drawer's pure rules by comparing their results with literal expectations: search
 * highlighting, the row menu, the empty history notice, row titles with badges and chips, and the
 * no-match text. Most tests walk a table of cases, and SCOPED_TRACE names the failing one. The
 * highlight tests check the ranges first, then the styled text with its markup.
 */
#include "app/chatlist/chat_list_rules.hpp"
#include "platform/text/tests/search_spellings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorla::app::chat_list_rules_test {
namespace {

using platform::Utf16Range;
using Ranges = std::vector<Utf16Range>;

TEST(ChatListHighlight, EveryOccurrenceOfEveryWordIgnoringCaseAndDiacritics) {
  struct Case {
    std::string text, query;
    Ranges marked;
  };
  // Ranges are start and end in UTF-16 units, end excluded, listed by query word and not by
  // position: "one  two" gives both places of "one", then "two" at 4 to 7. Matches of one word do
  // not overlap, so "aa" in "aaa" gives 0 to 2 and not 1 to 3. A combining accent belongs to the
  // letter before it, which is why the first "e" of the last case spans 0 to 2.
  const std::vector<Case> cases = {
      {"Café crème", "cafe CREME", {{0, 4}, {5, 10}}},
      {"aaa", "aa", {{0, 2}}},
      {"abab", "ab", {{0, 2}, {2, 4}}},
      {"one two one", "one  two", {{0, 3}, {8, 11}, {4, 7}}},
      {"one two", " \t\n ", {}},
      {"Untitled", "unt", {{0, 3}}},
      // A word that folds to nothing marks nothing and the search ends.
      {"e\u0301e", "\u0301", {}},
      {"e\u0301e", "\u0301 e", {{0, 2}, {2, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.query);
    EXPECT_EQ(highlightSearchTerms(c.text, c.query), c.marked);
  }
}

// The highlight covers the word where it stands in the text as shown, however it was typed.
TEST(ChatListHighlight, TheSameWordWrittenAnotherWayIsMarkedWhereItStands) {
  for (const auto& spelling : platform::testing::searchSpellings()) {
    SCOPED_TRACE(spelling.name);
    // A spelling that should not be found must give no ranges at all, not an empty range.
    const Ranges marked = spelling.found ? Ranges{{spelling.start, spelling.end}} : Ranges{};
    EXPECT_EQ(highlightSearchTerms(spelling.stored, spelling.typed), marked);
  }
}

TEST(ChatListHighlight, StyledTextEscapesEverythingAndWrapsTheMatches) {
  // Markup in a chat's text must come out as plain characters, while the matched word keeps its
  // own spelling and not the query's. In the next check, "ab" covers 0 to 2 and "bc" 1 to 3, which
  // join into 0 to 3.
  EXPECT_EQ(highlightedStyledText("<img src=x> & cafe", "CAFÉ", "#112233"),
            "&lt;img src=x&gt; &amp; <b><font color=\"#112233\">cafe</font></b>");
  // Overlapping words make one run.
  EXPECT_EQ(highlightedStyledText("abc", "ab bc", "#000000"), "<b><font color=\"#000000\">abc</font></b>");
  // An empty query adds no highlight, yet quotes are still escaped and a newline still becomes a
  // line break tag.
  EXPECT_EQ(highlightedStyledText("a\"b\nc", "", "#000000"), "a&quot;b<br>c");
}

TEST(ChatRowMenu, EntriesFollowThePinAndTheTitleBeingGenerated) {
  using A = ChatRowMenuEntry::Action;
  model::ChatListItem chat;
  auto plain = ChatRowMenuItems::entries(chat, false);
  // Comparing the whole list fixes the order too, which the index checks below rely on. Only the
  // delete entry has its last flag set.
  EXPECT_EQ(plain, (std::vector<ChatRowMenuEntry>{{A::rename, "Rename Chat\u2026", true, false},
                                                  {A::togglePinned, "Pin Chat", true, false},
                                                  {A::regenerateTitle, "Regenerate Title", true, false},
                                                  {A::divider, "", true, false},
                                                  {A::remove, "Delete Chat\u2026", true, true}}));
  // Setting pinnedAt is enough to make the chat count as pinned.
  chat.pinnedAt = 5;
  auto pinnedGenerating = ChatRowMenuItems::entries(chat, true);
  EXPECT_EQ(pinnedGenerating[1].text, "Unpin Chat");
  // Index 2 is the regenerate entry, the one action that a title being generated turns off;
  // rename, pin and delete stay enabled.
  EXPECT_FALSE(pinnedGenerating[2].enabled);
  EXPECT_TRUE(pinnedGenerating[0].enabled && pinnedGenerating[1].enabled && pinnedGenerating[4].enabled);
}

TEST(ChatListEmptyHistoryRules, TheFiveForms) {
  struct Case {
    const char* name;
    bool isSyncing;
    sharedviewmodel::CloudSyncUiState cloud;
    ChatListEmptyHistory::Content shown;
  };
  sharedviewmodel::CloudSyncUiState issue;
  issue.requiresAttention = true;
  issue.issueTitle = "Sync paused";
  issue.issueSummary = "Enter your PIN.";
  issue.summary = "Sync needs you.";
  // Still needs attention but has no issue texts, so the generic title and the cloud summary must
  // stand in.
  auto noIssueTitle = issue;
  noIssueTitle.issueTitle.reset();
  noIssueTitle.issueSummary.reset();
  sharedviewmodel::CloudSyncUiState offline;
  offline.isOffline = true;
  const std::string arriving = "Your conversations will appear here as they arrive.";
  // The two attention cases expect true as the last value, the others false. Being offline without
  // syncing reads the same as syncing, so an empty list is not reported as having no
  // conversations.
  const std::vector<Case> cases = {
      {"issue", false, issue, {"Sync paused", "Enter your PIN.", true}},
      {"attention without issue title", false, noIssueTitle, {"Syncing your history", "Sync needs you.", true}},
      {"offline", false, offline, {"Syncing your history", arriving, false}},
      {"syncing", true, {}, {"Syncing your history", arriving, false}},
      {"none", false, {}, {"No conversations yet", "Start a new chat and it will appear here.", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChatListEmptyHistory::content(c.isSyncing, c.cloud), c.shown);
  }
}

TEST(ChatRowContentRules, TitleBadgeAndChips) {
  using T = ChatRowContent::Title;
  using B = ChatRowContent::Badge;
  using A = model::ThreadActivity;
  struct Case {
    const char* name;
    std::string title;
    A activity;
    bool generating;
    T shownTitle;
    B badge;
    std::string label;
  };
  // A name of only spaces counts as blank. Without a name, generating shows as the pending dot and
  // no badge; with one, it shows as a spinner without a label. In the last case the unread badge
  // wins over the generating spinner.
  const std::vector<Case> cases = {
      {"replying without name", "", A::REPLYING, false, T::pendingDot, B::spinner, "Replying"},
      {"idle blank generating", " ", A::IDLE, true, T::pendingDot, B::none, ""},
      {"named generating", "Trip", A::IDLE, true, T::name, B::spinner, ""},
      {"idle blank", "", A::IDLE, false, T::untitled, B::none, ""},
      {"needs you", "Trip", A::NEEDS_YOU, false, T::name, B::needsYou, "Waiting on you"},
      {"unread", "Trip", A::UNREAD, true, T::name, B::unread, "New"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model::ChatListItem chat{.name = c.title, .activity = c.activity};
    auto row = ChatRowContent::of(chat, c.generating, std::nullopt);
    EXPECT_EQ(row.title, c.shownTitle);
    EXPECT_EQ(row.badge, c.badge);
    EXPECT_EQ(row.badgeLabel, c.label);
    // None of these chats has an agentLinkId, so the agent chip must stay away whatever the
    // activity.
    EXPECT_FALSE(row.showsAgentChip);
  }

  // The link id brings the agent chip and isShared the family chip; with no agent name given, the
  // chip uses general wording.
  model::ChatListItem agentChat{.name = "Trip", .isShared = true, .agentLinkId = "L1"};
  auto anonymous = ChatRowContent::of(agentChat, false, std::nullopt);
  EXPECT_TRUE(anonymous.showsAgentChip && anonymous.showsFamilyChip);
  EXPECT_EQ(anonymous.agentChipText, "Agent");
  EXPECT_EQ(anonymous.agentChipSpoken, "From an agent");
  const std::string longName = "Seventeen letters";
  // Guards the premise of the next checks: at 17 characters the name is too long for the chip,
  // which falls back to "Agent", while the spoken text keeps it whole. "Helper" is short enough to
  // show.
  ASSERT_EQ(longName.size(), 17U);
  auto named = ChatRowContent::of(agentChat, false, longName);
  EXPECT_EQ(named.agentChipText, "Agent");
  EXPECT_EQ(named.agentChipSpoken, "From Seventeen letters");
  EXPECT_EQ(ChatRowContent::of(agentChat, false, std::string("Helper")).agentChipText, "Helper");
}

TEST(ChatSearchResultsRules, TheNoticeQuotesTheQueryAsTyped) {
  // The spaces around "tea" must survive inside the quotation marks, so the query is not trimmed
  // for display.
  EXPECT_EQ(noMatchesDescription(" tea "), "Nothing in your chats mentions \u201C tea \u201D.");
}

}  // namespace
}  // namespace vorla::app::chat_list_rules_test
