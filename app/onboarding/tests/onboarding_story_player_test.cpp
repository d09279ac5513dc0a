// The story's player over a recording view (the frame table: life_in 0–60, life_loop
// 60–90, to_tidy 90–120, tidy_loop 120–150, to_chats 150–180, chats_loop 180–210, to_host
// 210–240) and over the real view with the committed scene.
#include "app/onboarding/onboarding_story_player.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/mascot/tests/fake_animation_view.hpp"
#include "app/onboarding/onboarding_story_state.hpp"
#include "platform/qt/quick/lottie_view.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/flowcoordinator/onboarding_story.hpp"

namespace vorla::app::onboarding_story_player_test {
namespace {

using platform::AnimationLoop;
using testing::FakeAnimationView;

struct Played {
  double from;
  double to;
  bool loops;
  bool operator==(const Played&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Played& p) {
  return out << p.from << "->" << p.to << (p.loops ? " loop" : "");
}
using Plays = std::vector<Played>;

struct StoryPlayerTest : ::testing::Test {
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  QTemporaryDir folder;
  FakeAnimationView* view = nullptr;

  std::shared_ptr<OnboardingStoryPlayer> make(bool withFile = true) {
    std::ofstream(folder.path().toStdString() + "/onboarding_story.json")
        << platform::uitest::lottieJson({{"life_in", 0, 60}, {"life_loop", 60, 30}, {"to_tidy", 90, 30},
                                         {"tidy_loop", 120, 30}, {"to_chats", 150, 30}, {"chats_loop", 180, 30},
                                         {"to_host", 210, 30}},
                                        300);
    auto fake = std::make_unique<FakeAnimationView>(main);
    view = fake.get();
    const std::string dir = folder.path().toStdString();
    return OnboardingStoryPlayer::create({std::move(fake), [dir, withFile](std::string_view name) -> std::optional<std::filesystem::path> {
                                            if (!withFile) return std::nullopt;
                                            return std::filesystem::path(dir) / (std::string(name) + ".json");
                                          }});
  }
  void finish() {
    view->finish();
    main->drain();
  }
  Plays played() {
    Plays out;
    for (const auto& play : view->plays) out.push_back({play.from, play.to, play.loop == AnimationLoop::Loop});
    view->plays.clear();
    return out;
  }
};

TEST_F(StoryPlayerTest, TheIntroPlaysOnceWhenMovingThenPageZeroLoops) {
  auto player = make();
  player->appear(0, false);
  EXPECT_EQ(played(), (Plays{{0, 60, false}}));
  finish();
  EXPECT_EQ(played(), (Plays{{60, 90, true}}));
  // Appearing again (motion toggled) never replays the intro.
  player->appear(0, false);
  EXPECT_EQ(played(), (Plays{{60, 90, true}}));
}

TEST_F(StoryPlayerTest, StillShowsTheRestingFrameAndMotionLaterLoopsTheCurrentPageNeverTheIntro) {
  auto player = make();
  player->appear(0, true);
  EXPECT_EQ(view->frames, (std::vector<double>{60}));
  EXPECT_TRUE(played().empty());
  player->transition(0, 1, 0);
  EXPECT_EQ(view->frames, (std::vector<double>{60, 120}));
  EXPECT_TRUE(played().empty());
  player->appear(1, false);
  EXPECT_EQ(played(), (Plays{{120, 150, true}}));
}

TEST_F(StoryPlayerTest, TransitionsPlayTheirSegmentFromWhereTheDragLeftItThenTheTargetsLoop) {
  auto player = make();
  player->appear(0, false);
  finish();
  played();
  // Back from page 1: to_tidy backwards, then life_loop.
  player->transition(1, 0, 0);
  EXPECT_EQ(played(), (Plays{{120, 90, false}}));
  finish();
  EXPECT_EQ(played(), (Plays{{60, 90, true}}));
  // On page 2, a drag towards page 3 released at 0.2: to_host back from 20 %, then chats_loop.
  player->transition(2, 2, 0.2);
  EXPECT_EQ(played(), (Plays{{216, 210, false}}));
  finish();
  EXPECT_EQ(played(), (Plays{{180, 210, true}}));
  // On page 2, towards page 1 released at -0.5: to_chats backwards from its middle, then tidy_loop.
  player->transition(2, 1, -0.5);
  EXPECT_EQ(played(), (Plays{{165, 150, false}}));
  finish();
  EXPECT_EQ(played(), (Plays{{120, 150, true}}));
  // Forwards by button: the whole of to_tidy.
  player->transition(0, 1, 0);
  EXPECT_EQ(played(), (Plays{{90, 120, false}}));
  // A cancelled drag backwards on page 2: to_chats from where it stood back to its end.
  player->transition(2, 2, -0.4);
  EXPECT_EQ(played(), (Plays{{168, 180, false}}));
  // Out-of-range progress never takes a frame outside the segment.
  player->transition(2, 3, 7);
  EXPECT_EQ(played(), (Plays{{240, 240, false}}));
}

TEST_F(StoryPlayerTest, AnInterruptedPlaybackStartsNothing) {
  auto player = make();
  player->appear(0, false);
  player->transition(0, 1, 0);  // during the intro
  EXPECT_EQ(played(), (Plays{{0, 60, false}, {90, 120, false}}));
  main->drain();  // the intro's completion (false)
  EXPECT_TRUE(played().empty());
  finish();
  EXPECT_EQ(played(), (Plays{{120, 150, true}}));

  // A completion that arrives after the player is gone does nothing.
  player->transition(1, 2, 0);
  auto late = view->takeCompletion();
  player.reset();
  late(true);
}

TEST_F(StoryPlayerTest, SegmentsExistOnlyBetweenPages) {
  auto player = make();
  EXPECT_EQ(player->segment(0, true), (MarkerFrames{90, 120}));
  EXPECT_EQ(player->segment(1, false), (MarkerFrames{90, 120}));
  EXPECT_FALSE(player->segment(0, false));
  EXPECT_FALSE(player->segment(4, true));
  EXPECT_FALSE(player->segment(-1, true));
  // A marker the file lacks gives 0 to 0.
  EXPECT_EQ(player->segment(3, true), (MarkerFrames{0, 0}));
}

TEST_F(StoryPlayerTest, WithoutTheFileEveryRangeIsEmptyAndNothingFails) {
  auto player = make(false);
  EXPECT_EQ(view->animation(), nullptr);
  player->appear(0, false);
  main->drain();
  player->transition(0, 1, 0.5);
  main->drain();
  for (const Played& play : played()) {
    EXPECT_EQ(play.from, 0);
    EXPECT_EQ(play.to, 0);
  }
  player->appear(1, true);
  EXPECT_EQ(view->frames.back(), 0);
}

// The committed scene: ten markers of positive length on 1800 × 1300, and a real view plays
// "to_tidy" backwards.
TEST(StoryArtwork, TheCommittedSceneCarriesTheTenMarkersAndPlaysBackwards) {
  const auto animation =
      platform::VectorAnimation::loadFromFile(std::filesystem::path(VORLA_MASCOT_ARTWORK_DIR) / "Story/onboarding_story.json");
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->size(), QSize(1800, 1300));
  std::vector<std::string> names{flowcoordinator::OnboardingStory::INTRO};
  for (const auto& page : flowcoordinator::OnboardingStory::pages()) {
    names.push_back(page.rest);
    if (page.next) names.push_back(*page.next);
  }
  ASSERT_EQ(names.size(), 10U);
  for (const auto& name : names) {
    ASSERT_TRUE(animation->markerDuration(name)) << name;
    EXPECT_GT(*animation->markerDuration(name), 0) << name;
    EXPECT_LE(*animation->markerStart(name) + *animation->markerDuration(name), animation->totalFrames()) << name;
  }

  // Each page's resting frame looks different.
  std::set<QByteArray> pictures;
  for (const auto& page : flowcoordinator::OnboardingStory::pages()) {
    QImage image(180, 130, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    animation->render(*animation->markerStart(page.rest), image);
    pictures.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
  }
  EXPECT_EQ(pictures.size(), 5U);

  auto clock = std::make_shared<platform::VirtualClock>();
  auto dispatcher = std::make_shared<platform::ManualDispatcher>();
  auto lottie = std::make_unique<platform::LottieView>(platform::LottieView::Options{clock, dispatcher, false});
  platform::LottieView* real = lottie.get();
  auto player = OnboardingStoryPlayer::create(
      {std::move(lottie), storyLookupIn(std::filesystem::path(VORLA_MASCOT_ARTWORK_DIR))});
  ASSERT_NE(real->animation(), nullptr);
  player->appear(1, true);
  player->transition(1, 1, 0);  // still: shows the rest
  const MarkerFrames toTidy = markerFrames(*real, "to_tidy");
  player->appear(1, false);
  player->transition(1, 0, 0);
  EXPECT_TRUE(real->isPlaying());
  EXPECT_EQ(real->realtimeFrame(), toTidy.end);
  clock->advanceBy(std::chrono::milliseconds(200));
  real->advance();
  EXPECT_LT(real->realtimeFrame(), toTidy.end);
  EXPECT_GT(real->realtimeFrame(), toTidy.start);
}

}  // namespace
}  // namespace vorla::app::onboarding_story_player_test
