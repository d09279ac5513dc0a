// The conversation projection: pages opened, read and loaded earlier, the user's message shown
// before the runner holds it, a turn's end proven, failed or shown ahead, lost access, reviews,
// titles and ratings.
#include <gtest/gtest.h>

#include "shared/chat/feedback/response_unavailable.hpp"
#include "shared/chat/tests/conversation_projection_fixture.hpp"

namespace vorla::chat::testing::conversation_projection_test {
namespace {

using runner::RunnerTurnStatus;
using runner::reply_event::TextDelta;

// Catches only E, so an exception of another type leaves the helper and fails the test by itself.
// The message must match in full.
template <class E, class F>
void expectFailure(F&& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no failure, expected " << message;
  } catch (const E& error) {
    EXPECT_EQ(std::string(error.what()), message);
  }
}

// Keeps the access without a family that the fixture's constructor builds; the review tests
// further down rebuild with one.
class ConversationProjectionTest : public ProjectionFixture {};

// Between sending and the first text, the question is the last row and the reply exists only as
// stream state. That state already has the id the reply's row will carry later.
TEST_F(ConversationProjectionTest, ASentMessageIsShownWithAPlaceholderForItsReply) {
  openAndSend();
  const auto state = projection->displayState().value();
  ASSERT_FALSE(state.messages.empty());
  EXPECT_EQ(state.messages.back().id, "human-" + humanId(3));
  EXPECT_EQ(state.messages.back().text, "question 3");
  EXPECT_TRUE(state.messages.back().isCurrentUser);
  ASSERT_TRUE(state.streamState);
  EXPECT_EQ(state.streamState->replyId, replyId(3));
  EXPECT_EQ(state.streamState->conversationId, kConversation);
  EXPECT_FALSE(state.streamState->isComplete);
  // With no text yet, the stream holds a single processing block, so the reply's place is not
  // blank.
  EXPECT_EQ(state.streamState->contentBlocks,
            (std::vector<model::ContentBlock>{model::content_block::Processing{
                model::ProcessingStage::PREPARING_RESPONSE, std::nullopt, std::nullopt}}));
  // The stream state is published on its own as well as inside the display state, and the two must
  // agree.
  EXPECT_EQ(projection->currentStreamState().value(), state.streamState);

  // Sending also updates the page held locally: its revision goes from 7 to 8, and its 4 messages
  // become 5, as the reply is not counted yet.
  const auto page = projection->lastPage().value();
  ASSERT_TRUE(page && page->latestTurn);
  EXPECT_EQ(page->latestTurn->status, RunnerTurnStatus::GENERATING);
  EXPECT_EQ(page->snapshot.revision, 8);
  EXPECT_EQ(page->totalMessages, 5);
  EXPECT_EQ(activity.back(), 8);
}

// With no page open there is nothing to add the message to. The error is an IllegalArgumentError,
// unlike the IllegalStateError that inconsistent pages raise.
TEST_F(ConversationProjectionTest, ASendBeforeAnyPageIsARequiredValue) {
  expectFailure<platform::IllegalArgumentError>([&] { projection->showSubmitted(receipt(3, 8), "hi", {}, {}); },
                                                "Required value was null.");
}

// Each page differs from an acceptable one in a single respect, so a case fails for the reason its
// name gives.
TEST_F(ConversationProjectionTest, InconsistentPagesFailAndChangeNothing) {
  projection->showOpened(pageOf(1, 2, 0, 7), 0);
  const auto before = projection->displayState().value();

  // The shown page has revision 7, so 6 would take the conversation back; the other cases use 8 to
  // get past this check.
  auto older = pageOf(1, 3, 0, 6);
  auto otherDraft = pageOf(1, 3, 0, 8);
  // A draft awaiting review is private to its author, so a page must not bring this account one
  // written by another member.
  otherDraft.latestTurn = runner::RunnerTurnView{turnId(3), kMember, RunnerTurnStatus::AWAITING_REVIEW, 8,
                                                 "a draft of Grace's", "digest", std::nullopt};
  auto ownGenerating = pageOf(1, 3, 0, 8);
  // The author is right here, but a draft belongs only to a turn that is awaiting review.
  ownGenerating.latestTurn = runner::RunnerTurnView{turnId(3), kAccount, RunnerTurnStatus::GENERATING, 8,
                                                    "a draft before review", "digest", std::nullopt};
  auto uneven = pageOf(1, 3, 0, 8);
  // Leaves 5 ids for 6 messages, so the two lists could no longer be paired by position.
  uneven.messageIds.pop_back();
  auto otherAccess = pageOf(1, 3, 0, 8);
  otherAccess.access.accountId = kMember;
  auto otherConversation = pageOf(1, 3, 0, 8);
  otherConversation.snapshot.conversationId = "3e9c6f5b-4a7d-4e8f-9a0b-1c2d3e4f5a6b";

  const struct {
    const char* name;
    space::ConversationHistoryPage page;
  } cases[] = {{"a lower revision", older},
               {"another member's private draft", otherDraft},
               {"a private draft not awaiting review", ownGenerating},
               {"ids and messages differ in number", uneven},
               {"another access", otherAccess},
               {"another conversation", otherConversation}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectFailure<platform::IllegalStateError>([&] { projection->showRead(c.page); }, "Check failed.");
    // Comparing the whole display state shows that a page is checked before any of it is
    // published.
    EXPECT_EQ(projection->displayState().value(), before);
  }
}

// Whether more history exists follows from the offset of the first loaded row: 0 means none is
// left, 8 means eight messages come before it.
TEST_F(ConversationProjectionTest, MoreHistoryExistsOnlyWhenTheLoadedRowsStartLater) {
  projection->showOpened(pageOf(1, 2, 0), 0);
  EXPECT_FALSE(projection->hasMoreHistory().value());

  build(personal);
  // Four earlier turns of two messages each put turn 5's question at offset 8.
  projection->showOpened(pageOf(5, 6, 8), 8);
  EXPECT_TRUE(projection->hasMoreHistory().value());
  EXPECT_EQ(projection->loadedOffset(), 8);

  // An earlier page must end where the loaded rows begin.
  expectFailure<platform::IllegalStateError>([&] { projection->showEarlier(pageOf(1, 2, 0)); }, "Check failed.");
  // Turns 1 to 4 fill offsets 0 to 7, so this page ends at 8, just where the loaded rows start.
  // The page refused above ended at 4 and would have left a gap.
  auto earlier = pageOf(1, 4, 0);
  // The builder would report 8 messages and turn 4 as the latest; both are set to what holds for
  // the whole conversation.
  earlier.totalMessages = 12;
  earlier.latestTurn = pageOf(5, 6, 8).latestTurn;
  projection->showEarlier(earlier);
  EXPECT_FALSE(projection->hasMoreHistory().value());
  // Eight earlier rows in front of the four already loaded.
  EXPECT_EQ(shownIds().size(), 12u);
  EXPECT_EQ(shownIds().front(), "human-" + humanId(1));
}

// An absent failure word and an unknown one both become PROVIDER_FAILURE, so a word the client
// does not know still ends the turn with a reason.
TEST_F(ConversationProjectionTest, AFailedTurnShowsAnEmptyReplyWithTheRunnersReason) {
  const struct {
    std::optional<std::string> failure;
    model::GenerationFinishReason reason;
  } cases[] = {{"inference_busy", model::GenerationFinishReason::PROVIDER_BUSY},
               {std::nullopt, model::GenerationFinishReason::PROVIDER_FAILURE},
               {"context_limit", model::GenerationFinishReason::CONTEXT_LIMIT},
               {"inference_no_credential", model::GenerationFinishReason::PROVIDER_UNAUTHORIZED},
               {"inference_deadline", model::GenerationFinishReason::PROVIDER_DEADLINE},
               {"something new", model::GenerationFinishReason::PROVIDER_FAILURE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure.value_or("no failure word"));
    // A fresh projection for each case, because turn 3 has already ended in the one before.
    build(personal);
    openAndSend();
    auto failed = reading(3, RunnerTurnStatus::FAILED, 9);
    failed.failure = c.failure;
    EXPECT_EQ(projection->showTurnEnd(failed), std::nullopt);

    const auto state = projection->displayState().value();
    ASSERT_GE(state.messages.size(), 2u);
    // A failed turn keeps its question and gains a reply row without text, which carries the
    // reason; the stream state is gone.
    const auto& asked = state.messages[state.messages.size() - 2];
    const auto& reply = state.messages.back();
    EXPECT_EQ(asked.id, "human-" + humanId(3));
    EXPECT_EQ(reply.id, "agent-" + replyId(3));
    EXPECT_EQ(reply.text, "");
    EXPECT_EQ(reply.replyFinishReason, c.reason);
    EXPECT_EQ(state.streamState, std::nullopt);
    EXPECT_EQ(projection->lastPage().value()->latestTurn->status, RunnerTurnStatus::FAILED);
  }
}

TEST_F(ConversationProjectionTest, LostAccessEndsOnlyTheLatestGeneratingTurn) {
  openAndSend();
  const auto before = projection->displayState().value();
  // A copy of the page taken while turn 3 is generating, shown again below as a late read.
  const auto generating = *projection->lastPage().value();
  // Turn 2 is already published and turn 4 does not exist. Both calls answer false and leave the
  // display as it was.
  EXPECT_FALSE(projection->endForLostAccess(turnId(2)));
  EXPECT_FALSE(projection->endForLostAccess(turnId(4)));
  EXPECT_EQ(projection->displayState().value(), before);

  EXPECT_TRUE(projection->endForLostAccess(turnId(3)));
  const auto state = projection->displayState().value();
  EXPECT_EQ(state.streamState, std::nullopt);
  EXPECT_EQ(state.messages.back().id, "agent-" + replyId(3));
  EXPECT_EQ(state.messages.back().replyFinishReason, model::GenerationFinishReason::ACCESS_REVOKED);
  // A later read of the page that still says GENERATING shows the turn ended too.
  projection->showRead(generating);
  // The projection remembers that it ended the turn, otherwise a stale page would bring the stream
  // back.
  EXPECT_EQ(projection->lastPage().value()->latestTurn->status, RunnerTurnStatus::FAILED);
  // The turn no longer counts as generating, so ending it a second time reports that nothing was
  // done.
  EXPECT_FALSE(projection->endForLostAccess(turnId(3)));
}

// Follows one reply from preview to an end without proof and on to the committed page; it must
// appear exactly once throughout.
TEST_F(ConversationProjectionTest, AReplyShownAheadStaysLastUntilThePageHoldsIt) {
  openAndSend();
  // The preview the reads would keep: an unproven end shows it ahead of the page.
  auto live = reading(3, RunnerTurnStatus::GENERATING, 8, preview(1, std::nullopt, {TextDelta{"Hello"}}));
  // The preview goes in through the reads and not straight to the projection, so that the reads
  // hold its text when the turn ends.
  ASSERT_TRUE(std::holds_alternative<progress_outcome::Shown>(reads->applyProgress(live)));
  auto ended = reading(3, RunnerTurnStatus::PUBLISHED, 9);
  EXPECT_EQ(projection->showTurnEnd(ended), std::nullopt);  // no completion: nothing proven
  EXPECT_EQ(projection->shownReplyTurnId(), turnId(3));
  EXPECT_EQ(shownIds().back(), "agent-" + replyId(3));
  EXPECT_EQ(projection->displayState().value().messages.back().text, "Hello");
  // Still pending, because the row comes from the preview and the runner's page has yet to confirm
  // it.
  EXPECT_TRUE(reads->pending());

  // The runner's page with the reply replaces the row shown ahead.
  auto committed = pageOf(1, 3, 0, 9);
  // With two messages per turn counted from 0, index 5 is turn 3's answer. It gets the text
  // already on display.
  committed.snapshot.messages[5].text = "Hello";
  projection->showRead(committed);
  // Six ids and no second one for turn 3: the page's row took the place of the one shown ahead.
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"human-" + humanId(1), "agent-" + replyId(1), "human-" + humanId(2),
                                                  "agent-" + replyId(2), "human-" + humanId(3),
                                                  "agent-" + replyId(3)}));
  EXPECT_FALSE(reads->pending());
}

// A title for the open conversation changes the held page, is recorded in the history and is
// passed to the callback. For another conversation only the callback runs.
TEST_F(ConversationProjectionTest, ATitleReachesTheShownPagesTheListAndTheHistory) {
  projection->showOpened(pageOf(1, 2, 0), 0);
  projection->applyTitle(kConversation, "Trip to Lisbon");
  EXPECT_EQ(projection->lastPage().value()->title, "Trip to Lisbon");
  // Opening the page recorded nothing, so the single entry stems from the title.
  ASSERT_EQ(history->recorded.size(), 1u);
  EXPECT_EQ(history->recorded[0].title, "Trip to Lisbon");
  EXPECT_EQ(titles.back(), kConversation + ": Trip to Lisbon");

  // Another conversation's title is passed on but changes no page here.
  projection->applyTitle("3e9c6f5b-4a7d-4e8f-9a0b-1c2d3e4f5a6b", "Elsewhere");
  EXPECT_EQ(projection->lastPage().value()->title, "Trip to Lisbon");
  EXPECT_EQ(history->recorded.size(), 1u);
  EXPECT_EQ(titles.size(), 2u);
}

// The metrics describe the last hosted reply, here turn 2's. A rating of any other reply must be
// saved without them, or it would carry another turn's timing.
TEST_F(ConversationProjectionTest, ARatingTakesTheReplyMetricsOnlyForItsOwnTurn) {
  projection->showOpened(pageOf(1, 2, 0), 0);
  HostedReplyMetrics metrics;
  metrics.turnId = turnId(2);
  metrics.firstTextMs = 420;
  projection->setLastHostedMetrics(metrics);

  // Takes the row as currently shown and adds a rating and a generation id. The turn's reply must
  // be among the rows and have generation metadata, since both are dereferenced directly.
  auto rated = [&](int turn) {
    const auto rows = projection->messages().value();
    auto row = *std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == "agent-" + replyId(turn); });
    row.generationMetadata->generationId = "generation-" + std::to_string(turn);
    row.humanRating = model::HumanRating{model::HumanRatingValue::UP, kCreatedAt};
    return row;
  };
  // Kept from before the rating, to compare row by row which values are still shared afterwards.
  const auto unrated = projection->messages().value();
  const auto shown = projection->saveResponseFeedback(kConversation, rated(2));
  EXPECT_EQ(shown.humanRating, rated(2).humanRating);
  // Only the rated row is a new object.
  const auto after = projection->messages().value();
  ASSERT_EQ(after.size(), unrated.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Sharing must hold for exactly the rows whose id is not the rated one: an untouched row that
    // was copied fails, and so does a rated row changed in place.
    EXPECT_EQ(after.sharesValueAt(i, unrated, i), after[i].id != shown.id) << after[i].id;
  }
  // Rated second, while the metrics of turn 2 are still set, so the missing time on this entry
  // shows that the turn ids are compared.
  projection->saveResponseFeedback(kConversation, rated(1));
  const auto* own = history->feedback.find("agent-" + replyId(2));
  const auto* other = history->feedback.find("agent-" + replyId(1));
  ASSERT_TRUE(own && other);
  EXPECT_EQ(own->timeToFirstTokenMs, 420);
  EXPECT_EQ(other->timeToFirstTokenMs, std::nullopt);
  // Index 1 is turn 1's reply, right after its question.
  EXPECT_EQ(projection->displayState().value().messages[1].humanRating, rated(1).humanRating);

  // The first row is a question, and only replies can be rated.
  const auto human = projection->messages().value().front();
  EXPECT_THROW(projection->saveResponseFeedback(kConversation, human), ResponseUnavailableException);
  EXPECT_THROW(projection->saveResponseFeedback("3e9c6f5b-4a7d-4e8f-9a0b-1c2d3e4f5a6b", rated(2)),
               ResponseUnavailableException);
  // Comes last, since no rating is accepted once the owner has changed. The rating itself was
  // accepted earlier, so the owner is the sole reason for the refusal.
  ownership.markOwnerChanged();
  EXPECT_THROW(projection->saveResponseFeedback(kConversation, rated(2)), ResponseUnavailableException);
}

class SharedReviewTest : public ProjectionFixture {
 protected:
  // Replaces the projection the base constructor built for the personal access. The account stays
  // the same and a family is added, without which a page awaiting review is refused.
  SharedReviewTest() { build({kAccount, "personal-space", kFamily}); }

  // The page on which turn 3's reply waits for its author's review.
  space::ConversationHistoryPage awaitingReview(const std::string& author) const {
    // Only the question of turn 3 is added to turns 1 and 2, because the reply is not part of the
    // conversation before its review. That makes 5 messages.
    auto page = pageOf(1, 2, 0, 9);
    page.snapshot.messages.push_back(message(3, false, "question 3"));
    page.snapshot.messages.back().authorId = author;
    page.messageIds.push_back(humanId(3));
    page.snapshot.nextMessageOffset = page.totalMessages = 5;
    // The draft, its digest and its encoded events go only to the author. For another author they
    // stay empty, as a page with a foreign draft would be refused.
    const bool own = author == kAccount;
    page.latestTurn = runner::RunnerTurnView{
        turnId(3), author, RunnerTurnStatus::AWAITING_REVIEW, 9,
        own ? std::optional<std::string>("Draft") : std::nullopt, own ? std::optional<std::string>("digest") : std::nullopt,
        own ? std::optional(runner::encodeReplyEvents({TextDelta{"Draft"}, runner::reply_event::Result{}}))
            : std::nullopt};
    return page;
  }
};

// An own reply that reaches review starts being shared at once. Settling it is remembered by turn,
// so neither a second settling nor another read of the same page starts it again.
TEST_F(SharedReviewTest, AnOwnReplyIsSharedWithoutReviewOnceAndNeverAgain) {
  openAndSend();
  projection->showRead(awaitingReview(kAccount));
  auto review = projection->displayState().value().sharedReview;
  ASSERT_TRUE(review);
  EXPECT_TRUE(review->sharing);
  EXPECT_EQ(review->text, "Draft");
  EXPECT_EQ(projection->displayState().value().familyId, kFamily);
  // Names the turn this client has to share; it is set here because the author is the fixture's
  // account.
  EXPECT_EQ(projection->sharingTurnId().value(), turnId(3));

  projection->settleSharing(turnId(3), true);
  projection->settleSharing(turnId(3), true);
  EXPECT_EQ(projection->sharingTurnId().value(), std::nullopt);
  // The page still says AWAITING_REVIEW, as a read made before the runner caught up would.
  projection->showRead(awaitingReview(kAccount));
  EXPECT_EQ(projection->sharingTurnId().value(), std::nullopt);

  // Settled without sharing: the review shown stops sharing.
  projection->settleSharing(turnId(3), false);
  // The review stays on display and only its sharing flag is cleared.
  EXPECT_FALSE(projection->displayState().value().sharedReview->sharing);
}

// For another member's reply the sharing flag is display only.
TEST_F(SharedReviewTest, AnotherMembersReplyFollowsTheShownReview) {
  projection->showOpened(pageOf(1, 2, 0, 8), 0);
  projection->showRead(awaitingReview(kMember));
  ASSERT_TRUE(projection->displayState().value().sharedReview);
  EXPECT_TRUE(projection->displayState().value().sharedReview->sharing);
  EXPECT_EQ(projection->sharingTurnId().value(), std::nullopt);  // only an own reply is shared from here

  // Once dropped, the flag stays off when the same page is read again, so a repeated read does not
  // switch the display back.
  projection->dropPreviewForReview();
  EXPECT_FALSE(projection->displayState().value().sharedReview->sharing);
  projection->showRead(awaitingReview(kMember));
  EXPECT_FALSE(projection->displayState().value().sharedReview->sharing);
}

TEST_F(ConversationProjectionTest, AReviewOutsideAFamilyFails) {
  projection->showOpened(pageOf(1, 2, 0), 0);
  auto page = pageOf(1, 3, 0, 9);
  // Only the status changes; the turn is this account's and carries no draft, so the missing
  // family is what fails the check.
  page.latestTurn->status = RunnerTurnStatus::AWAITING_REVIEW;
  expectFailure<platform::IllegalStateError>([&] { projection->showRead(page); }, "Check failed.");
}

// The recovery is held apart from the pages, so only showCommandRecovery sets or clears it.
TEST_F(ConversationProjectionTest, ACommandToRecoverIsShownAndCleared) {
  projection->showOpened(pageOf(1, 2, 0), 0);
  const ChatCommandRecovery recovery{kConversation, "command-3", ChatCommandAction::SEND, "question 3", turnId(3)};
  projection->showCommandRecovery(recovery);
  EXPECT_EQ(projection->displayState().value().commandRecovery, recovery);
  // This page has the same revision, 7, as the one shown: an equal revision is accepted, and only
  // a lower one fails.
  projection->showRead(pageOf(1, 2, 0));  // publication keeps it
  EXPECT_EQ(projection->displayState().value().commandRecovery, recovery);
  projection->showCommandRecovery(std::nullopt);
  EXPECT_EQ(projection->displayState().value().commandRecovery, std::nullopt);

  // From here each ownership check fails, so showing a recovery and showing a page both throw. It
  // stands last because the projection cannot be used afterwards.
  current = false;
  EXPECT_THROW(projection->showCommandRecovery(recovery), platform::IllegalStateError);
  EXPECT_THROW(projection->showRead(pageOf(1, 2, 0)), platform::IllegalStateError);
}

}  // namespace
}  // namespace vorla::chat::testing::conversation_projection_test
