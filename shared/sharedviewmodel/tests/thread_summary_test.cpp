/*
 * Feeds chat lists to a ThreadSummary step by step and compares the state it writes with a table
 * of expected bars, flags and tracked ids. Rows are written as short specs, turned into list items
 * and handed over after the shown conversation has been set in the state. The summary lives
 * through all steps of a case, so a later step's result depends on the ids that earlier steps left
 * tracked. A second test checks that the rest of the state is left alone.
 */
#include "shared/sharedviewmodel/chat/thread_summary.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorla::sharedviewmodel::thread_summary_test {
namespace {

using model::ChatListItem;
using model::ThreadActivity;

// The table fills this by position, so the field order is part of every row: {"a", 9, NEEDS_YOU,
// false, true} means not my turn but awaiting my review. Swapping two of the bool fields would
// still compile and quietly change the cases.
struct RowSpec {
  std::string id;
  std::int64_t lastActivityAt = 0;
  ThreadActivity activity = ThreadActivity::IDLE;
  bool isMyTurn = false;
  bool isAwaitingMyReview = false;
  bool titleFollows = false;
};

// The name is derived from the id, "a" giving "Chat a", so that barOf can check a bar entry's
// title without the table spelling it out.
ChatListItem item(const RowSpec& spec) {
  ChatListItem row;
  row.id = spec.id;
  row.name = "Chat " + spec.id;
  row.lastActivityAt = spec.lastActivityAt;
  row.activity = spec.activity;
  row.isMyTurn = spec.isMyTurn;
  row.isAwaitingMyReview = spec.isAwaitingMyReview;
  row.titleFollows = spec.titleFollows;
  return row;
}

// Sets isMyTurn as well, because a REPLYING row without it is neither put in the bar nor tracked.
// Rows for that situation are written out in braces instead.
RowSpec replying(std::string id, std::int64_t at) { return {std::move(id), at, ThreadActivity::REPLYING, true}; }
RowSpec unread(std::string id, std::int64_t at) { return {std::move(id), at, ThreadActivity::UNREAD}; }
RowSpec idle(std::string id, std::int64_t at) { return {std::move(id), at}; }

// One list the repository publishes while `shown` is the shown conversation, and what follows.
struct Step {
  // Empty when no conversation is shown. An unread or needs-you row does not ask for attention
  // while it is the shown one.
  std::optional<std::string> shown;
  std::vector<RowSpec> rows;
  // Bar entries in order: the id, with "*" when it is replying.
  std::vector<std::string> bar;
  // Expected when a row other than the shown one is UNREAD or NEEDS_YOU; replying rows alone leave
  // it false.
  bool attention = false;
  // Expected only when the shown conversation is itself in the list and is replying or has
  // titleFollows. Whose turn it is does not matter: a shown REPLYING row with isMyTurn false sets
  // this flag though the bar stays empty.
  bool titleComing = false;
  // The ids remembered from one list to the next, which can be more than the bar shows: with four
  // chats replying all four are tracked, but three are listed. An id enters by replying on the
  // user's turn, stays while unread or awaiting review, and goes once idle or missing from the
  // list.
  std::set<std::string> tracked;
};

// Steps build on each other: an unread "a" is in the bar only if an earlier step had it replying,
// so reordering them changes what is expected.
struct Case {
  const char* name;
  std::vector<Step> steps;
};

// Flattens the bar to text that can be compared in one go, a replying "b" becoming "b*". A wrong
// title is reported here but does not stop the comparison.
std::vector<std::string> barOf(const ChatUiState& state) {
  std::vector<std::string> out;
  for (const auto& status : state.rest().threadBarStatuses) {
    EXPECT_EQ(status.title, "Chat " + status.conversationId);
    out.push_back(status.conversationId + (status.isReplying ? "*" : ""));
  }
  return out;
}

// Replying chats come first, then finished ones, each group newest first: "b" replying at 5
// precedes "a" unread at 50. Times 10, 40, 30 and 20 keep 40, 30 and 20, and equal times keep the
// list's order.
TEST(ThreadSummaryTest, BarAttentionAndTitleFlagFollowTheList) {
  const std::vector<Case> cases = {
      {"four replying show the three newest",
       {{std::nullopt,
         {replying("a", 10), replying("b", 40), replying("c", 30), replying("d", 20)},
         {"b*", "c*", "d*"},
         false,
         false,
         {"a", "b", "c", "d"}}}},
      {"a finished reply stays after the replying ones until read, then leaves",
       {{std::nullopt, {replying("a", 10), replying("b", 5)}, {"a*", "b*"}, false, false, {"a", "b"}},
        {std::nullopt, {unread("a", 50), replying("b", 5)}, {"b*", "a"}, true, false, {"a", "b"}},
        {std::nullopt, {idle("a", 50), replying("b", 5)}, {"b*"}, false, false, {"b"}},
        // Read once, it is no longer tracked: unread again, it only asks for attention.
        {std::nullopt, {unread("a", 60), replying("b", 5)}, {"b*"}, true, false, {"b"}}}},
      {"a reply awaiting review stays while it waits",
       {{"x", {replying("a", 1), replying("b", 2)}, {"b*", "a*"}, false, false, {"a", "b"}},
        {"x",
         {{"a", 9, ThreadActivity::NEEDS_YOU, false, true}, {"b", 8, ThreadActivity::IDLE, false, true}},
         {"a", "b"},
         true,
         false,
         {"a", "b"}}}},
      {"unread never seen replying asks for attention only, unless shown",
       {{std::nullopt, {unread("a", 1)}, {}, true, false, {}},
        {"a", {unread("a", 1)}, {}, false, false, {}},
        {"b", {unread("a", 1), idle("b", 2)}, {}, true, false, {}}}},
      {"needs-you asks for attention but is not put in the bar by itself",
       {{"x", {{"a", 1, ThreadActivity::NEEDS_YOU}}, {}, true, false, {}},
        {"a", {{"a", 1, ThreadActivity::NEEDS_YOU}}, {}, false, false, {}}}},
      {"the shown chat replying or waiting for its title",
       {{"a", {{"a", 1, ThreadActivity::REPLYING}}, {}, false, true, {}},
        {"a", {{"a", 1, ThreadActivity::IDLE, false, false, true}}, {}, false, true, {}},
        {"a", {idle("a", 1), {"b", 1, ThreadActivity::IDLE, false, false, true}}, {}, false, false, {}},
        {"z", {{"a", 1, ThreadActivity::REPLYING}}, {}, false, false, {}},
        {std::nullopt, {{"a", 1, ThreadActivity::IDLE, false, false, true}}, {}, false, false, {}}}},
      {"another member's reply is not the user's",
       {{std::nullopt, {{"a", 1, ThreadActivity::REPLYING, false}}, {}, false, false, {}}}},
      {"ties keep the list's order",
       {{std::nullopt, {replying("a", 5), replying("b", 5), replying("c", 7)}, {"c*", "a*", "b*"}, false, false,
         {"a", "b", "c"}}}},
      {"a replying chat awaiting review is listed once",
       {{std::nullopt, {replying("a", 1)}, {"a*"}, false, false, {"a"}},
        {std::nullopt, {{"a", 1, ThreadActivity::REPLYING, true, true}}, {"a*"}, false, false, {"a"}}}},
      {"an empty list clears everything",
       {{std::nullopt, {replying("a", 1), unread("b", 2)}, {"a*"}, true, false, {"a"}},
        {"a", {}, {}, false, false, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // State and summary are new for each case, since the cases reuse ids such as "a" and a
    // leftover tracked id would put a chat in the wrong bar.
    platform::MutableStateStream<ChatUiState> state{ChatUiState{}};
    ThreadSummary summary(state);
    int index = 0;
    for (const auto& step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(index++));
      // Must come before showThreadSummary, which judges attention and the title flag against the
      // shown id at the time of the call. Nothing else is reset, so the previous step's bar and
      // flags are still there for the summary to replace.
      state.update([&](ChatUiState s) {
        s.editRest().conversationId = step.shown;
        return s;
      });
      std::vector<ChatListItem> rows;
      for (const auto& spec : step.rows) rows.push_back(item(spec));
      summary.showThreadSummary(rows);
      auto s = state.value();
      EXPECT_EQ(barOf(s), step.bar);
      EXPECT_EQ(s.rest().threadsNeedAttention, step.attention);
      EXPECT_EQ(s.rest().isListedTitleComing, step.titleComing);
      // Catches what the bar cannot show, such as a chat cut by the limit of three that still has
      // to be remembered.
      EXPECT_EQ(summary.tracked(), step.tracked);
    }
  }
}

// Compares the whole state after emptying the bar, so a change to any other compared field fails.
// The row is chosen to leave both flags false: a single replying chat that is not the shown "x".
// An unread one would raise the attention flag and break the equality.
TEST(ThreadSummaryTest, OnlyTheBarFieldsChange) {
  ChatUiState before;
  before.editRest().conversationId = "x";
  before.inputText = "typing";
  before.editRest().messages = std::vector<model::ChatMessage>(2);
  platform::MutableStateStream<ChatUiState> state{before};
  ThreadSummary summary(state);
  summary.showThreadSummary({item(replying("a", 1))});
  auto after = state.value();
  after.editRest().threadBarStatuses.clear();
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::thread_summary_test
