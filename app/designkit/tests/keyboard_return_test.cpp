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

#include <memory>
#include <string>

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

}  // namespace
}  // namespace vorla::app::keyboard_return_test
