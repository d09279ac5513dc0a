/*
 * Drives the message list's scroll state, its edge measurement and its reading place on a
 * hand-turned main loop and a virtual clock, so delays are checked to the millisecond. A test
 * feeds in geometry, scroll phases and message events, then takes the recorded scrolls as text.
 * Nothing really scrolls, so a test that needs a new position has to report it itself. `yield`
 * runs one turn of the loop and `advance` runs whatever wakes in each millisecond, which makes the
 * order of the two part of what a test checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chat/keys/chat_message_list_scroll_state.hpp"
#include "app/chat/keys/tests/recording_scroll_actions.hpp"

namespace vorla::app::chat_message_list_scroll_state_test {
namespace {

using namespace std::chrono_literals;
using testing::ScrollStateHarness;
using testing::scrollGeometry;
using Strings = std::vector<std::string>;
using enum ChatMessageScrollIntent;

TEST(ChatEdgeState, CountsFortyFourPointsAsTheBottomAndRoundsTheViewport) {
  struct Row {
    double visibleBottomShort;  // how far the visible bottom lies above the content end
    double container;
    bool atBottom, above, pastEnd, flush;
    double viewport;
  };
  // The rows stand on both sides of each limit: 44 points short still counts as the bottom and
  // 44.5 does not, 44.5 beyond the end is past it while 44 is not, and flush allows 1 point but
  // not 1.5. The viewport goes to the nearest whole point, so 599.5 gives 600 and 599.4 gives 599.
  for (const Row& row : std::vector<Row>{
           {0, 600, true, false, false, true, 600},
           {1, 600, true, false, false, true, 600},
           {1.5, 600, true, false, false, false, 600},
           {44, 600, true, false, false, false, 600},
           {44.5, 600, false, true, false, false, 600},
           {-44, 600, true, false, false, true, 600},
           {-44.5, 600, true, false, true, true, 600},
           {0, 599.5, true, false, false, true, 600},
           {0, 599.4, true, false, false, true, 599},
       }) {
    const double content = 2000;
    // Solves for the offset that leaves the visible bottom the wanted distance above the end: for
    // 44 it is 2000 − 600 − 44 = 1356, whose visible bottom is 1956.
    const auto edge = chatEdgeState(scrollGeometry(content - row.container - row.visibleBottomShort, content,
                                                   row.container),
                                    0);
    EXPECT_EQ(edge.isAtBottom, row.atBottom) << row.visibleBottomShort;
    EXPECT_EQ(edge.isNearBottom, row.atBottom) << row.visibleBottomShort;
    EXPECT_EQ(edge.isAboveBottom, row.above) << row.visibleBottomShort;
    EXPECT_EQ(edge.isPastEnd, row.pastEnd) << row.visibleBottomShort;
    EXPECT_EQ(edge.isFlushWithBottom, row.flush) << row.visibleBottomShort;
    EXPECT_EQ(edge.viewportHeight, row.viewport) << row.container;
    EXPECT_EQ(edge.contentHeight, content);
  }
  // Content shorter than the viewport is at the bottom, and the inset comes off the end.
  const auto fits = chatEdgeState(scrollGeometry(-16, 300), 0);
  // The visible bottom is −16 + 600 = 584, far beyond the 300 points of content, and that still
  // has to read as resting at the bottom.
  EXPECT_TRUE(fits.isAtBottom && fits.isNearBottom && fits.isFlushWithBottom && !fits.isAboveBottom);
  // The visible bottom is 1900. With 60 taken off the end the distance is 1940 − 1900 = 40, inside
  // the 44 points.
  EXPECT_TRUE(chatEdgeState(scrollGeometry(1300, 2000), 60).isAtBottom);
  // Here the 100 is the geometry's own bottom inset and the second argument is 0. The list is 100
  // points short of the end, and that inset does not make up for it.
  EXPECT_FALSE(chatEdgeState(scrollGeometry(1300, 2000, 600, 16, 100), 0).isAtBottom);
}

TEST(ChatMessageListScrollState, OpeningWithMessagesPinsNowAfterAYieldAndAtTheSettleDelay) {
  ScrollStateHarness list;
  list.state->handleAppear(20, false, false, std::nullopt, list.actions);
  EXPECT_TRUE(list.state->isInitialLoadComplete());
  EXPECT_TRUE(list.state->followsLatestEnd());
  // `take` empties the record, so an expectation sees just the scrolls since the one before it.
  EXPECT_EQ(list.actions->take(), Strings{"latest"});
  list.yield();
  EXPECT_EQ(list.actions->take(), Strings{"latest"});
  // 349 and then 1 pin the delay to exactly 350 ms, counted from the turn that `yield` ran.
  list.advance(349ms);
  EXPECT_TRUE(list.actions->take().empty());
  list.advance(1ms);
  EXPECT_EQ(list.actions->take(), Strings{"latest"});
  EXPECT_FALSE(list.state->hasBottomScrollTask());

  // A drag between the yield and the delay cancels the rest.
  ScrollStateHarness dragged;
  dragged.state->handleAppear(20, false, false, std::nullopt, dragged.actions);
  dragged.yield();
  // Throws away the two pins already made, so that the check after the drag sees only a late one.
  dragged.actions->take();
  // At offset 500 the visible bottom is 1100, 900 points above the end, which is why the button is
  // expected below.
  dragged.state->handleScrollPhase(ChatScrollPhase::idle, ChatScrollPhase::tracking, scrollGeometry(500, 2000), 0);
  EXPECT_FALSE(dragged.state->followsLatestEnd());
  dragged.advance(1s);
  EXPECT_TRUE(dragged.actions->take().empty());
  EXPECT_EQ(dragged.state->scrollIntent(), userScrolledAway);
  EXPECT_TRUE(dragged.state->isScrollToBottomButtonVisible());
}

TEST(ChatMessageListScrollState, AnEmptyConversationStillLoadingCompletesWhenItsFlagsSaySo) {
  ScrollStateHarness list;
  list.state->handleAppear(0, true, false, std::nullopt, list.actions);
  EXPECT_FALSE(list.state->isInitialLoadComplete());
  list.state->handleSyncing(true);
  EXPECT_FALSE(list.state->isInitialLoadComplete());
  // With no messages there is nothing to wait for but the flag, so its change to false completes
  // the load.
  list.state->handleSyncing(false);
  EXPECT_TRUE(list.state->isInitialLoadComplete());
  EXPECT_TRUE(list.actions->take().empty());  // nothing scrolled
  // Messages arriving in an open list pin it.
  list.state->handleMessageCount(0, 5, false, false, std::nullopt, list.actions);
  EXPECT_EQ(list.actions->take(), Strings{"latest"});
}

TEST(ChatMessageListScrollState, FollowCorrectsOncePerGrowthAndNotWhileAnimating) {
  ScrollStateHarness list;
  list.state->handleAppear(20, false, false, std::nullopt, list.actions);
  // The loop is never turned in this test, so the later pins of the opening stay queued and the
  // scrolls recorded from here on come from the edge reports.
  list.actions->take();
  // The offset stays at 1400 and the visible bottom at 2000, so only the content grows: 2100
  // leaves the list 100 points short, as when a reply gets longer.
  const auto edgeAt = [&](double content) { return chatEdgeState(scrollGeometry(1400, content), 0); };
  list.state->handleEdgeState(edgeAt(2000), list.actions);  // flush
  EXPECT_TRUE(list.actions->take().empty());
  list.state->handleEdgeState(edgeAt(2100), list.actions);
  EXPECT_EQ(list.actions->take(), Strings{"latest"});
  list.state->handleEdgeState(edgeAt(2100.5), list.actions);  // not a growth of more than 1 point
  EXPECT_TRUE(list.actions->take().empty());
  list.state->handleEdgeState(edgeAt(2200), list.actions);
  EXPECT_EQ(list.actions->take(), Strings{"latest"});

  // While an animated scroll is under way, a correction would cut into it. The content then grows
  // by 200 points, and neither a scroll nor the button may result.
  list.state->handleScrollPhase(ChatScrollPhase::idle, ChatScrollPhase::animating, scrollGeometry(1400, 2200), 0);
  list.state->handleEdgeState(edgeAt(2400), list.actions);
  EXPECT_TRUE(list.actions->take().empty());
  EXPECT_FALSE(list.state->isScrollToBottomButtonVisible());
}

TEST(ChatMessageListScrollState, ASentMessageParksOnTheRunwayAndSettlesWhenTheReplyEnds) {
  ScrollStateHarness list;
  list.state->handleAppear(4, false, false, std::nullopt, list.actions);
  // Runs the opening pins to their end, so that they cannot mix with the runway's scrolls.
  list.advance(1s);
  list.actions->take();
  // While following, a new own message starts no runway; a reply that starts does.
  list.state->handleMessageCount(4, 5, true, false, "m5", list.actions);
  EXPECT_EQ(list.state->scrollIntent(), bottomPinned);
  list.state->handleResponding(true, "m5", list.actions);
  EXPECT_EQ(list.state->scrollIntent(), responseRunway);
  EXPECT_EQ(list.state->responseRunwayMessageId(), "m5");
  EXPECT_FALSE(list.state->followsLatestEnd());
  EXPECT_EQ(list.state->anchorForSizeChanges(true), ChatMessageListScrollState::Edge::top);
  // The scroll to the runway message is queued and not made inside `handleResponding`, so it takes
  // a turn of the loop to show up.
  list.yield();
  EXPECT_EQ(list.actions->take(), Strings{"top:m5"});

  // Page Up keeps the runway.
  list.state->storeGeometry(scrollGeometry(900, 2000));
  EXPECT_TRUE(handleScrollKey(ChatScrollKey::pageUp, *list.state, true, list.actions));
  EXPECT_EQ(list.state->scrollIntent(), responseRunway);
  // A page is the viewport less 44 points: 900 − (600 − 44) = 344.
  EXPECT_EQ(list.actions->take(), Strings{"offset:344"});
  list.advance(1s);
  EXPECT_TRUE(list.actions->take().empty());  // the key cancelled the runway task

  list.state->handleResponding(false, "m5", list.actions);
  EXPECT_EQ(list.state->scrollIntent(), responseSettled);
  // The message id outlives the reply: settling changes the intent and keeps the place.
  EXPECT_EQ(list.state->responseRunwayMessageId(), "m5");
  // Not following, a new own message becomes the runway.
  list.state->handleMessageCount(6, 7, true, false, "m7", list.actions);
  EXPECT_EQ(list.state->scrollIntent(), responseRunway);
  EXPECT_EQ(list.state->responseRunwayMessageId(), "m7");
}

TEST(ChatMessageListScrollState, ObserversHearOnlyRealChanges) {
  ScrollStateHarness list;
  int changes = 0;
  list.state->observedChanged = [&] { ++changes; };
  // Completes the initial load, which is the one change counted here. The repeat and an edge
  // report flush with the bottom change nothing an observer could see.
  list.state->handleSyncing(false);
  EXPECT_EQ(changes, 1);
  list.state->handleSyncing(false);
  list.state->handleEdgeState(chatEdgeState(scrollGeometry(1400, 2000), 0), list.actions);
  EXPECT_EQ(changes, 1);
}

// A landing, with the frame of row "42" at `rowTop` and the list scrolled to `offset`.
struct Landing : ScrollStateHarness {
  // The landing flag as read at each notification, in order, so a drop between two landings would
  // show up as an extra entry.
  std::vector<bool> flags;
  Landing() {
    // Keeps a raw `this`, so a `Landing` must stay where it was made and not be copied.
    state->observedChanged = [this] { flags.push_back(state->isLandingOnTarget()); };
  }
};

TEST(ChatMessageListScrollState, LandingAtTheTopIsAnimatedTwiceThenEnds) {
  Landing list;
  list.state->landOnTarget("42", 0, list.actions);
  EXPECT_TRUE(list.state->isLandingOnTarget());
  EXPECT_EQ(list.state->scrollIntent(), userScrolledAway);
  EXPECT_TRUE(list.actions->take().empty());
  list.yield();
  EXPECT_EQ(list.actions->take(), Strings{"top:42"});
  list.advance(350ms);
  EXPECT_EQ(list.actions->take(), Strings{"top:42"});
  // The second scroll came at 350 ms and the landing closes 750 ms later, 1100 ms after its start.
  // 749 and 1 mark that moment exactly.
  list.advance(749ms);
  EXPECT_TRUE(list.state->isLandingOnTarget());
  list.advance(1ms);
  EXPECT_FALSE(list.state->isLandingOnTarget());
  EXPECT_FALSE(list.state->landingTargetId());
}

TEST(ChatMessageListScrollState, LandingAtAnOffsetJumpsThenCorrectsToTheExactOffset) {
  Landing list;
  // The frame is in content coordinates. The correction needs it to work out an exact offset,
  // which scrolling by id alone cannot give.
  list.state->rowFrames()["42"] = QRectF(0, 1000, 768, 120);
  list.state->storeGeometry(scrollGeometry(300, 4000));
  list.state->landOnTarget("42", 40, list.actions);
  list.yield();
  EXPECT_EQ(list.actions->take(), Strings{"top-now:42"});
  list.advance(350ms);
  // 40 + 1000 − 16.
  EXPECT_EQ(list.actions->take(), Strings{"offset:1024"});
  EXPECT_TRUE(list.state->isLandingOnTarget());
  // The correction is instant, so this landing closes 100 ms after it, where the animated one
  // takes 750.
  list.advance(100ms);
  EXPECT_FALSE(list.state->isLandingOnTarget());

  // Round trip: at the landed offset the reading place measures the same 40 points.
  auto landed = scrollGeometry(1024, 4000);
  // The reading top is 1024 + 16 = 1040, and the row starts at 1000, 40 points above it.
  EXPECT_EQ(list.state->measureReading(landed, 0).topOffset, 40);
  EXPECT_EQ(list.state->measureReading(landed, 0).visibleIds, Strings{"42"});

  // Without a frame the first scroll is repeated instead.
  Landing unframed;
  unframed.state->storeGeometry(scrollGeometry(300, 4000));
  unframed.state->landOnTarget("7", 40, unframed.actions);
  unframed.yield();
  unframed.advance(350ms);
  EXPECT_EQ(unframed.actions->take(), (Strings{"top-now:7", "top-now:7"}));
}

TEST(ChatMessageListScrollState, AnOlderLandingFinishingLateLeavesTheNewerOneRunning) {
  Landing list;
  list.state->landOnTarget("1", 0, list.actions);
  list.yield();
  list.advance(100ms);
  list.state->landOnTarget("2", 0, list.actions);
  // Also runs the first scroll of the second landing, whose delays count from here.
  list.main->drain();  // the cancelled landing's close runs on a later turn
  // The first landing began 100 ms earlier, so this ends 1100 ms after its start, just when it
  // would have closed on its own. The second has had 1000 ms and needs 100 more.
  list.advance(1000ms);
  EXPECT_TRUE(list.state->isLandingOnTarget());
  EXPECT_EQ(list.state->landingTargetId(), "2");
  // The flag never dropped between the two landings.
  EXPECT_EQ(list.flags, std::vector<bool>{true});
  list.advance(100ms);
  EXPECT_EQ(list.flags, (std::vector<bool>{true, false}));
}

TEST(ChatMessageListScrollState, TasksOfAReleasedStateStopWithoutScrolling) {
  ScrollStateHarness list;
  list.state->landOnTarget("9", 0, list.actions);
  list.state->handleAppear(3, false, false, std::nullopt, list.actions);
  // Drops the pin that `handleAppear` makes at once, before any task runs.
  list.actions->take();
  // Gives up the harness's hold on the state while both tasks are still queued. A task that kept
  // the state alive would go on to scroll during the 2 seconds below.
  list.state.reset();
  list.advance(2s);
  EXPECT_TRUE(list.actions->take().empty());
}

// Rows 100 points tall with 16 between them, from content y 0.
void layRows(ChatMessageListScrollState& state, int count) {
  // Row i covers i · 116 to i · 116 + 100, so m2 is 232 to 332 and m7 starts at 812. The ids and
  // offsets expected below rest on this.
  for (int i = 0; i < count; ++i) state.rowFrames()["m" + std::to_string(i)] = QRectF(0, i * 116, 768, 100);
}

TEST(ChatReadingView, MeasuresFromTheReadingTopAndLeavesBoundaryRowsOut) {
  ScrollStateHarness list;
  layRows(*list.state, 30);
  // 3480 points, so the newest end is reached at offset 2880.
  const double content = 30 * 116;
  struct Row {
    double offset;
    ChatReadingView view;
  };
  // At 200 the first row counted, m2, starts 16 points below the reading top, and the offset given
  // is 0 and not −16: it measures only how far a row has gone above the reading top.
  for (const Row& row : std::vector<Row>{
           // Reading top = offset + 16. Row m2 starts at 232: at the reading top exactly.
           {216, {{"m2", "m3", "m4", "m5", "m6", "m7"}, 0, false}},
           // 12.5 above the reading top rounds to 13.
           {228.5, {{"m2", "m3", "m4", "m5", "m6", "m7"}, 13, false}},
           // m1 ends at 216 = the reading top: out; m7 starts at 812 = the visible bottom: out.
           {200, {{"m2", "m3", "m4", "m5", "m6"}, 0, false}},
           // At the newest end: no ids.
           {content - 600, {{}, 0, true}},
       }) {
    EXPECT_EQ(list.state->measureReading(scrollGeometry(row.offset, content), 0), row.view) << row.offset;
  }
}

TEST(ChatReadingReporter, HandsOverOncePerRestingPlaceAndNotWhileLandingOrHidden) {
  ScrollStateHarness list;
  layRows(*list.state, 30);
  std::vector<ChatReadingView> reports;
  ChatReadingReporter reporter(list.state, [&](const ChatReadingView& view) { reports.push_back(view); });
  reporter.setShowsReadingPlace(true);
  const double content = 30 * 116;

  // A drag, then idle: one report, the last place measured.
  reporter.scrollPhaseChanged(ChatScrollPhase::tracking);
  reporter.geometryChanged(scrollGeometry(600, content));
  reporter.geometryChanged(scrollGeometry(500, content));
  EXPECT_TRUE(reports.empty());
  reporter.scrollPhaseChanged(ChatScrollPhase::idle);
  ASSERT_EQ(reports.size(), 1u);
  // Offset 500 puts the reading top at 516. m3 ended at 448 and m4 covers 464 to 564.
  EXPECT_EQ(reports[0].visibleIds.front(), "m4");
  // The same place again: nothing.
  reporter.scrollPhaseChanged(ChatScrollPhase::decelerating);
  reporter.geometryChanged(scrollGeometry(700, content));
  // Ends where the last report was made. The detour to 700 happened during the motion and must
  // leave no trace.
  reporter.geometryChanged(scrollGeometry(500, content));
  reporter.scrollPhaseChanged(ChatScrollPhase::idle);
  EXPECT_EQ(reports.size(), 1u);

  // Nothing while landing; one report once it ends.
  list.state->landOnTarget("m20", 0, list.actions);
  // The reporter is not wired to the state in this test, so it has to be told by hand, both here
  // and when the landing is over.
  reporter.landingChanged();
  // Plays the scroll that the recorded actions do not make: the reading top is 2316, past the end
  // of m19 at 2304, so m20 at 2320 comes first.
  reporter.geometryChanged(scrollGeometry(2300, content));
  EXPECT_EQ(reports.size(), 1u);
  list.yield();
  list.advance(2s);
  ASSERT_FALSE(list.state->isLandingOnTarget());
  reporter.landingChanged();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].visibleIds.front(), "m20");

  // Kept while hidden, handed over when shown.
  reporter.setShowsReadingPlace(false);
  // Already idle and at the newest end, so being hidden is all that holds this report back.
  reporter.geometryChanged(scrollGeometry(content - 600, content));
  EXPECT_EQ(reports.size(), 2u);
  reporter.setShowsReadingPlace(true);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2], (ChatReadingView{{}, 0, true}));
}

}  // namespace
}  // namespace vorla::app::chat_message_list_scroll_state_test
