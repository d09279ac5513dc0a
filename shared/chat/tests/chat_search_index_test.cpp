// The search index over real encrypted stores.

#include "shared/chat/search/chat_search_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "platform/text/tests/search_spellings.hpp"
#include "shared/desktop/tests/store_test_support.hpp"

namespace vorla::chat::chat_search_index_test {
namespace {

using desktop::testing::kVaultA;
using desktop::testing::kVaultB;
using persistence::VorlaStorePtr;

// The same conversation id is used in both vaults, so results from the two stores can be told
// apart by message id alone.
const std::string kConversation = "c0ffee00-0000-4000-8000-000000000001";

// Hands the index whichever store the test makes active. Setting another store stands for a switch
// of space, without going through the real opening and closing.
class TestStores final : public persistence::IStoreManager {
 public:
  platform::MutableStateStream<VorlaStorePtr> active{nullptr};

  platform::StateStream<VorlaStorePtr> activeStore() const override { return active.asStateStream(); }
  // Does not wait: with no active store it cancels at once, so a test cannot hang here.
  VorlaStorePtr awaitActiveStore() override {
    auto store = active.value();
    if (!store) throw platform::CancellationError("No space cache is open");
    return store;
  }
  void clearSpaceCache() override {}
  bool holdsSpaceCache() override { return active.value() != nullptr; }

 protected:
  // Searching is expected to use the store that is already open. If the index tried to open a
  // cache itself, this would fail the test loudly.
  void runWithSpaceCache(const std::string&, const IsCurrent&, const Block&) override { throw std::logic_error("unused"); }
  bool runWithKeptSpaceCache(const std::string&, const IsCurrent&, const Block&) override {
    throw std::logic_error("unused");
  }
};

// The text is pasted into the JSON without escaping, so test texts must not contain quotes,
// backslashes or control characters.
platform::Bytes textPayload(const std::string& text) {
  std::string json = R"({"type":"text","payload":{"text":")" + text + R"("}})";
  return platform::Bytes(json.begin(), json.end());
}

class ChatSearchIndexTest : public desktop::testing::StoreFixture {
 protected:
  ChatSearchIndexTest() {
    manager = newManager();
    storeA = open(kVaultA);
    stores->active.set(storeA);
  }

  // The store is carried out of the callback and used after it returns. A conversation row is
  // written at once, giving the messages added later something to belong to.
  VorlaStorePtr open(const std::string& vault) {
    auto store = manager->withSpaceCache(vault, [] { return true; },
                                         [](const VorlaStorePtr& s, const persistence::ContentCipherPtr&) { return s; });
    store->conversationDao().upsert(persistence::ConversationEntity{kConversation, vault, {'t'}, 1, std::nullopt,
                                                                    std::nullopt, 1, 1});
    return store;
  }

  // A message with one text event per text, all updated at `updatedAt`.
  void add(const VorlaStorePtr& store, const std::string& messageId, const std::vector<std::string>& texts,
           std::int64_t updatedAt, const std::string& role = "agent") {
    // The creation time is fixed at 100 for every message, so the update time is the one that sets
    // messages apart for the index.
    persistence::MessageEntity message{messageId, kConversation, previous, role, 100, updatedAt};
    std::vector<persistence::EventEntity> events;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      events.push_back(persistence::EventEntity{messageId + "-e" + std::to_string(i), messageId,
                                                static_cast<std::int32_t>(i), textPayload(texts[i]), 100, updatedAt});
    }
    store->messageDao().insertMessageWithEvents(message, events);
    // Links each message to the one added before it. The link is not kept per store, so a test
    // that moves to another store has to reset it first.
    previous = messageId;
  }

  std::vector<std::string> idsFound(const std::vector<std::string>& terms) {
    std::vector<std::string> ids;
    for (const auto& m : index.findMessages(terms)) ids.push_back(m.messageId);
    return ids;
  }

  std::shared_ptr<persistence::StoreManager> manager;
  VorlaStorePtr storeA;
  std::optional<std::string> previous;
  // Members are initialised in the order they are declared, and the index takes this pointer and
  // calls back into the two counters. All three must therefore stay above it.
  std::shared_ptr<TestStores> stores = std::make_shared<TestStores>();
  std::atomic<int> readableCalls{0};
  // The checks are counted from 1, so -1 matches none of them and the store stays readable
  // throughout.
  std::atomic<int> lockedAtCall{-1};
  // Fails exactly the check whose number equals lockedAtCall, which lets a test lock the store at
  // a chosen point within a single search.
  RoomChatSearchIndex index{stores, nullptr, [this](const persistence::VorlaStore&) {
                              return ++readableCalls != lockedAtCall.load();
                            }};
};

TEST_F(ChatSearchIndexTest, MessagesOfSeveralEventsMatchOnceIgnoringCase) {
  add(storeA, "m1", {"Hello there", "GENERAL Kenobi"}, 10);
  add(storeA, "m2", {"nothing here"}, 11, "human");
  EXPECT_TRUE(index.findMessages({}).empty());
  EXPECT_EQ(readableCalls.load(), 0) << "no terms: the store is not touched";

  auto matches = index.findMessages({"general"});
  ASSERT_EQ(matches.size(), 1u);
  // The events of a message are joined in order with a blank line between them, so two matching
  // events still yield one match with the whole text.
  EXPECT_EQ(matches[0], (ChatTextMatch{"m1", kConversation, "agent", 100, "Hello there\n\nGENERAL Kenobi"}));
  EXPECT_EQ(idsFound({"HELLO"}), std::vector<std::string>{"m1"});
  // Terms are alternatives: "zzz" occurs nowhere, yet "NOTHING" alone is enough to find m2.
  EXPECT_EQ(idsFound({"zzz", "NOTHING"}), std::vector<std::string>{"m2"});
}

// A message is found by the same word written another way (composed or decomposed, with or
// without accents, in other case).
TEST_F(ChatSearchIndexTest, FindsAMessageByTheSameWordWrittenAnotherWay) {
  const auto& spellings = platform::testing::searchSpellings();
  // All spellings are stored before the first search, so each search runs over the full set.
  for (std::size_t i = 0; i < spellings.size(); ++i) add(storeA, "m" + std::to_string(i), {spellings[i].stored}, 10);
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    SCOPED_TRACE(spellings[i].name);
    const auto found = idsFound({spellings[i].typed});
    // Looks just for the message stored with this spelling, since other entries may match the same
    // typed word. Some entries may expect no match, which is why the result is compared with the
    // table's flag.
    EXPECT_EQ(std::find(found.begin(), found.end(), "m" + std::to_string(i)) != found.end(), spellings[i].found);
  }
}

// Takes one index through changes in the store beneath it, so each search has to notice what
// happened since the one before.
TEST_F(ChatSearchIndexTest, FollowsTheStoreAddedSameMillisecondDeletedAndReplaced) {
  add(storeA, "m1", {"first tea"}, 50);
  index.prepare();
  add(storeA, "m2", {"second tea"}, 50);  // in the watermark's own millisecond
  // Both messages were updated at 50. A refresh that read strictly later updates would skip m2, so
  // the watermark's own millisecond has to be read again without listing m1 twice.
  EXPECT_EQ(idsFound({"tea"}), (std::vector<std::string>{"m1", "m2"}));

  // Replacing the events with none leaves the message without text, and the index must forget the
  // words it had read from it.
  storeA->messageDao().replaceEvents("m1", {});
  EXPECT_EQ(idsFound({"tea"}), std::vector<std::string>{"m2"});
  // A text changed where it stands: found by its new words, no more by its old ones.
  storeA->messageDao().replaceEvents("m2", {persistence::EventEntity{"m2-e0", "m2", 0, textPayload("second Caf\u00C9"), 100, 60}});
  // The stored word ends in a capital accented letter, so this match relies on folding both case
  // and accent.
  EXPECT_EQ(idsFound({"cafe"}), std::vector<std::string>{"m2"});
  EXPECT_TRUE(idsFound({"tea"}).empty());

  auto storeB = open(kVaultB);
  // The last message belongs to the first store and cannot precede one in the second.
  previous.reset();
  // The update time of 1 lies far below what the first store had reached, so a watermark carried
  // over from it would hide this message.
  add(storeB, "b1", {"tea elsewhere"}, 1);
  stores->active.set(storeB);
  EXPECT_EQ(idsFound({"tea"}), std::vector<std::string>{"b1"}) << "indexed afresh, from watermark 0";
}

TEST_F(ChatSearchIndexTest, LockedDuringARefreshGivesNothingAndStartsOverAfter) {
  add(storeA, "m1", {"tea"}, 70);
  // The first check passes and the second fails, so the texts have already been read when the
  // store turns out to be locked. They must not be returned.
  lockedAtCall = 2;  // the check after reading
  EXPECT_TRUE(index.findMessages({"tea"}).empty());
  // Message m1 was updated at 70 and this one at 5. Had the interrupted refresh kept its
  // watermark, m2 would never be read.
  add(storeA, "m2", {"more tea"}, 5);  // older than the first event: found only from watermark 0
  EXPECT_EQ(idsFound({"tea"}), (std::vector<std::string>{"m2", "m1"})) << "read afresh, in update order";

  index.release();
  // Adding one to the calls made so far picks the very next check, so the search finds the store
  // locked before it reads anything.
  lockedAtCall = readableCalls.load() + 1;  // unreadable from the start
  EXPECT_TRUE(index.findMessages({"tea"}).empty());
}

}  // namespace
}  // namespace vorla::chat::chat_search_index_test
