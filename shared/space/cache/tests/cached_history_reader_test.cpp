// The cached history over the real space cache and the real history reader on the local
// backend: a page read once is served from the cache afterwards, without opening the
// conversation again.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "shared/space/cache/cached_conversation_history.hpp"
#include "shared/space/cache/tests/cache_test_support.hpp"
#include "shared/space/conversation_history.hpp"
#include "shared/space/tests/conversation_world.hpp"

namespace vorla::space::cached_history_reader_test {
namespace {

using namespace testing_support;

class CachedHistoryReaderTest : public desktop::testing::StoreFixture, public ConversationWorld {
 protected:
  CachedHistoryReaderTest()
      : harness(newManager(), crypto, SpaceReady{accountId, kKeyId, kPersonal}),
        historyReader(std::make_shared<ConversationHistory>(reader, spy, nullptr, [this] { return access; })),
        history(historyReader, harness.cache, [this](const std::exception_ptr& failure) { told.push_back(failure); }) {}

  // The entry keeps its default sharing and sits in the personal space; replaceDirectory refuses
  // an entry whose space is not the one its sharing names.
  SpaceConversationDirectory directoryListing(const std::string& conversation) {
    SpaceConversationEntry entry;
    entry.row.id = conversation;
    entry.row.name = "A conversation";
    entry.row.createdAt = "2026-01-01T00:00:00Z";
    entry.row.lastActivityAt = "2026-01-01T00:00:02Z";
    entry.spaceId = kPersonal;
    return SpaceConversationDirectory{access, {entry}, false};
  }

  CacheHarness harness;
  std::shared_ptr<ConversationHistory> historyReader;
  CachedConversationHistory history;
  // Constructed after `history`, whose callback appends to it, so nothing may be reported until
  // the fixture is fully built.
  std::vector<std::exception_ptr> told;
};

TEST_F(CachedHistoryReaderTest, APageReadOnceIsServedFromTheCache) {
  const std::string conversation = conversationId(1);
  storeConversation(conversation, 30);
  harness.cache->replaceDirectory(directoryListing(conversation));
  // Listed but not yet read, so a miss. The single open counted below also shows that this miss
  // did not go to the backend.
  EXPECT_EQ(history.cachedPage(access, conversation, std::nullopt), std::nullopt);

  const ConversationHistoryPage read = history.page(conversation, std::nullopt);
  // 30 messages stay below kPageSize (50), so the cache can give the whole page back in one read.
  ASSERT_EQ(read.snapshot.messages.size(), 30u);
  const std::size_t opened = standIn.calls("conversation_open").size();
  EXPECT_EQ(opened, 1u);

  EXPECT_EQ(history.cachedPage(access, conversation, std::nullopt), read);
  // A `before` of 10 asks for what precedes offset 10: offsets 0 to 9, ten messages. Texts count
  // from 1, so the last of them is "message 10".
  const std::optional<ConversationHistoryPage> earlier = history.cachedPage(access, conversation, 10);
  ASSERT_TRUE(earlier);
  EXPECT_EQ(earlier->messageIds, std::vector<std::string>(read.messageIds.begin(), read.messageIds.begin() + 10));
  EXPECT_EQ(earlier->snapshot.messages.back().text, "message 10");
  EXPECT_EQ(harness.cache->keptPage(harness.owner, conversation), read);
  EXPECT_EQ(standIn.calls("conversation_open").size(), opened) << "served without the backend";
  EXPECT_TRUE(told.empty());
}

TEST_F(CachedHistoryReaderTest, ALockedCacheEndsTheReadUntold) {
  const std::string conversation = conversationId(2);
  storeConversation(conversation, 3);
  harness.setOwner(model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED});
  // The locked cache's cancellation passes through the cache write untold, so the read
  // itself ends with it: a locked cache ends the request.
  EXPECT_THROW(history.page(conversation, std::nullopt), platform::CancellationError);
  EXPECT_TRUE(told.empty());

  // An unlisted conversation is simply not kept.
  harness.setOwner(harness.owner);
  harness.cache->replaceDirectory(directoryListing(conversationId(3)));
  EXPECT_EQ(history.page(conversation, std::nullopt).snapshot.messages.size(), 3u);
  // put found no directory entry for this conversation and returned without an error, hence a miss
  // here and nothing in `told`.
  EXPECT_EQ(history.cachedPage(access, conversation, std::nullopt), std::nullopt);
  EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace vorla::space::cached_history_reader_test
