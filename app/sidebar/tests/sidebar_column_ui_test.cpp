// The sidebar column over a split controller: the collapsed state and the menu model follow the
// controller a main turn later; reveal and toggle go through the controller and never write the
// state; a gone controller makes both do nothing; the reader attaches to the controller above
// it and keeps it when moved into a window without one.

#include <gtest/gtest.h>

#include <QQmlContext>
#include <QQuickItem>
#include <memory>

#include "app/shell/mac_menu_model.hpp"
#include "app/shell/sidebar_split_controller.hpp"
#include "app/sidebar/sidebar_column.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::sidebar_column_ui_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::nextMainTurns;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// The column holds on to the menu model, so `menu` is declared first and outlives it. The
// controller is owned by pointer so that a test can destroy it while the column still exists.
class SidebarColumn : public ::testing::Test {
 protected:
  MacMenuModel menu{nullptr};
  MacSidebarColumn column{menu};
  std::unique_ptr<SidebarSplitController> controller = std::make_unique<SidebarSplitController>();
};

TEST_F(SidebarColumn, TheFirstAttachReachesTheMenuModelATurnLater) {
  column.attach(controller.get());
  EXPECT_EQ(column.controller(), controller.get());
  EXPECT_FALSE(column.isCollapsed());
  // Attaching sets the column's controller at once, but the menu model hears of it in the next
  // main turn.
  EXPECT_EQ(menu.sidebarController(), nullptr);
  nextMainTurns();
  EXPECT_FALSE(column.isCollapsed());
  EXPECT_EQ(menu.sidebarController(), controller.get());
  EXPECT_FALSE(menu.isSidebarCollapsed());
}

TEST_F(SidebarColumn, AttachingACollapsedControllerMirrorsItsState) {
  // Collapsed before the attach, so no change follows it: the column has to read the current
  // state, not just wait for a signal.
  controller->setCollapsed(true);
  column.attach(controller.get());
  EXPECT_FALSE(column.isCollapsed());
  nextMainTurns();
  EXPECT_TRUE(column.isCollapsed());
  EXPECT_TRUE(menu.isSidebarCollapsed());
}

TEST_F(SidebarColumn, ACollapseIsMirroredATurnLater) {
  column.attach(controller.get());
  // Lets the attach settle first, so what follows is caused by the collapse alone.
  nextMainTurns();
  controller->setCollapsed(true);
  EXPECT_FALSE(column.isCollapsed());
  nextMainTurns();
  EXPECT_TRUE(column.isCollapsed());
  EXPECT_TRUE(menu.isSidebarCollapsed());
  // The menu's command acts on the same controller.
  menu.toggleSidebar();
  // The menu changes the controller directly and at once; the column and the menu's own flag catch
  // up a turn later.
  EXPECT_FALSE(controller->isCollapsed());
  nextMainTurns();
  EXPECT_FALSE(column.isCollapsed());
  EXPECT_FALSE(menu.isSidebarCollapsed());
}

TEST_F(SidebarColumn, RevealExpandsOnlyACollapsedSidebarAndNeitherActionWritesTheState) {
  column.attach(controller.get());
  nextMainTurns();
  // Already expanded, so nothing may happen; a reveal that merely toggled would collapse it here.
  column.reveal();
  EXPECT_FALSE(controller->isCollapsed());

  column.toggle();
  EXPECT_TRUE(controller->isCollapsed());
  EXPECT_FALSE(column.isCollapsed());  // not yet: through the observation
  nextMainTurns();
  EXPECT_TRUE(column.isCollapsed());
  column.reveal();
  EXPECT_FALSE(controller->isCollapsed());
  // Lets the column mirror the expansion, so the second reveal starts from an up-to-date state.
  nextMainTurns();
  column.reveal();  // expanded now
  EXPECT_FALSE(controller->isCollapsed());
}

TEST_F(SidebarColumn, AGoneControllerMakesBothActionsDoNothing) {
  column.attach(controller.get());
  controller->setCollapsed(true);
  nextMainTurns();
  ASSERT_TRUE(column.isCollapsed());
  controller.reset();
  // The column notices the destruction and gives null instead of a dangling pointer.
  EXPECT_EQ(column.controller(), nullptr);
  column.toggle();
  column.reveal();
  nextMainTurns();
  // The last mirrored value stays: losing the controller isn't reported as an expansion.
  EXPECT_TRUE(column.isCollapsed());
  EXPECT_TRUE(menu.isSidebarCollapsed());  // left untouched
}

TEST_F(SidebarColumn, TheReaderAttachesToTheControllerAboveAndKeepsItInAWindowWithoutOne) {
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Shell
import Vorla.Sidebar
Item {
  id: root
  width: 200; height: 200
  property SidebarSplitController sidebarController: SidebarSplitController { }
  property MacSidebarColumn column: MacSidebarColumn { }
  Item {
    Item { objectName: "holder"; MacSidebarColumnReader { objectName: "reader"; column: root.column } }
  }
}
)")) << view.errors().toStdString();
  // This column is created by QML and reports to the shared menu model, not to the fixture's
  // `menu`. Its reader sits three levels below the item that carries sidebarController, so the
  // search has to climb past parents without one.
  auto* found = view.root()->property("column").value<MacSidebarColumn*>();
  auto* split = view.root()->property("sidebarController").value<SidebarSplitController*>();
  ASSERT_NE(found, nullptr);
  ASSERT_NE(split, nullptr);

  ASSERT_TRUE(waitUntil([&] { return found->controller() == split; }));
  ASSERT_TRUE(waitUntil([&] { return MacMenuModel::shared().sidebarController() == split; }));

  QmlView other;
  ASSERT_TRUE(other.loadText("import QtQuick\nItem { width: 50; height: 50 }"));
  QQuickItem* reader = findItem(view.root(), "reader");
  // Reparenting moves the reader to a window with no controller above it, which must not detach
  // the column.
  reader->setParentItem(other.window()->contentItem());
  nextMainTurns();
  EXPECT_EQ(found->controller(), split);
  // Confirms that nothing is found from the new place, so the controller above was kept and not
  // found again.
  EXPECT_EQ(MacSidebarColumnReader::controllerAbove(reader), nullptr);
}

}  // namespace
}  // namespace vorla::app::sidebar_column_ui_test
