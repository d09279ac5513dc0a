// Where the panel stands: its natural frame on a visible area, the clamp of its content box,
// the screen a point picks, and the saved offset's text.
#include "app/shell/quickchat/quick_chat_geometry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vorla::app::quickchat::quick_chat_geometry_test {
namespace {

TEST(QuickChatGeometry, TheNaturalFrameIsCentredOnTheVisibleBottomAndAtMost776High) {
  struct Case {
    QRectF visible;
    QRectF natural;
  };
  for (const Case& c : {
           // A large screen with a top bar of 25 and a dock of 75: 776 high, its bottom on the dock.
           Case{QRectF(0, 25, 1440, 800), QRectF(392, 49, 656, 776)},
           // Visible height 600: as tall as that.
           Case{QRectF(0, 0, 1024, 600), QRectF(184, 0, 656, 600)},
           // A second screen to the right, offset vertically.
           Case{QRectF(1440, -200, 1920, 1080), QRectF(2072, 104, 656, 776)},
       }) {
    EXPECT_EQ(naturalFrame(c.visible), c.natural) << c.visible.x() << "," << c.visible.y();
  }
}

TEST(QuickChatGeometry, OnlyTheVisibleContentIsKeptInsideTheVisibleArea) {
  const QRectF visible(0, 25, 1440, 800);  // bottom 825, right 1440
  struct Case {
    const char* name;
    QRectF frame;
    bool chatCard;
    QRectF expected;
  };
  for (const Case& c : {
           Case{"inside stays", QRectF(392, 49, 656, 776), false, QRectF(392, 49, 656, 776)},
           // The composer box (the bottom 136 of the inner area) past the left edge: moved right
           // until the box's left is on the edge; the margin may stick out.
           Case{"off the left", QRectF(-300, 49, 656, 776), false, QRectF(-48, 49, 656, 776)},
           Case{"off the right", QRectF(1200, 49, 656, 776), false, QRectF(832, 49, 656, 776)},
           // Box bottom at 1100 − 48: moved up until it is on 825.
           Case{"below the dock", QRectF(392, 324, 656, 776), false, QRectF(392, 97, 656, 776)},
           // Only the composer box counts: the panel's top may be far above the screen.
           Case{"composer high up", QRectF(392, -500, 656, 776), false, QRectF(392, -500, 656, 776)},
           // With the chat card the whole inner area counts: its top comes down to 25.
           Case{"card high up", QRectF(392, -500, 656, 776), true, QRectF(392, -23, 656, 776)},
       }) {
    EXPECT_EQ(clamped(c.frame, visible, c.chatCard), c.expected) << c.name;
  }
}

TEST(QuickChatGeometry, AContentBoxLargerThanTheAreaKeepsItsRightAndTopInside) {
  const QRectF visible(0, 0, 400, 300);
  // Inner area 560 × 680: right edge on 400, top on 0.
  EXPECT_EQ(clamped(QRectF(0, 0, 656, 776), visible, true), QRectF(400 - 608, -48, 656, 776));
}

TEST(QuickChatGeometry, APointPicksTheFirstScreenHoldingItElseThePrimary) {
  const std::vector<QuickChatScreen> screens = {
      {QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 800)},
      {QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1040)},
  };
  EXPECT_EQ(visibleFrameContaining(QPointF(100, 100), screens, 0), screens[0].visible);
  EXPECT_EQ(visibleFrameContaining(QPointF(1440, 0), screens, 0), screens[1].visible);
  // On no screen: the primary's; without screens, none.
  EXPECT_EQ(visibleFrameContaining(QPointF(-50, 2000), screens, 0), screens[0].visible);
  EXPECT_EQ(visibleFrameContaining(QPointF(-50, 2000), {}, std::nullopt), std::nullopt);
  // The probe is the middle of the composer box.
  EXPECT_EQ(screenProbe(QRectF(392, 49, 656, 776)), QPointF(720, 825 - 116));
}

TEST(QuickChatGeometry, TheOffsetIsWrittenAndReadInPointNotation) {
  EXPECT_EQ(pointText(QPointF(12, -40.5)), "{12, -40.5}");
  EXPECT_EQ(pointText(QPointF(0, 0)), "{0, 0}");
  struct Case {
    const char* text;
    QPointF point;
  };
  for (const Case& c : {Case{"{12, -40.5}", QPointF(12, -40.5)}, Case{"{ 3 ,4 }", QPointF(3, 4)},
                        Case{"", QPointF()}, Case{"12, 4", QPointF()}, Case{"{12}", QPointF()},
                        Case{"{a, 4}", QPointF()}, Case{"{1, 2, 3}", QPointF()}, Case{"{inf, 1}", QPointF()}}) {
    EXPECT_EQ(pointFromText(QString::fromUtf8(c.text)), c.point) << c.text;
  }
}

}  // namespace
}  // namespace vorla::app::quickchat::quick_chat_geometry_test
