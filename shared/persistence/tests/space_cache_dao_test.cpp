/*
 * Checks how the cached directory and pages are replaced together with the conversation, message
 * and event rows that belong to them. Every test starts from the same filled cache, applies one or
 * more replacements or removals, and looks at both the cache rows and the related tables. The main
 * rules are that a replacement removes what it does not list, that the directory row survives such
 * pruning, and that a failed replacement changes nothing.
 */
#include <gtest/gtest.h>

#include "shared/persistence/tests/test_support.hpp"

namespace vorla::persistence::testing::space_cache_dao_test {
namespace {

// Reads the table directly, so the tests can see leftover rows without knowing their ids. Sorting
// gives the comparisons a fixed order.
std::vector<std::string> cacheIds(Database& db) {
  return db.read([](Connection& c) {
    auto s = c.prepare("SELECT id FROM space_cache ORDER BY id");
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
  });
}

class SpaceCache : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    cache().replaceDirectory({"directory", bytes("dir-1")}, {conversation("c1"), conversation("c2")}, {"c1", "c2", "named"});
    cache().put({"c1", bytes("page-1")});
    cache().put({"c2", bytes("page-2")});
    cache().put({"named", bytes("n")});
    // Added after the directory was replaced and not among its listed ids, so it stays until the
    // next pruning.
    cache().put({"stale", bytes("s")});
    cache().replacePage({"c1", bytes("page-1")}, {message("m1", "c1", 1), message("m2", "c1", 2, "m1")},
                        {event("e1", "m1", 0), event("e2", "m2", 0)});
  }
};

TEST_F(SpaceCache, ReplaceDirectoryKeepsExactlyWhatIsListed) {
  auto kept = conversation("c1", 555);
  // The last argument names the pages to keep: c2, named and stale go, while the directory row
  // stays without being listed. The c1 conversation takes its new values without losing its
  // messages.
  cache().replaceDirectory({"directory", bytes("dir-2")}, {kept}, {"c1"});
  EXPECT_EQ(cacheIds(db->database()), (std::vector<std::string>{"c1", "directory"}));
  EXPECT_EQ(cache().get("directory")->payload, bytes("dir-2"));
  EXPECT_EQ(reader().getAllConversationsRaw(), std::vector<ConversationEntity>{kept});
  EXPECT_EQ(reader().getMessages("c1").size(), 2u) << "a listed conversation keeps its messages";

  cache().replaceDirectory({"directory", bytes("dir-3")}, {}, {});
  EXPECT_EQ(cacheIds(db->database()), std::vector<std::string>{"directory"});
  EXPECT_EQ(reader().countConversations(), 0);
  // The events disappear along with the conversations, although the call names neither messages
  // nor events.
  EXPECT_TRUE(cache().eventIds().empty());
}

TEST_F(SpaceCache, ReplacePageDropsEarlierMessagesOfTheConversation) {
  // The new page lists just m3, so m1 and m2 go, and their events e1 and e2 with them.
  cache().replacePage({"c1", bytes("page-1b")}, {message("m3", "c1", 3)}, {event("e3", "m3", 0)});
  auto messages = reader().getMessages("c1");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, "m3");
  EXPECT_EQ(cache().eventIds(), std::vector<std::string>{"e3"});
  EXPECT_EQ(cache().get("c1")->payload, bytes("page-1b"));
}

TEST_F(SpaceCache, ReplacementsRollBackOnAForeignKeyFailure) {
  // The event refers to a message that does not exist. The page bytes and the old messages must
  // both come back, so the replacement has to be a single transaction.
  EXPECT_THROW(cache().replacePage({"c1", bytes("bad")}, {message("m9", "c1", 9)}, {event("e9", "missing", 0)}),
               SqliteError);
  EXPECT_EQ(reader().getMessages("c1").size(), 2u);
  EXPECT_EQ(cache().get("c1")->payload, bytes("page-1"));

  auto orphan = conversation("c3");
  // The directory replacement is valid by itself; the message for an unknown conversation then
  // fails. Because both share the outer write, the completed first step must be undone too,
  // leaving two conversations and no c3.
  EXPECT_THROW(db->database().write([&](Connection&) {
    cache().replaceDirectory({"directory", bytes("bad")}, {orphan}, {});
    cache().putMessages({message("mx", "nowhere", 1)});
  }),
               SqliteError);
  EXPECT_EQ(cacheIds(db->database()), (std::vector<std::string>{"c1", "c2", "directory", "named", "stale"}));
  EXPECT_EQ(reader().countConversations(), 2);
}

TEST_F(SpaceCache, RemoveUnlistedPagesNeverRemovesTheDirectory) {
  cache().removeUnlistedPages({"named"});
  EXPECT_EQ(cacheIds(db->database()), (std::vector<std::string>{"directory", "named"}));
  cache().remove("named");
  EXPECT_FALSE(cache().get("named"));
}

TEST_F(SpaceCache, UpsertsReplaceRowsButACollidingNewMessageIsSilentlyDropped) {
  // Uses an existing id, so the stored row is updated, with its time going from 2 to 99.
  auto changed = message("m2", "c1", 99, "m1");
  cache().putMessages({changed});
  EXPECT_EQ(reader().getMessage("m2"), changed);
  // Same (conversation, predecessor) as m2 under a new id: the insert hits the unique index,
  // the update by id finds nothing, and nothing is stored.
  EXPECT_NO_THROW(cache().putMessages({message("m-new", "c1", 5, "m1")}));
  EXPECT_FALSE(reader().getMessage("m-new"));
  cache().removeMessages("c1");
  EXPECT_TRUE(reader().getMessages("c1").empty());
}

}  // namespace
}  // namespace vorla::persistence::testing::space_cache_dao_test
