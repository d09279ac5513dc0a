// The sidebar chrome on screen (offscreen): the row's highlight and hover marker, card slices of a
// group, the destination row's sizes, the new-chat and toolbar icon buttons, the search field's
// focus and text, its Down and Return keys, the Tab loop and the update pill.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QFont>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/mac_text_size.hpp"
#include "app/shell/mac_updater.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::sidebar_chrome_ui_test {
namespace {

using flowcoordinator::FlowNavigationState;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using platform::uitest::activate;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::nextMainTurns;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// Converts a font's point size to pixels through the primary screen's DPI, so a test can compare
// sizes in pixels: at 96 DPI a 12.75 pt font gives 12.75 × 96 / 72 = 17. A font set in pixels has
// a pointSizeF of -1, which makes the result negative.
double drawnSize(const QFont& font) { return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0; }

// A missing accessible interface yields a marker text instead of an empty string, so a failed
// comparison tells it apart from an item whose name is empty.
QString accessibleName(QObject* item) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  return accessible != nullptr ? accessible->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Moves the mouse to the item's centre. The point is mapped to the scene because the window
// overload of mouseMove takes window positions, so the item must already be in a window.
void hover(QQuickItem* item) {
  QTest::mouseMove(item->window(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

class SidebarChrome : public ::testing::Test {
 protected:
  // The text-size factor is shared by the whole process. It is reset on both sides of a test, so a
  // test that sets 1.6 neither inherits a factor nor leaves one to the next.
  void SetUp() override { MacTextSize::shared().setScale(1.0); }
  void TearDown() override { MacTextSize::shared().setScale(1.0); }

  // `body` inside an Item `root` 420 × 600 in the light scheme.
  bool load(const char* body, const QVariantMap& properties = {}) {
    // The body lands inside `root`, so it can declare properties on it and refer to it by id; its
    // own braces must balance, as the closing one is appended here.
    const QByteArray qml = QByteArray(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.Shell.Presenter
import Vorla.DesignKit
import Vorla.Composer
import Vorla.Sidebar
Item {
  id: root
  width: 420; height: 600
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  Environment.reduceMotion: true
)") + body + "\n}\n";
    // `properties` are handed over with the load, which is how a body's required properties and
    // starting values get set.
    const bool loaded = view.loadText(qml, properties);
    // Records the QML errors without ending the test; the caller's ASSERT_TRUE on the result does
    // that.
    if (!loaded) ADD_FAILURE() << view.errors().toStdString();
    return loaded;
  }
  QQuickItem* item(const char* name) const { return findItem(view.root(), QString::fromLatin1(name)); }
  // Searches inside one named item, needed where an inner name such as macSidebarRowSlice occurs
  // in several rows.
  QQuickItem* in(const char* parent, const char* name) const { return findItem(item(parent), QString::fromLatin1(name)); }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(view.window(), static_cast<Qt::Key>(key), modifiers);
  }

  // Sends one key click per byte, so the text has to be plain ASCII.
  void type(const char* text) {
    for (const char* c = text; *c != 0; ++c) QTest::keyClick(view.window(), *c);
  }

  QmlView view;
};

// Three chat rows form one group, told apart by isFirst and isLast, followed by a row that stands
// alone. Rows report a hover through onHoveredItemEdited and read it back from root.hovered, so
// one marker is shared by them all. The lone row deliberately carries the id c0 of the first chat
// row under another kind: items have to be compared by kind and id together.
constexpr const char* kRows = R"(
  property var hovered: null
  property var selection: null
  Column {
    width: 300
    Repeater {
      model: 3
      MacSidebarRow {
        required property int index
        objectName: "row" + index
        width: 300; height: 44
        item: ({ kind: "chat", id: "c" + index })
        isFirst: index === 0; isLast: index === 2
        hoveredItem: root.hovered
        isSelected: MacSidebarChrome.sameItem(root.selection, item)
        onHoveredItemEdited: (next) => root.hovered = next
        Item { width: 10; height: 10 }
      }
    }
    MacSidebarRow {
      objectName: "lone"
      width: 300; height: 44
      item: ({ kind: "searchResult", id: "c0" })
      hoveredItem: root.hovered
      onHoveredItemEdited: (next) => root.hovered = next
      MacSidebarDestinationRow { objectName: "home"; title: "Home"; icon: "ic_house" }
    }
  }
)";

TEST_F(SidebarChrome, RowsHighlightAndHover) {
  ASSERT_TRUE(load(kRows));
  ASSERT_TRUE(activate(view.window()));
  // Parks the mouse away from the rows, which cover 300 × 176 at the top left, so no row starts
  // out hovered.
  QTest::mouseMove(view.window(), QPoint(400, 590));
  // Looks the slice up and reads its colour on each call, so every check sees the current
  // highlight.
  auto highlight = [&](const char* row) { return in(row, "macSidebarRowSlice")->property("highlight").value<QColor>(); };
  EXPECT_EQ(highlight("row1").alpha(), 0);

  hover(item("row1"));
  // While the marker is still null, toMap() gives an empty map and the condition is simply false.
  ASSERT_TRUE(waitUntil([&] { return view.root()->property("hovered").toMap().value("id") == "c1"; }));
  // The tolerance is half the gap between the hover's 0.1 and the selection's 0.12, so neither
  // value can pass for the other.
  EXPECT_NEAR(highlight("row1").alphaF(), 0.1, 0.01);
  // A chat row's hover is not its search result's.
  EXPECT_EQ(highlight("lone").alpha(), 0);

  // Selected and hovered: the stronger highlight.
  view.root()->setProperty("selection", QVariantMap{{"kind", "chat"}, {"id", "c1"}});
  // The two states don't add up: the result is 0.12, not 0.22.
  EXPECT_NEAR(highlight("row1").alphaF(), 0.12, 0.01);

  // Onto the next row: it alone is hovered; leaving the rows clears the marker.
  hover(item("row2"));
  ASSERT_TRUE(waitUntil([&] { return view.root()->property("hovered").toMap().value("id") == "c2"; }));
  EXPECT_NEAR(highlight("row2").alphaF(), 0.1, 0.01);
  QTest::mouseMove(view.window(), QPoint(400, 590));
  ASSERT_TRUE(waitUntil([&] { return view.root()->property("hovered").isNull(); }));
  // row1 is still selected, so it keeps its highlight without the hover, while row2 had nothing
  // but the hover and drops to zero.
  EXPECT_NEAR(highlight("row1").alphaF(), 0.12, 0.01);
  EXPECT_EQ(highlight("row2").alpha(), 0);
}

TEST_F(SidebarChrome, CardSlicesOfAGroup) {
  ASSERT_TRUE(load(kRows));
  QQuickItem* lone = in("lone", "macSidebarRowSlice");
  // 8 in from the list row's sides.
  EXPECT_EQ(lone->x(), 8);
  // 300 wide less 8 on both sides.
  EXPECT_EQ(lone->width(), 284);
  EXPECT_EQ(findItem(lone, "macSidebarCard")->y(), 0);
  EXPECT_EQ(findItem(lone, "macSidebarCard")->height(), 44);
  EXPECT_FALSE(findItem(lone, "macSidebarCardDivider")->isVisible());
  EXPECT_EQ(findItem(lone, "macSidebarCardFill")->property("radius").toDouble(), 16);

  // A group's card is drawn in slices. A middle row's card reaches one corner radius, 16, past the
  // row at the top and at the bottom, and the slice's clip cuts the rounded corners off, so
  // neighbouring rows join with straight sides.
  QQuickItem* middle = in("row1", "macSidebarRowSlice");
  EXPECT_TRUE(middle->clip());
  EXPECT_EQ(findItem(middle, "macSidebarCard")->y(), -16);
  EXPECT_EQ(findItem(middle, "macSidebarCard")->height(), 44 + 32);
  EXPECT_TRUE(findItem(middle, "macSidebarCardDivider")->isVisible());
  EXPECT_EQ(findItem(middle, "macSidebarCardDivider")->x(), 12);
  // The first row's card overshoots at the bottom alone, 44 + 16 = 60, which leaves its top
  // corners rounded.
  EXPECT_EQ(findItem(in("row0", "macSidebarRowSlice"), "macSidebarCard")->height(), 44 + 16);
  EXPECT_FALSE(findItem(in("row0", "macSidebarRowSlice"), "macSidebarCardDivider")->isVisible());
  EXPECT_EQ(findItem(in("row2", "macSidebarRowSlice"), "macSidebarCard")->y(), -16);

  // What a person sees: the card colour inside the lone row, the subtle border at its edge.
  const QImage image = view.window()->grabWindow();
  // A point near the top edge but far from the 16 px corners. It is used directly as an image
  // pixel, which holds at a device pixel ratio of 1.
  const QPointF inside = lone->mapToScene(QPointF(150, 6));
  EXPECT_EQ(image.pixelColor(inside.toPoint()), QColor("#FCFCFD"));
  // An attached property can't be reached with setProperty; QQmlProperty resolves the name
  // `Environment` through the imports of the root's context.
  QQmlProperty(view.root(), "Environment.colorScheme", qmlContext(view.root())).write(1);  // dark
  // Grabs a new image on each try, since the earlier one keeps the light colours.
  ASSERT_TRUE(waitUntil([&] { return view.window()->grabWindow().pixelColor(inside.toPoint()) == QColor("#262628"); }));
}

TEST_F(SidebarChrome, TheDestinationRowFollowsTheTextSize) {
  ASSERT_TRUE(load(kRows));
  QQuickItem* home = item("home");
  EXPECT_EQ(findItem(home, "destinationIcon")->width(), 20);
  EXPECT_NEAR(drawnSize(findItem(home, "destinationTitle")->property("font").value<QFont>()), 17, 1e-9);
  // Read out by the row that holds it, not on its own.
  EXPECT_TRUE(QQmlProperty(home, "Accessible.ignored", qmlContext(home)).read().toBool());
  // The sizes are read straight after the change with no wait, so they have to follow at once: 20
  // × 1.6 = 32 for the icon and 17 × 1.6 = 27.2 for the title.
  MacTextSize::shared().setScale(1.6);
  EXPECT_EQ(findItem(home, "destinationIcon")->width(), 32);
  EXPECT_NEAR(drawnSize(findItem(home, "destinationTitle")->property("font").value<QFont>()), 27.2, 1e-9);
}

// Drives a real presenter from two state streams and logs the actions it calls, in order. Tests
// change the state through step() and block(), not on the presenter itself.
class NewChatButton : public SidebarChrome {
 protected:
  NewChatButton() {
    MacWindowPresenterActions actions;
    // The log text depends on the argument, so comparing the log also proves that `family` was
    // false.
    actions.startNewChat = [this](bool family) { calls.push_back(family ? "family" : "startNewChat(false)"); };
    presenter.setActions(std::move(actions));
    // No window is attached: showing it asks the window code for one.
    presenter.setOpenMainWindow([this] { calls.push_back("showMainWindow"); });
    presenter.follow(root.asStateStream(), navigation.asStateStream());
  }
  // Returns once the presenter has taken over the step, so the test can check the button right
  // away. A failed ASSERT here leaves this helper, not the calling test.
  void step(RootStep step) {
    root.set(RootState{.currentStep = step});
    ASSERT_TRUE(waitUntil([&] { return presenter.step() == step; }));
  }
  // Sends a whole new navigation state, with the other fields at their defaults, and waits for the
  // presenter as step() does.
  void block(bool blocked) {
    FlowNavigationState state;
    state.isBackBlocked = blocked;
    navigation.set(state);
    ASSERT_TRUE(waitUntil([&] { return presenter.isBackBlocked() == blocked; }));
  }

  // Both streams are declared before the presenter that follows them, so they are destroyed after
  // it.
  platform::MutableStateStream<RootState> root{RootState{}};
  platform::MutableStateStream<FlowNavigationState> navigation{FlowNavigationState{}};
  MacWindowPresenter presenter{nullptr};
  std::vector<std::string> calls;
};

TEST_F(NewChatButton, DisabledWhileItCannotStartAndItsActionChecksAgain) {
  ASSERT_TRUE(load(R"(
  required property MacWindowPresenter testPresenter
  MacSidebarNewChatButton { objectName: "newChat"; presenter: root.testPresenter })",
                   {{"testPresenter", QVariant::fromValue(&presenter)}}));
  QQuickItem* button = item("newChat");
  EXPECT_EQ(accessibleName(findItem(button, "toolbarIconButtonControl")), "New chat");
  EXPECT_EQ(button->property("icon").toString(), "ic_message_circle_plus");

  // First reason to be disabled: the app is still in the login flow.
  step(RootStep::LOGIN_FLOW);
  EXPECT_FALSE(button->isEnabled());
  // Invokes the action directly, because a click on a disabled button would never get as far as
  // the action's own check.
  QMetaObject::invokeMethod(button, "action");
  step(RootStep::MAIN);
  // Second reason: the step is right now, but navigation is blocked.
  block(true);
  EXPECT_FALSE(button->isEnabled());
  QMetaObject::invokeMethod(button, "action");
  // Covers both direct calls above.
  EXPECT_TRUE(calls.empty());

  block(false);
  EXPECT_TRUE(button->isEnabled());
  click(button);
  // The order matters here: the chat is started first, then the window is asked for.
  EXPECT_EQ(calls, (std::vector<std::string>{"startNewChat(false)", "showMainWindow"}));
}

TEST_F(SidebarChrome, TheToolbarIconButtonGrowsForItsDotAndADotClickIsTheButtons) {
  ASSERT_TRUE(load(R"(
  property int actions: 0
  property bool dot: false
  ToolbarIconButton {
    objectName: "button"; x: 40; y: 40
    icon: "ic_panel_left"; title: "Show sidebar"
    showsAttentionDot: root.dot; attentionDotColor: "#FF0000"
    onAction: root.actions += 1
  })"));
  QQuickItem* button = item("button");
  EXPECT_EQ(button->width(), 20);
  EXPECT_EQ(button->height(), 20);
  EXPECT_TRUE(findItem(button, "toolbarIconImage")->isVisible());
  EXPECT_FALSE(findItem(button, "toolbarAttentionDot")->isVisible());
  EXPECT_EQ(accessibleName(findItem(button, "toolbarIconButtonControl")), "Show sidebar");

  view.root()->setProperty("dot", true);
  // The button widens from 20 to 24 while the dot shows; the width is read with no wait.
  EXPECT_EQ(button->width(), 24);
  QQuickItem* dot = findItem(button, "toolbarAttentionDot");
  EXPECT_TRUE(dot->isVisible());
  // A disabled item gets no mouse events, which lets a click on the dot fall through to the button
  // below.
  EXPECT_FALSE(dot->isEnabled());
  EXPECT_EQ(dot->size(), QSizeF(8, 8));
  EXPECT_EQ(accessibleName(findItem(button, "toolbarIconButtonControl")), "Show sidebar");
  // The dot is drawn in its colour at the top-trailing corner.
  ASSERT_TRUE(waitUntil([&] {
    const QImage image = view.window()->grabWindow();
    // (4, 4) is the centre of the 8 × 8 dot, clear of its softened edge.
    return image.pixelColor(dot->mapToScene(QPointF(4, 4)).toPoint()) == QColor("#FF0000");
  }));
  // Aimed at the dot itself; the single count shows that the button took the click, and took it
  // once.
  click(dot);
  EXPECT_EQ(view.root()->property("actions").toInt(), 1);

  view.root()->setProperty("dot", false);
  EXPECT_EQ(button->width(), 20);
  EXPECT_FALSE(findItem(button, "toolbarAttentionDot")->isVisible());
}

// `text` and `request` flow down into the field and edits come back through onTextEdited. The key
// actions count their calls and return hasResults, which stands for "handled", so a test can
// switch between consumed and passed-on keys. `other` is a second control to take the focus.
constexpr const char* kSearch = R"(
  property string text
  property int request: 0
  property int downs: 0
  property int returns: 0
  property bool hasResults: false
  property bool keysActive: true
  Column {
    MacSidebarSearchField {
      objectName: "search"; width: 300
      text: root.text; focusRequest: root.request
      onTextEdited: (edited) => root.text = edited
    }
    TextField { objectName: "other"; width: 100 }
  }
  MacSearchFieldKeys {
    isActive: root.keysActive
    downAction: () => { root.downs += 1; return root.hasResults }
    returnAction: () => { root.returns += 1; return root.hasResults }
  }
)";

TEST_F(SidebarChrome, TheSearchFieldTakesFocusOnlyOnALaterRequest) {
  // Starts at 5 rather than 0, so a field that focused itself for any nonzero request would be
  // caught.
  ASSERT_TRUE(load(kSearch, {{"request", 5}}));
  ASSERT_TRUE(activate(view.window()));
  QQuickItem* field = in("search", "macSearchFieldText");
  EXPECT_EQ(field->property("placeholder").toString(), "Search chats");
  EXPECT_EQ(accessibleName(field), "Search chats");
  EXPECT_EQ(field->property("rightPadding").toDouble(), 4);
  EXPECT_EQ(item("search")->height(), 36);
  // Gives a focus that was scheduled by mistake time to arrive; without the turn the next check
  // would pass merely by being early.
  nextMainTurns();
  EXPECT_FALSE(field->hasActiveFocus());  // the value at creation is already acted on

  view.root()->setProperty("request", 6);
  EXPECT_FALSE(field->hasActiveFocus());  // a main turn later
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  EXPECT_TRUE(item("search")->property("isFocused").toBool());
  // Raised again while editing: it keeps the focus.
  view.root()->setProperty("request", 7);
  nextMainTurns();
  EXPECT_TRUE(field->hasActiveFocus());
  // Another control takes the focus; a new request brings it back.
  item("other")->forceActiveFocus();
  // isFocused has to drop when the focus goes elsewhere, not just rise with it.
  EXPECT_FALSE(item("search")->property("isFocused").toBool());
  view.root()->setProperty("request", 8);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
}

TEST_F(SidebarChrome, ARequestOutsideAWindowIsDroppedAndALaterOneWorks) {
  ASSERT_TRUE(load(kSearch));
  QQuickItem* search = item("search");
  QQuickItem* parent = search->parentItem();
  // Takes the field out of the window but keeps it alive: the visual parent isn't the owner, and
  // its binding to root.request goes on working.
  search->setParentItem(nullptr);
  view.root()->setProperty("request", 1);
  nextMainTurns();
  QQuickItem* field = findItem(search, "macSearchFieldText");
  EXPECT_FALSE(field->hasActiveFocus());
  search->setParentItem(parent);
  ASSERT_TRUE(activate(view.window()));
  // The field is back in an active window, so a request that had been kept would take effect
  // during this turn.
  nextMainTurns();
  EXPECT_FALSE(field->hasActiveFocus());  // not retried
  view.root()->setProperty("request", 2);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
}

TEST_F(SidebarChrome, TypingReachesTheTextAndClearingItEmptiesTheFieldWhileEditing) {
  ASSERT_TRUE(load(kSearch));
  ASSERT_TRUE(activate(view.window()));
  QQuickItem* field = in("search", "macSearchFieldText");
  click(field);
  ASSERT_TRUE(field->hasActiveFocus());
  // The leading space would be lost if the field trimmed its text.
  type(" a");
  EXPECT_EQ(view.root()->property("text").toString(), " a");  // untrimmed
  // The typed text has already reached root.text, so writing an empty string is a real change that
  // the binding passes on.
  view.root()->setProperty("text", "");
  EXPECT_EQ(field->property("text").toString(), "");
  EXPECT_TRUE(field->hasActiveFocus());
}

TEST_F(SidebarChrome, TheRingShowsOnlyWhileEditingInTheActiveWindow) {
  ASSERT_TRUE(load(kSearch));
  QQuickItem* search = item("search");
  QQuickItem* ring = findItem(search, "searchFieldRing");
  // `border` is a grouped property, so it is read as an object first and its width from that.
  EXPECT_EQ(ring->property("border").value<QObject*>()->property("width").toDouble(), 3);
  // Keeps the ring out of the way of the mouse, as the click below relies on.
  EXPECT_FALSE(ring->isEnabled());
  ASSERT_TRUE(activate(view.window()));
  EXPECT_FALSE(ring->isVisible());
  // A click reaches the field through the ring.
  click(search);
  ASSERT_TRUE(findItem(search, "macSearchFieldText")->hasActiveFocus());
  EXPECT_TRUE(ring->isVisible());
  // Half of the field's height of 36, which gives fully round ends.
  EXPECT_EQ(ring->property("radius").toDouble(), 18);

  // Activating a second window deactivates the first without moving the focus inside it, so focus
  // alone must not show the ring.
  QmlView other;
  ASSERT_TRUE(other.loadText("import QtQuick\nItem { width: 50; height: 50 }"));
  ASSERT_TRUE(activate(other.window()));
  EXPECT_FALSE(ring->isVisible());
  ASSERT_TRUE(activate(view.window()));
  EXPECT_TRUE(waitUntil([&] { return ring->isVisible(); }));
}

// Counts the key presses that reach an item.
class KeysReaching : public QObject {
 public:
  // The filter sees an event just before the item does. A key consumed earlier on its way never
  // gets here, and that is what the counts tell.
  explicit KeysReaching(QObject* item) { item->installEventFilter(this); }
  int count(int key) const { return static_cast<int>(std::count(keys_.begin(), keys_.end(), key)); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Presses alone are recorded, as keyClick also sends a release and would count twice.
    if (event->type() == QEvent::KeyPress) keys_.push_back(static_cast<QKeyEvent*>(event)->key());
    // Never swallows the event, so watching doesn't change what the item receives.
    return false;
  }

 private:
  std::vector<int> keys_;
};

TEST_F(SidebarChrome, SearchKeysConsumeOnlyAHandledKey) {
  ASSERT_TRUE(load(kSearch));
  ASSERT_TRUE(activate(view.window()));
  QQuickItem* field = in("search", "macSearchFieldText");
  click(field);
  type("ab");
  // Installed after the typing, so "ab" isn't in the counts.
  KeysReaching reaching(field);
  auto downs = [&] { return view.root()->property("downs").toInt(); };
  auto returns = [&] { return view.root()->property("returns").toInt(); };

  // No results: the action runs and the key goes on to the field.
  press(Qt::Key_Down);
  EXPECT_EQ(downs(), 1);
  EXPECT_EQ(reaching.count(Qt::Key_Down), 1);
  press(Qt::Key_Return);
  EXPECT_EQ(returns(), 1);
  EXPECT_EQ(reaching.count(Qt::Key_Return), 1);

  // With results: handled, so consumed.
  view.root()->setProperty("hasResults", true);
  press(Qt::Key_Down);
  EXPECT_EQ(downs(), 2);
  EXPECT_EQ(reaching.count(Qt::Key_Down), 1);
  press(Qt::Key_Return);
  press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(returns(), 3);
  // Return and keypad Enter both ran the action, 1 + 2 = 3 calls, yet neither reached the field;
  // the one press counted is from before there were results.
  EXPECT_EQ(reaching.count(Qt::Key_Return) + reaching.count(Qt::Key_Enter), 1);

  // Never asked: modified keys, Up, Escape, Tab.
  press(Qt::Key_Down, Qt::ShiftModifier);
  // hasResults is still true, so a modified key that did run an action would be consumed and
  // missing from the counts below.
  press(Qt::Key_Down, Qt::AltModifier);
  press(Qt::Key_Return, Qt::ControlModifier);
  press(Qt::Key_Return, Qt::MetaModifier);
  press(Qt::Key_Up);
  press(Qt::Key_Escape);
  EXPECT_EQ(downs(), 2);
  EXPECT_EQ(returns(), 3);
  // One press without results plus the Shift and Alt ones; the handled press is absent.
  EXPECT_EQ(reaching.count(Qt::Key_Down), 3);
  EXPECT_EQ(reaching.count(Qt::Key_Up), 1);

  // Inactive: every key passes without asking.
  view.root()->setProperty("keysActive", false);
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  EXPECT_EQ(downs(), 2);
  EXPECT_EQ(returns(), 3);
  // The three from before plus this one, although hasResults would have had it consumed while
  // active.
  EXPECT_EQ(reaching.count(Qt::Key_Down), 4);
}

TEST_F(SidebarChrome, TheUpdatePill) {
  MacUpdater updater{nullptr};
  int installs = 0;
  int checks = 0;
  updater.setInstallAction([&] { ++installs; });
  updater.setCheck([&] { ++checks; });
  ASSERT_TRUE(load(R"(
  required property var testUpdater
  MacSidebarUpdatePill { objectName: "pill"; y: 10; updater: root.testUpdater })",
                   {{"testUpdater", QVariant::fromValue(&updater)}}));
  QQuickItem* pill = item("pill");
  // With no update pending there is no pill.
  EXPECT_FALSE(pill->isVisible());

  updater.setPendingUpdate(MacPendingUpdate::found);
  ASSERT_TRUE(pill->isVisible());
  EXPECT_EQ(accessibleName(pill), "Update Vorla");
  EXPECT_EQ(findItem(pill, "updatePillText")->property("text").toString(), "Update");
  // An update that is merely found leads to the check action; installing waits for the ready
  // state.
  click(pill);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(installs, 0);

  updater.setPendingUpdate(MacPendingUpdate::ready);
  EXPECT_EQ(accessibleName(pill), "Relaunch to update");
  // The same pill now runs the install action.
  click(pill);
  EXPECT_EQ(installs, 1);

  // The text keeps its size whatever the text-size factor.
  const double size = drawnSize(findItem(pill, "updatePillText")->property("font").value<QFont>());
  // Guards the comparison below: a font without a point size would give a negative value that is
  // equal at both factors.
  EXPECT_GT(size, 0);
  MacTextSize::shared().setScale(1.6);
  EXPECT_EQ(drawnSize(findItem(pill, "updatePillText")->property("font").value<QFont>()), size);
}

}  // namespace
}  // namespace vorla::app::sidebar_chrome_ui_test
