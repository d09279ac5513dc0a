// The design kit's views on screen (offscreen): the theme installed at a root, the buttons,
// the flow layout, the disclosure row, the state views, the progress ring and the toggle row.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/designkit/design_colors.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/quick/template_icon_provider.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/temporary_folder.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::design_kit_views_test {
namespace {

using platform::ColorScheme;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// The text size is stored in the user's settings: these tests keep theirs in a folder of their own.
const bool kPrivateSettings = platform::uitest::useTemporaryFolderFor("VORLA_CONFIG_HOME", "vorla-designkit-tests");

// Pixels on the primary screen rather than points, so the sizes below hold at any logical density.
double drawnSize(const QFont& font) { return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0; }

// An item without an accessible interface yields a marker text, so the comparison fails with a
// readable message instead of a null access.
QString accessibleText(QQuickItem* item, QAccessible::Text which) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  return accessible != nullptr ? accessible->text(which) : QStringLiteral("<no interface>");
}

// A property that is missing or holds no colour gives an invalid QColor, which equals none of the
// expected colours.
QColor colorOf(QObject* object, const char* property = "color") { return object->property(property).value<QColor>(); }

// A QML body under a root that installs the application theme and takes its scheme from `scheme`.
QByteArray themed(const char* body) {
  // The body is placed inside the root item, so it can declare properties on the root as well as
  // children, and its handlers can count into root.actions and root.otherActions for the test to
  // read.
  return QByteArray(R"(
import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
Item {
  id: root
  width: 600; height: 800
  property int scheme: Environment.Light
  property int actions: 0
  property int otherActions: 0
  Environment.theme: AppTheme.theme
  Environment.colorScheme: root.scheme
)") + body + "\n}\n";
}

// The text scale is shared by the whole process, so it is reset both before and after each test; a
// scale left behind would change the sizes the next test measures. The view belongs to the fixture
// object, and each test gets a new one.
class DesignKitViews : public ::testing::Test {
 protected:
  void SetUp() override { MacTextSize::shared().setScale(1.0); }
  void TearDown() override { MacTextSize::shared().setScale(1.0); }

  QQuickItem* load(const char* body) {
    // A QML error is recorded with its text, and null is returned so that the ASSERT_NE around the
    // call ends the test before an item is looked up.
    if (!view.loadText(themed(body))) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
  QQuickItem* item(const char* name) { return findItem(view.root(), name); }
  int actions() const { return view.root()->property("actions").toInt(); }
  // The scheme crosses into QML as a plain number, so the C++ enumerators and those of Environment
  // must have the same values.
  void setScheme(ColorScheme scheme) { view.root()->setProperty("scheme", static_cast<int>(scheme)); }

  QmlView view;
};

// Clicks `item` at `local`.
void clickAt(QQuickItem* item, QPointF local) {
  // The position is rounded to whole scene coordinates, so fractions in `local` do not survive.
  QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, item->mapToScene(local).toPoint());
}

TEST_F(DesignKitViews, TheTextSizeRedrawsAnInstalledKitButtonAtOnce) {
  ASSERT_NE(load(R"(LumarSecondaryButton { objectName: "kit"; title: "Add"; icon: "ic_x" })"), nullptr);
  // The items are looked up once, before the scale changes: the same instances must follow it,
  // without the view being loaded again. At 1.3 the icon goes from 20 to 26 and the text from 17
  // to 22.1.
  QQuickItem* icon = item("secondaryIcon");
  QQuickItem* title = item("secondaryTitle");
  EXPECT_EQ(icon->width(), 20);
  EXPECT_NEAR(drawnSize(title->property("font").value<QFont>()), 17, 1e-9);
  EXPECT_EQ(title->property("font").value<QFont>().family(), "Figtree");
  MacTextSize::shared().setScale(1.3);
  EXPECT_DOUBLE_EQ(icon->width(), 26);
  EXPECT_NEAR(drawnSize(title->property("font").value<QFont>()), 22.1, 1e-9);
}

TEST_F(DesignKitViews, TheIconProviderServesTheApplicationsImagesThenTheKits) {
  ASSERT_NE(load(""), nullptr);
  // The engine hands out image providers by their base class, so the cast also checks that the one
  // registered under "icon" is of the expected kind.
  auto* provider = dynamic_cast<platform::TemplateIconProvider*>(view.engine().imageProvider("icon"));
  ASSERT_NE(provider, nullptr);
  const auto chevron = provider->fileOf("ic_chevron_right");
  ASSERT_TRUE(chevron.has_value());
  EXPECT_TRUE(chevron->endsWith("Resources/icons/ic_chevron_right.svg")) << chevron->toStdString();
  // The prefixed name is not found among the application's images but in the kit's own bundle, so
  // one provider serves both sets.
  const auto kitIcon = provider->fileOf("lumar_ic_x");
  ASSERT_TRUE(kitIcon.has_value());
  EXPECT_TRUE(kitIcon->contains("LumarNative_LumarUI.bundle")) << kitIcon->toStdString();
  QSize size;
  // Finding the file is not enough; it must also render at the requested size.
  EXPECT_FALSE(provider->requestImage("ic_chevron_right", &size, QSize(16, 16)).isNull());
}

TEST_F(DesignKitViews, AProminentButtonFillsOrCapsItsColumnAndStaysLowerThanTheKits) {
  ASSERT_NE(load(R"(
  Column {
    width: 600
    ProminentButton { objectName: "full"; title: "Continue" }
    ProminentButton { objectName: "capped"; title: "Continue"; capsWidth: true }
    LumarProminentButton { objectName: "sibling"; title: "Continue" }
  })"), nullptr);
  // Both wrappers contain a button with the same object name, so each is searched within its own
  // wrapper.
  QQuickItem* full = findItem(item("full"), "prominentKitButton");
  QQuickItem* capped = findItem(item("capped"), "prominentKitButton");
  EXPECT_EQ(full->width(), 600);
  EXPECT_EQ(capped->width(), 320);
  // The cap leaves 600 - 320 = 280 free, and the button is centred in it: 140 on each side.
  EXPECT_EQ(capped->x(), 140);
  // 26 is only the least height, and the label may need more. What matters is that the button
  // stays below the kit's 44, which the sibling under the same theme still has: the lower height
  // must not leak out of the wrapper.
  EXPECT_GE(capped->height(), 26);
  EXPECT_LT(capped->height(), 44);
  EXPECT_EQ(item("sibling")->height(), 44);
}

TEST_F(DesignKitViews, OnlyTheDefaultProminentButtonRunsOnReturn) {
  ASSERT_NE(load(R"(
  Column {
    width: 600
    ProminentButton { title: "Continue"; isDefault: true; onAction: root.actions += 1 }
    ProminentButton { title: "Other"; onAction: root.otherActions += 1 }
  })"), nullptr);
  // Key presses are meant for the active window, so the view has to be active before they are
  // sent.
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_EQ(actions(), 1);
  EXPECT_EQ(view.root()->property("otherActions").toInt(), 0);
  // Enter on the keypad is a different key with its own modifier and has to run the action as
  // well. Return with Shift must not, so the count stays at 2.
  QTest::keyClick(view.window(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(actions(), 2);
  QTest::keyClick(view.window(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(actions(), 2);
}

TEST_F(DesignKitViews, MultiLineTextKeepsItsReturnAndADisabledDefaultButtonIgnoresIt) {
  ASSERT_NE(load(R"(
  property alias disabled: button.isDisabled
  Column {
    width: 600
    TextEdit { objectName: "editor"; width: 200; height: 40; textFormat: TextEdit.PlainText }
    ProminentButton { id: button; title: "Continue"; isDefault: true; onAction: root.actions += 1 }
  })"), nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  // While the editor has the focus, Return is a line break for it and must not reach the default
  // button.
  item("editor")->forceActiveFocus();
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_EQ(actions(), 0);
  // The editor gives up the focus first; otherwise it would take the key again, and the check
  // would say nothing about the disabled button.
  item("editor")->setFocus(false);
  view.root()->setProperty("disabled", true);
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_EQ(actions(), 0);
}

TEST_F(DesignKitViews, ATintedSecondaryButtonTakesTheTintInBothSchemes) {
  ASSERT_NE(load(R"(SecondaryButton { objectName: "tinted"; title: "Share"; tint: "#F472B6" }
  LumarSecondaryButton { objectName: "sibling"; y: 60; title: "Plain" })"), nullptr);
  const QColor tint("#F472B6");
  for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
    setScheme(scheme);
    QQuickItem* button = item("tinted");
    EXPECT_EQ(colorOf(findItem(button, "secondaryTitle")), tint);
    // `border` is a grouped property, an object of its own, so the colour is read in two steps.
    EXPECT_EQ(findItem(button, "secondaryOutline")->property("border").value<QObject*>()->property("color").value<QColor>(), tint);
    const QColor fill = colorOf(findItem(button, "secondaryFill"));
    // rgb() leaves out the alpha, so the hue is compared exactly and the opacity of 0.1
    // separately, with room for rounding.
    EXPECT_EQ(fill.rgb(), tint.rgb());
    EXPECT_NEAR(fill.alphaF(), 0.1, 0.01);
    // The sibling keeps the theme's accent.
    EXPECT_EQ(colorOf(findItem(item("sibling"), "secondaryTitle")), DesignColors::named(scheme).actionText);
  }
  EXPECT_GE(item("tinted")->height(), 34);
  EXPECT_EQ(item("sibling")->height(), 44);
}

TEST_F(DesignKitViews, ACompactSecondaryButtonIsSmallWithoutGapOrVerticalPadding) {
  ASSERT_NE(load(R"(SecondaryButton { objectName: "compact"; title: "Filter"; isCompact: true; leadingIcon: "ic_plus" })"), nullptr);
  // The sizes follow the scale, the text 12 then 15.6 and the icon 16 then 20.8, while the side
  // padding stays at 12 and the vertical padding at 0. The least height of 34 keeps the button
  // from collapsing without padding.
  for (double scale : {1.0, 1.3}) {
    MacTextSize::shared().setScale(scale);
    QQuickItem* button = item("compact");
    QQuickItem* icon = findItem(button, "secondaryIcon");
    QQuickItem* title = findItem(button, "secondaryTitle");
    EXPECT_NEAR(drawnSize(title->property("font").value<QFont>()), 12 * scale, 1e-9);
    EXPECT_DOUBLE_EQ(icon->width(), 16 * scale);
    // Polled, because the positions may settle only after the change of scale. The icon's right
    // edge has to meet the title's left edge.
    EXPECT_TRUE(waitUntil([&] { return std::abs(icon->x() + icon->width() - title->x()) < 1e-9; })) << "no gap";
    QQuickItem* control = findItem(button, "secondaryButton");
    EXPECT_EQ(control->property("leftPadding").toDouble(), 12);
    EXPECT_EQ(control->property("topPadding").toDouble(), 0);
    EXPECT_GE(button->height(), 34);
  }
}

// The aliases put the button's properties on the root, where the tests set them through
// view.root(); the handler counts its runs in root.actions.
constexpr char kCircular[] = R"(
  property alias looksDisabled: button.looksDisabled
  property alias isDisabled: button.isDisabled
  property alias size: button.size
  CircularButton { id: button; objectName: "circular"; icon: "ic_arrow_up"; color: "#087F72"; onAction: root.actions += 1 }
)";

TEST_F(DesignKitViews, ACircularButtonTakesClicksInItsCircleOnly) {
  ASSERT_NE(load(kCircular), nullptr);
  QQuickItem* button = item("circular");
  // The button takes 44 although its disc is drawn at 36: the clickable circle is larger than the
  // visible one.
  EXPECT_EQ(button->width(), 44);
  EXPECT_EQ(item("circularDisc")->width(), 36);
  EXPECT_EQ(item("circularIcon")->width(), 20);
  // Both corners lie about 28.3 from the centre, outside the radius of 22, so neither click may
  // run the action.
  clickAt(button, QPointF(2, 2));
  clickAt(button, QPointF(42, 42));
  EXPECT_EQ(actions(), 0);
  clickAt(button, QPointF(22, 22));
  // This point is 21 from the centre, beyond the disc's radius of 18 but inside the clickable
  // circle, so it counts as the second click.
  clickAt(button, QPointF(22, 1));
  EXPECT_EQ(actions(), 2);
  // With no label given, the icon's name is what a reader is told.
  EXPECT_EQ(accessibleText(item("circularButton"), QAccessible::Name), "ic_arrow_up");

  MacTextSize::shared().setScale(1.3);
  // 36 * 1.3 would be 46.8; the disc stops at 44, the button's own width, while the icon goes on
  // growing.
  EXPECT_EQ(item("circularDisc")->width(), 44);
  EXPECT_DOUBLE_EQ(item("circularIcon")->width(), 26);
  // Size 1 is the large button. Its disc keeps 56 even at a scale of 1.6, where the icon reaches
  // 24 * 1.6 = 38.4.
  view.root()->setProperty("size", 1);
  MacTextSize::shared().setScale(1.6);
  EXPECT_EQ(item("circularDisc")->width(), 56);
  EXPECT_EQ(button->width(), 56);
  EXPECT_NEAR(item("circularIcon")->width(), 38.4, 1e-9);
}

TEST_F(DesignKitViews, LooksDisabledDimsAndRunsWhileIsDisabledNeverRuns) {
  ASSERT_NE(load(kCircular), nullptr);
  QQuickItem* button = item("circular");
  // The two properties look alike, both with a fill at 0.6, but only one blocks the action. The
  // first click therefore counts and the second leaves the count at 1. Each is set with the other
  // off, so neither can hide the other's effect.
  view.root()->setProperty("looksDisabled", true);
  EXPECT_NEAR(button->property("fill").value<QColor>().alphaF(), 0.6, 0.01);
  click(button);
  EXPECT_EQ(actions(), 1);
  view.root()->setProperty("looksDisabled", false);
  view.root()->setProperty("isDisabled", true);
  EXPECT_NEAR(button->property("fill").value<QColor>().alphaF(), 0.6, 0.01);
  click(button);
  EXPECT_EQ(actions(), 1);
}

TEST_F(DesignKitViews, AnInactiveWindowShowsTheTintFlatUnderPlainGlass) {
  ASSERT_NE(load(kCircular), nullptr);
  // The glass depends on whether its window is active, so the view is made active first to get a
  // known starting state.
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  EXPECT_TRUE(item("glassTint")->isVisible());
  EXPECT_FALSE(item("glassFlatTint")->isVisible());
  // Activating a second window is what makes the first inactive. It is local and stays open until
  // the end of the test, so the view does not become active again before the checks.
  QQuickWindow other;
  other.resize(80, 80);
  other.show();
  ASSERT_TRUE(platform::uitest::activate(&other));
  // The change of the active window arrives through events, so it is waited for before the layers
  // are read.
  ASSERT_TRUE(waitUntil([&] { return !view.window()->isActive(); }));
  EXPECT_FALSE(item("glassTint")->isVisible());
  EXPECT_TRUE(item("glassFlatTint")->isVisible());
  EXPECT_EQ(colorOf(item("glassFlatTint")), QColor("#087F72"));
}

TEST_F(DesignKitViews, AFlowLayoutWrapsItsChildren) {
  ASSERT_NE(load(R"(
  FlowLayout { objectName: "empty" }
  FlowLayout { objectName: "oneRow"; spacing: 8
    Rectangle { width: 40; height: 20 } Rectangle { width: 40; height: 20 } Rectangle { width: 40; height: 20 } }
  FlowLayout { objectName: "wrapped"; width: 135; y: 100; spacing: 8; verticalSpacing: 6; verticalAlignment: Qt.AlignBottom
    Rectangle { width: 40; height: 20 } Rectangle { width: 40; height: 10 } Rectangle { objectName: "third"; width: 40; height: 30 } }
  )"), nullptr);
  // The sizes may be set after loading, so they are polled. Without a width, the first flow is one
  // row of 3 * 40 + 2 * 8 = 136. At 135 the third child wraps, and the height is 20 + 6 + 30 = 56.
  ASSERT_TRUE(waitUntil([&] { return item("oneRow")->width() == 136 && item("wrapped")->height() == 56; }));
  EXPECT_EQ(item("empty")->width(), 0);
  EXPECT_EQ(item("empty")->height(), 0);
  EXPECT_EQ(item("oneRow")->height(), 20);
  // The second row starts below the first, at 20 + 6 = 26.
  EXPECT_EQ(item("third")->position(), QPointF(0, 26));
  QQuickItem* wrapped = item("wrapped");
  // The first row is 20 high and this child 10, so bottom alignment puts it at y 10, and x is 40 +
  // 8 = 48.
  EXPECT_EQ(wrapped->childItems()[1]->position(), QPointF(48, 10)) << "bottom-aligned in its row";
}

TEST_F(DesignKitViews, TheOverhangingShapeReachesSevenAboveAndBelowAThirtyPointItem) {
  ASSERT_NE(load(R"(
  Item { id: shaped; objectName: "shaped"; width: 100; height: 30
    property OverhangingTouchShape even: OverhangingTouchShape { target: shaped }
    property OverhangingTouchShape below: OverhangingTouchShape { target: shaped; belowOnly: true } })"), nullptr);
  QObject* even = item("shaped")->property("even").value<QObject*>();
  QObject* below = item("shaped")->property("below").value<QObject*>();
  const auto contains = [](QObject* shape, double y) {
    bool inside = false;
    // Called by name through the meta-object, as Qt Quick does with an object used as a
    // containment mask, so the method has to stay invokable with a QPointF.
    QMetaObject::invokeMethod(shape, "contains", Q_RETURN_ARG(bool, inside), Q_ARG(QPointF, QPointF(50, y)));
    return inside;
  };
  // An item of 30 is extended to 44 by 7 at each end, so the shape runs from -7 to 37. The top
  // edge belongs to it and the bottom edge does not.
  EXPECT_TRUE(contains(even, -7));
  EXPECT_FALSE(contains(even, -7.5));
  EXPECT_TRUE(contains(even, 36.5));
  EXPECT_FALSE(contains(even, 37));
  // With belowOnly the whole 14 go underneath: the shape runs from 0 up to, but not including, 44.
  EXPECT_FALSE(contains(below, -1));
  EXPECT_TRUE(contains(below, 43.5));
  EXPECT_FALSE(contains(below, 44));
}

TEST_F(DesignKitViews, ADisclosureRowBuildsItsContentOnlyWhenExpanded) {
  ASSERT_NE(load(R"(
  property int built: 0
  Column {
    y: 50
    width: 400
    // Apart by more than the headers' overhang, which would take each other's clicks.
    spacing: 30
    DisclosureRow { objectName: "row"; title: "Details"
      content: Component { Rectangle { objectName: "details"; width: 100; height: 50; Component.onCompleted: root.built += 1 } } }
    DisclosureRow { objectName: "silent"; title: "Quiet"; accessibilityLabel: "" }
  })"), nullptr);
  QQuickItem* header = findItem(item("row"), "disclosureHeader");
  // The content counts its own completion, so a zero here shows that it was never created, not
  // merely that it is hidden.
  EXPECT_EQ(view.root()->property("built").toInt(), 0);
  EXPECT_EQ(item("details"), nullptr);
  // The state is told as the description and the title as the name, so opening the row changes
  // only the former.
  EXPECT_EQ(accessibleText(header, QAccessible::Description), "Collapsed");
  EXPECT_EQ(accessibleText(header, QAccessible::Name), "Details");
  click(header);
  EXPECT_EQ(view.root()->property("built").toInt(), 1);
  EXPECT_NE(item("details"), nullptr);
  EXPECT_EQ(accessibleText(header, QAccessible::Description), "Expanded");
  QQuickItem* chevron = findItem(item("row"), "disclosureChevron");
  // The rotation is polled, since it need not reach 90 within the click itself.
  EXPECT_TRUE(waitUntil([&] { return chevron->rotation() == 90; }));
  // A click just above the drawn header still counts while the header is under 44 high.
  ASSERT_LT(header->height(), 40);
  clickAt(header, QPointF(20, -1));
  // The row was open, so the click above the header has to close it.
  EXPECT_FALSE(item("row")->property("isExpanded").toBool());
  // A label given as empty text stays empty; it is not replaced by the title "Quiet".
  EXPECT_EQ(item("silent")->property("spokenLabel").toString(), "");
}

TEST_F(DesignKitViews, ADestructiveKitFormTextButtonIsInTheErrorColour) {
  ASSERT_NE(load(R"(
  TextButton { objectName: "delete"; title: "Delete"; isDestructive: true }
  TextButton { objectName: "plain"; y: 50; title: "Keep" })"), nullptr);
  // Both buttons are checked in each scheme, since the error colour and the accent have separate
  // light and dark values.
  for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
    setScheme(scheme);
    EXPECT_EQ(colorOf(findItem(item("delete"), "textButtonLabel")), DesignColors::asset("errorColor").in(scheme));
    EXPECT_EQ(colorOf(findItem(item("plain"), "textButtonLabel")), DesignColors::asset("accent").in(scheme));
  }
  EXPECT_EQ(findItem(item("delete"), "kitTextButton")->height(), 34);
}

// A hint its caller gives a text button (as its Accessible.description) is the shown button's, in
// either form, beside the button's name: a reader heard it on a nameless filler around the button
// (the text button's own item), and the button with no hint.
TEST_F(DesignKitViews, ATextButtonsHintIsTheShownButtonsAndNothingAroundItIsHeard) {
  // Set up before the view is loaded, so that it is already in place while the items are created.
  platform::uitest::ScreenReader reader;
  ASSERT_NE(load(R"(
  TextButton { objectName: "kit"; title: "Report a problem"; Accessible.description: "Opens an email" }
  TextButton { objectName: "inline"; y: 50; title: "Try Again"; isInline: true; Accessible.description: "Retries" })"),
            nullptr);
  // Each row names the text button, the inner button that its form shows, the one that it hides,
  // and the name and hint expected on the shown one.
  const struct {
    const char* name;
    const char* shown;
    const char* hidden;
    QString title;
    QString hint;
  } rows[] = {
      {"kit", "textButton", "inlineTextButton", "Report a problem", "Opens an email"},
      {"inline", "inlineTextButton", "textButton", "Try Again", "Retries"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QQuickItem* button = findItem(item(row.name), row.shown);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), row.title);
    EXPECT_EQ(face->text(QAccessible::Description), row.hint);
    // What holds the button in a reader's tree lies outside the text button.
    QAccessibleInterface* holder = face->parent();
    ASSERT_NE(holder, nullptr);
    // Walks from the holder's item up to the top of the item tree; meeting the text button on the
    // way would mean that a reader finds the button inside it. A holder that is not an item, such
    // as the window, gives null and ends the walk at once.
    for (auto* at = qobject_cast<QQuickItem*>(holder->object()); at != nullptr; at = at->parentItem()) {
      EXPECT_NE(at, item(row.name)) << "the button lies in " << holder->object()->metaObject()->className() << " \""
                                    << holder->text(QAccessible::Name).toStdString() << "\" of the text button";
    }
    // The other form's button exists as an item, so it is found by name, but it must not be
    // visible.
    EXPECT_FALSE(findItem(item(row.name), row.hidden)->isVisible());
  }
}

TEST_F(DesignKitViews, TheErrorRefreshViewShowsItsExtraButtonsOnlyWhenComplete) {
  ASSERT_NE(load(R"(
  ErrorRefreshView { objectName: "all"; width: 300; height: 500; message: "Could not load"; tryAgainTitle: "Try again"
    secondaryActionTitle: "Use another way"; secondaryAction: () => root.otherActions += 1; logoutAction: () => root.actions += 1 }
  ErrorRefreshView { objectName: "titleOnly"; x: 300; width: 300; height: 500; message: "m"; tryAgainTitle: "t"; secondaryActionTitle: "Other" }
  ErrorRefreshView { objectName: "actionOnly"; y: 500; width: 300; height: 300; message: "m"; tryAgainTitle: "t"; secondaryAction: () => {} }
  )"), nullptr);
  // The first view has everything. The second has a title without an action and the third an
  // action without a title, and neither may show the secondary button, which would have no effect
  // or no text.
  QQuickItem* all = item("all");
  QQuickItem* error = findItem(all, "errorRefreshError");
  QQuickItem* secondary = findItem(all, "errorRefreshSecondary");
  QQuickItem* logout = findItem(all, "errorRefreshLogout");
  ASSERT_TRUE(secondary->isVisible());
  ASSERT_TRUE(logout->isVisible());
  // The order from top to bottom is the error, the secondary action, then logging out.
  EXPECT_LT(error->y(), secondary->y());
  EXPECT_LT(secondary->y(), logout->y());
  EXPECT_EQ(accessibleText(findItem(logout, "textButton"), QAccessible::Name), "Log out");
  click(secondary);
  click(logout);
  // Each button adds to its own counter, so a swapped pair of actions would be noticed at the type
  // of count, not hidden in a sum.
  EXPECT_EQ(view.root()->property("otherActions").toInt(), 1);
  EXPECT_EQ(actions(), 1);
  EXPECT_FALSE(findItem(item("titleOnly"), "errorRefreshSecondary")->isVisible());
  EXPECT_FALSE(findItem(item("titleOnly"), "errorRefreshLogout")->isVisible());
  EXPECT_FALSE(findItem(item("actionOnly"), "errorRefreshSecondary")->isVisible());
}

TEST_F(DesignKitViews, TheProgressRingClampsAndWithoutAFractionSpins) {
  ASSERT_NE(load(R"(
  property var fraction: -0.2
  Column { width: 200
    CircularProgressView { objectName: "ring"; fraction: root.fraction }
    CircularProgressView { objectName: "compact"; isCompact: true; fraction: 0.25 } })"), nullptr);
  QQuickItem* ring = item("ring");
  // The fraction of -0.2 is clamped to 0, and a ring at zero is still a ring: only a missing
  // fraction turns it into a spinner.
  EXPECT_EQ(ring->property("clamped").toDouble(), 0);
  EXPECT_TRUE(findItem(ring, "progressRing")->isVisible());
  EXPECT_FALSE(findItem(ring, "progressSpinner")->isVisible());
  EXPECT_GE(ring->height(), 44);
  EXPECT_EQ(ring->width(), 200);
  view.root()->setProperty("fraction", 1.5);
  EXPECT_EQ(ring->property("clamped").toDouble(), 1);
  // The property is a `var`, so it can take null where a number stood before, and the view has to
  // change over while it is on screen.
  view.root()->setProperty("fraction", QVariant::fromValue(nullptr));
  EXPECT_FALSE(findItem(ring, "progressRing")->isVisible());
  EXPECT_TRUE(findItem(ring, "progressSpinner")->isVisible());
  // The compact form gives up the least height of 44 that the ordinary ring keeps.
  EXPECT_LT(item("compact")->height(), 44);
}

TEST_F(DesignKitViews, AStatusHeaderIsOneAccessibleElementWithItsDetailFourLower) {
  ASSERT_NE(load(R"(
  StatusHeader { objectName: "status"; width: 400; iconName: "ic_check"; title: "Done"; message: "All set"; detail: "Saved" })"), nullptr);
  QQuickItem* texts = item("statusTexts");
  // The three texts are told as one name, joined by commas, so a reader does not stop at each.
  EXPECT_EQ(accessibleText(texts, QAccessible::Name), "Done, All set, Saved");
  QQuickItem* message = item("statusMessage");
  QQuickItem* detail = item("statusDetail");
  // The extra distance lies in the detail's own top padding, inside the item, so `y` alone would
  // show only the spacing of 4. Measured from the message's bottom to the detail's text, it is 4 +
  // 4 = 8.
  const double gap = detail->y() + detail->property("topPadding").toDouble() - (message->y() + message->height());
  EXPECT_DOUBLE_EQ(gap, 8) << "the spacing of 4 and 4 more";
  EXPECT_FALSE(item("statusSpinner")->isVisible());
  EXPECT_EQ(item("heroIconBox")->width(), 64);
}

TEST_F(DesignKitViews, AToggleRowFlipsFromItsTextAndSpeaksItsWholeTitle) {
  ASSERT_NE(load(R"(
  property var last: null
  property alias disabled: toggle.isDisabled
  VorlaToggle { id: toggle; objectName: "toggle"; width: 400; title: "Title"; titleSuffixPrefix: "Prefix"; titleSuffix: "Suffix"
    subtitle: "Subtitle"; onToggled: isOn => root.last = isOn })"), nullptr);
  QQuickItem* text = item("toggleTextButton");
  // The click lands on the title, not on the switch; the row starts off, so the handler receives
  // true.
  clickAt(item("toggleRowTitle"), QPointF(5, 5));
  EXPECT_EQ(view.root()->property("last"), QVariant(true));
  // The switch carries the whole spoken title, with the prefix before the suffix, though the row
  // draws these as separate texts.
  EXPECT_EQ(accessibleText(item("toggleSwitch"), QAccessible::Name), "Title Prefix Suffix");
  // The text part takes clicks but no focus, so it adds no second stop beside the switch.
  EXPECT_EQ(text->property("focusPolicy").toInt(), static_cast<int>(Qt::NoFocus));
  EXPECT_FALSE(findItem(item("toggleKitSwitch"), "toggleTitle")->isVisible()) << "the switch's labels are hidden";
  // The suffix sits after the title, raised by 4.
  QQuickItem* title = item("toggleRowTitle");
  QQuickItem* suffix = item("toggleRowSuffix");
  EXPECT_GT(suffix->x(), title->x() + title->width());
  // Baselines are compared, not tops, because the two texts may differ in font size; each is its
  // item's y plus its baseline offset.
  EXPECT_DOUBLE_EQ(suffix->y() + suffix->baselineOffset(), title->y() + title->baselineOffset() - 4);

  // The earlier result is cleared first, so anything found afterwards could only come from the
  // click on the disabled row.
  view.root()->setProperty("last", QVariant());
  view.root()->setProperty("disabled", true);
  clickAt(item("toggleRowTitle"), QPointF(5, 5));
  // Still undefined or null means that onToggled did not run.
  EXPECT_FALSE(view.root()->property("last").isValid() && !view.root()->property("last").isNull());
  EXPECT_DOUBLE_EQ(text->opacity(), 0.6);
}

}  // namespace
}  // namespace vorla::app::design_kit_views_test
