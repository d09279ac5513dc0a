/*
 * Checks how changes of destination become a drawn position over time: a hop between two anchors,
 * a glide when one anchor shifts against its reference, a linger after a reply, and a reset of
 * them all. Starting a motion takes its time from the clock and leaves a task that clears it
 * later, while placement and isAnimating are worked out for the moment passed in. The fixture
 * therefore moves a virtual clock and then drains a queue, and both must happen before a finished
 * motion is gone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/mascot/chat_quib_journey.hpp"

namespace vorla::app::chat_quib_journey_test {
namespace {

using namespace std::chrono_literals;

// The reference is the height from which a glide measures its offset; left empty, it rules a glide
// out.
ChatQuibDestination at(QString id, double x, double y, double scale = 1, std::optional<double> reference = std::nullopt) {
  return ChatQuibDestination{std::move(id), ChatQuibPlacement{x, y, scale}, false, 0, reference};
}

// A journey on virtual time whose clearing tasks run when the test drains the main queue.
struct ChatQuibJourneyTest : ::testing::Test {
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  // Built from the clock and queue above, so it has to be declared after them. It is held by
  // pointer so that a test can destroy it while its tasks are still waiting.
  std::unique_ptr<ChatQuibJourney> journey = std::make_unique<ChatQuibJourney>(ChatQuibJourney::Dependencies{clock, main});

  // The clock goes first: tasks that fall due in this step are then run by the drain, before the
  // test looks at the result.
  void advance(std::chrono::nanoseconds by) {
    clock->advanceBy(by);
    main->drain();
  }
};

TEST_F(ChatQuibJourneyTest, WithoutMotionTheMascotIsDrawnAtItsDestination) {
  const auto destination = at("a", 10, 20, 0.85);
  EXPECT_EQ(journey->placement(destination, journey->now()), destination.placement);
  EXPECT_FALSE(journey->isAnimating(journey->now()));
}

// The rows lie on 0.42 + distance / 2000, capped at 0.72: 300 points give 0.42 + 0.15 = 0.57, 600
// points just reach the cap and 2000 points stay on it.
TEST_F(ChatQuibJourneyTest, AHopLastsFromFortyTwoHundredthsToSeventyTwoHundredthsOfASecondByDistance) {
  struct Row {
    const char* name;
    ChatQuibDestination next;
    double duration;
  };
  // The first row moves nowhere; the change of scale from 1 to 0.85 alone is enough for a hop of
  // the shortest duration.
  const Row rows[] = {
      {"in place, scale change", at("b", 0, 0, 0.85), 0.42},
      {"300 points", at("b", 0, 300), 0.57},
      {"600 points", at("b", 0, 600), 0.72},
      {"2000 points", at("b", 2000, 0), 0.72},
  };
  // No time passes between the rows, so a hop left running is still drawn at (0, 0) and the next
  // distance counts from there as well.
  for (const Row& row : rows) {
    journey->startHop(at("a", 0, 0), row.next, false, 0);
    ASSERT_TRUE(journey->hop().has_value()) << row.name;
    EXPECT_NEAR(journey->hop()->duration, row.duration, 1e-9) << row.name;
  }
}

TEST_F(ChatQuibJourneyTest, AHopArcsAQuarterOfItsLengthAboveTheLineAtMostThirtySixAndLandsOnTarget) {
  // The peak is a quarter of the length, at most 36: 100 gives 25, 144 gives exactly 36, and 400
  // would give 100 but is held at 36. Only the first pair names its type; the other two take
  // theirs from it.
  for (auto [length, peak] : {std::pair{100.0, 25.0}, {144.0, 36.0}, {400.0, 36.0}}) {
    const auto next = at("b", length, 0);
    journey->startHop(at("a", 0, 0), next, false, 0);
    const double start = journey->hop()->start;
    const double half = start + journey->hop()->duration / 2;
    const ChatQuibPlacement middle = journey->placement(next, half);
    // Half the duration gives half the length, so progress is exactly one half at the middle.
    EXPECT_NEAR(middle.x, length / 2, 1e-9);
    // Heights grow downwards, so a point above the line has a negative y.
    EXPECT_NEAR(middle.y, -peak, 1e-9) << length;
    const ChatQuibPlacement landed = journey->placement(next, start + journey->hop()->duration);
    EXPECT_NEAR(landed.x, length, 1e-9);
    EXPECT_NEAR(landed.y, 0, 1e-9);
  }
}

TEST_F(ChatQuibJourneyTest, ADelayedHopHoldsItsStartWhileAlreadyAnimatingAndClearsItselfAfterwards) {
  const auto from = at("conversation-rest", 50, 500, 0.85);
  const auto next = at("m:live", 50, 200);
  journey->startHop(from, next, false, 0.18);
  const double decided = journey->now();
  EXPECT_TRUE(journey->isAnimating(decided));
  EXPECT_EQ(journey->placement(next, decided + 0.1), from.placement);
  // The start is held up to and including the end of the delay.
  EXPECT_EQ(journey->placement(next, decided + 0.18), from.placement);
  EXPECT_NE(journey->placement(next, decided + 0.3), from.placement);
  // Still within the delay of 180 ms, so the clearing task must not have run yet.
  advance(170ms);
  EXPECT_TRUE(journey->hop().has_value());
  // A hop of 300 points takes 0.57 seconds, so with the delay it ends at 0.75. The clock goes from
  // 170 ms to about 760 ms; the extra 20 ms cover the 10 ms of delay still left and a millisecond
  // the cast may cut off.
  advance(std::chrono::milliseconds(static_cast<int>(journey->hop()->duration * 1000) + 20));
  EXPECT_FALSE(journey->hop().has_value());
  EXPECT_FALSE(journey->isAnimating(journey->now()));
}

TEST_F(ChatQuibJourneyTest, ATinyMoveOrAStillHopDropsTheRunningHopAndAnyGlide) {
  journey->startHop(at("a", 0, 0), at("b", 0, 300), false, 0);
  ASSERT_TRUE(journey->hop().has_value());
  // Read after the first hop, so the checks below count just the two later calls.
  const int revision = journey->revision();
  // Halfway the mascot is drawn somewhere on the arc; a target 0.8 points from there drops it.
  advance(200ms);
  const ChatQuibPlacement drawn = journey->placement(at("b", 0, 300), journey->now());
  // The distance is measured from where the mascot is drawn, not from the previous destination
  // passed in, which is much further away. A shift of 0.8 points with 0.005 of scale is too small
  // for a new hop.
  journey->startHop(at("b", 0, 300), at("c", drawn.x + 0.8, drawn.y, drawn.scale + 0.005), false, 0);
  EXPECT_FALSE(journey->hop().has_value());
  // The revision rises even though no hop results, so it counts decisions and not running hops.
  EXPECT_EQ(journey->revision(), revision + 1);

  // The third argument asks for stillness: even 300 points are then crossed without a hop.
  journey->startHop(at("c", 0, 0), at("d", 0, 300), true, 0);
  EXPECT_FALSE(journey->hop().has_value());
  EXPECT_FALSE(journey->glide().has_value());
  EXPECT_EQ(journey->revision(), revision + 2);
}

TEST_F(ChatQuibJourneyTest, AGlideStartsOnlyWhenTheOffsetFromTheReplyTopChangesByMoreThanHalfAPoint) {
  // The offset is y minus reference, here 130 - 100 = 30. Scrolling to 80 with reference 50 leaves
  // it at 30.
  const auto previous = at("m:writing", 40, 130, 0.85, 100.0);
  // Scrolling moves anchor and reference alike: no glide.
  journey->startGlide(previous, at("m:writing", 40, 80, 0.85, 50.0), false);
  EXPECT_FALSE(journey->glide().has_value());
  // The offset becomes 30.5, a change of exactly half a point, which is not yet enough.
  journey->startGlide(previous, at("m:writing", 40, 130.5, 0.85, 100.0), false);
  EXPECT_FALSE(journey->glide().has_value());
  // Another anchor or no reference: no glide either.
  journey->startGlide(previous, at("n:writing", 40, 200, 0.85, 100.0), false);
  journey->startGlide(previous, at("m:writing", 40, 200, 0.85), false);
  EXPECT_FALSE(journey->glide().has_value());

  // The offset becomes 30.6, just over the limit.
  const auto next = at("m:writing", 40, 130.6, 0.85, 100.0);
  journey->startGlide(previous, next, false);
  ASSERT_TRUE(journey->glide().has_value());
  // The glide keeps the old offset and not the old y, so it stays right if the reference scrolls
  // meanwhile.
  EXPECT_NEAR(journey->glide()->from, 30, 1e-9);
  const double start = journey->glide()->start;
  // Reference 100 plus the old offset 30; after 0.35 seconds the new offset has taken over
  // completely.
  EXPECT_NEAR(journey->placement(next, start).y, 130, 1e-9);
  EXPECT_NEAR(journey->placement(next, start + 0.35).y, 130.6, 1e-9);
  EXPECT_TRUE(journey->isAnimating(start + 0.34));
  advance(340ms);
  EXPECT_TRUE(journey->glide().has_value());
  // This brings the clock to 360 ms, past the glide's 350.
  advance(20ms);
  EXPECT_FALSE(journey->glide().has_value());
}

TEST_F(ChatQuibJourneyTest, NoGlideStartsWhileAHopRuns) {
  journey->startHop(at("a", 0, 0), at("m:writing", 0, 300, 0.85, 100.0), false, 0);
  journey->startGlide(at("m:writing", 0, 300, 0.85, 100.0), at("m:writing", 0, 400, 0.85, 100.0), false);
  EXPECT_FALSE(journey->glide().has_value());
  // A refused glide does not count as a revision, unlike a hop that is dropped.
  EXPECT_EQ(journey->glideRevision(), 0);
}

TEST_F(ChatQuibJourneyTest, ALaterLingerExtendsTheFirst) {
  // True also counts a cheer; false lingers without one.
  journey->linger(true);
  EXPECT_EQ(journey->cheerCount(), 1);
  advance(1s);
  journey->linger(false);
  EXPECT_EQ(journey->cheerCount(), 1);
  const double until = *journey->lingerUntil();
  // The clock is now at 2.9 seconds. The first task has to notice that the end was moved and leave
  // it alone.
  advance(1900ms);  // the first linger's task has run
  EXPECT_EQ(journey->lingerUntil(), until);
  // At 3.8 seconds, 2.8 after the second call, that linger is over too.
  advance(900ms);
  EXPECT_EQ(journey->lingerUntil(), std::nullopt);
}

TEST_F(ChatQuibJourneyTest, ResetWhileHoppingClearsAtOnceAndTheOldTaskLeavesANewHopAlone) {
  // Everything is first given a value other than its initial one, so that the checks after the
  // reset prove something.
  journey->setGreetingCount(3);
  journey->linger(true);
  journey->startHop(at("a", 0, 0), at("b", 0, 600), false, 0);
  journey->setResting(at("b", 0, 600));
  journey->reset();
  EXPECT_EQ(journey->epoch(), 1);
  EXPECT_FALSE(journey->hop().has_value());
  EXPECT_FALSE(journey->glide().has_value());
  EXPECT_FALSE(journey->lingerUntil().has_value());
  EXPECT_FALSE(journey->resting().has_value());
  EXPECT_EQ(journey->greetingCount(), 0);
  EXPECT_EQ(journey->cheerCount(), 0);
  EXPECT_NEAR(journey->settleUntil(), journey->now() + 0.4, 1e-9);

  advance(500ms);
  journey->startHop(at("c", 0, 0), at("d", 0, 600), false, 0);  // ends at 0.5 + 0.72
  // The clock is at 0.8 seconds: after the old hop's end, before the new one's at 1.22. The old
  // task may clear only the hop it was made for.
  advance(300ms);  // the old hop's task ran at 0.72
  EXPECT_TRUE(journey->hop().has_value());
  advance(500ms);
  EXPECT_FALSE(journey->hop().has_value());
}

TEST_F(ChatQuibJourneyTest, CountersAndTheLingerNotifyOnlyOnChangeWhileHopAndGlideNotifyOnEveryWrite) {
  int greetings = 0;
  int hops = 0;
  QObject::connect(journey.get(), &ChatQuibJourney::greetingCountChanged, [&] { ++greetings; });
  QObject::connect(journey.get(), &ChatQuibJourney::hopChanged, [&] { ++hops; });
  // The count starts at 0, so this write changes nothing and stays silent.
  journey->setGreetingCount(0);
  journey->setGreetingCount(1);
  journey->setGreetingCount(1);
  EXPECT_EQ(greetings, 1);
  // Both calls have equal arguments and no place to come from, yet each one notifies.
  journey->startHop(std::nullopt, at("b", 0, 0), false, 0);
  journey->startHop(std::nullopt, at("b", 0, 0), false, 0);
  EXPECT_EQ(hops, 2);
}

TEST_F(ChatQuibJourneyTest, TasksOfAJourneyThatIsGoneDoNothing) {
  journey->startHop(at("a", 0, 0), at("b", 0, 600), false, 0);
  journey->linger(false);
  // Destroyed with both tasks outstanding; they must not touch the journey when they run.
  journey.reset();
  advance(3s);
  // An empty queue shows that the tasks were really run and not just left waiting.
  EXPECT_EQ(main->pending(), 0u);
}

}  // namespace
}  // namespace vorla::app::chat_quib_journey_test
