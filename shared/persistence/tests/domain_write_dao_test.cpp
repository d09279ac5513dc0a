/*
 * Exercises the plain write operations against a real database: appending to a conversation's
 * message chain, splitting a chain off, scheduled deletion, upserts and single-column updates.
 * Each test changes rows through the writer and judges the result through the reader, so the
 * checks look at stored state and not at return values alone. Rows that an append would not
 * produce are put in through the cache interface, which stores the links it is given. Every test
 * starts with a conversation "c1" whose last activity is 100.
 */
#include <gtest/gtest.h>

#include "shared/persistence/tests/test_support.hpp"

namespace vorla::persistence::testing::domain_write_dao_test {
namespace {

class DomainWrites : public DatabaseTest {
 protected:
  // The base set-up has to run first, since writer() is used right after it.
  void SetUp() override {
    DatabaseTest::SetUp();
    writer().upsertConversation(conversation("c1", 100));
  }
};

TEST_F(DomainWrites, AppendChainsMessagesAndTouchesTheConversation) {
  // The previous id passed in, "ignored", is not stored: the append works out the link itself, and
  // a first message gets none.
  auto first = writer().appendMessage(message("m1", "c1", 200, "ignored"), {event("e1", "m1", 0)});
  EXPECT_EQ(first.previousMessageId, std::nullopt);
  auto second = writer().appendMessage(message("m2", "c1", 300), {});
  EXPECT_EQ(second.previousMessageId, "m1");
  EXPECT_EQ(reader().getMessage("m2"), second);
  auto c = *reader().getConversation("c1");
  EXPECT_EQ(c.lastActivityAt, 300);
  EXPECT_EQ(c.updatedAt, 300);
}

TEST_F(DomainWrites, AppendAfterATieOnCreatedAtPointsAtTheGreaterId) {
  // Both rows have time 5, so the time alone cannot tell which is last. "b" names "a" as its
  // predecessor and ends the chain.
  cache().putMessages({message("a", "c1", 5), message("b", "c1", 5, "a")});
  EXPECT_EQ(writer().appendMessage(message("z", "c1", 6), {}).previousMessageId, "b");
}

TEST_F(DomainWrites, AppendGoesAfterTheMessageStoredLastWhenCreationTimesDisagree) {
  struct Case {
    const char* name;
    std::vector<MessageEntity> stored;
    const char* expected;
  };
  const std::vector<Case> cases = {
      // Stored after "b" although its time was taken earlier.
      {"an earlier time stored last", {message("a", "c1", 5), message("b", "c1", 7, "a"), message("c", "c1", 6, "b")},
       "c"},
      // Three messages of one millisecond, the lower ids stored after the greater one.
      {"one millisecond", {message("m", "c1", 5), message("b", "c1", 5, "m"), message("a", "c1", 5, "b")}, "a"},
      // A conversation whose first message was split off: its own chain ends at its newest.
      {"no message follows", {message("x", "c1", 5), message("y", "c1", 6)}, "y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Deleting the conversations takes their messages along, so each case can use the ids "a", "b"
    // and "z" again.
    writer().deleteAllConversations();
    writer().upsertConversation(conversation("c1", 100));
    cache().putMessages(c.stored);
    const auto appended = writer().appendMessage(message("z", "c1", 9), {});
    EXPECT_EQ(appended.previousMessageId, c.expected);
    // And the chain goes on from there.
    EXPECT_EQ(writer().appendMessage(message("zz", "c1", 9), {}).previousMessageId, "z");
  }
}

TEST_F(DomainWrites, AppendRollsBackOnADuplicatePosition) {
  // Both events claim position 0 of "m1". The failure undoes the whole append: the message, the
  // first event and the move of last activity from 100 to 200.
  EXPECT_THROW(writer().appendMessage(message("m1", "c1", 200), {event("e1", "m1", 0), event("e2", "m1", 0)}),
               SqliteError);
  EXPECT_FALSE(reader().getMessage("m1"));
  EXPECT_TRUE(reader().getAllEventsRaw().empty());
  EXPECT_EQ(reader().getConversation("c1")->lastActivityAt, 100);
}

TEST_F(DomainWrites, AppendToAMissingConversationFailsOnTheForeignKey) {
  try {
    writer().appendMessage(message("m1", "nope", 1), {});
    FAIL();
  } catch (const SqliteError& e) {
    // 787 is SQLite's extended code for a foreign key violation: 19 for a constraint, plus 3 *
    // 256.
    EXPECT_EQ(e.extendedCode(), 787);
  }
}

TEST_F(DomainWrites, SplitMovesTheTailAndRecomputesTheOriginal) {
  writer().appendMessage(message("m1", "c1", 200), {event("e1", "m1", 0)});
  writer().appendMessage(message("m2", "c1", 300), {event("e2", "m2", 0)});
  writer().appendMessage(message("m3", "c1", 400), {});
  auto branch = conversation("b1", 999);
  branch.updatedAt = 777;
  // "m2" heads the new chain and loses its link to "m1", while "m3" keeps pointing at "m2". The
  // original is left with "m1", so its last activity falls from 400 to 200, and it takes updatedAt
  // 777 from the branch. The branch keeps its own last activity of 999, although its newest
  // message is from 400.
  writer().splitConversationBranch("c1", branch, "m2", {"m2", "m3"});
  auto original = *reader().getConversation("c1");
  EXPECT_EQ(original.lastActivityAt, 200);
  EXPECT_EQ(original.updatedAt, 777);
  auto moved = reader().getMessages("b1");
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].previousMessageId, std::nullopt);
  EXPECT_EQ(moved[1].previousMessageId, "m2");
  EXPECT_EQ(reader().getEvents("b1").size(), 1u);
  EXPECT_EQ(reader().getConversation("b1")->lastActivityAt, 999);

  writer().splitConversationBranch("c1", conversation("b2", 5), "m1", {"m1"});
  EXPECT_EQ(reader().getConversation("c1")->lastActivityAt, 10) << "no messages left: its created_at";
}

TEST_F(DomainWrites, SplitRequirementsFailBeforeAnyChange) {
  writer().appendMessage(message("m1", "c1", 200), {});
  // The ids to move must include the message the split starts at: an empty list fails, and so does
  // a list that holds just "m2".
  EXPECT_THROW(writer().splitConversationBranch("c1", conversation("b"), "m1", {}), platform::IllegalArgumentError);
  EXPECT_THROW(writer().splitConversationBranch("c1", conversation("b"), "m1", {"m2"}), platform::IllegalArgumentError);
  EXPECT_FALSE(reader().getConversation("b"));
}

TEST_F(DomainWrites, FinalizeDeletesExactlyTheDueConversations) {
  for (const char* id : {"due", "later", "active"}) writer().upsertConversation(conversation(id));
  writer().appendMessage(message("m1", "due", 1), {event("e1", "m1", 0)});
  // The deadline is inclusive: with a now of 1000, a deadline of 1000 is due and 1001 is not. "c1"
  // would be overdue at 5, but the undo takes it off the schedule.
  writer().scheduleConversationDelete("due", 1000);
  writer().scheduleConversationDelete("later", 1001);
  writer().scheduleConversationDelete("c1", 5);
  writer().undoConversationDelete("c1");
  EXPECT_EQ(reader().getConversation("later")->updatedAt, 100) << "scheduling leaves updated_at";
  EXPECT_EQ(writer().finalizeExpiredConversationDeletes(1000), std::vector<std::string>{"due"});
  EXPECT_FALSE(reader().getConversation("due"));
  EXPECT_TRUE(reader().getConversation("later"));
  EXPECT_TRUE(reader().getConversation("c1"));
  EXPECT_TRUE(reader().getAllEventsRaw().empty());
}

TEST_F(DomainWrites, UpsertRewritesEveryColumnAndKeepsChildren) {
  writer().appendMessage(message("m1", "c1", 200), {event("e1", "m1", 0)});
  // The numbers 1 to 5 all differ, so two swapped columns would show in the comparison. The event
  // must survive, which rules out an upsert that deletes the row and inserts it again, since a
  // deleted conversation takes its events along.
  ConversationEntity changed{"c1", kVault, bytes("new"), 1, 2, 3, 4, 5};
  writer().upsertConversation(changed);
  EXPECT_EQ(reader().getConversation("c1"), changed);
  EXPECT_EQ(reader().getEvents("c1").size(), 1u);

  MemoryEntity memory{"mem", kVault, bytes("s"), bytes("d"), "m1", 1, 2};
  writer().upsertMemory(memory);
  // An absent detail must overwrite the stored one, and a changed creation time must be taken over
  // as well.
  memory.detail = std::nullopt;
  memory.createdAt = 9;
  writer().upsertMemory(memory);
  EXPECT_EQ(reader().getMemory("mem"), memory);
}

TEST_F(DomainWrites, UpdatesAndReplacements) {
  writer().appendMessage(message("m1", "c1", 200), {event("e1", "m1", 0), event("e2", "m1", 1)});
  writer().updateConversationPin("c1", 50, 201);
  writer().updateConversationPin("c1", std::nullopt, 202);
  writer().updateConversationTitle("c1", bytes("t"), 203);
  writer().touchConversation("c1", 204);
  // The later of the two pin calls wins, so the pin is gone. The touch at 204 sets both last
  // activity and updatedAt.
  auto c = *reader().getConversation("c1");
  EXPECT_EQ(c.pinnedAt, std::nullopt);
  EXPECT_EQ(c.title, bytes("t"));
  EXPECT_EQ(c.lastActivityAt, 204);
  EXPECT_EQ(c.updatedAt, 204);

  // An empty list clears the message's events and still stamps the message with 300; the
  // conversation stays at 204.
  writer().replaceEvents("m1", {}, 300);
  EXPECT_TRUE(reader().getEventsForMessageRaw("m1").empty());
  EXPECT_EQ(reader().getMessage("m1")->updatedAt, 300);
  EXPECT_EQ(reader().getConversation("c1")->updatedAt, 204);

  writer().deleteAllMemories();
  writer().deleteAllConversations();
  EXPECT_EQ(reader().countConversations(), 0);
  EXPECT_TRUE(reader().getAllMessagesRaw().empty());
}

}  // namespace
}  // namespace vorla::persistence::testing::domain_write_dao_test
