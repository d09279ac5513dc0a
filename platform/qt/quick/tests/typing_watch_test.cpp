#include "platform/qt/quick/typing_watch.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <chrono>
#include <string>

#include "platform/qt/testing/ui_testing.hpp"

namespace platform::typing_watch_test {
namespace {

using uitest::findItem;
using uitest::QmlView;
using uitest::waitUntil;

// A field, a field holding text, a read-only text holding text and a button, with the watch
// over their window at a short quiet interval.
const char* const kWindow = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
  width: 400; height: 300
  property alias watch: watch
  TypingWatch { id: watch; objectName: "watch"; window: parent.Window.window; quietInterval: 300 }
  Column {
    TextField { objectName: "empty" }
    TextField { objectName: "draft"; text: "Dentist Thursday" }
    TextEdit { objectName: "readOnly"; readOnly: true; text: "A reply"; activeFocusOnPress: true }
    Button { objectName: "button"; text: "Not now" }
  }
}
)";

class TypingWatchTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(view.loadText(kWindow)) << view.errors().toStdString();
    view.window()->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == view.window(); }));
    watch = view.root()->findChild<TypingWatch*>(QStringLiteral("watch"));
    ASSERT_NE(watch, nullptr);
  }
  QQuickItem* item(const char* name) const { return findItem(view.root(), QString::fromLatin1(name)); }
  // The keyboard moved to `name` by the program, no key or press from the person.
  void focus(const char* name) {
    item(name)->forceActiveFocus();
    ASSERT_TRUE(waitUntil([&] { return item(name)->hasActiveFocus(); }));
  }
  // Quiet long enough for any key before to be over.
  bool quietsDown() const { return waitUntil([&] { return !watch->typing(); }, std::chrono::seconds(5)); }

  QmlView view;
  TypingWatch* watch = nullptr;
};

// Where the keyboard rests with no key or press: typing only where a field holds text.
TEST_F(TypingWatchTest, AtRestTypingIsAFieldHoldingText) {
  struct Row {
    const char* focus;
    bool typing;
  };
  for (const Row& row : {Row{"empty", false}, Row{"draft", true}, Row{"readOnly", false}, Row{"button", false}}) {
    SCOPED_TRACE(row.focus);
    focus(row.focus);
    if (row.typing) {
      EXPECT_TRUE(watch->typing());
      EXPECT_FALSE(waitUntil([&] { return !watch->typing(); }, std::chrono::milliseconds(900)));
    } else {
      EXPECT_TRUE(quietsDown());
    }
  }
}

// A key anywhere, a press, or text typed into a field count as typing on for the quiet
// interval, then no longer (the field left empty).
TEST_F(TypingWatchTest, AKeyAPressOrTextTypedIsTypingUntilItQuietsDown) {
  struct Row {
    const char* name;
    const char* focus;
    void (*act)(TypingWatchTest&);
  };
  const Row rows[] = {
      {"a key on a button", "button", [](TypingWatchTest& t) { QTest::keyClick(t.view.window(), Qt::Key_Tab); }},
      {"a press", "button",
       [](TypingWatchTest& t) { QTest::mouseClick(t.view.window(), Qt::LeftButton, Qt::NoModifier, QPoint(380, 280)); }},
      {"a letter typed then taken out", "empty",
       [](TypingWatchTest& t) {
         QTest::keyClick(t.view.window(), Qt::Key_A);
         QTest::keyClick(t.view.window(), Qt::Key_Backspace);
       }},
      {"text an input method commits", "empty",
       [](TypingWatchTest& t) {
         // Sent to the field, never through the window.
         QInputMethodEvent commit;
         commit.setCommitString(QStringLiteral("\u00e9"));
         QCoreApplication::sendEvent(t.item("empty"), &commit);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    focus(row.focus);
    ASSERT_TRUE(quietsDown());
    row.act(*this);
    EXPECT_TRUE(watch->typing());
    if (std::string(row.name) == "text an input method commits") {
      // The field now holds it: typing on.
      EXPECT_FALSE(waitUntil([&] { return !watch->typing(); }, std::chrono::milliseconds(900)));
      item("empty")->setProperty("text", QString());
    }
    EXPECT_TRUE(quietsDown());
  }
}

}  // namespace
}  // namespace platform::typing_watch_test
