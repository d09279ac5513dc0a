// Following the running turn of one conversation on virtual time: pauses, unavailable readings,
// the committed page, the end of a watch, and reviews of shared replies.
#include <gtest/gtest.h>

#include <algorithm>

#include "shared/chat/tests/runner_chat_collaborators_fixture.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::chat::testing::reply_observer_test {
namespace {

using runner::RunnerClientException;
using runner::RunnerClientFailure;
using runner::RunnerTurnStatus;
using namespace runner::reply_event;
using Emit = platform::Flow<runner::RunnerProgress>::Emit;

class ReplyObserverTest : public RunnerChatCollaboratorsFixture {
 protected:
  // Queues one pass; each progress reading plays the next one in the order of queueing. The lock
  // is needed because the watch takes passes on its own task.
  void script(ScriptedExecution::Pass pass) {
    std::lock_guard lock(execution->mutex);
    execution->passes.push_back(std::move(pass));
  }
  // A pass that notes when it was read and then fails with `failure` (none: ends at once).
  ScriptedExecution::Pass timedPass(std::vector<std::int64_t>& at, std::exception_ptr failure = nullptr) {
    // The vector is held by reference, so it must outlive every reading that can still play this
    // pass. The failure is held by value and can be thrown after the caller's copy is gone.
    return [this, &at, failure](const Emit&, const ScriptedExecution::TitleCallback&) {
      at.push_back(millisOf(*timer));
      if (failure) std::rethrow_exception(failure);
    };
  }
  // Drives the clock until `reads` progress readings were asked for and the watch waits again
  // (or has ended).
  void readUntil(std::size_t reads) {
    // The reading count alone is not enough, as it can be reached while a pass is still running. A
    // pending timer shows that the watch has gone on to its next pause.
    driveClock(*timer, [&] {
      const auto watch = observer->watch();
      return execution->progressReads() >= reads && (timer->pendingTimers() > 0 || (watch && watch->isCompleted()));
    });
  }
  void untilWatchEnds() {
    // Dereferences the watch, so a watch must have been started before this is called.
    driveClock(*timer, [&] { return observer->watch()->isCompleted(); });
    ASSERT_TRUE(observer->watch()->isCompleted());
  }
  // Counts pages read from the stored history, as distinct from progress readings asked of the
  // execution. Tests use the two counts to tell which source a result came from.
  std::size_t storedReads() {
    std::lock_guard lock(history->mutex);
    return history->reads.size();
  }
};

// Races the watch tasks with their replacement.
using ReplyObserverThreads = ReplyObserverTest;

// The alias gives these tests a suite name of their own on the same fixture, so they can be
// selected separately by name.
TEST_F(ReplyObserverThreads, AWatchStartsOnlyInTheForegroundForABusyTurnAndReplacesTheLastOne) {
  projection->showOpened(pageOf(1, 2, 0), 0);
  observer->observeReply();
  EXPECT_EQ(observer->watch(), nullptr);  // the latest turn is published

  // Turn 3 is now the latest and still running, which is what makes a watch possible.
  projection->showSubmitted(receipt(3, 8), "question 3", {}, {});
  observer->observeReply();
  const auto first = observer->watch();
  observer->observeReply();
  const auto second = observer->watch();
  ASSERT_TRUE(first && second);
  // Observing again cancels the running watch and starts another even though the turn is the same.
  // Each start raises the generation by one, so it is 2 after two starts.
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->isCancelled());
  EXPECT_EQ(observer->reviewWait().generation.load(), 2);

  // In the background, observing still cancels the running watch but starts no other: the old
  // watch stays as the current one, cancelled, and the generation remains 2.
  foreground = false;
  observer->observeReply();
  EXPECT_EQ(observer->watch(), second);
  EXPECT_TRUE(second->isCancelled());
  EXPECT_EQ(observer->reviewWait().generation.load(), 2);
}

TEST_F(ReplyObserverTest, OnlyTheFirstReadingAfterASubmitIsNotPaused) {
  openAndSend();
  for (const bool justSubmitted : {true, false}) {
    SCOPED_TRACE(justSubmitted ? "just submitted" : "opened");
    std::vector<std::int64_t> at;
    for (int n = 0; n < 3; ++n) script(timedPass(at));
    const auto start = millisOf(*timer);
    // The count of readings runs on through both rounds, so each round waits for three more than
    // it began with.
    const auto readsBefore = execution->progressReads();
    observer->observeReply(justSubmitted);
    readUntil(readsBefore + 3);
    ASSERT_EQ(at.size(), 3u);
    // Just after a submit the readings come at 0, 250 and 500 ms from the start. Otherwise the
    // first one waits as well, giving 250, 500 and 750 ms.
    const std::int64_t first = justSubmitted ? 0 : 250;
    EXPECT_EQ(at, (std::vector<std::int64_t>{start + first, start + first + 250, start + first + 500}));
    // The watch is joined before the vector of times goes out of scope at the end of the round,
    // because scripted passes write to it by reference.
    observer->watch()->cancelAndJoin();
  }
}

TEST_F(ReplyObserverTest, UnavailableReadingsAreReportedOnceAndShownAtTheThirdInARow) {
  openAndSend();
  const auto unavailable = [] { return std::make_exception_ptr(RunnerClientException(RunnerClientFailure::UNAVAILABLE)); };
  std::vector<std::int64_t> at;
  script(timedPass(at, unavailable()));
  // A busy host counts as the same kind of failure as an unavailable one: it continues the run,
  // causes the same longer pause and is not reported again.
  script(timedPass(at, std::make_exception_ptr(RunnerClientException(RunnerClientFailure::HOST_BUSY))));
  // A reading that gets through ends the run. The next failure is then the first of a new run, to
  // be reported again, and the count towards three starts over.
  script([&](const Emit& emit, const ScriptedExecution::TitleCallback&) {
    at.push_back(millisOf(*timer));
    emit(reading(3, RunnerTurnStatus::GENERATING, 8));
  });
  for (int n = 0; n < 4; ++n) script(timedPass(at, unavailable()));

  observer->observeReply(true);
  // Five readings are two failures, one success and two failures. Neither run has reached three,
  // so nothing is shown yet, while the first failure of each run gives two reports.
  readUntil(5);
  EXPECT_EQ(errors->count(), 2u);  // the first of each run
  EXPECT_EQ(refreshFailed.load(), 0);
  // The sixth reading is the third failure in a row, which is when the failed refresh is shown.
  // The seventh lengthens the same run and does not show it again.
  readUntil(6);
  EXPECT_EQ(refreshFailed.load(), 1);
  readUntil(7);
  EXPECT_EQ(refreshFailed.load(), 1);
  EXPECT_EQ(errors->count(), 2u);
  // 1,000 ms more after each unavailable reading, 250 ms before every later pass.
  ASSERT_GE(at.size(), 4u);
  // The first failure at 0 is followed by 1,000 and 250 ms, giving 1250, and the second likewise
  // gives 2500. The reading at 2500 succeeds, so the next one comes 250 ms later, at 2750.
  EXPECT_EQ(std::vector<std::int64_t>(at.begin(), at.begin() + 4), (std::vector<std::int64_t>{0, 1250, 2500, 2750}));
}

class CommittedReplyTest : public ReplyObserverTest {
 protected:
  // Streams "Hello, world" for turn 3 and ends it with the runner's completion.
  void scriptReply(std::optional<std::int64_t> rootRevision) {
    // All three readings arrive within a single pass. The completion carries the joined text of
    // both previews and the number of the last one, so it agrees with what was streamed before it.
    script([this, rootRevision](const Emit& emit, const ScriptedExecution::TitleCallback&) {
      emit(reading(3, RunnerTurnStatus::GENERATING, 8, preview(1, std::nullopt, {TextDelta{"Hello, "}})));
      emit(reading(3, RunnerTurnStatus::GENERATING, 8, preview(2, 1, {TextDelta{"world"}})));
      auto ended = reading(3, RunnerTurnStatus::PUBLISHED, 9);
      ended.completion = completion("Hello, world", 2);
      // The one value in which the tests differ: with a revision the root write is noted, without
      // one that step is left out.
      ended.completion->rootRecordRevision = rootRevision;
      emit(ended);
    });
  }
  // The committed pages handed to the history (the title's own record aside).
  std::size_t recorded() {
    std::lock_guard lock(history->mutex);
    return std::count_if(history->recorded.begin(), history->recorded.end(), [](const auto& page) {
      // Revision 9 is the completed one, so pages recorded at other revisions do not count. It is
      // compared first, which means the latest turn is dereferenced just for pages that have that
      // revision.
      return page.snapshot.revision == 9 && page.latestTurn->status == RunnerTurnStatus::PUBLISHED;
    });
  }
};

TEST_F(CommittedReplyTest, ACommitWithoutRootRevisionIsRecordedAndEndsTheWatch) {
  openAndSend();
  scriptReply(std::nullopt);
  observer->observeReply(true);
  untilWatchEnds();
  EXPECT_EQ(recorded(), 1u);
  EXPECT_TRUE(rootWrites.empty());
  EXPECT_EQ(reads->activeWork().value(), 0);
  EXPECT_EQ(projection->lastPage().value()->latestTurn->status, RunnerTurnStatus::PUBLISHED);
  EXPECT_EQ(errors->count(), 0u);
  EXPECT_EQ(refreshFailed.load(), 0);
  // One progress reading and no stored read: the committed page is put together from the stream
  // and its completion, without asking the history for it.
  EXPECT_EQ(execution->progressReads(), 1u);
  EXPECT_EQ(storedReads(), 0u);
}

TEST_F(CommittedReplyTest, AFailingRecordStillFinishesTheReadAndEndsTheWatchWithAReport) {
  openAndSend();
  // Makes the note of the root write throw. It is set before the watch starts, and the script
  // gives a revision so that the note is attempted.
  failRootNotes = true;
  scriptReply(12);
  observer->observeReply(true);
  untilWatchEnds();
  EXPECT_EQ(recorded(), 0u);
  // The count of active work is back at zero although the commit failed halfway. Otherwise the
  // conversation would go on looking busy after its watch had ended.
  EXPECT_EQ(reads->activeWork().value(), 0);
  EXPECT_EQ(errors->reports(), std::vector<std::string>{"IoError: space watcher gone"});
  // The page was not recorded, so a fresh read is marked as needed, and the user is told once
  // through the refresh callback.
  EXPECT_TRUE(reads->refreshNeeded());
  EXPECT_EQ(refreshFailed.load(), 1);
}

TEST_F(ReplyObserverTest, AFailedWatchIsReportedUnlessTheConversationWasLeftOrItsAccessRevoked) {
  openAndSend();
  const auto failOnce = [this](std::exception_ptr failure) {
    script([failure](const Emit&, const ScriptedExecution::TitleCallback&) { std::rethrow_exception(failure); });
  };
  {
    SCOPED_TRACE("revoked personal access ends the turn quietly");
    // The same authorization failure is thrown here and in the next block. Just this flag differs,
    // and it decides between a quiet end and a reported one.
    revoked = true;
    failOnce(std::make_exception_ptr(RunnerClientException(RunnerClientFailure::AUTHORIZATION)));
    observer->observeReply(true);
    untilWatchEnds();
    EXPECT_EQ(errors->count(), 0u);
    // No committed page ever arrived. The turn must still stop generating on screen, or it would
    // be shown as running for good.
    EXPECT_NE(projection->lastPage().value()->latestTurn->status, RunnerTurnStatus::GENERATING);
  }
  // The first part left the turn ended and access revoked, so the collaborators are built and
  // wired anew before a reply is followed again.
  build(access);
  wire();
  openAndSend();
  {
    SCOPED_TRACE("a failure is reported and shown");
    revoked = false;
    failOnce(std::make_exception_ptr(RunnerClientException(RunnerClientFailure::AUTHORIZATION)));
    observer->observeReply(true);
    untilWatchEnds();
    EXPECT_EQ(errors->reports(), std::vector<std::string>{"RunnerClientException: Runner request failed: AUTHORIZATION"});
    EXPECT_EQ(refreshFailed.load(), 1);
    EXPECT_TRUE(reads->refreshNeeded());
  }
  {
    SCOPED_TRACE("after a disconnect a failure ends the watch silently");
    // The disconnect lands while the reading is under way, before it fails.
    script([this](const Emit&, const ScriptedExecution::TitleCallback&) {
      // Marked before the throw, so the owner has already changed when the watch handles the
      // failure. The counts below stay at the 1 left by the previous block.
      ownership.markOwnerChanged();
      throw platform::IoError("offline");
    });
    observer->observeReply(true);
    untilWatchEnds();
    EXPECT_EQ(errors->count(), 1u);
    EXPECT_EQ(refreshFailed.load(), 1);
  }
}

class SharedReplyTest : public ReplyObserverTest {
 protected:
  SharedReplyTest() {
    build({kAccount, "personal-space", kFamily});
    wire();
  }

  // Turn 3's reply waiting for its author's review; `shareable`: a draft that used nothing
  // personal.
  space::ConversationHistoryPage awaitingReview(const std::string& author, bool shareable) const {
    // Turns 1 and 2 give four messages. Question 3 is added without an answer, which makes five
    // and matches the offset and total set below.
    auto page = pageOf(1, 2, 0, 9);
    page.snapshot.messages.push_back(message(3, false, "question 3"));
    page.snapshot.messages.back().authorId = author;
    page.messageIds.push_back(humanId(3));
    page.snapshot.nextMessageOffset = page.totalMessages = 5;
    // A draft, its digest and its encoded events are given together or not at all. Without them
    // there is nothing that could be accepted on the author's behalf.
    page.latestTurn = runner::RunnerTurnView{
        turnId(3), author, RunnerTurnStatus::AWAITING_REVIEW, 9,
        shareable ? std::optional<std::string>("Draft") : std::nullopt,
        shareable ? std::optional<std::string>("digest") : std::nullopt,
        shareable ? std::optional(runner::encodeReplyEvents({TextDelta{"Draft"}, Result{}})) : std::nullopt};
    return page;
  }
  space::ConversationHistoryPage published(std::int64_t revision) const {
    auto page = pageOf(1, 3, 0, revision);
    // Index 4 is question 3. The author is taken from the page on show, so that the published turn
    // belongs to the same person; the projection must therefore already have a page with a latest
    // turn.
    page.snapshot.messages[4].authorId = page.latestTurn->authorId = projection->lastPage().value()->latestTurn->authorId;
    return page;
  }
  // Drives the clock until the watch waits for a review.
  void untilAwaiting() {
    // An awaited generation of 0 means that no watch is waiting. The pending timer shows that the
    // wait's time limit is running too, so advancing the clock afterwards counts against it.
    driveClock(*timer, [&] { return observer->reviewWait().awaitedGeneration.load() != 0 && timer->pendingTimers() > 0; });
    ASSERT_EQ(observer->reviewWait().awaitedGeneration.load(), observer->reviewWait().generation.load());
  }
};

TEST_F(SharedReplyTest, AnotherMembersReviewThatIsNotSharedEndsTheWatch) {
  projection->showOpened(pageOf(1, 2, 0, 8), 0);
  projection->showRead(awaitingReview(kMember, false));
  // Settled after the page is shown, because the page brings the review that this marks as not
  // being shared.
  projection->settleSharing(turnId(3), false);
  ASSERT_FALSE(projection->displayState().value().sharedReview->sharing);
  observer->observeReply();
  untilWatchEnds();
  // The watch ended without a progress reading and without waiting: the review belongs to another
  // member, and nothing is on its way to be followed.
  EXPECT_EQ(execution->progressReads(), 0u);
  EXPECT_EQ(observer->reviewWait().awaitedGeneration.load(), 0);
}

// Races a page shown on this thread with the watch that awaits it.
using SharedReplyThreads = SharedReplyTest;

TEST_F(SharedReplyThreads, AReviewSettledInTimeIsNotReadAgain) {
  openAndSend();
  projection->showRead(awaitingReview(kAccount, false));
  observer->observeReply();
  untilAwaiting();
  // Stays short of the 10 seconds after which the wait lapses, so the page shown next arrives in
  // time and no stored read is needed.
  timer->advanceBy(std::chrono::milliseconds(9'000));
  projection->showRead(published(10));
  untilWatchEnds();
  EXPECT_EQ(storedReads(), 0u);
  EXPECT_EQ(observer->reviewWait().awaitedGeneration.load(), 0);
  EXPECT_EQ(execution->progressReads(), 0u);
}

TEST_F(SharedReplyTest, ALapsedReviewWaitReadsAgainShowingTheSyncingIndicator) {
  const struct {
    const char* name;
    std::string author;
  } rows[] = {{"own turn", kAccount}, {"another member's turn", kMember}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    build(access);
    wire();
    projection->showOpened(pageOf(1, 2, 0, 8), 0);
    projection->showRead(awaitingReview(row.author, false));
    {
      std::lock_guard lock(history->mutex);
      history->reads.clear();
      // The entry without an offset is the page a plain read returns. It is built after the review
      // page is shown, because it copies the author from there.
      history->pages[std::nullopt] = published(10);
    }
    std::vector<bool> syncing;
    // Notes the indicator at the moment of each read, since it may be off again once the watch has
    // ended. One entry that is true also proves that there was a single read.
    history->beforeRead = [&] { syncing.push_back(reads->isSyncing().value()); };
    observer->observeReply();
    untilAwaiting();
    const auto start = millisOf(*timer);
    untilWatchEnds();
    history->beforeRead = nullptr;
    // The start is taken once the wait is already under way, so up to 50 ms of the 10 seconds may
    // have passed before it.
    EXPECT_GE(millisOf(*timer) - start, 10'000 - 50);
    EXPECT_EQ(syncing, std::vector<bool>{true});
    EXPECT_EQ(observer->reviewWait().awaitedGeneration.load(), 0);
    if (row.author == kMember) {
      const auto review = projection->displayState().value().sharedReview;
      EXPECT_TRUE(!review || !review->sharing);
    }
  }
}

TEST_F(SharedReplyTest, AReplyThatUsedNothingPersonalIsAcceptedOnTheUsersBehalf) {
  // A null answer lets the accept succeed. After a success the review stays marked as shared;
  // after a failure the mark is taken back and one error is reported.
  const struct {
    const char* name;
    std::function<void()> answer;
    bool shared;
    std::size_t reports;
  } rows[] = {
      {"accepted", nullptr, true, 0},
      {"the accept fails", [] { throw platform::IoError("offline"); }, false, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    build(access);
    wire();
    reviewAnswer = row.answer;
    openAndSend();
    projection->showRead(awaitingReview(kAccount, true));
    // Showing the page is enough to mark the turn as being shared, before the observer has sent
    // anything.
    ASSERT_EQ(projection->sharingTurnId().value(), turnId(3));
    observer->observeReply();
    driveClock(*timer, [&] { return !projection->sharingTurnId().value(); });
    {
      std::lock_guard lock(callbacks);
      EXPECT_EQ(reviewed.back(), turnId(3) + " ACCEPT");
    }
    EXPECT_EQ(projection->sharingTurnId().value(), std::nullopt);
    EXPECT_EQ(errors->count(), row.reports);
    EXPECT_EQ(projection->displayState().value().sharedReview->sharing, row.shared);
    // Ends this round's watch before the collaborators it uses are replaced by those of the next
    // round.
    observer->watch()->cancelAndJoin();
  }

  SCOPED_TRACE("the accept is cancelled");
  build(access);
  wire();
  // Holds the accept in a long pause, so that it is still unanswered when the watch is cancelled.
  reviewAnswer = [] { platform::delay(std::chrono::hours(1)); };
  openAndSend();
  projection->showRead(awaitingReview(kAccount, true));
  observer->observeReply();
  driveClock(*timer, [&] {
    std::lock_guard lock(callbacks);
    // The list runs on through the rounds: the two above added one entry each, so the third is the
    // accept of this round.
    return reviewed.size() == 3;
  });
  // The review is noted before the answer starts to pause. Waiting for a pending timer makes it
  // likely that the cancellation meets a paused task and not one about to run.
  ASSERT_TRUE(timer->awaitPendingTimers(1));
  observer->watch()->cancelAndJoin();
  // Cancelling has to clear the sharing mark just as a failure does, or the turn would stay marked
  // as being shared with nobody left to finish it.
  EXPECT_EQ(projection->sharingTurnId().value(), std::nullopt);
  EXPECT_FALSE(projection->displayState().value().sharedReview->sharing);
  EXPECT_EQ(errors->count(), 1u);
}

}  // namespace
}  // namespace vorla::chat::testing::reply_observer_test
