// Opening a conversation from a created page, the cache or its stored history, and what follows
// in the background.
#include <gtest/gtest.h>

#include <future>

#include "shared/chat/tests/runner_chat_collaborators_fixture.hpp"

namespace vorla::chat::testing::conversation_opening_test {
namespace {

using runner::RunnerPendingAction;
using runner::RunnerTurnStatus;

// Runs connectWithSnapshot against the fakes inherited from the fixture. A page comes from one of
// three sources, tried in order: a created page, the cached page, then the stored history. Row
// counts tell the sources apart, since a finished turn gives two rows and a turn still running
// gives one.
class ConversationOpeningTest : public RunnerChatCollaboratorsFixture {
 protected:
  // Starts with no current conversation, so the first connectWithSnapshot in a test can claim one;
  // once an id is set, opening a different one is refused.
  ConversationOpeningTest() { projection->setCurrentConversationId(std::nullopt); }

  // Turns 1 and 2 published, turn 3 asked and still running.
  space::ConversationHistoryPage running(std::int64_t revision) const {
    // Two finished turns give four messages, and the unanswered question makes five. The turn
    // list, latestTurn and both counters must be extended along with the message, or the page
    // would contradict itself.
    auto page = pageOf(1, 2, 0, revision);
    page.snapshot.messages.push_back(message(3, false, "question 3"));
    page.messageIds.push_back(humanId(3));
    page.snapshot.turns.push_back({turnId(3), kAccount, RunnerTurnStatus::GENERATING, revision});
    // The next offset equals the total, so nothing remains to be loaded after this page.
    page.snapshot.nextMessageOffset = page.totalMessages = 5;
    page.latestTurn = runner::RunnerTurnView{turnId(3), kAccount, RunnerTurnStatus::GENERATING, revision};
    return page;
  }
  std::size_t storedReads() {
    // The follow-up task may be reading history while the test thread counts, hence the lock.
    std::lock_guard lock(history->mutex);
    return history->reads.size();
  }
  void journal(std::optional<runner::RunnerPendingCommand> entry) {
    std::lock_guard lock(execution->mutex);
    execution->journal = std::move(entry);
  }
  // Call this before asserting on background effects. It moves the fake clock until the follow-up
  // completes, then joins it. ASSERT_TRUE leaves only this helper, so the calling test carries on
  // after a missing job.
  void joinFollowUp() {
    const auto job = opening->followUp();
    ASSERT_TRUE(job);
    driveClock(*timer, [&] { return job->isCompleted(); });
    job->join();
  }
};

TEST_F(ConversationOpeningTest, ACreatedPageBeatsTheCacheOpensAtTheStartAndIsHandedOverOnce) {
  auto created = pageOf(1, 1, 0, 3);
  created.snapshot.messageOffset = 40;  // a created page always opens at the first message
  openingHistory->created = created;
  // Cache and history both hold two turns at higher revisions, so getting two rows instead of four
  // proves that the created page won.
  history->cached[std::nullopt] = pageOf(1, 2, 0, 5);
  history->pages[std::nullopt] = pageOf(1, 2, 0, 6);
  journal(journaled(RunnerPendingAction::ACCEPT, kConversation, kCreatedAt));

  const auto rows = opening->connectWithSnapshot(kConversation);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(projection->loadedOffset(), 0);
  EXPECT_TRUE(opening->opened());
  EXPECT_EQ(opening->followUp(), nullptr);
  EXPECT_EQ(projection->commandRecovery().value()->action, ChatCommandAction::ACCEPT);
  EXPECT_EQ(openingHistory->asked(), std::vector<std::string>{"takeCreated " + kConversation});
  EXPECT_EQ(storedReads(), 0u);

  // Open already: nothing is asked again.
  const auto calls = execution->callLog().size();
  EXPECT_EQ(opening->connectWithSnapshot(kConversation), rows);
  EXPECT_EQ(openingHistory->asked().size(), 1u);
  EXPECT_EQ(execution->callLog().size(), calls);
  EXPECT_EQ(storedReads(), 0u);

  // After a send the created page is gone: the cache opens it.
  opening->setOpened(false);
  // takeCreated is asked again but yields nothing this time, so the open falls through to the
  // cache and returns the four rows of turns 1 and 2.
  EXPECT_EQ(opening->connectWithSnapshot(kConversation).size(), 4u);
  EXPECT_EQ(openingHistory->asked(),
            (std::vector<std::string>{"takeCreated " + kConversation, "takeCreated " + kConversation,
                                      "cachedPage " + kConversation}));
  joinFollowUp();
}

TEST_F(ConversationOpeningTest, AFailingRestoreOfACreatedPageIsDroppedUnlessTheOwnerChanged) {
  openingHistory->created = pageOf(1, 1, 0, 3);
  journal(journaled(RunnerPendingAction::CREATE_PERSONAL, kConversation, kCreatedAt));
  // Both rows still open although the journaled command leaves no recovery in the projection.
  EXPECT_EQ(opening->connectWithSnapshot(kConversation).size(), 2u);
  EXPECT_EQ(projection->commandRecovery().value(), std::nullopt);
}

// Races the open on this thread with its follow-up task.
using ConversationOpeningThreads = ConversationOpeningTest;

// The stored read blocks until the test releases it, so an open that waited for history would hang
// here instead of returning the four cached rows.
TEST_F(ConversationOpeningThreads, ACachedOpenReturnsBeforeTheHistoryIsRead) {
  history->cached[std::nullopt] = pageOf(1, 2, 0, 5);
  history->failReads = true;
  std::promise<void> release;
  // A shared future can be copied into the hook and waited on more than once.
  auto released = release.get_future().share();
  history->beforeRead = [released] { released.wait(); };

  const auto rows = opening->connectWithSnapshot(kConversation);
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_FALSE(opening->opened());
  EXPECT_EQ(errors->count(), 0u);
  // Must come before joinFollowUp, which would otherwise wait for a read that cannot finish.
  release.set_value();
  joinFollowUp();
  // The failed attempt counts as a read; its error goes to the reporter because the open has
  // already returned.
  EXPECT_EQ(storedReads(), 1u);
  EXPECT_EQ(errors->reports(), std::vector<std::string>{"IoError: offline"});
  EXPECT_EQ(observer->watch(), nullptr);  // the read failed before the watch
}

TEST_F(ConversationOpeningTest, ACachedOpenDeliversAndWatchesInTheBackground) {
  history->cached[std::nullopt] = pageOf(1, 2, 0, 5);
  history->pages[std::nullopt] = running(6);
  journal(journaled(RunnerPendingAction::SUBMIT, kConversation, kCreatedAt, "question 3"));
  opening->connectWithSnapshot(kConversation);
  joinFollowUp();
  // Exactly one delivery is recorded, and the generation moving from 0 to 1 shows that the watch
  // began.
  EXPECT_EQ(delivered, std::vector<std::int64_t>{0});
  EXPECT_EQ(observer->reviewWait().generation.load(), 1);
}

TEST_F(ConversationOpeningTest, WithoutACreatedOrCachedPageTheOpenWaitsForTheHistory) {
  history->failReads = true;
  EXPECT_THROW(opening->connectWithSnapshot(kConversation), platform::IoError);
  // The id is set before the history is read and survives the failure, so a retry for the same
  // conversation is accepted.
  EXPECT_EQ(projection->currentConversationId().value(), kConversation);
  EXPECT_EQ(observer->reviewWait().generation.load(), 0);

  history->failReads = false;
  history->pages[std::nullopt] = running(6);
  EXPECT_EQ(opening->connectWithSnapshot(kConversation).size(), 5u);
  // One failed read plus the successful retry.
  EXPECT_EQ(storedReads(), 2u);
  EXPECT_EQ(opening->followUp(), nullptr);
  EXPECT_EQ(observer->reviewWait().generation.load(), 1);  // watched at once
  EXPECT_TRUE(delivered.empty());
}

// Holding delivery back exposes the order: the open returns five rows while the generation is
// still 0, and it reaches 1 only after the delivery is released.
TEST_F(ConversationOpeningThreads, APendingCommandOnTheHistoryPathIsDeliveredBeforeTheWatchStarts) {
  history->pages[std::nullopt] = running(6);
  journal(journaled(RunnerPendingAction::SUBMIT, kConversation, kCreatedAt, "question 3"));
  std::promise<void> release;
  auto released = release.get_future().share();
  onDeliver = [released] { released.wait(); };

  EXPECT_EQ(opening->connectWithSnapshot(kConversation).size(), 5u);
  EXPECT_EQ(observer->reviewWait().generation.load(), 0);
  release.set_value();
  joinFollowUp();
  EXPECT_EQ(delivered, std::vector<std::int64_t>{0});
  EXPECT_EQ(observer->reviewWait().generation.load(), 1);
}

TEST_F(ConversationOpeningTest, AFailingOfferOnTheHistoryPathStillWatches) {
  history->pages[std::nullopt] = running(6);
  execution->failPending = true;
  EXPECT_EQ(opening->connectWithSnapshot(kConversation).size(), 5u);
  EXPECT_EQ(observer->reviewWait().generation.load(), 1);
  // The failure to look up a pending command is neither thrown nor reported, and it does not stop
  // the watch.
  EXPECT_EQ(errors->count(), 0u);
}

TEST_F(ConversationOpeningTest, AnotherConversationOrAnotherOwnerIsRefusedBeforeAnythingIsRead) {
  current = false;
  try {
    opening->connectWithSnapshot(kConversation);
    ADD_FAILURE() << "opened for another owner";
  } catch (const platform::IllegalStateError& e) {
    // Both refusals throw the same exception type, so the message text shows which check fired.
    EXPECT_STREQ(e.what(), "Conversation owner changed");
  }
  EXPECT_TRUE(openingHistory->asked().empty());
  EXPECT_EQ(projection->currentConversationId().value(), std::nullopt);
  current = true;

  history->pages[std::nullopt] = pageOf(1, 2, 0, 6);
  opening->connectWithSnapshot(kConversation);
  // Counted after the successful open, so any lookup made for the second conversation would raise
  // it.
  const auto asked = openingHistory->asked().size();
  try {
    opening->connectWithSnapshot("3e9c6f5b-4a7d-4e8f-9a0b-1c2d3e4f5a6b");
    ADD_FAILURE() << "opened a second conversation";
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Check failed.");
  }
  EXPECT_EQ(openingHistory->asked().size(), asked);
  EXPECT_EQ(projection->currentConversationId().value(), kConversation);
}

}  // namespace
}  // namespace vorla::chat::testing::conversation_opening_test
