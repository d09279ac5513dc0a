#include "platform/qt/quick/hidden_control_focus.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>

#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::hidden_control_focus_test {
namespace {

using uitest::findItem;

// A conversation's foot: a list's "Scroll to bottom" (disabled, then hidden, as the list reaches
// its end), a button disabled while its work runs, a control hidden by its own binding, each
// before the message field; a "Next" button after it. Each control stands in a scope of its own,
// as the list's overlay does.
constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Controls
Item {
    id: root
    width: 600; height: 500
    property bool atEnd: false
    property bool working: false
    property bool done: false
    Column {
        Button { objectName: "first"; text: "First"; width: 200; height: 30 }
        FocusScope {
            width: 200; height: 30
            Button {
                objectName: "scroll"; text: "Scroll to bottom"; anchors.fill: parent
                focusPolicy: Qt.TabFocus
                enabled: !root.atEnd
                visible: !root.atEnd
            }
        }
        FocusScope {
            width: 200; height: 30
            Button { objectName: "work"; text: "Send"; anchors.fill: parent; enabled: !root.working }
        }
        FocusScope {
            width: 200; height: 30
            Button { objectName: "self"; text: "Show more"; anchors.fill: parent; visible: !root.done }
        }
        TextField { objectName: "message"; placeholderText: "Message"; width: 200; height: 30 }
        Button { objectName: "next"; text: "Next"; width: 200; height: 30 }
    }
}
)";

// The keyboard on a control that hides or turns disabled on its own, with no key or press behind
// it, goes on to the next stop after where the control stood: the message field. (It stayed on
// the hidden control, or fell to the scope that held the disabled one.)
TEST(HiddenControlFocus, TheKeyboardOnAControlThatGoesOnItsOwnMovesToTheNextStop) {
  PopupPointerRule::install();
  struct Row {
    const char* name;
    const char* control;
    const char* property;
    // The stop after it.
    const char* expected;
  };
  const Row rows[] = {
      {"\"Scroll to bottom\" as the list reaches its end", "scroll", "atEnd", "work"},
      {"a button disabled while its work runs", "work", "working", "self"},
      {"a control hidden by its own binding", "self", "done", "message"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kScene)) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    QQuickItem* control = findItem(view.window()->contentItem(), row.control);
    QQuickItem* message = findItem(view.window()->contentItem(), row.expected);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(message, nullptr);
    uitest::nextMainTurns();
    control->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasActiveFocus());
    uitest::nextMainTurns();
    view.root()->setProperty(row.property, true);
    EXPECT_TRUE(uitest::waitUntil([&] { return message->hasActiveFocus(); }))
        << "the keyboard on " << (view.window()->activeFocusItem() != nullptr
                                      ? view.window()->activeFocusItem()->metaObject()->className()
                                      : "nothing")
        << " " << (view.window()->activeFocusItem() != nullptr
                       ? view.window()->activeFocusItem()->objectName().toStdString()
                       : std::string());
  }
}

// What else places the keyboard in the same turn keeps it: code giving it to another control as
// the control hides, and a person's key whose handling hides it (the control's own click hands it
// on, or leaves it).
TEST(HiddenControlFocus, TheKeyboardPlacedElsewhereStaysWhereItWasPlaced) {
  PopupPointerRule::install();
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kScene)) << view.errors().toStdString();
  ASSERT_TRUE(uitest::activate(view.window()));
  QQuickItem* scroll = findItem(view.window()->contentItem(), "scroll");
  QQuickItem* next = findItem(view.window()->contentItem(), "next");
  ASSERT_NE(scroll, nullptr);
  ASSERT_NE(next, nullptr);
  uitest::nextMainTurns();
  scroll->forceActiveFocus(Qt::TabFocusReason);
  view.root()->setProperty("atEnd", true);
  next->forceActiveFocus(Qt::OtherFocusReason);
  for (int i = 0; i < 4; ++i) uitest::nextMainTurns();
  EXPECT_TRUE(next->hasActiveFocus());
}

}  // namespace
}  // namespace platform::hidden_control_focus_test
