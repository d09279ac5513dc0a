// Text selected with the pointer in a read-only text (a message's bubble, a note's title, a
// note's quote) is what Ctrl+C copies, not the composer that had the keyboard: the selection
// takes the keyboard, a new selection clears the old one, and the highlight is the accent. A
// plain click on the text leaves the keyboard where it was. While the selection holds the
// keyboard the window's keys still work; a press elsewhere (the page's empty part, a drag across
// text that selects nothing) clears it and gives the keyboard back to the composer.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <ostream>
#include <string>

#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::window_pointer_selection_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

struct Text {
  const char* name;
  const char* imports;
  const char* qml;       // one text's item, "%1" its objectName and "%2" its y
  const char* textName;  // the objectName of its TextEdit
};
void PrintTo(const Text& text, std::ostream* out) { *out << text.name; }

class PointerSelectionTest : public ::testing::TestWithParam<Text> {};

// A press at the text's start, a drag to its end on the first line, a release there.
void dragAcross(QQuickWindow* window, QQuickItem* text) {
  const qreal y = 8;
  const QPoint from = text->mapToScene(QPointF(1, y)).toPoint();
  const QPoint to = text->mapToScene(QPointF(text->width() - 1, y)).toPoint();
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(window, from + QPoint(20, 0));
  QTest::mouseMove(window, to);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
}

QString selectionOf(QQuickItem* text) { return text->property("selectedText").toString(); }

TEST_P(PointerSelectionTest, CtrlCCopiesTheSelectionMadeWithThePointer) {
  const Text& row = GetParam();
  const QString one = QString::fromUtf8(row.qml).arg(QStringLiteral("first")).arg(0);
  const QString two = QString::fromUtf8(row.qml).arg(QStringLiteral("second")).arg(120);
  const QByteArray qml = QByteArray("import QtQuick\nimport PlatformUI\nimport Vorla.DesignKit\nimport Vorla.Composer\n") +
                         row.imports + "\nItem { id: page; width: 640; height: 480\n" +
                         "readonly property color accent: DesignColors.asset(\"accent\", Environment.colorScheme)\n" +
                         one.toUtf8() + "\n" + two.toUtf8() +
                         "\nExpandingTextInput { objectName: \"composer\"; y: 300; width: 400; placeholder: \"Ask\" }\n"
                         "Text { objectName: \"plain\"; y: 400; width: 300; text: \"A reply that selects nothing\" }\n"
                         "property int backs: 0\n"
                         "Shortcut { sequences: [\"Alt+Left\", \"Ctrl+[\"]; onActivated: page.backs++ }\n}";
  QmlView view;
  ASSERT_TRUE(view.loadText(qml)) << view.errors().toStdString();
  QQuickWindow* window = view.window();
  ASSERT_TRUE(platform::uitest::activate(window));
  QQuickItem* first = findItem(findItem(view.root(), QStringLiteral("first")), QString::fromLatin1(row.textName));
  QQuickItem* second = findItem(findItem(view.root(), QStringLiteral("second")), QString::fromLatin1(row.textName));
  QQuickItem* composer = findItem(view.root(), QStringLiteral("composerTextArea"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(composer, nullptr);
  ASSERT_TRUE(waitUntil([&] { return first->width() > 40 && second->width() > 40; }));
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("before"));

  // The composer holds the keyboard with a draft.
  platform::uitest::click(composer);
  ASSERT_TRUE(waitUntil([&] { return composer->hasActiveFocus(); }));
  for (const char c : std::string("draft")) QTest::keyClick(window, c);
  ASSERT_TRUE(waitUntil([&] { return composer->property("text").toString() == QStringLiteral("draft"); }));

  // A plain click on the text selects nothing and leaves the keyboard in the composer.
  platform::uitest::click(first);
  waitUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(composer->hasActiveFocus()) << "a plain click took the keyboard";

  // Selected with the pointer: the selection has the keyboard, and Ctrl+C copies it.
  dragAcross(window, first);
  ASSERT_TRUE(waitUntil([&] { return !selectionOf(first).isEmpty(); })) << "the drag selected nothing";
  EXPECT_TRUE(waitUntil([&] { return first->hasActiveFocus(); })) << "the selection did not take the keyboard";
  QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return clipboard->text() == selectionOf(first); }))
      << "Ctrl+C copied \"" << clipboard->text().toStdString() << "\"";
  EXPECT_EQ(composer->property("text").toString(), QStringLiteral("draft"));

  // A selection in the other text clears the first; Ctrl+C copies the new one.
  dragAcross(window, second);
  ASSERT_TRUE(waitUntil([&] { return !selectionOf(second).isEmpty(); }));
  EXPECT_TRUE(waitUntil([&] { return selectionOf(first).isEmpty(); })) << "two selections stay highlighted";
  QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return clipboard->text() == selectionOf(second); }))
      << "Ctrl+C copied \"" << clipboard->text().toStdString() << "\"";

  // The window's keys work while the selection holds the keyboard.
  ASSERT_TRUE(second->hasActiveFocus());
  QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
  QTest::keyClick(window, Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return view.root()->property("backs").toInt() == 2; }))
      << "the window's keys reached " << view.root()->property("backs").toInt() << " of 2 times";

  // A press on the page's empty part clears the selection, and the composer has the keyboard.
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(620, 460));
  EXPECT_TRUE(waitUntil([&] { return selectionOf(second).isEmpty(); })) << "the selection stayed";
  EXPECT_TRUE(waitUntil([&] { return composer->hasActiveFocus(); })) << "the keyboard did not go back to the composer";
  QTest::keyClick(window, Qt::Key_S);
  EXPECT_TRUE(waitUntil([&] { return composer->property("text").toString() == QStringLiteral("drafts"); }));

  // Selected again, then a drag across text that selects nothing: the selection goes, and Ctrl+C
  // copies nothing of it.
  dragAcross(window, first);
  ASSERT_TRUE(waitUntil([&] { return first->hasActiveFocus() && !selectionOf(first).isEmpty(); }));
  clipboard->setText(QStringLiteral("before"));
  dragAcross(window, findItem(view.root(), QStringLiteral("plain")));
  EXPECT_TRUE(waitUntil([&] { return selectionOf(first).isEmpty(); })) << "the old selection stayed";
  QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
  waitUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(clipboard->text(), QStringLiteral("before")) << "Ctrl+C copied the old selection";
  EXPECT_TRUE(composer->hasActiveFocus());

  // The highlight is the accent's.
  const QColor accent = view.root()->property("accent").value<QColor>();
  const QColor highlight = second->property("selectionColor").value<QColor>();
  EXPECT_EQ(highlight.rgb(), accent.rgb()) << highlight.name().toStdString() << " is not " << accent.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    SelectableTexts, PointerSelectionTest,
    ::testing::Values(
        Text{"MessageBubble", "import Vorla.Chat",
             "MessageBubble { objectName: \"%1\"; y: %2; text: \"hello there, this is a message\" }",
             "mentionTextContent"},
        Text{"NoteTitle", "import Vorla.Notes",
             "NoteBodyBlockView { objectName: \"%1\"; y: %2; width: 400; isLead: true; isFull: true;"
             " block: ({ kind: \"paragraph\", text: \"A trip to Lisbon in the spring\" }) }",
             "noteParagraph"},
        Text{"NoteQuote", "import Vorla.Notes",
             "NoteBodyBlockView { objectName: \"%1\"; y: %2; width: 400; isFull: true;"
             " block: ({ kind: \"quote\", text: \"Words worth keeping for later\" }) }",
             "noteQuoteText"}),
    [](const ::testing::TestParamInfo<Text>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::window_pointer_selection_test
