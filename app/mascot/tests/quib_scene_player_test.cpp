/*
 * Drives a scene player over one small animation file and checks which markers it plays and in
 * what order. Without a stage a scene goes from its intro into an endless loop; with one it goes
 * from the stage's "in" marker into a cycle of single plays, so that a new stage can take over
 * between two of them. There is no clock here: progress comes from finish, which ends the running
 * play and drains the dispatcher so the player can choose the next one. The lookup logs the
 * requested names, which shows when a scene is really loaded again.
 */
#include "app/mascot/quib_scene_player.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "app/mascot/marker_frames.hpp"
#include "app/mascot/quib_scene.hpp"
#include "app/mascot/tests/fake_animation_view.hpp"

namespace vorla::app::quib_scene_player_test {
namespace {

using platform::AnimationLoop;
using testing::FakeAnimationView;

struct SceneTest : ::testing::Test {
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  QTemporaryDir folder;
  // Borrowed from the player that make builds, and replaced together with it.
  FakeAnimationView* view = nullptr;
  std::shared_ptr<QuibScenePlayer> player;
  std::vector<std::string> loads;

  void SetUp() override {
    // Six markers of 10 frames with one frame between them. The still tests expect their starts as
    // plain numbers: 11 for "loop", 33 for "a" and 55 for "b". Every scene name leads to this same
    // file.
    std::ofstream(folder.path().toStdString() + "/scene.json")
        << platform::uitest::lottieJson({{"intro", 0, 10}, {"loop", 11, 10}, {"a in", 22, 10}, {"a", 33, 10},
                                         {"b in", 44, 10}, {"b", 55, 10}});
    player = make([this](std::string_view name) -> std::optional<std::filesystem::path> {
      loads.emplace_back(name);
      return std::filesystem::path(folder.path().toStdString()) / "scene.json";
    });
  }
  std::shared_ptr<QuibScenePlayer> make(StoryLookup story) {
    auto fake = std::make_unique<FakeAnimationView>(main);
    view = fake.get();
    return QuibScenePlayer::create({std::move(fake), std::move(story)});
  }
  void finish() {
    view->finish();
    main->drain();
  }
  std::vector<std::string> played() {
    std::vector<std::string> out;
    for (const auto& play : view->plays) {
      std::string name = "?";
      for (const auto& marker : view->animation()->markers()) {
        // Both ends must match, so a play that began partway through a marker would show up as
        // "?".
        if (marker.start == play.from && marker.end == play.to) name = marker.name;
      }
      out.push_back(name + (play.loop == AnimationLoop::Loop ? " loop" : ""));
    }
    view->plays.clear();
    return out;
  }
  using Plays = std::vector<std::string>;
};

TEST_F(SceneTest, WithoutAStageTheIntroPlaysOnceThenTheLoopAndLaterAppearancesLoopAtOnce) {
  player->load(QuibSceneName::familyHome, std::nullopt, false);
  EXPECT_EQ(loads, std::vector<std::string>{"family_home"});
  EXPECT_EQ(played(), (Plays{"intro"}));
  finish();
  EXPECT_EQ(played(), (Plays{"loop loop"}));
  // Ends the loop as if the scene had gone from view. Loading the same scene again then goes
  // straight to the loop, without the intro and without another lookup.
  view->pause();
  player->load(QuibSceneName::familyHome, std::nullopt, false);
  EXPECT_EQ(played(), (Plays{"loop loop"}));
  EXPECT_EQ(loads.size(), 1u) << "the same scene keeps its animation";

  player->load(QuibSceneName::notePing, std::nullopt, false);
  EXPECT_EQ(loads.back(), "note_ping");
  EXPECT_EQ(played(), (Plays{"intro"})) << "a new scene starts again";

  player->load(QuibSceneName::notePing, std::nullopt, true);
  EXPECT_EQ(view->frames.back(), 11) << "still: the first frame of the loop";
}

TEST_F(SceneTest, AStageChangeWaitsForTheEndOfTheCycleWhileMovingAndJumpsWhileStill) {
  player->load(QuibSceneName::unlockingChats, std::string("a"), false);
  EXPECT_EQ(played(), (Plays{"a in"}));
  finish();
  EXPECT_EQ(played(), (Plays{"a"}));
  // Only noted for now: the running cycle of "a" is played to its end, and its completion then
  // starts "b in".
  player->changeStage(std::string("b"));
  EXPECT_EQ(played(), Plays{});
  finish();
  EXPECT_EQ(played(), (Plays{"b in"}));
  finish();
  EXPECT_EQ(played(), (Plays{"b"}));
  finish();
  EXPECT_EQ(played(), (Plays{"b"}));

  // Asking for the current stage, or for none, changes nothing: the target stays "b".
  player->changeStage(std::string("b"));
  player->changeStage(std::nullopt);
  EXPECT_EQ(played(), Plays{});
  EXPECT_EQ(player->target(), "b");

  // The pause posts a completion with false, and the drain delivers it before the scene is shown
  // again. The stage then resumes with its cycle and not with "b in".
  view->pause();
  main->drain();
  player->load(QuibSceneName::unlockingChats, std::string("b"), false);
  EXPECT_EQ(played(), (Plays{"b"})) << "shown again, the stage's cycle goes on";

  player->load(QuibSceneName::unlockingChats, std::string("b"), true);
  EXPECT_EQ(view->frames.back(), 55);
  // While still there is no cycle to wait for, so the first frame of "a" is shown at once and
  // nothing is played.
  player->changeStage(std::string("a"));
  EXPECT_EQ(view->frames.back(), 33);
  EXPECT_EQ(played(), Plays{});
}

TEST_F(SceneTest, InterruptedCyclesAndAMissingFileNeverSpin) {
  player->load(QuibSceneName::unlockingChats, std::string("a"), false);
  view->pause();
  // One task, the interrupted completion. A player that took it for a normal end would start the
  // next cycle, and the log below would hold "a" as well.
  EXPECT_EQ(main->drain(), 1u);
  EXPECT_EQ(played(), (Plays{"a in"}));

  // Without a file the markers are empty, and the fake ends an empty play-once at once. A cycle
  // that simply restarted on each completion would never let the drain return, hence the small
  // upper bounds. The stage is still tracked, as playing shows.
  player = make([](std::string_view) { return std::nullopt; });
  player->load(QuibSceneName::unlockingChats, std::string("a"), false);
  EXPECT_LE(main->drain(), 2u);
  EXPECT_EQ(main->pending(), 0u);
  player->changeStage(std::string("b"));
  EXPECT_LE(main->drain(), 2u);
  EXPECT_EQ(player->playing(), "b");
  player->load(QuibSceneName::familyHome, std::nullopt, false);
  EXPECT_LE(main->drain(), 1u);
}

TEST(QuibSceneName, RawValuesAreTheFileNames) {
  // The order matters: each entry is compared with the scene name at the same index.
  const std::vector<std::string> files = {"family_home", "family_invite", "connectors_board",
                                          "unlocking_chats", "note_ping", "waitlist_mailbox"};
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(id(kAllQuibSceneNames[i]), files[i]);
    EXPECT_EQ(quibSceneNameFromId(files[i]), kAllQuibSceneNames[i]);
  }
  EXPECT_EQ(quibSceneNameFromId("familyHome"), std::nullopt);
  EXPECT_EQ(quibSceneNameFromId(""), std::nullopt);
}

TEST(QuibSceneSize, TheHeightIsAShareOfTheContainerUpToTheDrawingAtItsWidestAndTheAspectIsKept) {
  // Half of 400 is 200, and 200 * 1.15 gives the width of 230. Half of 1000 would be 500, but the
  // drawing is at most 380 wide, which limits the height to 380 / 1.15 = 330.43.
  EXPECT_DOUBLE_EQ(quibSceneSize(1000, 400, 0.5).height, 200);
  EXPECT_DOUBLE_EQ(quibSceneSize(1000, 400, 0.5).drawingWidth, 230);
  EXPECT_NEAR(quibSceneSize(1000, 1000, 0.5).height, 330.43, 0.005);
  EXPECT_DOUBLE_EQ(quibSceneSize(1000, 1000, 0.5).drawingWidth, 380);
  // A narrow container shrinks the drawing to 200 by 173.91 but not the height taken up, which
  // stays at 330.43.
  const auto narrow = quibSceneSize(200, 1000, 0.5);
  EXPECT_DOUBLE_EQ(narrow.drawingWidth, 200);
  EXPECT_NEAR(narrow.drawingHeight, 200 / 1.15, 1e-9);
  EXPECT_NEAR(narrow.height, 330.43, 0.005);
}

}  // namespace
}  // namespace vorla::app::quib_scene_player_test
