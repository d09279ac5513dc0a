/*
 * Loads the ChatToolMentions list into a small QML scene and checks what it draws, what it tells
 * accessibility and which callbacks it makes. ListScene feeds the scene through properties of its
 * root, and the list's select and hover callbacks append to calls, which the tests read back in
 * order. The list sits in a Loader that stays inactive until shown is set, so a test can rest the
 * pointer first and have the list appear under it. Changes that depend on frames are followed by
 * settle.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QMouseEvent>
#include <QQuickWindow>

#include "app/composer/tests/text_input_fixtures.hpp"
#include "app/composer/tool_mentions.hpp"
#include "platform/qt/to_qml.hpp"

namespace vorla::app::chat_tool_mentions_ui_test {
namespace {

using namespace vorla::app::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::uitest::findItem;

// The list appears (`shown`) below a pointer that may already rest there; calls are recorded.
constexpr const char* kListScene = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer
Rectangle {
  id: scene
  width: 360; height: 200; color: "white"
  Environment.theme: AppTheme.theme
  property var calls: []
  property bool shown: false
  property bool withHover: true
  property var suggestions: []
  property var highlighted: null
  Loader {
    objectName: "loader"
    width: 340
    active: scene.shown
    sourceComponent: ChatToolMentions {
      objectName: "list"
      width: 340
      suggestions: scene.suggestions
      highlightedID: scene.highlighted
      selectAction: (id) => { scene.calls = scene.calls.concat(["select:" + id]) }
      hoverAction: scene.withHover ? ((id) => { scene.calls = scene.calls.concat(["hover:" + id]) }) : null
    }
  }
})";

// Loads the scene with mail before weather, the order the rows must keep. The list itself doesn't
// exist until a test sets shown, so row has nothing to find before that.
struct ListScene {
  explicit ListScene(bool withHover = true) {
    EXPECT_TRUE(view.loadText(kListScene, {{"withHover", withHover}})) << view.errors().toStdString();
    view.root()->setProperty("suggestions",
                             QVariantList{platform::toQml(mailCapability()), platform::toQml(weatherCapability())});
  }
  QQuickItem* row(const char* id) { return findItem(view.root(), QString("toolMention_") + id); }
  QStringList calls() { return view.root()->property("calls").toStringList(); }
  // Sends the move to the window with no button held, so that Qt Quick finds the item under the
  // point itself, then lets frames pass before calls is read.
  void moveTo(QPointF scenePoint) {
    QMouseEvent move(QEvent::MouseMove, scenePoint, scenePoint, view.window()->mapToGlobal(scenePoint), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.window(), &move);
    settle();
  }
  void settle() {
    // Hover follows the scene's frames: let a few pass.
    for (int i = 0; i < 3; ++i) {
      view.window()->requestUpdate();
      QCoreApplication::processEvents();
      platform::uitest::nextMainTurns();
    }
  }

  platform::uitest::QmlView view;
};

// A missing interface gives a marker instead of an empty string, so a failure tells it apart from
// an item without a name.
QString accessibleName(QQuickItem* item) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  return accessible != nullptr ? accessible->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

TEST(ChatToolMentions, RowsShowTheSuggestionsInOrderWithTheHighlight) {
  ListScene scene;
  scene.view.root()->setProperty("highlighted", "weather");
  scene.view.root()->setProperty("shown", true);
  scene.settle();
  QQuickItem* mail = scene.row("connector:mail");
  QQuickItem* weather = scene.row("weather");
  ASSERT_TRUE(mail && weather);
  // Compares where the rows are drawn, not the order in which they were created.
  EXPECT_LT(mail->mapToScene({0, 0}).y(), weather->mapToScene({0, 0}).y());
  EXPECT_GE(mail->height(), 44);
  EXPECT_EQ(accessibleName(mail), "Use Mail");
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(weather)->state().selected);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(mail)->state().selected);
  // Both rows have the highlight item; what shows or hides it is its colour's alpha.
  EXPECT_NE(findItem(weather, "toolMentionHighlight")->property("color").value<QColor>().alpha(), 0);
  EXPECT_EQ(findItem(mail, "toolMentionHighlight")->property("color").value<QColor>().alpha(), 0);

  // The logo for a connector, the tinted icon for a built-in tool.
  EXPECT_TRUE(findItem(mail, "toolMentionLogo")->isVisible());
  EXPECT_FALSE(findItem(mail, "toolMentionIcon")->isVisible());
  EXPECT_TRUE(findItem(weather, "toolMentionIcon")->isVisible());
  EXPECT_TRUE(findItem(weather, "toolMentionIcon")->property("source").toString().startsWith("image://icon/ic_cloud_sun?color="));
  EXPECT_EQ(findItem(weather, "toolMentionDetail")->property("maximumLineCount").toInt(), 1);

  // A highlight that matches no row highlights none.
  scene.view.root()->setProperty("highlighted", "nothing");
  // The id matches no row, so the weather row must give its highlight up rather than keep the last
  // one that matched.
  EXPECT_EQ(findItem(weather, "toolMentionHighlight")->property("color").value<QColor>().alpha(), 0);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(weather)->state().selected);

  platform::uitest::click(weather);
  ASSERT_FALSE(scene.calls().isEmpty());
  // Only the last call is compared, so a hover recorded on the way to the click doesn't matter.
  EXPECT_EQ(scene.calls().back(), "select:weather");
}

TEST(ChatToolMentions, OnlyRealPointerMovementMovesTheHighlight) {
  ListScene scene;
  scene.moveTo({100, 20});  // the pointer rests where the first row will be
  scene.view.root()->setProperty("shown", true);
  scene.settle();
  // The same point again: an event arrives but the pointer hasn't moved, so the row that appeared
  // under it must not take the highlight from the keyboard's choice.
  scene.moveTo({100, 20});
  EXPECT_THAT(scene.calls(), IsEmpty());

  // One pixel is enough to count as movement, and it reports the row that was under the pointer
  // all along.
  scene.moveTo({101, 20});
  EXPECT_THAT(scene.calls(), ElementsAre("hover:connector:mail"));
  // Ten below the second row's top, taken from the laid-out row so that the test doesn't depend on
  // a fixed row height.
  const double second = scene.row("weather")->mapToScene({0, 0}).y() + 10;
  scene.moveTo({101, second});
  EXPECT_THAT(scene.calls(), ElementsAre("hover:connector:mail", "hover:weather"));
}

TEST(ChatToolMentions, WithoutAHoverActionMovementDoesNothing) {
  // hoverAction is null in this scene; the second move is real movement, which with an action
  // would be reported.
  ListScene scene(false);
  scene.view.root()->setProperty("shown", true);
  scene.settle();
  scene.moveTo({100, 20});
  scene.moveTo({120, 22});
  EXPECT_THAT(scene.calls(), IsEmpty());
}

TEST(ChatToolMentions, AnEmptyListDrawsNothing) {
  ListScene scene;
  scene.view.root()->setProperty("suggestions", QVariantList{});
  scene.view.root()->setProperty("shown", true);
  scene.settle();
  // No height either, so an empty list takes up no room in a layout around it.
  EXPECT_EQ(findItem(scene.view.root(), "list")->implicitHeight(), 0);
}

TEST(ToolMentions, UseLabelPutsTheNameInOnce) {
  EXPECT_EQ(ToolMentions::useLabel("Mail"), "Use Mail");
  // A name that itself holds placeholder marks must come out untouched; a second round of
  // substitution would alter it.
  EXPECT_EQ(ToolMentions::useLabel("%@ and %1"), "Use %@ and %1");
}

}  // namespace
}  // namespace vorla::app::chat_tool_mentions_ui_test
