/*
 * Checks where the mascot goes and which state it acts out, using a small QML chat screen with the
 * real journey, anchors and overlay state. Time and the main queue are driven by hand: a test
 * changes a property or an environment default, reads the new destination, then advances the clock
 * and drains the queue to let a move finish. The journey reaches the QML through an environment
 * default, so the fixture sets it before loading and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <cstdlib>

#include "app/mascot/chat_quib_activity.hpp"
#include "app/mascot/chat_quib_anchors.hpp"
#include "app/mascot/chat_quib_environment.hpp"
#include "app/mascot/chat_quib_journey.hpp"
#include "app/mascot/chat_quib_overlay_state.hpp"
#include "app/mascot/quib_character.hpp"
#include "platform/core/errors.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::chat_quib_overlay_test {
namespace {

using namespace std::chrono_literals;
using model::QuibAction;

// A stand-in for the chat screen: a list of reply rows with landings, a review card, the dock
// in the action bar and the overlay over all of it.
const QByteArray kHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Mascot

Item {
    id: root
    width: 400; height: 600
    property var rows: []
    property real reviewY: 300
    property bool reviewShown: false
    property bool withDraft: false
    property bool draftShown: false
    property alias overlay: overlay
    property alias list: list

    Rectangle { anchors.fill: parent; color: Environment.colorScheme === Environment.Dark ? "#1c1c1e" : "#ffffff" }

    ListView {
        id: list
        objectName: "list"
        x: 0; y: 0; width: 400; height: 520
        model: root.rows
        delegate: Item {
            width: 400; height: 160
            Rectangle {
                id: reply
                x: 96; y: 10; width: 280; height: 140; radius: 12
                color: Environment.colorScheme === Environment.Dark ? "#2c2c2e" : "#eeeeee"
                ChatQuibLanding { anchors.fill: parent; anchorID: modelData + ":reply"; landingWidth: 280; landingHeight: 140 }
            }
            ChatQuibLanding { x: 12; y: 20; anchorID: modelData + ":live" }
            ChatQuibLanding { x: 12; y: 100; landingWidth: 60; landingHeight: 40; anchorID: modelData + ":writing" }
        }
    }
    Rectangle {
        visible: root.reviewShown
        x: 96; y: root.reviewY; width: 280; height: 80; radius: 12; color: "#ddddff"
        ChatQuibLanding { x: -84; y: 4; anchorID: root.reviewShown ? "review" : "" }
    }
    // As the chat's list tail holds its draft under review: always there, shown only with a draft.
    Loader {
        active: root.withDraft
        sourceComponent: Rectangle {
            visible: root.draftShown
            x: 96; y: 20; width: 280; height: 80
            ChatQuibLanding { x: -84; y: 4; anchorID: "review" }
        }
    }
    ChatQuibDock { objectName: "dock"; x: 330; y: 540; height: 61.2 }
    ChatQuibOverlay { id: overlay; anchors.fill: parent }
}
)";

// The main thread's dispatcher, which refuses work once the application has ended, as Qt's
// does after its application object is gone.
class EndingDispatcher final : public platform::MainDispatcher {
 public:
  explicit EndingDispatcher(std::shared_ptr<platform::ManualDispatcher> main) : main_(std::move(main)) {}
  void dispatch(Task task) override {
    // Throws before forwarding, so a refused task never reaches the manual queue and a later drain
    // can show that nothing was posted.
    if (ended) throw platform::IllegalStateError("The application object is gone");
    main_->dispatch(std::move(task));
  }
  bool isMainThread() const override { return main_->isMainThread(); }
  bool ended = false;

 private:
  std::shared_ptr<platform::ManualDispatcher> main_;
};

// Holds one loaded screen for each test. The journey, root and state pointers do not own what they
// point to: root belongs to the view, and the journey to root once SetUp has finished. mainThread
// is built from main, so main has to stay declared before it.
struct ChatQuibOverlayHarness : ::testing::Test {
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  std::shared_ptr<EndingDispatcher> mainThread = std::make_shared<EndingDispatcher>(main);
  std::unique_ptr<ChatQuibJourney> owned;
  ChatQuibJourney* journey = nullptr;
  platform::uitest::QmlView view;
  QQuickItem* root = nullptr;
  ChatQuibOverlayState* state = nullptr;

  void SetUp() override {
    // The keys are registered before the first setDefault call that uses one.
    registerChatQuibKeys();
    owned = std::make_unique<ChatQuibJourney>(ChatQuibJourney::Dependencies{clock, mainThread});
    journey = owned.get();
    // The journey is handed to QML as a value, so the engine is told to leave its deletion to C++.
    QQmlEngine::setObjectOwnership(journey, QQmlEngine::CppOwnership);
    // Has to be in place before the text is loaded, so that the dock, landings and overlay find a
    // journey while they are being built.
    platform::EnvironmentValues::setDefault(chatQuibJourneyKey(), QVariant::fromValue(journey));
    clock->advanceBy(10s);
    ASSERT_TRUE(view.loadText(kHarness)) << view.errors().toStdString();
    root = qobject_cast<QQuickItem*>(view.root());
    // Goes with the scene, while its engine still exists, as the chat screen's own would.
    journey->setParent(root);
    // From here root deletes the journey; keeping it in owned as well would delete it twice. Until
    // this line owned still has it, so a failed load above does not leak it.
    owned.release();
    // The overlay state is looked up as a child object of the overlay item, which the harness
    // exposes through an alias on root.
    state = root->property("overlay").value<QQuickItem*>()->findChild<ChatQuibOverlayState*>();
    ASSERT_NE(state, nullptr);
  }
  void TearDown() override {
    // The defaults are not tied to this fixture's scene, so they are cleared here; otherwise the
    // next test would start with a pointer to this test's journey or with its activity.
    platform::EnvironmentValues::setDefault(chatQuibJourneyKey(), QVariant());
    platform::EnvironmentValues::setDefault(chatQuibActivityKey(), QVariant());
  }
  void rows(QStringList ids) {
    root->setProperty("rows", ids);
    // Lets the main loop turn so that the list can build its rows, and with them the landings the
    // tests ask for by id.
    platform::uitest::nextMainTurns();
  }
  void respond(std::optional<ChatQuibActivity> activity) {
    // The activity is set before responding, so that the overlay does not begin to respond with an
    // earlier one.
    platform::EnvironmentValues::setDefault(chatQuibActivityKey(), activityValue(activity));
    root->property("overlay").value<QQuickItem*>()->setProperty("responding", true);
  }
  // Does nothing unless the environment variable names a folder. A name such as "quib-at-dock"
  // then gives "quib-at-dock-light.png" and "quib-at-dock-dark.png".
  void snapshot(const char* name) {
    // For people, light and dark: pictures when asked for (under Xvfb: QT_QPA_PLATFORM=xcb xvfb-run -a ...).
    if (const char* folder = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
      auto* environment = platform::EnvironmentValues::of(root);
      for (auto [scheme, suffix] : {std::pair{platform::ColorScheme::Light, "light"}, {platform::ColorScheme::Dark, "dark"}}) {
        environment->setColorScheme(scheme);
        platform::uitest::saveWindowPng(view.window(), QString::fromUtf8(folder) + "/" + name + "-" + suffix + ".png");
      }
      // Removes the override from root, so the rest of the test does not run on in the dark
      // scheme.
      environment->resetColorScheme();
    }
  }
};

// Only the message and the action matter to these tests. The message is matched with a row's id,
// so "m" with PREPARING leads to the landing "m:live" and with WRITING to "m:writing".
ChatQuibActivity activity(const char* message, QuibAction action) {
  return ChatQuibActivity{message, "a", action, "Working", std::nullopt, false};
}

// Follows one whole move: resting at the dock, a hop that is planned but still waiting, and the
// arrival at the row. The destination and the character's state change as soon as the response
// begins, before the hop has run.
TEST_F(ChatQuibOverlayHarness, AtRestOnTheDockThenAtTheLiveRowActingOutTheActivity) {
  ASSERT_TRUE(state->live().has_value());
  EXPECT_EQ(state->live()->id, QStringLiteral("conversation-rest"));
  EXPECT_DOUBLE_EQ(state->live()->placement.scale, 0.85);
  EXPECT_EQ(state->characterState(), QStringLiteral("ready"));
  EXPECT_EQ(state->mascotOpacity(), 1);
  // At rest it takes the screen's resting state.
  state->setRest(QStringLiteral("trouble"));
  EXPECT_EQ(state->characterState(), QStringLiteral("trouble"));
  state->setRest(QStringLiteral("ready"));
  snapshot("quib-at-dock");

  rows({"m"});
  respond(activity("m", QuibAction::PREPARING));
  ASSERT_TRUE(state->live().has_value());
  EXPECT_EQ(state->live()->id, QStringLiteral("m:live"));
  EXPECT_DOUBLE_EQ(state->live()->placement.scale, 1.0);
  EXPECT_EQ(state->characterState(), QStringLiteral("thinking"));
  // Leaving the rest while responding waits 0.18 s, already animating.
  ASSERT_TRUE(journey->hop().has_value());
  EXPECT_NEAR(journey->hop()->start - journey->now(), 0.18, 1e-9);
  EXPECT_TRUE(state->animating());
  // One second outlasts both the 0.18 s wait and the hop. The timer's work goes through the main
  // dispatcher, so it takes effect at the drain and not while the clock advances.
  clock->advanceBy(1s);
  main->drain();
  EXPECT_FALSE(journey->hop().has_value());
  state->tick();
  // The first row starts at the top of the list and its live landing lies 20 below that, so the
  // expected position is 20 + 36 = 56.
  EXPECT_DOUBLE_EQ(state->mascotY(), 20 + 36);
  snapshot("quib-at-live-row");
}

TEST_F(ChatQuibOverlayHarness, AMoveDueAfterTheApplicationHasEndedIsDropped) {
  rows({"m"});
  respond(activity("m", QuibAction::PREPARING));
  ASSERT_TRUE(journey->hop().has_value());
  // A quit within the move's delay: the timer fires after the main loop is gone.
  mainThread->ended = true;
  // The dispatcher throws inside the timer's callback; the exception must not escape through the
  // clock. The empty drain below confirms that no task got into the queue.
  EXPECT_NO_THROW(clock->advanceBy(1s));
  EXPECT_EQ(main->drain(), 0u);
}

TEST_F(ChatQuibOverlayHarness, WritingSitsSmallerAgainstTheReplyTop) {
  rows({"m"});
  respond(activity("m", QuibAction::WRITING));
  ASSERT_TRUE(state->live().has_value());
  EXPECT_EQ(state->live()->id, QStringLiteral("m:writing"));
  EXPECT_DOUBLE_EQ(state->live()->placement.scale, 0.85);
  // The reply's rectangle lies 10 below the top of the first row, and that row starts at the top
  // of the screen, so its top edge is at 10.
  EXPECT_EQ(state->live()->reference, std::optional<double>(10));
  EXPECT_EQ(state->characterState(), QStringLiteral("writing"));
}

// Covers both sides of the pin. At 560 the 80-high card would reach 640 on a screen 600 high, so
// the place is held at 600 - 38.6 = 561.4; at 200 the card ends at 280 and the mascot can sit
// beside it.
TEST_F(ChatQuibOverlayHarness, ReviewIsPinnedAboveTheBottomAndHopsWhenThePinClears) {
  root->setProperty("reviewY", 560);
  root->setProperty("reviewShown", true);
  ASSERT_TRUE(state->live().has_value());
  EXPECT_EQ(state->live()->id, QStringLiteral("review"));
  EXPECT_TRUE(state->live()->pinned);
  EXPECT_DOUBLE_EQ(state->live()->placement.y, 600 - 38.6);
  EXPECT_EQ(state->characterState(), QStringLiteral("review"));
  // The review anchor keeps its own state whatever the rest.
  state->setRest(QStringLiteral("attentive"));
  EXPECT_EQ(state->characterState(), QStringLiteral("review"));
  // The first move has to be over before the card moves; otherwise the hop found at the end could
  // be the one that brought the mascot here.
  clock->advanceBy(2s);
  main->drain();
  ASSERT_FALSE(journey->hop().has_value());

  // The id stays "review" throughout, so this shows that losing the pin is enough to start a hop,
  // without a change of anchor.
  root->setProperty("reviewY", 200);
  ASSERT_TRUE(state->live().has_value());
  EXPECT_FALSE(state->live()->pinned);
  EXPECT_TRUE(journey->hop().has_value());
}

TEST_F(ChatQuibOverlayHarness, AHiddenPlaceIsNoDestination) {
  // An empty chat's tail: the draft's place is there but hidden; the mascot rests on the dock.
  root->setProperty("withDraft", true);
  // Gives the loader time to build the draft's landing, so that the check below concerns a hidden
  // landing and not one that does not exist yet.
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(journey->anchors()->contains(QStringLiteral("review")));
  ASSERT_TRUE(state->live().has_value());
  EXPECT_EQ(state->live()->id, QStringLiteral("conversation-rest"));
  // No main turns are run after this change: the new destination has to be there as soon as the
  // item is visible.
  root->setProperty("draftShown", true);
  ASSERT_TRUE(state->live().has_value());
  EXPECT_EQ(state->live()->id, QStringLiteral("review"));
  // The dock hidden too: nowhere to go, nothing drawn.
  root->setProperty("draftShown", false);
  // With the draft hidden again the dock is the last place left, so hiding it takes away the only
  // destination.
  platform::uitest::findItem(root, QStringLiteral("dock"))->setVisible(false);
  EXPECT_FALSE(state->live().has_value());
  EXPECT_EQ(state->mascotOpacity(), 0);
}

TEST_F(ChatQuibOverlayHarness, ADestinationAfterAResetSnaps) {
  rows({"m"});
  // The reset comes before there is a response, so the next destination is the first of the new
  // epoch. It becomes the resting place at once, where a hop would otherwise have been planned.
  journey->reset();
  respond(activity("m", QuibAction::SEARCH));
  ASSERT_TRUE(state->live().has_value());
  EXPECT_EQ(state->live()->epoch, 1);
  EXPECT_FALSE(journey->hop().has_value());
  // Compares the whole destination and not just its id, so the placement and epoch must agree too.
  EXPECT_EQ(journey->resting(), state->live());
  EXPECT_EQ(state->characterState(), QStringLiteral("search"));
}

// Counts greetings by mouse and by keyboard, then takes the journey away and clicks once more. The
// count staying at 2 shows that the dock tolerates having no journey and no longer reaches the old
// one.
TEST_F(ChatQuibOverlayHarness, TheDockGreetsOnlyWithAJourney) {
  auto* dock = platform::uitest::findItem(root, QStringLiteral("dock"));
  ASSERT_NE(dock, nullptr);
  platform::uitest::click(dock);
  EXPECT_EQ(journey->greetingCount(), 1);
  // A button the keyboard reaches by Tab (not by a click), which Space presses.
  EXPECT_FALSE(dock->hasActiveFocus());
  EXPECT_TRUE(dock->activeFocusOnTab());
  // The key is sent to the window, which passes it to the item with active focus, so the dock must
  // have focus before Space is pressed.
  dock->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(dock->window(), Qt::Key_Space);
  EXPECT_EQ(journey->greetingCount(), 2);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(dock)->role(), QAccessible::Button);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(dock)->text(QAccessible::Name), "Say hello to Quib");

  platform::EnvironmentValues::setDefault(chatQuibJourneyKey(), QVariant());
  platform::uitest::click(dock);
  EXPECT_EQ(journey->greetingCount(), 2);
}

TEST_F(ChatQuibOverlayHarness, ALaterAnchorOfAnIdWinsAndAZeroRectangleIsNoDestination) {
  auto* first = new QQuickItem(root);
  first->setPosition(QPointF(10, 10));
  first->setSize(QSizeF(40, 40));
  // Both items use the same id on purpose. The two are far apart, so the placement tells which one
  // is in use.
  journey->anchors()->registerAnchor(QStringLiteral("review"), first);
  auto* later = new QQuickItem(root);
  later->setPosition(QPointF(100, 200));
  later->setSize(QSizeF(40, 40));
  journey->anchors()->registerAnchor(QStringLiteral("review"), later);
  ASSERT_TRUE(state->live().has_value());
  // The later item's centre is 100 + 40 / 2 = 120; the first one's would be 10 + 40 / 2 = 30.
  EXPECT_DOUBLE_EQ(state->live()->placement.x, 120);
  // The earlier item leaving does not remove the later one.
  journey->anchors()->unregisterAnchor(QStringLiteral("review"), first);
  EXPECT_TRUE(journey->anchors()->contains(QStringLiteral("review")));

  // The item stays registered and visible, so it is its empty size alone that rules it out as a
  // destination.
  later->setPosition(QPointF(0, 0));
  later->setSize(QSizeF(0, 0));
  EXPECT_FALSE(state->live().has_value());
  // The mascot stays where it rested.
  EXPECT_EQ(state->shownID(), QStringLiteral("review"));
  // Both items are children of root, which would delete them with the scene; deleting them here
  // takes them out of root first, so neither is deleted twice.
  delete later;
  delete first;
}

}  // namespace
}  // namespace vorla::app::chat_quib_overlay_test
