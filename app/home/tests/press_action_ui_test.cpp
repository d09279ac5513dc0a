// The application's own buttons and links drawn by hand (an item given a button's or a link's
// role, or a template's button) as a reader meets them: one "Press" among their actions (a press
// handler beside the role's own listed a second), and pressing it does what a click does, once.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>

#include <string>

#include "platform/qt/quick/check_box_accessibility.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::press_action_ui_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;

// A kind of item, made with an action that counts its runs in the scene's `runs`.
struct PressKind {
  const char* name;
  const char* imports;
  const char* item;    // the item, objectName "kind"
  const char* reader;  // the objectName of its part a reader meets ("kind": the item itself)
};

constexpr PressKind kKinds[] = {
    {"NoteActionRow", "import Vorla.Home", R"(NoteActionRow { objectName: "kind"; title: "Edit"; action: () => runs += 1 })", "kind"},
    {"ThreadStatusChip", "import Vorla.Home", R"(ThreadStatusChip { objectName: "kind"; status: ({ title: "Chat" }); action: () => runs += 1 })", "kind"},
    {"MailAndCalendarRow", "import Vorla.Home", R"(MailAndCalendarRow { objectName: "kind"; action: () => runs += 1 })", "kind"},
    {"WaitingPill", "import Vorla.Notes", R"(WaitingPill { objectName: "kind"; count: 2; onAction: runs += 1 })", "waitingPillButton"},
    {"WaitingChatCard", "import Vorla.Notes", R"(WaitingChatCard { objectName: "kind"; chat: ({ title: "Dentist" }); onAction: runs += 1 })", "waitingChatButton"},
    {"TextLink", "import Vorla.DesignKit", R"(TextLink { objectName: "kind"; width: 100; height: 20; onActivated: runs += 1 })", "kind"},
    {"ModelCardIconButton", "import Vorla.Settings", R"(ModelCardIconButton { objectName: "kind"; label: "Details"; onClicked: runs += 1 })", "kind"},
    {"QuibReceiptChip", "import Vorla.Reply",
     R"(QuibReceiptChip { objectName: "kind"; receipt: ({ id: "r1", title: "Searched", hasDetails: true }); onOpen: runs += 1 })", "kind"},
};

class PressActions : public ::testing::TestWithParam<PressKind> {};

TEST_P(PressActions, AReaderIsOfferedOnePressThatActsOnce) {
  const PressKind& kind = GetParam();
  platform::uitest::ScreenReader reader;
  QmlView view;
  const std::string qml = std::string("import QtQuick\n") + kind.imports + "\nItem {\n  width: 400; height: 300\n  property int runs: 0\n  " +
                          kind.item + "\n}\n";
  ASSERT_TRUE(view.loadText(QByteArray::fromStdString(qml))) << view.errors().toStdString();
  QQuickItem* item = findItem(view.root(), "kind");
  if (item != nullptr && std::string(kind.reader) != "kind") item = findItem(item, kind.reader);
  ASSERT_NE(item, nullptr);
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
  ASSERT_NE(face, nullptr);
  ASSERT_TRUE(face->role() == QAccessible::Button || face->role() == QAccessible::Link) << face->role();
  ASSERT_NE(face->actionInterface(), nullptr);
  const QStringList actions = face->actionInterface()->actionNames();
  EXPECT_EQ(actions.count(QAccessibleActionInterface::pressAction()), 1) << actions.join(QLatin1Char(',')).toStdString();
  face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(view.root()->property("runs").toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PressActions, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<PressKind>& info) { return std::string(info.param.name); });

// The check boxes and switches, ours and Qt's own, as a reader meets them in the application's
// windows: one action, "Toggle", which does what a click does, once. (Qt listed the role's Press
// beside the Toggle, and its Toggle did nothing.)
constexpr PressKind kToggleKinds[] = {
    {"QtCheckBox", "import QtQuick.Controls", R"(CheckBox { objectName: "kind"; text: "Ours"; onToggled: runs += 1 })", "kind"},
    {"FlowAcknowledgment", "import Vorla.Components",
     R"(FlowAcknowledgment { objectName: "kind"; label: "I understand"; onChange: value => { runs += 1; isOn = value } })", "kind"},
    {"LumarToggle", "import LumarUI", R"(LumarToggle { objectName: "kind"; title: "Proactive"; onToggled: runs += 1 })", "toggleSwitch"},
};

class ToggleActions : public ::testing::TestWithParam<PressKind> {};

TEST_P(ToggleActions, AReaderIsOfferedOneToggleThatActsOnce) {
  const PressKind& kind = GetParam();
  // As every window of the application has it (FocusChain::install), before the control is made.
  platform::CheckBoxAccessibility::install();
  QmlView view;
  const std::string qml = std::string("import QtQuick\n") + kind.imports + "\nItem {\n  width: 400; height: 300\n  property int runs: 0\n  " +
                          kind.item + "\n}\n";
  ASSERT_TRUE(view.loadText(QByteArray::fromStdString(qml))) << view.errors().toStdString();
  // A reader that starts once the control is made (Qt's check box loses memory as it is made
  // while one listens).
  platform::uitest::ScreenReader reader;
  QQuickItem* item = findItem(view.root(), "kind");
  if (item != nullptr && std::string(kind.reader) != "kind") item = findItem(item, kind.reader);
  ASSERT_NE(item, nullptr);
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->role(), QAccessible::CheckBox);
  ASSERT_NE(face->actionInterface(), nullptr);
  const QStringList actions = face->actionInterface()->actionNames();
  EXPECT_EQ(actions, QStringList{QAccessibleActionInterface::toggleAction()});
  EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
  const bool checked = face->state().checked;
  face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(view.root()->property("runs").toInt(), 1);
  platform::uitest::nextMainTurns();
  // Checked as the control now is (the switch's state is its caller's, who kept it), told so.
  const bool flips = std::string(kind.name) != "LumarToggle";
  EXPECT_EQ(face->state().checked, flips ? !checked : checked);
  if (flips) {
    ASSERT_FALSE(reader.checkedChanges().empty());
    EXPECT_EQ(reader.checkedChanges().back().checked, !checked);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ToggleActions, ::testing::ValuesIn(kToggleKinds),
                         [](const ::testing::TestParamInfo<PressKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::press_action_ui_test
