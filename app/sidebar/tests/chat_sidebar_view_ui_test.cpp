// The sidebar's content on screen (offscreen), from plain values: Home never drawn selected
// (what a person sees: its card keeps the unselected colour while a selected chat's changes),
// search mode replacing everything below the brand, the held card only with a card, the rows'
// line limit by text size and their named actions, the toolbar's button while collapsed, and
// what a screen reader hears of the list's current row.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <functional>
#include <vector>

#include "app/shell/mac_menu_model.hpp"
#include "app/shell/mac_text_size.hpp"
#include "app/shell/mac_updater.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::chat_sidebar_view_ui_test {
namespace {

namespace ui = platform::uitest;

constexpr const char* kContent = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Sidebar
Item {
  width: 300; height: 900
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  Environment.reduceMotion: true
  MacChatSidebarContent {
    objectName: "content"
    anchors.fill: parent
    sections: [{ title: "Today", chats: [
      { id: "a", name: "A chat with a rather long title that wraps onto a second line at least", titleText: "A chat",
        isPinned: true, activity: "IDLE", item: { kind: "chat", id: "a" }, isFirst: true, isLast: false,
        noteLabel: null, agentName: null, agentIcon: "ic_bot", isGeneratingTitle: false },
      { id: "b", name: "B", titleText: "B", isPinned: false, activity: "IDLE", item: { kind: "chat", id: "b" },
        isFirst: false, isLast: true, noteLabel: null, agentName: null, agentIcon: "ic_bot", isGeneratingTitle: false }
    ] }]
  }
}
)";

class ChatSidebarContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    ASSERT_TRUE(view.loadText(kContent)) << view.errors().toStdString();
  }
  void TearDown() override { MacTextSize::shared().setScale(1.0); }
  QObject* content() const { return view.root()->findChild<QObject*>("content"); }
  void set(const char* name, const QVariant& value) {
    content()->setProperty(name, value);
    ui::nextMainTurns();
  }
  std::vector<QQuickItem*> all(const QString& name) const {
    std::vector<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == name && item->isVisible()) found.push_back(item);
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(qobject_cast<QQuickItem*>(view.root()));
    return found;
  }
  QQuickItem* one(const QString& name) const {
    auto found = all(name);
    return found.empty() ? nullptr : found.front();
  }
  // The colour at the middle of the row's card, 4 points in from its leading edge.
  QRgb cardColour(QQuickItem* row) {
    const QImage picture = view.window()->grabWindow();
    const QPointF at = row->mapToScene(QPointF(12, row->height() / 2));
    const qreal ratio = picture.devicePixelRatio();
    return picture.pixel(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio));
  }

  ui::QmlView view;
};

TEST_F(ChatSidebarContentTest, HomeIsNeverDrawnSelectedWhileASelectedChatIs) {
  QQuickItem* home = one("sidebarDestination_home");
  QQuickItem* agents = one("sidebarDestination_agents");
  ASSERT_NE(home, nullptr);
  ASSERT_NE(agents, nullptr);
  const QRgb plain = cardColour(home);

  set("selection", QVariantMap{{"kind", "home"}});
  EXPECT_FALSE(home->property("isSelected").toBool());
  EXPECT_EQ(cardColour(home), plain);

  set("selection", QVariantMap{{"kind", "agents"}});
  EXPECT_TRUE(agents->property("isSelected").toBool());
  EXPECT_NE(cardColour(agents), plain);

  auto rows = all("sidebarChatRow");
  ASSERT_EQ(rows.size(), 2u);
  const QRgb unselectedChat = cardColour(rows[1]);
  set("selection", QVariantMap{{"kind", "chat"}, {"id", "b"}});
  EXPECT_NE(cardColour(rows[1]), unselectedChat);
}

TEST_F(ChatSidebarContentTest, ASearchReplacesEverythingBelowTheBrand) {
  set("heldFamilyState", QVariantMap{{"card", "pending"}, {"isWorking", false}});
  set("showsEmptyHistory", true);
  EXPECT_NE(one("sidebarDestination_home"), nullptr);
  EXPECT_NE(one("sidebarHeldCardHolder"), nullptr);
  EXPECT_NE(one("sidebarEmptyHistoryHolder"), nullptr);
  EXPECT_EQ(all("sidebarChatRow").size(), 2u);
  EXPECT_EQ(one("sidebarSearchStatusHolder"), nullptr);

  set("searchText", " ");
  set("showsSearchStatus", true);
  EXPECT_NE(one("sidebarBrand"), nullptr);
  EXPECT_EQ(one("sidebarDestination_home"), nullptr);
  EXPECT_EQ(one("sidebarHeldCardHolder"), nullptr);
  EXPECT_EQ(one("sidebarEmptyHistoryHolder"), nullptr);
  EXPECT_TRUE(all("sidebarChatRow").empty());
  EXPECT_NE(one("sidebarSearchStatusHolder"), nullptr);

  set("searchResults", QVariantList{QVariantMap{{"conversationId", "a"}, {"title", "A"}, {"isFirst", true},
                                                {"isLast", true}, {"item", QVariantMap{{"kind", "searchResult"}, {"id", "a"}}}}});
  set("showsSearchStatus", false);
  EXPECT_EQ(all("sidebarResultRow").size(), 1u);
  EXPECT_EQ(one("sidebarSearchStatusHolder"), nullptr);
}

TEST_F(ChatSidebarContentTest, NoHeldCardNoHolderAndTheRowsNamedActions) {
  EXPECT_EQ(one("sidebarHeldCardHolder"), nullptr);
  auto rows = all("sidebarChatRow");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->property("accessibilityActions").toStringList(),
            (QStringList{"Rename", "Regenerate title", "Unpin", "Delete"}));
  EXPECT_EQ(rows[1]->property("accessibilityActions").toStringList(),
            (QStringList{"Rename", "Regenerate title", "Pin", "Delete"}));
}

TEST_F(ChatSidebarContentTest, RowsTakeOneLineUpToTextSizeOneAndTwoAbove) {
  for (const auto& [scale, lines] : std::vector<std::pair<double, int>>{{0.85, 1}, {1.0, 1}, {1.15, 2}}) {
    MacTextSize::shared().setScale(scale);
    ui::nextMainTurns();
    QQuickItem* title = all("chatRowTitle").front();
    EXPECT_EQ(title->property("maximumLineCount").toInt(), lines) << scale;
    EXPECT_TRUE(ui::waitUntil([&] { return title->property("lineCount").toInt() == lines; })) << scale;
  }
}

TEST_F(ChatSidebarContentTest, CollapsedOnlyTheToolbarShowsWithItsTitleAndDot) {
  set("isCollapsed", true);
  set("sidebarButtonTitle", "Show sidebar, Vodora & Devozovu needs attention");
  set("showsSidebarButtonDot", true);
  set("sidebarButtonDotColor", "errorColor");
  EXPECT_EQ(one("sidebarList"), nullptr);
  EXPECT_EQ(one("sidebarBottomBar"), nullptr);
  QQuickItem* button = one("sidebarToggleButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->property("title").toString(), "Show sidebar, Vodora & Devozovu needs attention");
  EXPECT_TRUE(button->property("showsAttentionDot").toBool());

  {
    // The spinner comes inside the named button: a reader is told of nothing nameless.
    ui::ScreenReader reader;
    set("isRefreshBusy", true);
    EXPECT_EQ(ui::shownWithoutARoleOrName(reader), std::vector<std::string>{});
  }
  EXPECT_NE(one("sidebarRefreshSpinner"), nullptr);
  EXPECT_EQ(one("sidebarRefreshIcon"), nullptr);
  // While busy a press asks for nothing; the button stays enabled, so that the keyboard that
  // pressed it stays on it. Once done a press asks again.
  QQuickItem* refresh = one("sidebarRefreshButton");
  ASSERT_NE(refresh, nullptr);
  EXPECT_TRUE(refresh->isEnabled());
  QSignalSpy asked(content(), SIGNAL(refreshClicked()));
  ui::click(refresh);
  ui::nextMainTurns();
  EXPECT_EQ(asked.count(), 0);
  set("isRefreshBusy", false);
  ui::click(refresh);
  EXPECT_TRUE(ui::waitUntil([&] { return asked.count() == 1; }));
}

// The list is one named list; while it holds the keyboard its current row, whichever way it
// became current (the arrows, a search), is announced as the focus: a list item named as it is
// shown, read as focused and selected. A row made current while the keyboard is elsewhere is
// not announced.
TEST_F(ChatSidebarContentTest, TheCurrentRowOfTheFocusedListIsTheAccessibleFocus) {
  QQuickItem* list = one("sidebarList");
  ASSERT_NE(list, nullptr);
  QAccessibleInterface* listFace = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(listFace, nullptr);
  EXPECT_EQ(listFace->role(), QAccessible::List);
  EXPECT_EQ(listFace->text(QAccessible::Name), "Sidebar");

  ui::PostedAccessibleEvents heard;
  set("selection", QVariantMap{{"kind", "connectors"}});
  EXPECT_TRUE(heard.focusNames().isEmpty());
  list->forceActiveFocus();
  EXPECT_TRUE(ui::waitUntil([&] { return heard.focusNames() == QStringList{"Connectors"}; })) << heard.focusNames().join(", ").toStdString();

  struct Row {
    QVariantMap selection;
    const char* name;
  };
  const std::vector<Row> rows{
      {{{"kind", "home"}}, "Home"},
      {{{"kind", "agents"}}, "Agents"},
      {{{"kind", "settings"}}, "Settings"},
      {{{"kind", "chat"}, {"id", "a"}}, "A chat"},
      {{{"kind", "chat"}, {"id", "b"}}, "B"},
  };
  for (const Row& row : rows) {
    set("selection", row.selection);
    EXPECT_TRUE(ui::waitUntil([&] { return heard.lastFocus() && heard.lastFocus()->name == row.name; })) << row.name;
    const auto focus = heard.lastFocus();
    ASSERT_TRUE(focus && focus->object) << row.name;
    EXPECT_EQ(focus->role, QAccessible::ListItem) << row.name;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focus->object);
    EXPECT_TRUE(face->state().focused) << row.name;
    EXPECT_TRUE(face->state().selected) << row.name;
  }

  // A search's result, current at once, is announced with its words.
  set("searchText", "a");
  set("searchResults", QVariantList{QVariantMap{{"conversationId", "a"}, {"title", "A chat"}, {"snippet", QVariant()},
                                                {"formattedLastActivity", "Yesterday"}, {"isFirst", true},
                                                {"isLast", true}, {"item", QVariantMap{{"kind", "searchResult"}, {"id", "a"}}}}});
  set("selection", QVariantMap{{"kind", "searchResult"}, {"id", "a"}});
  EXPECT_TRUE(ui::waitUntil([&] { return heard.lastFocus() && heard.lastFocus()->name == "A chat, Yesterday"; }))
      << heard.focusNames().join(", ").toStdString();
  EXPECT_EQ(heard.lastFocus()->role, QAccessible::ListItem);

  // The keyboard elsewhere: the current row is no focus, and moving it says nothing.
  one("sidebarRefreshButton")->forceActiveFocus();
  ASSERT_FALSE(list->hasActiveFocus());
  const int before = heard.focusNames().size();
  set("searchText", "");
  set("selection", QVariantMap{{"kind", "agents"}});
  ui::nextMainTurns();
  EXPECT_EQ(heard.focusNames().size(), before);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(one("sidebarDestination_agents"))->state().focused);
}

// A reader hears the list's current row once, and nothing of the list beside it: as the list
// takes the keyboard by Tab or Shift+Tab, as it is given it back (a page it opened closing), and
// as the list's rows are made anew while the same row stays current (a chat opened by the arrows
// writes the list again).
TEST_F(ChatSidebarContentTest, ReadersHearTheListsCurrentRowOnceAndNotTheList) {
  platform::FocusChain::install(view.window());
  QQuickItem* list = one("sidebarList");
  ASSERT_NE(list, nullptr);
  const QVariantList sections = content()->property("sections").toList();
  struct Row {
    const char* name;
    QVariantMap selection;
    Qt::FocusReason reason;
    bool listWrittenAgain;  // the list's rows made anew once the row is current
    const char* heard;
  };
  const std::vector<Row> rows{
      {"Tab into the list", {{"kind", "connectors"}}, Qt::TabFocusReason, false, "Connectors"},
      {"Shift+Tab into the list", {{"kind", "chat"}, {"id", "b"}}, Qt::BacktabFocusReason, false, "B"},
      {"the keyboard given back to the list", {{"kind", "settings"}}, Qt::OtherFocusReason, false, "Settings"},
      {"a chat row current as the list is written again", {{"kind", "chat"}, {"id", "b"}}, Qt::TabFocusReason, true, "B"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    one("sidebarRefreshButton")->forceActiveFocus(Qt::TabFocusReason);
    set("selection", row.selection);
    ui::ScreenReader reader;
    list->forceActiveFocus(row.reason);
    ASSERT_TRUE(ui::waitUntil([&] {
      return !reader.focusMoves().empty() && reader.focusMoves().back().focused.name == row.heard;
    }));
    if (row.listWrittenAgain) {
      content()->setProperty("sections", QVariantList{});
      content()->setProperty("sections", sections);
    }
    for (int turn = 0; turn < 6; ++turn) ui::nextMainTurns();
    std::vector<std::string> heard;
    for (const auto& move : reader.focusMoves()) heard.push_back(ui::describe(move));
    EXPECT_EQ(heard.size(), 1U) << ::testing::PrintToString(heard);
    EXPECT_EQ(reader.focusMoves().back().focused.role, QAccessible::ListItem);
  }
}

// The sidebar reads the presenter, the menu model and the updater as QML singletons: each is the
// process's one instance, the one the window and the sidebar's column act on from C++.
TEST(SidebarSingletons, QmlSeesTheProcesssInstances) {
  ui::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Shell
import Vorla.Shell.Presenter
Item {
  property var presenter: MacWindowPresenter
  property var menu: MacMenuModel
  property var updater: MacUpdater
}
)")) << view.errors().toStdString();
  EXPECT_EQ(view.root()->property("presenter").value<QObject*>(), &MacWindowPresenter::shared());
  EXPECT_EQ(view.root()->property("menu").value<QObject*>(), &MacMenuModel::shared());
  EXPECT_EQ(view.root()->property("updater").value<QObject*>(), &MacUpdater::shared());
}

}  // namespace
}  // namespace vorla::app::chat_sidebar_view_ui_test
