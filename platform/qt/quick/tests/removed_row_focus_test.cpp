#include "platform/qt/quick/removed_row_focus.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantList>

#include <string>

#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::removed_row_focus_test {
namespace {

using uitest::findItem;

// A modal sheet (as the window's sheets are) holding a column of rows made by a Repeater over a
// list of names, each row a button named after its name, and a "Back" button before them.
constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Controls
Item {
    id: root
    width: 600; height: 500
    property var names: []
    Popup {
        modal: true; visible: true; x: 20; y: 20; width: 400; height: 400
        contentItem: Column {
            Button { objectName: "back"; text: "Back"; width: 200; height: 30 }
            Repeater {
                model: root.names
                delegate: Item {
                    required property string modelData
                    width: 200; height: 30
                    Button { objectName: parent.modelData; text: parent.modelData; anchors.fill: parent }
                }
            }
        }
    }
}
)";

// The keyboard on a row that the list drops goes to the row in its place: the next, else the
// previous one. (It fell to the sheet, which gave it to its first stop, "Back".)
TEST(RemovedRowFocus, TheKeyboardOnARowThatGoesMovesToTheRowInItsPlace) {
  PopupPointerRule::install();
  struct Row {
    const char* name;
    QStringList before;
    const char* focused;
    QStringList after;
    const char* expected;
  };
  const Row rows[] = {
      {"a row with one after it", {"a", "b", "c"}, "b", {"a", "c"}, "c"},
      {"the last row", {"a", "b", "c"}, "c", {"a", "b"}, "b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kScene, {{"names", row.before}})) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    QQuickItem* focused = nullptr;
    ASSERT_TRUE(uitest::waitUntil([&] { return (focused = findItem(view.window()->contentItem(), row.focused)) != nullptr; }));
    uitest::nextMainTurns();
    focused->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focused->hasActiveFocus());
    view.root()->setProperty("names", row.after);
    uitest::nextMainTurns();
    QQuickItem* focus = view.window()->activeFocusItem();
    EXPECT_EQ(focus ? focus->objectName().toStdString() : std::string("nothing"), row.expected);
  }
}

// A sheet's pages, one screen per visit (a Repeater over the shown page alone, as a sheet's flow
// shows its pages): each a "Back" button, then a column with the page's field, tagged to take the
// keyboard first (its field takes the focus a moment later), and a "Next" button.
constexpr const char* kPages = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
    id: root
    width: 600; height: 500
    property string page: "a"
    Popup {
        modal: true; visible: true; x: 20; y: 20; width: 400; height: 400
        contentItem: Item {
            Repeater {
                model: [root.page]
                delegate: Column {
                    id: visit
                    required property string modelData
                    Button { objectName: "back_" + visit.modelData; text: "Back"; width: 200; height: 30 }
                    Column {
                        Text { text: "Their email address"; height: 40 }
                        TextField { objectName: "field_" + visit.modelData; width: 200; FocusChain.takesFirstFocus: true }
                    }
                    Button { objectName: "next_" + visit.modelData; text: "Next"; width: 200; height: 30 }
                }
            }
        }
    }
}
)";

// The keyboard on a page that another is made in place of goes to the new page's first focus
// (its field), not to its first stop ("Back", heard before the field took the keyboard).
TEST(RemovedRowFocus, ThePageMadeInPlaceOfTheOneThatHadTheKeyboardTakesItOnItsFirstFocus) {
  PopupPointerRule::install();
  struct Row {
    const char* name;
    const char* focused;  // on page "a"
    const char* expected;  // on page "b"
  };
  const Row rows[] = {
      {"from the page's button", "next_a", "field_b"},
      {"from the page's Back", "back_a", "field_b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kPages)) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    QQuickItem* focused = nullptr;
    ASSERT_TRUE(uitest::waitUntil([&] { return (focused = findItem(view.window()->contentItem(), row.focused)) != nullptr; }));
    uitest::nextMainTurns();
    focused->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focused->hasActiveFocus());
    view.root()->setProperty("page", "b");
    uitest::nextMainTurns();
    QQuickItem* focus = view.window()->activeFocusItem();
    for (; focus != nullptr && focus->objectName().isEmpty(); focus = focus->parentItem()) {
    }
    EXPECT_EQ(focus ? focus->objectName().toStdString() : std::string("nothing"), row.expected);
  }
}

}  // namespace
}  // namespace platform::removed_row_focus_test
