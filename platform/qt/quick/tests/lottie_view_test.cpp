/*
 * Checks the loading of vector animations and their playback in a view. Time comes from a virtual
 * clock and completions wait in a manual dispatcher, so a test decides when frames move and when
 * callbacks run. Playback tests start a range, step the clock, compare the frame reached, then
 * drain the dispatcher to see how the run ended: true for reaching the end, false for being cut
 * short. The last test puts the view in a real window, whose frames take over the stepping.
 */
#include "platform/qt/quick/lottie_view.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTemporaryDir>

#include <fstream>

#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/testing/lottie_json.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::lottie_view_test {
namespace {

using namespace std::chrono_literals;
using uitest::lottieJson;

std::shared_ptr<const VectorAnimation> testAnimation() {
  // 120 frames at 30 per second, 200 × 100.
  return VectorAnimation::loadFromData(lottieJson({{"a", 10, 20}, {"still", 12, 0}}));
}

TEST(VectorAnimation, ReadsMarkersSizeAndRateAndRefusesWhatIsNoAnimation) {
  const auto animation = testAnimation();
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->frameRate(), 30);
  EXPECT_EQ(animation->totalFrames(), 120);
  EXPECT_EQ(animation->size(), QSize(200, 100));
  // The input gives a start and a duration, the result a start and an end: 10 with 20 becomes 10
  // to 30, and a duration of 0 leaves 12 to 12.
  EXPECT_EQ(animation->markers(), (std::vector<AnimationMarker>{{"a", 10, 30}, {"still", 12, 12}}));
  EXPECT_EQ(animation->markerStart("a"), 10);
  EXPECT_EQ(animation->markerDuration("a"), 20);
  EXPECT_EQ(animation->markerStart("missing"), std::nullopt);
  EXPECT_EQ(animation->markerDuration("missing"), std::nullopt);

  // Bad content and a missing file both give null instead of throwing.
  EXPECT_EQ(VectorAnimation::loadFromData("{not json"), nullptr);
  EXPECT_EQ(VectorAnimation::loadFromFile("/nonexistent/animation.json"), nullptr);

  QTemporaryDir folder;
  const std::string path = (folder.path() + "/shared.json").toStdString();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is loaded.
  std::ofstream(path) << lottieJson({{"a", 10, 20}});
  const auto first = VectorAnimation::loadFromFile(path);
  const auto second = VectorAnimation::loadFromFile(path);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->markers(), first->markers());
}

struct LottieViewTest : ::testing::Test {
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  std::shared_ptr<ManualDispatcher> main = std::make_shared<ManualDispatcher>();
  // The view is built from clock and main, so both must be declared before it. It does not follow
  // the real application state, so a test window losing activation cannot halt playback.
  LottieView view{LottieView::Options{clock, main, /*followApplicationState=*/false}};
  std::vector<bool> completions;

  IAnimationView::Completion record() {
    return [this](bool finished) { completions.push_back(finished); };
  }
  // Moving the clock alone changes nothing in a view without a window, so the view is told to
  // catch up as well.
  void step(std::chrono::milliseconds by) {
    clock->advanceBy(by);
    view.advance();
  }
  void SetUp() override { view.setAnimation(testAnimation()); }
};

TEST_F(LottieViewTest, APlayOnceRunsAtFrameRateTimesSpeedAndCompletesTrueOnce) {
  view.play(10, 30, AnimationLoop::PlayOnce, record());
  EXPECT_TRUE(view.isPlaying());
  // Half a second at 30 frames per second is 15 frames: 10 + 15 = 25. At speed 2 the next 100 ms
  // are worth 6 frames, and 31 is held at the end, 30.
  step(500ms);
  EXPECT_DOUBLE_EQ(view.realtimeFrame(), 25);
  view.setSpeed(2);
  step(100ms);
  EXPECT_DOUBLE_EQ(view.realtimeFrame(), 30) << "6 more frames would pass the end";
  EXPECT_FALSE(view.isPlaying());
  EXPECT_TRUE(completions.empty()) << "completions are posted, never run in place";
  main->drain();
  EXPECT_EQ(completions, std::vector<bool>{true});
  // More time after the end neither moves the frame nor reports a second completion.
  step(1s);
  main->drain();
  EXPECT_EQ(completions, std::vector<bool>{true});
  EXPECT_DOUBLE_EQ(view.realtimeFrame(), 30);
}

TEST_F(LottieViewTest, EveryInterruptionCompletesFalseAfterTheCall) {
  const std::vector<std::pair<const char*, std::function<void()>>> interruptions = {
      {"pause", [&] { view.pause(); }},
      {"frame", [&] { view.setCurrentFrame(3); }},
      {"play", [&] { view.play(0, 5, AnimationLoop::Loop); }},
      {"animation", [&] { view.setAnimation(testAnimation()); }},
  };
  for (const auto& [name, interrupt] : interruptions) {
    completions.clear();
    view.play(10, 30, AnimationLoop::PlayOnce, record());
    step(100ms);
    interrupt();
    EXPECT_TRUE(completions.empty()) << name;
    main->drain();
    EXPECT_EQ(completions, std::vector<bool>{false}) << name;
  }
  view.pause();
  EXPECT_FALSE(view.isPlaying());
  EXPECT_DOUBLE_EQ(view.realtimeFrame(), 0) << "a new animation starts at its first frame";
}

TEST_F(LottieViewTest, AReverseRangePlaysFromHighToLowAndALoopWraps) {
  view.play(30, 10, AnimationLoop::PlayOnce, record());
  // The frame falls by 6 in 200 ms, from 30 to 24, and by 12 more in the next 400 ms. The last 100
  // ms would lead to 9, so the frame stops at 10.
  step(200ms);
  EXPECT_DOUBLE_EQ(view.realtimeFrame(), 24);
  step(400ms);
  EXPECT_DOUBLE_EQ(view.realtimeFrame(), 12);
  step(100ms);
  EXPECT_DOUBLE_EQ(view.realtimeFrame(), 10);
  main->drain();
  EXPECT_EQ(completions, std::vector<bool>{true});

  view.play(0, 30, AnimationLoop::Loop, record());
  // 45 frames in a range of 30 wrap once and land on 15. Wrapping is not an end, so no completion
  // is added.
  step(1500ms);
  EXPECT_DOUBLE_EQ(view.realtimeFrame(), 15);
  EXPECT_TRUE(view.isPlaying());
  main->drain();
  EXPECT_EQ(completions, std::vector<bool>{true});
}

TEST_F(LottieViewTest, AZeroLengthRangeCompletesOnceOrHoldsItsFrame) {
  view.play(12, 12, AnimationLoop::PlayOnce, record());
  EXPECT_FALSE(view.isPlaying());
  main->drain();
  EXPECT_EQ(completions, std::vector<bool>{true});

  view.play(12, 12, AnimationLoop::Loop, record());
  for (int i = 0; i < 5; ++i) step(1s);
  EXPECT_TRUE(view.isPlaying());
  EXPECT_DOUBLE_EQ(view.realtimeFrame(), 12);
  // Nothing was even queued: a looping range of no length holds its frame and never completes.
  EXPECT_EQ(main->drain(), 0u);

  // Without an animation every marker is 0 to 0: such a sequence ends, it never spins.
  view.setAnimation(nullptr);
  // Removing the animation interrupted the loop above, so its completion is drained and cleared
  // before the next checks.
  main->drain();
  completions.clear();
  view.play(0, 0, AnimationLoop::PlayOnce, record());
  // With no animation, a range that has a length cannot reach its end and reports false, while the
  // empty range before it reports true.
  view.play(0, 5, AnimationLoop::PlayOnce, record());
  main->drain();
  EXPECT_EQ(completions, (std::vector<bool>{true, false}));
}

TEST_F(LottieViewTest, PlaybackIsHeldWhileTheApplicationIsInactiveAndResumesWhereItStood) {
  view.play(0, 60, AnimationLoop::PlayOnce, record());
  step(100ms);
  view.setApplicationActive(false);
  // The second spent inactive must not count: 3 frames before and 3 after give 6, where counting
  // it would give 36.
  step(1s);
  EXPECT_DOUBLE_EQ(view.realtimeFrame(), 3);
  EXPECT_TRUE(view.isPlaying());
  view.setApplicationActive(true);
  step(100ms);
  EXPECT_DOUBLE_EQ(view.realtimeFrame(), 6);
  EXPECT_TRUE(completions.empty());
}

TEST_F(LottieViewTest, OnScreenItFitsTheDrawingAndAdvancesWithTheWindowsFrames) {
  uitest::QmlView window;
  ASSERT_TRUE(window.loadText("import QtQuick\nItem { width: 100; height: 100 }")) << window.errors().toStdString();
  auto* root = qobject_cast<QQuickItem*>(window.root());
  view.setParentItem(root);
  view.setSize(QSizeF(100, 100));
  // The 200 by 100 drawing is scaled by one half to 100 by 50 and centred, which leaves 25 free
  // above and below.
  EXPECT_EQ(view.fittedRect(), QRectF(0, 25, 100, 50));

  const QImage picture = window.window()->grabWindow();
  EXPECT_EQ(picture.pixelColor(50, 10), QColor(Qt::white)) << "outside the fitted drawing";
  EXPECT_EQ(picture.pixelColor(50, 50).alpha(), 255);
  EXPECT_LT(picture.pixelColor(50, 50).red(), 100) << "the drawing's blue fill";
  EXPECT_GT(picture.pixelColor(50, 50).blue(), 150);

  view.play(0, 60, AnimationLoop::PlayOnce, record());
  clock->advanceBy(500ms);
  // No call to advance here: the window's frames do it. The virtual clock stands still meanwhile,
  // so however many frames are drawn the value stays exactly 15.
  ASSERT_TRUE(uitest::waitUntil([&] { return view.realtimeFrame() == 15; }));
  clock->advanceBy(2s);
  ASSERT_TRUE(uitest::waitUntil([&] { return !view.isPlaying(); }));
  EXPECT_DOUBLE_EQ(view.realtimeFrame(), 60);
  main->drain();
  EXPECT_EQ(completions, std::vector<bool>{true});
  // The view belongs to the fixture and outlives the local window, so it is detached before the
  // window and its root item go.
  view.setParentItem(nullptr);
}

}  // namespace
}  // namespace platform::lottie_view_test
