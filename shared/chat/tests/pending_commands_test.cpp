// The journaled command of an open conversation: delivered again by itself when it is a recent
// message or retry, else offered to the user; the composer gets back a message that vanished.
#include <gtest/gtest.h>

#include <limits>

#include "shared/chat/tests/runner_chat_collaborators_fixture.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::chat::testing::pending_commands_test {
namespace {

using runner::RunnerPendingAction;
using runner::RunnerTurnStatus;

class PendingCommandsTest : public RunnerChatCollaboratorsFixture {
 protected:
  PendingCommandsTest() {
    openAndSend();
    // The page a re-read gets unless a test replaces it. Its revision 9 later tells that the
    // stored page was taken over.
    history->pages[std::nullopt] = pageOf(1, 3, 0, 9);
  }

  // Also called from inside a resend callback, where taking the lock would hang if the caller
  // already held a plain mutex.
  void journal(std::optional<runner::RunnerPendingCommand> entry) {
    std::lock_guard lock(execution->mutex);
    execution->journal = std::move(entry);
  }

  std::size_t storedReads() {
    std::lock_guard lock(history->mutex);
    return history->reads.size();
  }
};

TEST_F(PendingCommandsTest, OnlyARecentMessageOrRetryIsDeliveredByItself) {
  const std::int64_t hour = 3'600'000;
  // The window runs from one hour ago to now, both ends included, so a time one millisecond
  // outside either end is offered. The two extreme times matter because subtracting the smallest
  // 64-bit value from now would overflow. Accept, deny and cancel are offered however recent they
  // are.
  const struct {
    const char* name;
    RunnerPendingAction action;
    std::optional<std::int64_t> savedAtMs;
    std::optional<ChatCommandAction> offered;  // absent: delivered by itself
  } rows[] = {
      {"a message of exactly an hour ago", RunnerPendingAction::SUBMIT, kCreatedAt - hour, std::nullopt},
      {"a retry of now", RunnerPendingAction::RETRY, kCreatedAt, std::nullopt},
      {"a message one millisecond older", RunnerPendingAction::SUBMIT, kCreatedAt - hour - 1, ChatCommandAction::SEND},
      {"a message from the future", RunnerPendingAction::SUBMIT, kCreatedAt + 1, ChatCommandAction::SEND},
      {"a retry from the far past", RunnerPendingAction::RETRY, std::numeric_limits<std::int64_t>::min(),
       ChatCommandAction::RETRY},
      {"a message from the far future", RunnerPendingAction::SUBMIT, std::numeric_limits<std::int64_t>::max(),
       ChatCommandAction::SEND},
      {"a message without its time", RunnerPendingAction::SUBMIT, std::nullopt, ChatCommandAction::SEND},
      {"an accept of now", RunnerPendingAction::ACCEPT, kCreatedAt, ChatCommandAction::ACCEPT},
      {"a deny", RunnerPendingAction::DENY, kCreatedAt, ChatCommandAction::DENY},
      {"a cancel", RunnerPendingAction::CANCEL, kCreatedAt, ChatCommandAction::CANCEL},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto entry = journaled(row.action, kConversation, row.savedAtMs, "hello");
    entry.turnId = turnId(3);
    journal(entry);
    // Removes what the row before offered, so an empty result belongs to this row.
    projection->showCommandRecovery(std::nullopt);
    // True means the command will be delivered without the user, and it has to agree with
    // redeliversItself(). False covers both an offer and, as checked after the loop, an empty
    // journal.
    EXPECT_EQ(pending->offerPendingCommand(), !row.offered);
    EXPECT_EQ(pending->redeliversItself(kConversation), !row.offered);
    if (row.offered) {
      EXPECT_EQ(projection->commandRecovery().value(),
                (ChatCommandRecovery{kConversation, "command-journaled", *row.offered, "hello", turnId(3)}));
    } else {
      EXPECT_EQ(projection->commandRecovery().value(), std::nullopt);
    }
  }

  // An empty journal clears what was offered earlier.
  journal(std::nullopt);
  EXPECT_FALSE(pending->offerPendingCommand());
  EXPECT_EQ(projection->commandRecovery().value(), std::nullopt);
}

TEST_F(PendingCommandsTest, EntriesThatCannotBeOfferedFail) {
  journal(journaled(RunnerPendingAction::CREATE_FAMILY, kConversation, std::nullopt));
  // Creating a family has no matching chat action. The inner catch checks the text and then
  // rethrows, since EXPECT_THROW must still see the exception to check its type.
  EXPECT_THROW(
      {
        try {
          pending->offerPendingCommand();
        } catch (const platform::IllegalStateError& e) {
          EXPECT_STREQ(e.what(), "Unexpected pending command");
          throw;
        }
      },
      platform::IllegalStateError);
  journal(journaled(RunnerPendingAction::SUBMIT, "another-conversation", std::nullopt));
  EXPECT_THROW(pending->restorePendingCommand(), platform::IllegalStateError);

  current = false;
  EXPECT_THROW(pending->restorePendingCommand(), platform::IllegalStateError);
  current = true;
  // With current back to true, the last check is left with the missing conversation id, which
  // counts as an illegal argument rather than an illegal state.
  projection->setCurrentConversationId(std::nullopt);
  EXPECT_THROW(pending->offerPendingCommand(), platform::IllegalArgumentError);
}

TEST_F(PendingCommandsTest, DeliveryWithAnEmptyJournalChangesNothing) {
  // Both values are set away from their resting state, so a delivery that reset them despite
  // having nothing to send would be noticed.
  projection->setShownReplyTurnId(turnId(3));
  sending.set(true);
  pending->deliverPending();
  EXPECT_TRUE(sending.asStateStream().value());
  EXPECT_EQ(projection->shownReplyTurnId(), turnId(3));
  EXPECT_EQ(execution->callLog(), std::vector<std::string>{"pendingCommand " + kConversation});
  EXPECT_EQ(storedReads(), 0u);
}

TEST_F(PendingCommandsTest, ADeliveredCommandIsSettledNotedAndReadAgain) {
  journal(journaled(RunnerPendingAction::SUBMIT, kConversation, kCreatedAt, "question 3"));
  projection->showCommandRecovery(ChatCommandRecovery{kConversation, "old", ChatCommandAction::SEND, "x", std::nullopt});
  projection->setShownReplyTurnId(turnId(3));
  std::vector<bool> sendingSeen;
  // Runs in the middle of the delivery and records sending there, because it is back to false by
  // the time deliverPending() returns. The receipt's 12 is the revision that appears below in the
  // root write.
  execution->resends = {[&](const std::string& commandId) {
    sendingSeen.push_back(sending.asStateStream().value());
    EXPECT_EQ(projection->shownReplyTurnId(), std::nullopt);
    return runner::RunnerCommandReceipt{commandId, turnId(3), 8, RunnerTurnStatus::GENERATING, 12};
  }};
  pending->deliverPending();
  EXPECT_EQ(sendingSeen, std::vector<bool>{true});
  EXPECT_FALSE(sending.asStateStream().value());
  EXPECT_EQ(projection->shownReplyTurnId(), std::nullopt);
  EXPECT_EQ(projection->commandRecovery().value(), std::nullopt);
  ASSERT_EQ(rootWrites.size(), 1u);
  EXPECT_EQ(rootWrites[0].after, 12);
  EXPECT_EQ(storedReads(), 1u);
  EXPECT_EQ(projection->lastPage().value()->snapshot.revision, 9);
}

TEST_F(PendingCommandsTest, AFailedDeliveryIsOfferedAgainOrReturnsTheMessageToTheComposer) {
  const auto conflict = [](const std::string&) -> runner::RunnerCommandReceipt {
    throw runner::RunnerClientException(runner::RunnerClientFailure::CONFLICT);
  };
  {
    SCOPED_TRACE("still journaled: offered");
    // The entry stays in the journal after the conflict, so the user is offered to send it and
    // nothing goes back to the composer. The shown turn, cleared during a delivery, is put back.
    journal(journaled(RunnerPendingAction::SUBMIT, kConversation, kCreatedAt, "question 3"));
    projection->setShownReplyTurnId(turnId(3));
    execution->resends = {conflict};
    pending->deliverPending();
    EXPECT_FALSE(sending.asStateStream().value());
    EXPECT_EQ(projection->shownReplyTurnId(), turnId(3));
    EXPECT_EQ(projection->commandRecovery().value()->action, ChatCommandAction::SEND);
    EXPECT_EQ(projection->returnedDraft().value(), std::nullopt);
  }
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> returned;
  } rows[] = {{"a message that left the journal", "question 3", "question 3"},
              {"a message of blanks only", " \n\t ", std::nullopt}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    projection->setReturnedDraft(std::nullopt);
    journal(journaled(RunnerPendingAction::SUBMIT, kConversation, kCreatedAt, row.text));
    // Empties the journal before failing, so nothing is left to offer. The text then goes back to
    // the composer, unless it is only blanks.
    execution->resends = {[&](const std::string& id) {
      journal(std::nullopt);
      return conflict(id);
    }};
    pending->deliverPending();
    EXPECT_EQ(projection->commandRecovery().value(), std::nullopt);
    EXPECT_EQ(projection->returnedDraft().value(), row.returned);
    if (row.returned) {
      EXPECT_EQ(projection->displayState().value().returnedDraft, row.returned);
    }
  }
  // A failed delivery reads no stored page, in contrast to a successful one.
  EXPECT_EQ(storedReads(), 0u);
}

TEST_F(PendingCommandsTest, AFailedRecoveryOffersARefreshOrSendsTheMessageAgainAsNew) {
  const auto failure = std::make_exception_ptr(platform::IoError("offline"));
  const ChatCommandRecovery send{kConversation, "command-journaled", ChatCommandAction::SEND, "question 3",
                                 std::nullopt};
  {
    SCOPED_TRACE("delivered: a refresh is offered, nothing read");
    // The second argument says the command was delivered. Sending again would then repeat it, so a
    // refresh is offered although the original failure is still returned.
    EXPECT_EQ(pending->failedRecovery(send, true, failure), failure);
    EXPECT_EQ(projection->commandRecovery().value()->action, ChatCommandAction::REFRESH);
    EXPECT_EQ(storedReads(), 0u);
  }
  {
    SCOPED_TRACE("a journaled entry is offered again");
    journal(journaled(RunnerPendingAction::SUBMIT, kConversation, std::nullopt, "question 3"));
    EXPECT_EQ(pending->failedRecovery(send, false, failure), failure);
    EXPECT_EQ(projection->commandRecovery().value()->action, ChatCommandAction::SEND);
    EXPECT_EQ(storedReads(), 0u);
  }
  journal(std::nullopt);
  // The re-read shows turn 3 still running, so a watch starts.
  auto running = pageOf(1, 2, 0, 9);
  // Turn 3 gets its question but no reply, and the offset and the total are set to 5 so that they
  // include the added row.
  running.snapshot.messages.push_back(message(3, false, "question 3"));
  running.messageIds.push_back(humanId(3));
  running.snapshot.turns.push_back({turnId(3), kAccount, RunnerTurnStatus::GENERATING, 9});
  running.snapshot.nextMessageOffset = running.totalMessages = 5;
  running.latestTurn = runner::RunnerTurnView{turnId(3), kAccount, RunnerTurnStatus::GENERATING, 9};
  history->pages[std::nullopt] = running;
  {
    SCOPED_TRACE("a vanished message: read again, watched, sent again as new");
    // The message isn't in the journal any more, so the returned failure is a ChatSendException
    // that permits sending it as new, in place of the I/O error. The generation count of 1 shows
    // that a watch on turn 3 has begun.
    const auto thrown = pending->failedRecovery(send, false, failure);
    EXPECT_EQ(storedReads(), 1u);
    EXPECT_EQ(observer->reviewWait().generation.load(), 1);
    try {
      std::rethrow_exception(thrown);
    } catch (const ChatSendException& e) {
      EXPECT_TRUE(e.canRetryAsNew());
      EXPECT_FALSE(e.hostChanged());
    }
  }
  {
    SCOPED_TRACE("a vanished retry gives the failure itself");
    auto retry = send;
    // Only the action differs from the case before: the page is read again, but a retry isn't
    // turned into a new message.
    retry.action = ChatCommandAction::RETRY;
    EXPECT_EQ(pending->failedRecovery(retry, false, failure), failure);
    EXPECT_EQ(storedReads(), 2u);
  }
  {
    SCOPED_TRACE("a failing re-read offers a refresh instead");
    history->failReads = true;
    // The result is no longer the original failure. The count of 2 comes from the retry above, so
    // the failing read started no watch.
    EXPECT_EQ(pending->failedRecovery(send, false, failure) == failure, false);
    EXPECT_EQ(projection->commandRecovery().value()->action, ChatCommandAction::REFRESH);
    EXPECT_EQ(observer->reviewWait().generation.load(), 2);
  }
}

// Two refreshes offered in a row must be distinguishable, so each gets its own id; 36 characters
// is the length of a hyphenated UUID. A refresh repeats no message, so text and turn stay absent.
TEST_F(PendingCommandsTest, EveryRefreshOfferCarriesAFreshCommandId) {
  pending->recoverAfterFailure(true);
  const auto first = projection->commandRecovery().value();
  pending->recoverAfterFailure(true);
  const auto second = projection->commandRecovery().value();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->action, ChatCommandAction::REFRESH);
  EXPECT_EQ(first->text, std::nullopt);
  EXPECT_EQ(first->turnId, std::nullopt);
  EXPECT_NE(first->commandId, second->commandId);
  EXPECT_EQ(first->commandId.size(), 36u);
}

}  // namespace
}  // namespace vorla::chat::testing::pending_commands_test
