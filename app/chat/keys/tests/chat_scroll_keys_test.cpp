/*
 * Checks the path of a scroll key in two stages. Tables cover the plain decisions: which keys a
 * focus leaves to the list, which key and modifiers make a scroll key, and where that key scrolls
 * from a given geometry. The `ChatKeysTest` cases then load a QML scene, send key clicks to its
 * window and read from `taken` what the monitor offered, so real focus, a text area and a modal
 * popup take part. The last test follows the monitor's listening as it enters and leaves a window.
 */
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "app/chat/keys/chat_scroll_key.hpp"
#include "app/chat/keys/chat_scroll_key_monitor.hpp"
#include "app/chat/keys/tests/recording_scroll_actions.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::chat_scroll_keys_test {
namespace {

using platform::FocusKind;
using platform::KeyFocus;
namespace keyflags = platform::keyflags;

// The composer's first flag outranks its second: once it is set nothing is left to the list,
// whatever the second says. The second alone only takes the Option arrows away.
TEST(FirstResponderKeyPolicy, FollowsTheFocusedItemInOrder) {
  struct Row {
    KeyFocus focus;
    FirstResponderKeyPolicy policy;
  };
  for (const Row& row : std::vector<Row>{
           {{FocusKind::None}, FirstResponderKeyPolicy::allKeys},
           {{FocusKind::Composer, false, false}, FirstResponderKeyPolicy::pageKeysAndOptionArrows},
           {{FocusKind::Composer, false, true}, FirstResponderKeyPolicy::pageKeys},
           {{FocusKind::Composer, true, false}, FirstResponderKeyPolicy::none},
           {{FocusKind::Composer, true, true}, FirstResponderKeyPolicy::none},
           {{FocusKind::EditableText}, FirstResponderKeyPolicy::none},
           {{FocusKind::List}, FirstResponderKeyPolicy::none},
           {{FocusKind::Other}, FirstResponderKeyPolicy::allKeys},
       }) {
    EXPECT_EQ(firstResponderKeyPolicy(row.focus), row.policy) << static_cast<int>(row.focus.kind);
  }
}

TEST(ScrollKeyFor, TakesPlainPageKeysAndExactlyOptionArrows) {
  using Policy = FirstResponderKeyPolicy;
  struct Row {
    int key;
    std::uint32_t flags;
    Policy policy;
    std::optional<ChatScrollKey> result;
  };
  // The modifiers are judged after the ones that pass are set aside. Option with Numeric Pad
  // therefore still counts as exactly Option, while Option with Shift does not, and a bare arrow
  // is no scroll key under any policy listed here.
  for (const Row& row : std::vector<Row>{
           {Qt::Key_PageUp, 0, Policy::allKeys, ChatScrollKey::pageUp},
           {Qt::Key_PageDown, 0, Policy::pageKeys, ChatScrollKey::pageDown},
           {Qt::Key_PageUp, 0, Policy::pageKeysAndOptionArrows, ChatScrollKey::pageUp},
           // Home and End are the composer's: they move its caret within the line.
           {Qt::Key_Home, 0, Policy::pageKeysAndOptionArrows, std::nullopt},
           {Qt::Key_End, 0, Policy::pageKeysAndOptionArrows, std::nullopt},
           {Qt::Key_Home, 0, Policy::pageKeys, std::nullopt},
           {Qt::Key_End, 0, Policy::pageKeys, std::nullopt},
           {Qt::Key_Home, 0, Policy::allKeys, ChatScrollKey::top},
           {Qt::Key_End, 0, Policy::allKeys, ChatScrollKey::bottom},
           {Qt::Key_PageDown, 0, Policy::none, std::nullopt},
           // Caps Lock, Numeric Pad and Function pass; Shift, Control, Option, Command and Help do not.
           {Qt::Key_PageUp, keyflags::numericPad | keyflags::function | keyflags::capsLock, Policy::allKeys,
            ChatScrollKey::pageUp},
           {Qt::Key_PageDown, keyflags::shift, Policy::allKeys, std::nullopt},
           {Qt::Key_End, keyflags::command, Policy::allKeys, std::nullopt},
           {Qt::Key_Home, keyflags::control, Policy::allKeys, std::nullopt},
           {Qt::Key_PageDown, keyflags::option, Policy::allKeys, std::nullopt},
           {Qt::Key_PageDown, keyflags::help, Policy::allKeys, std::nullopt},
           {Qt::Key_Up, keyflags::option, Policy::allKeys, ChatScrollKey::pageUp},
           {Qt::Key_Down, keyflags::option | keyflags::numericPad, Policy::allKeys, ChatScrollKey::pageDown},
           {Qt::Key_Down, keyflags::option, Policy::pageKeys, std::nullopt},
           {Qt::Key_Up, keyflags::option, Policy::pageKeysAndOptionArrows, ChatScrollKey::pageUp},
           {Qt::Key_Down, keyflags::option | keyflags::shift, Policy::allKeys, std::nullopt},
           {Qt::Key_Down, 0, Policy::allKeys, std::nullopt},
           {Qt::Key_A, 0, Policy::allKeys, std::nullopt},
       }) {
    EXPECT_EQ(scrollKeyFor(row.key, row.flags, row.policy), row.result) << row.key << " " << row.flags;
  }
}

// offset, content, top inset, bottom inset, container, visible (height), visible width.
platform::ScrollGeometry geometryAt(double offsetY, double contentHeight = 2000, double topInset = 10) {
  // The last two values run from the offset to one container height below it, so a test chooses
  // the offset and the visible range follows.
  return {offsetY, contentHeight, topInset, 20, 500, 500, 300, offsetY, offsetY + 500};
}

TEST(HandleScrollKey, PassesWithoutGeometryOrMessagesAndSwallowsWhenNothingScrolls) {
  testing::ScrollStateHarness list;
  auto& state = *list.state;
  // False lets the key go on to the window. With no geometry stored yet there is no page to
  // measure.
  EXPECT_FALSE(handleScrollKey(ChatScrollKey::pageDown, state, true, list.actions));
  state.storeGeometry(geometryAt(0));
  // The geometry is there now, so the third argument, false for a list without messages, is what
  // turns the key away.
  EXPECT_FALSE(handleScrollKey(ChatScrollKey::pageDown, state, false, list.actions));
  // 470 + 20 − 500 = −10 ≤ 1 − 10: the conversation fits.
  state.storeGeometry(geometryAt(-10, 470));
  for (auto key : {ChatScrollKey::pageUp, ChatScrollKey::pageDown, ChatScrollKey::top, ChatScrollKey::bottom}) {
    // True although nothing can move: the key still belongs to the list, and passing it on could
    // make something else in the window react.
    EXPECT_TRUE(handleScrollKey(key, state, true, list.actions));
  }
  EXPECT_TRUE(list.actions->scrolls.empty());
}

TEST(HandleScrollKey, PagesInstantlyJumpsToTheLatestEndAndGoesToTheTopEdge) {
  // maxOffset = 2000 + 20 − 500 = 1520; page = 500 − 44 = 456. A jump is the eased scroll to the
  // newest end and leaves the list pinned; a key scroll is instant and moves the list away.
  struct Row {
    double offsetY;
    ChatScrollKey key;
    std::string scroll;
    ChatMessageScrollIntent intent;
  };
  using enum ChatMessageScrollIntent;
  // The offsets lie close around the 1-point tolerance at both ends. 1062 + 456 = 1518 is just
  // under 1519 and stays a plain offset, while 1064 reaches 1520 and becomes the jump that pins
  // the list. 466 − 456 = 10 is clear of the top at −10.
  for (const Row& row : std::vector<Row>{
           {600, ChatScrollKey::pageDown, "offset:1056", userScrolledAway},
           {600, ChatScrollKey::pageUp, "offset:144", userScrolledAway},
           {400, ChatScrollKey::pageUp, "topEdge", userScrolledAway},  // −56 is past the top
           {447, ChatScrollKey::pageUp, "topEdge", userScrolledAway},  // −9 is within 1 point of −10
           {466, ChatScrollKey::pageUp, "offset:10", userScrolledAway},
           {1064, ChatScrollKey::pageDown, "latestEdge", bottomPinned},  // 1520 ≥ 1519
           {1062, ChatScrollKey::pageDown, "offset:1518", userScrolledAway},
           {600, ChatScrollKey::bottom, "latestEdge", bottomPinned},
           {600, ChatScrollKey::top, "topEdge", userScrolledAway},
       }) {
    // A fresh state for each row, since a scroll changes the intent and would carry over into the
    // next one.
    testing::ScrollStateHarness list;
    list.state->storeGeometry(geometryAt(row.offsetY));
    EXPECT_TRUE(handleScrollKey(row.key, *list.state, true, list.actions));
    EXPECT_EQ(list.actions->take(), std::vector<std::string>{row.scroll}) << row.offsetY;
    EXPECT_EQ(list.state->scrollIntent(), row.intent) << row.offsetY;
  }
}

// The handler accepts whatever it is offered, so `taken` lists exactly the keys the monitor
// offered, in order. `KeyLoop.role` is what marks the text area as the composer, and `enabledKeys`
// lets a test switch the monitor off through its binding.
constexpr const char* kChat = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Chat.Keys
Item {
  width: 400; height: 400
  property var taken: []
  property bool enabledKeys: true
  ChatScrollKeyMonitor { objectName: "monitor"; isEnabled: enabledKeys
    onKey: (event) => { taken = taken.concat([event.key]); event.accepted = true } }
  TextArea { objectName: "composer"; KeyLoop.role: KeyLoop.Composer; y: 300; width: 300; height: 60 }
  Button { objectName: "button"; text: "OK" }
  Popup { objectName: "modal"; parent: Overlay.overlay; modal: true; width: 200; height: 200
    Button { objectName: "inModal"; text: "Close" } }
})";

class ChatKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A QML error would otherwise surface later as a missing item, so the loader's own messages
    // are printed here.
    ASSERT_TRUE(view_.loadText(kChat)) << view_.errors().toStdString();
    activate(view_.window());
  }
  // Returns void because the ASSERT macros need it: on failure they return from the function they
  // stand in.
  static void activate(QQuickWindow* window) {
    window->requestActivate();
    // `requestActivate` only asks. The focus arrives later through the event loop, and keys sent
    // before then would test the wrong state.
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return QGuiApplication::focusWindow() == window; }));
  }
  QQuickItem* item(const char* name) { return platform::uitest::findItem(view_.root(), QString::fromLatin1(name)); }
  // Reads and clears in one step, so a check covers just the presses since the last call.
  std::vector<int> taken() {
    std::vector<int> keys;
    for (const QVariant& key : view_.root()->property("taken").toList()) keys.push_back(key.toInt());
    view_.root()->setProperty("taken", QVariantList{});
    return keys;
  }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Sent to the window and not to an item, so that the press passes the monitor before the
    // focused item can use it. A click is a press and a release, yet a key is expected in `taken`
    // once.
    QTest::keyClick(view_.window(), static_cast<Qt::Key>(key), modifiers);
  }

  platform::uitest::QmlView view_;
};

// The QML side receives the key as a plain int, so the expectations compare ints.
constexpr int kPageUp = static_cast<int>(ChatScrollKey::pageUp);
constexpr int kPageDown = static_cast<int>(ChatScrollKey::pageDown);

TEST_F(ChatKeysTest, TheComposerLeavesPageKeysAlwaysOptionArrowsOnlyOnOneLineAndHomeAndEndNever) {
  auto* composer = item("composer");
  composer->forceActiveFocus();
  press(Qt::Key_PageDown);
  // The composer is still empty and so has a single line, which leaves Option with an arrow to the
  // list.
  press(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(taken(), (std::vector<int>{kPageDown, kPageDown}));

  // Home and End move the composer's caret; with the keyboard elsewhere they are the list's.
  composer->setProperty("text", QStringLiteral("abc def"));
  // Puts the caret in the middle of the 7 characters, so that both Home, to 0, and End, to 7, have
  // to move it.
  composer->setProperty("cursorPosition", 4);
  press(Qt::Key_Home);
  EXPECT_EQ(composer->property("cursorPosition").toInt(), 0);
  press(Qt::Key_End);
  EXPECT_EQ(composer->property("cursorPosition").toInt(), 7);
  // Together with the caret positions this shows that the composer got both keys and the monitor
  // offered neither.
  EXPECT_TRUE(taken().empty());
  item("button")->forceActiveFocus();
  press(Qt::Key_Home);
  press(Qt::Key_End);
  EXPECT_EQ(taken(), (std::vector<int>{static_cast<int>(ChatScrollKey::top), static_cast<int>(ChatScrollKey::bottom)}));
  composer->forceActiveFocus();

  // With a second line the arrows have somewhere to go inside the text, so Option with Down now
  // stays with the composer and just Page Down is taken.
  composer->setProperty("text", QStringLiteral("one\ntwo"));
  press(Qt::Key_PageDown);
  press(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(taken(), (std::vector<int>{kPageDown}));

  // An input method composing: nothing is taken.
  QInputMethodEvent composing(QStringLiteral("ka"), {});
  // Delivered straight to the composer, as no input method runs in the test. The preedit text
  // check below makes sure the composition really started.
  QCoreApplication::sendEvent(composer, &composing);
  ASSERT_EQ(composer->property("preeditText").toString(), QStringLiteral("ka"));
  press(Qt::Key_PageDown);
  EXPECT_TRUE(taken().empty());
}

TEST_F(ChatKeysTest, ModifiedKeysPassAndTheKeypadFlagIsTaken) {
  // A focused button leaves every scroll key to the list, so only the modifiers can be the reason
  // a key passes here.
  item("button")->forceActiveFocus();
  press(Qt::Key_PageDown, Qt::ShiftModifier);
  press(Qt::Key_End, Qt::ControlModifier);
  press(Qt::Key_Home, Qt::MetaModifier);
  EXPECT_TRUE(taken().empty());
  press(Qt::Key_PageUp, Qt::KeypadModifier);
  EXPECT_EQ(taken(), (std::vector<int>{kPageUp}));
  // Reaches `isEnabled` through the binding. The monitor stays in its window, but finds no scroll
  // key while disabled.
  view_.root()->setProperty("enabledKeys", false);
  press(Qt::Key_PageUp);
  EXPECT_TRUE(taken().empty());
}

TEST_F(ChatKeysTest, KeysOfAnotherWindowOrOfAModalPopupOverTheListPass) {
  auto* monitor = qobject_cast<ChatScrollKeyMonitor*>(item("monitor"));
  ASSERT_NE(monitor, nullptr);
  EXPECT_TRUE(monitor->isListening());

  // A second window of the same application: its keys must not reach the monitor of the first.
  platform::uitest::QmlView other;
  ASSERT_TRUE(other.loadText("import QtQuick\nItem { width: 50; height: 50 }"));
  activate(other.window());
  QTest::keyClick(other.window(), Qt::Key_PageDown);
  EXPECT_TRUE(taken().empty());

  activate(view_.window());
  QObject* modal = view_.root()->findChild<QObject*>(QStringLiteral("modal"));
  // Called by name, so the test needs no C++ type for the popup.
  QMetaObject::invokeMethod(modal, "open");
  // `opened` turns true once the popup has finished opening, which may take several turns of the
  // event loop.
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return modal->property("opened").toBool(); }));
  // A button elsewhere leaves Page Down to the list, so what holds the key back here is the modal
  // popup and not the kind of item in focus.
  item("inModal")->forceActiveFocus();
  press(Qt::Key_PageDown);
  EXPECT_TRUE(taken().empty());
  QMetaObject::invokeMethod(modal, "close");
  // Waits for `visible` and not for the call to return, since a popup can stay on screen while it
  // closes.
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !modal->property("visible").toBool(); }));
  item("button")->forceActiveFocus();
  press(Qt::Key_PageDown);
  // The same press counts again once the popup is gone, so the monitor was held back and not
  // switched off.
  EXPECT_EQ(taken(), (std::vector<int>{kPageDown}));
}

TEST(ChatScrollKeyMonitor, ListensExactlyWhileInAWindow) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText("import QtQuick\nItem { width: 50; height: 50 }"));
  ChatScrollKeyMonitor monitor;
  EXPECT_FALSE(monitor.isListening());
  // Taking a parent that is in a window puts the item in that window as well, and this alone
  // starts the listening.
  monitor.setParentItem(qobject_cast<QQuickItem*>(view.root()));
  EXPECT_TRUE(monitor.isListening());
  monitor.setParentItem(nullptr);
  EXPECT_FALSE(monitor.isListening());
  // Made straight into a window (a C++ parent), it listens as well.
  ChatScrollKeyMonitor placed(qobject_cast<QQuickItem*>(view.root()));
  // `placed` is declared after `view` and so is destroyed first, leaving its parent in time. In
  // the other order the parent would delete an object on the stack.
  EXPECT_TRUE(placed.isListening());
}

}  // namespace
}  // namespace vorla::app::chat_scroll_keys_test
