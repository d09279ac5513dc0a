/*
 * Puts the character and scene items into a window and checks how their surroundings act on them:
 * size, stillness, clicks and leaving the window. Tests of layout and control use the recording
 * view and read plays and frames from its log; tests of drawing use the real Lottie view and look
 * at its image. The player reached through an item shows the phase or target that resulted. Tests
 * that place an item finally delete it or take it out of the window and then drain the dispatcher,
 * so completions posted on the way still run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>

#include <cstdlib>
#include <set>

#include "app/mascot/animation_canvas.hpp"
#include "app/mascot/marker_frames.hpp"
#include "app/mascot/quib_character.hpp"
#include "app/mascot/quib_scene.hpp"
#include "app/mascot/tests/fake_animation_view.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/lottie_view.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::quib_views_test {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnimationView;

const std::filesystem::path kArtwork = VORLA_MASCOT_ARTWORK_DIR;

// A window with a click counter under everything placed in it.
struct Stage {
  // Owns the window and, through it, the root item. Anything parented to the root goes with it, so
  // an item held by a local variable must be declared after the stage to be destroyed first.
  platform::uitest::QmlView window;
  QQuickItem* root = nullptr;
  explicit Stage(int width = 200, int height = 200) {
    // The mouse area is the root's first child, so items added later lie above it and are offered
    // a click first. A count of 1 after clicking an item means that the item let the click
    // through.
    const QByteArray qml = "import QtQuick\nimport PlatformUI\nimport Vorla.Mascot\nItem { width: " + QByteArray::number(width) + "; height: " + QByteArray::number(height) +
                           "\n MouseArea { objectName: \"under\"; anchors.fill: parent; property int clicks: 0; "
                           "onClicked: clicks = clicks + 1 } }";
    EXPECT_TRUE(window.loadText(qml)) << window.errors().toStdString();
    root = qobject_cast<QQuickItem*>(window.root());
  }
  void snapshot(const char* name) {
    // For people: pictures when asked for (under Xvfb: QT_QPA_PLATFORM=xcb xvfb-run -a ...).
    if (const char* folder = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
      platform::uitest::saveWindowPng(window.window(), QString::fromUtf8(folder) + "/" + name + ".png");
    }
  }
};

std::unique_ptr<platform::LottieView> realView() {
  return std::make_unique<platform::LottieView>(platform::LottieView::Options{.followApplicationState = false});
}

TEST(QuibCharacterView, ADrawingOf93Point6InA72FrameBottomAlignedThatTakesNoInput) {
  auto main = std::make_shared<platform::ManualDispatcher>();
  Stage stage;
  auto* character = new QuibCharacter({std::make_unique<FakeAnimationView>(main), nullptr, main, storyLookupIn(kArtwork)});
  // Two separate parents: the first gives ownership, the second places the item in the window and
  // brings it into the scene.
  character->setParent(stage.root);
  character->setParentItem(stage.root);
  character->setPosition(QPointF(64, 64));
  EXPECT_EQ(character->size(), QSizeF(72, 72));
  const QRectF drawing(character->canvas()->position(), character->canvas()->size());
  // The drawing is 72 * 1.3 = 93.6 wide, 21.6 more than the frame. Half of that hangs out on each
  // side, hence -10.8, while all of it goes above the top, hence -21.6, so the bottom edges meet.
  EXPECT_NEAR(drawing.x(), -10.8, 1e-9);
  EXPECT_NEAR(drawing.y(), -21.6, 1e-9);
  EXPECT_NEAR(drawing.width(), 93.6, 1e-9);
  EXPECT_NEAR(drawing.height(), 93.6, 1e-9);
  QQuickItem* shown = character->player().view().item();
  EXPECT_EQ(character->canvas()->childItems(), QList<QQuickItem*>{shown});
  EXPECT_EQ(shown->size(), QSizeF(93.6, 93.6));

  platform::uitest::click(character);
  EXPECT_EQ(platform::uitest::findItem(stage.root, "under")->property("clicks").toInt(), 1);
  // Deleted before the drain, so that a completion posted earlier is delivered when the character
  // no longer exists.
  delete character;
  main->drain();
}

TEST(QuibCharacterView, EachStillCauseShowsTheFirstFrameOfTheStatesLoop) {
  auto main = std::make_shared<platform::ManualDispatcher>();
  const std::vector<std::pair<const char*, std::function<void(QuibCharacter&, QQuickItem& holder)>>> causes = {
      {"reduce motion", [](QuibCharacter&, QQuickItem& holder) { platform::EnvironmentValues::of(&holder)->setReduceMotion(true); }},
      {"override", [](QuibCharacter& character, QQuickItem&) { character.setReduceMotionOverride(true); }},
      {"hidden", [](QuibCharacter& character, QQuickItem&) { character.setVisible(false); }},
      {"inactive", [](QuibCharacter&, QQuickItem& holder) { platform::EnvironmentValues::of(&holder)->setScenePhase(platform::ScenePhase::Inactive); }},
      {"background", [](QuibCharacter&, QQuickItem& holder) { platform::EnvironmentValues::of(&holder)->setScenePhase(platform::ScenePhase::Background); }},
  };
  for (const auto& [name, makeStill] : causes) {
    Stage stage;
    // An item between the root and the character, so that environment values set on it reach the
    // character from an ancestor.
    auto holder = std::make_unique<QQuickItem>(stage.root);
    auto fake = std::make_unique<FakeAnimationView>(main);
    FakeAnimationView* view = fake.get();
    auto* character = new QuibCharacter({std::move(fake), std::make_shared<platform::VirtualClock>(), main, storyLookupIn(kArtwork)});
    character->setParent(holder.get());
    character->setParentItem(holder.get());
    // The clock never moves in this test, so the change to thinking is still settling and the view
    // plays the loop of ready. Each cause must therefore also carry the character over to thinking
    // without waiting for the settle.
    character->setQuibState(QuibState::thinking);
    EXPECT_TRUE(character->configuration().moving) << name;
    EXPECT_TRUE(view->isPlaying()) << name;
    makeStill(*character, *holder);
    EXPECT_FALSE(view->isPlaying()) << name;
    EXPECT_EQ(view->frames.back(), markerFrames(*view, "thinking").start) << name;
    EXPECT_EQ(character->player().phase(), QuibPhase::looping("thinking")) << name;
    // Deletes the character along with its holder, and the fake with it; view must not be used
    // from here on.
    holder.reset();
    main->drain();
  }
}

TEST(QuibCharacterView, LeavingTheWindowStopsThePlayer) {
  auto main = std::make_shared<platform::ManualDispatcher>();
  Stage stage;
  auto fake = std::make_unique<FakeAnimationView>(main);
  FakeAnimationView* view = fake.get();
  QuibCharacter character({std::move(fake), std::make_shared<platform::VirtualClock>(), main, storyLookupIn(kArtwork)});
  character.setParentItem(stage.root);
  EXPECT_TRUE(view->isPlaying());
  // Setting up may already have paused the view, so only the difference counts: leaving the window
  // must pause it exactly once.
  const int pauses = view->pauses;
  character.setParentItem(nullptr);
  EXPECT_FALSE(view->isPlaying());
  EXPECT_EQ(view->pauses, pauses + 1);
  main->drain();
}

TEST(QuibArtwork, TheCharacterHasEveryMarkerAndTheScenesTheirs) {
  const auto character = platform::VectorAnimation::loadFromFile(kArtwork / "Story" / "chat_quib.json");
  ASSERT_NE(character, nullptr);
  std::set<std::string> expected = {"wave", "done"};
  for (QuibState state : kAllQuibStates) {
    expected.insert(std::string(id(state)));
    if (state != QuibState::ready) {
      expected.insert(std::string(id(state)) + " in");
      expected.insert(std::string(id(state)) + " out");
    }
  }
  // Fifteen states give 15 loops, 14 "in" and 14 "out" markers, as ready has neither; with the two
  // gestures that makes 45. A new state raises the number by three and needs its markers in the
  // artwork.
  ASSERT_EQ(expected.size(), 45u);
  std::set<std::string> found;
  for (const auto& marker : character->markers()) {
    found.insert(marker.name);
    EXPECT_GT(marker.end - marker.start, 0) << marker.name;
    EXPECT_LE(marker.end, character->totalFrames()) << marker.name;
  }
  EXPECT_EQ(found, expected);
  // The set above hides duplicates, so the plain count is checked as well.
  EXPECT_EQ(character->markers().size(), 45u);

  for (QuibSceneName name : kAllQuibSceneNames) {
    const auto scene = platform::VectorAnimation::loadFromFile(kArtwork / "Story" / (std::string(id(name)) + ".json"));
    ASSERT_NE(scene, nullptr) << id(name);
    // A missing marker counts as length 0 and fails like an empty one.
    EXPECT_GT(scene->markerDuration("intro").value_or(0), 0) << id(name);
    EXPECT_GT(scene->markerDuration("loop").value_or(0), 0) << id(name);
    // The same ratio the scene's size is calculated with; a drawing of another shape would not
    // fill its area.
    EXPECT_NEAR(double(scene->size().width()) / scene->size().height(), 1.15, 0.001);
  }
  const auto unlocking = platform::VectorAnimation::loadFromFile(kArtwork / "Story" / "unlocking_chats.json");
  // These stages are particular to this scene, and each needs both its cycle and its way in.
  for (const char* stage : {"unlocking", "unlocking in", "loading", "loading in"}) {
    EXPECT_GT(unlocking->markerDuration(stage).value_or(0), 0) << stage;
  }
}

TEST(QuibArtwork, TheApplicationsResourceFolderHoldsTheStoryAndOnlyPlainNamesAreLookedUp) {
  // The first candidate does not exist, so the lookup has to go on to the second. The setting is
  // not put back here; the other tests name the artwork folder themselves.
  setAppResourceCandidatesForProcess({std::filesystem::path("/nonexistent"), std::filesystem::path(QCoreApplication::applicationDirPath().toStdString())});
  const auto file = appStoryLookup()("chat_quib");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->filename(), "chat_quib.json");
  EXPECT_EQ(appStoryLookup()("no_such_scene"), std::nullopt);
  // Names that step out of the folder or contain a path give nothing, while the last line finds
  // the file with a plain folder and name.
  EXPECT_EQ(storyLookupIn(kArtwork / "Story")("../Story/chat_quib"), std::nullopt);
  EXPECT_EQ(resourceFile(kArtwork, "..", "artwork/Story/chat_quib", "json"), std::nullopt);
  EXPECT_TRUE(resourceFile(kArtwork, "Story", "chat_quib", "json").has_value());
}

// The real view over the committed character, drawn offscreen; pictures of some states.
TEST(QuibCharacterView, TheRealCharacterDrawsEachStatesFirstFrame) {
  auto main = std::make_shared<platform::ManualDispatcher>();
  for (QuibState state : {QuibState::ready, QuibState::thinking, QuibState::weather}) {
    Stage stage(120, 120);
    auto* character = new QuibCharacter({realView(), std::make_shared<platform::VirtualClock>(), main, storyLookupIn(kArtwork)});
    // Set before the state, so the character is already still and shows the state's first frame at
    // once, with no clock step or drain.
    character->setReduceMotionOverride(true);
    character->setQuibState(state);
    character->setParent(stage.root);
    character->setParentItem(stage.root);
    character->setPosition(QPointF(24, 36));
    auto& view = static_cast<platform::LottieView&>(character->player().view());
    EXPECT_EQ(view.realtimeFrame(), markerFrames(view, id(state)).start);
    const QImage& image = view.currentImage();
    ASSERT_FALSE(image.isNull());
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    }
    // More than a quarter of the image must be fully opaque, which rules out an empty or merely
    // faint drawing.
    EXPECT_GT(opaque, image.width() * image.height() / 4) << id(state);
    const QImage picture = stage.window.window()->grabWindow();
    // Fractions are used because the grabbed picture may have more pixels than the window has
    // points. In a window of 120 the point is (60, 70), inside the character's frame from (24, 36)
    // to (96, 108); an empty window would be white there.
    EXPECT_NE(picture.pixelColor(picture.width() / 2, picture.height() * 7 / 12), QColor(Qt::white)) << "the character is on screen";
    stage.snapshot(("quib-" + std::string(id(state))).c_str());
    delete character;
    main->drain();
  }
}

TEST(QuibCharacterView, TheRealCharacterPlaysThroughAStateChange) {
  auto main = std::make_shared<platform::ManualDispatcher>();
  auto clock = std::make_shared<platform::VirtualClock>();
  Stage stage;
  // The view shares its clock and dispatcher with the character, so one advance moves both the
  // settle and the animation.
  auto view = std::make_unique<platform::LottieView>(platform::LottieView::Options{clock, main, false});
  platform::LottieView* lottie = view.get();
  QuibCharacter character({std::move(view), clock, main, storyLookupIn(kArtwork)});
  character.setParentItem(stage.root);
  character.setQuibState(QuibState::search);
  clock->advanceBy(150ms);
  main->drain();
  EXPECT_EQ(character.player().phase(), QuibPhase::entering("search"));
  const auto in = markerFrames(*lottie, "search in");
  // Far beyond the end of the entering. The view holds the marker's last frame, and the player
  // moves on to the loop only when the drain delivers the completion, which is why the frame is
  // checked first.
  clock->advanceBy(2s);
  lottie->advance();
  EXPECT_EQ(lottie->realtimeFrame(), in.end);
  main->drain();
  EXPECT_EQ(character.player().phase(), QuibPhase::looping("search"));
  EXPECT_TRUE(lottie->isPlaying());
  character.setParentItem(nullptr);
  main->drain();
}

TEST(QuibSceneView, ItsHeightIsAShareOfItsContainerAndItPlaysItsIntro) {
  auto main = std::make_shared<platform::ManualDispatcher>();
  Stage stage(500, 760);
  auto fake = std::make_unique<FakeAnimationView>(main);
  FakeAnimationView* view = fake.get();
  auto* scene = new QuibScene({std::move(fake), storyLookupIn(kArtwork)});
  scene->setHeightShare(0.5);
  scene->setParent(stage.root);
  scene->setParentItem(stage.root);
  // Half of 760 is 380, above the limit of 330.43 that comes with the greatest width of 380.
  EXPECT_NEAR(scene->height(), 330.43, 0.005);
  EXPECT_DOUBLE_EQ(scene->width(), 380);
  // Setting the share and placing the scene must start the intro once, not once per change.
  EXPECT_EQ(view->plays.size(), 1u);
  EXPECT_EQ(view->plays.front().to, markerFrames(*view, "intro").end);
  // The scene follows its container: half of 400 is 200 high and 230 wide, and the canvas fills it
  // completely.
  stage.root->setHeight(400);
  EXPECT_DOUBLE_EQ(scene->height(), 200);
  EXPECT_DOUBLE_EQ(scene->width(), 230);
  EXPECT_EQ(QRectF(scene->canvas()->position(), scene->canvas()->size()), QRectF(0, 0, 230, 200));
  platform::uitest::click(scene);
  EXPECT_EQ(platform::uitest::findItem(stage.root, "under")->property("clicks").toInt(), 1);

  // The dispatcher has not been drained and the intro is still running, so this checks that the
  // new target is known before anything of it plays. Turning on reduced motion then jumps to that
  // stage's first frame.
  scene->setStage("unlocking");
  EXPECT_EQ(scene->player().target(), "unlocking");
  platform::EnvironmentValues::of(stage.root)->setReduceMotion(true);
  EXPECT_TRUE(scene->player().still());
  EXPECT_EQ(view->frames.back(), markerFrames(*view, "unlocking").start);
  delete scene;
  main->drain();
}

TEST(QuibSceneView, TheFamilyHomeSceneDrawn) {
  auto main = std::make_shared<platform::ManualDispatcher>();
  Stage stage(460, 420);
  auto* scene = new QuibScene({realView(), storyLookupIn(kArtwork)});
  // Set before the scene is placed, so it comes up still, on the first frame of the loop, and
  // never starts the intro.
  platform::EnvironmentValues::of(stage.root)->setReduceMotion(true);
  scene->setParent(stage.root);
  scene->setParentItem(stage.root);
  scene->setHeightShare(1);
  auto& view = static_cast<platform::LottieView&>(scene->player().view());
  EXPECT_EQ(view.realtimeFrame(), markerFrames(view, "loop").start);
  EXPECT_FALSE(view.currentImage().isNull());
  stage.snapshot("quib-scene-family_home");
  delete scene;
  main->drain();
}

}  // namespace
}  // namespace vorla::app::quib_views_test
