// Chat search: query terms, ranking against the chat list, snippets and the markup scanner.

#include "shared/chat/search/chat_search_repo.hpp"

#include <gtest/gtest.h>

#include <random>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/regex.hpp"
#include "platform/text/tests/search_spellings.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::chat::chat_search_repo_test {
namespace {

using Terms = std::vector<std::string>;

// The activity label is derived from the time, so a result that carries "at 5" shows it was taken
// from the item built with 5. Items that pass no time share 0 and tie on activity.
model::ChatListItem conversation(const std::string& id, const std::string& name, std::int64_t lastActivityAt = 0) {
  model::ChatListItem item;
  item.id = id;
  item.name = name;
  item.lastActivityAt = lastActivityAt;
  item.formattedLastActivity = "at " + std::to_string(lastActivityAt);
  return item;
}

// Takes the conversation id first, while ChatTextMatch starts with the message id. Both are
// strings, so swapped arguments would still compile and attach the match to the wrong chat.
ChatTextMatch match(const std::string& conversationId, const std::string& messageId, std::int64_t createdAt,
                    const std::string& text, const std::string& role = "agent") {
  return ChatTextMatch{messageId, conversationId, role, createdAt, text};
}

// The terms passed in are ignored and the matches come back as set, so any filtering by term seen
// in a result was done by the repo. A set failure wins over the matches.
class StubIndex final : public IChatSearchIndex {
 public:
  std::vector<ChatTextMatch> matches;
  std::exception_ptr failure;
  // Counts findMessages and prepare together, and counts before throwing, so a failed call is
  // included. Zero therefore means that neither was reached.
  int calls = 0;
  std::vector<ChatTextMatch> findMessages(const std::vector<std::string>&) override {
    ++calls;
    if (failure) std::rethrow_exception(failure);
    return matches;
  }
  void prepare() override {
    ++calls;
    if (failure) std::rethrow_exception(failure);
  }
  void release() override {}
};

// Only the chat list and the syncing flag can be driven from a test. The write methods return
// fixed answers and leave `items` as it is.
class StubConversations final : public IConversationRepo {
 public:
  platform::MutableStateStream<std::vector<model::ChatListItem>> items{{}};
  platform::MutableStateStream<bool> syncing{false};
  platform::StateStream<std::vector<model::ChatListItem>> conversations() const override {
    return items.asStateStream();
  }
  platform::StateStream<bool> isSyncing() const override { return syncing.asStateStream(); }
  // The requested size is ignored: each list set on `items` is passed on whole, wrapped in a
  // SharedVector.
  platform::Flow<platform::SharedVector<model::ChatListItem>> conversationPage(std::int32_t) override {
    return platform::map(items.asFlow(),
                         [](const std::vector<model::ChatListItem>& page) { return platform::SharedVector(page); });
  }
  std::optional<std::string> createConversation(bool, const std::optional<std::string>&) override { return {}; }
  bool deleteConversation(const std::string&) override { return false; }
  void fetchConversations() override {}
  void finalizeExpiredDeletes() override {}
  bool renameConversation(const std::string&, const std::string&) override { return true; }
  bool setConversationPinned(const std::string&, bool) override { return true; }
  bool titleRegenerated(const std::string&, const std::string&) override { return false; }
  bool undoDeleteConversation(const std::string&) override { return false; }
};

// Keeps the order of the results and any repeats, so comparing the ids checks the ranking as well
// as which chats were found.
std::vector<std::string> idsOf(const std::vector<ChatSearchResult>& results) {
  std::vector<std::string> ids;
  for (const auto& r : results) ids.push_back(r.conversationId);
  return ids;
}

TEST(ChatSearchTermsTest, TrimsSplitsOnAnyWhiteSpaceAndDropsExactRepeats) {
  EXPECT_EQ(ChatSearchRepo::searchTerms("  a   b "), (Terms{"a", "b"}));
  // Splitting compares terms exactly, so two spellings that differ in case both stay. Case is
  // ignored later, when terms are matched against titles and messages.
  EXPECT_EQ(ChatSearchRepo::searchTerms("A a"), (Terms{"A", "a"}));
  // The no-break space, the ideographic space, the tab and the newline all separate terms. The
  // second "tea" and "time" are dropped and the first ones keep their places.
  EXPECT_EQ(ChatSearchRepo::searchTerms("tea\u00A0time\u3000tea\ttime\n"), (Terms{"tea", "time"}));
  EXPECT_EQ(ChatSearchRepo::searchTerms(" \t\u2003 "), Terms{});
  EXPECT_EQ(ChatSearchRepo::searchTerms("caf\u00E9 \U0001F600"), (Terms{"caf\u00E9", "\U0001F600"}));
}

TEST(ChatSearchRankTest, EveryTermMustBeInTheTitleOrAMatchingMessage) {
  // The terms may be split between title and message: "both" has "tea" in its title and "time" in
  // its message. "title-only" has "tea" in both places but "time" in neither, so it drops out. The
  // "unlisted" message holds both terms, but no chat in the list owns it.
  auto results = ChatSearchRepo::rankSearchResults(
      {conversation("both", "Tea notes", 10), conversation("title-only", "Tea", 20),
       conversation("title-only-all", "tea time", 5), conversation("neither", "Coffee", 30)},
      {match("both", "m1", 100, "about TIME"), match("title-only", "m2", 200, "tea again"),
       match("unlisted", "m3", 300, "tea time")},
      {"tea", "time"});
  // A title that holds every term goes ahead of a newer chat: activity 5 comes before activity 10.
  // The title of "both" holds just one of the two terms, so that chat ranks as a message match.
  EXPECT_EQ(idsOf(results), (std::vector<std::string>{"title-only-all", "both"}));
  const auto& titleOnly = results[0];
  // This chat qualified by its title alone. With no matching message there is no text to quote and
  // no message to open.
  EXPECT_EQ(titleOnly.snippet, std::nullopt);
  EXPECT_EQ(titleOnly.targetMessageId, std::nullopt);
  EXPECT_EQ(titleOnly.matchCount, 0);
  EXPECT_EQ(titleOnly.formattedLastActivity, "at 5");
  EXPECT_EQ(results[1].snippet, "about TIME");
  EXPECT_EQ(results[1].matchCount, 1);
}

// A title or a message holding the word written another way qualifies, and the snippet shows
// the message's own text around it.
TEST(ChatSearchRankTest, TheSameWordWrittenAnotherWayFindsTitlesAndMessagesWithTheirSnippet) {
  for (const auto& spelling : platform::testing::searchSpellings()) {
    SCOPED_TRACE(spelling.name);
    const auto byTitle =
        ChatSearchRepo::rankSearchResults({conversation("titled", spelling.stored)}, {}, {spelling.typed});
    EXPECT_EQ(idsOf(byTitle), spelling.found ? std::vector<std::string>{"titled"} : std::vector<std::string>{});
    // With its trailing space this lead is 45 units long, so the hit lies too far in for an uncut
    // snippet. The start of the cut then depends on where the hit was found, and a wrong offset
    // changes the snippet.
    const std::string lead = "one two three four five six seven eight nine ";
    const auto byMessage = ChatSearchRepo::rankSearchResults(
        {conversation("talk", "chat")}, {match("talk", "m1", 1, lead + spelling.stored)}, {spelling.typed});
    if (!spelling.found) {
      EXPECT_TRUE(byMessage.empty());
      continue;
    }
    ASSERT_EQ(byMessage.size(), 1u);
    // `start` and `end` count UTF-16 units, not bytes, so the stored text is converted before
    // slicing and back afterwards. The slice is the matched word exactly as the message spells it.
    const std::string asStored = platform::fromUtf16(
        platform::toUtf16(spelling.stored).substr(spelling.start, spelling.end - spelling.start));
    EXPECT_EQ(byMessage[0].snippet, ChatSearchRepo::searchSnippet(lead + spelling.stored, {asStored}))
        << "cut where it is cut for the word typed as it is stored";
    EXPECT_NE(byMessage[0].snippet->find(spelling.stored), std::string::npos);
  }
}

TEST(ChatSearchRankTest, TitleMatchesFirstThenRecencyStableAndAtMostFifty) {
  std::vector<model::ChatListItem> list;
  std::vector<ChatTextMatch> matches;
  for (int i = 0; i < 51; ++i) {
    auto id = "c" + std::to_string(i);
    // Every chat here has activity 0, so the order among them can come only from the times of
    // their matching messages.
    list.push_back(conversation(id, "other", 0));
    matches.push_back(match(id, "m" + std::to_string(i), 1000 + (i % 3), "a word"));
  }
  list.push_back(conversation("old-title", "Word of old", 1));
  // There are 52 candidates for 50 places. The title match leads although its activity is 1. Then
  // come the 17 chats with time 1002 (c2, c5 up to c50) at 1 to 17, the 17 with 1001 from 18, and
  // the first 15 with 1000. The last two of those, c45 and c48, fall off the end.
  auto results = ChatSearchRepo::rankSearchResults(list, matches, {"word"});
  ASSERT_EQ(results.size(), 50u);
  EXPECT_EQ(results[0].conversationId, "old-title");
  // Newest first; equal times keep the list's order.
  EXPECT_EQ(results[1].conversationId, "c2");
  EXPECT_EQ(results[2].conversationId, "c5");
  EXPECT_EQ(results[17].conversationId, "c50");
  EXPECT_EQ(results[18].conversationId, "c1");
}

TEST(ChatSearchRankTest, NewestMatchGivesSnippetAndRoleTarget) {
  struct Case {
    std::string role;
    std::string target;
  };
  for (const auto& c : std::vector<Case>{{"human", "human-m2"}, {"agent", "agent-m2"}, {"system", "agent-m2"}}) {
    SCOPED_TRACE(c.role);
    // m2 and m3 share time 5, and the one listed first supplies the snippet and the target. All
    // three messages still count. The target id gets the prefix "human-" for the human role and
    // "agent-" for the other two roles tried.
    auto results = ChatSearchRepo::rankSearchResults(
        {conversation("a", "chat")},
        {match("a", "m1", 1, "older tea"), match("a", "m2", 5, "newer tea", c.role), match("a", "m3", 5, "same tea")},
        {"tea"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].targetMessageId, c.target);
    EXPECT_EQ(results[0].snippet, "newer tea");
    EXPECT_EQ(results[0].matchCount, 3);
  }
}

// A hit at unit 36 or earlier keeps the start of the text. Beyond that the cut begins 36 units
// before the hit and moves on to just after the next space. With the lead below, the hit is at 45
// and the cut at 9, inside "three", so the snippet starts at "four" (14). Without a space before
// the hit, the cut stays where it falls.
TEST(ChatSearchSnippetTest, CutsAroundTheFirstTermAtWordBoundaries) {
  const std::string lead = "one two three four five six seven eight nine";  // 44 units
  struct Case {
    const char* name;
    std::string text;
    Terms terms;
    std::string snippet;
  };
  // With "tea" in front, the 140-unit limit falls inside the 28th " word". The cut goes back to
  // the last whole word, which leaves 3 + 27 × 5 = 138 units before the ellipsis.
  std::string longTail;
  for (int i = 0; i < 40; ++i) longTail += " word";
  const std::vector<Case> cases = {
      {"hit within the first 37 units", std::string(35, 'x') + " tea", {"tea"}, std::string(35, 'x') + " tea"},
      {"hit at unit 37", std::string(36, 'x') + " tea", {"tea"}, "\u2026tea"},
      {"hit later starts after a space", lead + " tea", {"TEA"}, "\u2026four five six seven eight nine tea"},
      {"no space before the hit", std::string(50, 'x') + "tea", {"tea"}, "\u2026" + std::string(36, 'x') + "tea"},
      {"long text ends at a word", "tea" + longTail,
       {"tea"},
       "tea" + longTail.substr(0, 135) + "\u2026"},
      {"markdown made plain", "# Title\n\n**Bold** and [the label](https://tea.example) with `code`", {"label"},
       "Title Bold and the label with code"},
      {"term only in a link target", std::string(60, 'y') + " [x](https://tea.example)", {"tea"},
       std::string(60, 'y') + " x"},
      {"empty label becomes a space", "a[](target)b", {"b"}, "a b"},
      {"markup only", "**__##>>", {"x"}, ""},
      {"an emoji at the start cut stays whole",
       std::string(10, 'x') + "\U0001F600" + std::string(35, 'x') + "tea", {"tea"},
       "\u2026\U0001F600" + std::string(35, 'x') + "tea"},
  };
  // Markup is removed before the terms are looked for. A term found only in a link target
  // therefore gives no hit, and the snippet starts at the beginning of the text. Runs of white
  // space left by the markup shrink to one space.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChatSearchRepo::searchSnippet(c.text, c.terms), c.snippet);
  }
  // An emoji across the end cut: the 140 units end inside its pair.
  auto text = "tea" + std::string(136, 'x') + "\U0001F600" + "tail";
  EXPECT_EQ(ChatSearchRepo::searchSnippet(text, {"tea"}), "tea" + std::string(136, 'x') + "\U0001F600" + "\u2026");
}

TEST(ChatSearchSnippetTest, MarkupScannerGivesThePatternsResults) {
  // The reference the scanner is held to: a run of markers becomes one space, and a link becomes
  // its label. The label is kept as written, markers included.
  const platform::Regex markup(R"([*_`#>|]+|\[([^\]]*)]\([^)]*\))");
  auto viaPattern = [&](const std::string& text) {
    return markup.replace(text, [](const platform::RegexMatch& m) -> std::string {
      // Group 1 takes part only when the link branch matched. Marker runs and links with an empty
      // label both end up as a space.
      if (m.groups.size() > 1 && m.groups[1] && !m.groups[1]->value.empty()) return m.groups[1]->value;
      return " ";
    });
  };
  // Nearly every symbol here means something to the pattern, so short random texts often form
  // whole, broken and nested links.
  const std::string alphabet = "ab *_`#>|[]()\n\u00E9";
  std::vector<std::string> symbols;
  for (std::size_t i = 0; i < alphabet.size();) {
    // Two bytes is right for the one non-ASCII character in the alphabet. A longer character added
    // there would be split into invalid UTF-8.
    auto len = (static_cast<unsigned char>(alphabet[i]) >= 0xC0) ? 2 : 1;
    symbols.push_back(alphabet.substr(i, len));
    i += len;
  }
  // A fixed seed gives the same texts on every run, so a mismatch can be repeated.
  std::mt19937 random(20261218);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Lengths run from 0 to 23, so the empty text is tried too.
    auto length = random() % 24;
    for (unsigned i = 0; i < length; ++i) text += symbols[random() % symbols.size()];
    ASSERT_EQ(ChatSearchRepo::stripMarkup(text), viaPattern(text)) << text;
  }
}

TEST(ChatSearchRepoTest, SearchesTheIndexAndKeepsTitleMatchesWhenItFails) {
  auto index = std::make_shared<StubIndex>();
  auto conversations = std::make_shared<StubConversations>();
  conversations->items.set({conversation("t", "Tea plans", 1), conversation("m", "Other", 9)});
  index->matches = {match("m", "m1", 5, "tea at five")};
  ChatSearchRepo repo(index, conversations);

  EXPECT_TRUE(repo.search("   ").empty());
  EXPECT_TRUE(repo.searchTitles(" ").empty());
  // A blank query has no terms and returns before the index is asked.
  EXPECT_EQ(index->calls, 0);

  // "t" comes first for its title although "m" has the later activity. "m" is found only through
  // its message, so the title search leaves it out.
  EXPECT_EQ(idsOf(repo.search("tea")), (std::vector<std::string>{"t", "m"}));
  EXPECT_EQ(idsOf(repo.searchTitles("tea")), (std::vector<std::string>{"t"}));

  // From here both findMessages and prepare throw. The search falls back to title matches, and
  // prepare must swallow the error, since an escaping exception would fail the test.
  index->failure = std::make_exception_ptr(platform::IoError("store locked"));
  ::testing::internal::CaptureStderr();
  auto results = repo.search("tea");
  repo.prepare();
  auto log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(idsOf(results), (std::vector<std::string>{"t"}));
  // The newline straight after the class name pins that the line ends there, so the error's own
  // text, "store locked", is not on it.
  EXPECT_NE(log.find("[WARNING] [ChatSearchRepo] Failed to search messages: IoError\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[WARNING] [ChatSearchRepo] Failed to prepare search: IoError\n"), std::string::npos) << log;
}

TEST(ChatSearchSnippetTest, AReplyOfUnclosedBracketsIsScannedInOnePass) {
  // 128 KiB of "[" with no closing bracket: the backtracking pattern would rescan the rest of
  // the text for each one.
  std::string text(131072, '[');
  text += " tea";
  // The ellipsis is three bytes in UTF-8, so this compares just the first character: the front of
  // the text was cut because the hit lies at its far end.
  EXPECT_EQ(ChatSearchRepo::searchSnippet(text, {"tea"}).substr(0, 3), "\u2026");
}

}  // namespace
}  // namespace vorla::chat::chat_search_repo_test
