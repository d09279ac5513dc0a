// The links every read-only text draws (a reply, a note's Markdown, a note's title, its other
// paragraphs and the rows of its parts list), as the keyboard and a reader meet them: one rule,
// one table.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTest>
#include <QTextDocument>

#include <memory>
#include <string>
#include <vector>

#include "app/links/quick/link_opening.hpp"
#include "app/notes/tests/note_view_testing.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/recording_url_opener.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::text_links_test {
namespace {

using platform::uitest::waitUntil;

struct Stop {
  QString text;
  std::string url;
};

struct Row {
  const char* name;
  const char* text;    // the QML of the text between the fields "before" and "after"
  const char* target;  // the object name of the text item that draws the links
  std::vector<Stop> stops;
  const char* first = nullptr;  // the stop just before the links, past "before", when the text's row is one
  const char* next = "after";   // the stop just past the links
};

std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.name; }

const Stop kGuide{"the guide", "https://a.example/guide"};
const Stop kNotes{"the notes", "https://b.example/notes"};
const Stop kGuideAddress{"https://a.example/guide", "https://a.example/guide"};
const Stop kNotesAddress{"https://b.example/notes", "https://b.example/notes"};

constexpr const char* kMarkdown =
    R"("Read [the guide](https://a.example/guide) and **[the notes](https://b.example/notes)**.\n\nNothing here.")";

// Whether the keyboard is in the item named `name`.
bool focusIn(QQuickWindow* window, const char* name) {
  for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
    if (item->objectName() == QLatin1String(name)) return true;
  }
  return false;
}

// The links' items of the text named `name` that draws `count` of them.
QQuickItem* textWithLinks(QQuickItem* root, const QString& name, std::size_t count) {
  if (root->objectName() == name) {
    std::size_t links = 0;
    for (QQuickItem* child : root->childItems()) links += child->objectName() == QStringLiteral("textLink") ? 1 : 0;
    if (links == count) return root;
  }
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = textWithLinks(child, name, count)) return found;
  }
  return nullptr;
}

// Each link a Tab stop in the text's order (the text itself none), lying over its words as drawn,
// read as a link by its words, and Return follows it through the safe action; Tab leaves the last
// for what follows and Shift+Tab walks back the same way. (No link of a reply, nor of a note's
// title, paragraphs or parts list's rows, could be reached from the keys.)
class TextLinksFromTheKeys : public ::testing::TestWithParam<Row> {};

TEST_P(TextLinksFromTheKeys, EachLinkIsATabStopReadAsALinkThatReturnFollows) {
  const Row& row = GetParam();
  MacTextSize::shared().setScale(1.0);
  auto desktop = std::make_shared<platform::uitest::RecordingUrlOpener>();
  installLinkOpening(desktop);
  platform::uitest::QmlView view;
  const QByteArray body = QByteArray(R"(
  Column {
    width: 600; height: 500
    TextField { objectName: "before"; width: 200 }
    )") + row.text + R"(
    TextField { objectName: "after"; width: 200 }
  })";
  QByteArray scene = notetest::themed(body.constData());
  scene.replace("import QtQuick\n", "import QtQuick\nimport QtQuick.Controls\nimport Vorla.Markdown\n");
  ASSERT_TRUE(view.loadText(scene)) << view.errors().toStdString();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* text = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    text = textWithLinks(qobject_cast<QQuickItem*>(view.root()), QString::fromLatin1(row.target), row.stops.size());
    return text != nullptr;
  })) << "no " << row.target << " with " << row.stops.size() << " link stops";
  QQuickItem* before = platform::uitest::findItem(view.root(), QStringLiteral("before"));
  QTextDocument* document = text->property("textDocument").value<QQuickTextDocument*>()->textDocument();
  platform::uitest::ScreenReader reader;
  before->forceActiveFocus(Qt::TabFocusReason);
  if (row.first != nullptr) {
    QTest::keyClick(view.window(), Qt::Key_Tab);
    ASSERT_TRUE(focusIn(view.window(), row.first));
  }
  for (const Stop& stop : row.stops) {
    SCOPED_TRACE(stop.text.toStdString());
    QTest::keyClick(view.window(), Qt::Key_Tab);
    QQuickItem* focus = view.window()->activeFocusItem();
    ASSERT_NE(focus, nullptr);
    ASSERT_EQ(focus->objectName(), QStringLiteral("textLink")) << focus->metaObject()->className();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focus);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Link);
    EXPECT_EQ(face->text(QAccessible::Name), stop.text);
    ASSERT_FALSE(reader.focusMoves().empty());
    EXPECT_EQ(reader.focusMoves().back().focused.name, stop.text);
    // Over its words as drawn: the middle of its first and of its last letter.
    const int at = document->toPlainText().indexOf(stop.text);
    ASSERT_GE(at, 0);
    for (const int letter : {at, at + static_cast<int>(stop.text.size()) - 1}) {
      QRectF drawn;
      QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, drawn), Q_ARG(int, letter));
      const QPointF middle = text->mapToItem(focus, QPointF(drawn.x() + 2, drawn.center().y()));
      EXPECT_TRUE(focus->contains(middle)) << "letter " << letter << " at " << middle.x() << "," << middle.y();
    }
    desktop->opened.clear();
    QTest::keyClick(view.window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !desktop->opened.empty(); }));
    EXPECT_EQ(desktop->opened, std::vector<std::string>{stop.url});
  }
  QTest::keyClick(view.window(), Qt::Key_Tab);
  EXPECT_TRUE(focusIn(view.window(), row.next));
  for (auto stop = row.stops.rbegin(); stop != row.stops.rend(); ++stop) {
    QTest::keyClick(view.window(), Qt::Key_Backtab);
    ASSERT_NE(view.window()->activeFocusItem(), nullptr);
    EXPECT_EQ(view.window()->activeFocusItem()->property("modelData").toMap().value("text").toString(), stop->text);
  }
  if (row.first != nullptr) {
    QTest::keyClick(view.window(), Qt::Key_Backtab);
    EXPECT_TRUE(focusIn(view.window(), row.first));
  }
  QTest::keyClick(view.window(), Qt::Key_Backtab);
  EXPECT_TRUE(before->hasActiveFocus());
  platform::EnvironmentValues::setDefault(platform::EnvironmentKey::OpenUrl, QVariant());
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

const std::string kReply = std::string("MarkdownText { objectName: \"reply\"; width: 600; style: MarkdownTextState.Chat; text: ") +
                           kMarkdown + " }";
const std::string kNoteMarkdown =
    std::string("MarkdownText { objectName: \"markdown\"; width: 600; style: MarkdownTextState.Paper; text: ") + kMarkdown + " }";

INSTANTIATE_TEST_SUITE_P(
    Texts, TextLinksFromTheKeys,
    ::testing::Values(
        Row{"Reply", kReply.c_str(), "markdownSegment0", {kGuide, kNotes}},
        Row{"NoteMarkdown", kNoteMarkdown.c_str(), "markdownSegment0", {kGuide, kNotes}},
        Row{"NoteTitle",
            R"(NoteBodyView { width: 600; isFull: true
                 model: [{ kind: "paragraph", text: "Read https://a.example/guide and https://b.example/notes" },
                         { kind: "paragraph", text: "Nothing here" }] })",
            "noteParagraph",
            {kGuideAddress, kNotesAddress}},
        Row{"NoteParagraph",
            R"(NoteBodyView { width: 600; isFull: true
                 model: [{ kind: "paragraph", text: "Plans" },
                         { kind: "paragraph", text: "Read https://a.example/guide and https://b.example/notes" }] })",
            "noteParagraph",
            {kGuideAddress, kNotesAddress}},
        Row{"OpenedNoteTitle",
            R"(NoteStickyExpandedView { width: 600
                 detail: ({ note: {}, body: [{ kind: "paragraph", text: "Read https://a.example/guide and https://b.example/notes" }] }) })",
            "noteParagraph",
            {kGuideAddress, kNotesAddress}},
        // The row ticked from the keys is a stop of its own, before its links.
        Row{"PartsListRow",
            R"(NotePartsView { width: 600; isToggleEnabled: true; actions: NotePartActions { toggle: part => {} }
                 parts: [{ id: "p", text: "Read https://a.example/guide and https://b.example/notes" }] })",
            "notePartText",
            {kGuideAddress, kNotesAddress},
            "notePartRow_p"},
        // A row that may not be ticked now still offers its links.
        Row{"PartsListRowNotWorkable",
            R"(NotePartsView { width: 600; isToggleEnabled: false; actions: NotePartActions { toggle: part => {} }
                 parts: [{ id: "p", text: "Read https://a.example/guide and https://b.example/notes" }] })",
            "notePartText",
            {kGuideAddress, kNotesAddress}},
        // A question's links come before its answers.
        Row{"PartsListQuestion",
            R"(NotePartsView { width: 600; isToggleEnabled: true
                 actions: NotePartActions { toggle: part => {}; answer: (part, text) => true }
                 parts: [{ id: "q", text: "Read https://a.example/guide and https://b.example/notes", ask: [] }] })",
            "notePartText",
            {kGuideAddress, kNotesAddress},
            nullptr,
            "notePartSomethingElse"},
        Row{"OpenedNotePartInPlace",
            R"(NoteStickyExpandedView { width: 600; isToggleEnabled: true; onToggle: part => {}
                 detail: ({ note: { parts: [{ id: "p", text: "Read https://a.example/guide and https://b.example/notes" }] },
                            body: [{ kind: "PARAGRAPH", text: "Plans" },
                                   { kind: "PART", text: "Read https://a.example/guide and https://b.example/notes", partId: "p" }] }) })",
            "notePartText",
            {kGuideAddress, kNotesAddress},
            "notePartRow_p"}),
    rowName);

}  // namespace
}  // namespace vorla::app::text_links_test
