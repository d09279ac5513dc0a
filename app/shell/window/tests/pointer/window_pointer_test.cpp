// The real main window (MacMainWindow.qml over MacRootView) with the real sidebar over three
// conversations and the real home, chat card and chat screen, driven by the pointer as a person
// would, in one table of where a press lands and what it must reach:
// - every menu and popover, opened as a person opens it (from the home or from a conversation's
//   card), then a press outside it on a conversation's row in the sidebar: only the menu
//   closes; the row is not clicked (no other conversation shows), and the next click on it is
//   the row's again;
// - a right-click on a message in a card (a reply's text, its "Vorla is AI" line, its action bar,
//   an own message): one menu opens, told by its name, and Escape leaves none open;
// - a press and the pointer's hover inside a conversation's card, over a button of the home
//   beneath it: the button is neither hovered nor clicked;
// - text selected with the pointer in an own message: the window's keys (Back) still work; a
//   press on the list's empty part or a drag across a reply clears the selection and gives the
//   keyboard back to the card's composer;
// - a click on a button of a card's header as a person makes it while the card still grows
//   (pressed where the button was shown a moment before, held, perhaps moved a point, or where it
//   stands once the card has grown, before it has risen there): the close button closes the card,
//   "Conversation options" opens its menu;
// - the sidebar hidden by its own button: the button stays in the toolbar, titled "Show sidebar",
//   and a click on it shows the sidebar again;
// - the window at its smallest size, with and without a card: every control lies inside the
//   window, and the card leaves the sidebar uncovered.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QAbstractAnimation>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/quick/menu_placement.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/tool_tips.hpp"

namespace vorla::app::window_pointer_test {
namespace {

using platform::uitest::shownItem;
using platform::uitest::shownItems;
using platform::uitest::waitUntil;

class WindowPointerTest : public chat_window_fixture::ChatWindowTest {
 public:
  using ChatWindowTest::barMenu;
  using ChatWindowTest::item;
  using ChatWindowTest::messageList;
  using ChatWindowTest::rows;
  using ChatWindowTest::window;

  void SetUp() override {
    useHoverEffects();
    ChatWindowTest::SetUp();
  }

  // The first chat's row clicked: its card starts to grow. The card's `button` once it is made;
  // null, with a failure, when it never comes.
  QQuickItem* startOpeningTheFirstChat(const char* button) {
    click(rows()[0]);
    QQuickItem* made = nullptr;
    EXPECT_TRUE(waitUntil([&] {
      made = item(button);
      return made != nullptr && made->width() > 0;
    }, std::chrono::seconds(10))) << describe();
    return made != nullptr && made->width() > 0 ? made : nullptr;
  }
  // What a click on a button of the card's header does: the close button closes the card,
  // "Conversation options" opens its menu (closed again by Escape).
  void expectTheHeaderButtonActed(const std::string& button) {
    if (button == "chatHeaderCloseButton") {
      EXPECT_TRUE(waitUntil([&] { return item("homeChatCard") == nullptr; }, std::chrono::seconds(10)))
          << "the card stayed open";
      return;
    }
    QQuickItem* options = item("chatConversationOptions");
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(waitUntil([&] { return options->property("menuOpen").toBool(); }, std::chrono::seconds(10)))
        << "the menu did not open";
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !options->property("menuOpen").toBool(); }, std::chrono::seconds(10)));
  }
  // The window on the home with a new chat, no card over it, whatever an earlier test left on
  // screen (the chat is the process's), the pointer resting away from everything.
  void openHome() {
    ASSERT_NE(openOnMain(), nullptr);
    const auto& rest = [] { return chat_window_fixture::windowChat().uiState().rest(); };
    if (!rest().isNewChat || item("homeChatCard") != nullptr) {
      chat_window_fixture::shared().chat->startNewChat(false);
      ASSERT_TRUE(waitUntil([&] { return rest().isNewChat && item("homeChatCard") == nullptr; },
                            std::chrono::seconds(10)))
          << describe();
    }
    settle();
    QTest::mouseMove(window(), restingPoint());
  }
  // The window with the first conversation ("Trip") in its card, its history on screen.
  void openCard() {
    openHome();
    click(rows()[0]);
    ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
    waitForTheHistoryToRest();
  }
  void waitForTheHistoryToRest() {
    // The history opens at its newest end, its rows measured as they are made: the rows a test
    // points at stand still once the list rests at its end with its height unchanged.
    QQuickItem* list = messageList();
    ASSERT_NE(list, nullptr);
    double heightBefore = -1;
    int stillTurns = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
          const double height = list->property("contentHeight").toDouble();
          const bool still = list->property("atYEnd").toBool() && !list->property("moving").toBool() &&
                             height == heightBefore;
          heightBefore = height;
          stillTurns = still ? stillTurns + 1 : 0;
          QTest::qWait(50);
          return stillTurns >= 4;
        },
        std::chrono::seconds(10)))
        << "the message list did not come to rest";
  }
  QPoint middleOf(QQuickItem* at) const {
    return at->mapToScene(QPointF(at->width() / 2, at->height() / 2)).toPoint();
  }
  void click(QQuickItem* at, Qt::MouseButton button = Qt::LeftButton) {
    const QPoint point = middleOf(at);
    QTest::mouseMove(window(), point);
    QTest::mouseClick(window(), button, Qt::NoModifier, point);
  }
  std::vector<platform::PopupLayer> layers() const { return platform::openPopupLayers(window()); }
  // The item named `name` in the card's message list that stands lowest on screen (its middle in
  // the list's view): the last reply, with its action bar, or the last own message.
  QQuickItem* lowestShown(const char* name) const {
    QQuickItem* list = messageList();
    if (list == nullptr) return nullptr;
    const QRectF view = frameOf(list);
    QQuickItem* lowest = nullptr;
    for (QQuickItem* shown : shownItems(list, QString::fromLatin1(name))) {
      const QRectF frame = frameOf(shown);
      if (!view.contains(frame.center())) continue;
      if (lowest == nullptr || frame.y() > frameOf(lowest).y()) lowest = shown;
    }
    return lowest;
  }
  QQuickItem* lastShownReply() const { return lowestShown("replyColumn"); }
  QQuickItem* lastShownOwnBubble() const { return lowestShown("ownBubble"); }
  QRectF frameOf(QQuickItem* at) const { return {at->mapToScene(QPointF(0, 0)), QSizeF(at->width(), at->height())}; }
};

// A menu or popover, opened as a person opens it (from the home or over a conversation's card).
struct MenuRow {
  std::string name;
  bool fromTheCard;
  std::function<void(WindowPointerTest&)> open;
  friend void PrintTo(const MenuRow& row, std::ostream* out) { *out << row.name; }
};

std::vector<MenuRow> menuRows() {
  return {
      {"TheFileMenuOnTheHome", false,
       [](WindowPointerTest& test) { test.click(test.barMenu(QStringLiteral("File")).title); }},
      {"ASidebarRowsRightClickMenuOnTheHome", false,
       [](WindowPointerTest& test) { test.click(test.rows()[2], Qt::RightButton); }},
      {"TheFileMenuOverACard", true,
       [](WindowPointerTest& test) { test.click(test.barMenu(QStringLiteral("File")).title); }},
      {"ASidebarRowsRightClickMenuOverACard", true,
       [](WindowPointerTest& test) { test.click(test.rows()[2], Qt::RightButton); }},
      {"TheCardsConversationOptions", true,
       [](WindowPointerTest& test) { test.click(test.item("chatConversationOptionsButton")); }},
      {"AReplysRightClickMenu", true,
       [](WindowPointerTest& test) {
         QQuickItem* reply = test.lastShownReply();
         ASSERT_NE(reply, nullptr);
         test.click(reply, Qt::RightButton);
       }},
      {"AnOwnMessagesRightClickMenu", true,
       [](WindowPointerTest& test) {
         QQuickItem* bubble = test.lastShownOwnBubble();
         ASSERT_NE(bubble, nullptr);
         test.click(bubble, Qt::RightButton);
       }},
      {"AReplysShareMenu", true,
       [](WindowPointerTest& test) {
         QQuickItem* reply = test.lastShownReply();
         ASSERT_NE(reply, nullptr);
         QTest::mouseMove(test.window(), test.middleOf(reply));
         QQuickItem* share = nullptr;
         ASSERT_TRUE(waitUntil([&] { return (share = shownItem(reply, QStringLiteral("shareButton"))) != nullptr; }));
         test.click(share);
       }},
      {"TheComposersAttachMenu", true,
       [](WindowPointerTest& test) {
         QQuickItem* card = test.item("homeChat");
         ASSERT_NE(card, nullptr);
         QQuickItem* attach = shownItem(card, QStringLiteral("chatInputBarAttachMenu"));
         ASSERT_NE(attach, nullptr);
         test.click(attach);
       }},
  };
}

class WindowPointerMenuTest : public WindowPointerTest, public ::testing::WithParamInterface<MenuRow> {};

// Then a press on the second conversation's row: only the menu closes; the row is not clicked,
// and the next click on it is the row's again.
TEST_P(WindowPointerMenuTest, APressOutsideAMenuClosesTheMenuAloneAndClicksNothingBeneath) {
  const MenuRow& row = GetParam();
  if (row.fromTheCard) {
    openCard();
  } else {
    openHome();
  }
  if (HasFatalFailure()) return;
  const std::optional<std::string> shownBefore = shownConversation();
  row.open(*this);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !layers().empty(); })) << "no menu opened";
  click(rows()[1]);
  EXPECT_TRUE(waitUntil([&] { return layers().empty(); })) << "the menu stayed open";
  settle();
  EXPECT_EQ(shownConversation(), shownBefore) << "the press on the row beneath opened its conversation";
  EXPECT_FALSE(!row.fromTheCard && item("homeChatCard") != nullptr) << "the press opened a card";
  // The row is the row's again.
  click(rows()[1]);
  EXPECT_TRUE(waitUntil([&] { return cardShows("c2"); }, std::chrono::seconds(10))) << describe();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Menus, WindowPointerMenuTest, ::testing::ValuesIn(menuRows()),
                         [](const ::testing::TestParamInfo<MenuRow>& info) { return info.param.name; });

// A menu opened by a click (no menu of the bar), as a screen reader hears it: once it is open the
// menu itself is told focused, as a popup menu with its name, once, and nothing else is told
// focused while it stays open (not the button it opened from).
struct HeardMenuRow {
  MenuRow menu;
  // The name it is heard by; empty: any name but none.
  QString heard;
  friend void PrintTo(const HeardMenuRow& row, std::ostream* out) { *out << row.menu.name; }
};

std::vector<HeardMenuRow> heardMenuRows() {
  const std::vector<MenuRow> all = menuRows();
  const auto row = [&](const char* name, const char* heard) {
    for (const MenuRow& each : all) {
      if (each.name == name) return HeardMenuRow{each, QString::fromUtf8(heard)};
    }
    return HeardMenuRow{};
  };
  return {
      row("ASidebarRowsRightClickMenuOnTheHome", ""),
      row("ASidebarRowsRightClickMenuOverACard", ""),
      row("TheCardsConversationOptions", "Conversation options"),
      row("AReplysRightClickMenu", ""),
      row("AnOwnMessagesRightClickMenu", ""),
      row("TheComposersAttachMenu", "Add attachment"),
      {{"TheHomesAttachMenu", false,
        [](WindowPointerTest& test) {
          QQuickItem* bar = test.item("homeChatBar");
          ASSERT_NE(bar, nullptr);
          QQuickItem* attach = shownItem(bar, QStringLiteral("chatInputBarAttachMenu"));
          ASSERT_NE(attach, nullptr);
          test.click(attach);
        }},
       "Add attachment"},
  };
}

class WindowPointerMenuHeardTest : public WindowPointerTest, public ::testing::WithParamInterface<HeardMenuRow> {};

TEST_P(WindowPointerMenuHeardTest, AMenuOpenedByAClickIsToldFocusedNamedOnce) {
  const HeardMenuRow& row = GetParam();
  if (row.menu.fromTheCard) {
    openCard();
  } else {
    openHome();
  }
  if (HasFatalFailure()) return;
  settle();
  platform::uitest::ScreenReader reader;
  const auto heardTheMenu = [&] {
    int times = 0;
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
      if (move.focused.role == QAccessible::PopupMenu) ++times;
    }
    return times;
  };
  const auto heard = [&] {
    std::string all;
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) all += "\n  " + platform::uitest::describe(move);
    return all;
  };
  row.menu.open(*this);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !layers().empty(); })) << "no menu opened";
  EXPECT_TRUE(waitUntil([&] { return heardTheMenu() > 0; }, std::chrono::seconds(3)))
      << "the menu was never told focused; the keyboard is on " << focusPath() << "; heard:" << heard();
  settle();
  settle();
  ASSERT_FALSE(layers().empty()) << "the menu closed by itself";
  const std::vector<platform::uitest::FocusMove>& moves = reader.focusMoves();
  EXPECT_EQ(heardTheMenu(), 1) << "heard:" << heard();
  if (!moves.empty()) {
    const platform::uitest::FocusMove& last = moves.back();
    EXPECT_EQ(last.focused.role, QAccessible::PopupMenu)
        << "the last heard while the menu is open (the keyboard is on " << focusPath() << "):" << heard();
    EXPECT_FALSE(last.focused.name.isEmpty()) << "heard:" << heard();
    if (!row.heard.isEmpty()) {
      EXPECT_EQ(last.focused.name, row.heard) << "heard:" << heard();
    }
  }
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return layers().empty(); })) << "Escape left the menu open";
  settle();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Menus, WindowPointerMenuHeardTest, ::testing::ValuesIn(heardMenuRows()),
                         [](const ::testing::TestParamInfo<HeardMenuRow>& info) { return info.param.menu.name; });

// A button of the card that carries a tooltip and opens a menu: where it is, and whether its
// tooltip's own rule has let it go (the pointer left it, or the rule hides it while the menu it
// opened is open), which ends the tooltip's delay as well.
struct ToolTipOpenerRow {
  std::string name;
  QString tip;
  std::function<QQuickItem*(WindowPointerTest&)> control;
  std::function<bool(QQuickItem*)> letGo;
  friend void PrintTo(const ToolTipOpenerRow& row, std::ostream* out) { *out << row.name; }
};

std::vector<ToolTipOpenerRow> toolTipOpenerRows() {
  const auto unhovered = [](QQuickItem* control) { return !control->property("hovered").toBool(); };
  return {
      {"TheCardsConversationOptions", QStringLiteral("Conversation options"),
       [](WindowPointerTest& test) { return test.item("chatConversationOptionsButton"); }, unhovered},
      {"AReplysShare", QStringLiteral("Share"),
       [](WindowPointerTest& test) -> QQuickItem* {
         QQuickItem* reply = test.lastShownReply();
         if (reply == nullptr) return nullptr;
         QTest::mouseMove(test.window(), test.middleOf(reply));
         QQuickItem* share = nullptr;
         waitUntil([&] { return (share = shownItem(reply, QStringLiteral("shareButton"))) != nullptr; });
         return share;
       },
       unhovered},
      {"TheComposersAttach", QStringLiteral("Add attachment"),
       [](WindowPointerTest& test) -> QQuickItem* {
         QQuickItem* card = test.item("homeChat");
         return card != nullptr ? shownItem(card, QStringLiteral("chatInputBarAttachMenu")) : nullptr;
       },
       [](QQuickItem* control) { return control->property("isShowingMenu").toBool(); }},
  };
}

class WindowToolTipOpenerTest : public WindowPointerTest, public ::testing::WithParamInterface<ToolTipOpenerRow> {};

// The pointer rests on the button and a click opens its menu before the tooltip's delay has run
// out: as the delay runs out no tooltip shows (nor is told) over the open menu. Once the menu
// closes and the pointer moves and rests on the button anew, its tooltip shows.
TEST_P(WindowToolTipOpenerTest, ItsTooltipShowsNotWhileItsMenuIsOpenAndAgainAsThePointerRestsAnew) {
  const ToolTipOpenerRow& row = GetParam();
  openCard();
  if (HasFatalFailure()) return;
  QQuickItem* control = row.control(*this);
  ASSERT_NE(control, nullptr) << describe();
  platform::uitest::ToolTipWatch watch;
  const QPoint at = middleOf(control);
  click(control);
  ASSERT_TRUE(waitUntil([&] { return !layers().empty(); })) << "no menu opened";
  ASSERT_TRUE(waitUntil([&] { return watch.timers() > 0 || row.letGo(control); }))
      << "the tooltip's delay never ran out";
  for (int frame = 0; frame < 5; ++frame) {
    window()->update();
    platform::uitest::nextMainTurns();
  }
  EXPECT_EQ(watch.shown(), 0) << "the tooltip showed over the open menu";
  EXPECT_EQ(platform::uitest::shownToolTip(window()), nullptr) << "a tooltip is shown over the open menu";
  for (const platform::PopupLayer& layer : layers()) QMetaObject::invokeMethod(layer.popup, "close");
  ASSERT_TRUE(waitUntil([&] { return layers().empty(); })) << "the menu stayed open";
  QTest::mouseMove(window(), at + QPoint(2, 1));
  QObject* tip = nullptr;
  EXPECT_TRUE(waitUntil([&] { return (tip = platform::uitest::shownToolTip(window())) != nullptr; }))
      << "the tooltip did not show again";
  if (tip != nullptr) EXPECT_EQ(tip->property("text").toString(), row.tip);
  QTest::mouseMove(window(), restingPoint());
}

INSTANTIATE_TEST_SUITE_P(Buttons, WindowToolTipOpenerTest, ::testing::ValuesIn(toolTipOpenerRows()),
                         [](const ::testing::TestParamInfo<ToolTipOpenerRow>& info) { return info.param.name; });

// Every menu, opened as a person opens it with the window at its smallest size (the composer at
// the window's bottom, the card's header near its top): the whole menu shows inside the window. A
// menu opened from its button (the card's "Conversation options", the composer's "+" on the card
// and on the home) stands kept from the window's edges, below its button where the window has room
// for it and above it where it has none (the composer's menu stood over the window's bottom edge,
// its frame cut, and covered its button).
struct InsideMenuRow {
  MenuRow menu;
  // The button it opens from, by objectName, shown in the card (or on the home); empty: opened at
  // the pointer.
  QString button;
  friend void PrintTo(const InsideMenuRow& row, std::ostream* out) { *out << row.menu.name; }
};

std::vector<InsideMenuRow> insideMenuRows() {
  std::vector<InsideMenuRow> rows;
  for (const MenuRow& each : menuRows()) {
    if (each.name.find("FileMenu") != std::string::npos) continue;
    QString button;
    if (each.name == "TheCardsConversationOptions") button = QStringLiteral("chatConversationOptionsButton");
    if (each.name == "TheComposersAttachMenu") button = QStringLiteral("chatInputBarAttachMenu");
    rows.push_back({each, button});
  }
  for (const HeardMenuRow& each : heardMenuRows()) {
    if (each.menu.name == "TheHomesAttachMenu") rows.push_back({each.menu, QStringLiteral("chatInputBarAttachMenu")});
  }
  return rows;
}

class WindowPointerMenuInsideTest : public WindowPointerTest, public ::testing::WithParamInterface<InsideMenuRow> {};

TEST_P(WindowPointerMenuInsideTest, AtTheSmallestSizeEveryMenuShowsWholeInsideTheWindow) {
  const InsideMenuRow& row = GetParam();
  openHome();
  if (HasFatalFailure()) return;
  // The window is the process's: its size is given back for the tests after this one.
  struct SizeBack {
    QQuickWindow* window;
    QSize size;
    ~SizeBack() { window->resize(size); }
  } sizeBack{window(), window()->size()};
  window()->resize(window()->minimumWidth(), window()->minimumHeight());
  ASSERT_TRUE(waitUntil([&] { return window()->width() == window()->minimumWidth(); }));
  if (row.menu.fromTheCard) {
    click(rows()[0]);
    ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
    waitForTheHistoryToRest();
    if (HasFatalFailure()) return;
  }
  settle();
  QQuickItem* button = nullptr;
  if (!row.button.isEmpty()) {
    QQuickItem* holder = item(row.menu.fromTheCard ? "homeChat" : "homeChatBar");
    ASSERT_NE(holder, nullptr);
    button = shownItem(holder, row.button);
    if (button == nullptr) button = item(row.button.toLatin1().constData());
    ASSERT_NE(button, nullptr) << "no button " << row.button.toStdString();
  }
  row.menu.open(*this);
  if (HasFatalFailure()) return;
  std::vector<platform::PopupLayer> open;
  ASSERT_TRUE(waitUntil([&] {
    open = layers();
    return !open.empty() && open.back().popup->property("opened").toBool();
  })) << "no menu opened";
  settle();
  open = layers();
  ASSERT_FALSE(open.empty()) << "the menu closed by itself";
  auto* content = open.back().popup->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(content != nullptr && content->parentItem() != nullptr);
  const QRectF shown = frameOf(content->parentItem());
  const QRectF inside(0, 0, window()->width(), window()->height());
  const auto text = [](const QRectF& r) {
    return std::to_string(int(r.x())) + "," + std::to_string(int(r.y())) + " " + std::to_string(int(r.width())) + "×" +
           std::to_string(int(r.height()));
  };
  EXPECT_GT(shown.height(), 20) << text(shown);
  EXPECT_TRUE(inside.contains(shown)) << "the menu at " << text(shown) << " leaves the window " << text(inside);
  if (button != nullptr) {
    const double margin = platform::MenuPlacement::kMargin;
    EXPECT_TRUE(inside.adjusted(margin, margin, -margin, -margin).contains(shown))
        << "the menu at " << text(shown) << " stands on the window's edge " << text(inside);
    const QRectF at = frameOf(button);
    EXPECT_TRUE(shown.top() >= at.bottom() - 0.5 || shown.bottom() <= at.top() + 0.5)
        << "the menu at " << text(shown) << " covers its button at " << text(at);
  }
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return layers().empty(); })) << "Escape left the menu open";
  settle();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Menus, WindowPointerMenuInsideTest, ::testing::ValuesIn(insideMenuRows()),
                         [](const ::testing::TestParamInfo<InsideMenuRow>& info) { return info.param.menu.name; });

// A right-click on a message of a conversation's card, where it lands: one menu opens, the one
// of what was clicked, told focused by its name; Escape closes it and leaves no menu open, the
// keyboard back where it was.
struct MessageClickRow {
  std::string name;
  // The item clicked in the middle, in the lowest reply or own message on screen.
  std::function<QQuickItem*(WindowPointerTest&)> target;
  // The name the menu is told by begins with this; empty: any name but none.
  QString namedLike;
  friend void PrintTo(const MessageClickRow& row, std::ostream* out) { *out << row.name; }
};

class WindowMessageMenuTest : public WindowPointerTest, public ::testing::WithParamInterface<MessageClickRow> {};

TEST_P(WindowMessageMenuTest, ARightClickOnAMessageOpensOneNamedMenuThatEscapeCloses) {
  const MessageClickRow& row = GetParam();
  openCard();
  if (HasFatalFailure()) return;
  settle();
  QQuickItem* target = row.target(*this);
  ASSERT_NE(target, nullptr) << "nothing to click";
  QQuickItem* focusBefore = focused();
  platform::uitest::ScreenReader reader;
  const auto heard = [&] {
    std::string all;
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) all += "\n  " + platform::uitest::describe(move);
    return all;
  };
  const auto menuNames = [&] {
    std::vector<std::string> names;
    for (const platform::PopupLayer& layer : layers()) names.push_back(layer.popup->objectName().toStdString());
    return names;
  };
  click(target, Qt::RightButton);
  ASSERT_TRUE(waitUntil([&] { return !layers().empty(); })) << "no menu opened";
  settle();
  settle();
  EXPECT_EQ(layers().size(), 1U) << "open menus, lowest first: " << ::testing::PrintToString(menuNames());
  std::vector<QString> menusHeard;
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
    if (move.focused.role == QAccessible::PopupMenu) menusHeard.push_back(move.focused.name);
  }
  ASSERT_EQ(menusHeard.size(), 1U) << "heard:" << heard();
  EXPECT_FALSE(menusHeard.front().isEmpty()) << "heard:" << heard();
  EXPECT_TRUE(menusHeard.front().startsWith(row.namedLike)) << "heard:" << heard();
  const std::size_t heardBeforeEscape = reader.focusMoves().size();
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return layers().empty(); }))
      << "Escape left open: " << ::testing::PrintToString(menuNames());
  settle();
  for (std::size_t i = heardBeforeEscape; i < reader.focusMoves().size(); ++i) {
    const QAccessible::Role role = reader.focusMoves()[i].focused.role;
    EXPECT_NE(role, QAccessible::MenuItem) << "a menu's entry was heard after Escape:" << heard();
    EXPECT_NE(role, QAccessible::PopupMenu) << "a menu was heard after Escape:" << heard();
  }
  EXPECT_EQ(focused(), focusBefore) << "the keyboard is on " << focusPath();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WindowMessageMenuTest,
    ::testing::Values(
        MessageClickRow{"TheTextOfAReplyMadeOfBlocks",
                        [](WindowPointerTest& test) -> QQuickItem* {
                          QQuickItem* reply = test.lastShownReply();
                          return reply != nullptr ? shownItem(reply, QStringLiteral("segmentText")) : nullptr;
                        },
                        QStringLiteral("Reply: ")},
        MessageClickRow{"AReplysAIDisclaimer",
                        [](WindowPointerTest& test) -> QQuickItem* {
                          QQuickItem* reply = test.lastShownReply();
                          return reply != nullptr ? shownItem(reply, QStringLiteral("disclaimerText")) : nullptr;
                        },
                        QStringLiteral("Reply: ")},
        MessageClickRow{"AReplysActionBar",
                        [](WindowPointerTest& test) -> QQuickItem* {
                          QQuickItem* reply = test.lastShownReply();
                          return reply != nullptr ? shownItem(reply, QStringLiteral("messageActionBar")) : nullptr;
                        },
                        QStringLiteral("Reply: ")},
        MessageClickRow{"AnOwnMessage", [](WindowPointerTest& test) { return test.lastShownOwnBubble(); }, QString()}),
    [](const ::testing::TestParamInfo<MessageClickRow>& info) { return info.param.name; });

// A drag across the first line of `text`, from its start to its end, the pointer moving as a
// hand does.
void dragAcross(QQuickWindow* window, QQuickItem* text) {
  const QPoint from = text->mapToScene(QPointF(2, 8)).toPoint();
  const QPoint to = text->mapToScene(QPointF(text->width() - 2, 8)).toPoint();
  QTest::mouseMove(window, from);
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(window, from + QPoint(12, 0));
  QTest::mouseMove(window, (from + to) / 2);
  QTest::mouseMove(window, to);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
}

// What follows a selection made in the card's last own message, which holds the keyboard.
struct AfterSelection {
  std::string name;
  std::function<void(WindowPointerTest&)> then;
  // The card's composer has the keyboard afterwards, the selection gone; else the card closed.
  bool backInTheComposer;
  friend void PrintTo(const AfterSelection& row, std::ostream* out) { *out << row.name; }
};

class WindowSelectionTest : public WindowPointerTest, public ::testing::WithParamInterface<AfterSelection> {};

TEST_P(WindowSelectionTest, ASelectionLeavesTheWindowsKeysAndGoesWithAPressElsewhere) {
  const AfterSelection& row = GetParam();
  openCard();
  if (HasFatalFailure()) return;
  QQuickItem* composer = composerField("homeChat");
  ASSERT_NE(composer, nullptr);
  platform::uitest::click(composer);
  ASSERT_TRUE(waitUntil([&] { return composer->hasActiveFocus(); }));
  QQuickItem* bubble = lastShownOwnBubble();
  ASSERT_NE(bubble, nullptr);
  QQuickItem* text = shownItem(bubble, QStringLiteral("mentionTextContent"));
  ASSERT_NE(text, nullptr);
  dragAcross(window(), text);
  ASSERT_TRUE(waitUntil([&] { return !text->property("selectedText").toString().isEmpty() && text->hasActiveFocus(); }))
      << "the drag selected nothing or kept the keyboard away; the focus is on " << focusPath();
  const QString selected = text->property("selectedText").toString();
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  row.then(*this);
  if (HasFatalFailure()) return;
  if (!row.backInTheComposer) {
    EXPECT_TRUE(waitUntil([&] { return item("homeChatCard") == nullptr; })) << "Back did not close the card";
    return;
  }
  EXPECT_TRUE(waitUntil([&] { return text->property("selectedText").toString().isEmpty(); })) << "the selection stayed";
  EXPECT_TRUE(waitUntil([&] { return composerHoldsKeyboard("homeChat"); })) << "the focus is on " << focusPath();
  QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
  settle();
  EXPECT_NE(QGuiApplication::clipboard()->text(), selected) << "Ctrl+C copied the old selection";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Selections, WindowSelectionTest,
    ::testing::Values(
        AfterSelection{"AltLeftGoesBack",
                       [](WindowPointerTest& test) { QTest::keyClick(test.window(), Qt::Key_Left, Qt::AltModifier); },
                       false},
        AfterSelection{"APressOnTheListsEmptyPart",
                       [](WindowPointerTest& test) {
                         QQuickItem* list = test.messageList();
                         ASSERT_NE(list, nullptr);
                         // Beside the messages, at the list's right edge.
                         const QPoint edge = list->mapToScene(QPointF(list->width() - 3, list->height() / 2)).toPoint();
                         QTest::mouseMove(test.window(), edge);
                         QTest::mouseClick(test.window(), Qt::LeftButton, Qt::NoModifier, edge);
                       },
                       true},
        AfterSelection{"ADragAcrossAReply",
                       [](WindowPointerTest& test) {
                         QQuickItem* reply = test.lastShownReply();
                         ASSERT_NE(reply, nullptr);
                         dragAcross(test.window(), reply);
                       },
                       true}),
    [](const ::testing::TestParamInfo<AfterSelection>& info) { return info.param.name; });

// The pointer inside a card, over a button of the home that lies beneath it: the button neither
// lights up nor is clicked.
TEST_F(WindowPointerTest, APressAndHoverInsideACardReachNothingOfTheHomeBeneath) {
  openCard();
  QQuickItem* card = item("macChatGrowthVisible");
  ASSERT_NE(card, nullptr);
  const QRectF cardFrame = frameOf(card);
  // The home's buttons and hover washes whose middle the card covers.
  QQuickItem* home = item("detailColumn");
  ASSERT_NE(home, nullptr);
  std::vector<QQuickItem*> beneath;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
    if (!at->isVisible() || at == item("homeChatCard")) return;
    const bool answers = at->inherits("QQuickAbstractButton") || at->objectName() == QStringLiteral("hoverWash");
    if (answers && cardFrame.contains(frameOf(at).center())) beneath.push_back(at);
    for (QQuickItem* child : at->childItems()) walk(child);
  };
  walk(home);
  ASSERT_FALSE(beneath.empty()) << "nothing of the home that answers the pointer lies beneath the card";
  for (QQuickItem* under : beneath) {
    SCOPED_TRACE(under->objectName().toStdString());
    const bool isButton = under->inherits("QQuickAbstractButton");
    std::optional<QSignalSpy> clicked;
    if (isButton) clicked.emplace(under, SIGNAL(clicked()));
    QTest::mouseMove(window(), middleOf(under));
    settle();
    EXPECT_FALSE(under->property(isButton ? "hovered" : "isHovered").toBool()) << "the home lit up under the card";
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, middleOf(under));
    settle();
    if (clicked) { EXPECT_EQ(clicked->count(), 0) << "the press in the card clicked the home's button"; }
    EXPECT_TRUE(cardShows("c1")) << describe();
  }
}

// The window's animations moved by the test alone, a frame of 16 ms at a time.
class SteppedAnimations : public QAnimationDriver {
 public:
  SteppedAnimations() { install(); }
  ~SteppedAnimations() override { uninstall(); }
  SteppedAnimations(const SteppedAnimations&) = delete;
  SteppedAnimations& operator=(const SteppedAnimations&) = delete;
  void step() {
    now_ += 16;
    advance();
  }
  qint64 elapsed() const override { return now_; }

 private:
  qint64 now_ = 0;
};

// The window's frames drawn one at a time, its animations stepped by the test, until stop().
class SteppedFrames {
 public:
  explicit SteppedFrames(QQuickWindow* window) : window_(window) {
    frames_ = QObject::connect(window, &QQuickWindow::frameSwapped, [this] { ++shown_; });
  }
  ~SteppedFrames() { stop(); }
  SteppedFrames(const SteppedFrames&) = delete;
  SteppedFrames& operator=(const SteppedFrames&) = delete;
  // One frame of the motion on screen.
  bool next() {
    const int before = shown_;
    animations_->step();
    window_->update();
    return platform::uitest::waitUntil([&] { return shown_ > before; }, std::chrono::seconds(5));
  }
  // The animations run on their own again.
  void stop() {
    QObject::disconnect(frames_);
    animations_.reset();
  }

 private:
  QQuickWindow* window_;
  std::optional<SteppedAnimations> animations_{std::in_place};
  int shown_ = 0;
  QMetaObject::Connection frames_;
};

// A person clicks a button of the card's header as it grows with the card: they press where they
// saw it, by then a few frames behind it, hold the button a few frames (some move the pointer a
// point), and let go. Each row: the button, the frame of the opening they saw, how many frames late
// the press comes, and whether the pointer moves a point while held. Whatever the moment, the click
// is the button's: the close button closes the card, "Conversation options" opens its menu.
TEST_F(WindowPointerTest, AClickOnAButtonOfTheCardsHeaderWhileTheCardGrowsIsTheButtons) {
  struct Row {
    const char* button;
    int seenAtFrame;
    int framesLate;
    bool moves;
  };
  const Row table[] = {
      {"chatHeaderCloseButton", 1, 2, false},  // at the strip, as the growth starts
      {"chatHeaderCloseButton", 3, 2, true},
      {"chatHeaderCloseButton", 6, 3, false},  // halfway
      {"chatHeaderCloseButton", 12, 4, true},  // slow by then: pressed on the button, gone by the move
      {"chatConversationOptionsButton", 2, 2, false},
      {"chatConversationOptionsButton", 6, 3, true},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(std::string(row.button) + " seen at frame " + std::to_string(row.seenAtFrame) + ", " +
                 std::to_string(row.framesLate) + " frames late" + (row.moves ? ", moved while held" : ""));
    openHome();
    if (HasFatalFailure()) return;
    SteppedFrames frames(window());
    QQuickItem* button = startOpeningTheFirstChat(row.button);
    ASSERT_NE(button, nullptr);
    QQuickItem* growth = item("macChatGrowth");
    ASSERT_NE(growth, nullptr);
    for (int frame = 0; frame < row.seenAtFrame; ++frame) ASSERT_TRUE(frames.next()) << "frame " << frame;
    const double progressSeen = growth->property("progress").toDouble();
    ASSERT_LT(progressSeen, 1) << "the card has grown before the person saw it";
    const QPoint seen = middleOf(button);
    for (int frame = 0; frame < row.framesLate; ++frame) ASSERT_TRUE(frames.next());
    QSignalSpy clicked(button, SIGNAL(clicked()));
    QTest::mouseMove(window(), seen);
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, seen);
    QPoint released = seen;
    for (int frame = 0; frame < 6; ++frame) {
      ASSERT_TRUE(frames.next());
      if (row.moves && frame == 3) {
        released = seen + QPoint(1, 1);
        QTest::mouseMove(window(), released);
      }
    }
    // The row shows a click the button has run away from.
    EXPECT_FALSE(QRectF(0, 0, button->width(), button->height()).contains(button->mapFromScene(QPointF(released))))
        << "the button still stands under the pointer";
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, released);
    frames.stop();
    EXPECT_EQ(clicked.count(), 1) << "pressed at " << seen.y() << " with the card at " << progressSeen;
    expectTheHeaderButtonActed(row.button);
    QTest::mouseMove(window(), restingPoint());
  }
}

// A person who knows where a button of the card's header stands clicks there as soon as the card
// starts to open, before the button has risen to it: each row, the button and how many frames
// after the card starts growing the click comes (150 ms is nine or ten). The click is the button's:
// the close button closes the card, "Conversation options" opens its menu.
TEST_F(WindowPointerTest, AClickWhereAHeaderButtonWillStandOnceTheCardHasGrownIsTheButtons) {
  struct Row {
    const char* button;
    int framesAfter;
  };
  const Row table[] = {
      {"chatConversationOptionsButton", 2},
      {"chatConversationOptionsButton", 9},
      {"chatHeaderCloseButton", 4},
      {"chatHeaderCloseButton", 9},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(std::string(row.button) + " clicked " + std::to_string(row.framesAfter) + " frames into the growth");
    // Where the button stands in the open card.
    openCard();
    if (HasFatalFailure()) return;
    QQuickItem* button = item(row.button);
    ASSERT_NE(button, nullptr);
    const QPoint aim = middleOf(button);
    openHome();
    if (HasFatalFailure()) return;
    SteppedFrames frames(window());
    button = startOpeningTheFirstChat(row.button);
    ASSERT_NE(button, nullptr);
    QQuickItem* growth = item("macChatGrowth");
    ASSERT_NE(growth, nullptr);
    for (int frame = 0; frame < row.framesAfter; ++frame) ASSERT_TRUE(frames.next()) << "frame " << frame;
    const double progress = growth->property("progress").toDouble();
    ASSERT_LT(progress, 1) << "the card has grown before the click";
    // The row shows a click ahead of the button.
    ASSERT_FALSE(QRectF(0, 0, button->width(), button->height()).contains(button->mapFromScene(QPointF(aim))))
        << "the button already stands under the pointer";
    QSignalSpy clicked(button, SIGNAL(clicked()));
    QTest::mouseMove(window(), aim);
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, aim);
    ASSERT_TRUE(frames.next());
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, aim);
    frames.stop();
    EXPECT_EQ(clicked.count(), 1) << "clicked at " << aim.y() << " with the card at " << progress << ", the button at "
                                  << middleOf(button).y();
    expectTheHeaderButtonActed(row.button);
    QTest::mouseMove(window(), restingPoint());
  }
}

// The sidebar hidden by its own button keeps the button, and the button brings it back.
TEST_F(WindowPointerTest, TheSidebarHiddenByItsButtonKeepsTheButtonWhichShowsItAgain) {
  for (const bool withACard : {false, true}) {
    SCOPED_TRACE(withACard ? "over a card" : "on the home");
    if (withACard) {
      openCard();
    } else {
      openHome();
    }
    if (HasFatalFailure()) return;
    QQuickItem* button = item("sidebarToggleButton");
    ASSERT_NE(button, nullptr);
    click(button);
    ASSERT_TRUE(waitUntil([&] { return rows().empty(); })) << "the sidebar stayed";
    settle();
    button = item("sidebarToggleButton");
    ASSERT_NE(button, nullptr) << "the button went with the sidebar";
    EXPECT_EQ(button->property("title").toString(), QStringLiteral("Show sidebar"));
    const QRectF frame = frameOf(button);
    EXPECT_TRUE(QRectF(0, 0, window()->width(), window()->height()).contains(frame)) << "the button is off the window";
    // The toolbar stands over the home's top without covering anything the home shows there.
    QQuickItem* toolbar = item("sidebarToolbar");
    ASSERT_NE(toolbar, nullptr);
    const QRectF toolbarFrame = frameOf(toolbar);
    std::vector<std::string> covered;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      if (!at->isVisible() || at->opacity() == 0 || at == item("homeChatCard")) return;
      const bool shows = at->inherits("QQuickText") || at->inherits("QQuickAbstractButton") ||
                         at->inherits("QQuickTextEdit") || at->inherits("QQuickTextInput");
      if (shows && at->width() > 0 && at->height() > 0 && frameOf(at).intersects(toolbarFrame))
        covered.push_back(at->metaObject()->className() + std::string("(") + at->objectName().toStdString() + ")");
      for (QQuickItem* child : at->childItems()) walk(child);
    };
    walk(item("detailColumn"));
    EXPECT_EQ(covered, std::vector<std::string>{}) << "the collapsed sidebar's toolbar covers the home";
    click(button);
    EXPECT_TRUE(waitUntil([&] { return rows().size() == 3; })) << "the button did not show the sidebar";
    TearDown();
    SetUp();
  }
}

// At the window's smallest size every shown control lies inside the window, and a card leaves
// the sidebar uncovered.
TEST_F(WindowPointerTest, AtItsSmallestSizeTheWindowHoldsItsContent) {
  for (const bool withACard : {false, true}) {
    SCOPED_TRACE(withACard ? "with a card" : "on the home");
    openHome();
    if (HasFatalFailure()) return;
    window()->resize(window()->minimumWidth(), window()->minimumHeight());
    ASSERT_TRUE(waitUntil([&] { return window()->width() == window()->minimumWidth(); }));
    if (withACard) {
      click(rows()[0]);
      ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
      waitForTheHistoryToRest();
      if (HasFatalFailure()) return;
    }
    settle();
    const QRectF inside(0, 0, window()->width(), window()->height());
    std::vector<std::string> outside;
    // A control's shown part (what the clipping items above it leave) lies inside the window.
    std::function<void(QQuickItem*, QRectF)> walk = [&](QQuickItem* at, QRectF shown) {
      if (!at->isVisible() || at->opacity() == 0) return;
      const QRectF frame = frameOf(at);
      if (at->clip()) shown = shown.intersected(frame);
      if (shown.isEmpty()) return;
      const bool control = at->inherits("QQuickAbstractButton") || at->inherits("QQuickTextEdit") ||
                           at->inherits("QQuickTextInput");
      const QRectF part = frame.intersected(shown);
      if (control && !part.isEmpty() && !inside.contains(part.adjusted(1, 1, -1, -1)))
        outside.push_back(at->metaObject()->className() + std::string("(") + at->objectName().toStdString() + ")");
      for (QQuickItem* child : at->childItems()) walk(child, shown);
    };
    walk(window()->contentItem(), QRectF(-1e6, -1e6, 2e6, 2e6));
    EXPECT_EQ(outside, std::vector<std::string>{}) << "controls outside the window at "
                                                   << window()->width() << "×" << window()->height();
    if (withACard) {
      QQuickItem* sidebar = item("mainSidebar");
      QQuickItem* card = item("macChatGrowthVisible");
      ASSERT_NE(sidebar, nullptr);
      ASSERT_NE(card, nullptr);
      EXPECT_GE(frameOf(card).left(), frameOf(sidebar).right()) << "the card covers the sidebar";
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace vorla::app::window_pointer_test
