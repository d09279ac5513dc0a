/*
 * Drives a character player with a virtual clock, a hand-drained dispatcher and a recording view,
 * and compares the resulting plays with short texts such as "weather out x1.6". Requests go in
 * through apply, time moves in after, and a running play-once ends when finish says so. The last
 * two drain the dispatcher, because timers and completions reach the player as posted tasks.
 * played reads and then clears the log, so an expectation covers what happened since the previous
 * read. The wave and cheer counters live in the fixture and travel with each request; raising one
 * asks for that gesture.
 */
#include "app/mascot/quib_character_player.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <map>

#include "app/mascot/marker_frames.hpp"
#include "app/mascot/tests/fake_animation_view.hpp"
#include "platform/log/system_log.hpp"

namespace vorla::app::quib_character_player_test {
namespace {

using namespace std::chrono_literals;
using platform::AnimationLoop;
using testing::FakeAnimationView;
using Configuration = QuibCharacterPlayer::Configuration;

// Every marker of the character, 10 frames each with a frame between them, so a marker is
// known by its end.
std::vector<platform::uitest::TestMarker> characterMarkers() {
  std::vector<std::string> names;
  for (QuibState state : kAllQuibStates) {
    names.emplace_back(id(state));
    // Ready gets no "in" or "out": it is the rest between the other states, so leaving or entering
    // it needs no animation of its own.
    if (state != QuibState::ready) {
      names.push_back(std::string(id(state)) + " in");
      names.push_back(std::string(id(state)) + " out");
    }
  }
  names.emplace_back("wave");
  names.emplace_back("done");
  std::vector<platform::uitest::TestMarker> markers;
  // Starts are 11 apart and lengths are 10, so index 2 covers 22 to 32 and index 3 begins at 33.
  // No two markers share an end, which played relies on.
  for (std::size_t i = 0; i < names.size(); ++i) markers.push_back({names[i], 11.0 * static_cast<double>(i), 10});
  return markers;
}

struct CharacterTest : ::testing::Test {
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  QTemporaryDir folder;
  // Borrowed: the player owns the view. make points this at the new view each time it builds a
  // player, so a pointer saved earlier must not be used after the player is replaced.
  FakeAnimationView* view = nullptr;
  std::shared_ptr<QuibCharacterPlayer> player;
  int wave = 0;
  int cheer = 0;

  // The file has to be written before the player is made, since creation already shows a frame of
  // it. The lookup is given the parent folder and finds the file under "Story".
  void SetUp() override {
    const std::filesystem::path story = std::filesystem::path(folder.path().toStdString()) / "Story";
    std::filesystem::create_directories(story);
    std::ofstream(story / "chat_quib.json") << platform::uitest::lottieJson(characterMarkers(), 600);
    player = make(storyLookupIn(folder.path().toStdString()));
  }

  std::shared_ptr<QuibCharacterPlayer> make(StoryLookup story) {
    auto fake = std::make_unique<FakeAnimationView>(main);
    view = fake.get();
    return QuibCharacterPlayer::create({std::move(fake), clock, main, std::move(story)});
  }

  void apply(const std::string& state, bool moving = true, bool quiet = false) {
    player->apply(Configuration{state, moving, quiet, wave, cheer});
  }
  // The clock moves first, so whatever the expired timers post is already queued when the drain
  // runs.
  void after(std::chrono::milliseconds time) {
    clock->advanceBy(time);
    main->drain();
  }
  void finish() {
    view->finish();
    main->drain();
  }
  // "thinking in@0.7 x1", "ready loop": the plays since the last call.
  std::vector<std::string> played() {
    std::vector<std::string> out;
    const auto animation = view->animation();
    for (const auto& play : view->plays) {
      std::string name = "?";
      for (const auto& marker : animation->markers()) {
        // Matched by end alone, because a play that reverses a movement starts in the middle of
        // its marker.
        if (marker.end == play.to) name = marker.name;
      }
      const auto frames = markerFrames(*view, name);
      std::string text = name;
      if (play.loop == AnimationLoop::Loop) {
        text += " loop";
      } else {
        // The start as a share of the marker: a play from frame 7 of 10 gives 0.7. to_string
        // rounds to six decimals before the text is cut to three characters, so 0.69999999 still
        // reads "0.7". Loops are logged without start or speed.
        const double from = (play.from - frames.start) / (frames.end - frames.start);
        if (from != 0) text += "@" + std::to_string(from).substr(0, 3);
        if (play.speed != 1) text += " x" + std::to_string(play.speed).substr(0, 3);
      }
      out.push_back(text);
    }
    view->plays.clear();
    return out;
  }
  using Plays = std::vector<std::string>;

  // Moving, looping `state`.
  void restIn(const std::string& state) {
    // Goes by way of ready so that the path is the same from any earlier state. The two finishes
    // cover a leaving followed by an entering; finish does nothing on a loop, so a surplus one is
    // harmless. The plays made on the way are dropped at the end.
    for (const std::string& step : {std::string("ready"), state}) {
      apply(step);
      after(150ms);
      finish();
      finish();
    }
    ASSERT_EQ(player->phase(), QuibPhase::looping(state));
    played();
  }
};

TEST_F(CharacterTest, MarkerFramesAndProgress) {
  auto fake = std::make_unique<FakeAnimationView>(main);
  fake->setAnimation(platform::VectorAnimation::loadFromData(platform::uitest::lottieJson({{"a", 10, 20}})));
  EXPECT_EQ(markerFrames(*fake, "a"), (MarkerFrames{10, 30}));
  EXPECT_EQ(markerFrames(*fake, "missing"), (MarkerFrames{0, 0}));
  // The marker runs from 10 to 30, so frame 25 is (25 - 10) / 20 = 0.75. Frames before or after
  // the marker are held at 0 and 1.
  const std::vector<std::pair<double, double>> progressAt = {{25, 0.75}, {10, 0}, {5, 0}, {30, 1}, {45, 1}};
  for (const auto& [frame, progress] : progressAt) {
    fake->showFrame(frame);
    EXPECT_DOUBLE_EQ(markerProgress(*fake, "a"), progress) << frame;
  }
  EXPECT_EQ(markerProgress(*fake, "missing"), 0);
  fake->setAnimation(nullptr);
  EXPECT_EQ(markerFrames(*fake, "a"), (MarkerFrames{0, 0}));
}

TEST_F(CharacterTest, CreationShowsTheFirstFrameOfReadyAndPlaysNothing) {
  EXPECT_EQ(view->frames, std::vector<double>{0});
  EXPECT_TRUE(view->plays.empty());
  EXPECT_EQ(player->phase(), QuibPhase::looping("ready"));
}

TEST_F(CharacterTest, WithoutTheFileRequestsAndGesturesEndInBoundedStepsAndReportNothing) {
  auto log = std::make_shared<platform::CapturingLogSink>();
  platform::ScopedLogSink scopedLog(log);
  // Made after the sink is in place, so that anything logged while creation fails to find the file
  // would be captured too.
  player = make([](std::string_view) { return std::nullopt; });
  EXPECT_EQ(view->animation(), nullptr);
  apply("ready");
  apply("weather");
  for (const char* state : {"thinking", "attentive", "ready", "search", "writing", "attentive"}) {
    ++wave;
    ++cheer;
    apply(state);
    // Several rounds, because a completion handled in one round may start a timer that only runs
    // out in the next. Afterwards neither tasks nor timers may be left.
    for (int round = 0; round < 10; ++round) after(1s);
  }
  EXPECT_EQ(main->pending(), 0u);
  EXPECT_EQ(clock->pendingTimers(), 0u);
  EXPECT_EQ(player->phase(), QuibPhase::looping("attentive"));
  EXPECT_TRUE(log->records().empty());
}

TEST_F(CharacterTest, TheFirstConfigurationNeverPlaysAGesture) {
  // Counters that are already above zero in the first configuration are taken as the starting
  // point, not as three waves and two cheers to catch up on.
  wave = 3;
  cheer = 2;
  apply("ready");
  main->drain();
  EXPECT_EQ(played(), (Plays{"ready loop"}));
  EXPECT_EQ(player->pendingOneShot(), std::nullopt);
}

TEST_F(CharacterTest, ARequestSettlesFor150MillisecondsAndABurstLeavesOnlyTheLast) {
  restIn("ready");
  apply("thinking");
  after(149ms);
  EXPECT_EQ(played(), Plays{});
  after(1ms);
  EXPECT_EQ(played(), (Plays{"thinking in"}));
  finish();
  EXPECT_EQ(played(), (Plays{"thinking loop"}));

  restIn("ready");
  apply("ready");
  // Requests come at 0, 50 and 100 ms, and each restarts the wait. Thinking therefore enters at
  // 250 ms, and the search in between leaves no trace.
  apply("thinking");
  after(50ms);
  apply("search");
  after(50ms);
  apply("thinking");
  after(149ms);
  EXPECT_EQ(played(), Plays{});
  after(1ms);
  EXPECT_EQ(played(), (Plays{"thinking in"}));
  after(1s);
  EXPECT_EQ(played(), Plays{});
}

TEST_F(CharacterTest, FromAnActivityThinkingLeavesAtOnceRestsAtReadyAndEntersAfter900Milliseconds) {
  restIn("weather");
  // No time passes before the leaving starts: this change skips the 150 ms settle. The clock also
  // stands still until finish, so the 900 ms below count equally from the request and from the
  // arrival at ready.
  apply("thinking");
  EXPECT_EQ(played(), (Plays{"weather out x1.6"}));
  EXPECT_DOUBLE_EQ(view->speed(), 1.6);
  finish();
  EXPECT_EQ(played(), (Plays{"ready loop"}));
  EXPECT_DOUBLE_EQ(view->speed(), 1);
  after(899ms);
  EXPECT_EQ(played(), Plays{});
  after(1ms);
  EXPECT_EQ(played(), (Plays{"thinking in"}));
  finish();
  EXPECT_EQ(played(), (Plays{"thinking loop"}));
}

TEST_F(CharacterTest, ARequestBackToTheStateBeingLeftReversesAtTheMirroredPoint) {
  restIn("weather");
  apply("ready");
  after(150ms);
  EXPECT_EQ(played(), (Plays{"weather out x1.6"}));
  const auto out = markerFrames(*view, "weather out");
  // The leaving is 0.3 done, so the entering starts at 1 - 0.3 = 0.7, where the two movements
  // meet. showFrame moves the drawing without interrupting the play, which setCurrentFrame would
  // do.
  view->showFrame(out.start + 0.3 * (out.end - out.start));
  apply("weather");
  after(150ms);
  EXPECT_EQ(played(), (Plays{"weather in@0.7"}));
  finish();
  EXPECT_EQ(played(), (Plays{"weather loop"}));
}

TEST_F(CharacterTest, GesturesPlayFromRestAndReturn) {
  restIn("attentive");
  // The state stays the same and only the counter rises, so the gesture starts without a settle.
  // From attentive it needs the way out and back in; from ready, below, it plays directly.
  ++wave;
  apply("attentive");
  EXPECT_EQ(played(), (Plays{"attentive out x1.6"}));
  finish();
  EXPECT_EQ(played(), (Plays{"wave"}));
  finish();
  EXPECT_EQ(played(), (Plays{"attentive in"}));
  finish();
  EXPECT_EQ(played(), (Plays{"attentive loop"}));

  restIn("ready");
  ++cheer;
  apply("ready");
  EXPECT_EQ(played(), (Plays{"done"}));
  finish();
  EXPECT_EQ(played(), (Plays{"ready loop"}));
}

TEST_F(CharacterTest, ACheerReplacesAPendingWaveAWaveNeverReplacesDoneAndActivitiesDropGestures) {
  restIn("ready");
  ++wave;
  // The state change is still settling, so the gesture has to wait and can be replaced. When the
  // settle ends it plays first, from ready, and attentive is entered after it.
  apply("attentive");
  EXPECT_EQ(player->pendingOneShot(), "wave");
  ++cheer;
  apply("attentive");
  EXPECT_EQ(player->pendingOneShot(), "done");
  ++wave;
  apply("attentive");
  EXPECT_EQ(player->pendingOneShot(), "done");
  after(150ms);
  EXPECT_EQ(played(), (Plays{"done"}));
  finish();
  EXPECT_EQ(played(), (Plays{"attentive in"}));
  finish();
  EXPECT_EQ(played(), (Plays{"attentive loop"}));

  restIn("search");
  ++wave;
  ++cheer;
  apply("search");
  EXPECT_EQ(player->pendingOneShot(), std::nullopt);
  after(1s);
  EXPECT_EQ(played(), Plays{});
}

TEST_F(CharacterTest, StillShowsTheFirstFrameOfTheLoopAndLosesGesturesAskedMeanwhile) {
  restIn("weather");
  ++wave;
  // Quiet wins over moving, and the state is taken over at once with no settle. The wave raised
  // here is used up: the later request with the same counter plays none.
  apply("thinking", /*moving=*/true, /*quiet=*/true);
  EXPECT_EQ(view->frames.back(), markerFrames(*view, "thinking").start);
  EXPECT_FALSE(view->isPlaying());
  EXPECT_EQ(player->phase(), QuibPhase::looping("thinking"));
  after(1s);
  EXPECT_EQ(played(), Plays{});
  apply("thinking");
  EXPECT_EQ(played(), (Plays{"thinking loop"})) << "leaving still goes straight into the loop";
}

TEST_F(CharacterTest, OlderSequencesAndSettlesThatLostToStopDoNothing) {
  restIn("ready");
  apply("thinking");
  after(150ms);
  EXPECT_EQ(played(), (Plays{"thinking in"}));
  // Taken out of the view so that stop cannot deliver it. Fired later, it claims that the first
  // entering has ended; if the player believed it, the loop would start while the second entering
  // is still running.
  auto stale = view->takeCompletion();
  player->stop();
  main->drain();
  apply("thinking");
  EXPECT_EQ(played(), (Plays{"thinking in"})) << "the entering goes on";
  stale(true);
  main->drain();
  EXPECT_EQ(played(), Plays{});
  finish();
  EXPECT_EQ(played(), (Plays{"thinking loop"}));

  apply("search");
  // Advanced without a drain, so the settle's task is in the queue but has not run when stop is
  // called.
  clock->advanceBy(150ms);  // the settle is posted ...
  player->stop();           // ... and loses the race
  main->drain();
  EXPECT_EQ(played(), Plays{});
  finish();
  EXPECT_EQ(played(), Plays{});
}

TEST(QuibState, RawValuesRoundTripAndNothingElseIsAState) {
  for (QuibState state : kAllQuibStates) EXPECT_EQ(quibStateFromId(id(state)), state);
  EXPECT_EQ(id(QuibState::remembering), "remembering");
  // Only an exact, case-sensitive id counts: marker names, gestures and trailing spaces are
  // refused.
  for (const char* text : {"", "Ready", "ready ", "thinking in", "wave"}) EXPECT_EQ(quibStateFromId(text), std::nullopt) << text;
}

}  // namespace
}  // namespace vorla::app::quib_character_player_test
