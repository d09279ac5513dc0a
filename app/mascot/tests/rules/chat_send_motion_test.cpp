/*
 * Checks the flight of a sent message from the composer to its new row in the list. begin notes
 * the composer's frame, the trimmed text and the rows already present; launchOrigin then tells
 * whether a row is the one sent, adoptMessage ties the flight to it and starts its time, land ends
 * the flight, and finish clears what is left. The static frame function keeps no state: it turns
 * launch, destination and elapsed time into an offset and opacities.
 */
#include <gtest/gtest.h>

#include "app/mascot/chat_send_motion.hpp"

namespace vorla::app::chat_send_motion_test {
namespace {

using namespace std::chrono_literals;

struct ChatSendMotionTest : ::testing::Test {
  // Declared before motion, which is built from it.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  ChatSendMotion motion{clock};
  const QRectF composer{20, 600, 400, 44};

  // The frame has to be set first, because begin starts nothing without it. The id "old" stands
  // for a row that was in the list before sending.
  void sent(const QString& text = QStringLiteral("  hi\n")) {
    motion.setComposerFrame(composer);
    motion.begin(text, {QStringLiteral("old")});
  }
};

TEST_F(ChatSendMotionTest, NoFlightBeforeTheComposerIsMeasured) {
  // One counter serves both signals, so zero means that neither was sent.
  int changes = 0;
  QObject::connect(&motion, &ChatSendMotion::originChanged, [&] { ++changes; });
  QObject::connect(&motion, &ChatSendMotion::sentTextChanged, [&] { ++changes; });
  motion.begin(QStringLiteral("hi"), {QStringLiteral("old")});
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(motion.origin(), std::nullopt);
  EXPECT_EQ(motion.sentText(), QString());
}

TEST_F(ChatSendMotionTest, TheNewRowWithTheTrimmedTextLaunchesFromTheComposerWithinThreeSeconds) {
  sent();
  EXPECT_EQ(motion.sentText(), QStringLiteral("hi"));
  // Three things must hold: the id was not there before, the text equals the trimmed one, and the
  // time limit has not passed. The next two checks break the first and the second.
  EXPECT_EQ(motion.launchOrigin(QStringLiteral("new"), QStringLiteral("hi")), composer);
  EXPECT_EQ(motion.launchOrigin(QStringLiteral("old"), QStringLiteral("hi")), std::nullopt);
  // The row's text is compared as it is; only the sent text was trimmed.
  EXPECT_EQ(motion.launchOrigin(QStringLiteral("new"), QStringLiteral("  hi\n")), std::nullopt);
  // Asking has no effect.
  EXPECT_EQ(motion.startedAt(), std::nullopt);
  EXPECT_EQ(motion.movingMessageID(), std::nullopt);
  clock->advanceBy(3500ms);
  EXPECT_EQ(motion.launchOrigin(QStringLiteral("new"), QStringLiteral("hi")), std::nullopt);
  // Adoption keeps to the same limit, so a late row does not fly.
  motion.adoptMessage(QStringLiteral("new"), QStringLiteral("hi"));
  EXPECT_EQ(motion.movingMessageID(), std::nullopt);
}

TEST_F(ChatSendMotionTest, AnAdoptedRowFliesOnItsFirstClockUntilItLands) {
  sent();
  motion.setInitialMessageID(QStringLiteral("new"));
  clock->advanceBy(100ms);
  motion.adoptMessage(QStringLiteral("new"), QStringLiteral("hi"));
  const double started = *motion.startedAt();
  clock->advanceBy(5s);  // once adopted, lateness no longer matters
  // A repeated call keeps the first start time; otherwise the flight would begin again with each
  // call.
  motion.adoptMessage(QStringLiteral("new"), QStringLiteral("hi"));
  EXPECT_EQ(motion.startedAt(), started);
  EXPECT_EQ(motion.launchOrigin(QStringLiteral("new"), QStringLiteral("hi")), composer);
  EXPECT_TRUE(motion.isMoving(QStringLiteral("new")));
  EXPECT_FALSE(motion.isMoving(QStringLiteral("other")));

  // Landing counts only for the row in flight.
  motion.land(QStringLiteral("other"));
  EXPECT_EQ(motion.origin(), composer);
  motion.land(QStringLiteral("new"));
  EXPECT_EQ(motion.origin(), std::nullopt);
  EXPECT_EQ(motion.startedAt(), std::nullopt);
  // The id outlives the landing until finish, so it alone does not mean that the row is moving;
  // isMoving is already false.
  EXPECT_EQ(motion.movingMessageID(), QStringLiteral("new"));
  EXPECT_FALSE(motion.isMoving(QStringLiteral("new")));

  motion.finish();
  EXPECT_EQ(motion.movingMessageID(), std::nullopt);
  EXPECT_EQ(motion.initialMessageID(), std::nullopt);
  EXPECT_TRUE(motion.existingIDs().isEmpty());
}

TEST(ChatSendMotionFrame, TheBubbleSpringsFromTheComposerAndItsGlassFadesIn) {
  const QRectF launch(20, 600, 400, 44);
  const QRectF destination(200, 300, 220, 40);
  const auto start = ChatSendMotion::frame(launch, destination, 0, false);
  // The offset is relative to the destination and shifted a further 12 points left and 8 up: x is
  // 20 - 200 - 12 = -192, y is 600 - 300 - 8 = 292.
  EXPECT_NEAR(start.offset.x(), 20 - 200 - 12, 1e-9);
  EXPECT_NEAR(start.offset.y(), 600 - 300 - 8, 1e-9);
  EXPECT_EQ(start.opacity, 1);
  EXPECT_EQ(start.glassOpacity, 0);
  EXPECT_FALSE(start.settled);
  // The glass is half faded in after 0.38 seconds, while the bubble itself is opaque from the
  // start.
  EXPECT_NEAR(ChatSendMotion::frame(launch, destination, 0.38, false).glassOpacity, 0.5, 1e-9);
  const auto end = ChatSendMotion::frame(launch, destination, ChatSendMotion::settle(), false);
  EXPECT_TRUE(end.settled);
  // A spring only approaches its target, so half a point is allowed here; the glass must be
  // exactly 1.
  EXPECT_NEAR(end.offset.x(), 0, 0.5);
  EXPECT_EQ(end.glassOpacity, 1);
  // Before the bubble is measured it is not shown.
  EXPECT_EQ(ChatSendMotion::frame(launch, QRectF(), 0.1, false).opacity, 0);
  // At rest: no offset, opaque.
  EXPECT_EQ(ChatSendMotion::frame(std::nullopt, destination, 0.1, false), ChatSendMotion::Frame{});
}

TEST(ChatSendMotionFrame, ReducedMotionFadesInPlaceAndLandsAfterATwoTenthSecond) {
  const QRectF launch(20, 600, 400, 44);
  const QRectF destination(200, 300, 220, 40);
  const auto early = ChatSendMotion::frame(launch, destination, 0.1, true);
  EXPECT_EQ(early.offset, QPointF(0, 0));
  // The fade is linear at this point: 0.1 of 0.2 seconds gives one half.
  EXPECT_NEAR(early.opacity, 0.5, 1e-9);
  // With reduced motion the glass does not fade separately; the opacity covers the whole bubble.
  EXPECT_EQ(early.glassOpacity, 1);
  EXPECT_FALSE(early.settled);
  EXPECT_TRUE(ChatSendMotion::frame(launch, destination, 0.2, true).settled);
}

TEST(ChatSendMotionSprings, TheFlightAndTheListUseTheirSprings) {
  EXPECT_EQ(ChatSendMotion::flightSpring(), platform::Spring::withDurationAndBounce(0.72, 0.18));
  // The landing time is derived from the spring, so a change to the spring moves it too.
  EXPECT_DOUBLE_EQ(ChatSendMotion::settle(), ChatSendMotion::flightSpring().settlingTime());
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(ChatSendMotion::listAnimation(), (platform::Spring{0.72, 0.94}));
}

}  // namespace
}  // namespace vorla::app::chat_send_motion_test
