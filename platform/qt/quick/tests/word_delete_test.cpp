// Ctrl+Backspace and Ctrl+Delete in a text field: with a selection, the selection goes (all of it,
// nothing beside it), whichever end the caret is at; without one, the word before or after the
// caret; a read-only field keeps its text. Over every kind of text field of the application's
// windows: Qt Quick's line and the control made of it, a masked one, and the multi-line text.
#include "platform/qt/quick/word_delete.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>

#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::word_delete_test {
namespace {

using uitest::findItem;

constexpr const char* kFields = R"(
import QtQuick
import QtQuick.Controls
Column {
    width: 400; height: 400
    TextField { objectName: "field"; width: 300 }
    TextInput { objectName: "line"; width: 300; height: 30 }
    TextField { objectName: "secret"; width: 300; echoMode: TextInput.Password }
    TextArea { objectName: "area"; width: 300; height: 60 }
    TextField { objectName: "readOnly"; width: 300; readOnly: true }
}
)";

struct WordDelete {
  const char* name;
  const char* field;
  const char* text;
  // The selection, from `anchor` to the caret at `caret` (equal: none).
  int anchor;
  int caret;
  Qt::Key key;  // Backspace or Delete, with Ctrl
  const char* left;
};

void PrintTo(const WordDelete& row, std::ostream* out) { *out << row.name; }

// The fields, in a window of the application's (its focus chain brings the rule).
class WordDeleteFields : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view.loadText(kFields)) << view.errors().toStdString();
    platform::FocusChain::install(view.window());
    ASSERT_TRUE(uitest::activate(view.window()));
  }
  uitest::QmlView view;
};

class WordDeleteTest : public WordDeleteFields, public ::testing::WithParamInterface<WordDelete> {};

TEST_P(WordDeleteTest, TheSelectionGoesWholeElseTheWordBesideTheCaret) {
  const WordDelete& row = GetParam();
  QQuickItem* field = findItem(view.root(), row.field);
  ASSERT_NE(field, nullptr);
  field->setProperty("text", QString::fromUtf8(row.text));
  field->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(field->hasActiveFocus());
  ASSERT_TRUE(QMetaObject::invokeMethod(field, "select", Q_ARG(int, row.anchor), Q_ARG(int, row.caret)));
  ASSERT_EQ(field->property("cursorPosition").toInt(), row.caret);
  QTest::keyClick(view.window(), row.key, Qt::ControlModifier);
  EXPECT_EQ(field->property("text").toString().toStdString(), row.left);
}

// "Picnic at the park Saturday": the park's name shown selected in full, as a rename's field opens.
INSTANTIATE_TEST_SUITE_P(
    Fields, WordDeleteTest,
    ::testing::Values(
        WordDelete{"AllSelectedCtrlBackspace", "field", "Picnic at the park Saturday", 0, 27, Qt::Key_Backspace, ""},
        WordDelete{"AllSelectedCtrlDelete", "field", "Picnic at the park Saturday", 0, 27, Qt::Key_Delete, ""},
        WordDelete{"AllSelectedTheCaretAtTheStart", "field", "Picnic at the park Saturday", 27, 0, Qt::Key_Backspace, ""},
        WordDelete{"AWordInTheMiddleSelected", "field", "Picnic at the park Saturday", 10, 13, Qt::Key_Backspace,
                   "Picnic at  park Saturday"},
        WordDelete{"AWordInTheMiddleCtrlDelete", "field", "Picnic at the park Saturday", 13, 10, Qt::Key_Delete,
                   "Picnic at  park Saturday"},
        WordDelete{"QtQuicksOwnLine", "line", "Picnic at the park Saturday", 0, 27, Qt::Key_Backspace, ""},
        WordDelete{"AMaskedField", "secret", "hunter two", 0, 10, Qt::Key_Backspace, ""},
        WordDelete{"MultiLineText", "area", "Picnic at the park Saturday", 0, 27, Qt::Key_Backspace, ""},
        WordDelete{"NoSelectionTheWordBefore", "field", "Picnic at the park Saturday", 27, 27, Qt::Key_Backspace,
                   "Picnic at the park "},
        WordDelete{"NoSelectionTheWordAfter", "field", "Picnic at the park Saturday", 0, 0, Qt::Key_Delete,
                   "at the park Saturday"},
        WordDelete{"ReadOnlyKeepsItsText", "readOnly", "Picnic at the park Saturday", 0, 27, Qt::Key_Backspace,
                   "Picnic at the park Saturday"}),
    [](const ::testing::TestParamInfo<WordDelete>& info) { return std::string(info.param.name); });

// The selection deleted by Ctrl+Backspace comes back whole by Ctrl+Z, as a Backspace's does.
TEST_F(WordDeleteFields, TheDeletedSelectionComesBackByUndo) {
  QQuickItem* field = findItem(view.root(), "field");
  ASSERT_NE(field, nullptr);
  field->setProperty("text", QStringLiteral("Picnic at the park Saturday"));
  field->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QMetaObject::invokeMethod(field, "selectAll"));
  QTest::keyClick(view.window(), Qt::Key_Backspace, Qt::ControlModifier);
  ASSERT_EQ(field->property("text").toString(), QString());
  QTest::keyClick(view.window(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("Picnic at the park Saturday"));
}

}  // namespace
}  // namespace platform::word_delete_test
