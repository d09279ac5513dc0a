// The story screen's rules alone: the scene's canvas, the texts' opacity, the drag, its release
// and scrub frame, the slider's steps; and the parsing of the legal documents' addresses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/onboarding/legal_acknowledgment.hpp"
#include "app/onboarding/onboarding_story_copy.hpp"
#include "app/onboarding/onboarding_story_rules.hpp"

namespace vorla::app::onboarding_rules_test {
namespace {

// Shared inputs for the cases where a number that is not finite must not leak into progress,
// frames or steps.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each row pairs a region's width and height with the whole canvas expected. The expected centre
// lies 75 scaled units above the region's middle: 870 / 2 - 75 * 1 = 360 in the first row, 435 -
// 75 * 0.5 = 397.5 in the second. A scale of 0 removes the offset, so the third row is centred at
// 40 / 2 = 20.
TEST(OnboardingStoryRules, TheCanvasFitsTheContentBandWith80ToSpareAndNeverGoesNegative) {
  struct Row {
    double w, h;
    StoryCanvas canvas;
  };
  for (const Row& row : std::vector<Row>{
           {1000, 870, {1, 1800, 1300, 500, 360}},
           // Narrow: the width decides (600 wide content in 300).
           {300, 870, {0.5, 900, 650, 150, 435 + 0.5 * -75}},
           // Lower than 80: no scene, centred in the region.
           {1000, 40, {0, 0, 0, 500, 20}},
           {0, 0, {0, 0, 0, 0, 0}},
       }) {
    const StoryCanvas canvas = storyCanvas(row.w, row.h);
    // The size is streamed into the message because a failed row in a loop would otherwise not say
    // which one it was.
    EXPECT_DOUBLE_EQ(canvas.scale, row.canvas.scale) << row.w << "x" << row.h;
    EXPECT_DOUBLE_EQ(canvas.width, row.canvas.width) << row.w << "x" << row.h;
    EXPECT_DOUBLE_EQ(canvas.height, row.canvas.height) << row.w << "x" << row.h;
    EXPECT_DOUBLE_EQ(canvas.centerX, row.canvas.centerX) << row.w << "x" << row.h;
    EXPECT_DOUBLE_EQ(canvas.centerY, row.canvas.centerY) << row.w << "x" << row.h;
  }
}

// The values fit a linear fade of 1 - 1.6 * distance: half a page away gives 1 - 0.8 = 0.2, and
// 0.625 of a page gives exactly 0.
TEST(OnboardingStoryRules, TextsFadeOverSixTenthsOfAPageEitherWay) {
  // Page 1 dragged half-way to page 2: both at 0.2, the others gone.
  EXPECT_NEAR(storyTextOpacity(1.5, 1), 0.2, 1e-9);
  EXPECT_NEAR(storyTextOpacity(1.5, 2), 0.2, 1e-9);
  EXPECT_EQ(storyTextOpacity(1.5, 0), 0);
  EXPECT_EQ(storyTextOpacity(1.5, 3), 0);
  EXPECT_EQ(storyTextOpacity(2, 2), 1);
  EXPECT_EQ(storyTextOpacity(2.625, 2), 0);
}

// Dragging left is a negative distance but positive progress: 331 / (0.7 * 1000) is about 0.473.
// The last two arguments are the current page, counted from 0, and the number of pages, so page 4
// of 5 is the last.
TEST(OnboardingStoryRules, DragProgressIsLeftwardsOverSevenTenthsOfTheWidthAndStopsAtTheEnds) {
  EXPECT_NEAR(*storyDragProgress(-331, 1000, 2, 5), 0.473, 5e-4);
  EXPECT_NEAR(*storyDragProgress(350, 1000, 2, 5), -0.5, 1e-9);
  EXPECT_EQ(*storyDragProgress(-5000, 1000, 2, 5), 1);
  EXPECT_EQ(*storyDragProgress(5000, 1000, 2, 5), -1);
  // Rightwards on the first page and leftwards on the last go nowhere.
  EXPECT_EQ(*storyDragProgress(300, 1000, 0, 5), 0);
  EXPECT_EQ(*storyDragProgress(-300, 1000, 4, 5), 0);
  // The ends block one direction only; dragging inwards from them still makes progress.
  EXPECT_GT(*storyDragProgress(-300, 1000, 0, 5), 0);
  EXPECT_LT(*storyDragProgress(300, 1000, 4, 5), 0);
  // Before the first layout (no width) and for no number the change is ignored, never NaN.
  EXPECT_FALSE(storyDragProgress(-331, 0, 2, 5));
  EXPECT_FALSE(storyDragProgress(-331, -10, 2, 5));
  EXPECT_FALSE(storyDragProgress(kNaN, 1000, 2, 5));
  EXPECT_FALSE(storyDragProgress(-kInf, 1000, 2, 5));
}

TEST(OnboardingStoryRules, AReleaseMovesOnePageOnlyBeyondAThird) {
  struct Row {
    double progress;
    int target;
  };
  for (const Row& row : std::vector<Row>{{0.33, 2}, {0.34, 3}, {1.0, 3}, {-0.33, 2}, {-0.34, 1}, {-1.0, 1}, {0.1, 2}}) {
    EXPECT_EQ(storyReleaseTarget(2, row.progress), row.target) << row.progress;
  }
}

// Forward progress counts from the start of the segment: 210 + 0.473 * 30 = 224.19. Negative
// progress counts back from its end: 180 - 0.5 * 30 = 165, and -3 stops at the start, 150.
TEST(OnboardingStoryRules, TheScrubFrameRunsThroughTheSegmentAndStaysInsideIt) {
  const MarkerFrames toHost{210, 240};
  EXPECT_NEAR(storyScrubFrame(toHost, 0.473), 224.19, 1e-9);
  const MarkerFrames toChats{150, 180};
  EXPECT_NEAR(storyScrubFrame(toChats, -0.5), 165, 1e-9);
  EXPECT_EQ(storyScrubFrame(toChats, 0), 150);
  EXPECT_EQ(storyScrubFrame(toChats, 3), 180);
  EXPECT_EQ(storyScrubFrame(toChats, -3), 150);
  // With no usable number the segment's start is shown.
  EXPECT_EQ(storyScrubFrame(toChats, kNaN), 150);
  EXPECT_EQ(storyScrubFrame(MarkerFrames{}, 0.5), 0);
}

// Arguments are the current page, the page count and the slider's value. The value is rounded
// first, so from page 2 a value of 2.4 gives no step and 2.6 gives one; the result is a step of
// -1, 0 or 1, not a page.
TEST(OnboardingStoryRules, TheSliderMovesAtMostOnePageAndNotPastTheLast) {
  EXPECT_EQ(storySliderStep(1, 5, 3), 1);
  EXPECT_EQ(storySliderStep(3, 5, 0), -1);
  EXPECT_EQ(storySliderStep(2, 5, 2.4), 0);
  EXPECT_EQ(storySliderStep(2, 5, 2.6), 1);
  EXPECT_EQ(storySliderStep(4, 5, 9), 0);
  EXPECT_EQ(storySliderStep(2, 5, kNaN), 0);
}

TEST(OnboardingStoryCopyTest, FivePagesVerbatimWithTheWordmarkLast) {
  const auto& pages = OnboardingStoryCopy::pages();
  // ASSERT rather than EXPECT: the lines below index up to pages[4], so a shorter list has to end
  // the test here.
  ASSERT_EQ(pages.size(), 5U);
  EXPECT_EQ(pages[0].headline, QStringLiteral("Life is a lot."));
  EXPECT_EQ(pages[3].headline, QString::fromUtf8("Your family\xE2\x80\x99s own host."));
  EXPECT_EQ(pages[4].headline, QStringLiteral("~ vorla"));
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].isWordmark, i == 4) << i;
}

// A refused address comes back as an empty QString. Refusal covers other schemes, a bare path, a
// scheme with no host and a space in the host.
TEST(LegalDocumentAddress, OnlyWebAddressesParse) {
  EXPECT_EQ(legalDocumentAddress("https://vorla.example/privacy"), QStringLiteral("https://vorla.example/privacy"));
  EXPECT_EQ(legalDocumentAddress("http://vorla.example/terms"), QStringLiteral("http://vorla.example/terms"));
  for (const char* text : {"", "not a url", "https://", "javascript:alert(1)", "file:///etc/passwd", "/terms",
                           "https://exa mple.com/x"}) {
    EXPECT_EQ(legalDocumentAddress(text), QString()) << text;
  }
}

}  // namespace
}  // namespace vorla::app::onboarding_rules_test
