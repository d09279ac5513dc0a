/*
 * Drives the keyboard scrolling of the home feed and of page forms, and checks where the content
 * ends up. The feed tests call the keys object directly or press keys in a real window, after the
 * sizes of a bare Flickable have been set from C++. The form tests load QML with a keys item
 * inside the scrolled content and rely on focus, modifiers and visibility to decide whether a key
 * scrolls. The last two tests press nothing and ask the keys item which Flickable it would pick.
 * The views must be active before keys are sent, and offsets are exact numbers because a page is
 * the visible height less 44.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/shell/mac_feed_scroll_keys.hpp"
#include "app/shell/mac_page_scroll_keys.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/qt/quick/scroll_geometry.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::mac_scroll_keys_test {
namespace {

namespace fs = std::filesystem;
using platform::uitest::findItem;
using platform::uitest::activate;
using platform::uitest::nextMainTurns;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// At rest at the top this is minus the top margin, not 0. The geometry is dereferenced unchecked,
// so the item passed must be one that has it.
double offsetOf(QQuickItem* flickable) { return platform::scrollGeometryOf(flickable)->offsetY; }

// The home feed: a Flickable of the harness and its keys, over a text size of the test's own.
class FeedKeysTest : public ::testing::Test {
 protected:
  // The comma expression creates the folder before the settings file in it is opened. Process id
  // and test name in the path keep tests that run at the same time apart.
  FeedKeysTest()
      : folder_(fs::temp_directory_path() / ("feed-keys-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        textSize_((fs::create_directories(folder_), platform::SettingsStore::openFile(folder_ / "suite.json"))) {}
  ~FeedKeysTest() override { fs::remove_all(folder_); }

  // The Flickable in the QML has only a width; its height, content height and margin come from the
  // arguments. The keys object is not given the feed here, so a test can look at the state before
  // setFlickable. A failed ASSERT leaves only this helper, not the calling test.
  void load(double height, double contentHeight, double topMargin = 0) {
    ASSERT_TRUE(view_.loadText(R"(
import QtQuick
import QtQuick.Controls
Item {
  width: 300; height: 600
  Flickable { objectName: "feed"; width: 300 }
  Button { objectName: "button"; y: 550; text: "OK" }
})")) << view_.errors().toStdString();
    feed_ = findItem(view_.root(), "feed");
    feed_->setHeight(height);
    feed_->setProperty("contentHeight", contentHeight);
    feed_->setProperty("topMargin", topMargin);
    // Sizes and margin are set first, because the resting place at the top depends on the margin:
    // with a margin of 8 the feed starts at −8.
    platform::scrollInstantly(feed_, -topMargin);
    keys_ = new MacFeedScrollKeys(textSize_, qobject_cast<QQuickItem*>(view_.root()));
    keys_->setIsEnabled(true);
    ASSERT_TRUE(activate(view_.window()));
  }

  // Must stay declared before textSize_: members are initialised in declaration order, and the
  // settings file lies in this folder.
  fs::path folder_;
  MacTextSize textSize_;
  QmlView view_;
  QQuickItem* feed_ = nullptr;
  MacFeedScrollKeys* keys_ = nullptr;
};

// A false result means the key was not taken. Enabling the keys is not enough for that to change;
// they also need a Flickable to read the geometry from.
TEST_F(FeedKeysTest, WithoutGeometryTheKeysPass) {
  load(100, 1000);
  EXPECT_FALSE(keys_->scroll(ChatScrollKey::pageDown));
  keys_->setFlickable(feed_);
  EXPECT_TRUE(keys_->geometry().has_value());
  EXPECT_TRUE(keys_->scroll(ChatScrollKey::pageDown));
}

// Taking a key and moving are separate results: scroll returns true here although the offset stays
// at the top, −3.
TEST_F(FeedKeysTest, ContentWithinOnePointOfTheContainerIsSwallowedWithoutMoving) {
  load(100, 98, 3);  // 3 + 98 − 100 = 1 ≤ 1 − 3
  keys_->setFlickable(feed_);
  for (auto key : {ChatScrollKey::pageDown, ChatScrollKey::bottom}) EXPECT_TRUE(keys_->scroll(key));
  EXPECT_EQ(offsetOf(feed_), -3);
}

// At height 60 a page would be 16, so the minimum of 44 applies and −8 becomes 36. At height 500 a
// page is 456, giving 492; one more would reach 948 and is cut to the end at 500.
TEST_F(FeedKeysTest, PagesAreTheVisibleHeightLess44AtLeast44AndStopAtTheEnds) {
  load(60, 1000, 8);
  keys_->setFlickable(feed_);
  EXPECT_TRUE(keys_->scroll(ChatScrollKey::pageDown));
  EXPECT_EQ(offsetOf(feed_), -8 + 44);
  // The height changes after setFlickable, so the next page must be worked out from the geometry
  // at the time of the key.
  feed_->setHeight(500);
  EXPECT_TRUE(keys_->scroll(ChatScrollKey::pageDown));
  EXPECT_EQ(offsetOf(feed_), -8 + 44 + 456);
  EXPECT_TRUE(keys_->scroll(ChatScrollKey::pageDown));
  EXPECT_EQ(offsetOf(feed_), 500);  // the end: 1000 − 500
  EXPECT_TRUE(keys_->scroll(ChatScrollKey::pageDown));
  EXPECT_EQ(offsetOf(feed_), 500);
  EXPECT_FALSE(keys_->restsAtTop());
  EXPECT_TRUE(keys_->scroll(ChatScrollKey::top));
  EXPECT_EQ(offsetOf(feed_), -8);
  EXPECT_TRUE(keys_->restsAtTop());
  EXPECT_TRUE(keys_->scroll(ChatScrollKey::pageUp));
  EXPECT_EQ(offsetOf(feed_), -8);
  EXPECT_TRUE(keys_->scroll(ChatScrollKey::bottom));
  EXPECT_EQ(offsetOf(feed_), 500);
  EXPECT_FALSE(keys_->restsAtTop());
}

// A page at height 100 is 56. After the first key the offset stays at 56 twice: once because Shift
// is held, once because the keys are disabled.
TEST_F(FeedKeysTest, KeysArriveThroughTheChatMonitorWhileEnabled) {
  load(100, 1000);
  keys_->setFlickable(feed_);
  // The button is a sibling of the feed, so the key has to reach the feed without passing through
  // a focused item inside it.
  findItem(view_.root(), "button")->forceActiveFocus();
  QTest::keyClick(view_.window(), Qt::Key_PageDown);
  EXPECT_EQ(offsetOf(feed_), 56);
  QTest::keyClick(view_.window(), Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(offsetOf(feed_), 56);
  keys_->setIsEnabled(false);
  QTest::keyClick(view_.window(), Qt::Key_PageDown);
  EXPECT_EQ(offsetOf(feed_), 56);
}

// The counter rises at once when the size changes at the top, but the offset is checked only after
// the queued main thread work has run. Away from the top, at −4 + 56 = 52, the second change must
// neither count nor move the feed.
TEST_F(FeedKeysTest, ATextSizeChangeKeepsTheFeedAtItsTopOrWhereItWas) {
  load(100, 1000, 4);
  keys_->setFlickable(feed_);
  textSize_.bigger();
  EXPECT_EQ(keys_->topLayouts(), 1);
  nextMainTurns();
  EXPECT_EQ(offsetOf(feed_), -4);

  EXPECT_TRUE(keys_->scroll(ChatScrollKey::pageDown));
  const double away = offsetOf(feed_);
  textSize_.bigger();
  nextMainTurns();
  EXPECT_EQ(keys_->topLayouts(), 1);
  EXPECT_EQ(offsetOf(feed_), away);
}

// A sheet's form: a Flickable holding the keys item behind its content, and a window beside it.
constexpr const char* kForm = R"(
import QtQuick
import QtQuick.Controls
import Vorla.Shell
Item {
  width: 300; height: 600
  Flickable { objectName: "form"; width: 300; height: 300; contentHeight: 1000
    Item { width: 300; height: 1000
      MacPageScrollKeys { objectName: "keys"; anchors.fill: parent }
      TextArea { objectName: "area"; width: 200; height: 60 }
      TextField { objectName: "field"; y: 70; width: 200; height: 30 }
      ListView { objectName: "list"; y: 110; width: 200; height: 60; currentIndex: -1; model: 3; delegate: Text { text: index } }
      TextEdit { objectName: "reply"; y: 180; width: 200; height: 30; readOnly: true; text: "a reply" }
      Button { objectName: "button"; y: 220; text: "OK" }
    } }
})";

// The form shows 300 of 1000 points, so one page is 256 and the end is at 700.
class PageKeysTest : public ::testing::Test {
 protected:
  // Loading is done here and not in a constructor because a fatal ASSERT returns from the
  // function, which a constructor does not allow.
  void SetUp() override {
    ASSERT_TRUE(view_.loadText(kForm)) << view_.errors().toStdString();
    ASSERT_TRUE(activate(view_.window()));
    form_ = findItem(view_.root(), "form");
  }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(view_.window(), static_cast<Qt::Key>(key), modifiers);
  }
  void focus(const char* name) { findItem(view_.root(), QString::fromLatin1(name))->forceActiveFocus(); }

  QmlView view_;
  QQuickItem* form_ = nullptr;
};

// The four modified presses are checked together, since one that scrolled would leave the form
// away from 0. The plain ones then go 256, 700, 700 − 256 = 444 and back to 0.
TEST_F(PageKeysTest, PlainKeysScrollAndModifiedOnesPass) {
  focus("button");
  press(Qt::Key_PageDown, Qt::ShiftModifier);
  press(Qt::Key_PageDown, Qt::AltModifier);
  press(Qt::Key_PageDown, Qt::ControlModifier);
  press(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(offsetOf(form_), 0);
  // The keypad modifier only tells which part of the keyboard the key is on, so it must count as a
  // plain key.
  press(Qt::Key_PageDown, Qt::KeypadModifier);
  EXPECT_EQ(offsetOf(form_), 256);
  press(Qt::Key_End);
  EXPECT_EQ(offsetOf(form_), 700);
  press(Qt::Key_PageUp);
  EXPECT_EQ(offsetOf(form_), 444);
  press(Qt::Key_Home);
  EXPECT_EQ(offsetOf(form_), 0);
}

// The offset is expected to stay 0 through the loop, so the form needs no reset between items. The
// last press shows that being a text item is not what counts: the read-only one lets the form
// scroll.
TEST_F(PageKeysTest, EditableTextFieldsAndListsKeepTheKeysAReadOnlyTextDoesNot) {
  for (const char* keeper : {"area", "field", "list"}) {
    focus(keeper);
    press(Qt::Key_PageDown);
    EXPECT_EQ(offsetOf(form_), 0) << keeper;
  }
  focus("reply");
  press(Qt::Key_PageDown);
  EXPECT_EQ(offsetOf(form_), 256);
}

TEST_F(PageKeysTest, AKeyOfAnotherWindowOrAHiddenKeysItemIsLeftAlone) {
  QmlView other;
  ASSERT_TRUE(other.loadText("import QtQuick\nItem { width: 50; height: 50 }"));
  ASSERT_TRUE(activate(other.window()));
  QTest::keyClick(other.window(), Qt::Key_PageDown);
  EXPECT_EQ(offsetOf(form_), 0);

  // The other window took the activation, so this one has to get it back before its keys mean
  // anything.
  ASSERT_TRUE(activate(view_.window()));
  focus("button");
  findItem(view_.root(), "keys")->setVisible(false);
  press(Qt::Key_PageDown);
  EXPECT_EQ(offsetOf(form_), 0);
  // Showing the item again and scrolling proves that its visibility, and not lost focus, stopped
  // the previous key.
  findItem(view_.root(), "keys")->setVisible(true);
  press(Qt::Key_PageDown);
  EXPECT_EQ(offsetOf(form_), 256);
}

// Both Flickables have a keys item in the same window. The one in the sheet must win: its page is
// 300 − 44 = 256, while the one behind would have moved by 356.
TEST(PageKeysInASheet, TheSheetsFormScrollsAndTheContentBehindItDoesNot) {
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
import Vorla.Shell
Item {
  width: 400; height: 400
  Flickable { objectName: "behind"; width: 400; height: 400; contentHeight: 2000
    Item { width: 400; height: 2000; MacPageScrollKeys { anchors.fill: parent } } }
  Popup { objectName: "sheet"; parent: Overlay.overlay; modal: true; x: 50; y: 50; width: 300; height: 300; padding: 0
    Flickable { objectName: "sheetForm"; anchors.fill: parent; contentHeight: 1000
      Item { width: 300; height: 1000
        MacPageScrollKeys { anchors.fill: parent }
        Button { objectName: "sheetButton"; text: "OK" } } } }
})")) << view.errors().toStdString();
  ASSERT_TRUE(activate(view.window()));
  QQuickItem* behind = findItem(view.root(), "behind");
  // A Popup is a QObject but not a QQuickItem, so it is looked up as an object and its content as
  // items.
  QObject* sheet = view.root()->findChild<QObject*>(QStringLiteral("sheet"));
  QMetaObject::invokeMethod(sheet, "open");
  ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
  QQuickItem* sheetForm = findItem(view.root(), "sheetForm");
  ASSERT_NE(sheetForm, nullptr);
  findItem(view.root(), "sheetButton")->forceActiveFocus();
  QTest::keyClick(view.window(), Qt::Key_PageDown);
  EXPECT_EQ(offsetOf(sheetForm), 256);
  EXPECT_EQ(offsetOf(behind), 0);
}

// The keys item sits on a rectangle beside the Flickables, so no Flickable encloses it and the
// visible areas decide: 40,000 for the two equal ones against 10,000 for the small one. The
// biggest, 400 by 300, is passed over because its content is 301 high.
TEST(PageKeysScrollView, OverlappingFlickablesGiveTheLargerVisibleAreaTiesToTheFirst) {
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Shell
Item {
  width: 400; height: 400
  Flickable { objectName: "small"; width: 100; height: 100; contentHeight: 500 }
  Flickable { objectName: "large"; width: 200; height: 200; contentHeight: 500 }
  Flickable { objectName: "twin"; width: 200; height: 200; contentHeight: 500 }
  Flickable { objectName: "fits"; width: 400; height: 300; contentHeight: 301 }
  Rectangle { width: 400; height: 400; color: "white"
    MacPageScrollKeys { objectName: "keys"; x: 40; y: 40; width: 20; height: 20 } }
})")) << view.errors().toStdString();
  QQuickItem* root = qobject_cast<QQuickItem*>(view.root());
  auto* keys = qobject_cast<MacPageScrollKeys*>(findItem(root, "keys"));
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->scrollView(), findItem(root, "large"));
  // Hiding the winner is enough to change the answer of the next call, so the choice must not be
  // remembered from an earlier one.
  findItem(root, "large")->setVisible(false);
  EXPECT_EQ(keys->scrollView(), findItem(root, "twin"));
  findItem(root, "twin")->setVisible(false);
  EXPECT_EQ(keys->scrollView(), findItem(root, "small"));
  // Content within 1 point of the height does not scroll.
  findItem(root, "small")->setVisible(false);
  EXPECT_EQ(keys->scrollView(), nullptr);
}

// Enclosing beats size: the outer Flickable covers 10,000 points and is still chosen over the
// unrelated one of 160,000. The inner one has only half a point to scroll.
TEST(PageKeysScrollView, TheFlickableEnclosingTheHitItemComesFirst) {
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Shell
Item {
  width: 400; height: 400
  Flickable { objectName: "large"; width: 400; height: 400; contentHeight: 900 }
  Flickable { objectName: "outer"; width: 100; height: 100; contentHeight: 300
    Flickable { objectName: "inner"; width: 100; height: 100; contentHeight: 100.5
      Rectangle { width: 100; height: 100
        MacPageScrollKeys { objectName: "keys"; width: 100; height: 100 } } } }
})")) << view.errors().toStdString();
  QQuickItem* root = qobject_cast<QQuickItem*>(view.root());
  auto* keys = qobject_cast<MacPageScrollKeys*>(findItem(root, "keys"));
  // The inner one fits within a point: the walk goes on outward.
  EXPECT_EQ(keys->scrollView(), findItem(root, "outer"));
  // With no width the item covers no area, and even an enclosing Flickable that scrolls is not
  // returned.
  keys->setWidth(0);
  EXPECT_EQ(keys->scrollView(), nullptr);
}

}  // namespace
}  // namespace vorla::app::mac_scroll_keys_test
