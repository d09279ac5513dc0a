/*
 * Checks how key presses travel through Qt Quick windows: first to the listeners of a shared hub,
 * then to the item with the focus. Most tests load a small QML scene, move the focus by object
 * name, send synthetic key clicks and compare what the listeners and the scene recorded. The key
 * loop tests ask which item is a list, which list holds the focus and which items of a window
 * carry a role. The hub is shared by all its tests, so each one holds its listeners as local
 * tokens that end with the test. The last test reads and sets the scroll position of a Flickable.
 */
#include "platform/qt/quick/key_hub.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/log/system_log.hpp"
#include "platform/qt/quick/key_loop.hpp"
#include "platform/qt/quick/scroll_geometry.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::key_hub_test {
namespace {

using uitest::findItem;
using uitest::QmlView;

// A window the test owns, made key, with the focus moved to `focusName` (none: the content).
class KeyWindow {
 public:
  // A constructor cannot use ASSERT, so a failed load is kept in loaded_ and each test asserts it
  // before it touches the window. Activation is asynchronous, hence the wait for the focus window
  // before any test moves the focus.
  explicit KeyWindow(const QByteArray& qml) {
    loaded_ = view_.loadText(qml);
    if (!loaded_) return;
    view_.window()->requestActivate();
    uitest::waitUntil([&] { return QGuiApplication::focusWindow() == view_.window(); });
  }
  bool loaded() const { return loaded_; }
  QString errors() const { return view_.errors(); }
  QQuickWindow* window() const { return view_.window(); }
  QQuickItem* item(const char* name) const { return findItem(view_.root(), QString::fromLatin1(name)); }
  // Searches the QObject tree rather than the item tree: a Popup is a QObject but not an Item, so
  // item() is the wrong lookup for it.
  QObject* object(const char* name) const { return view_.root()->findChild<QObject*>(QString::fromLatin1(name)); }
  // The name must exist in the scene, since the item found is used without a null check.
  void focus(const char* name) { item(name)->forceActiveFocus(); }
  // Sends a press and a release to the window itself, not to an item, so the hub's listeners get
  // their turn before the focus item.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(view_.window(), static_cast<Qt::Key>(key), modifiers);
  }

 private:
  QmlView view_;
  bool loaded_ = false;
};

// On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier,
// which is why the table pairs them crosswise.
TEST(KeyHub, ModifiersBecomeTheDesktopFlags) {
  struct Row {
    Qt::KeyboardModifiers modifiers;
    std::uint32_t flags;
  };
  for (const Row& row : std::vector<Row>{
           {Qt::NoModifier, 0},
           {Qt::ControlModifier, keyflags::command},
           {Qt::AltModifier, keyflags::option},
           {Qt::MetaModifier, keyflags::control},
           {Qt::ShiftModifier, keyflags::shift},
           {Qt::KeypadModifier, keyflags::numericPad},
           {Qt::GroupSwitchModifier, 0},
           {Qt::ShiftModifier | Qt::AltModifier | Qt::GroupSwitchModifier, keyflags::shift | keyflags::option},
       }) {
    // A modifier without a desktop flag is dropped and leaves the others intact: Shift, Alt and
    // GroupSwitch together give just shift and option.
    EXPECT_EQ(keyFlags(row.modifiers), row.flags) << row.modifiers.toInt();
  }
  // Only Numeric Pad (of what Qt can carry) passes the mask of plain keys.
  EXPECT_EQ(keyFlags(Qt::KeypadModifier) & keyflags::modifierMask, 0u);
  // Each of these four must survive the mask on its own, or a shortcut held with it would pass for
  // a plain key.
  for (auto modifier : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier, Qt::ShiftModifier}) {
    EXPECT_NE(keyFlags(modifier) & keyflags::modifierMask, 0u);
  }
}

// The listener is a sibling of the text area and never has the focus, so its handler can only be
// reached through the hub. The pageDowns property counts the keys that got past the hub to the
// focus item.
constexpr const char* kForm = R"(
import QtQuick
import QtQuick.Controls
Item {
  width: 300; height: 300
  Item { objectName: "listener" }
  TextArea { objectName: "area"; width: 200; height: 100
    property int pageDowns: 0
    Keys.onPressed: (event) => { if (event.key === Qt.Key_PageDown) pageDowns++ } }
})";

TEST(KeyHub, AConsumedKeyNeverReachesTheFocusItemAndAnEndedTokenGetsNothing) {
  KeyWindow window(kForm);
  ASSERT_TRUE(window.loaded()) << window.errors().toStdString();
  window.focus("area");
  std::vector<int> seen;
  // Captured by reference, so the test can change the first listener's answer between presses
  // without registering it again, which would alter the order.
  bool consume = true;
  auto first = KeyHub::shared().listen(window.item("listener"), [&](const QKeyEvent& event) {
    seen.push_back(event.key());
    return consume;
  });
  int laterCalls = 0;
  // The comma expression counts the call and then returns false, so this listener never stops a
  // key.
  auto later = KeyHub::shared().listen(window.item("listener"), [&](const QKeyEvent&) { return ++laterCalls, false; });

  // The first listener consumes this key, so neither the later listener nor the text area sees it.
  window.press(Qt::Key_PageDown);
  EXPECT_EQ(seen, std::vector<int>{Qt::Key_PageDown});  // offered once, at window level
  EXPECT_EQ(laterCalls, 0);
  EXPECT_EQ(window.item("area")->property("pageDowns").toInt(), 0);

  consume = false;
  window.press(Qt::Key_PageDown);
  EXPECT_EQ(laterCalls, 1);  // in installation order
  EXPECT_EQ(window.item("area")->property("pageDowns").toInt(), 1);

  // Two ways to end a token: reset it, or assign an empty one over it. After either, the counts
  // stay at 2 and 1 while the text area goes from 1 to 2.
  first.reset();
  later = {};
  window.press(Qt::Key_PageDown);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(laterCalls, 1);
  EXPECT_EQ(window.item("area")->property("pageDowns").toInt(), 2);
}

TEST(KeyHub, AThrowingHandlerIsLoggedOnceAndTheKeyGoesOn) {
  KeyWindow window(kForm);
  ASSERT_TRUE(window.loaded()) << window.errors().toStdString();
  window.focus("area");
  // The test keeps its own shared pointer to the sink so that it can count the records after the
  // press.
  auto sink = std::make_shared<CapturingLogSink>();
  ScopedLogSink scoped(sink);
  // The return type must be spelled out: a body that only throws would be deduced as void, not as
  // the bool a handler returns.
  auto throwing = KeyHub::shared().listen(window.item("listener"), [](const QKeyEvent&) -> bool {
    throw std::runtime_error("a fault");
  });
  int nextCalls = 0;
  auto next = KeyHub::shared().listen(window.item("listener"), [&](const QKeyEvent&) { return ++nextCalls, false; });
  window.press(Qt::Key_PageDown);
  // One click is a press and a release, yet there is a single record. The throw counts as not
  // consumed, so the next listener and the text area still get the key.
  EXPECT_EQ(sink->records().size(), 1u);
  EXPECT_EQ(nextCalls, 1);
  EXPECT_EQ(window.item("area")->property("pageDowns").toInt(), 1);
}

TEST(KeyHub, AListenerTakesOnlyKeysOfItsWindowWithTheFocusInItsLayer) {
  KeyWindow window(R"(
import QtQuick
import QtQuick.Controls
Item {
  width: 300; height: 300
  Item { objectName: "behind" }
  TextField { objectName: "field"; width: 100; height: 30 }
  Popup { objectName: "sheet"; parent: Overlay.overlay; width: 200; height: 200; modal: true
    Item { objectName: "inSheet"; width: 10; height: 10 }
    Button { objectName: "sheetButton"; text: "OK"; y: 50 } }
})");
  ASSERT_TRUE(window.loaded()) << window.errors().toStdString();
  // Making this second window takes the activation away from the first, so the first one is
  // activated again below before its focus is used.
  KeyWindow other("import QtQuick\nItem { width: 50; height: 50; Item { objectName: \"elsewhere\" } }");
  ASSERT_TRUE(other.loaded());

  std::vector<std::string> takers;
  // The name is captured by value because the handler outlives this call, while takers is shared
  // by reference. Returning false lets the key go on, so takers lists every listener that was
  // offered it, in order.
  auto listen = [&](QQuickItem* item, std::string name) {
    return KeyHub::shared().listen(item, [&takers, name](const QKeyEvent&) { return takers.push_back(name), false; });
  };
  auto behind = listen(window.item("behind"), "behind");
  auto inSheet = listen(window.item("inSheet"), "inSheet");
  auto elsewhere = listen(other.item("elsewhere"), "elsewhere");

  window.window()->requestActivate();
  ASSERT_TRUE(uitest::waitUntil([&] { return QGuiApplication::focusWindow() == window.window(); }));
  window.focus("field");
  // All three listeners are installed, but inSheet belongs to a popup that is still closed and
  // elsewhere to the other window, so just behind is asked.
  window.press(Qt::Key_PageDown);
  EXPECT_EQ(takers, std::vector<std::string>{"behind"});

  takers.clear();
  QObject* sheet = window.object("sheet");
  ASSERT_NE(sheet, nullptr);
  QMetaObject::invokeMethod(sheet, "open");
  // The opened property turns true only once the popup's enter transition is over, so the test
  // waits instead of reading it right after the call.
  ASSERT_TRUE(uitest::waitUntil([&] { return sheet->property("opened").toBool(); }));
  window.focus("sheetButton");
  // Content inside a popup has a layer of its own, ordinary window content has none (null). With
  // the focus on the sheet's button, the listener behind the sheet is therefore passed over.
  EXPECT_NE(keyLayerOf(window.item("inSheet")), nullptr);
  EXPECT_EQ(keyLayerOf(window.item("behind")), nullptr);
  window.press(Qt::Key_PageDown);
  EXPECT_EQ(takers, std::vector<std::string>{"inSheet"});

  // A listener of every window takes keys wherever the focus is, after the earlier ones.
  takers.clear();
  auto everywhere =
      KeyHub::shared().listenInEveryWindow([&takers](const QKeyEvent&) { return takers.push_back("everywhere"), false; });
  window.press(Qt::Key_PageDown);
  // The other window is not activated again: the click is delivered straight to it, so its own
  // listener answers first and the one for every window second.
  other.press(Qt::Key_PageDown);
  EXPECT_EQ(takers, (std::vector<std::string>{"inSheet", "everywhere", "elsewhere", "everywhere"}));
  everywhere.reset();
  takers.clear();
  other.press(Qt::Key_PageDown);
  EXPECT_EQ(takers, std::vector<std::string>{"elsewhere"});
}

TEST(KeyFocus, TellsTheComposerEditableTextListsAndTheRest) {
  KeyWindow window(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
  width: 400; height: 400
  TextArea { objectName: "composer"; KeyLoop.role: KeyLoop.Composer; width: 100; height: 40 }
  TextArea { objectName: "area"; y: 50; width: 100; height: 40 }
  TextEdit { objectName: "reply"; y: 100; width: 100; height: 40; readOnly: true; text: "a reply" }
  TextField { objectName: "field"; y: 150; width: 100; height: 30 }
  ListView { objectName: "list"; y: 200; width: 100; height: 50; model: 3; delegate: Text { text: index } }
  ListView { objectName: "emptyList"; y: 250; width: 100; height: 50; currentIndex: -1 }
  Button { objectName: "button"; y: 300; text: "OK" }
})");
  ASSERT_TRUE(window.loaded()) << window.errors().toStdString();
  // Nothing in the scene has been given the focus yet.
  EXPECT_EQ(keyFocusOf(window.window()).kind, FocusKind::None);
  struct Row {
    const char* item;
    FocusKind kind;
  };
  // The composer and area items are both a TextArea, and the role alone tells them apart.
  // Read-only text counts as Other, since typing cannot change it. A list stays a list even with
  // no rows and no current index.
  for (const Row& row : std::vector<Row>{{"composer", FocusKind::Composer},
                                         {"area", FocusKind::EditableText},
                                         {"reply", FocusKind::Other},
                                         {"field", FocusKind::EditableText},
                                         {"list", FocusKind::List},
                                         {"emptyList", FocusKind::List},
                                         {"button", FocusKind::Other}}) {
    window.focus(row.item);
    EXPECT_EQ(keyFocusOf(window.window()).kind, row.kind) << row.item;
  }
  QQuickItem* composer = window.item("composer");
  // The loop above left the focus on the button, and holdsLineBreak is asked of the focused item,
  // so the composer needs the focus back.
  window.focus("composer");
  EXPECT_FALSE(keyFocusOf(window.window()).holdsLineBreak);
  composer->setProperty("text", QStringLiteral("one\ntwo"));
  EXPECT_TRUE(keyFocusOf(window.window()).holdsLineBreak);
  EXPECT_EQ(keyFocusOf(nullptr).kind, FocusKind::None);
}

// A list is one by what it is: tagged KeyLoop.List, whatever its type (a focus scope over a
// flickable, as the sidebar's chat list is), or an item view. The nearest list at or above the
// focus decides: a tagged one holds whatever is focused within it; an item view holds the focus
// itself or through its current row, not through another row's content. The focus kind, the
// presenter and QML's KeyLoop.focusIsInList() all ask the same.
TEST(KeyLoop, KnowsAListByItsRoleOrItsTypeAndWhetherItHoldsTheFocus) {
  KeyWindow window(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
  objectName: "content"
  width: 400; height: 600
  FocusScope {
    objectName: "sidebar"; width: 200; height: 200
    KeyLoop.role: KeyLoop.List
    Flickable {
      objectName: "sidebarFlickable"; anchors.fill: parent; contentHeight: 400
      Button { objectName: "inSidebar"; text: "Ask again" }
    }
  }
  ListView {
    objectName: "rows"; y: 200; width: 200; height: 150; model: 3; currentIndex: 1
    delegate: FocusScope {
      required property int index
      objectName: "row" + index; width: 200; height: 40
      Button { objectName: "rowButton" + index; text: "Rate" }
    }
  }
  Button { objectName: "outside"; y: 400; text: "OK" }
  Item { objectName: "asker"; KeyLoop.role: KeyLoop.None }
})");
  ASSERT_TRUE(window.loaded()) << window.errors().toStdString();
  EXPECT_TRUE(KeyLoop::isList(window.item("sidebar")));
  EXPECT_TRUE(KeyLoop::isList(window.item("rows")));
  // The question is about the item itself: lying inside a tagged list does not make this Flickable
  // a list.
  EXPECT_FALSE(KeyLoop::isList(window.item("sidebarFlickable")));
  EXPECT_FALSE(KeyLoop::isList(window.item("outside")));
  EXPECT_FALSE(KeyLoop::isList(nullptr));
  EXPECT_EQ(KeyLoop::focusedList(window.window()), nullptr);
  EXPECT_EQ(KeyLoop::focusedList(nullptr), nullptr);

  // Passing false looks up the attached object without creating one. It exists because the scene
  // sets a role on this item, even though that role is None.
  auto* asker = qobject_cast<KeyLoopAttached*>(qmlAttachedPropertiesObject<KeyLoop>(window.item("asker"), false));
  ASSERT_NE(asker, nullptr);
  struct Row {
    const char* focus;
    const char* list;  // null: none holds the focus
    FocusKind kind;
  };
  // The rows list has currentIndex 1, so the button in row 1 counts as focus in the list. The
  // button in row 0 does not: its nearest list is the same, but its row is not the current one.
  for (const Row& row : std::vector<Row>{{"sidebar", "sidebar", FocusKind::List},
                                         {"inSidebar", "sidebar", FocusKind::List},
                                         {"rows", "rows", FocusKind::List},
                                         {"row1", "rows", FocusKind::List},
                                         {"rowButton1", "rows", FocusKind::List},
                                         {"rowButton0", nullptr, FocusKind::Other},
                                         {"outside", nullptr, FocusKind::Other}}) {
    window.focus(row.focus);
    // If the focus had not arrived, the checks below would describe some other item.
    ASSERT_TRUE(window.item(row.focus)->hasActiveFocus()) << row.focus;
    EXPECT_EQ(KeyLoop::focusedList(window.window()), row.list ? window.item(row.list) : nullptr) << row.focus;
    EXPECT_EQ(keyFocusOf(window.window()).kind, row.kind) << row.focus;
    // The asker is in no list and never focused, so its answer depends on the window's focus and
    // not on where the asking item stands.
    EXPECT_EQ(asker->focusIsInList(), row.list != nullptr) << row.focus;
  }

  // QML asks on any item.
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
FocusScope {
  width: 200; height: 200
  property bool askedOff: false
  property bool askedOn: false
  FocusScope { id: list; objectName: "list"; width: 100; height: 100; KeyLoop.role: KeyLoop.List }
  Item { id: other; objectName: "other"; y: 100; width: 100; height: 100; activeFocusOnTab: true }
  function ask() { return other.KeyLoop.focusIsInList() }
})")) << view.errors().toStdString();
  view.window()->requestActivate();
  ASSERT_TRUE(uitest::waitUntil([&] { return QGuiApplication::focusWindow() == view.window(); }));
  findItem(view.root(), QStringLiteral("other"))->forceActiveFocus();
  QVariant off;
  // A QML function without type annotations returns a QVariant, so the return argument must have
  // that type for the call to match.
  QMetaObject::invokeMethod(view.root(), "ask", Q_RETURN_ARG(QVariant, off));
  EXPECT_FALSE(off.toBool());
  findItem(view.root(), QStringLiteral("list"))->forceActiveFocus();
  QVariant on;
  QMetaObject::invokeMethod(view.root(), "ask", Q_RETURN_ARG(QVariant, on));
  EXPECT_TRUE(on.toBool());
}

TEST(KeyLoop, KeepsTheTaggedItemsOfEachWindowInTaggingOrder) {
  KeyWindow window(R"(
import QtQuick
import PlatformUI
Item {
  Item { objectName: "composer"; KeyLoop.role: KeyLoop.Composer }
  Item { objectName: "list"; KeyLoop.role: KeyLoop.List }
  Item { objectName: "plain" }
})");
  ASSERT_TRUE(window.loaded()) << window.errors().toStdString();
  KeyWindow other("import QtQuick\nimport PlatformUI\nItem { Item { objectName: \"search\"; KeyLoop.role: KeyLoop.Search } }");
  ASSERT_TRUE(other.loaded()) << other.errors().toStdString();
  // The search item of the other window must not appear here, as each window has its own list.
  EXPECT_EQ(KeyLoop::taggedItems(window.window()), (std::vector<QQuickItem*>{window.item("composer"), window.item("list")}));
  EXPECT_EQ(KeyLoop::roleOf(window.item("plain")), KeyLoop::None);
  EXPECT_EQ(KeyLoop::roleOf(other.item("search")), KeyLoop::Search);

  auto* plain = window.item("plain");
  // The plain item has no attached object yet, so true is needed to create one. The composer's
  // already exists, so false is enough there.
  qobject_cast<KeyLoopAttached*>(qmlAttachedPropertiesObject<KeyLoop>(plain, true))->setRole(KeyLoop::Search);
  auto* composerTag = qobject_cast<KeyLoopAttached*>(qmlAttachedPropertiesObject<KeyLoop>(window.item("composer"), false));
  composerTag->setRole(KeyLoop::None);
  EXPECT_EQ(KeyLoop::taggedItems(window.window()), (std::vector<QQuickItem*>{window.item("list"), plain}));
  // Tagging again appends instead of restoring the old place: composer, list becomes list, plain
  // and then list, plain, composer.
  composerTag->setRole(KeyLoop::Composer);
  EXPECT_EQ(KeyLoop::taggedItems(window.window()),
            (std::vector<QQuickItem*>{window.item("list"), plain, window.item("composer")}));
}

TEST(ScrollGeometry, MeasuresFromTheTopInsetAndScrollsWithoutAnimation) {
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
Flickable {
  width: 200; height: 100; contentHeight: 500; topMargin: 10; bottomMargin: 20
  Behavior on contentY { NumberAnimation { duration: 10000 } }
})")) << view.errors().toStdString();
  auto* flickable = qobject_cast<QQuickItem*>(view.root());
  const auto geometry = scrollGeometryOf(flickable);
  ASSERT_TRUE(geometry);
  // The content rests at -10 because the top margin of 10 lies above its zero. The 90 is that
  // offset plus the height of 100.
  EXPECT_EQ(*geometry, (ScrollGeometry{-10, 500, 10, 20, 100, 100, 200, -10, 90}));
  // An ordinary write to contentY would start the 10 second Behavior and still read close to -10.
  // Reading exactly 150 at once shows that the animation was bypassed.
  scrollInstantly(flickable, 150);
  EXPECT_EQ(scrollGeometryOf(flickable)->offsetY, 150);
  // The first item below the Flickable is not a Flickable itself, so it yields an empty result.
  EXPECT_FALSE(scrollGeometryOf(view.root()->findChild<QQuickItem*>()));
}

}  // namespace
}  // namespace platform::key_hub_test
