/*
 * Checks how a conversation row becomes a list item once it is combined with activity inputs, a
 * clock and a time zone. A table of cases pairs turn states with read marks and with membership in
 * the replying and undelivered sets, then compares the resulting activity and turn flags. Further
 * tests follow single fields from row to item, including times that cannot be parsed, and check
 * that a whole list keeps its order. The inputs are joined to rows by conversation id, so a row's
 * id has to match the key used in the sets, the read marks and the origins.
 */
#include "shared/chat/conversation/chat_list_items.hpp"

#include <gtest/gtest.h>

namespace vorla::chat::chat_list_items_test {
namespace {

using model::ThreadActivity;
using model::ThreadTurnState;
using model::dto::ConversationListRow;

constexpr std::int64_t kActivity = 1'704'067'200'000;  // 2024-01-01T00:00:00Z
// One hour after the activity, so both fall on the same UTC day and the item shows a time of day.
const platform::Instant kNow{platform::Millis{kActivity + 3'600'000}};

// The revision of 5 is what the read marks are measured against, and lastActivityAt is the same
// instant as kActivity. Changing either one here shifts the expected results of the table below.
ConversationListRow row(std::optional<ThreadTurnState> turn = std::nullopt, bool mine = false) {
  ConversationListRow r;
  r.id = "c";
  r.name = "## Trip plans";
  r.createdAt = "2023-12-31T00:00:00Z";
  r.lastActivityAt = "2024-01-01T00:00:00Z";
  r.noteIds = {"n1"};
  r.revision = 5;
  r.turnState = turn;
  r.turnIsMine = mine;
  return r;
}

// Without a seen revision the document holds no mark for "c", and the baseline time alone decides
// whether the row is unread.
ConversationReadDoc readAt(std::optional<std::int64_t> seenRevision) {
  ConversationReadDoc doc;
  doc.baselineAtMs = 0;
  if (seenRevision) doc.seen.put("c", *seenRevision);
  return doc;
}

// The row stands at revision 5, so a mark at 4 leaves one revision unseen and a mark at 5 covers
// it.
const auto kUnseen = std::optional(readAt(4));
const auto kSeen = std::optional(readAt(5));

TEST(ChatListItemsTest, ActivityAndTurnFlagsFollowTheRules) {
  struct Case {
    const char* name;
    ConversationListRow row;
    bool replying;
    bool undelivered;
    std::optional<ConversationReadDoc> read;
    ThreadActivity activity;
    bool myTurn;
    bool awaitingMyReview;
  };
  // Without a revision there is nothing to compare with the mark, and the expected activity is
  // IDLE even with the read document that makes other rows unread.
  auto noRevision = row();
  noRevision.revision.reset();
  auto baselineLater = readAt(std::nullopt);  // no mark: unseen when the baseline is earlier
  // The baseline comparison is strict: activity at exactly the baseline counts as read, while a
  // baseline one millisecond earlier leaves the row unread.
  baselineLater.baselineAtMs = kActivity;
  auto baselineEarlier = readAt(std::nullopt);
  baselineEarlier.baselineAtMs = kActivity - 1;
  // The order of precedence shows in the overlaps. Replying wins over undelivered, and undelivered
  // wins over a generating turn. A review that is mine stays NEEDS_YOU even when seen, while
  // another's stays IDLE even when unseen. A failed turn of mine needs me until it is seen;
  // another's failed turn is merely UNREAD.
  const std::vector<Case> cases = {
      {"replying and undelivered", row(), true, true, kUnseen, ThreadActivity::REPLYING, true, false},
      {"undelivered, generating, not mine", row(ThreadTurnState::GENERATING), false, true, kSeen,
       ThreadActivity::NEEDS_YOU, false, false},
      {"undelivered, generating, mine", row(ThreadTurnState::GENERATING, true), false, true, kSeen,
       ThreadActivity::NEEDS_YOU, true, false},
      {"generating", row(ThreadTurnState::GENERATING), false, false, kSeen, ThreadActivity::REPLYING, false, false},
      {"awaiting review, another's, unseen", row(ThreadTurnState::AWAITING_REVIEW), false, false, kUnseen,
       ThreadActivity::IDLE, false, false},
      {"awaiting review, mine, seen", row(ThreadTurnState::AWAITING_REVIEW, true), false, false, kSeen,
       ThreadActivity::NEEDS_YOU, false, true},
      {"failed, mine, unseen", row(ThreadTurnState::FAILED, true), false, false, kUnseen, ThreadActivity::NEEDS_YOU,
       false, false},
      {"failed, mine, seen", row(ThreadTurnState::FAILED, true), false, false, kSeen, ThreadActivity::IDLE, false,
       false},
      {"failed, another's, unseen", row(ThreadTurnState::FAILED), false, false, kUnseen, ThreadActivity::UNREAD, false,
       false},
      {"ended, unseen", row(ThreadTurnState::ENDED), false, false, kUnseen, ThreadActivity::UNREAD, false, false},
      {"ended, seen", row(ThreadTurnState::ENDED), false, false, kSeen, ThreadActivity::IDLE, false, false},
      {"no turn, unseen", row(), false, false, kUnseen, ThreadActivity::UNREAD, false, false},
      {"no turn, no mark, baseline earlier", row(), false, false, baselineEarlier, ThreadActivity::UNREAD, false,
       false},
      {"no turn, no mark, baseline at the activity", row(), false, false, baselineLater, ThreadActivity::IDLE, false,
       false},
      {"no read markers yet", row(), false, false, std::nullopt, ThreadActivity::IDLE, false, false},
      {"row without a revision", noRevision, false, false, kUnseen, ThreadActivity::IDLE, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ActivityInputs inputs;
    // The key must equal the id that row() gives, or the flag would not reach the item.
    if (c.replying) inputs.replying.insert("c");
    if (c.undelivered) inputs.undelivered.insert("c");
    inputs.read = c.read;
    auto item = chatListItem(c.row, inputs, kNow, platform::TimeZone::utc());
    EXPECT_EQ(item.activity, c.activity);
    EXPECT_EQ(item.isMyTurn, c.myTurn);
    EXPECT_EQ(item.isAwaitingMyReview, c.awaitingMyReview);
  }
}

TEST(ChatListItemsTest, FieldsComeFromTheRowAndTheOrigins) {
  ActivityInputs inputs;
  // "d" has an origin whose link is empty and "e" has none at all, so the test can tell a present
  // but empty link from a missing one.
  inputs.agentOrigins = {{"c", "link-1"}, {"d", ""}};
  auto personal = row();
  personal.pinnedAt = "2024-01-01T00:00:00.250Z";
  personal.titleFollows = true;
  auto item = chatListItem(personal, inputs, kNow, platform::TimeZone::utc());
  EXPECT_EQ(item.id, "c");
  // The stored name is "## Trip plans"; the heading marks are dropped for display.
  EXPECT_EQ(item.name, "Trip plans");
  EXPECT_EQ(item.lastActivityAt, kActivity);
  EXPECT_EQ(item.formattedLastActivity, "12:00 AM");
  // The fraction .250 in the pinned time survives as 250 milliseconds.
  EXPECT_EQ(item.pinnedAt, kActivity + 250);
  EXPECT_EQ(item.noteIds, std::vector<std::string>{"n1"});
  EXPECT_EQ(item.agentLinkId, "link-1");
  EXPECT_TRUE(item.titleFollows);

  auto emptyLink = row();
  emptyLink.id = "d";
  EXPECT_EQ(chatListItem(emptyLink, inputs, kNow, platform::TimeZone::utc()).agentLinkId, std::optional<std::string>(""));
  auto noOrigin = row();
  noOrigin.id = "e";
  EXPECT_EQ(chatListItem(noOrigin, inputs, kNow, platform::TimeZone::utc()).agentLinkId, std::nullopt);
  // This row keeps the id "c", which does have the origin "link-1", so the missing link below
  // comes from the row being shared and not from a failed lookup.
  auto shared = row();
  shared.isShared = true;
  auto sharedItem = chatListItem(shared, inputs, kNow, platform::TimeZone::utc());
  EXPECT_TRUE(sharedItem.isShared);
  EXPECT_EQ(sharedItem.agentLinkId, std::nullopt);

  // Unparseable times do not fail the conversion: the optional pin becomes absent, while the
  // activity time, which has no absent form, falls back to 0 with an empty label.
  auto unreadable = row();
  unreadable.pinnedAt = "yesterday";
  unreadable.lastActivityAt = "not a time";
  auto bad = chatListItem(unreadable, inputs, kNow, platform::TimeZone::utc());
  EXPECT_EQ(bad.pinnedAt, std::nullopt);
  EXPECT_EQ(bad.lastActivityAt, 0);
  EXPECT_EQ(bad.formattedLastActivity, "");
}

TEST(ChatListItemsTest, ListsKeepLengthAndOrder) {
  auto a = row();
  a.id = "a";
  auto b = row();
  b.id = "b";
  // The same conversation appears twice on purpose of the check: rows are mapped one for one,
  // neither merged by id nor sorted.
  auto items = chatListItems(platform::SharedVector<model::dto::ConversationListRow>{b, a, b}, ActivityInputs{});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "b");
  EXPECT_EQ(items[1].id, "a");
  EXPECT_EQ(items[2].id, "b");
}

}  // namespace
}  // namespace vorla::chat::chat_list_items_test
