// The proactive box and the detail controls on screen (offscreen): the grid's columns and row
// heights among real tiles, a tile's click handing its tile back, the Proactive row with and
// without an account, the two disconnect buttons and the use-in-chat button's two titles.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/shell/mac_text_size.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::connector_controls_ui_test {
namespace {

using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// One scene serves all the tests. The properties on root are both the inputs a test sets, such as
// boxWidth or disabled, and the records the handlers write, such as clicked, changes and the two
// counters. The three tiles differ on purpose: one connected and on, one unconnected and selected
// with a long name, one connected but off. Renaming a property or objectName here breaks the
// lookups by string in the tests, and the compiler won't notice.
constexpr const char* kHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Connectors
Item {
  id: root
  width: 900; height: 900
  Environment.theme: AppTheme.theme
  property var clicked: null
  property var changes: []
  property int disconnects: 0
  property int chats: 0
  property real boxWidth: 420
  property bool hasAccount: false
  property bool disabled: false
  property bool disconnecting: false
  property real chatWidth: 400
  property string chatName: "Mail"
  property var tiles: [
    { connector: { id: "gmail", name: "Inbox", logoUrl: null }, status: "Proactive", isOn: true, isConnected: true, isSelected: false },
    { connector: { id: "googlecalendar", name: "Agenda with a much longer name", logoUrl: null }, status: "Connect", isOn: false, isConnected: false, isSelected: true },
    { connector: { id: "mail", name: "Mail", logoUrl: null }, status: "Proactive off", isOn: false, isConnected: true, isSelected: false }
  ]
  Column {
    spacing: 10
    ProactiveConnectorsBox {
      objectName: "box"
      width: root.boxWidth
      height: implicitHeight
      tiles: root.tiles
      action: tile => root.clicked = tile
    }
    ProactiveSetting {
      objectName: "setting"
      width: 420
      connector: ({ id: "gmail", name: "Inbox" })
      account: root.hasAccount ? { id: "acc-1", proactiveOn: true } : null
      isDisabled: root.disabled
      onChange: (id, value) => root.changes = root.changes.concat([id + "=" + value])
    }
    ConnectorDisconnectButton {
      objectName: "beside"
      width: 420
      besidePrimaryAction: true
      isDisconnecting: root.disconnecting
      isDisabled: false
      action: () => root.disconnects += 1
    }
    ConnectorDisconnectButton {
      objectName: "alone"
      width: 420
      besidePrimaryAction: false
      isDisconnecting: false
      isDisabled: root.disabled
      action: () => root.disconnects += 1
    }
    ConnectorUseInChatButton {
      objectName: "chat"
      width: root.chatWidth
      name: root.chatName
      action: () => root.chats += 1
    }
  }
}
)";

// Each test gets its own fixture and so its own view, which means counters and flags start from
// the harness defaults every time.
class ConnectorControlsTest : public ::testing::Test {
 protected:
  // The text scale is shared state, so it is pinned to 1.0 before the scene loads; another scale
  // left behind would change wrapping and the heights measured below. A failed load is a fatal
  // failure in SetUp, and gtest then skips the test body.
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    ASSERT_TRUE(view.loadText(kHarness)) << view.errors().toStdString();
  }
  QQuickItem* item(const char* name) const { return findItem(view.root(), QString::fromLatin1(name)); }

  QmlView view;
};

TEST_F(ConnectorControlsTest, TheGridPicksItsColumnsAndRowsShareTheTallestTile) {
  // The same grid is laid out twice, first at the default box width of 420 and then at 200, so the
  // item pointers taken here must stay valid across the change of columns.
  QQuickItem* grid = item("proactiveTileGrid");
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(waitUntil([&] { return grid->property("columns").toInt() == 2; }));
  QQuickItem* inbox = findItem(grid, "proactiveTile_gmail");
  QQuickItem* agenda = findItem(grid, "proactiveTile_googlecalendar");
  QQuickItem* mail = findItem(grid, "proactiveTile_mail");
  ASSERT_TRUE(inbox && agenda && mail);
  // Two columns share the grid width less one gap of 12. A grid 400 wide would give tiles of 194,
  // with the second starting at 206.
  const double half = (grid->width() - 12) * 0.5;
  EXPECT_DOUBLE_EQ(inbox->width(), half);
  EXPECT_DOUBLE_EQ(agenda->x(), half + 12);
  // The long name wraps to two lines; its row neighbour is drawn as tall.
  EXPECT_DOUBLE_EQ(inbox->height(), agenda->height());
  // This proves that the long name really wrapped. Without it, the equal heights above could
  // simply be two one-line tiles.
  EXPECT_GT(agenda->height(), mail->height());
  // The odd tile stands alone on the left, half wide, below the first row.
  EXPECT_DOUBLE_EQ(mail->x(), 0);
  EXPECT_DOUBLE_EQ(mail->width(), half);
  // The second row starts below the shared height of the first, after the same gap of 12 that
  // separates the columns.
  EXPECT_DOUBLE_EQ(mail->y(), inbox->height() + 12);
  // The unconnected tile carries the dashed outline and the plus sign, the others glass.
  EXPECT_TRUE(findItem(agenda, "proactiveTileOutline")->isVisible());
  EXPECT_TRUE(findItem(agenda, "proactiveTilePlus")->isVisible());
  EXPECT_FALSE(findItem(inbox, "proactiveTileOutline")->isVisible());
  EXPECT_FALSE(findItem(inbox, "proactiveTilePlus")->isVisible());

  // Narrower than two of the widest word plus its padding: one column as wide as the grid.
  view.root()->setProperty("boxWidth", 200);
  // Layout settles in steps, so the column count and the tile width are waited for separately;
  // reading the width as soon as the count changes could still give the old half width.
  ASSERT_TRUE(waitUntil([&] { return grid->property("columns").toInt() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return inbox->width() == grid->width(); }));
  EXPECT_DOUBLE_EQ(agenda->x(), 0);

  // The agenda tile is the one that is selected and not connected, so the values read back can't
  // be mistaken for those of a neighbour.
  click(agenda);
  const QVariantMap tile = view.root()->property("clicked").toMap();
  EXPECT_EQ(tile.value("connector").toMap().value("id").toString(), "googlecalendar");
  EXPECT_EQ(tile.value("status").toString(), "Connect");
  EXPECT_TRUE(tile.value("isSelected").toBool());
  EXPECT_FALSE(tile.value("isConnected").toBool());
  EXPECT_EQ(findItem(item("box"), "proactiveBoxTitle")->property("text").toString(), "Vorla keeps up with");
}

TEST_F(ConnectorControlsTest, TheProactiveRowWithAndWithoutAnAccount) {
  // hasAccount is false at the start, so the row's account is null: the text speaks of what
  // happens once connected, and a plain title stands where the switch would be.
  QQuickItem* setting = item("setting");
  EXPECT_EQ(findItem(setting, "proactiveExplanation")->property("text").toString(),
            "Once connected, Proactive is on. Vorla reads new mail as it arrives and suggests notes for you to okay.");
  EXPECT_EQ(findItem(setting, "proactiveOffText")->property("text").toString(),
            "Off: Vorla only opens Inbox when you ask in a chat.");
  EXPECT_FALSE(findItem(setting, "proactiveToggle")->isVisible());
  EXPECT_TRUE(findItem(setting, "proactivePlainTitle")->isVisible());

  // The same row stays on screen and its account goes from null to acc-1 with proactiveOn true, so
  // this checks the change and not just a fresh load.
  view.root()->setProperty("hasAccount", true);
  QQuickItem* toggle = findItem(setting, "proactiveToggle");
  ASSERT_TRUE(waitUntil([&] { return toggle->isVisible(); }));
  EXPECT_EQ(findItem(setting, "proactiveExplanation")->property("text").toString(),
            "Vorla reads new mail as it arrives and suggests notes for you to okay.");
  EXPECT_TRUE(toggle->property("isOn").toBool());
  // The switch's signal is raised directly, without a mouse click. The row must add the account id
  // itself: the handler gets acc-1 and false and records "acc-1=false".
  QMetaObject::invokeMethod(toggle, "toggled", Q_ARG(bool, false));
  EXPECT_EQ(view.root()->property("changes").toStringList(), QStringList{"acc-1=false"});
  // The switch waits for the screen's new account.
  EXPECT_TRUE(toggle->property("isOn").toBool());
  view.root()->setProperty("disabled", true);
  EXPECT_TRUE(toggle->property("isDisabled").toBool());
}

TEST_F(ConnectorControlsTest, TheDisconnectButtons) {
  // besidePrimaryAction picks the form: true gives the text button found here, false the prominent
  // one found further down.
  QQuickItem* beside = findItem(item("beside"), "disconnectTextButton");
  EXPECT_EQ(beside->property("title").toString(), "Disconnect");
  view.root()->setProperty("disconnecting", true);
  EXPECT_EQ(beside->property("title").toString(), "Disconnecting…");
  // The click still counts while the title says that disconnecting is under way, so
  // isDisconnecting alone doesn't block the button.
  click(beside);
  EXPECT_EQ(view.root()->property("disconnects").toInt(), 1);

  QQuickItem* alone = findItem(item("alone"), "disconnectProminentButton");
  EXPECT_EQ(alone->property("title").toString(), "Disconnect");
  // The control is 420 wide here, yet the button inside it stops at 320.
  EXPECT_LE(findItem(alone, "prominentKitButton")->width(), 320);
  click(alone);
  // Both buttons add to one counter: one click on the first and one on this make 2.
  EXPECT_EQ(view.root()->property("disconnects").toInt(), 2);
  // Disabled from outside while its own flag stays false: clicks do nothing.
  view.root()->setProperty("disabled", true);
  EXPECT_FALSE(alone->property("isDisabled").toBool());
  click(alone);
  EXPECT_EQ(view.root()->property("disconnects").toInt(), 2);
}

TEST_F(ConnectorControlsTest, TheUseInChatButtonFallsBackToTheShortTitle) {
  QQuickItem* button = findItem(item("chat"), "useInChatButton");
  EXPECT_EQ(button->property("title").toString(), "Use @Mail in chat");
  // Even with 900 to fill, the button keeps to its limit of 320, so extra room can't make space
  // for a very long name.
  view.root()->setProperty("chatWidth", 900);
  EXPECT_LE(button->width(), 320);
  view.root()->setProperty("chatName", "A connector with a name far too long for the button");
  // The long title is measured when it is next laid out.
  ASSERT_TRUE(waitUntil([&] { return button->property("title").toString() == "Use in chat"; }));
  // The short title changes the text alone; the action still runs.
  click(button);
  EXPECT_EQ(view.root()->property("chats").toInt(), 1);
}

}  // namespace
}  // namespace vorla::app::connector_controls_ui_test
