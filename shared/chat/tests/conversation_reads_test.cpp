// Conversation reads: progress readings turned into the shown stream, the live reply's kept
// events, context windows, a turn's end proven, shown ahead or failed, earlier pages and
// re-reads, and the read lock raced by several threads.
#include <gtest/gtest.h>

#include <condition_variable>

#include "platform/async/scope.hpp"
#include "shared/chat/tests/conversation_projection_fixture.hpp"

namespace vorla::chat::testing::conversation_reads_test {
namespace {

using runner::ReplyEvent;
using runner::RunnerTurnStatus;
using namespace runner::reply_event;

// The caller names only the exception type E, and F is deduced from the lambda. An exception of a
// type unrelated to E is not caught here and leaves the helper, which fails the test by itself.
// The whole message has to match, not a part of it.
template <class E, class F>
void expectFailure(F&& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no failure, expected " << message;
  } catch (const E& error) {
    EXPECT_EQ(std::string(error.what()), message);
  }
}

// Shown is the outcome of a reading that does not end the turn. A turn's end gives Committed with
// a page, or Read when the page still has to be fetched from history.
bool isShown(const ProgressOutcome& outcome) { return std::holds_alternative<progress_outcome::Shown>(outcome); }

class ConversationReadsTest : public ProjectionFixture {
 protected:
  // Each test starts with turn 3 sent and generating at revision 8, after two turns that already
  // ended. That is why the readings below use turn 3 with revision 8 while it runs and revision 9
  // for its end.
  ConversationReadsTest() { openAndSend(); }

  // Dereferences the optional preview without a check, so call it only after a preview was applied
  // and before the turn ends.
  std::vector<ReplyEvent> keptEvents() { return projection->livePreview()->reply.events; }
  // Needs a stream on display: streamState is empty once the turn has ended.
  std::string shownText() { return projection->displayState().value().streamState->aggregateText; }
};

TEST_F(ConversationReadsTest, ReadingsAboutNothingShownChangeNothing) {
  const auto before = projection->displayState().value();
  // Takes the reading by value and adds a context window, so the same case also shows that
  // readings about other turns save no window. The third case goes without one, because a usable
  // window for turn 3 would be saved.
  const auto context = [](runner::RunnerProgress progress) {
    progress.context = runner::RunnerContextWindow{1000, 8000};
    return progress;
  };
  const struct {
    const char* name;
    runner::RunnerProgress progress;
  } cases[] = {{"another turn", context(reading(2, RunnerTurnStatus::GENERATING, 8))},
               {"an ended turn shown", context(reading(4, RunnerTurnStatus::PUBLISHED, 9))},
               {"no change to the shown placeholder", reading(3, RunnerTurnStatus::GENERATING, 8)}};
  // The cases share one projection and are compared with the same first state, so a change made by
  // an early case would also show in the later ones.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(isShown(reads->applyProgress(c.progress)));
    EXPECT_EQ(projection->displayState().value(), before);
  }
  EXPECT_TRUE(history->savedWindows.empty());

  // Once the page shows the turn ended, its readings change nothing either.
  projection->showRead(pageOf(1, 3, 0, 9));
  // Taken after the page at revision 9 was shown, since the late reading has to be measured
  // against the ended turn.
  const auto ended = projection->displayState().value();
  // Status and text alone would start a stream here. The reading even carries the page's own
  // revision 9, so only the turn's ended state on the page makes it void.
  EXPECT_TRUE(isShown(reads->applyProgress(
      reading(3, RunnerTurnStatus::GENERATING, 9, preview(1, std::nullopt, {TextDelta{"late"}})))));
  EXPECT_EQ(projection->displayState().value(), ended);
  EXPECT_EQ(projection->livePreview(), std::nullopt);
}

TEST_F(ConversationReadsTest, InconsistentReadingsFailAndLeaveTheDisplay) {
  const auto before = projection->displayState().value();
  // Each bad reading differs from the shown turn 3 at revision 8 in one respect, so every case
  // tests one condition.
  auto otherAuthor = reading(3, RunnerTurnStatus::GENERATING, 8);
  otherAuthor.turn.authorId = kMember;
  auto otherConversation = reading(3, RunnerTurnStatus::GENERATING, 8);
  otherConversation.conversationId = "3e9c6f5b-4a7d-4e8f-9a0b-1c2d3e4f5a6b";
  const struct {
    const char* name;
    // A running turn stays at the revision it was sent with. Against the shown 8, a reading at 7
    // is behind, and one at 9 claims a later revision without the end that would explain it.
    runner::RunnerProgress progress;
  } cases[] = {{"a lower revision", reading(3, RunnerTurnStatus::GENERATING, 7)},
               {"a higher revision still generating", reading(3, RunnerTurnStatus::GENERATING, 9)},
               {"another author", otherAuthor},
               {"another conversation", otherConversation}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All four conditions fail with the same message, so the trace with the case name is what
    // tells a broken one apart.
    expectFailure<platform::IllegalStateError>([&] { reads->applyProgress(c.progress); }, "Check failed.");
    // Checked after each failure: a reading has to be judged before any of it is applied, or a
    // rejected one would leave half an update on display.
    EXPECT_EQ(projection->displayState().value(), before);
  }
}

TEST_F(ConversationReadsTest, PreviewsBuildTheShownReplyAndJoinAdjacentDeltas) {
  // The first number of a preview is the cursor it reaches and the second the cursor it continues
  // from. With no base, this one starts the reply and leaves the cursor at 2.
  reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8,
                               preview(2, std::nullopt,
                                       {ThinkingStart{}, ThinkingDelta{"Let me "}, ThinkingDelta{"think"},
                                        TextDelta{"Hel"}})));
  // Base 2 equals the cursor kept from the first preview, so the events are appended and the
  // cursor moves to 4.
  reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(4, 2, {TextDelta{"lo"}, TextDelta{"!"}})));
  // Neighbouring deltas of one kind become one event, within a preview and across two: "Hel" from
  // the first joins "lo" and "!" from the second. ThinkingStart stays an event of its own.
  EXPECT_EQ(keptEvents(), (std::vector<ReplyEvent>{ThinkingStart{}, ThinkingDelta{"Let me think"}, TextDelta{"Hello!"}}));
  EXPECT_EQ(projection->livePreview()->reply.cursor, (runner::RunnerProgressCursor{kAttempt, 4}));
  const auto stream = projection->displayState().value().streamState;
  ASSERT_TRUE(stream);
  // Only text deltas reach the aggregate; the thinking text "Let me think" stays out of it.
  EXPECT_EQ(stream->aggregateText, "Hello!");
  EXPECT_EQ(stream->replyId, replyId(3));
  // The separate stream state and the one inside the display state have to agree, as they are two
  // views of the same reply.
  EXPECT_EQ(projection->currentStreamState().value(), stream);

  // A preview that does not continue from the shown one is a gap; one without base restarts.
  EXPECT_THROW(reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(9, 7, {TextDelta{"x"}}))),
               PreviewGap);
  // The gap left the kept reply at cursor 4, and this preview needs no match with it. Its events
  // replace the old ones, so "Hello!" is gone instead of being continued as "Hello!Again".
  reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(1, std::nullopt, {TextDelta{"Again"}})));
  EXPECT_EQ(keptEvents(), (std::vector<ReplyEvent>{TextDelta{"Again"}}));
  EXPECT_EQ(shownText(), "Again");
}

TEST_F(ConversationReadsTest, ALongReplyStopsKeepingEventsWhileTheStreamGoesOn) {
  // Four events that never join: 256 fit, the 257th clears them.
  auto round = [](int n) {
    // Text and thinking alternate, and the closing ThinkingStop keeps one round's thinking apart
    // from the next round's text. No two neighbours are deltas of one kind, so 64 rounds of 4 give
    // exactly 256 kept events.
    return std::vector<ReplyEvent>{TextDelta{"w" + std::to_string(n) + " "}, ThinkingStart{}, ThinkingDelta{"t"},
                                   ThinkingStop{1}};
  };
  // Empty for the first round, which starts the reply, then the cursor of the round before. Round
  // 63 continues from 63 and reaches 64, where the next preview picks up.
  std::optional<std::int64_t> base;
  for (int n = 0; n < 64; ++n) {
    reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(n + 1, base, round(n))));
    base = n + 1;
  }
  EXPECT_EQ(keptEvents().size(), 256u);
  EXPECT_FALSE(projection->livePreview()->reply.skipped);

  // One more event than fits drops the whole list, not just the newest entry. The skipped flag
  // then tells an emptied list from a reply that has had no events yet.
  reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(65, 64, {TextDelta{"w64 "}})));
  EXPECT_TRUE(keptEvents().empty());
  EXPECT_TRUE(projection->livePreview()->reply.skipped);
  EXPECT_TRUE(shownText().ends_with("w63 w64 "));

  // Events stay unkept even though the list has room again. Keeping them from here would leave a
  // tail that looks like a whole reply.
  reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(66, 65, {TextDelta{"w65"}})));
  EXPECT_TRUE(keptEvents().empty());
  EXPECT_TRUE(shownText().ends_with("w64 w65"));

  // Such a reply is never re-encoded: its end fails and the work count goes back.
  auto ended = reading(3, RunnerTurnStatus::PUBLISHED, 9);
  // Sequence 66 matches the last cursor, so the completion belongs to this stream and the skipped
  // content is what stops it. The text passed here plays no part in that.
  ended.completion = completion("irrelevant", 66);
  expectFailure<platform::IllegalArgumentError>([&] { reads->applyProgress(ended); },
                                                "A reply with skipped content is never re-encoded");
  // The failure leaves by exception, so the count has to be given back on that path too; otherwise
  // the work would seem to go on for good.
  EXPECT_EQ(reads->activeWork().value(), 0);

  // The failed end left turn 3 shown as generating at revision 8, so further readings are still
  // accepted. A preview without base clears the skipped flag along with the old content, and
  // events are kept again.
  reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(1, std::nullopt, {TextDelta{"fresh"}})));
  EXPECT_FALSE(projection->livePreview()->reply.skipped);
  EXPECT_EQ(keptEvents(), (std::vector<ReplyEvent>{TextDelta{"fresh"}}));
}

TEST_F(ConversationReadsTest, ContextWindowsAreSavedOnceAndShownForTheLatestTurn) {
  EXPECT_EQ(reads->contextUsage().value(), (ContextUsage{0, 0, 512, 0, 0, 0}));
  // Sends a reading of the running turn that carries only a context window, with no preview, so
  // nothing but the usage can change.
  const auto withContext = [&](std::int64_t prompt, std::int64_t window) {
    auto progress = reading(3, RunnerTurnStatus::GENERATING, 8);
    progress.context = runner::RunnerContextWindow{prompt, window};
    reads->applyProgress(progress);
  };
  // A window counts only when both numbers are above zero. With either one missing it is neither
  // saved nor shown, as the untouched usage below proves.
  withContext(0, 8000);
  withContext(1200, 0);
  EXPECT_TRUE(history->savedWindows.empty());
  EXPECT_EQ(reads->contextUsage().value(), (ContextUsage{0, 0, 512, 0, 0, 0}));

  // Sent twice on purpose: readings repeat the same window, and the second must not cause another
  // save.
  withContext(1200, 8000);
  withContext(1200, 8000);
  ASSERT_EQ(history->savedWindows.size(), 1u);
  EXPECT_EQ(history->savedWindows[0], (space::SavedContextWindow{turnId(3), 1200, 8000}));
  EXPECT_EQ(reads->contextUsage().value(), (ContextUsage{1200, 8000, 512, 0, 0, 0}));

  // The shown usage is limited to the largest 32-bit signed value. Both 3,000,000,000 and
  // 4,000,000,000 are above 2,147,483,647, so each is cut to it instead of wrapping to a negative
  // number.
  withContext(3'000'000'000, 4'000'000'000);
  EXPECT_EQ(reads->contextUsage().value(), (ContextUsage{2'147'483'647, 2'147'483'647, 512, 0, 0, 0}));

  // A kept window of another turn is kept but not shown.
  history->window = space::SavedContextWindow{turnId(2), 10, 20};
  // The latest turn is 3, so the window of turn 2 gives zeros. These also replace the usage shown
  // before, which would otherwise stay on screen.
  reads->loadKeptContext(kConversation);
  EXPECT_EQ(reads->contextUsage().value(), (ContextUsage{0, 0, 512, 0, 0, 0}));
  // The same numbers under the latest turn's id are shown, so the turn id alone decided the case
  // above.
  history->window = space::SavedContextWindow{turnId(3), 10, 20};
  reads->loadKeptContext(kConversation);
  EXPECT_EQ(reads->contextUsage().value(), (ContextUsage{10, 20, 512, 0, 0, 0}));
}

// The streamed text is fixed and the completion's text is the caller's, so a test chooses whether
// the two agree. Agreement gives a committed page without a read, and a difference leaves the page
// to be read.
class ProvenReplyTest : public ConversationReadsTest {
 protected:
  // Streams "Hello, world" for turn 3 and ends it with the runner's completion of `replyText`.
  ProgressOutcome endWith(const std::string& replyText) {
    reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(1, std::nullopt, {TextDelta{"Hello, "}})));
    reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(2, 1, {TextDelta{"world"}})));
    auto ended = reading(3, RunnerTurnStatus::PUBLISHED, 9);
    // Sequence 2 is the cursor of the last preview. A completion with another sequence would not
    // be proven, whatever its text.
    ended.completion = completion(replyText, 2);
    // No preview carries a title, so a title on the page or in the title list can only come from
    // the completion.
    ended.completion->title = "Greetings";
    return reads->applyProgress(ended);
  }
};

TEST_F(ProvenReplyTest, AProvenReplyIsCommittedWithoutReadingAgain) {
  const auto outcome = endWith("Hello, world");
  ASSERT_TRUE(std::holds_alternative<progress_outcome::Committed>(outcome));
  const auto& page = std::get<progress_outcome::Committed>(outcome).page;
  // The page is built from the one shown at revision 8, the stream and the completion: the end
  // moves it to 9, and the two messages of each of the three turns make 6.
  EXPECT_EQ(page.snapshot.revision, 9);
  EXPECT_EQ(page.totalMessages, 6);
  EXPECT_EQ(page.title, "Greetings");
  EXPECT_EQ(page.latestTurn->status, RunnerTurnStatus::PUBLISHED);
  EXPECT_EQ(page.messageIds.back(), replyId(3));
  EXPECT_EQ(page.snapshot.messages.back().text, "Hello, world");
  // The stored events are the kept ones with a closing Result. Neither preview sent a Result, so
  // it is added when the reply is encoded.
  EXPECT_EQ(runner::RunnerReplyContent::decode(*page.snapshot.messages.back().eventsJson).events,
            (std::vector<ReplyEvent>{TextDelta{"Hello, world"}, Result{}}));
  EXPECT_EQ(projection->lastPage().value(), page);
  // No read took place, which shows that the page was put together from what the projection
  // already held.
  EXPECT_TRUE(history->reads.empty());

  const auto state = projection->displayState().value();
  // The stream has to vanish in the same step that adds the finished row, or the reply would be on
  // screen twice.
  EXPECT_EQ(state.streamState, std::nullopt);
  EXPECT_EQ(state.messages.back().id, "agent-" + replyId(3));
  EXPECT_EQ(state.messages.back().text, "Hello, world");
  EXPECT_EQ(titles.back(), kConversation + ": Greetings");

  // The committed page counts as work until the observer recorded it.
  EXPECT_EQ(reads->activeWork().value(), 1);
  // Stands in for the observer. Until this call the count stays at 1, so the owner knows that a
  // committed page is not recorded yet; each committed page needs exactly one such call.
  ConversationProjection::finishActiveRead(*reads);
  EXPECT_EQ(reads->activeWork().value(), 0);
}

TEST_F(ProvenReplyTest, ALastPreviewThatEndsWithTheResultIsProvenAsTheWholeReply) {
  reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(1, std::nullopt, {TextDelta{"Hello, "}})));
  // The runner's last preview comes with the completion and closes the reply with its result.
  auto ended = reading(3, RunnerTurnStatus::PUBLISHED, 9, preview(3, 1, {TextDelta{"world"}, Result{}}));
  // The cursor went from 1 to 3 with base 1, which is no gap: only the base has to match, not a
  // step of one. The completion names the new cursor, so the preview has to be applied before the
  // end is judged.
  ended.completion = completion("Hello, world", 3);
  const auto outcome = reads->applyProgress(ended);
  ASSERT_TRUE(std::holds_alternative<progress_outcome::Committed>(outcome));
  const auto& page = std::get<progress_outcome::Committed>(outcome).page;
  EXPECT_EQ(page.snapshot.messages.back().text, "Hello, world");
  // Just one Result: the one from the preview is used and no second one is added behind it.
  EXPECT_EQ(runner::RunnerReplyContent::decode(*page.snapshot.messages.back().eventsJson).events,
            (std::vector<ReplyEvent>{TextDelta{"Hello, world"}, Result{}}));
  EXPECT_EQ(projection->displayState().value().messages.back().text, "Hello, world");
}

TEST_F(ProvenReplyTest, AReplyThatDiffersIsShownAheadOfThePage) {
  // The completion's text has an exclamation mark that the stream never delivered, so the streamed
  // reply cannot be taken as the final one.
  const auto outcome = endWith("Hello, world!");
  EXPECT_TRUE(std::holds_alternative<progress_outcome::Read>(outcome));
  // Nothing was committed, so no recording is awaited and the count is already back.
  EXPECT_EQ(reads->activeWork().value(), 0);
  EXPECT_EQ(projection->shownReplyTurnId(), turnId(3));
  const auto state = projection->displayState().value();
  EXPECT_EQ(state.streamState, std::nullopt);
  EXPECT_EQ(state.messages.back().id, "agent-" + replyId(3));
  // The row shows what was streamed, without the final mark. It bridges the time until the page
  // with the stored reply is read.
  EXPECT_EQ(state.messages.back().text, "Hello, world");
  // The display runs ahead of the page here: the last page still has the turn generating. Code
  // that needs the stored state must not take the shown row as proof of it.
  EXPECT_EQ(projection->lastPage().value()->latestTurn->status, RunnerTurnStatus::GENERATING);

  // The next send first reads the page that holds the reply.
  history->pages[std::nullopt] = pageOf(1, 3, 0, 9);
  EXPECT_TRUE(reads->pending());
  // Fetches the newest page and thereby settles the pending turn. The second call below finds
  // nothing pending and returns without a read, so calling it before each send costs nothing once
  // the page is there.
  reads->awaitFinishedTurnInHistory();
  EXPECT_EQ(history->reads.size(), 1u);
  EXPECT_FALSE(reads->pending());
  reads->awaitFinishedTurnInHistory();
  EXPECT_EQ(history->reads.size(), 1u);
}

TEST_F(ProvenReplyTest, OnlyTheCompletionOfTheStreamedAttemptIsProven) {
  // Each change spoils one field of a completion that would otherwise be proven with sequence 1,
  // revision 9 and 6 messages. The text agrees in every case, so agreement of the text alone is
  // not enough.
  const struct {
    const char* name;
    std::function<void(runner::RunnerProgressCompletion&)> change;
  } cases[] = {
      {"another sequence", [](auto& c) { c.finalSequence = 3; }},
      {"a revision further on", [](auto& c) { c.conversationRevision = 10; }},
      {"another message count", [](auto& c) { c.messageCount = 7; }},
      {"a user time before the conversation", [](auto& c) { c.userCreatedAtMs = kCreatedAt - 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case ends turn 3, so the next needs a new projection with a running turn. Without the
    // rebuild its first preview would meet a turn that is already over.
    build(personal);
    openAndSend();
    reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(1, std::nullopt, {TextDelta{"Hi"}})));
    auto ended = reading(3, RunnerTurnStatus::PUBLISHED, 9);
    ended.completion = completion("Hi", 1);
    c.change(*ended.completion);
    // A completion that does not fit is no error: the outcome falls back to Read and the streamed
    // reply stays on display.
    EXPECT_TRUE(std::holds_alternative<progress_outcome::Read>(reads->applyProgress(ended)));
    EXPECT_EQ(projection->shownReplyTurnId(), turnId(3));
  }
}

TEST_F(ConversationReadsTest, AFailedTurnEndIsReadWithoutWork) {
  auto failed = reading(3, RunnerTurnStatus::FAILED, 9);
  // The runner's failure code is turned into the finish reason of the last shown row, here
  // PROVIDER_BUSY.
  failed.failure = "inference_busy";
  EXPECT_TRUE(std::holds_alternative<progress_outcome::Read>(reads->applyProgress(failed)));
  // A failed end carries no completion and commits no page, so there is nothing for an observer to
  // record or to count down.
  EXPECT_EQ(reads->activeWork().value(), 0);
  EXPECT_EQ(projection->displayState().value().messages.back().replyFinishReason,
            model::GenerationFinishReason::PROVIDER_BUSY);
  EXPECT_FALSE(reads->endForLostAccess(turnId(3)));  // already ended
}

TEST_F(ConversationReadsTest, ATimedTurnLogsTheRunnersStagesAndKeepsItsMetrics) {
  std::vector<std::string> lines;
  auto timing = std::make_shared<RunnerChatTiming>(RunnerChatTiming::defaultSink(),
                                                   [&](std::string_view, std::string_view line) {
                                                     // Copies the line, because a string_view does not
                                                     // own its text.
                                                     lines.emplace_back(line);
                                                   });
  // Has to be set before the first preview, since the marks for first progress and first text are
  // taken as that preview is applied. The turn id ties the timing to turn 3.
  projection->setTimedTurn(std::pair(turnId(3), timing));
  reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(1, std::nullopt, {TextDelta{"Hi"}})));
  EXPECT_TRUE(timing->marked(RunnerChatTiming::Stage::FIRST_PROGRESS));
  EXPECT_TRUE(timing->marked(RunnerChatTiming::Stage::FIRST_TEXT));
  EXPECT_FALSE(timing->marked(RunnerChatTiming::Stage::FIRST_THINKING));

  auto ended = reading(3, RunnerTurnStatus::PUBLISHED, 9);
  ended.completion = completion("Hi", 1);
  // The generation time is the span between the two stages, 1100 - 100 = 1000 ms, and the third
  // usage number, 500, becomes the completion tokens.
  ended.timing = runner::RunnerTiming{{{"first_byte", 100}, {"attempt_ok", 1100}}, runner::RunnerUsage{1, 10, 500, 0}};
  reads->applyProgress(ended);
  // Each runner stage becomes a line of its own with the trace id, so the runner's times can be
  // matched with the marks taken here.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "trace=" + timing->traceId() + " runner_stage=first_byte runner_elapsed_ms=100"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "trace=" + timing->traceId() + " runner_stage=attempt_ok runner_elapsed_ms=1100"),
            lines.end());
  EXPECT_TRUE(timing->marked(RunnerChatTiming::Stage::TERMINAL_OBSERVED));
  const auto metrics = projection->lastHostedMetrics().value();
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->turnId, turnId(3));
  EXPECT_EQ(metrics->generationMs, 1000);
  EXPECT_EQ(metrics->completionTokens, 500);
  // The first text time comes from the mark taken on this side, not from the runner's stages.
  EXPECT_EQ(metrics->firstTextMs, timing->marked(RunnerChatTiming::Stage::FIRST_TEXT));
}

// The shown rows as objects: a list made from the one before holds the very same object
// wherever a row did not change.
std::vector<const model::ChatMessage*> objectsOf(const ChatRows& rows) {
  std::vector<const model::ChatMessage*> objects;
  // Comparing these pointers compares identity, so a row rebuilt with equal content counts as
  // changed. They own nothing, so the rows have to stay alive in the projection while the lists
  // are compared.
  for (const auto& row : rows.elements()) objects.push_back(row.get());
  return objects;
}

// Starts from the plain fixture, without the opened conversation and sent turn of the other tests,
// because this one needs a first page with earlier history behind it.
class RowIdentityTest : public ProjectionFixture {};

TEST_F(RowIdentityTest, ATurnMakesOnlyItsOwnRowsAndAPreviewMakesNone) {
  // Turns 3 and 4 fill the messages from offset 4 on, so four earlier messages are left to load.
  projection->showOpened(pageOf(3, 4, 4), 4);
  auto earlier = pageOf(1, 2, 0);
  // The earlier page covers only turns 1 and 2 but has to describe the same conversation as the
  // shown one: 8 messages in all and turn 4 as the latest. The two lines set what pageOf would
  // otherwise derive from turn 2.
  earlier.totalMessages = 8;
  earlier.latestTurn = pageOf(3, 4, 4).latestTurn;
  history->pages[4] = earlier;
  reads->loadMore();
  const auto loaded = objectsOf(projection->messages().value());
  ASSERT_EQ(loaded.size(), 8u);

  // Sending adds one row, the question. The reply has no row until the turn ends; it is shown
  // through the stream state, hence 9 rows and not 10.
  projection->showSubmitted(receipt(5, 8), "question 5", {}, {});
  const ChatRows sent = projection->messages().value();
  auto objects = objectsOf(sent);
  ASSERT_EQ(objects.size(), 9u);
  EXPECT_EQ(std::vector(objects.begin(), objects.begin() + 8), loaded);

  // A preview shows the stream and leaves the rows as they are, in both states.
  reads->applyProgress(reading(5, RunnerTurnStatus::GENERATING, 8, preview(1, std::nullopt, {TextDelta{"Hello"}})));
  // Stronger than equal rows: the list shares its values with the one before, so a preview, which
  // may come many times in a turn, copies no rows.
  EXPECT_TRUE(projection->messages().value().sharesValuesWith(sent));
  EXPECT_TRUE(projection->displayState().value().messages.sharesValuesWith(sent));
  EXPECT_EQ(projection->displayState().value().streamState->aggregateText, "Hello");

  // The proven end makes the turn's two rows from the committed page and keeps the others.
  auto ended = reading(5, RunnerTurnStatus::PUBLISHED, 9);
  // The completion has to fit turn 5: its two messages bring the earlier 8 to 10, and its times
  // lie after the conversation's start. Otherwise the end would not be proven and no page
  // committed.
  ended.completion = completion("Hello", 1);
  ended.completion->messageCount = 10;
  ended.completion->userCreatedAtMs = kCreatedAt + 5000;
  ended.completion->replyCreatedAtMs = kCreatedAt + 5500;
  const auto outcome = reads->applyProgress(ended);
  ASSERT_TRUE(std::holds_alternative<progress_outcome::Committed>(outcome));
  objects = objectsOf(projection->messages().value());
  ASSERT_EQ(objects.size(), 10u);
  // Only the first 8 rows are compared. The ninth, the question shown at sending, is made anew
  // from the page together with the reply.
  EXPECT_EQ(std::vector(objects.begin(), objects.begin() + 8), loaded);
  EXPECT_EQ(projection->messages().value().back().text, "Hello");
  EXPECT_EQ(projection->displayState().value().messages, projection->messages().value());

  // The same page read again changes nothing, however many of its rows are on screen.
  const auto committed = objects;
  // The page is shown twice, and the rows are checked once through the message list and once
  // through the display state, as each could rebuild them separately.
  projection->showRead(std::get<progress_outcome::Committed>(outcome).page);
  EXPECT_EQ(objectsOf(projection->messages().value()), committed);
  projection->showRead(std::get<progress_outcome::Committed>(outcome).page);
  EXPECT_EQ(objectsOf(projection->displayState().value().messages), committed);
}

TEST_F(ConversationReadsTest, EarlierPagesComeFromTheCacheOnlyAtTheShownRevision) {
  // Drops the conversation opened by the constructor and starts over with turns 5 and 6 at offset
  // 8 and revision 7, with no turn in progress.
  build(personal);
  projection->showOpened(pageOf(5, 6, 8, 7), 8);
  // Cached at revision 6 while 7 is shown. Using it would put rows of two different revisions in
  // one list, so the page is read from history instead.
  auto cachedStale = pageOf(3, 4, 4, 6);
  cachedStale.totalMessages = 12;
  history->cached[8] = cachedStale;
  auto fresh = pageOf(3, 4, 4, 7);
  fresh.totalMessages = 12;
  // The changed text marks the page from history, so the first row tells which of the two pages
  // was used.
  fresh.snapshot.messages[0].text = "question 3, read anew";
  history->pages[8] = fresh;
  reads->loadMore();
  // The argument of the read is the offset where the shown rows begin, 8, and the loaded page
  // moves that offset to 4.
  EXPECT_EQ(history->reads, (std::vector<std::optional<std::int32_t>>{8}));
  EXPECT_EQ(projection->displayState().value().messages.front().text, "question 3, read anew");
  EXPECT_EQ(projection->loadedOffset(), 4);

  // This page is cached at the shown revision 7 and history holds none for offset 4, so the rows
  // of turns 1 and 2 can only come from the cache.
  auto cached = pageOf(1, 2, 0, 7);
  cached.totalMessages = 12;
  history->cached[4] = cached;
  reads->loadMore();
  EXPECT_EQ(history->reads.size(), 1u);  // the cached page was at the shown revision
  EXPECT_EQ(projection->displayState().value().messages.size(), 12u);
  EXPECT_FALSE(projection->hasMoreHistory().value());
  EXPECT_FALSE(reads->isLoadingMore().value());

  reads->loadMore();  // nothing more: no read
  EXPECT_EQ(history->reads.size(), 1u);
  EXPECT_FALSE(reads->isLoadingMore().value());
}

TEST_F(ConversationReadsTest, RefreshReadsTheNewestPageAndOnlyALoudOneShowsSyncing) {
  std::vector<bool> syncing;
  // Samples the flag while the read is under way. Looking at it after refresh returned would miss
  // it, since it is cleared by then.
  history->beforeRead = [&] { syncing.push_back(reads->isSyncing().value()); };
  history->pages[std::nullopt] = pageOf(1, 3, 0, 9);
  reads->markRefreshNeeded();
  // The first argument asks for a quiet read, which leaves the syncing flag alone. The second is
  // asked whether to read at all, and when it answers no, history is not called.
  reads->refresh(true, [] { return true; });
  EXPECT_FALSE(reads->refreshNeeded());
  EXPECT_EQ(projection->lastPage().value()->snapshot.revision, 9);
  reads->refresh(false, [] { return true; });
  reads->refresh(false, [] { return false; });  // asked not to read
  // Two entries for three calls: false from the quiet read, true from the loud one, and none from
  // the call that was told not to read.
  EXPECT_EQ(syncing, (std::vector<bool>{false, true}));

  history->failReads = true;
  // A failed read is passed on to the caller, and the flag still has to be cleared, or the list
  // would show syncing without end.
  EXPECT_THROW(reads->refresh(false, [] { return true; }), platform::IoError);
  EXPECT_FALSE(reads->isSyncing().value());
  // Once the fixture's flag is off, both calls fail with a state error. History is still set to
  // fail with an IoError, so the different type shows that the check comes before the read.
  current = false;
  EXPECT_THROW(reads->refresh(false, [] { return true; }), platform::IllegalStateError);
  EXPECT_THROW(reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8)), platform::IllegalStateError);
}

// Races threads: runs under ThreadSanitizer too.
class ConversationReadsThreads : public ProjectionFixture {};

TEST_F(ConversationReadsThreads, LoadsAskedAtOnceReadOnce) {
  projection->showOpened(pageOf(3, 4, 4), 4);
  auto earlier = pageOf(1, 2, 0);
  earlier.totalMessages = 8;
  history->pages[4] = earlier;
  std::mutex gate;
  std::condition_variable opened;
  bool release = false;
  // Holds the first read open until the test lets it go, so the other loads can arrive while it is
  // under way.
  history->beforeRead = [&] {
    std::unique_lock lock(gate);
    opened.wait(lock, [&] { return release; });
  };
  platform::Scope loaders = platform::Scope::create();
  loaders.launch([&] { EXPECT_NO_THROW(reads->loadMore()); });
  // Waits until the first load has claimed the flag. Without this, the eight others could start
  // first and nothing would be known about who reads.
  reads->isLoadingMore().waitUntil([](bool loading) { return loading; });
  // Eight more loads on top of the held one. One that starts only after the release reads nothing
  // either, as the page it then finds begins at offset 0.
  for (int i = 0; i < 8; ++i) loaders.launch([&] { EXPECT_NO_THROW(reads->loadMore()); });
  {
    // The flag is changed under the mutex of the waiting read. Otherwise the notification could
    // fall between its look at the flag and its sleep, and be lost.
    std::lock_guard lock(gate);
    release = true;
  }
  opened.notify_all();
  // Joins before the counts are checked, and before the mutex and the page used by the loaders go
  // out of scope.
  loaders.join();
  EXPECT_EQ(history->reads.size(), 1u);
  EXPECT_EQ(projection->displayState().value().messages.size(), 8u);
  EXPECT_FALSE(reads->isLoadingMore().value());
}

TEST_F(ConversationReadsThreads, ReadingsReadsAndRecordsRaceWithoutLosingWork) {
  openAndSend();
  // Re-reads return the page already shown, with turn 3 running at revision 8, so a refresh has no
  // reason to end or restart the live reply.
  history->pages[std::nullopt] = *projection->lastPage().value();
  platform::Scope racers = platform::Scope::create();
  // One thread sends all previews, because each has to continue from the one before. The race is
  // with the other callers, and a gap here would mean that one of them disturbed the kept cursor.
  racers.launch([&] {
    std::optional<std::int64_t> base;
    for (int n = 1; n <= 40; ++n) {
      EXPECT_NO_THROW(
          reads->applyProgress(reading(3, RunnerTurnStatus::GENERATING, 8, preview(n, base, {TextDelta{"w "}}))));
      base = n;
    }
  });
  racers.launch([&] {
    // Alternates quiet and loud reads, so the syncing flag is switched on and off while previews
    // arrive.
    for (int n = 0; n < 20; ++n) EXPECT_NO_THROW(reads->refresh(n % 2 == 0, [] { return true; }));
  });
  racers.launch([&] {
    for (int n = 0; n < 20; ++n) reads->matchContextToPage();
  });
  racers.launch([&] {
    for (int n = 0; n < 20; ++n) (void)reads->pending();
  });
  racers.join();
  std::string text;
  for (int n = 0; n < 40; ++n) text += "w ";
  // All 40 deltas joined into one event, in order, and the cursor stands at 40: no re-read dropped
  // or repeated a preview.
  EXPECT_EQ(projection->livePreview()->reply.events, (std::vector<ReplyEvent>{TextDelta{text}}));
  EXPECT_EQ(projection->livePreview()->reply.cursor, (runner::RunnerProgressCursor{kAttempt, 40}));

  auto ended = reading(3, RunnerTurnStatus::PUBLISHED, 9);
  // Proven only if the raced stream is complete, since both the whole text and sequence 40 have to
  // agree.
  ended.completion = completion(text, 40);
  const auto outcome = reads->applyProgress(ended);
  ASSERT_TRUE(std::holds_alternative<progress_outcome::Committed>(outcome));
  EXPECT_EQ(reads->activeWork().value(), 1);
  // The observer records the committed page while a re-read shows it.
  {
    // The history double is shared with threads that read it, so its pages are changed under its
    // own mutex.
    std::lock_guard lock(history->mutex);
    history->pages[std::nullopt] = std::get<progress_outcome::Committed>(outcome).page;
  }
  platform::Scope observers = platform::Scope::create();
  observers.launch([&] {
    // Recording comes first and the count goes down after it. In the other order the work would
    // seem finished while the page was still unrecorded.
    history->record(std::get<progress_outcome::Committed>(outcome).page);
    ConversationProjection::finishActiveRead(*reads);
  });
  observers.launch([&] { EXPECT_NO_THROW(reads->refresh(true, [] { return true; })); });
  observers.join();
  // The quiet re-read of the same page must neither take the count down a second time nor leave it
  // up: one commit, one finish.
  EXPECT_EQ(reads->activeWork().value(), 0);
  EXPECT_FALSE(reads->isSyncing().value());
}

}  // namespace
}  // namespace vorla::chat::testing::conversation_reads_test
