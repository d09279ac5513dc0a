// What a screen reader is told as a person types where the keyboard is: each typed character,
// each erased one, a replaced selection; a field that hides its entry by its mask alone; nothing
// of the text a field already held when it took the keyboard.
#include "platform/qt/quick/text_echo.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>
#include <vector>

#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform {
namespace {

using uitest::findItem;
using uitest::waitUntil;

constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Controls
Column {
    width: 400; height: 400
    TextField { objectName: "field"; width: 300; Accessible.name: "Name"; placeholderText: "Your name" }
    TextField { objectName: "secret"; width: 300; Accessible.name: "Password"; echoMode: TextInput.Password }
    TextInput { objectName: "line"; width: 300; height: 30; Accessible.name: "Code" }
    TextArea { objectName: "area"; width: 300; height: 60; Accessible.name: "Message" }
    TextEdit { objectName: "edit"; width: 300; height: 60; Accessible.name: "Note"; text: "kept" }
}
)";

struct Typing {
  const char* field;
  const char* keys;
  // What a reader hears, one change a line: "position -removed +inserted".
  std::vector<std::string> heard;
};

void PrintTo(const Typing& row, std::ostream* out) { *out << row.field << " typing \"" << row.keys << "\""; }

std::string said(const uitest::TextHeard& text) {
  std::string out = std::to_string(text.position);
  if (!text.removed.isEmpty()) out += " -" + text.removed.toStdString();
  if (!text.inserted.isEmpty()) out += " +" + text.inserted.toStdString();
  return out;
}

class TextEchoTest : public ::testing::TestWithParam<Typing> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view.loadText(kScene)) << view.errors().toStdString();
    // The application's windows have their focus chain, which brings the rule.
    FocusChain::install(view.window());
    ASSERT_TRUE(uitest::activate(view.window()));
  }
  uitest::QmlView view;
  uitest::ScreenReader reader;
};

const QString kMask = QString(QChar(0x25CF));

TEST_P(TextEchoTest, EachChangeOfTheTextWhereTheKeyboardIsIsHeardAsShown) {
  const Typing& row = GetParam();
  QQuickItem* field = findItem(view.root(), row.field);
  ASSERT_NE(field, nullptr);
  field->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(field->hasActiveFocus());
  reader.clear();
  for (const char* key = row.keys; *key != '\0'; ++key) {
    if (*key == '<') {
      QTest::keyClick(view.window(), Qt::Key_Backspace);
    } else if (*key == '^') {
      QTest::keyClick(view.window(), Qt::Key_A, Qt::ControlModifier);
    } else {
      QTest::keyClick(view.window(), *key);
    }
  }
  ASSERT_TRUE(waitUntil([&] { return reader.textChanges().size() >= row.heard.size(); }))
      << "heard " << reader.textChanges().size() << " text changes";
  std::vector<std::string> heard;
  for (const uitest::TextHeard& text : reader.textChanges()) {
    EXPECT_EQ(text.object, field) << uitest::describe(text);
    heard.push_back(said(text));
  }
  std::vector<std::string> expected;
  for (std::string line : row.heard) {
    // The mask a field shows for each hidden character.
    for (std::size_t at = line.find('*'); at != std::string::npos; at = line.find('*'))
      line.replace(at, 1, kMask.toStdString());
    expected.push_back(line);
  }
  EXPECT_EQ(heard, expected);
}

INSTANTIATE_TEST_SUITE_P(
    , TextEchoTest,
    ::testing::Values(Typing{"field", "ab<", {"0 +a", "1 +b", "1 -b"}},
                      // A hidden entry is heard by its mask, never its characters.
                      Typing{"secret", "42<", {"0 +*", "1 +*", "1 -*"}},
                      Typing{"line", "7", {"0 +7"}},
                      Typing{"area", "hi", {"0 +h", "1 +i"}},
                      // Taking the keyboard says nothing of "kept"; typing over the whole
                      // selection is heard as the text it replaced and the one typed.
                      Typing{"edit", "^x", {"0 -kept +x"}}),
    [](const auto& info) { return std::string(info.param.field); });

// A text the program puts in the field that holds the keyboard is heard once (Qt Quick tells of
// a text set from outside itself).
TEST(TextEchoProgram, ATextSetInTheFieldHoldingTheKeyboardIsHeardOnce) {
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kScene)) << view.errors().toStdString();
  FocusChain::install(view.window());
  ASSERT_TRUE(uitest::activate(view.window()));
  uitest::ScreenReader reader;
  for (const char* name : {"field", "line", "area"}) {
    QQuickItem* field = findItem(view.root(), name);
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus(Qt::TabFocusReason);
    reader.clear();
    field->setProperty("text", QStringLiteral("Hi"));
    uitest::nextMainTurns();
    std::vector<std::string> heard;
    for (const uitest::TextHeard& text : reader.textChanges()) heard.push_back(said(text));
    EXPECT_EQ(heard, std::vector<std::string>{"0 +Hi"}) << name;
  }
}

// A text the program puts back in a field while the keyboard is on a button (an alert's "OK" over
// the composer) is heard once, as any change of it; nothing is heard again as the keyboard comes
// back. Once another field has taken the keyboard, or while the field is hidden, the field left is
// not heard.
TEST(TextEchoProgram, ATextPutBackInTheFieldTheKeyboardLeftForAButtonIsHeardOnce) {
  constexpr const char* kWithButton = R"(
import QtQuick
import QtQuick.Controls
Column {
    width: 400; height: 400
    TextField { objectName: "field"; width: 300; Accessible.name: "Name" }
    TextArea { objectName: "area"; width: 300; height: 60; Accessible.name: "Message" }
    TextEdit { objectName: "edit"; width: 300; height: 60; Accessible.name: "Note" }
    TextField { objectName: "other"; width: 300; Accessible.name: "Search" }
    Button { objectName: "ok"; text: "OK" }
}
)";
  struct Row {
    const char* name;
    const char* field;
    const char* keyboardTo;  // where the keyboard goes before the text is put back
    bool hidden;             // the field is hidden meanwhile
    std::vector<std::string> heard;
  };
  const Row rows[] = {
      {"an area, the keyboard on a button", "area", "ok", false, {"0 +Pay rent"}},
      {"an edit, the keyboard on a button", "edit", "ok", false, {"0 +Pay rent"}},
      {"a line, the keyboard on a button", "field", "ok", false, {"0 +Pay rent"}},
      {"an area, the keyboard in another field", "area", "other", false, {}},
      {"an area hidden meanwhile", "area", "ok", true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kWithButton)) << view.errors().toStdString();
    FocusChain::install(view.window());
    ASSERT_TRUE(uitest::activate(view.window()));
    uitest::ScreenReader reader;
    QQuickItem* field = findItem(view.root(), row.field);
    QQuickItem* away = findItem(view.root(), row.keyboardTo);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(away, nullptr);
    field->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasActiveFocus());
    away->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(away->hasActiveFocus());
    if (row.hidden) field->setVisible(false);
    reader.clear();
    field->setProperty("text", QStringLiteral("Pay rent"));
    uitest::nextMainTurns();
    if (row.hidden) field->setVisible(true);
    field->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasActiveFocus());
    uitest::nextMainTurns();
    std::vector<std::string> heard;
    for (const uitest::TextHeard& text : reader.textChanges()) {
      EXPECT_EQ(text.object, field) << uitest::describe(text);
      heard.push_back(said(text));
    }
    EXPECT_EQ(heard, row.heard);
  }
}

TEST(TextChangeTest, KeepsTheCommonStartAndEnd) {
  EXPECT_EQ(textChange("", "a"), (TextChange{0, "", "a"}));
  EXPECT_EQ(textChange("abc", "abXc"), (TextChange{2, "", "X"}));
  EXPECT_EQ(textChange("aaa", "aa"), (TextChange{2, "a", ""}));
  EXPECT_EQ(textChange("hello", "help"), (TextChange{3, "lo", "p"}));
  EXPECT_EQ(textChange("same", "same"), (TextChange{4, "", ""}));
}

}  // namespace
}  // namespace platform
