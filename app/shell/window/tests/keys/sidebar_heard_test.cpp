// What a screen reader hears as the keyboard goes into the real main window's sidebar list and
// out of it to what its rows open, in one table of where a person starts and what she does:
// - Shift+Tab from the composer of a new chat's card (no row of the list stands for it) into the
//   list: a row of the list (its first, Home), once, never the list alone, the card staying;
// - Agents opened from the list by a click on its row with the keyboard in the home's bar, the
//   page coming at once or a turn later: the page's first control, with nothing of the list's
//   rows heard on the way (not the row clicked, made the list's current row for the way back);
// - Agents and Settings opened from the list (a click on the row, Return on it) with the keyboard
//   in the home's bar a moment before, then closed by Escape: the row that opened it, once, and
//   nothing of the home's composer after it;
// - Settings opened by a click on its row and closed by the pointer, from the home or a chat's
//   card: what the screen shows (Home, the chat's row), once, the list's current row, not Settings;
//   and closed by Escape (Settings current again), then a click on an empty part of the card: the
//   chat's row, once, where the list keeps the keyboard;
// - Home clicked from the home or from a chat open in its card: Home, once, where the list keeps
//   the keyboard (not the open chat's row, current as the list took the keyboard, on the way).
// The window is the chat window fixture's.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::sidebar_heard_test {
namespace {

using chat_window_fixture::openFlowsAsSheets;
using chat_window_fixture::rootStates;
using flowcoordinator::RootStep;
using platform::uitest::FocusMove;
using platform::uitest::ScreenReader;
using platform::uitest::waitUntil;

class SidebarHeardTest;

struct HeardWay {
  std::string name;
  // Done once the keyboard is in the home's bar of a new chat, the reader listening.
  std::function<void(SidebarHeardTest&)> act;
  // What the reader must hear of it, checked once it has settled.
  std::function<void(SidebarHeardTest&, const std::vector<FocusMove>&)> check;
  friend void PrintTo(const HeardWay& way, std::ostream* out) { *out << way.name; }
};

class SidebarHeardTest : public chat_window_fixture::ChatWindowTest, public ::testing::WithParamInterface<HeardWay> {
 public:
  using ChatWindowTest::composerField;
  using ChatWindowTest::cardShows;
  using ChatWindowTest::composerHoldsKeyboard;
  using ChatWindowTest::describe;
  using ChatWindowTest::focusPath;
  using ChatWindowTest::homeBarField;
  using ChatWindowTest::item;
  using ChatWindowTest::pointAndClick;
  using ChatWindowTest::press;
  using ChatWindowTest::rows;
  using ChatWindowTest::settle;
  using ChatWindowTest::sidebarHasKeyboard;
  using ChatWindowTest::window;

  void SetUp() override {
    ChatWindowTest::SetUp();
    openFlowsAsSheets();
  }
  void TearDown() override {
    MacWindowPresenter::shared().setActions({});
    ChatWindowTest::TearDown();
  }
  // Shift+Tab until the sidebar's list holds the keyboard, the reader cleared before the last.
  void shiftTabIntoTheList(ScreenReader& reader) {
    for (int press = 0; press < 30 && !sidebarHasKeyboard(); ++press) {
      reader.clear();
      QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
      QTest::qWait(20);
    }
    ASSERT_TRUE(sidebarHasKeyboard()) << "Shift+Tab never reached the list; the focus is on " << focusPath();
  }
  using ChatWindowTest::clickIntoTheCardsField;
  using ChatWindowTest::sheetIsUp;
  using ChatWindowTest::toTheRowByTheArrows;
  using ChatWindowTest::waitForTheSheetOpenedWhole;

  ScreenReader* reader = nullptr;
};

std::vector<std::string> described(const std::vector<FocusMove>& moves) {
  std::vector<std::string> out;
  for (const FocusMove& move : moves) out.push_back(platform::uitest::describe(move));
  return out;
}

// The page's first control, heard once the page has come, where the keyboard is; nothing of the
// list's rows on the way.
void heardThePagesFirstControl(SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
  ASSERT_FALSE(moves.empty()) << "nothing was heard";
  for (const FocusMove& move : moves) {
    EXPECT_NE(move.focused.role, QAccessible::ListItem)
        << "a row of the list was heard as the page opened: " << ::testing::PrintToString(described(moves));
  }
  const FocusMove& last = moves.back();
  EXPECT_FALSE(last.dialogs.empty()) << "the page was not heard: " << ::testing::PrintToString(described(moves));
  EXPECT_TRUE(platform::uitest::landsOnANamedControl(last)) << ::testing::PrintToString(described(moves));
  for (const FocusMove& move : moves) {
    EXPECT_TRUE(move.focused.role == QAccessible::ListItem || &move == &last)
        << "heard on the way: " << ::testing::PrintToString(described(moves));
  }
  auto* landed = qobject_cast<QQuickItem*>(last.object.data());
  EXPECT_TRUE(landed != nullptr && landed == t.window()->activeFocusItem())
      << "the keyboard is not where the reader was last told: " << t.focusPath();
}

// The first chat's row clicked: its conversation opens in the card.
void openTheFirstChat(SidebarHeardTest& t) {
  t.pointAndClick(t.rows().front());
  ASSERT_TRUE(waitUntil([&] { return t.cardShows("c1"); }, std::chrono::seconds(10))) << t.describe();
}

// The root coordinator answers a request to open a destination a turn after it is asked (as the
// application's does when busy), with the destination's sheet.
void answerATurnLater() {
  MacWindowPresenter::shared().setActions({.openFlow = [](MacWindowDestination destination) {
    QTimer::singleShot(0, [destination] {
      flowcoordinator::RootState state;
      state.currentStep = destination == MacWindowDestination::connectors ? RootStep::CONNECTORS_FLOW
                          : destination == MacWindowDestination::agents   ? RootStep::AGENTS_FLOW
                                                                          : RootStep::SETTINGS_FLOW;
      rootStates().set(state);
    });
  }});
}

// A destination opened from the list: by Return on its row, or by a click on it; with `later`, the
// root coordinator answers a turn after it is asked, as the application's does when busy.
HeardWay openedFromTheList(const std::string& name, const char* row, bool byClick, bool later = false) {
  return {name,
          [row, byClick, later](SidebarHeardTest& t) {
            if (later) answerATurnLater();
            if (byClick) {
              t.reader->clear();
              t.pointAndClick(t.item(row));
            } else {
              t.toTheRowByTheArrows(row);
              if (::testing::Test::HasFatalFailure()) return;
              t.reader->clear();
              t.press(Qt::Key_Return);
            }
            ASSERT_TRUE(waitUntil([&] { return t.sheetIsUp(); }, std::chrono::seconds(5))) << "no page opened";
            // The page's control is told once the page has made it (a page awaits its view model).
            EXPECT_TRUE(waitUntil([&] {
              const auto& moves = t.reader->focusMoves();
              return !moves.empty() && !moves.back().dialogs.empty();
            }, std::chrono::seconds(5)));
          },
          [](SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
            heardThePagesFirstControl(t, moves);
          }};
}

// A destination opened from the list (a click on its row, or Return on it), then closed by
// Escape: the keyboard back on the row that opened it, heard once, and nothing after it (the
// home's composer, which held the keyboard a moment before the click, is not given it).
HeardWay closedByEscape(const std::string& name, const char* row, const char* title, bool byClick,
                        bool later = false) {
  return {name,
          [row, byClick, later](SidebarHeardTest& t) {
            if (later) answerATurnLater();
            if (byClick) {
              t.pointAndClick(t.item(row));
            } else {
              t.toTheRowByTheArrows(row);
              if (::testing::Test::HasFatalFailure()) return;
              t.press(Qt::Key_Return);
            }
            t.waitForTheSheetOpenedWhole();
            if (::testing::Test::HasFatalFailure()) return;
            t.settle();
            t.reader->clear();
            t.press(Qt::Key_Escape);
            // The sheet's Back asks the root coordinator, which answers with the main step.
            flowcoordinator::RootState main;
            main.currentStep = RootStep::MAIN;
            rootStates().set(main);
            ASSERT_TRUE(waitUntil([&] { return !t.sheetIsUp(); }, std::chrono::seconds(5))) << "the page stayed";
            ASSERT_TRUE(waitUntil([] { return MacWindowPresenter::shared().step() == RootStep::MAIN; },
                                  std::chrono::seconds(5)));
          },
          [row, title](SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
            ASSERT_EQ(moves.size(), 1U) << ::testing::PrintToString(described(moves));
            EXPECT_EQ(moves.front().focused.role, QAccessible::ListItem) << ::testing::PrintToString(described(moves));
            EXPECT_EQ(moves.front().focused.name, QString::fromUtf8(title));
            EXPECT_TRUE(t.sidebarHasKeyboard()) << t.focusPath();
            EXPECT_TRUE(t.item(row)->property("isCurrent").toBool()) << title << " is not the list's current row";
          }};
}

// A row's name as a reader reads it.
QString readersName(QQuickItem* row) {
  QAccessibleInterface* accessible = row != nullptr ? QAccessible::queryAccessibleInterface(row) : nullptr;
  return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

// Settings opened by a click on its row, from the home or from the first chat open in its card, then
// closed by the pointer (a click in the sheet, as on its close button; the root coordinator
// answers with the main step): the keyboard back in the list, heard once, on what the screen shows
// (Home, or the open chat's row), which is its current row; the Settings row is no longer drawn
// current (it stayed so, told "list item Settings", with the home or the card showing).
HeardWay closedByThePointer(const std::string& name, bool fromACard) {
  return {name,
          [fromACard](SidebarHeardTest& t) {
            if (fromACard) {
              openTheFirstChat(t);
              if (::testing::Test::HasFatalFailure()) return;
              t.settle();
            }
            t.pointAndClick(t.item("sidebarDestination_settings"));
            t.waitForTheSheetOpenedWhole();
            if (::testing::Test::HasFatalFailure()) return;
            t.settle();
            t.reader->clear();
            const auto layers = platform::openPopupLayers(t.window());
            ASSERT_FALSE(layers.empty());
            t.pointAndClick(layers.back().item);
            flowcoordinator::RootState main;
            main.currentStep = RootStep::MAIN;
            rootStates().set(main);
            ASSERT_TRUE(waitUntil([&] { return !t.sheetIsUp(); }, std::chrono::seconds(5))) << "the page stayed";
          },
          [fromACard](SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
            QQuickItem* shown = fromACard ? t.rows().front() : t.item("sidebarDestination_home");
            ASSERT_NE(shown, nullptr);
            ASSERT_EQ(moves.size(), 1U) << ::testing::PrintToString(described(moves));
            EXPECT_EQ(moves.front().focused.role, QAccessible::ListItem) << ::testing::PrintToString(described(moves));
            EXPECT_NE(moves.front().focused.name, QStringLiteral("Settings")) << ::testing::PrintToString(described(moves));
            EXPECT_TRUE(t.sidebarHasKeyboard()) << t.focusPath();
            EXPECT_FALSE(t.item("sidebarDestination_settings")->property("isCurrent").toBool()) << "Settings is still current";
            EXPECT_TRUE(shown->property("isCurrent").toBool()) << "what shows is not the list's current row";
          }};
}

// Settings opened by a click on its row from the first chat open in its card and closed by Escape
// (the keyboard back on its row, current), then a click on an empty part of the card, which leaves
// the keyboard in the list: the open chat's row is the list's current row again, heard once, and
// Settings is no longer drawn current.
HeardWay aClickOnTheCardAfterSettings() {
  return {"SettingsClosedByEscapeThenAClickOnAnEmptyPartOfTheCard",
          [](SidebarHeardTest& t) {
            openTheFirstChat(t);
            if (::testing::Test::HasFatalFailure()) return;
            t.settle();
            t.pointAndClick(t.item("sidebarDestination_settings"));
            t.waitForTheSheetOpenedWhole();
            if (::testing::Test::HasFatalFailure()) return;
            t.settle();
            t.press(Qt::Key_Escape);
            flowcoordinator::RootState main;
            main.currentStep = RootStep::MAIN;
            rootStates().set(main);
            ASSERT_TRUE(waitUntil([&] { return !t.sheetIsUp(); }, std::chrono::seconds(5))) << "the page stayed";
            ASSERT_TRUE(waitUntil([&] { return t.item("sidebarDestination_settings")->property("isCurrent").toBool(); }))
                << "Settings is not current on the way back";
            t.settle();
            t.reader->clear();
            QQuickItem* spacer = t.item("chatHeaderSpacer");
            ASSERT_NE(spacer, nullptr);
            t.pointAndClick(spacer);
          },
          [](SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
            ASSERT_EQ(moves.size(), 1U) << ::testing::PrintToString(described(moves));
            EXPECT_EQ(moves.front().focused.role, QAccessible::ListItem) << ::testing::PrintToString(described(moves));
            EXPECT_EQ(moves.front().focused.name, readersName(t.rows().front())) << ::testing::PrintToString(described(moves));
            EXPECT_TRUE(t.sidebarHasKeyboard()) << t.focusPath();
            EXPECT_FALSE(t.item("sidebarDestination_settings")->property("isCurrent").toBool()) << "Settings is still current";
            EXPECT_TRUE(t.rows().front()->property("isCurrent").toBool()) << "the open chat's row is not current";
            EXPECT_TRUE(t.cardShows("c1")) << t.describe();
          }};
}


// A row of the list that opens no page, clicked from the home (the keyboard in its bar) or from
// the first chat open in its card: `row` picks it once the start is set, `opened` says what it
// opens has come. Heard: that row, once, the list keeping the keyboard on it.
HeardWay clickedInTheList(const std::string& name, bool fromACard, std::function<QQuickItem*(SidebarHeardTest&)> row,
                          std::function<bool(SidebarHeardTest&)> opened) {
  auto title = std::make_shared<QString>();
  auto clicked = std::make_shared<QPointer<QQuickItem>>();
  return {name,
          [fromACard, row, opened, title, clicked](SidebarHeardTest& t) {
            if (fromACard) {
              openTheFirstChat(t);
              if (::testing::Test::HasFatalFailure()) return;
              t.settle();
            }
            QQuickItem* target = row(t);
            ASSERT_NE(target, nullptr);
            *title = readersName(target);
            *clicked = target;
            t.reader->clear();
            t.pointAndClick(target);
            ASSERT_TRUE(waitUntil([&] { return opened(t); }, std::chrono::seconds(10))) << t.describe();
          },
          [title, clicked](SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
            ASSERT_EQ(moves.size(), 1U) << ::testing::PrintToString(described(moves));
            EXPECT_EQ(moves.front().focused.role, QAccessible::ListItem) << ::testing::PrintToString(described(moves));
            EXPECT_EQ(moves.front().focused.name, *title) << ::testing::PrintToString(described(moves));
            EXPECT_TRUE(t.sidebarHasKeyboard()) << t.focusPath();
            ASSERT_FALSE(clicked->isNull()) << "the row clicked went";
            EXPECT_TRUE((*clicked)->property("isCurrent").toBool()) << title->toStdString() << " is not the list's current row";
          }};
}

// A chat's row clicked, from the home (the keyboard in its bar) or from the first chat open in its
// card (in its composer): its conversation opens in the card, whose composer takes the keyboard,
// heard once ("Message"), not the row on the way (the list took the keyboard on the click and was
// told first, the row, then the composer).
HeardWay aChatClicked(const std::string& name, bool fromACard) {
  return {name,
          [fromACard](SidebarHeardTest& t) {
            if (fromACard) {
              openTheFirstChat(t);
              if (::testing::Test::HasFatalFailure()) return;
              ASSERT_TRUE(waitUntil([&] { return t.composerHoldsKeyboard("homeChat"); })) << t.focusPath();
              t.settle();
            }
            t.reader->clear();
            t.pointAndClick(t.rows().at(1));
            ASSERT_TRUE(waitUntil([&] { return t.cardShows("c2"); }, std::chrono::seconds(10))) << t.describe();
            EXPECT_TRUE(waitUntil([&] { return t.composerHoldsKeyboard("homeChat"); })) << t.focusPath();
          },
          [](SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
            ASSERT_FALSE(moves.empty()) << "nothing was heard";
            for (const FocusMove& move : moves) {
              EXPECT_NE(move.focused.role, QAccessible::ListItem) << ::testing::PrintToString(described(moves));
            }
            ASSERT_EQ(moves.size(), 1U) << ::testing::PrintToString(described(moves));
            EXPECT_EQ(qobject_cast<QQuickItem*>(moves.front().object.data()), t.composerField("homeChat"))
                << ::testing::PrintToString(described(moves)) << "; the focus is on " << t.focusPath();
            EXPECT_TRUE(t.composerHoldsKeyboard("homeChat")) << t.focusPath();
          }};
}

QQuickItem* homeRow(SidebarHeardTest& t) { return t.item("sidebarDestination_home"); }
bool theHomeShows(SidebarHeardTest& t) { return t.item("homeChatCard") == nullptr && t.homeBarField() != nullptr; }

std::vector<HeardWay> heardWays() {
  return {
      {"ShiftTabIntoTheListBesideANewChatsCard",
       [](SidebarHeardTest& t) {
         // A new chat shown in the card (the chat shows with no conversation yet): no row of the
         // list stands for it.
         chat_window_fixture::shared().chatFlow->show();
         t.clickIntoTheCardsField();
         if (::testing::Test::HasFatalFailure()) return;
         t.shiftTabIntoTheList(*t.reader);
       },
       [](SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
         ASSERT_EQ(moves.size(), 1U) << ::testing::PrintToString(described(moves));
         EXPECT_EQ(moves.front().focused.role, QAccessible::ListItem) << ::testing::PrintToString(described(moves));
         EXPECT_EQ(moves.front().focused.name, QStringLiteral("Home"));
         EXPECT_TRUE(t.sidebarHasKeyboard()) << t.focusPath();
         EXPECT_TRUE(t.item("sidebarDestination_home")->property("isCurrent").toBool());
         EXPECT_NE(t.item("homeChatCard"), nullptr) << "the new chat's card went";
       }},
      // Connectors and Settings go by the same rule (ChatSidebarStateTest): Connectors' switches,
      // made while a reader listens, lose Qt's own memory (QQuickAbstractButton::setCheckable in
      // the switch's constructor, as scripts/lsan-quickdialogs.supp tells of the file picker's
      // rows), and this window's Settings page makes no control here.
      openedFromTheList("AgentsByAClick", "sidebarDestination_agents", true),
      openedFromTheList("AgentsByAClickOpenedATurnLater", "sidebarDestination_agents", true, true),
      closedByEscape("AgentsByAClickClosedByEscape", "sidebarDestination_agents", "Agents", true),
      closedByEscape("AgentsByAClickOpenedATurnLaterClosedByEscape", "sidebarDestination_agents", "Agents", true, true),
      closedByEscape("AgentsByReturnClosedByEscape", "sidebarDestination_agents", "Agents", false),
      closedByEscape("SettingsByAClickClosedByEscape", "sidebarDestination_settings", "Settings", true),
      closedByEscape("SettingsByReturnClosedByEscape", "sidebarDestination_settings", "Settings", false),
      closedByThePointer("SettingsByAClickClosedByThePointer", false),
      closedByThePointer("SettingsByAClickFromACardClosedByThePointer", true),
      aClickOnTheCardAfterSettings(),
      aChatClicked("AChatByAClickFromTheHome", false),
      aChatClicked("AChatByAClickFromACard", true),
      clickedInTheList("HomeByAClickFromTheHome", false, homeRow, theHomeShows),
      clickedInTheList("HomeByAClickFromACard", true, homeRow, theHomeShows),
  };
}

TEST_P(SidebarHeardTest, TheReaderHearsWhereTheKeyboardLandsOnce) {
  const HeardWay& way = GetParam();
  openWithTheKeyboardInTheHomeBar();
  if (HasFatalFailure()) return;
  settle();
  ScreenReader listening;
  reader = &listening;
  way.act(*this);
  if (HasFatalFailure()) return;
  settle();
  settle();
  way.check(*this, listening.focusMoves());
  // Back to the main step for the next row.
  if (sheetIsUp()) {
    flowcoordinator::RootState main;
    main.currentStep = RootStep::MAIN;
    rootStates().set(main);
    EXPECT_TRUE(waitUntil([&] { return !sheetIsUp(); }, std::chrono::seconds(5)));
  }
  reader = nullptr;
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, SidebarHeardTest, ::testing::ValuesIn(heardWays()),
                         [](const ::testing::TestParamInfo<HeardWay>& info) { return info.param.name; });

}  // namespace
}  // namespace vorla::app::sidebar_heard_test
