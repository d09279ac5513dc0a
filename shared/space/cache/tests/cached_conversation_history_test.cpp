// The history contract with the space cache in front of the reader: which calls reach the
// reader and the cache, which cache failures are told and absorbed, and the created pages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/errors.hpp"
#include "shared/space/cache/cached_conversation_history.hpp"

namespace vorla::space::cached_conversation_history_test {
namespace {

using ::testing::_;
using ::testing::Return;
using ::testing::Throw;

// Drives CachedConversationHistory with a mocked reader behind it and a mocked cache beside it.
// The tests script what either mock returns or throws, then check the value given to the caller,
// the exception that reaches the caller, and the messages the failure callback collected in
// `told`. Pages are compared as whole values, with the revision telling two pages of one
// conversation apart. Created pages are a state inside the history: `created` files one,
// `takeCreated` removes it, and a recorded page or a successful read clears it. Expectations are
// set before the calls they cover, as gmock requires.
struct MockCache : IConversationCache {
  MOCK_METHOD(std::optional<SavedContextWindow>, contextWindow, (const ConversationHistoryAccess&, const std::string&),
              (override));
  MOCK_METHOD(std::optional<SpaceConversationDirectory>, directory, (), (override));
  MOCK_METHOD(bool, isReadable, (const persistence::VorlaStore&), (override));
  MOCK_METHOD(std::optional<SpaceConversationDirectory>, keptDirectory, (const model::account_access::SpaceReady&),
              (override));
  MOCK_METHOD(std::optional<ConversationHistoryPage>, keptPage,
              (const model::account_access::SpaceReady&, const std::string&), (override));
  MOCK_METHOD(std::optional<ConversationHistoryPage>, page,
              (const ConversationHistoryAccess&, const std::string&, std::optional<std::int32_t>), (override));
  MOCK_METHOD(void, put, (const ConversationHistoryPage&), (override));
  MOCK_METHOD(void, putContextWindow, (const ConversationHistoryAccess&, const std::string&, const SavedContextWindow&),
              (override));
  MOCK_METHOD(void, putResponseFeedback,
              (const ConversationHistoryAccess&, const std::string&, const ResponseFeedbackMap&), (override));
  MOCK_METHOD(void, replaceDirectory, (const SpaceConversationDirectory&), (override));
  MOCK_METHOD(ResponseFeedbackMap, responseFeedback, (const ConversationHistoryAccess&, const std::string&),
              (override));
};

// Both listConversations overloads share one mock name, so an expectation picks its overload by
// the number of arguments: none for the full listing, three for the listing of given ids.
struct MockReader : IConversationHistory {
  MOCK_METHOD(ConversationListing, listConversations, (), (override));
  MOCK_METHOD(std::vector<ListedConversation>, listConversations,
              (const ConversationHistoryAccess&, const std::string&, const std::vector<std::string>&), (override));
  MOCK_METHOD(ConversationHistoryPage, page, (const std::string&, std::optional<std::int32_t>), (override));
};

const ConversationHistoryAccess kAccess{"acc", "personal", "family"};
// Differs from kAccess in the family id alone, so a refusal seen with it can come from no other
// field.
const ConversationHistoryAccess kOtherFamily{"acc", "personal", "other-family"};

// Sets the access, conversation id and revision and leaves messages and offsets at their defaults.
// That is enough here because the mocked cache does not check a page's contents.
ConversationHistoryPage pageOf(const std::string& conversationId, std::int64_t revision,
                               const ConversationHistoryAccess& access = kAccess) {
  ConversationHistoryPage page;
  page.access = access;
  page.snapshot.conversationId = conversationId;
  page.snapshot.revision = revision;
  return page;
}

// A cancellation of the calling task, and a failure that is not an ordinary one.
struct NotAnException {};

// Members are initialized in declaration order, so `reader`, `cache` and `told` exist before
// `history`, which takes the two mocks and a callback that appends to `told`. Keep `history` last.
class CachedConversationHistoryTest : public ::testing::Test {
 protected:
  std::shared_ptr<MockReader> reader = std::make_shared<MockReader>();
  std::shared_ptr<MockCache> cache = std::make_shared<MockCache>();
  std::vector<std::string> told;
  CachedConversationHistory history{reader, cache, [this](const std::exception_ptr& failure) {
                                      try {
                                        // Rethrowing is how the message is read out of an
                                        // exception_ptr. There is no catch-all, so a reported
                                        // failure that is not a std::exception would leave the
                                        // callback instead of being recorded.
                                        std::rethrow_exception(failure);
                                      } catch (const std::exception& e) {
                                        told.push_back(e.what());
                                      }
                                    }};
};

// A cache call that throws must end as the empty answer of its kind: no page, no window, an empty
// feedback map, and a plain return for the save. The four failures carry different texts, so the
// closing ElementsAre proves one report per failure, in call order.
TEST_F(CachedConversationHistoryTest, CacheReadsGiveNothingAfterOneReportedFailure) {
  const SavedContextWindow window("turn", 10, 100);
  // An ordinary miss is not a failure: it gives nothing and reports nothing. The `before` of 7
  // must arrive at the cache unchanged.
  EXPECT_CALL(*cache, page(kAccess, "c-1", std::optional<std::int32_t>(7))).WillOnce(Return(std::nullopt));
  EXPECT_EQ(history.cachedPage(kAccess, "c-1", 7), std::nullopt);
  EXPECT_THAT(told, ::testing::IsEmpty());

  EXPECT_CALL(*cache, page(kAccess, "c-2", std::optional<std::int32_t>()))
      .WillOnce(Throw(std::runtime_error("sealed entry broken")));
  EXPECT_EQ(history.cachedPage(kAccess, "c-2", std::nullopt), std::nullopt);
  EXPECT_CALL(*cache, contextWindow(kAccess, "c-2")).WillOnce(Throw(std::runtime_error("context broken")));
  EXPECT_EQ(history.contextWindow(kAccess, "c-2"), std::nullopt);
  EXPECT_CALL(*cache, responseFeedback(kAccess, "c-2")).WillOnce(Throw(std::runtime_error("feedback broken")));
  EXPECT_TRUE(history.responseFeedback(kAccess, "c-2").empty());
  EXPECT_CALL(*cache, putContextWindow(kAccess, "c-2", window)).WillOnce(Throw(std::runtime_error("write broken")));
  history.saveContextWindow(kAccess, "c-2", window);
  // Earlier failures do not switch the cache off: the next window is still asked for and returned.
  EXPECT_CALL(*cache, contextWindow(kAccess, "c-3")).WillOnce(Return(window));
  EXPECT_EQ(history.contextWindow(kAccess, "c-3"), window);
  EXPECT_THAT(told, ::testing::ElementsAre("sealed entry broken", "context broken", "feedback broken", "write broken"));
}

TEST_F(CachedConversationHistoryTest, CancellationsAndFatalFailuresPassUntold) {
  // The three actions are used up in order, one for each cachedPage call below.
  EXPECT_CALL(*cache, page(_, _, _))
      .WillOnce(Throw(platform::CancellationError()))
      .WillOnce(Throw(NotAnException{}))
      .WillOnce(Throw(std::bad_alloc()));
  EXPECT_THROW(history.cachedPage(kAccess, "c", std::nullopt), platform::CancellationError);
  EXPECT_THROW(history.cachedPage(kAccess, "c", std::nullopt), NotAnException);
  // bad_alloc derives from std::exception, so absorbing failures by that base class alone would
  // swallow it. This case pins that it passes through, unlike the runtime_error of the test above.
  EXPECT_THROW(history.cachedPage(kAccess, "c", std::nullopt), std::bad_alloc);
  EXPECT_THAT(told, ::testing::IsEmpty());
}

// Saving a context window absorbs a cache failure, but saving feedback hands it to the caller. The
// callback is then left out, so one failure is not told in two places.
TEST_F(CachedConversationHistoryTest, SavingResponseFeedbackFailsTowardsTheCaller) {
  ResponseFeedbackMap feedback;
  feedback.put("m-1", SavedResponseFeedback{"g-1", std::nullopt, std::nullopt, 12, 3, 1.5});
  EXPECT_CALL(*cache, putResponseFeedback(kAccess, "c", feedback))
      .WillOnce(Return())
      .WillOnce(Throw(std::runtime_error("Unknown conversation")));
  history.saveResponseFeedback(kAccess, "c", feedback);
  EXPECT_THROW(history.saveResponseFeedback(kAccess, "c", feedback), std::runtime_error);
  EXPECT_THAT(told, ::testing::IsEmpty());
}

TEST_F(CachedConversationHistoryTest, ReaderPagesAreKeptAndReaderFailuresWriteNothing) {
  const ConversationHistoryPage read = pageOf("c-1", 2);
  EXPECT_CALL(*reader, page("c-1", std::optional<std::int32_t>(40)))
      .WillOnce(Return(read))
      .WillOnce(Throw(std::runtime_error("backend down")));
  // WillOnce allows a single put of this page. The second read throws before there is a page to
  // write, so a further put of it would fail the test.
  EXPECT_CALL(*cache, put(read)).WillOnce(Throw(std::runtime_error("cache full")));
  // The caller gets the page although writing it to the cache failed; that failure goes to the
  // callback alone.
  EXPECT_EQ(history.page("c-1", 40), read);
  EXPECT_THAT(told, ::testing::ElementsAre("cache full"));

  // The reader fails: nothing is written, and the created page stays.
  const ConversationHistoryPage createdPage = pageOf("c-1", 1);
  // Revision 1 sets this page apart from the one read above (revision 2), so the two put
  // expectations cannot be mistaken for each other.
  EXPECT_CALL(*cache, put(createdPage)).Times(1);
  history.created(createdPage);
  EXPECT_THROW(history.page("c-1", 40), std::runtime_error);
  EXPECT_EQ(history.takeCreated(kAccess, "c-1"), createdPage);
  // Still the one entry from the failed put: the reader's "backend down" went to the caller and
  // was not reported as a cache failure.
  EXPECT_THAT(told, ::testing::ElementsAre("cache full"));

  // Listings go to the reader alone, failures included.
  EXPECT_CALL(*reader, listConversations()).WillOnce(Throw(std::runtime_error("listing failed")));
  EXPECT_THROW(history.listConversations(), std::runtime_error);
  EXPECT_CALL(*reader, listConversations(kAccess, "personal", std::vector<std::string>{"c-1"}))
      .WillOnce(Return(std::vector<ListedConversation>{}));
  EXPECT_TRUE(history.listConversations(kAccess, "personal", {"c-1"}).empty());
}

TEST_F(CachedConversationHistoryTest, CreatedPagesAreTakenOnceForTheirAccess) {
  // Cache writes do not matter to this test, so every put is accepted and what takeCreated gives
  // depends on the history's memory alone.
  EXPECT_CALL(*cache, put(_)).WillRepeatedly(Return());
  const ConversationHistoryPage first = pageOf("c-1", 1);
  const ConversationHistoryPage second = pageOf("c-1", 2);

  // Taken once, the later of two.
  history.created(first);
  history.created(second);
  EXPECT_EQ(history.takeCreated(kAccess, "c-1"), second);
  // Taking removes the page, so asking again with the same access finds nothing.
  EXPECT_EQ(history.takeCreated(kAccess, "c-1"), std::nullopt);

  // Another family id: not given back, and gone.
  history.created(first);
  EXPECT_EQ(history.takeCreated(kOtherFamily, "c-1"), std::nullopt);
  EXPECT_EQ(history.takeCreated(kAccess, "c-1"), std::nullopt);

  // A recorded page or a successful read forgets it; another conversation's page stays.
  history.created(first);
  history.created(pageOf("c-2", 1));
  // The recorded page has revision 2 and the created one revision 1: the created page is forgotten
  // by conversation id, not by being equal.
  history.record(second);
  EXPECT_EQ(history.takeCreated(kAccess, "c-1"), std::nullopt);
  history.created(first);
  EXPECT_CALL(*reader, page("c-1", std::optional<std::int32_t>())).WillOnce(Return(second));
  history.page("c-1", std::nullopt);
  EXPECT_EQ(history.takeCreated(kAccess, "c-1"), std::nullopt);
  // Filed before the record and the read of "c-1", and untouched by both.
  EXPECT_EQ(history.takeCreated(kAccess, "c-2"), pageOf("c-2", 1));
}

TEST_F(CachedConversationHistoryTest, CreatedAndRecordedPagesReachTheCache) {
  const ConversationHistoryPage created = pageOf("c-1", 1);
  const ConversationHistoryPage recorded = pageOf("c-1", 2);
  {
    ::testing::InSequence order;
    // InSequence makes the order part of the test: the created page must reach the cache before
    // the recorded one.
    EXPECT_CALL(*cache, put(created)).WillOnce(Throw(std::runtime_error("first put failed")));
    EXPECT_CALL(*cache, put(recorded)).WillOnce(Throw(std::runtime_error("second put failed")));
  }
  history.created(created);
  // A failed put keeps the created page in memory.
  history.record(recorded);
  // The recorded page's own put threw as well, yet the created page is gone: forgetting it does
  // not depend on a successful cache write.
  EXPECT_EQ(history.takeCreated(kAccess, "c-1"), std::nullopt);
  EXPECT_THAT(told, ::testing::ElementsAre("first put failed", "second put failed"));
}

using CachedConversationHistoryThreads = CachedConversationHistoryTest;

// If the history held a lock across its cache write, the calls for "fast" could block behind the
// waiting put, and the promise that releases it would not be reached. Such a mistake shows as a
// hang, not as a failed expectation.
TEST_F(CachedConversationHistoryThreads, CreatedPagesNeverWaitForTheCache) {
  // A put that holds until a created page of another conversation was filed and taken.
  std::promise<void> taken;
  // A shared_future can be copied, which lets the mock's action capture it by value.
  std::shared_future<void> takenFuture = taken.get_future().share();
  EXPECT_CALL(*cache, put(pageOf("slow", 1))).WillOnce([takenFuture](const ConversationHistoryPage&) {
    takenFuture.wait();
  });
  EXPECT_CALL(*cache, put(pageOf("fast", 1))).Times(1);
  // The thread may reach its put before or after the "fast" calls below; both orders have to pass.
  std::thread slow([this] { history.created(pageOf("slow", 1)); });
  history.created(pageOf("fast", 1));
  EXPECT_EQ(history.takeCreated(kAccess, "fast"), pageOf("fast", 1));
  // Must come before the join, because the other thread may be waiting for it inside put.
  taken.set_value();
  slow.join();
  EXPECT_EQ(history.takeCreated(kAccess, "slow"), pageOf("slow", 1));
}

}  // namespace
}  // namespace vorla::space::cached_conversation_history_test
