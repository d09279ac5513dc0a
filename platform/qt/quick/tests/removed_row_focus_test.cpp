#include "platform/qt/quick/removed_row_focus.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariantList>

#include <string>

#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::removed_row_focus_test {
namespace {

using uitest::findItem;

// A modal sheet (as the window's sheets are) holding a column of rows made by a Repeater over a
// list of names, each row a button named after its name, a "Back" button before them and the
// list's empty state after them (an "Add" button, shown while no row is).
constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Controls
Item {
    id: root
    width: 600; height: 500
    property var names: []
    // The empty state shows as the list's view hears of the change (a moment later, or at once).
    property bool emptyShown: true
    Popup {
        modal: true; visible: true; x: 20; y: 20; width: 400; height: 400
        contentItem: Column {
            Button { objectName: "back"; text: "Back"; width: 200; height: 30 }
            Repeater {
                model: root.names
                delegate: Item {
                    required property string modelData
                    width: 200; height: 30
                    // A row at work ("b…": its removal asked for) is disabled until it goes.
                    Button { objectName: parent.modelData; text: parent.modelData; anchors.fill: parent; enabled: !parent.modelData.endsWith("…") }
                }
            }
            Button { objectName: "empty"; text: "Add"; width: 200; height: 30; visible: root.names.length === 0 && root.emptyShown }
        }
    }
}
)";

// The scene shown with its list's rows named `names`, in an active window, once the row named
// `name` is made (`found`).
void openOn(uitest::QmlView& view, const char* scene, const QStringList& names, const char* name, QQuickItem*& found) {
  ASSERT_TRUE(view.loadText(scene, {{"names", names}})) << view.errors().toStdString();
  ASSERT_TRUE(uitest::activate(view.window()));
  ASSERT_TRUE(uitest::waitUntil([&] { return (found = findItem(view.window()->contentItem(), name)) != nullptr; }));
  uitest::nextMainTurns();
}

// The keyboard on a row that the list drops goes to the row in its place: the next, else the
// previous one, else the list's empty state. (It fell to the sheet, which gave it to its first
// stop, "Back".)
TEST(RemovedRowFocus, TheKeyboardOnARowThatGoesMovesToTheRowInItsPlace) {
  PopupPointerRule::install();
  struct Row {
    const char* name;
    QStringList before;
    const char* focused;
    QStringList after;
    const char* expected;
    // Before `after`: the list made anew with the row at work in its place (disabled), as an
    // account's row shows "Disconnecting…" until it goes.
    QStringList atWork = {};
    // The empty state shows a moment after the last row went.
    bool emptyLate = false;
  };
  const Row rows[] = {
      {"a row with one after it", {"a", "b", "c"}, "b", {"a", "c"}, "c"},
      {"the last row", {"a", "b", "c"}, "c", {"a", "b"}, "b"},
      {"the only row", {"a"}, "a", {}, "empty"},
      {"the only row, made anew at work first", {"a"}, "a", {}, "empty", {"a…"}},
      {"the only row, the empty state shown a moment later", {"a"}, "a", {}, "empty", {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uitest::QmlView view;
    QQuickItem* focused = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOn(view, kScene, row.before, row.focused, focused));
    focused->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focused->hasActiveFocus());
    if (!row.atWork.isEmpty()) {
      view.root()->setProperty("names", row.atWork);
      uitest::nextMainTurns();
    }
    if (row.emptyLate) view.root()->setProperty("emptyShown", false);
    view.root()->setProperty("names", row.after);
    uitest::nextMainTurns();
    if (row.emptyLate) {
      view.root()->setProperty("emptyShown", true);
      ASSERT_TRUE(uitest::waitUntil([&] { return view.window()->activeFocusItem() != nullptr &&
                                                 view.window()->activeFocusItem()->objectName() == row.expected; }))
          << "the keyboard is on " << (view.window()->activeFocusItem() ? view.window()->activeFocusItem()->objectName().toStdString() : "nothing");
      uitest::nextMainTurns();
    }
    QQuickItem* focus = view.window()->activeFocusItem();
    EXPECT_EQ(focus ? focus->objectName().toStdString() : std::string("nothing"), row.expected);
  }
}

// A sheet's pages, one screen per visit (a Repeater over the shown page alone, as a sheet's flow
// shows its pages): each a "Back" button, then a column with the page's field, tagged to take the
// keyboard first (its field takes the focus a moment later), and a "Next" button; the page
// "confirm" in place of the field and "Next", its content tagged as a whole (below its "Back"),
// the destructive "Sign out" and the safe "Cancel" tagged within it.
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
                        visible: visit.modelData !== "confirm"
                        Text { text: "Their email address"; height: 40 }
                        TextField { objectName: "field_" + visit.modelData; width: 200; FocusChain.takesFirstFocus: true }
                    }
                    Button { objectName: "next_" + visit.modelData; visible: visit.modelData !== "confirm"; text: "Next"; width: 200; height: 30 }
                    Column {
                        visible: visit.modelData === "confirm"
                        FocusChain.takesFirstFocus: true
                        Button { objectName: "signOut_" + visit.modelData; text: "Sign out"; width: 200; height: 30 }
                        Button { objectName: "cancel_" + visit.modelData; text: "Cancel"; width: 200; height: 30; FocusChain.takesFirstFocus: true }
                    }
                }
            }
        }
    }
}
)";

// The keyboard on a page that another is made in place of goes to the new page's first focus
// (its field), not to its first stop ("Back", heard before the field took the keyboard); on a
// confirmation, to its safe button, the tag nearest its stop winning as in a layer opened anew
// (it went to "Sign out", the first stop of the content tagged as a whole).
TEST(RemovedRowFocus, ThePageMadeInPlaceOfTheOneThatHadTheKeyboardTakesItOnItsFirstFocus) {
  PopupPointerRule::install();
  struct Row {
    const char* name;
    const char* focused;  // on page "a"
    const char* expected;  // on the page shown next
    const char* next = "b";
  };
  const Row rows[] = {
      {"from the page's button", "next_a", "field_b"},
      {"from the page's Back", "back_a", "field_b"},
      {"to a confirmation, from the page's button", "next_a", "cancel_confirm", "confirm"},
      {"to a confirmation, from the page's field", "field_a", "cancel_confirm", "confirm"},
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
    view.root()->setProperty("page", row.next);
    uitest::nextMainTurns();
    QQuickItem* focus = view.window()->activeFocusItem();
    for (; focus != nullptr && focus->objectName().isEmpty(); focus = focus->parentItem()) {
    }
    EXPECT_EQ(focus ? focus->objectName().toStdString() : std::string("nothing"), row.expected);
  }
}

// The sheet of kScene with the details of the row opened beside the list (their "Remove" button,
// shown while they are) and the alert that button opens ("Confirm").
constexpr const char* kDetails = R"(
import QtQuick
import QtQuick.Controls
Item {
    id: root
    width: 700; height: 500
    property var names: []
    property bool detailShown: true
    Popup {
        modal: true; visible: true; x: 10; y: 10; width: 650; height: 450
        contentItem: Row {
            Column {
                width: 200
                Button { objectName: "back"; text: "Back"; width: 200; height: 30 }
                Repeater {
                    model: root.names
                    delegate: Item {
                        required property string modelData
                        width: 200; height: 30
                        Button { objectName: parent.modelData; text: parent.modelData; anchors.fill: parent }
                    }
                }
                Button { objectName: "empty"; text: "Add"; width: 200; height: 30; visible: root.names.length === 0 }
            }
            Loader {
                width: 200; height: 30
                active: root.detailShown
                sourceComponent: Button { objectName: "remove"; text: "Remove"; onClicked: alert.open() }
            }
        }
    }
    Popup {
        id: alert
        modal: true; focus: true; x: 100; y: 100; width: 200; height: 100
        contentItem: Button { objectName: "confirm"; text: "Confirm"; focus: true; onClicked: alert.close() }
    }
}
)";

// A row the keyboard left for what it opened (the details beside the list, their alert) goes with
// them: the keyboard, fallen as they went, goes to the row in the removed one's place (the next,
// else the previous, else the list's empty state), not to the sheet's first stop ("Back"), where
// the connectors' sheet left it after "Disconnect", and the agents' after "Unlink".
TEST(RemovedRowFocus, ARowThatGoesWithWhatItOpenedLeavesTheKeyboardOnTheRowInItsPlace) {
  PopupPointerRule::install();
  struct Row {
    const char* name;
    bool fromItsAlert;  // else from the details
    QStringList before;
    const char* opened;
    QStringList after;
    const char* expected;
  };
  const Row rows[] = {
      {"from the details, a row with one after it", false, {"a", "b", "c"}, "b", {"a", "c"}, "c"},
      {"from the details, the last row", false, {"a", "b", "c"}, "c", {"a", "b"}, "b"},
      {"from the details, the only row", false, {"a"}, "a", {}, "empty"},
      {"from their alert, a row with one after it", true, {"a", "b", "c"}, "b", {"a", "c"}, "c"},
      {"from their alert, the only row", true, {"a"}, "a", {}, "empty"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uitest::QmlView view;
    QQuickItem* opened = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOn(view, kDetails, row.before, row.opened, opened));
    const auto focusName = [&] {
      QQuickItem* focus = view.window()->activeFocusItem();
      for (; focus != nullptr && focus->objectName().isEmpty(); focus = focus->parentItem()) {
      }
      return focus ? focus->objectName().toStdString() : std::string("nothing");
    };
    // The row opens its details, which take the keyboard (on "Remove").
    opened->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(opened->hasActiveFocus());
    QQuickItem* remove = findItem(view.window()->contentItem(), "remove");
    ASSERT_NE(remove, nullptr);
    remove->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(remove->hasActiveFocus());
    if (row.fromItsAlert) {
      // Space on "Remove" opens the alert; Space on "Confirm" closes it, and the sheet hands the
      // keyboard to its first stop ("Back") meanwhile, as the connectors' sheet does.
      QTest::keyClick(view.window(), Qt::Key_Space);
      ASSERT_TRUE(uitest::waitUntil([&] { return focusName() == "confirm"; })) << "the keyboard is on " << focusName();
      QTest::keyClick(view.window(), Qt::Key_Space);
      ASSERT_TRUE(uitest::waitUntil([&] { return focusName() != "confirm" && focusName() != "nothing"; }))
          << "the keyboard is on " << focusName();
      uitest::nextMainTurns();
    }
    // The row goes, and its details with it.
    view.root()->setProperty("names", row.after);
    view.root()->setProperty("detailShown", false);
    EXPECT_TRUE(uitest::waitUntil([&] { return focusName() == row.expected; })) << "the keyboard is on " << focusName();
    uitest::nextMainTurns();
    EXPECT_EQ(focusName(), row.expected) << "the keyboard moved on";
  }
}

}  // namespace
}  // namespace platform::removed_row_focus_test
