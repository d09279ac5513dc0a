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
import PlatformUI
Item {
    id: root
    width: 600; height: 500
    property bool atEnd: false
    property bool working: false
    property bool done: false
    property bool away: false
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
        // A dock that, hidden with the keyboard, keeps it a while and passes it on itself.
        FocusScope {
            width: 200; height: 30
            Button {
                objectName: "dock"; text: "Say hello"; anchors.fill: parent
                focusPolicy: Qt.TabFocus
                visible: !root.away
                FocusChain.handsOnItself: true
            }
        }
        // A page's blank place, which takes the keyboard from a click and is no control.
        FocusScope { objectName: "blank"; width: 200; height: 30 }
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

// A control that passes the keyboard on itself (the mascot's dock, once the dock the mascot rests
// on next is known) keeps it, hidden, until it does. (It was taken on to the stop after it two
// turns later, and the dock's own hand-on then found it gone.)
TEST(HiddenControlFocus, AControlThatHandsTheKeyboardOnItselfKeepsItUntilItDoes) {
  PopupPointerRule::install();
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kScene)) << view.errors().toStdString();
  ASSERT_TRUE(uitest::activate(view.window()));
  QQuickItem* dock = findItem(view.window()->contentItem(), "dock");
  ASSERT_NE(dock, nullptr);
  uitest::nextMainTurns();
  dock->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(dock->hasActiveFocus());
  uitest::nextMainTurns();
  view.root()->setProperty("away", true);
  for (int i = 0; i < 6; ++i) uitest::nextMainTurns();
  QQuickItem* at = view.window()->activeFocusItem();
  EXPECT_EQ(at, dock) << "the keyboard went to " << (at != nullptr ? at->objectName().toStdString() : "nothing");
}

// The keyboard that left the control earlier, for what is no control (a page's blank place),
// stays there as the control goes later: the control no longer held it. (It was taken on to the
// stop after the control.)
TEST(HiddenControlFocus, TheKeyboardThatLeftTheControlEarlierStaysWhereItWent) {
  PopupPointerRule::install();
  struct Row {
    const char* name;
    const char* control;
    const char* property;
  };
  const Row rows[] = {
      {"\"Scroll to bottom\" as the list reaches its end", "scroll", "atEnd"},
      {"a control hidden by its own binding", "self", "done"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kScene)) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    QQuickItem* control = findItem(view.window()->contentItem(), row.control);
    QQuickItem* blank = findItem(view.window()->contentItem(), "blank");
    ASSERT_NE(control, nullptr);
    ASSERT_NE(blank, nullptr);
    uitest::nextMainTurns();
    control->forceActiveFocus(Qt::TabFocusReason);
    uitest::nextMainTurns();
    blank->forceActiveFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(blank->hasActiveFocus());
    uitest::nextMainTurns();
    view.root()->setProperty(row.property, true);
    for (int i = 0; i < 4; ++i) uitest::nextMainTurns();
    QQuickItem* at = view.window()->activeFocusItem();
    EXPECT_EQ(at, blank) << "the keyboard went to " << (at != nullptr ? at->objectName().toStdString() : "nothing");
  }
}

// A sheet whose page changes in place: the digits (in a part of the page of their own) give way to
// "Try again" and "Forgot your PIN?" as the PIN can't be checked, the page still showing; the
// sheet's own Back stands before the page.
constexpr const char* kSheet = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
    id: root
    width: 600; height: 500
    property bool unavailable: false
    property string defaultButton
    Popup {
        objectName: "sheet"
        modal: true
        visible: true
        width: 400; height: 400
        contentItem: Column {
            Button { objectName: "back"; text: "Back"; width: 200; height: 30 }
            Item {
                width: 400; height: 300
                Accessible.role: Accessible.Pane
                Accessible.name: root.unavailable ? "Your PIN can't be checked right now" : "Enter your PIN"
                Column {
                    Column {
                        visible: !root.unavailable
                        FocusScope {
                            width: 200; height: 30
                            TextField { objectName: "digits"; anchors.fill: parent; focus: true }
                        }
                    }
                    Button {
                        objectName: "tryAgain"; text: "Try again"; width: 200; height: 30
                        visible: root.unavailable
                        FocusChain.takesFirstFocus: root.defaultButton === objectName
                    }
                    Button {
                        objectName: "forgot"; text: "Forgot your PIN?"; width: 200; height: 30
                        visible: root.unavailable
                        FocusChain.takesFirstFocus: root.defaultButton === objectName
                    }
                }
            }
        }
    }
}
)";

// The keyboard on a control of a sheet's page that hides with the part of the page holding it
// goes where it goes on a page made anew: the page's default button, else its first control
// (not the sheet's Back before it). (It stayed on the hidden digits: keys went nowhere.)
TEST(HiddenControlFocus, TheKeyboardOnAControlHiddenWithAPartOfASheetsPageGoesToThePagesFirstControl) {
  PopupPointerRule::install();
  struct Row {
    const char* name;
    const char* defaultButton;
    const char* expected;
  };
  const Row rows[] = {
      {"the page's default button", "tryAgain", "tryAgain"},
      {"a default button after another control", "forgot", "forgot"},
      {"no default button: the page's first control", "", "tryAgain"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kSheet)) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    QTest::keyClick(view.window(), Qt::Key_Shift);  // the window is followed from its first key
    view.root()->setProperty("defaultButton", QString::fromLatin1(row.defaultButton));
    QQuickItem* digits = view.root()->findChild<QQuickItem*>(QStringLiteral("digits"));
    QQuickItem* expected = view.root()->findChild<QQuickItem*>(QString::fromLatin1(row.expected));
    ASSERT_NE(digits, nullptr);
    ASSERT_NE(expected, nullptr);
    ASSERT_TRUE(uitest::waitUntil([&] { return digits->isVisible(); }));
    uitest::nextMainTurns();
    digits->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(digits->hasActiveFocus());
    uitest::nextMainTurns();
    view.root()->setProperty("unavailable", true);
    EXPECT_TRUE(uitest::waitUntil([&] { return expected->hasActiveFocus(); }))
        << "the keyboard on " << (view.window()->activeFocusItem() != nullptr
                                      ? view.window()->activeFocusItem()->objectName().toStdString()
                                      : std::string("nothing"));
  }
}

}  // namespace
}  // namespace platform::hidden_control_focus_test
