// The rules that give the keyboard back follow the window their item is shown in; a window torn
// down while one follows it (the main window closed by Ctrl+W with a card shown, its content made
// apart from it) is not read as anything it no longer is as its last events come: the program
// runs on. Back on a page made anew, the keyboard is on the row that opened the page above, also
// when that row was disabled for the work that opened it (the keyboard meanwhile on the sheet's
// first stop as a hand-off).
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/designkit/keyboard_return.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::keyboard_return_test {
namespace {

using platform::uitest::waitUntil;

// A card's rule (KeyboardBackOnClose) over the card, in content made apart from its window.
constexpr const char* kCard = R"(
import QtQuick
import Vorla.DesignKit
Item {
  width: 300; height: 200
  Item {
    id: card
    anchors.fill: parent
    TextInput { objectName: "field"; width: 200; height: 30; text: "a" }
  }
  KeyboardBackOnClose { holder: card; takesKeyboard: true }
}
)";

TEST(FollowedWindowTest, AWindowTornDownWhileACardsRuleFollowsItIsReadAsNothingItNoLongerIs) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(kCard, QUrl(QStringLiteral("qrc:/followed_window_test.qml")));
  // The content is the view's, the window its frame: the content and its rules live on as the
  // window is torn down (the window's own teardown runs its last events past them).
  std::unique_ptr<QQuickItem> content(qobject_cast<QQuickItem*>(component.create()));
  ASSERT_NE(content, nullptr) << component.errorString().toStdString();
  auto window = std::make_unique<QQuickWindow>();
  window->resize(300, 200);
  content->setParentItem(window->contentItem());
  window->show();
  ASSERT_TRUE(platform::uitest::activate(window.get()));
  auto* field = content->findChild<QQuickItem*>(QStringLiteral("field"));
  ASSERT_NE(field, nullptr);
  field->forceActiveFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  // A key and a press in the window, which the rule watches for.
  QTest::keyClick(window.get(), Qt::Key_Shift);
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // Torn down while shown: its last events (its hiding) come once it is a Qt Quick window no more.
  window.reset();
  EXPECT_EQ(content->window(), nullptr);
}

// A sheet showing a stack of pages, each made anew as it comes on top: the first page's rows
// under its Back, the second one button.
constexpr const char* kPagesInASheet = R"(
import QtQuick
import QtQuick.Controls
import Vorla.DesignKit
Item {
  id: root
  width: 560; height: 720
  property var stack: ["family"]
  readonly property string shownPage: root.stack[root.stack.length - 1]
  property bool working: false
  Popup {
    id: sheet
    objectName: "sheet"
    parent: Overlay.overlay
    modal: true
    focus: true
    width: 540; height: 680
    padding: 0
    closePolicy: Popup.NoAutoClose
    contentItem: Item {
      id: pages
      Loader {
        objectName: root.shownPage
        anchors.fill: parent
        sourceComponent: root.shownPage === "family" ? family : pin
      }
    }
  }
  PageFocusReturn { pages: pages; page: root.shownPage; stack: root.stack }
  Component {
    id: family
    Column {
      Button { objectName: "back"; text: "Back" }
      Button { objectName: "activityRow"; text: "Activity" }
      Button { objectName: "pinRow"; text: "PIN"; enabled: !root.working }
    }
  }
  Component {
    id: pin
    Button { objectName: "pinPageBack"; text: "Back" }
  }
}
)";

TEST(PageFocusReturnTest, BackOnThePageTheKeyboardIsOnTheRowThatOpenedThePageAboveThoughItWasDisabledMeanwhile) {
  {
    const char* const opener = "pinRow";
    platform::PopupPointerRule::install();
    platform::uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kPagesInASheet, {})) << view.errors().toStdString();
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    platform::FocusChain::install(view.window());
    auto* sheet = view.root()->findChild<QObject*>(QStringLiteral("sheet"));
    ASSERT_NE(sheet, nullptr);
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    auto* content = sheet->property("contentItem").value<QQuickItem*>();
    const auto named = [&](const char* name) { return platform::uitest::findItem(content, QString::fromLatin1(name)); };
    // Tab to the row, as a person does.
    for (int tab = 0; tab < 5 && !(named(opener) && named(opener)->hasActiveFocus()); ++tab)
      QTest::keyClick(view.window(), Qt::Key_Tab);
    ASSERT_TRUE(named(opener)->hasActiveFocus()) << "Tab reaches no " << opener;
    // Its work (as the PIN row's while the PIN is asked for) disables it, then the page above comes.
    view.root()->setProperty("working", true);
    ASSERT_TRUE(waitUntil([&] { return named("back") != nullptr && named("back")->hasActiveFocus(); }))
        << "the sheet gave no stop the keyboard as the row let it go";
    view.root()->setProperty("stack", QStringList{"family", "pin"});
    view.root()->setProperty("working", false);
    ASSERT_TRUE(waitUntil([&] { return named("pinPageBack") != nullptr; }));
    QTest::keyClick(view.window(), Qt::Key_Tab);
    platform::uitest::ScreenReader reader;
    view.root()->setProperty("stack", QStringList{"family"});
    const auto heard = [&] {
      std::string out;
      for (const platform::uitest::FocusMove& move : reader.focusMoves()) out += platform::uitest::describe(move) + "; ";
      return out;
    };
    EXPECT_TRUE(waitUntil([&] {
      QQuickItem* row = named(opener);
      return row != nullptr && row->hasActiveFocus() && !reader.focusMoves().empty() &&
             reader.focusMoves().back().object == row;
    })) << "heard " << heard();
    for (const platform::uitest::FocusMove& move : reader.focusMoves())
      EXPECT_NE(move.focused.name, QStringLiteral("Back")) << "heard " << heard();
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
  }
}

// A page's rule (PageFocusReturn) over a list page whose rows (a Repeater) each hold a button, and
// a page opened from a row, as Settings > Family and a member's page.
constexpr const char* kPages = R"(
import QtQuick
import Vorla.DesignKit
Item {
  id: root
  width: 300; height: 400
  property string current: "list"
  function add(key) { rowsModel.append({ key: key }) }
  function drop(index) { rowsModel.remove(index) }
  ListModel { id: rowsModel }
  Item {
    id: pages
    anchors.fill: parent
    Column {
      visible: root.current === "list"
      objectName: "rowList"
      Repeater {
        model: rowsModel
        delegate: Item {
          required property string key
          objectName: "row_" + key
          width: 200; height: 30
          Rectangle { objectName: "rowButton"; width: 200; height: 30; activeFocusOnTab: true }
        }
      }
    }
    Rectangle {
      visible: root.current === "detail"
      objectName: "detailButton"
      width: 200; height: 30
      activeFocusOnTab: true
    }
  }
  PageFocusReturn { pages: pages; page: root.current; stack: ["list", "detail"] }
}
)";

// Back on the list after the row that opened the page went while the page was shown (a member
// removed from its own page): the keyboard is on the row in its place, the next one, else the
// previous one, as for a row removed in place; never on the list's first row.
// The pages' list (kPages) in a window of its own, with a row for each key.
struct PagesList {
  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> content;

  testing::AssertionResult show(std::initializer_list<const char*> keys) {
    return show(std::vector<const char*>(keys));
  }
  template <typename Keys>
  testing::AssertionResult show(const Keys& keys) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(kPages, QUrl(QStringLiteral("qrc:/page_focus_return_test.qml")));
    content.reset(qobject_cast<QQuickItem*>(component.create()));
    if (content == nullptr) return testing::AssertionFailure() << component.errorString().toStdString();
    for (const char* key : keys) {
      QMetaObject::invokeMethod(content.get(), "add", Q_ARG(QVariant, QString::fromUtf8(key)));
    }
    window.resize(300, 400);
    content->setParentItem(window.contentItem());
    window.show();
    if (!platform::uitest::activate(&window)) return testing::AssertionFailure() << "the window is not active";
    return testing::AssertionSuccess();
  }

  // The button of the row for `key`, or null while there is none.
  QQuickItem* buttonOf(const char* key) const {
    auto* item = platform::uitest::findItem(content.get(), QStringLiteral("row_") + QString::fromUtf8(key));
    return item != nullptr ? item->findChild<QQuickItem*>(QStringLiteral("rowButton")) : nullptr;
  }
};

TEST(PageFocusReturnTest, BackToAListWhoseRowWentWhileAwayTheKeyboardIsOnTheRowInItsPlace) {
  struct Row {
    const char* name;
    std::vector<const char*> keys;  // the list's rows as the page opens
    const char* opener;             // the row whose button opened the page
    std::vector<const char*> gone;  // the rows that leave while the page is shown
    const char* expected;           // the row whose button has the keyboard back
  };
  const Row rows[] = {
      {"a middle row goes", {"you", "x", "y", "add"}, "x", {"x"}, "y"},
      {"it and the next row go", {"you", "x", "y", "add"}, "x", {"x", "y"}, "add"},
      {"the last row goes", {"you", "x", "y"}, "y", {"y"}, "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PagesList list;
    ASSERT_TRUE(list.show(row.keys));
    auto& content = list.content;
    auto& window = list.window;
    const auto buttonOf = [&](const char* key) { return list.buttonOf(key); };
    QQuickItem* opener = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (opener = buttonOf(row.opener)) != nullptr; }));
    opener->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(opener->hasActiveFocus());
    content->setProperty("current", QStringLiteral("detail"));
    auto* detail = platform::uitest::findItem(content.get(), QStringLiteral("detailButton"));
    ASSERT_NE(detail, nullptr);
    detail->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(detail->hasActiveFocus());
    std::vector<std::string> keys(row.keys.begin(), row.keys.end());
    for (const char* key : row.gone) {
      const auto at = std::find(keys.begin(), keys.end(), key);
      ASSERT_NE(at, keys.end());
      QMetaObject::invokeMethod(content.get(), "drop", Q_ARG(QVariant, static_cast<int>(at - keys.begin())));
      keys.erase(at);
    }
    ASSERT_TRUE(waitUntil([&] { return buttonOf(row.gone.front()) == nullptr; }));
    content->setProperty("current", QStringLiteral("list"));
    QQuickItem* expected = buttonOf(row.expected);
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(waitUntil([&] { return expected->hasActiveFocus(); }))
        << "the keyboard is on "
        << (window.activeFocusItem() ? window.activeFocusItem()->parentItem()->objectName().toStdString() : "nothing")
        << ", not on row_" << row.expected;
    content.reset();
  }
}

// Back on the list from a page that made a row there (an invite's "Done" over the family's new
// invitation), the keyboard is on the row the page led back to; a page left without one (the
// invite cancelled), or one leading to a row that is not shown, gives it back to the row that
// opened it, and the lead is taken up by the one return.
TEST(PageFocusReturnTest, BackFromAPageThatLedToTheRowItMadeTheKeyboardIsOnThatRow) {
  struct Row {
    const char* name;
    const char* made;     // the row the page above adds to the list, or null
    const char* ledTo;    // the row it leads back to, or null
    const char* expected; // the row whose button has the keyboard back, on the first and second return
    const char* again;
  };
  const Row rows[] = {
      {"a row made and led to", "new", "row_new", "new", "add"},
      {"left without a row made", nullptr, nullptr, "add", "add"},
      {"led to a row not shown", nullptr, "row_new", "add", "add"},
      {"a row made, not led to", "new", nullptr, "add", "add"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PagesList list;
    ASSERT_TRUE(list.show({"you", "old", "add"}));
    auto& content = list.content;
    auto& window = list.window;
    const auto buttonOf = [&](const char* key) { return list.buttonOf(key); };
    const auto focusName = [&] {
      QQuickItem* focus = window.activeFocusItem();
      return focus != nullptr && focus->parentItem() != nullptr ? focus->parentItem()->objectName().toStdString()
                                                                : std::string("nothing");
    };
    const auto roundTrip = [&](const char* made, const char* ledTo, const char* expected) {
      QQuickItem* opener = nullptr;
      ASSERT_TRUE(waitUntil([&] { return (opener = buttonOf("add")) != nullptr; }));
      opener->forceActiveFocus(Qt::TabFocusReason);
      ASSERT_TRUE(opener->hasActiveFocus());
      content->setProperty("current", QStringLiteral("detail"));
      auto* detail = platform::uitest::findItem(content.get(), QStringLiteral("detailButton"));
      ASSERT_NE(detail, nullptr);
      detail->forceActiveFocus(Qt::TabFocusReason);
      if (made != nullptr) {
        QMetaObject::invokeMethod(content.get(), "add", Q_ARG(QVariant, QString::fromUtf8(made)));
        ASSERT_TRUE(waitUntil([&] { return buttonOf(made) != nullptr; }));
      }
      if (ledTo != nullptr) PageFocusReturn::leadBackTo(QString::fromUtf8(ledTo));
      content->setProperty("current", QStringLiteral("list"));
      QQuickItem* wanted = buttonOf(expected);
      ASSERT_NE(wanted, nullptr);
      EXPECT_TRUE(waitUntil([&] { return wanted->hasActiveFocus(); }))
          << "the keyboard is on " << focusName() << ", not on row_" << expected;
      platform::uitest::nextMainTurns();
      EXPECT_TRUE(wanted->hasActiveFocus()) << "then on " << focusName() << ", not on row_" << expected;
    };
    roundTrip(row.made, row.ledTo, row.expected);
    // The next visit, led nowhere: back to the row that opened it.
    roundTrip(nullptr, nullptr, row.again);
    content.reset();
  }
}

}  // namespace
}  // namespace vorla::app::keyboard_return_test
