/*
 * Loads small QML scenes, drives them with clicks, key presses and property writes from C++, and
 * compares positions, colours, focus and accessible text with fixed expectations. The early tests
 * call the navigation and geometry functions directly, and the later ones look for the same rules
 * in the drawn items, such as 608 and 640 wide content on a 1000 wide page. State such as the
 * scroll flag, the error or the colour scheme sits on the scene's root object, so a test writes a
 * root property and the bindings carry it down. Items are found by object name, so renaming one in
 * QML breaks the lookups here. Tests that send keys or watch a screen reader must first settle the
 * window and the focus, because what is recorded depends on them.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "lumar-ui/lumar_flow_navigation.hpp"
#include "lumar-ui/lumar_hero_layout.hpp"
#include "lumar-ui/lumar_kit.hpp"
#include "lumar-ui/lumar_theme.hpp"
#include "lumar-ui/tests/kit_test_support.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace lumar::ui::lumar_flows_test {
namespace {

using kittest::accessibleText;
using platform::uitest::click;
using platform::uitest::findItem;

// Maps the item's top left corner through the parents between the two, so scrolling and nested
// placement are included. Comparing plain x and y would only give the place within the direct
// parent.
QPointF offsetIn(QQuickItem* item, QQuickItem* container) { return item->mapToItem(container, QPointF(0, 0)); }

// What a sheet or a navigation stack installs as the environment's "dismiss".
class Presenter : public QObject {
  Q_OBJECT
 public:
  // Invokable so that it can be called by name through the meta-object, which is all that is known
  // of a presenter stored as a plain QObject pointer.
  Q_INVOKABLE void dismiss() { ++dismissals; }
  int dismissals = 0;
};

// Covers the three navigation cases without a scene. A modal root ties both the disabled control
// and the blocked swipe to isEnabled. A pushed step hides the system back button and never blocks
// dismissal, even when disabled. An inherited one has no header and changes neither rule.
TEST(LumarFlowNavigation, TheHeaderAndTheDismissalRulesOfEachCase) {
  int ran = 0;
  // Captures the counter by reference, so copies of the action held in different navigation values
  // all count into the same variable.
  const LumarFlowAction action = [&] { ++ran; };
  const auto root = [&](bool isEnabled) {
    return LumarFlowNavigation{LumarModalRoot{.title = "Sign in", .closeTitle = "Close", .isEnabled = isEnabled, .action = action}};
  };
  for (bool isEnabled : {false, true}) {
    const auto header = flowHeader(root(isEnabled), "Back");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->title, "Sign in");
    EXPECT_EQ(header->icon, "ic_x");
    EXPECT_EQ(header->actionTitle, "Close");
    EXPECT_EQ(header->isDisabled, !isEnabled);
    EXPECT_EQ(interactiveDismissDisabled(root(isEnabled)), !isEnabled);
    EXPECT_FALSE(hidesNavigationBackButton(root(isEnabled)));
  }
  // The header only carries the action and does not run it: building headers in the loop above
  // leaves the counter at 0, and this one call brings it to 1.
  flowHeader(root(true), "Back")->action.value()();
  EXPECT_EQ(ran, 1);

  const LumarFlowNavigation bare = LumarPushed{.isEnabled = false};
  // A caller's fallback in another language shows that the back title comes from the argument when
  // the step has none. With a backTitle of its own, as in the "Email" case below, the fallback is
  // ignored.
  const auto header = flowHeader(bare, "Zurück");
  EXPECT_FALSE(header->title);
  EXPECT_EQ(header->icon, "ic_chevron_left");
  EXPECT_EQ(header->actionTitle, "Zurück");
  EXPECT_TRUE(header->isDisabled);
  // An empty action is kept as empty in the header, which leaves it to the view to decide what a
  // press does. The scaffold test shows it falling back to the environment's dismiss.
  EXPECT_FALSE(header->action);
  EXPECT_FALSE(interactiveDismissDisabled(bare));
  EXPECT_TRUE(hidesNavigationBackButton(bare));
  EXPECT_EQ(flowHeader(LumarPushed{.title = "Code", .backTitle = "Email"}, "Back")->actionTitle, "Email");

  EXPECT_FALSE(flowHeader(LumarInherited{}, "Back"));
  EXPECT_FALSE(interactiveDismissDisabled(LumarInherited{}));
  EXPECT_FALSE(hidesNavigationBackButton(LumarInherited{}));
}

// The arrangements differ in when the 640 limit applies. Scrolling limits the column first and
// then takes 32 for the margins, so 1000 gives 640 and then 608. Pinned takes the margins first,
// so 968 is cut to 640. Below the limit they agree: 400 gives 368 in both.
TEST(LumarHeroGeometry, TheTwoArrangementsMeasureDifferently) {
  const LumarLayout layout{};
  EXPECT_DOUBLE_EQ(heroScrollingContentWidth(layout, 1000), 608);
  EXPECT_DOUBLE_EQ(heroScrollingColumnWidth(layout, 1000), 640);
  EXPECT_DOUBLE_EQ(heroPinnedContentWidth(layout, 1000), 640);
  EXPECT_DOUBLE_EQ(heroPinnedActionsWidth(layout, 1000), 640);
  EXPECT_DOUBLE_EQ(heroScrollingContentWidth(layout, 400), 368);
  EXPECT_DOUBLE_EQ(heroPinnedContentWidth(layout, 400), 368);
  // Narrower than its margins, the width would be 20 - 32 = -12, so it is held at 0. The minimum
  // height follows the same rule with 56 for the two vertical margins: 40 gives 0 and 500 gives
  // 444.
  EXPECT_DOUBLE_EQ(heroPinnedContentWidth(layout, 20), 0);
  EXPECT_DOUBLE_EQ(heroScrollingContentWidth(layout, 20), 0);
  EXPECT_DOUBLE_EQ(heroPinnedMinimumHeight(layout, 40), 0);
  EXPECT_DOUBLE_EQ(heroPinnedMinimumHeight(layout, 500), 444);
}

// The title is centred on the whole row, not on the space left beside the control. An empty 44 by
// 44 item opposite the control makes both sides equal, so in a 400 wide row the middle of the
// title lands on 200.
TEST(LumarFlowViews, TheHeaderPlacesItsControlCentresItsTitleAndBalancesTheRow) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import LumarUI
Column {
  width: 400
  property int actions: 0
  LumarFlowHeader { objectName: "titled"; title: "Sign in"; icon: "ic_x"; actionTitle: "Close"; onAction: parent.actions++ }
  LumarFlowHeader { objectName: "untitled"; icon: "ic_chevron_left"; actionTitle: "Back"; isDisabled: true; onAction: parent.actions++ }
}
)")) << view.errors().toStdString();
  QQuickItem* titled = findItem(view.root(), "titled");
  QQuickItem* control = findItem(titled, "headerControl");
  EXPECT_EQ(offsetIn(control, titled), QPointF(16, 16));
  EXPECT_GE(control->width(), 44);
  QQuickItem* title = findItem(titled, "headerTitle");
  EXPECT_TRUE(title->isVisible());
  EXPECT_DOUBLE_EQ(offsetIn(title, titled).x() + title->width() / 2, 200);
  QQuickItem* balance = findItem(titled, "headerBalance");
  // The mirror image of the control at (16, 16): the right margin and the item's own width leave
  // its left edge at 400 - 16 - 44 = 340.
  EXPECT_EQ(offsetIn(balance, titled), QPointF(400 - 16 - 44, 16));
  EXPECT_EQ(balance->size(), QSizeF(44, 44));
  EXPECT_TRUE(balance->childItems().isEmpty());
  // The balancing item has to be a bare item without children, so that it takes up room but adds
  // nothing to draw, press or read out.
  EXPECT_STREQ(balance->metaObject()->className(), "QQuickItem");
  EXPECT_EQ(accessibleText(findItem(title, "navigationTitleText"), QAccessible::Name), "");
  click(findItem(control, "iconButton"));
  EXPECT_EQ(view.root()->property("actions").toInt(), 1);

  QQuickItem* untitled = findItem(view.root(), "untitled");
  EXPECT_FALSE(findItem(untitled, "headerTitle")->isVisible());
  QQuickItem* disabled = findItem(untitled, "iconButton");
  // Both headers raise the same counter, so a press that got through the disabled one would turn
  // the 1 into 2.
  click(disabled);
  EXPECT_EQ(view.root()->property("actions").toInt(), 1);
  EXPECT_EQ(accessibleText(disabled, QAccessible::Name), "Back");
}

// One sheet holds four scaffolds, and the state that tests change (enabledStep, closes, scheme)
// lives on the sheet. The navigation value of the root step reads enabledStep inside its binding,
// so a change makes a new value. The second step is moved down to y 150 so that its back button
// does not lie over the root's close button.
constexpr char kScaffolds[] = R"(
import QtQuick
import PlatformUI
import LumarUI
Item {
  id: sheet
  width: 400; height: 300
  property bool enabledStep: false
  property int closes: 0
  property int scheme: Environment.Light
  Environment.colorScheme: sheet.scheme
  LumarModalFlowScaffold {
    objectName: "root"
    width: 400; height: 150
    navigation: LumarFlow.modalRoot("Sign in", "Close", sheet.enabledStep, () => sheet.closes++)
    Rectangle { objectName: "rootContent"; anchors.fill: parent; color: "transparent" }
  }
  LumarModalFlowScaffold {
    objectName: "pushed"
    y: 150; width: 400; height: 150
    navigation: LumarFlow.pushed(null, null, true, null)
  }
  LumarModalFlowScaffold {
    objectName: "pushedDisabled"
    navigation: LumarFlow.pushed("Code", "Email", false, null)
  }
  LumarModalFlowScaffold {
    objectName: "inherited"
    width: 400; height: 150
    Rectangle { objectName: "inheritedContent"; anchors.fill: parent; color: "transparent" }
  }
}
)";

// Goes through the scaffolds in turn, then switches the scheme last, because the earlier colour
// expectation is for the light palette.
TEST(LumarFlowViews, TheScaffoldDrawsTheChromeOfEachNavigation) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kScaffolds)) << view.errors().toStdString();
  QObject* sheet = view.root();
  QQuickItem* root = findItem(sheet, "root");
  QQuickItem* close = findItem(root, "iconButton");
  EXPECT_EQ(findItem(root, "headerControl")->property("icon").toString(), "ic_x");
  EXPECT_FALSE(close->isEnabled());
  EXPECT_TRUE(root->property("interactiveDismissDisabled").toBool());
  EXPECT_FALSE(root->property("hidesNavigationBackButton").toBool());
  click(close);
  EXPECT_EQ(sheet->property("closes").toInt(), 0);
  // The close button found earlier is used again after this change, so the header must update its
  // button in place. If a new navigation value rebuilt the header, the pointer would refer to an
  // item that is gone.
  sheet->setProperty("enabledStep", true);
  EXPECT_TRUE(close->isEnabled());
  EXPECT_FALSE(root->property("interactiveDismissDisabled").toBool());
  click(close);
  EXPECT_EQ(sheet->property("closes").toInt(), 1);
  EXPECT_EQ(accessibleText(close, QAccessible::Name), "Close");
  EXPECT_EQ(findItem(root, "navigationTitleText")->property("text").toString(), "Sign in");
  // The content lies under the header; the background spans the whole step.
  EXPECT_DOUBLE_EQ(offsetIn(findItem(root, "rootContent"), root).y(), findItem(root, "scaffoldHeader")->height());
  EXPECT_EQ(findItem(root, "scaffoldBackground")->size(), root->size());
  EXPECT_EQ(findItem(root, "scaffoldBackground")->property("color").value<QColor>(), LumarPalette::light().background);

  // A pushed step without title, back title or action: "Back", dismissing what presents it,
  // read when pressed.
  QQuickItem* pushed = findItem(sheet, "pushed");
  QQuickItem* back = findItem(pushed, "iconButton");
  EXPECT_EQ(findItem(pushed, "headerControl")->property("icon").toString(), "ic_chevron_left");
  EXPECT_EQ(accessibleText(back, QAccessible::Name), "Back");
  EXPECT_FALSE(findItem(pushed, "headerTitle")->isVisible());
  EXPECT_TRUE(pushed->property("hidesNavigationBackButton").toBool());
  EXPECT_FALSE(pushed->property("interactiveDismissDisabled").toBool());
  Presenter first;
  Presenter second;
  auto* sheetValues = platform::EnvironmentValues::of(sheet);
  // The value is replaced before the press. Only the second presenter may be told, which shows
  // that the button looks up dismiss at the moment of the click and does not keep the one it saw
  // first.
  sheetValues->set(dismissEnvironmentKey(), QVariant::fromValue<QObject*>(&first));
  sheetValues->set(dismissEnvironmentKey(), QVariant::fromValue<QObject*>(&second));
  click(back);
  EXPECT_EQ(first.dismissals, 0);
  EXPECT_EQ(second.dismissals, 1);
  // Leaves the environment without a pointer to either presenter, both of which are destroyed
  // before the view when the test ends.
  sheetValues->remove(dismissEnvironmentKey());
  click(back);  // nothing presents it: nothing happens
  EXPECT_EQ(second.dismissals, 1);

  QQuickItem* pushedDisabled = findItem(sheet, "pushedDisabled");
  EXPECT_FALSE(findItem(pushedDisabled, "iconButton")->isEnabled());
  EXPECT_EQ(accessibleText(findItem(pushedDisabled, "iconButton"), QAccessible::Name), "Email");
  // Unlike the root step, a disabled pushed step turns off its button but still lets the sheet be
  // dismissed interactively.
  EXPECT_FALSE(pushedDisabled->property("interactiveDismissDisabled").toBool());

  QQuickItem* inherited = findItem(sheet, "inherited");
  // The header is not merely hidden here but absent, while the background exists and is invisible.
  // That is why one is compared with null and the other by visibility, and why the content can
  // start at (0, 0) and fill the step.
  EXPECT_EQ(findItem(inherited, "scaffoldHeader"), nullptr);
  EXPECT_FALSE(findItem(inherited, "scaffoldBackground")->isVisible());
  EXPECT_EQ(offsetIn(findItem(inherited, "inheritedContent"), inherited), QPointF(0, 0));
  EXPECT_EQ(findItem(inherited, "inheritedContent")->size(), inherited->size());
  EXPECT_FALSE(inherited->property("interactiveDismissDisabled").toBool());
  EXPECT_FALSE(inherited->property("hidesNavigationBackButton").toBool());

  sheet->setProperty("scheme", static_cast<int>(platform::ColorScheme::Dark));
  EXPECT_EQ(findItem(root, "scaffoldBackground")->property("color").value<QColor>(), LumarPalette::dark().background);
}

// The text makes a round trip: typing raises textEdited, the handler stores it in address, and the
// binding puts it back into the input. A full address at the end shows that no character is lost
// on the way.
TEST(LumarFlowViews, TheEmailInputLabelsItselfAndSubmitsOnReturnOnly) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import LumarUI
Column {
  width: 400
  property string address
  LumarEmailInput { objectName: "plain"; focus: true; text: parent.address; onTextEdited: (text) => parent.address = text }
  LumarEmailInput { objectName: "labelled"; label: "Work e-mail" }
}
)")) << view.errors().toStdString();
  QQuickItem* plain = findItem(view.root(), "plain");
  QQuickItem* field = findItem(plain, "inputField");
  EXPECT_EQ(accessibleText(field, QAccessible::Name), "Email");
  EXPECT_EQ(accessibleText(findItem(findItem(view.root(), "labelled"), "inputField"), QAccessible::Name), "Work e-mail");
  EXPECT_TRUE(findItem(plain, "inputIcon")->property("source").toUrl().toString().contains("lumar_ic_mail"));
  const int hints = field->property("inputMethodHints").toInt();
  EXPECT_TRUE(hints & Qt::ImhEmailCharactersOnly);
  EXPECT_TRUE(hints & Qt::ImhNoPredictiveText);
  EXPECT_EQ(field->property("echoMode").toInt(), 0);

  // The string form of the signal is needed because submitted is declared in QML and the C++ side
  // only has a QQuickItem pointer.
  QSignalSpy submitted(plain, SIGNAL(submitted()));
  field->forceActiveFocus();
  // Keys are sent to the window, which hands them to the item with active focus, so typing before
  // the focus arrives would lose characters.
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return field->hasActiveFocus(); }));
  for (const char* c = "a@b.co"; *c != 0; ++c) QTest::keyClick(view.window(), *c);
  EXPECT_EQ(view.root()->property("address").toString(), "a@b.co");
  EXPECT_EQ(submitted.count(), 0);
  QTest::keyClick(view.window(), Qt::Key_Return);
  // Return is the main key and Enter the one on the keypad. Both must submit, once each, giving 2.
  QTest::keyClick(view.window(), Qt::Key_Enter);
  EXPECT_EQ(submitted.count(), 2);
}

// Both parts have an implicit height (50 and 44) but no width, so the widths measured later come
// from the layout alone. The error starts as null, which stands for no error line.
constexpr char kHeroScreens[] = R"(
import QtQuick
import PlatformUI
import LumarUI
Item {
  id: page
  width: 1000; height: 700
  property bool scrolls: true
  property var error: null
  property int scheme: Environment.Light
  Environment.colorScheme: page.scheme
  LumarHeroFlowScreen {
    objectName: "screen"
    anchors.fill: parent
    navigation: LumarFlow.inherited()
    headline: "Check your inbox"
    description: "We sent a code."
    errorMessage: page.error
    scrollActions: page.scrolls
    content: Rectangle { objectName: "content"; implicitHeight: 50; color: "transparent" }
    actions: Rectangle { objectName: "actions"; implicitHeight: 44; color: "transparent" }
  }
}
)";

TEST(LumarFlowViews, TheHeroScreenLaysOutBothArrangementsAndItsErrorLine) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kHeroScreens)) << view.errors().toStdString();
  QQuickItem* page = qobject_cast<QQuickItem*>(view.root());
  QQuickItem* screen = findItem(page, "screen");
  QQuickItem* content = findItem(page, "content");
  QQuickItem* actions = findItem(page, "actions");
  // Remembers which object was made first, so that a later lookup by name can show that switching
  // arrangement kept it and did not create another.
  QObject* madeContent = content;

  // Inherited: exactly the layout, no header and no background.
  EXPECT_EQ(findItem(screen, "scaffoldHeader"), nullptr);
  EXPECT_FALSE(findItem(screen, "scaffoldBackground")->isVisible());
  QQuickItem* layout = findItem(screen, "heroLayout");
  EXPECT_EQ(offsetIn(layout, page), QPointF(0, 0));
  EXPECT_EQ(layout->size(), page->size());

  // A: the content block 608 wide, the actions `page` after it.
  QQuickItem* block = findItem(screen, "heroContentBlock");
  EXPECT_DOUBLE_EQ(block->width(), 608);
  EXPECT_DOUBLE_EQ(offsetIn(block, page).y(), 28);
  EXPECT_DOUBLE_EQ(offsetIn(actions, page).y(), offsetIn(block, page).y() + block->height() + 16);
  // The intro without an icon starts with the headline.
  EXPECT_DOUBLE_EQ(offsetIn(findItem(screen, "heroHeadline"), block).y(), 0);
  // No error: the actions alone.
  EXPECT_FALSE(findItem(screen, "heroError")->isVisible());
  // The block is exactly as tall as the actions (44), so a hidden error line leaves neither its
  // height nor its spacing behind.
  EXPECT_DOUBLE_EQ(findItem(screen, "heroActionsBlock")->height(), 44);

  // B: the content block 640 wide, the actions pinned `page` above the foot; the content is
  // the same item, placed again, midway in the spare height.
  page->setProperty("scrolls", false);
  EXPECT_EQ(findItem(page, "content"), madeContent);
  EXPECT_DOUBLE_EQ(block->width(), 640);
  EXPECT_DOUBLE_EQ(actions->width(), 640);
  EXPECT_DOUBLE_EQ(offsetIn(actions, page).y() + actions->height(), 700 - 16);
  EXPECT_DOUBLE_EQ(offsetIn(block, page).y(), 28);
  const double pinnedHeight = 700 - (44 + 16);
  // In numbers: the actions fill 640 to 684 on a 700 high page. The 640 above them lose 28 at the
  // top and bottom, which leaves a block of 584 from 28 to 612.
  EXPECT_DOUBLE_EQ(block->height(), pinnedHeight - 2 * 28);
  const double contentTop = offsetIn(content, block).y();
  const double contentBottom = contentTop + content->height();
  // The gap from the intro (plus 12 of spacing) down to the content must equal the gap from the
  // content to the end of the block. Half a pixel is allowed for rounding when an odd remainder is
  // split.
  EXPECT_NEAR(contentTop - (findItem(screen, "heroIntro")->height() + 12), block->height() - contentBottom, 0.5);

  // An error line `medium` above the actions, in `subheadline` and `error`.
  page->setProperty("error", QStringLiteral("That code has expired."));
  QQuickItem* error = findItem(screen, "heroError");
  EXPECT_TRUE(error->isVisible());
  // The column places its children when it is next polished.
  EXPECT_TRUE(platform::uitest::waitUntil(
      [&] { return offsetIn(actions, page).y() - (offsetIn(error, page).y() + error->height()) == 12; }));
  EXPECT_EQ(error->property("text").toString(), "That code has expired.");
  // Plain text shows any markup in a message literally and does not interpret it.
  EXPECT_EQ(error->property("textFormat").toInt(), Qt::PlainText);
  EXPECT_DOUBLE_EQ(offsetIn(actions, page).y() - (offsetIn(error, page).y() + error->height()), 12);
  // The foot of the actions stays at 684 after the error appears, so the line takes its room from
  // the content above and does not push the buttons down.
  EXPECT_DOUBLE_EQ(offsetIn(actions, page).y() + actions->height(), 700 - 16);
  EXPECT_EQ(error->property("color").value<QColor>(), LumarPalette::light().error);
  EXPECT_EQ(error->property("font").value<QFont>(), LumarTheme::defaultTheme().typography.subheadline);
  page->setProperty("scheme", static_cast<int>(platform::ColorScheme::Dark));
  EXPECT_EQ(error->property("color").value<QColor>(), LumarPalette::dark().error);
}

// The error line shown is a static text named by its text to a reader, in both arrangements, and
// none while there is no error. (It was in no reader's tree.)
TEST(LumarFlowViews, TheHeroScreensErrorLineIsAStaticTextNamedByItsText) {
  // Declared before the view, so it is destroyed after it and outlives the items it listens to.
  platform::uitest::ScreenReader reader;
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kHeroScreens)) << view.errors().toStdString();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* page = qobject_cast<QQuickItem*>(view.root());
  QQuickItem* error = findItem(page, "heroError");
  ASSERT_NE(error, nullptr);
  for (const bool scrolls : {true, false}) {
    SCOPED_TRACE(scrolls ? "actions scrolled" : "actions pinned");
    page->setProperty("scrolls", scrolls);
    // The second pass starts with the message of the first still set, so it has to be cleared for
    // the empty case to mean anything. An invalid QVariant reaches QML as undefined, not null, and
    // must count as no error as well.
    page->setProperty("error", QVariant());
    EXPECT_FALSE(platform::uitest::shownToAReaderNow(error)) << "a reader meets an empty error line";
    page->setProperty("error", QStringLiteral("Something went wrong. Please try again."));
    // Asked directly after the property write with no wait, so the line has to enter the reader's
    // tree together with the change.
    EXPECT_TRUE(platform::uitest::shownToAReaderNow(error)) << "the error line is in no reader's tree";
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(error);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(platform::uitest::ScreenReader::spokenOf(face),
              (platform::uitest::Spoken{QAccessible::StaticText, "Something went wrong. Please try again.", QString()}));
  }
}

// The arrangement changing under the keyboard and a reader (a code page pins its actions until
// typed entry begins, then scrolls them with the digits, and back): the content and the actions
// stay where they were made, the control with the keyboard keeps it, and a reader is told of
// nothing, neither a focus move nor a part shown or hidden; only where they stand changes.
// (The layout moved both into the other arrangement's items: the control lost the keyboard and
// got it back, told twice, and every part was told hidden and shown again.)
struct ArrangementChange {
  // Also becomes the last part of the test's name, where GoogleTest accepts only letters, digits
  // and underscores.
  const char* name;
  // The arrangement to start from; the test then switches to the opposite one.
  bool scrollsBefore;
  const char* focused;  // the object name of the control with the keyboard
};

// GoogleTest finds this through the type's namespace and prints the row's name in reports. Without
// it the row would be shown as raw bytes, pointers included.
std::ostream& operator<<(std::ostream& out, const ArrangementChange& row) { return out << row.name; }

class HeroArrangementChanges : public ::testing::TestWithParam<ArrangementChange> {};

// The order of the setup matters: arrange, settle, focus, take the starting positions and parents,
// and only then start recording. The single change after that is the arrangement, so whatever is
// recorded was caused by it.
TEST_P(HeroArrangementChanges, NothingLeavesTheKeyboardOrAReadersTree) {
  const ArrangementChange& row = GetParam();
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
Item {
  id: page
  width: 1000; height: 700
  property bool scrolls: true
  LumarHeroFlowScreen {
    objectName: "screen"
    anchors.fill: parent
    navigation: LumarFlow.inherited()
    headline: "Check your email"
    description: "Use the secure link we sent to sign in."
    scrollActions: page.scrolls
    content: Button { objectName: "content"; text: "Open email" }
    actions: Button { objectName: "actions"; text: "Enter code manually" }
  }
}
)")) << view.errors().toStdString();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* page = qobject_cast<QQuickItem*>(view.root());
  QQuickItem* content = findItem(page, "content");
  QQuickItem* actions = findItem(page, "actions");
  QQuickItem* focused = findItem(page, row.focused);
  page->setProperty("scrolls", row.scrollsBefore);
  // Lets pending layout work run, so that the position noted below belongs to the starting
  // arrangement and not to a half finished change.
  QTest::qWait(0);
  focused->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(focused->hasActiveFocus());
  const QPointF actionsWere = offsetIn(actions, page);
  // The parents are kept because moving an item to another parent is what would cost it the focus
  // and announce it as hidden and shown. The same parents afterwards mean that the parts were only
  // placed anew.
  QQuickItem* const contentHolder = content->parentItem();
  QQuickItem* const actionsHolder = actions->parentItem();
  QSignalSpy focusChanges(focused, SIGNAL(activeFocusChanged(bool)));
  // Created after the focus was set, as is the spy above, so neither records the focus change that
  // the setup itself causes.
  platform::uitest::ScreenReader reader;

  page->setProperty("scrolls", !row.scrollsBefore);
  QTest::qWait(0);

  // The other arrangement: the actions pinned `page` above the foot, or `page` below the content.
  EXPECT_NE(offsetIn(actions, page), actionsWere);
  if (row.scrollsBefore) {
    EXPECT_DOUBLE_EQ(offsetIn(actions, page).y() + actions->height(), 700 - 16);
  } else {
    QQuickItem* block = findItem(page, "heroContentBlock");
    EXPECT_DOUBLE_EQ(offsetIn(actions, page).y(), offsetIn(block, page).y() + block->height() + 16);
  }
  EXPECT_EQ(content->parentItem(), contentHolder);
  EXPECT_EQ(actions->parentItem(), actionsHolder);
  EXPECT_TRUE(focused->hasActiveFocus());
  EXPECT_EQ(focusChanges.count(), 0) << "the keyboard left " << row.focused << " and came back";
  // The message is built only when the expectation fails, that is when there is at least one move,
  // so front() is not called on an empty list.
  EXPECT_TRUE(reader.focusMoves().empty()) << platform::uitest::describe(reader.focusMoves().front());
  // Only show and hide events are ruled out. Others may occur, since the parts do move.
  for (const platform::uitest::Told& each : reader.told()) {
    EXPECT_NE(each.type, QAccessible::ObjectShow) << platform::uitest::describe(each);
    EXPECT_NE(each.type, QAccessible::ObjectHide) << platform::uitest::describe(each);
  }
  EXPECT_TRUE(platform::uitest::shownToAReaderNow(content));
  EXPECT_TRUE(platform::uitest::shownToAReaderNow(actions));
}

// Two directions times two focused controls make four rows. The function at the end uses the row's
// name in place of an index, so a failing case can be told from its name.
INSTANTIATE_TEST_SUITE_P(
    FromEachArrangement, HeroArrangementChanges,
    ::testing::Values(ArrangementChange{"PinnedToScrollingOnTheActions", false, "actions"},
                      ArrangementChange{"ScrollingToPinnedOnTheActions", true, "actions"},
                      ArrangementChange{"PinnedToScrollingOnTheContent", false, "content"},
                      ArrangementChange{"ScrollingToPinnedOnTheContent", true, "content"}),
    [](const ::testing::TestParamInfo<ArrangementChange>& info) { return std::string(info.param.name); });

// Scrolled with the content, the actions are still scrolled into view as the keys reach them, and
// the content scrolls with them: the page below the fold shows the button with the keyboard.
TEST(LumarFlowViews, ScrolledActionsReachedByTabAreScrolledIntoViewWithTheContent) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
Item {
  width: 600; height: 300
  LumarHeroLayout {
    objectName: "layout"
    scrollActions: true
    content: Button { objectName: "content"; text: "Open email"; implicitHeight: 500 }
    actions: Button { objectName: "actions"; text: "Enter code manually"; implicitHeight: 44 }
  }
}
)")) << view.errors().toStdString();
  // Installed on the window before the Tab press, which is sent to that window.
  platform::FocusChain::install(view.window());
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* root = qobject_cast<QQuickItem*>(view.root());
  QQuickItem* content = findItem(root, "content");
  QQuickItem* actions = findItem(root, "actions");
  QQuickItem* scrolling = findItem(root, "heroScrolling");
  content->forceActiveFocus(Qt::TabFocusReason);
  // A precondition: had the actions been visible from the start, the expectations after the Tab
  // would pass without any scrolling.
  ASSERT_GT(offsetIn(actions, root).y(), 300) << "the actions start out below the fold";
  QTest::keyClick(view.window(), Qt::Key_Tab);
  ASSERT_TRUE(actions->hasActiveFocus());
  // Together with the next expectation this asks for the whole button in view. With its foot at
  // 300 or above, its top is at 256 or above, and the 500 tall content 16 above it starts at -260
  // or higher up.
  EXPECT_LE(offsetIn(actions, root).y() + actions->height(), 300);
  EXPECT_GE(offsetIn(actions, root).y(), 0);
  EXPECT_GT(scrolling->property("contentY").toDouble(), 0) << "the content stayed where it was";
  // The content keeps its place above the actions, `page` apart.
  EXPECT_DOUBLE_EQ(offsetIn(actions, root).y(), offsetIn(content, root).y() + content->height() + 16);
}

// At 20 by 40 the page is smaller than the layout's margins on both axes, so width and minimum
// height would be negative and are held at 0. The content still keeps its implicit height of 10,
// and no actions are given at all.
TEST(LumarFlowViews, APinnedLayoutNeverGoesBelowZero) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import LumarUI
Item {
  width: 20; height: 40
  LumarHeroLayout {
    objectName: "layout"
    scrollActions: false
    content: Rectangle { objectName: "content"; implicitHeight: 10 }
  }
}
)")) << view.errors().toStdString();
  QQuickItem* layout = findItem(view.root(), "layout");
  EXPECT_DOUBLE_EQ(findItem(view.root(), "content")->width(), 0);
  EXPECT_DOUBLE_EQ(layout->property("minimumContentHeight").toDouble(), 0);
  EXPECT_DOUBLE_EQ(findItem(view.root(), "content")->height(), 10);
}

}  // namespace
}  // namespace lumar::ui::lumar_flows_test

#include "lumar_flows_test.moc"
