/*
 * Loads real QML scenes with MarkdownText items and checks what reaches the screen: segment
 * widths, fonts, links, the reply menu, keyboard focus and accessibility. Parsing is asynchronous,
 * so a test sets a property, waits until the state reports the result as shown, and then reads the
 * QTextDocument behind a segment. The fixture puts a chat and a paper view under one parent, which
 * lets a test show that a value set on that parent affects only one of them. Links open into a
 * recording opener instead of the desktop.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontDatabase>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/links/quick/link_opening.hpp"
#include "app/markdown/markdown_preparation.hpp"
#include "app/markdown/quick/markdown_text_state.hpp"
#include "app/markdown/quick/reply_text_menu.hpp"
#include "app/markdown/quick/tests/markdown_test_support.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/recording_url_opener.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::markdown_text_view_test {
namespace {

using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// Text and format are copied out, so a fragment does not depend on the iterator it came from.
struct Fragment {
  QString text;
  QTextCharFormat format;
};

// Every styled stretch of a rendered segment, tables and frames included.
std::vector<Fragment> fragmentsOf(QTextDocument* document) {
  std::vector<Fragment> out;
  // Table cells hold ordinary blocks of the same document, so walking from block to block reaches
  // them without descending into frames.
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) out.push_back({it.fragment().text(), it.fragment().charFormat()});
  }
  return out;
}

// `item` finds by objectName and the helpers built on it use the result at once, so names passed
// to them must exist in the scene.
struct MarkdownTextView : ::testing::Test {
  std::shared_ptr<platform::uitest::RecordingUrlOpener> desktop = std::make_shared<platform::uitest::RecordingUrlOpener>();
  QmlView view;

  void SetUp() override {
    // The opener is installed before the scene loads, so no link can be followed without it.
    installLinkOpening(desktop);
    ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import Vorla.Markdown
Item {
  width: 900; height: 700
  Item {
    objectName: "reply"
    anchors.fill: parent
    MarkdownText { objectName: "chat"; width: 900; style: MarkdownTextState.Chat }
    MarkdownText { objectName: "paper"; y: 350; width: 900; style: MarkdownTextState.Paper }
  }
}
)")) << view.errors().toStdString();
  }
  // The default belongs to the process, not to `view`, so it is cleared after each test instead of
  // going away with the scene.
  void TearDown() override { platform::EnvironmentValues::setDefault(platform::EnvironmentKey::OpenUrl, QVariant()); }

  QQuickItem* item(const char* name) { return platform::uitest::findItem(view.root(), QString::fromUtf8(name)); }
  MarkdownTextState* state(const char* name) { return item(name)->findChild<MarkdownTextState*>(); }
  // Segments are numbered from 0 within their view. The search starts at the view's own item
  // because chat and paper each have a "markdownSegment0".
  QQuickItem* segment(const char* view, int index) {
    return platform::uitest::findItem(item(view), QStringLiteral("markdownSegment%1").arg(index));
  }
  // The segment `index` of a view once its document is written.
  QQuickItem* written(const char* view, int index) {
    // The item can exist before its text does, hence the wait for a document that is not empty. If
    // the wait runs out, the result is what was found last, which is null when there is no such
    // segment.
    QQuickItem* out = nullptr;
    waitUntil([&] {
      out = segment(view, index);
      return out && !documentOf(out)->isEmpty();
    });
    return out;
  }
  QTextDocument* documentOf(QQuickItem* segmentItem) {
    return segmentItem->property("textDocument").value<QQuickTextDocument*>()->textDocument();
  }
  // Sets the view's text and waits until a parse of it is on screen.
  void show(const char* name, const QString& text, bool typing = false) {
    // Set before the text, so that the new text is taken in under the mode the caller asked for.
    item(name)->setProperty("isTypingPreview", typing);
    item(name)->setProperty("text", text);
    // No request is shown before the first parse. The matching text alone is not enough: shown
    // equal to started also means no later parse is still on its way, so a test can read counters
    // afterwards without a race.
    ASSERT_TRUE(waitUntil([&] {
      auto* s = state(name);
      return s->shownRequest() && s->shownRequest()->text == text.toStdString() &&
             s->parses().shown() == s->parses().started();
    }));
  }
  // Saves a picture only when the environment variable names a folder; the pictures are not
  // compared with anything.
  void snapshot(const char* file) {
    if (const char* folder = std::getenv("VORLA_UI_SNAPSHOT_DIR")) {
      platform::uitest::saveWindowPng(view.window(), QString::fromUtf8(folder) + "/" + file);
    }
  }
};

TEST_F(MarkdownTextView, ChatCutsProseAndTablesIntoItemsOfTheirWidths) {
  show("chat", "P1\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nP2");
  ASSERT_TRUE(written("chat", 2) && written("chat", 1) && written("chat", 0));
  // Prose is held to kMarkdownProseMaxWidth, 660, while the table gets the view's full 900.
  EXPECT_EQ(segment("chat", 0)->width(), 660);
  EXPECT_EQ(segment("chat", 1)->width(), 900);
  EXPECT_EQ(segment("chat", 2)->width(), 660);
  // Three segments and no more: prose, table, prose.
  EXPECT_EQ(segment("chat", 3), nullptr);
  // The table is a table of the document, its header in the table's font.
  QTextDocument* table = documentOf(segment("chat", 1));
  EXPECT_TRUE(table->toPlainText().contains("a"));
  bool hasTable = false;
  // A table in a QTextDocument is a frame below the root frame, so the cast tells it from other
  // frames.
  for (QTextFrame* frame : table->rootFrame()->childFrames()) hasTable = hasTable || qobject_cast<QTextTable*>(frame);
  EXPECT_TRUE(hasTable);
  // Never a keyboard focus, read as static text, not selectable in chat; paper is.
  EXPECT_FALSE(segment("chat", 0)->property("activeFocusOnPress").toBool());
  EXPECT_FALSE(segment("chat", 0)->property("selectByMouse").toBool());
  show("paper", "Note **text**");
  ASSERT_TRUE(written("paper", 0));
  EXPECT_TRUE(segment("paper", 0)->property("selectByMouse").toBool());
  // Paper has no limit on the width of its prose, so the single segment fills the view.
  EXPECT_EQ(segment("paper", 0)->width(), 900);
  snapshot("markdown_segments.png");
  // Emptied: an empty stack.
  show("chat", "");
  // show returns when the empty parse counts as shown; the old items may take another turn of the
  // event loop to go.
  ASSERT_TRUE(waitUntil([&] { return segment("chat", 0) == nullptr; }));
}

TEST_F(MarkdownTextView, AStreamThatEndsWithTheSameTextSettlesOnceIntoTheWholeDocument) {
  const QString text = "# Head\n\nsome *text* and more *words* here";
  // The first 20 characters end just after "some *text* ", so the second text continues the first
  // as a stream would.
  show("chat", text.left(20), true);
  show("chat", text, true);
  MarkdownTextState* chat = state("chat");
  // These three are read before the stream ends, as the baseline for what its end may change. The
  // request is copied so that it can be compared later.
  const int generation = chat->layoutGeneration();
  const auto started = chat->parses().started();
  const MarkdownParseRequest request = *chat->parses().latest();
  // Only the typing flag changes. That must cause exactly one further parse and one new layout
  // generation, while the latest request stays equal to the one before, since the flag is no part
  // of it.
  item("chat")->setProperty("isTypingPreview", false);
  ASSERT_TRUE(waitUntil([&] { return chat->parses().shown() == started + 1; }));
  EXPECT_EQ(chat->layoutGeneration(), generation + 1);
  EXPECT_TRUE(chat->layout().isSettled);
  EXPECT_EQ(*chat->parses().latest(), request);
  std::vector<platform::MarkdownNodePtr> blocks;
  for (const auto& segment : chat->shownSegments()) {
    for (const auto& block : segment.source->children) blocks.push_back(block);
  }
  // The reference tree is parsed in one go. Equal descriptions, positions included, mean that
  // nothing of the streamed parses is left in the settled document.
  const std::string whole = testing::offMain(
      [&] { return testing::describeBlocks(*markdownDocument(text.toStdString(), MarkdownPreparation::chat)); });
  EXPECT_EQ(testing::describeBlocks(*platform::documentOf(blocks)), whole);
}

TEST_F(MarkdownTextView, ANewTextSizeRebuildsTheItems) {
  show("chat", "Some text");
  MarkdownTextState* chat = state("chat");
  const int generation = chat->layoutGeneration();
  chat->setTextScale(1.3);
  // Chat's paragraph size is 18 at scale 1.0. shownRequest can be read without a check because
  // show has already put a parse on screen.
  ASSERT_TRUE(waitUntil([&] { return chat->shownRequest()->config.paragraph.fonts.size == 18 * 1.3; }));
  EXPECT_GT(chat->layoutGeneration(), generation);
}

TEST_F(MarkdownTextView, LinksOpenThroughTheSafeActionAndMathShowsItsSource) {
  show("paper", "a \\(x^2\\) b <b>raw</b> [safe](https://www.a.com/x) and [local](file:///etc/hosts)");
  QQuickItem* paper = written("paper", 0);
  ASSERT_TRUE(paper);
  QTextDocument* document = documentOf(paper);
  const QString code = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  bool mathInCode = false;
  for (const Fragment& fragment : fragmentsOf(document)) {
    // The fragment must be exactly "x^2": the delimiters are gone and the formula's source is a
    // stretch of its own, set in the fixed-width font.
    if (fragment.text == "x^2") mathInCode = fragment.format.font().family() == code;
  }
  EXPECT_TRUE(mathInCode);
  // Raw HTML stays the text it was written as.
  EXPECT_TRUE(document->toPlainText().contains("<b>raw</b>"));
  // A click on each link: the safe one reaches the desktop, the file one nothing.
  auto clickOn = [&](const QString& label) {
    // One past the start puts the position inside the label, not on its edge, where a click could
    // miss the link. With a single paragraph, indexes into the plain text are also document
    // positions.
    const int at = document->toPlainText().indexOf(label) + 1;
    QRectF rect;
    QMetaObject::invokeMethod(paper, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, at));
    // positionToRectangle answers in the item's own coordinates, while the click needs those of
    // the window.
    const QPointF point = paper->mapToScene(rect.center());
    QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
  };
  clickOn("safe");
  ASSERT_TRUE(waitUntil([&] { return !desktop->opened.empty(); }));
  EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://www.a.com/x"});
  clickOn("local");
  // An opening that must not happen cannot be waited for, so the event loop gets some turns before
  // the list is checked again. It must still hold just the first link.
  platform::uitest::nextMainTurns();
  EXPECT_EQ(desktop->opened, std::vector<std::string>{"https://www.a.com/x"});
}

TEST_F(MarkdownTextView, LinkedAddressesKeepSourceLabels) {
  const QString text = "[S1](https://www.a.com) at 1 Main St";
  // Set before the text, so that the text's first parse already links addresses.
  item("paper")->setProperty("linksAddresses", true);
  show("paper", text);
  show("chat", text);
  ASSERT_TRUE(written("paper", 0) && written("chat", 0));
  std::vector<QString> hrefs;
  for (const Fragment& fragment : fragmentsOf(documentOf(segment("paper", 0)))) {
    if (fragment.format.isAnchor()) hrefs.push_back(fragment.format.anchorHref());
  }
  EXPECT_TRUE(documentOf(segment("paper", 0))->toPlainText().startsWith("S1 at"));
  // One link is the source and the other the street address, in the order they stand in the text.
  ASSERT_EQ(hrefs.size(), 2u);
  EXPECT_EQ(hrefs[0], "https://www.a.com");
  EXPECT_TRUE(hrefs[1].startsWith("https://maps.apple.com/")) << hrefs[1].toStdString();
  // Chat shortens the source label to its host and links no address.
  EXPECT_TRUE(documentOf(segment("chat", 0))->toPlainText().startsWith("a.com at")) <<
      documentOf(segment("chat", 0))->toPlainText().toStdString();
}

TEST_F(MarkdownTextView, TheReplyMenuReachesChatTextOnly) {
  // Only rateDown is chosen successfully below, so it has a counter of its own and `ran` must stay
  // empty to the end: an entry there means that a wrong action ran.
  int rateDowns = 0;
  std::vector<std::string> ran;
  auto* actions = new ReplyMenuActionsObject(
      ReplyMenuActions{[&] { ran.emplace_back("copy"); }, [&] { ran.emplace_back("share"); },
                       [&] { ran.emplace_back("rateUp"); }, [&] { ++rateDowns; }, [&] { ran.emplace_back("report"); }},
      view.root());
  show("chat", "Reply");
  show("paper", "Note");
  // Without a value in the environment the key's default applies, which is no actions and so no
  // menu.
  EXPECT_TRUE(state("chat")->menuItems().isEmpty());
  // The value is set on the parent of both views. Paper inherits it as well, so its empty menu
  // below comes from its style and not from a missing value.
  platform::EnvironmentValues::of(item("reply"))->set(replyMenuActionsKey(), QVariant::fromValue<QObject*>(actions));
  ASSERT_TRUE(waitUntil([&] { return state("chat")->menuItems().size() == 5; }));
  EXPECT_TRUE(state("paper")->menuItems().isEmpty());
  QStringList titles;
  for (const QVariant& entry : state("chat")->menuItems()) titles << entry.toMap().value("title").toString();
  EXPECT_EQ(titles, (QStringList{"Copy Message", QString::fromUtf8("Share\u2026"), "Helpful", "Not Helpful",
                                 QString::fromUtf8("Report\u2026")}));

  // A secondary click on chat text opens the menu. (A synthesized click can land inside the
  // double-click interval of an earlier one and be taken as its second click: it is sent again
  // until the menu shows.)
  ASSERT_TRUE(written("chat", 0));
  const QPointF point = item("chat")->mapToScene(QPointF(10, 10));
  QObject* menu = item("chat")->findChild<QObject*>("markdownReplyMenu");
  bool opened = false;
  // Up to three clicks, each with two seconds for the menu to open. The loop stops at the first
  // success, as a further click could close the menu again.
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    QTest::mouseClick(view.window(), Qt::RightButton, Qt::NoModifier, point.toPoint(), 50);
    opened = waitUntil([&] { return menu->property("opened").toBool(); }, std::chrono::seconds(2));
  }
  ASSERT_TRUE(opened);
  snapshot("markdown_reply_menu.png");
  QMetaObject::invokeMethod(menu, "close");

  // Chosen by identifier on the state, the menu itself being closed by now.
  state("chat")->chooseMenuItem("vorla.reply.notHelpful");
  EXPECT_EQ(rateDowns, 1);
  // Neither choice may run anything: "x" is not one of the five identifiers, and paper has no menu
  // although the identifier is a valid one.
  state("chat")->chooseMenuItem("x");
  state("paper")->chooseMenuItem("vorla.reply.copy");
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(rateDowns, 1);

  platform::EnvironmentValues::of(item("reply"))->remove(replyMenuActionsKey());
  ASSERT_TRUE(waitUntil([&] { return state("chat")->menuItems().isEmpty(); }));
  // The identifier is still valid, but with the value removed there is no action left for it to
  // run.
  state("chat")->chooseMenuItem("vorla.reply.copy");
  EXPECT_TRUE(ran.empty());
}

// While a chat row is torn down its actions object goes first (it is declared before the
// reply's view) and the reply's text changes on the way out: the text then reads no actions,
// never the object that is gone.
TEST_F(MarkdownTextView, ActionsGoneBeforeTheTextChangesAreNeverRead) {
  // Without a parent the object is the test's to delete. Only copy and share are given; the three
  // empty functions count as absent, which leaves two items.
  auto* actions = new ReplyMenuActionsObject(ReplyMenuActions{[] {}, [] {}, {}, {}, {}}, nullptr);
  show("chat", "Reply");
  platform::EnvironmentValues::of(item("reply"))->set(replyMenuActionsKey(), QVariant::fromValue<QObject*>(actions));
  ASSERT_TRUE(waitUntil([&] { return state("chat")->menuItems().size() == 2; }));
  // The value is not removed from the environment, so the key is still set for the object just
  // deleted when the next text arrives.
  delete actions;
  show("chat", "Reply, leaving");
  EXPECT_TRUE(state("chat")->menuItems().isEmpty());
  // Must return without running anything.
  state("chat")->chooseMenuItem("vorla.reply.copy");
}

// A reply's links from the keys: app/notes/tests/text_links_test.cpp, one table over every text
// that draws links.

}  // namespace
}  // namespace vorla::app::markdown_text_view_test

namespace vorla::app::markdown_text_view_test {
namespace {

// The chat screen declares a reply's actions in QML, a function each; a rating that becomes
// possible later reaches the menu.
TEST(MarkdownTextQmlActions, ActionsDeclaredInQmlRunAndFollowTheirChanges) {
  // The key is registered on first use, and this has to come before the load because the scene
  // refers to it by name.
  replyMenuActionsKey();
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import Vorla.Markdown
Item {
  id: root
  width: 400; height: 200
  property int copies: 0
  property int downs: 0
  ReplyMenuActions { id: actions; objectName: "actions"; copy: () => root.copies++; share: () => {} }
  Item {
    anchors.fill: parent
    Component.onCompleted: Environment.named.replyMenuActions = actions
    MarkdownText { objectName: "chat"; width: 400; text: "Reply" }
  }
}
)")) << view.errors().toStdString();
  auto* chat = platform::uitest::findItem(view.root(), "chat")->findChild<MarkdownTextState*>();
  // Copy and share are functions in the scene and the other three properties are unset, so there
  // are two items.
  ASSERT_TRUE(waitUntil([&] { return chat->menuItems().size() == 2; }));
  chat->chooseMenuItem("vorla.reply.copy");
  EXPECT_EQ(view.root()->property("copies").toInt(), 1);
  QObject* actions = view.root()->findChild<QObject*>("actions");
  // The environment value is not set again: it holds the same object as before. The third item can
  // therefore only come from the object's own changed signal.
  ASSERT_TRUE(actions->setProperty("rateDown", QVariant::fromValue(view.engine().evaluate("(function() { })"))));
  ASSERT_TRUE(waitUntil([&] { return chat->menuItems().size() == 3; }));
}


// A rendered reply is read, never stopped in: Tab passes over its paragraphs from the field
// before it to the field after it, and assistive technologies see each as static text.
TEST(MarkdownReplyParagraphsTest, TabPassesOverThemAndTheyReadAsStaticText) {
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
import Vorla.Markdown
Column {
  width: 600; height: 400
  TextField { objectName: "before"; width: 200 }
  MarkdownText { objectName: "reply"; width: 600; style: MarkdownTextState.Chat; text: "One paragraph.\n\nAnother one." }
  TextField { objectName: "after"; width: 200 }
}
)")) << view.errors().toStdString();
  QQuickItem* segment = nullptr;
  // The paragraphs are there only after the first parse, and Tab before that would pass over an
  // empty reply and prove nothing.
  ASSERT_TRUE(waitUntil([&] {
    segment = platform::uitest::findItem(view.root(), QStringLiteral("markdownSegment0"));
    return segment != nullptr && !segment->property("textDocument").value<QQuickTextDocument*>()->textDocument()->isEmpty();
  }));
  QQuickItem* before = platform::uitest::findItem(view.root(), QStringLiteral("before"));
  QQuickItem* after = platform::uitest::findItem(view.root(), QStringLiteral("after"));
  before->forceActiveFocus();
  ASSERT_TRUE(before->hasActiveFocus());
  QTest::keyClick(view.window(), Qt::Key_Tab);
  // One Tab must reach the field after the reply, and one Backtab must come back, so the
  // paragraphs are no stop in either direction.
  EXPECT_TRUE(after->hasActiveFocus());
  QTest::keyClick(view.window(), Qt::Key_Backtab);
  EXPECT_TRUE(before->hasActiveFocus());
  // Qt keeps and owns the interface it returns, so it is not deleted here.
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(segment);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->role(), QAccessible::StaticText);
}
}  // namespace
}  // namespace vorla::app::markdown_text_view_test
