// A text field's editing keys. Ctrl+Backspace and Ctrl+Delete: with a selection, the selection goes
// (all of it, nothing beside it), whichever end the caret is at; without one, the word before or
// after the caret; a read-only field keeps its text. Over every kind of text field of the
// application's windows: Qt Quick's line and the control made of it, a masked one, and the
// multi-line text. Ctrl+Z bringing a deleted selection back tells it as it draws it.
#include "platform/qt/quick/field_edit_keys.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>
#include <utility>

#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::field_edit_keys_test {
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
class TheFields : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view.loadText(kFields)) << view.errors().toStdString();
    platform::FocusChain::install(view.window());
    ASSERT_TRUE(uitest::activate(view.window()));
  }
  uitest::QmlView view;
};

class WordDeleteTest : public TheFields, public ::testing::WithParamInterface<WordDelete> {};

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

// A selection deleted (by Ctrl+Backspace or Ctrl+Delete, as by Backspace or Delete) comes back
// whole by Ctrl+Z, drawn selected and told selected: its ends, its text and what a reader is told
// are the selection drawn. (Qt's line drew it but told none: a reader heard no selection.)
struct UndoneDeletion {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

void PrintTo(const UndoneDeletion& row, std::ostream* out) { *out << row.name; }

class UndoneDeletionTest : public TheFields, public ::testing::WithParamInterface<UndoneDeletion> {};

TEST_P(UndoneDeletionTest, TheDeletedSelectionComesBackByUndoToldAsDrawn) {
  const UndoneDeletion& row = GetParam();
  uitest::ScreenReader reader;
  QQuickItem* field = findItem(view.root(), "field");
  ASSERT_NE(field, nullptr);
  field->setProperty("text", QStringLiteral("Picnic at the park Saturday"));
  field->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QMetaObject::invokeMethod(field, "select", Q_ARG(int, 10), Q_ARG(int, 13)));
  QTest::keyClick(view.window(), row.key, row.modifiers);
  ASSERT_EQ(field->property("text").toString(), QStringLiteral("Picnic at  park Saturday"));
  QTest::keyClick(view.window(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("Picnic at the park Saturday"));
  EXPECT_TRUE(uitest::waitUntil([&] {
    return field->property("selectionStart").toInt() == 10 && field->property("selectionEnd").toInt() == 13;
  })) << "the field tells its selection from " << field->property("selectionStart").toInt() << " to "
      << field->property("selectionEnd").toInt();
  EXPECT_EQ(field->property("selectedText").toString().toStdString(), "the");
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
  ASSERT_NE(face, nullptr);
  ASSERT_NE(face->textInterface(), nullptr);
  ASSERT_EQ(face->textInterface()->selectionCount(), 1) << "a reader is told no selection";
  int start = -1;
  int end = -1;
  face->textInterface()->selection(0, &start, &end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(10, 13));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UndoneDeletionTest,
    ::testing::Values(UndoneDeletion{"CtrlBackspace", Qt::Key_Backspace, Qt::ControlModifier},
                      UndoneDeletion{"CtrlDelete", Qt::Key_Delete, Qt::ControlModifier},
                      UndoneDeletion{"Backspace", Qt::Key_Backspace, Qt::NoModifier},
                      UndoneDeletion{"Delete", Qt::Key_Delete, Qt::NoModifier}),
    [](const ::testing::TestParamInfo<UndoneDeletion>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::field_edit_keys_test
