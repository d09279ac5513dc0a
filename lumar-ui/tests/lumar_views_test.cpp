/*
 * Loads small QML scenes into a test window and checks how the kit's views lay out, colour and
 * react. Each test finds items by objectName, then measures them in a container's coordinates,
 * reads pixels from a grabbed frame, or clicks them and reads a counter kept on the scene's root.
 * Theme and colour scheme reach the views through the Environment, set in the scene, from C++, or
 * by following a fake desktop. That last route alters a default outside the view, so its test sets
 * the default again at the end.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <functional>

#include "lumar-ui/lumar_theme.hpp"
#include "platform/qt/quick/desktop_environment.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/fake_desktop_settings.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace lumar::ui::lumar_views_test {
namespace {

using platform::uitest::findItem;

// The offset of `item`'s top-left corner inside `container`.
QPointF offsetIn(QQuickItem* item, QQuickItem* container) { return item->mapToItem(container, QPointF(0, 0)); }

// Every visible item below `root` (itself included) for which `match` holds.
int countItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& match) {
  // isVisible also reflects the parents, so nothing under a hidden item could count and the whole
  // branch is skipped. A null root counts as zero.
  if (root == nullptr || !root->isVisible()) return 0;
  int count = match(root) ? 1 : 0;
  for (QQuickItem* child : root->childItems()) count += countItems(child, match);
  return count;
}

// Grabbing renders the current state, so a change made just before the call is seen. The scene
// position is used directly as an image pixel, which holds at a device pixel ratio of 1.
QColor pixelAt(QQuickWindow* window, QQuickItem* item, QPointF local) {
  const QImage image = window->grabWindow();
  const QPointF scene = item->mapToScene(local);
  return image.pixelColor(scene.toPoint());
}

// The inner column overrides the theme for its own children, while the sibling card stays under
// the outer one. Both themes are required properties, so the scene loads only when the test
// supplies them.
constexpr char kNestedThemes[] = R"(
import QtQuick
import PlatformUI
import LumarUI
Column {
  width: 400
  required property lumarTheme outerTheme
  required property lumarTheme innerTheme
  Environment.theme: outerTheme
  Column {
    objectName: "innerArea"
    width: parent.width
    Environment.theme: innerTheme
    LumarCard { objectName: "innerCard"; Text { objectName: "innerText"; text: "inner"; textFormat: Text.PlainText } }
  }
  LumarCard { objectName: "siblingCard"; Text { objectName: "siblingText"; text: "sibling"; textFormat: Text.PlainText } }
}
)";

TEST(LumarViews, ACardPadsByTheNearestThemeAndFollowsWhenMoved) {
  const LumarTheme outer = LumarTheme::defaultTheme();
  LumarTheme inner = outer;
  inner.layout.page = 32;
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kNestedThemes, {{"outerTheme", QVariant::fromValue(outer)}, {"innerTheme", QVariant::fromValue(inner)}}))
      << view.errors().toStdString();
  QObject* root = view.root();
  QQuickItem* innerCard = findItem(root, "innerCard");
  QQuickItem* siblingCard = findItem(root, "siblingCard");
  ASSERT_TRUE(innerCard && siblingCard);
  // The padding is layout.page of the nearest theme: 32 in the inner area, and the default 16 for
  // the sibling.
  EXPECT_EQ(offsetIn(findItem(root, "innerText"), innerCard), QPointF(32, 32));
  EXPECT_EQ(offsetIn(findItem(root, "siblingText"), siblingCard), QPointF(16, 16));
  // The card spans the width offered, its content at the leading edge.
  EXPECT_EQ(siblingCard->width(), 400);
  // The height is the text plus 16 of padding above and 16 below.
  EXPECT_EQ(siblingCard->height(), findItem(root, "siblingText")->height() + 32);

  // setParentItem changes the visual parent and leaves the QObject owner alone, so the theme has
  // to be looked up again along the item tree. The moves go both ways, 16 to 32 and 32 to 16, to
  // show that neither value sticks.
  siblingCard->setParentItem(findItem(root, "innerArea"));
  EXPECT_EQ(offsetIn(findItem(root, "siblingText"), siblingCard), QPointF(32, 32));
  innerCard->setParentItem(qobject_cast<QQuickItem*>(root));
  EXPECT_EQ(offsetIn(findItem(root, "innerText"), innerCard), QPointF(16, 16));
  // The installed theme was copied, never changed.
  EXPECT_EQ(outer.layout.page, 16);
}

TEST(LumarViews, UnderTheDarkSchemeACardFillsTheDarkSurface) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import LumarUI
Column {
  width: 300; padding: 20
  Environment.colorScheme: Environment.Dark
  LumarCard { objectName: "card"; width: 260; Item { width: 100; height: 60 } }
})")) << view.errors().toStdString();
  QQuickItem* card = findItem(view.root(), "card");
  ASSERT_NE(card, nullptr);
  // The Item inside draws nothing, so the centre pixel is the card's own fill: 0x2C2C2E is 44, 44,
  // 46, the dark palette's surface.
  EXPECT_EQ(pixelAt(view.window(), card, QPointF(card->width() / 2, card->height() / 2)), QColor(0x2C2C2E));
  // The shadow colour is translucent and a pixel would show it blended, so the property is read
  // instead.
  EXPECT_EQ(findItem(view.root(), "cardShadow")->property("color").value<QColor>(), LumarPalette::dark().shadow);

  // Replaces the scheme set in the scene on the same root; the loaded card must repaint without a
  // reload.
  platform::EnvironmentValues::of(view.root())->setColorScheme(platform::ColorScheme::Light);
  EXPECT_EQ(pixelAt(view.window(), card, QPointF(card->width() / 2, card->height() / 2)), QColor(Qt::white));
  // Below the card its shadow shows: darker than the window's white behind it.
  const QColor belowCard = pixelAt(view.window(), card, QPointF(card->width() / 2, card->height() + 2));
  // The exact shade depends on how the shadow fades, so anything below pure white passes.
  EXPECT_LT(belowCard.lightness(), 255);
}

TEST(LumarViews, TheDesktopTurningDarkRedrawsKitViewsDark) {
  // The settings are declared first because the appearance keeps a pointer to them, and locals are
  // destroyed in reverse order.
  platform::uitest::FakeDesktopSettings portal;
  platform::DesktopAppearance appearance(&portal);
  platform::followDesktopAppearance(appearance);
  platform::uitest::QmlView view;
  // No colour scheme is set in this scene, so the views take the default that follows the desktop.
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import LumarUI
Column {
  width: 300; padding: 20
  LumarCard { objectName: "card"; width: 260; Item { width: 100; height: 60 } }
  LumarErrorView { objectName: "error"; width: 260; height: 200; message: "Offline"; actionTitle: "Retry" }
})")) << view.errors().toStdString();
  QQuickItem* card = findItem(view.root(), "card");
  QQuickItem* message = findItem(view.root(), "errorMessage");
  ASSERT_TRUE(card && message);
  const QPointF middle(card->width() / 2, card->height() / 2);
  EXPECT_EQ(pixelAt(view.window(), card, middle), QColor(Qt::white));
  EXPECT_EQ(message->property("color").value<QColor>(), LumarPalette::light().text);
  // Preference 1 means dark and 2 means light. The view is not reloaded between changes, so both
  // the painted card and the message's bound colour have to follow.
  portal.setColorSchemePreference(1);
  EXPECT_EQ(pixelAt(view.window(), card, middle), QColor(0x2C2C2E));
  EXPECT_EQ(message->property("color").value<QColor>(), LumarPalette::dark().text);
  portal.setColorSchemePreference(2);
  EXPECT_EQ(pixelAt(view.window(), card, middle), QColor(Qt::white));
  // The default is not tied to this view, so it is set to light explicitly for tests that run
  // later in the same process.
  platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme, static_cast<int>(platform::ColorScheme::Light));
}

// The buttons add different amounts, so the total tells which one fired: a press that got through
// the disabled button would add 100, not 1.
constexpr char kIconButtons[] = R"(
import QtQuick
import LumarUI
Row {
  property int presses: 0
  LumarIconButton { objectName: "close"; icon: "ic_x"; title: "Close the sign-in flow"; onAction: parent.presses += 1 }
  LumarIconButton { objectName: "disabled"; icon: "ic_x"; title: "Close"; isDisabled: true; onAction: parent.presses += 100 }
}
)";

TEST(LumarViews, TheIconButtonDrawsOnlyItsIconInAtLeastTheControlSize) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kIconButtons)) << view.errors().toStdString();
  QObject* root = view.root();
  QQuickItem* close = findItem(root, "close");
  ASSERT_NE(close, nullptr);
  // 44 is the layout's controlMinHeight and a lower bound, while the icon inside keeps its exact
  // size of 20.
  EXPECT_GE(close->width(), 44);
  EXPECT_GE(close->height(), 44);
  QQuickItem* icon = findItem(close, "iconImage");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->size(), QSizeF(20, 20));
  // Matches the prefixed name alone, leaving the rest of the URL free to vary.
  EXPECT_EQ(icon->property("source").toUrl().toString().contains("lumar_ic_x"), true);
  // Centred in the button.
  EXPECT_EQ(icon->mapToItem(close, QPointF(10, 10)), QPointF(close->width() / 2, close->height() / 2));
  // The title is the accessible name and is drawn nowhere.
  QQuickItem* button = findItem(close, "iconButton");
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), "Close the sign-in flow");
  // An item without a text property yields an empty string and is not counted. A visible label
  // repeating the title would raise the count to 2.
  EXPECT_EQ(countItems(close, [](QQuickItem* item) { return item->property("text").toString().contains("Close"); }), 1)
      << "only the button itself carries the title";

  platform::uitest::click(close);
  EXPECT_EQ(root->property("presses").toInt(), 1);
  platform::uitest::click(findItem(root, "disabled"));
  EXPECT_EQ(root->property("presses").toInt(), 1);
}

TEST(LumarViews, TheErrorViewCentresItsMessageAndItsButtonActsOnce) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import LumarUI
Item {
  width: 600; height: 500
  property int actions: 0
  LumarErrorView { objectName: "error"; message: "Something <b>went</b> wrong"; actionTitle: "Try again"; onAction: parent.actions += 1 }
})")) << view.errors().toStdString();
  QObject* root = view.root();
  QQuickItem* error = findItem(root, "error");
  QQuickItem* message = findItem(root, "errorMessage");
  QQuickItem* action = findItem(root, "errorAction");
  ASSERT_TRUE(error && message && action);
  // The scene gives the view no size, so it must fill its 600 by 500 parent by itself.
  EXPECT_EQ(error->size(), QSizeF(600, 500));
  EXPECT_EQ(message->property("text").toString(), "Something <b>went</b> wrong");
  const QPointF messageTop = message->mapToItem(error, QPointF(0, 0));
  const QPointF actionTop = action->mapToItem(error, QPointF(0, 0));
  EXPECT_DOUBLE_EQ(actionTop.y() - (messageTop.y() + message->height()), 16);
  // Message, gap and button are centred as one block. With a message 20 high and a button 44 high,
  // the block is 20 + 16 + 44 = 80, so it starts at 210 and its middle is 210 + 40 = 250, half of
  // 500. The tolerance of 1 allows for pixel rounding.
  const double stackHeight = actionTop.y() + action->height() - messageTop.y();
  EXPECT_NEAR(messageTop.y() + stackHeight / 2, 250, 1);
  EXPECT_NEAR(messageTop.x() + message->width() / 2, 300, 1);
  EXPECT_GE(action->height(), 44);

  platform::uitest::click(action);
  // The click lands on the inner button, and the view must pass it on as exactly one action.
  EXPECT_EQ(root->property("actions").toInt(), 1);
}

TEST(LumarViews, TheLoadingViewCaption) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import LumarUI
Row {
  width: 600; height: 300
  LumarLoadingView { objectName: "default"; width: 300; height: 300 }
  LumarLoadingView { objectName: "empty"; width: 300; height: 300; label: "" }
})")) << view.errors().toStdString();
  QObject* root = view.root();
  // Both loading views contain items with the same object names, so the search has to start inside
  // the wanted view.
  QQuickItem* withDefault = findItem(findItem(root, "default"), "loadingLabel");
  ASSERT_NE(withDefault, nullptr);
  EXPECT_TRUE(withDefault->isVisible());
  EXPECT_EQ(withDefault->property("text").toString(), "Loading");
  QQuickItem* empty = findItem(root, "empty");
  // An empty label is different from an omitted one: omitting it gives "Loading", while an empty
  // string must leave no visible text at all.
  EXPECT_EQ(countItems(empty, [](QQuickItem* item) { return !item->property("text").toString().isEmpty(); }), 0);
  // The spinner sits in the middle of the space given.
  QQuickItem* spinner = findItem(findItem(root, "empty"), "loadingSpinner");
  ASSERT_NE(spinner, nullptr);
  // Mapped into the view's own coordinates, so the expected centre is half its width of 300,
  // although the view itself starts at x = 300 in the row.
  EXPECT_NEAR(spinner->mapToItem(empty, QPointF(spinner->width() / 2, spinner->height() / 2)).x(), 150, 1);
}

}  // namespace
}  // namespace lumar::ui::lumar_views_test
