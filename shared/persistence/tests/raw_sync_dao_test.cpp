/*
 * Exercises one-shot and observed reads of conversations, messages, events and memories against
 * rows written through the writer and the cache. The observed cases run the stream on a worker and
 * take its results one at a time, so a surplus or wrong emission shows up as an unexpected next
 * value. They fix when a query runs again: after a committed change to a table it depends on, even
 * if the result is the same, and not after a rollback.
 */
#include <gtest/gtest.h>

#include "platform/async/channel.hpp"
#include "platform/async/scope.hpp"
#include "shared/persistence/tests/test_support.hpp"

namespace vorla::persistence::testing::raw_sync_dao_test {
namespace {

std::vector<std::string> ids(const std::vector<ConversationEntity>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

class RawReads : public DatabaseTest {};

TEST_F(RawReads, PinnedFirstPage) {
  writer().upsertConversation(conversation("old-pin", 10, 1));
  writer().upsertConversation(conversation("new-pin", 20, 2));
  writer().upsertConversation(conversation("recent", 300));
  writer().upsertConversation(conversation("older", 200));
  writer().upsertConversation(conversation("gone-pin", 400, 3));
  // A conversation waiting for deletion vanishes from the page and from getConversations, but the
  // raw list and the count still include it, hence 5 below.
  writer().scheduleConversationDelete("gone-pin", 1);
  struct Case {
    int limit;
    std::vector<std::string> expected;
  };
  // The limit applies to the unpinned rows alone: 0 still returns both pins, 1 adds the most
  // recent unpinned row, and -1 means no limit.
  for (const auto& [limit, expected] :
       std::vector<Case>{{0, {"new-pin", "old-pin"}},
                         {1, {"new-pin", "old-pin", "recent"}},
                         {-1, {"new-pin", "old-pin", "recent", "older"}}}) {
    EXPECT_EQ(ids(platform::first(reader().observeConversationPage(limit))), expected) << limit;
  }
  // This list ignores pinning and goes by time, newest first: 300, 200, 20, 10.
  EXPECT_EQ(ids(reader().getConversations()), (std::vector<std::string>{"recent", "older", "new-pin", "old-pin"}));
  EXPECT_EQ(reader().getAllConversationsRaw().size(), 5u);
  EXPECT_EQ(reader().countConversations(), 5);
  EXPECT_FALSE(reader().getConversation("unknown"));
  EXPECT_EQ(reader().countMemories(), 0);
}

TEST_F(RawReads, SnapshotAndOrdering) {
  writer().upsertConversation(conversation("c1"));
  // Both messages have time 5 and "a" is stored after its predecessor "b", yet "a" is expected
  // first, so equal times are not ordered by insertion or by the predecessor link.
  cache().putMessages({message("b", "c1", 5), message("a", "c1", 5, "b")});
  cache().putEvents({event("a1", "a", 1), event("a0", "a", 0), event("b0", "b", 0)});
  auto snapshot = reader().getMessageSnapshot("c1");
  ASSERT_EQ(snapshot.messages.size(), 2u);
  EXPECT_EQ(snapshot.messages[0].id, "a");
  std::vector<std::string> eventIds;
  for (const auto& e : snapshot.events) eventIds.push_back(e.id);
  EXPECT_EQ(eventIds, (std::vector<std::string>{"a0", "a1", "b0"}));
  EXPECT_EQ(snapshot.messages, reader().getMessages("c1"));
  EXPECT_TRUE(reader().getEventsForMessagesRaw({}).empty());
  EXPECT_EQ(reader().getEventsForMessagesRaw({"b", "a"}).size(), 3u);
}

TEST_F(RawReads, SearchBoundsAreExclusiveOnTimeAndInclusiveOnSize) {
  writer().upsertConversation(conversation("c1"));
  // Each row tests one bound of the call below: time 100 equals the bound and is excluded, 101
  // with four bytes passes, and 102 fails because five bytes exceed the limit of 4.
  writer().appendMessage(message("m", "c1", 7), {event("at-bound", "m", 0, 100, "xxxx"), event("after", "m", 1, 101, "xxxx"),
                                                 event("too-big", "m", 2, 102, "xxxxx")});
  auto rows = reader().getSearchableEventsRaw(100, 4);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (SearchableEventRow{"after", bytes("xxxx"), 101, "m", "c1", "human", 7}));
}

// Collects a stream on a worker into an unbounded channel until the scope is cancelled.
template <class T>
class Collector {
 public:
  explicit Collector(platform::Flow<T> flow) : scope_(platform::Scope::create()) {
    // The worker captures this, so a collector must stay at its address while it runs. The flow is
    // captured by value and does not depend on the constructor's parameter.
    scope_.launch([this, flow] { platform::collect(flow, [this](const T& v) { values_.send(v); }); });
  }
  // The join has to finish before the members go away, since the worker may still be sending into
  // the channel after the cancel.
  ~Collector() {
    scope_.cancel();
    scope_.join();
  }
  T next() { return values_.receive(); }

 private:
  platform::Channel<T> values_{platform::kUnlimited};
  // Declared after the channel, so it is destroyed first and the channel outlives the scope whose
  // worker uses it.
  platform::Scope scope_;
};

TEST_F(RawReads, ObservedQueriesReEmitAfterCommittedChangesOnly) {
  writer().upsertConversation(conversation("c1"));
  {
    Collector<std::vector<ConversationEntity>> conversations(reader().observeConversations());
    EXPECT_EQ(conversations.next().size(), 1u);
    // The exception leaves the write and rolls it back. Had that triggered an emission, the next
    // value would hold just c1 and the check after the c2 insert would fail.
    EXPECT_THROW(db->database().write([&](Connection&) {
      writer().upsertConversation(conversation("rolled-back"));
      throw std::runtime_error("abandon");
    }),
                 std::runtime_error);
    writer().upsertConversation(conversation("c2"));
    EXPECT_EQ(ids(conversations.next()), (std::vector<std::string>{"c1", "c2"}))
        << "the rolled-back write emitted nothing";
    writer().touchConversation("c1", 100);  // same result, still emitted
    EXPECT_EQ(conversations.next().size(), 2u);
  }
  // Checked outside the inner block, because it is the collector's destructor that ends the watch.
  EXPECT_EQ(db->database().observerCount(), 0u) << "a cancelled collector stops watching";
}

TEST_F(RawReads, EventQueryWatchesMessagesToo) {
  writer().upsertConversation(conversation("c1"));
  writer().appendMessage(message("m1", "c1", 1), {event("e1", "m1", 0)});
  Collector<std::vector<EventEntity>> events(reader().observeEvents("c1"));
  EXPECT_EQ(events.next().size(), 1u);
  // The event row itself is untouched; its message moves to b1. The query for c1 becomes empty,
  // which is noticed only if it watches the messages table as well.
  writer().splitConversationBranch("c1", conversation("b1"), "m1", {"m1"});  // messages-only change
  EXPECT_TRUE(events.next().empty());

  Collector<std::vector<MemoryEntity>> memories(reader().observeMemories());
  EXPECT_TRUE(memories.next().empty());
  writer().upsertMemory({"mem", kVault, bytes("s"), std::nullopt, std::nullopt, 1, 1});
  EXPECT_EQ(memories.next().size(), 1u);
  writer().deleteAllMemories();
  EXPECT_TRUE(memories.next().empty());
}

TEST_F(RawReads, CascadedDeletesReachWatchersOfChildTables) {
  writer().upsertConversation(conversation("c1"));
  writer().appendMessage(message("m1", "c1", 1), {});
  Collector<std::vector<MessageEntity>> messages(reader().observeMessages("c1"));
  EXPECT_EQ(messages.next().size(), 1u);
  // The message is removed as a consequence of deleting its conversation, and the watcher of
  // messages must still be told.
  writer().deleteConversation("c1");
  EXPECT_TRUE(messages.next().empty());
}

}  // namespace
}  // namespace vorla::persistence::testing::raw_sync_dao_test
