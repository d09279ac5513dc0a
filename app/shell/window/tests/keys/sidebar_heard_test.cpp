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
//   the keyboard (not the open chat's row, current as the list took the keyboard, on the way);
// - Agents made current by the arrows, from the home or beside a chat's card, then left without
//   choosing it (Tab, Shift+Tab, a click in the composer, on an empty part of the card or the
//   home): what shows is the list's current row and highlight again, nothing opened;
// - a search typed into the sidebar's field, from the home or beside a chat's card, over the
//   application's search of the fixture's chats: the count told once ("1 result", "3 results",
//   "No matches"), the results in the list's place; Down and Up through them (each told once as
//   a row of the list by its title, drawn current); Return on one opens its chat (heard once, its
//   row highlighted); Escape (in the field or on the results) or the field emptied gives the list
//   back with the row of what shows, the card staying.
// - Connectors, Agents and Settings opened by a click on the row or the arrows and Return, from the
//   home or beside a chat's card, closed by Escape or by a click on the page's close button, then
//   Tab, Shift+Tab or nothing: the row the keyboard came back to, once (the page's row after
//   Escape, what shows after the pointer); once the keyboard goes on, what shows is the list's
//   current row (the chat's row drawn highlighted), the page's row drawn plain, no row heard.
// - a chat's row reached by the arrows, the chat one's own or the family's, with a reply new or
//   one waiting on her: told by its title, described by what the row shows beside it ("Family",
//   "New", "Waiting on you").
// The window is the chat window fixture's.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/mac_announcements.hpp"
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
    MacAnnouncements::setPosterForTesting([this](MacAnnouncementAlert& alert) { announced.push_back(alert.text()); });
  }
  void TearDown() override {
    MacAnnouncements::setPosterForTesting(nullptr);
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
  using ChatWindowTest::takeTheKeyboardToTheSidebar;
  using ChatWindowTest::waitForTheSheetOpenedWhole;
  using ChatWindowTest::typeAsAPerson;

  ScreenReader* reader = nullptr;
  // What was announced to the reader, in order.
  std::vector<QString> announced;
};

std::vector<std::string> described(const std::vector<FocusMove>& moves) {
  std::vector<std::string> out;
  for (const FocusMove& move : moves) out.push_back(platform::uitest::describeWithTeller(move));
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

// Until a listening reader has been told of what holds the keyboard now: a page or a card takes
// the keyboard frames after it shows (longer under load), and a fixed pause could end before the
// telling, which then came after the row's own clear, as if the row's keys had caused it.
// (A page whose container holds the keyboard tells nothing: nothing is waited for.)
void untilToldWhereTheKeyboardIs(SidebarHeardTest& t) {
  if (t.reader == nullptr) return;
  const auto toldOrNothingToTell = [&] {
    QQuickItem* holder = t.window()->activeFocusItem();
    QAccessibleInterface* control = holder != nullptr ? QAccessible::queryAccessibleInterface(holder) : nullptr;
    static const QAccessible::Role kControls[] = {QAccessible::PushButton, QAccessible::CheckBox,
                                                  QAccessible::RadioButton, QAccessible::ListItem,
                                                  QAccessible::EditableText, QAccessible::ComboBox,
                                                  QAccessible::Link, QAccessible::ButtonMenu};
    if (control == nullptr || std::find(std::begin(kControls), std::end(kControls), control->role()) == std::end(kControls))
      return true;
    const std::vector<FocusMove>& moves = t.reader->focusMoves();
    return !moves.empty() && moves.back().object.data() == holder;
  };
  ASSERT_TRUE(waitUntil(toldOrNothingToTell, std::chrono::seconds(10)))
      << "the keyboard's place was never told: " << t.focusPath() << " "
      << ::testing::PrintToString(described(t.reader->focusMoves()));
}

// The first chat's row clicked: its conversation opens in the card. Open is where the person
// starts from: the card's composer holds the keyboard and a listening reader has been told so.
// It takes the keyboard once the card's bar is made, frames after its history shows (longer under
// load), and is told once its moves settle: a fixed pause ended before either on a busy machine,
// and the composer was told after what the row then did.
void openTheFirstChat(SidebarHeardTest& t) {
  t.pointAndClick(t.rows().front());
  ASSERT_TRUE(waitUntil([&] { return t.cardShows("c1"); }, std::chrono::seconds(10))) << t.describe();
  ASSERT_TRUE(waitUntil([&] { return t.composerHoldsKeyboard("homeChat"); }, std::chrono::seconds(10))) << t.focusPath();
  if (t.reader == nullptr) return;
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<FocusMove>& moves = t.reader->focusMoves();
    return !moves.empty() && moves.back().object.data() == t.composerField("homeChat");
  }, std::chrono::seconds(10))) << "the composer was never told: " << ::testing::PrintToString(described(t.reader->focusMoves()));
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

// Settings opened by a click on its row, the sheet shown whole and settled.
void settingsOpenedByAClick(SidebarHeardTest& t) {
  t.pointAndClick(t.item("sidebarDestination_settings"));
  t.waitForTheSheetOpenedWhole();
  if (::testing::Test::HasFatalFailure()) return;
  t.settle();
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
            settingsOpenedByAClick(t);
            if (::testing::Test::HasFatalFailure()) return;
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
            settingsOpenedByAClick(t);
            if (::testing::Test::HasFatalFailure()) return;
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

// How the keyboard leaves the list (or the list is left for what the screen shows while it keeps
// the keyboard).
enum class Leave { Tab, ShiftTab, ClickInTheComposer, ClickOnTheCard, ClickOnTheHome, Escape };

// The sidebar's selection, as its state holds it ({kind, id}).
QVariantMap sidebarSelection(SidebarHeardTest& t) {
  QQuickItem* view = t.item("mainSidebar");
  auto* state = view != nullptr ? view->property("sidebarState").value<QObject*>() : nullptr;
  return state != nullptr ? state->property("selection").toMap() : QVariantMap{};
}

// Agents made the list's current row by the arrows (it opens nothing until Return), from the home
// or from the first chat open in its card, then the keyboard leaves the list without choosing it
// (`leave`): the list's current row and highlight are what the screen shows again (Home, the
// chat's row), Agents is drawn neither current nor selected, nothing opened; heard: where the
// keyboard went, no row of the list, or, where the list keeps the keyboard (a click on an empty
// part of the card or the home), the row of what shows, once. Escape leaves nothing from the home
// (Agents stays current); beside the card it closes the card, and Home is then what shows.
HeardWay agentsByTheArrowsThen(const std::string& name, bool fromACard, Leave leave) {
  return {name,
          [fromACard, leave](SidebarHeardTest& t) {
            if (fromACard) {
              openTheFirstChat(t);
              if (::testing::Test::HasFatalFailure()) return;
              t.settle();
            }
            t.takeTheKeyboardToTheSidebar();
            if (::testing::Test::HasFatalFailure()) return;
            QQuickItem* agents = t.item("sidebarDestination_agents");
            ASSERT_NE(agents, nullptr);
            // Beside the card Up (Home would close it), from the home Down.
            for (int key = 0; key < 6 && !agents->property("isCurrent").toBool(); ++key)
              t.press(fromACard ? Qt::Key_Up : Qt::Key_Down);
            ASSERT_TRUE(agents->property("isCurrent").toBool()) << "the arrows never made Agents current";
            t.settle();
            t.reader->clear();
            switch (leave) {
              case Leave::Tab:
                t.press(Qt::Key_Tab);
                break;
              case Leave::ShiftTab:
                QTest::keyClick(t.window(), Qt::Key_Backtab, Qt::ShiftModifier);
                break;
              case Leave::ClickInTheComposer:
                t.pointAndClick(fromACard ? t.composerField("homeChat") : t.homeBarField());
                break;
              case Leave::ClickOnTheCard:
                t.pointAndClick(t.item("chatHeaderSpacer"));
                break;
              case Leave::ClickOnTheHome:
                t.pointAndClick(t.item("feedGreeting"));
                break;
              case Leave::Escape:
                t.press(Qt::Key_Escape);
                break;
            }
          },
          [fromACard, leave](SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
            QQuickItem* agents = t.item("sidebarDestination_agents");
            ASSERT_NE(agents, nullptr);
            EXPECT_FALSE(t.sheetIsUp()) << "a page opened";
            if (leave == Leave::Escape && !fromACard) {
              // Escape leaves nothing from the home: the keyboard stays, on Agents.
              EXPECT_TRUE(moves.empty()) << ::testing::PrintToString(described(moves));
              EXPECT_TRUE(t.sidebarHasKeyboard()) << t.focusPath();
              EXPECT_TRUE(agents->property("isCurrent").toBool()) << "Agents is no longer current";
              return;
            }
            EXPECT_FALSE(agents->property("isSelected").toBool()) << "Agents is still drawn selected";
            EXPECT_FALSE(agents->property("isCurrent").toBool()) << "Agents is still current";
            // Escape beside the card closes it (the way back): then the home shows.
            const bool cardStays = fromACard && leave != Leave::Escape;
            const QVariantMap selected = sidebarSelection(t);
            EXPECT_EQ(selected.value("kind").toString().toStdString(), cardStays ? "chat" : "home")
                << "the list's current row is not what shows";
            if (cardStays) {
              EXPECT_EQ(selected.value("id").toString().toStdString(), "c1");
              EXPECT_TRUE(t.cardShows("c1")) << t.describe();
              EXPECT_TRUE(t.rows().front()->property("isSelected").toBool()) << "the open chat's row is not drawn selected";
            } else {
              EXPECT_EQ(t.item("homeChatCard"), nullptr) << "a card shows";
            }
            if (t.sidebarHasKeyboard()) {
              QQuickItem* shown = cardStays ? t.rows().front() : t.item("sidebarDestination_home");
              ASSERT_EQ(moves.size(), 1U) << ::testing::PrintToString(described(moves));
              EXPECT_EQ(moves.front().focused.name, readersName(shown)) << ::testing::PrintToString(described(moves));
              EXPECT_TRUE(shown->property("isCurrent").toBool()) << "what shows is not the list's current row";
            } else {
              EXPECT_TRUE(leave != Leave::ClickOnTheCard && leave != Leave::ClickOnTheHome)
                  << "a click on an empty part took the keyboard to " << t.focusPath();
              for (const FocusMove& move : moves) {
                EXPECT_NE(move.focused.role, QAccessible::ListItem) << ::testing::PrintToString(described(moves));
              }
            }
          }};
}

// A page's row: its list row's name, the reader's title and its close button's name (none: this
// window's page makes no control here, and a click on the page stands for one on its button).
struct Page {
  const char* row;
  const char* title;
  const char* closeButton;
};
const Page connectorsPage{"sidebarDestination_connectors", "Connectors", "Close connectors"};
const Page agentsPage{"sidebarDestination_agents", "Agents", "Close agents"};
const Page settingsPage{"sidebarDestination_settings", "Settings", nullptr};

enum class OpenedBy { Click, Keys };
enum class ClosedBy { Escape, ItsButton };
enum class Then { Tab, ShiftTab, Nothing };

// The shown item named `name` by the reader, in `root` or under it; null: none.
QQuickItem* namedForAReader(QQuickItem* root, const QString& name) {
  if (root == nullptr) return nullptr;
  if (root->isVisible() && readersName(root) == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = namedForAReader(child, name)) return found;
  }
  return nullptr;
}

// A page opened from its row (a click on it, or the arrows and Return), from the home or from the
// first chat open in its card, closed (Escape, or a click on its close button; the root
// coordinator answers with the main step), then the keyboard taken on from the list (Tab,
// Shift+Tab) or left there. Closed by Escape the keyboard is back on the page's row, heard once
// and current; closed by the pointer it is back on what the screen shows (Home, the chat's row),
// heard once. Once the keyboard leaves the list, the list's current row is what the screen shows
// (the chat's row drawn highlighted; Home is drawn so only while the list holds the keyboard), the
// page's row drawn neither current nor highlighted, and no row of the list is heard; nothing opens
// and the card stays.
HeardWay pageClosedThen(const Page& page, OpenedBy opened, ClosedBy closed, Then then, bool fromACard) {
  std::string name = page.title;
  name += opened == OpenedBy::Click ? "ByAClick" : "ByTheArrowsAndReturn";
  if (fromACard) name += "BesideACard";
  name += closed == ClosedBy::Escape ? "ClosedByEscape" : "ClosedByItsButton";
  name += then == Then::Tab ? "ThenTab" : then == Then::ShiftTab ? "ThenShiftTab" : "ThenNothing";
  // What the reader heard as the page closed, before `then`.
  auto heardAsItClosed = std::make_shared<std::vector<FocusMove>>();
  return {name,
          [page, opened, closed, then, fromACard, heardAsItClosed](SidebarHeardTest& t) {
            if (fromACard) {
              openTheFirstChat(t);
              if (::testing::Test::HasFatalFailure()) return;
              t.settle();
            }
            QQuickItem* row = t.item(page.row);
            ASSERT_NE(row, nullptr);
            if (opened == OpenedBy::Click) {
              t.pointAndClick(row);
            } else {
              t.takeTheKeyboardToTheSidebar();
              if (::testing::Test::HasFatalFailure()) return;
              // Beside the card Up (Home would close it), from the home Down.
              for (int key = 0; key < 6 && !row->property("isCurrent").toBool(); ++key)
                t.press(fromACard ? Qt::Key_Up : Qt::Key_Down);
              ASSERT_TRUE(row->property("isCurrent").toBool()) << "the arrows never made " << page.title << " current";
              t.press(Qt::Key_Return);
            }
            t.waitForTheSheetOpenedWhole();
            if (::testing::Test::HasFatalFailure()) return;
            untilToldWhereTheKeyboardIs(t);
            if (::testing::Test::HasFatalFailure()) return;
            t.settle();
            t.reader->clear();
            if (closed == ClosedBy::Escape) {
              t.press(Qt::Key_Escape);
            } else {
              const auto layers = platform::openPopupLayers(t.window());
              ASSERT_FALSE(layers.empty());
              QQuickItem* button = page.closeButton != nullptr
                                       ? namedForAReader(layers.back().item, QString::fromUtf8(page.closeButton))
                                       : layers.back().item;
              ASSERT_NE(button, nullptr) << "no " << page.closeButton << " on the page";
              t.pointAndClick(button);
            }
            // The page's close asks the root coordinator, which answers with the main step.
            flowcoordinator::RootState main;
            main.currentStep = RootStep::MAIN;
            rootStates().set(main);
            ASSERT_TRUE(waitUntil([&] { return !t.sheetIsUp(); }, std::chrono::seconds(5))) << "the page stayed";
            // The keyboard comes back to the list once the page has gone (told after its closing).
            EXPECT_TRUE(waitUntil([&] { return t.sidebarHasKeyboard() && !t.reader->focusMoves().empty(); },
                                  std::chrono::seconds(5)))
                << "the keyboard did not come back to the list: " << t.focusPath();
            t.settle();
            *heardAsItClosed = t.reader->focusMoves();
            t.reader->clear();
            if (then == Then::Tab) t.press(Qt::Key_Tab);
            if (then == Then::ShiftTab) QTest::keyClick(t.window(), Qt::Key_Backtab, Qt::ShiftModifier);
          },
          [page, closed, then, fromACard, heardAsItClosed](SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
            QQuickItem* pageRow = t.item(page.row);
            QQuickItem* shown = fromACard ? t.rows().front() : t.item("sidebarDestination_home");
            ASSERT_NE(pageRow, nullptr);
            ASSERT_NE(shown, nullptr);
            EXPECT_FALSE(t.sheetIsUp()) << "a page opened";
            if (fromACard) {
              EXPECT_TRUE(t.cardShows("c1")) << t.describe();
            } else {
              EXPECT_EQ(t.item("homeChatCard"), nullptr) << "a card shows";
            }
            // As the page closed: the row the keyboard came back to, once.
            const bool toItsRow = closed == ClosedBy::Escape;
            ASSERT_EQ(heardAsItClosed->size(), 1U) << ::testing::PrintToString(described(*heardAsItClosed));
            EXPECT_EQ(heardAsItClosed->front().focused.role, QAccessible::ListItem)
                << ::testing::PrintToString(described(*heardAsItClosed));
            EXPECT_EQ(heardAsItClosed->front().focused.name, toItsRow ? QString::fromUtf8(page.title) : readersName(shown))
                << ::testing::PrintToString(described(*heardAsItClosed));
            const QVariantMap selected = sidebarSelection(t);
            if (then == Then::Nothing) {
              EXPECT_TRUE(moves.empty()) << ::testing::PrintToString(described(moves));
              EXPECT_TRUE(t.sidebarHasKeyboard()) << t.focusPath();
              QQuickItem* current = toItsRow ? pageRow : shown;
              EXPECT_TRUE(current->property("isCurrent").toBool()) << readersName(current).toStdString() << " is not current";
              EXPECT_TRUE(current->property("isSelected").toBool())
                  << readersName(current).toStdString() << " is not drawn highlighted";
              if (!toItsRow) {
                EXPECT_FALSE(pageRow->property("isSelected").toBool()) << page.title << " is drawn highlighted";
              }
              return;
            }
            // The keyboard gone on from the list: where it went, heard once, no row of the list.
            EXPECT_FALSE(t.sidebarHasKeyboard()) << t.focusPath();
            ASSERT_EQ(moves.size(), 1U) << ::testing::PrintToString(described(moves));
            EXPECT_NE(moves.front().focused.role, QAccessible::ListItem) << ::testing::PrintToString(described(moves));
            EXPECT_EQ(selected.value("kind").toString().toStdString(), fromACard ? "chat" : "home")
                << "the list's current row is not what shows";
            if (fromACard) {
              EXPECT_EQ(selected.value("id").toString().toStdString(), "c1");
            }
            EXPECT_FALSE(pageRow->property("isSelected").toBool()) << page.title << " is still drawn highlighted";
            EXPECT_FALSE(pageRow->property("isCurrent").toBool()) << page.title << " is still current";
            EXPECT_EQ(shown->property("isSelected").toBool(), fromACard)
                << readersName(shown).toStdString() << (fromACard ? " is not drawn highlighted" : " is drawn highlighted");
          }};
}

// Every page, opened each way, closed each way, then each way on, from the home; and beside a
// chat's card, each page opened each way and closed each way, then Tab. Agents and Settings closed
// by Escape and left so from the home, and Settings by a click closed by the pointer so, are rows
// of their own above.
std::vector<HeardWay> pagesClosedThen() {
  std::vector<HeardWay> ways;
  for (const Page* page : {&connectorsPage, &agentsPage, &settingsPage}) {
    for (OpenedBy opened : {OpenedBy::Click, OpenedBy::Keys}) {
      for (ClosedBy closed : {ClosedBy::Escape, ClosedBy::ItsButton}) {
        for (Then then : {Then::Tab, Then::ShiftTab, Then::Nothing}) {
          const bool above = then == Then::Nothing && page != &connectorsPage &&
                             (closed == ClosedBy::Escape || (page == &settingsPage && opened == OpenedBy::Click));
          if (!above) ways.push_back(pageClosedThen(*page, opened, closed, then, false));
        }
        ways.push_back(pageClosedThen(*page, opened, closed, Then::Tab, true));
      }
    }
  }
  return ways;
}

QQuickItem* homeRow(SidebarHeardTest& t) { return t.item("sidebarDestination_home"); }
bool theHomeShows(SidebarHeardTest& t) { return t.item("homeChatCard") == nullptr && t.homeBarField() != nullptr; }

// The sidebar's search field (its text).
QQuickItem* searchField(SidebarHeardTest& t) { return t.item("macSearchFieldText"); }
QString searchText(SidebarHeardTest& t) {
  QQuickItem* field = searchField(t);
  return field != nullptr ? field->property("text").toString() : QStringLiteral("(no field)");
}
std::vector<QQuickItem*> resultRows(SidebarHeardTest& t) {
  return platform::uitest::shownItems(t.window(), QStringLiteral("sidebarResultRow"));
}

// A click into the sidebar's search field, then `query` typed as a person types it, until the
// search has finished and told its count.
void searchFor(SidebarHeardTest& t, const std::string& query) {
  QQuickItem* field = searchField(t);
  ASSERT_NE(field, nullptr) << "no search field";
  t.pointAndClick(field);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << "the focus is on " << t.focusPath();
  t.typeAsAPerson(query, std::chrono::milliseconds(80));
  ASSERT_TRUE(waitUntil([&] { return !t.announced.empty(); }, std::chrono::seconds(10)))
      << "the search never told its count; shown " << resultRows(t).size() << " results";
  t.settle();
}

// Where a search starts: the home (the keyboard in its bar) or the first chat open in its card,
// its composer holding the keyboard and heard there (a moment after the card shows, longer under
// load).
void startTheSearch(SidebarHeardTest& t, bool fromACard) {
  if (!fromACard) return;
  openTheFirstChat(t);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    const auto& moves = t.reader->focusMoves();
    return t.composerHoldsKeyboard("homeChat") && !moves.empty() &&
           qobject_cast<QQuickItem*>(moves.back().object.data()) == t.composerField("homeChat");
  })) << "the card's composer was not heard taking the keyboard: " << t.focusPath();
  t.settle();
}

// `query` searched: the count told once (`told`), the field heard once as the click gave it the
// keyboard (it keeps it), the results in the list's place in their order (`titles`), each read
// as a row of the list by its title.
HeardWay aSearch(const std::string& name, bool fromACard, const std::string& query, const char* told,
                 std::vector<std::string> titles) {
  return {name,
          [fromACard, query](SidebarHeardTest& t) {
            startTheSearch(t, fromACard);
            if (::testing::Test::HasFatalFailure()) return;
            t.reader->clear();
            t.announced.clear();
            searchFor(t, query);
          },
          [told, titles](SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
            EXPECT_EQ(t.announced, std::vector<QString>{QString::fromUtf8(told)});
            ASSERT_EQ(moves.size(), 1U) << ::testing::PrintToString(described(moves));
            EXPECT_EQ(moves.front().focused.role, QAccessible::EditableText) << ::testing::PrintToString(described(moves));
            EXPECT_EQ(moves.front().focused.name, QStringLiteral("Search chats"));
            EXPECT_TRUE(searchField(t)->hasActiveFocus()) << t.focusPath();
            EXPECT_TRUE(t.rows().empty()) << "the chats' rows show beside the results";
            const auto shown = resultRows(t);
            ASSERT_EQ(shown.size(), titles.size());
            for (std::size_t i = 0; i < titles.size(); ++i) {
              const QString heard = readersName(shown[i]);
              EXPECT_TRUE(heard.startsWith(QString::fromStdString(titles[i]) + QStringLiteral(","))
                          || heard == QString::fromStdString(titles[i]))
                  << "result " << i << " is read as " << heard.toStdString();
            }
          }};
}

// Down from the field onto the results, then the arrows (Down is 1, Up -1) through them: each row
// told once as it becomes current, by its title, the list holding the keyboard, the last one
// drawn current; the count not told again.
HeardWay throughTheResults(const std::string& name, bool fromACard, std::vector<int> moves,
                           std::vector<std::string> heardTitles) {
  return {name,
          [fromACard, moves](SidebarHeardTest& t) {
            startTheSearch(t, fromACard);
            if (::testing::Test::HasFatalFailure()) return;
            searchFor(t, "answer");
            if (::testing::Test::HasFatalFailure()) return;
            t.reader->clear();
            t.announced.clear();
            for (const int move : moves) {
              t.press(move > 0 ? Qt::Key_Down : Qt::Key_Up);
              QTest::qWait(100);
            }
          },
          [heardTitles](SidebarHeardTest& t, const std::vector<FocusMove>& heard) {
            EXPECT_EQ(t.announced, std::vector<QString>{});
            ASSERT_EQ(heard.size(), heardTitles.size()) << ::testing::PrintToString(described(heard));
            for (std::size_t i = 0; i < heard.size(); ++i) {
              EXPECT_EQ(heard[i].focused.role, QAccessible::ListItem) << ::testing::PrintToString(described(heard));
              EXPECT_TRUE(heard[i].focused.name.startsWith(QString::fromStdString(heardTitles[i]) + QStringLiteral(",")))
                  << ::testing::PrintToString(described(heard));
            }
            EXPECT_TRUE(t.sidebarHasKeyboard()) << t.focusPath();
            EXPECT_EQ(searchText(t).toStdString(), "answer") << "the search ended";
            EXPECT_TRUE(t.cardShows("c1") || t.item("homeChatCard") == nullptr) << "a result opened: " << t.describe();
            QQuickItem* current = nullptr;
            for (QQuickItem* row : resultRows(t)) {
              if (row->property("isCurrent").toBool()) current = row;
            }
            ASSERT_NE(current, nullptr) << "no result is drawn current";
            EXPECT_TRUE(readersName(current).startsWith(QString::fromStdString(heardTitles.back()) + QStringLiteral(",")))
                << readersName(current).toStdString();
          }};
}

// The second result (Budget's) made the list's current row by `keys` from the field, then opened
// by Return. Its chat opens in the card,
// heard once (its composer takes the keyboard), the search ended and the list back with its row
// highlighted.
HeardWay aResultOpenedByReturn(const std::string& name, bool fromACard, std::vector<Qt::Key> keys) {
  return {name,
          [fromACard, keys](SidebarHeardTest& t) {
            startTheSearch(t, fromACard);
            if (::testing::Test::HasFatalFailure()) return;
            searchFor(t, "answer");
            if (::testing::Test::HasFatalFailure()) return;
            for (const Qt::Key key : keys) {
              t.press(key);
              QTest::qWait(100);
            }
            t.settle();
            t.reader->clear();
            t.announced.clear();
            t.press(Qt::Key_Return);
            ASSERT_TRUE(waitUntil([&] { return t.cardShows("c2"); }, std::chrono::seconds(10))) << t.describe();
            EXPECT_TRUE(waitUntil([&] { return t.composerHoldsKeyboard("homeChat"); })) << t.focusPath();
          },
          [](SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
            EXPECT_EQ(t.announced, std::vector<QString>{});
            ASSERT_EQ(moves.size(), 1U) << ::testing::PrintToString(described(moves));
            EXPECT_EQ(qobject_cast<QQuickItem*>(moves.front().object.data()), t.composerField("homeChat"))
                << ::testing::PrintToString(described(moves)) << "; the focus is on " << t.focusPath();
            EXPECT_EQ(searchText(t).toStdString(), "") << "the search did not end";
            EXPECT_TRUE(resultRows(t).empty()) << "results still show";
            const auto listed = t.rows();
            ASSERT_EQ(listed.size(), 3U) << "the list did not come back";
            EXPECT_TRUE(listed.at(1)->property("isSelected").toBool()) << "the opened chat's row is not highlighted";
            EXPECT_FALSE(listed.at(0)->property("isSelected").toBool()) << "another chat's row is highlighted";
          }};
}

// How a search is left without opening a result: Escape in the field, the field emptied, or
// Escape in the list once Down took the keyboard onto the results.
enum class EndSearch { EscapeInTheField, FieldEmptied, EscapeInTheResults };

// "trip" searched, then the search left (`end`): the list comes back with the row of what the
// screen shows its current row (Home, or the open chat's, highlighted), nothing opened (the card
// stays), the keyboard staying where it was: in the field, nothing heard but the field's text
// going; in the list, that row, once.
HeardWay theSearchLeft(const std::string& name, bool fromACard, EndSearch end) {
  return {name,
          [fromACard, end](SidebarHeardTest& t) {
            startTheSearch(t, fromACard);
            if (::testing::Test::HasFatalFailure()) return;
            searchFor(t, "trip");
            if (::testing::Test::HasFatalFailure()) return;
            t.reader->clear();
            t.announced.clear();
            if (end == EndSearch::EscapeInTheResults) {
              t.press(Qt::Key_Down);
              ASSERT_TRUE(waitUntil([&] { return t.sidebarHasKeyboard(); })) << "the focus is on " << t.focusPath();
              t.settle();
              t.reader->clear();
            }
            if (end != EndSearch::FieldEmptied) {
              t.press(Qt::Key_Escape);
            } else {
              for (int key = 0; key < 4; ++key) {
                t.press(Qt::Key_Backspace);
                QTest::qWait(80);
              }
            }
            ASSERT_TRUE(waitUntil([&] { return t.rows().size() == 3; })) << "the list did not come back";
          },
          [fromACard, end](SidebarHeardTest& t, const std::vector<FocusMove>& moves) {
            EXPECT_EQ(t.announced, std::vector<QString>{});
            EXPECT_EQ(searchText(t).toStdString(), "");
            if (end == EndSearch::EscapeInTheResults) {
              QQuickItem* shown = fromACard ? t.rows().front() : t.item("sidebarDestination_home");
              ASSERT_NE(shown, nullptr);
              EXPECT_TRUE(t.sidebarHasKeyboard()) << t.focusPath();
              ASSERT_EQ(moves.size(), 1U) << ::testing::PrintToString(described(moves));
              EXPECT_EQ(moves.front().focused.role, QAccessible::ListItem) << ::testing::PrintToString(described(moves));
              EXPECT_EQ(moves.front().focused.name, readersName(shown)) << ::testing::PrintToString(described(moves));
              EXPECT_TRUE(shown->property("isCurrent").toBool()) << "what shows is not the list's current row";
            } else {
              EXPECT_TRUE(moves.empty()) << ::testing::PrintToString(described(moves));
              EXPECT_TRUE(searchField(t)->hasActiveFocus()) << t.focusPath();
            }
            EXPECT_TRUE(resultRows(t).empty()) << "results still show";
            // The list's current row is what shows; Home is drawn so only while the list has the
            // keyboard, the open chat's row always.
            const QVariantMap selected = sidebarSelection(t);
            EXPECT_EQ(selected.value("kind").toString().toStdString(), fromACard ? "chat" : "home")
                << "the list's current row is not what shows";
            const auto listed = t.rows();
            for (std::size_t i = 0; i < listed.size(); ++i) {
              EXPECT_EQ(listed[i]->property("isSelected").toBool(), fromACard && i == 0) << "chat row " << i;
            }
            if (fromACard) {
              EXPECT_TRUE(t.cardShows("c1")) << t.describe();
            } else {
              EXPECT_EQ(t.item("homeChatCard"), nullptr) << "a card shows: " << t.describe();
            }
          }};
}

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
      // Connectors and Settings go by the same rule (ChatSidebarStateTest; their pages closed, below):
      // this window's Settings page makes no control here.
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
      agentsByTheArrowsThen("AgentsByTheArrowsThenTab", false, Leave::Tab),
      agentsByTheArrowsThen("AgentsByTheArrowsThenShiftTab", false, Leave::ShiftTab),
      agentsByTheArrowsThen("AgentsByTheArrowsThenAClickInTheHomesBar", false, Leave::ClickInTheComposer),
      agentsByTheArrowsThen("AgentsByTheArrowsThenAClickOnTheHome", false, Leave::ClickOnTheHome),
      agentsByTheArrowsThen("AgentsByTheArrowsThenEscape", false, Leave::Escape),
      agentsByTheArrowsThen("AgentsByTheArrowsBesideACardThenTab", true, Leave::Tab),
      agentsByTheArrowsThen("AgentsByTheArrowsBesideACardThenShiftTab", true, Leave::ShiftTab),
      agentsByTheArrowsThen("AgentsByTheArrowsBesideACardThenAClickInItsComposer", true, Leave::ClickInTheComposer),
      agentsByTheArrowsThen("AgentsByTheArrowsBesideACardThenAClickOnTheCard", true, Leave::ClickOnTheCard),
      agentsByTheArrowsThen("AgentsByTheArrowsBesideACardThenEscape", true, Leave::Escape),
      aSearch("SearchWithOneResult", false, "trip", "1 result", {"Trip"}),
      aSearch("SearchWithResultsBesideACard", true, "answer", "3 results", {"Trip", "Budget", "Garden"}),
      aSearch("SearchWithNoResults", false, "zzz", "No matches", {}),
      throughTheResults("DownAndUpThroughTheResults", false, {1, 1, 1, -1}, {"Trip", "Budget", "Garden", "Budget"}),
      throughTheResults("DownAndUpThroughTheResultsBesideACard", true, {1, 1, -1}, {"Trip", "Budget", "Trip"}),
      aResultOpenedByReturn("AResultOpenedByReturnFromTheHome", false, {Qt::Key_Down, Qt::Key_Down}),
      aResultOpenedByReturn("AResultOpenedByReturnBesideACard", true, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}),
      theSearchLeft("SearchLeftByEscape", false, EndSearch::EscapeInTheField),
      theSearchLeft("SearchLeftByEscapeBesideACard", true, EndSearch::EscapeInTheField),
      theSearchLeft("SearchLeftByEmptyingTheField", false, EndSearch::FieldEmptied),
      theSearchLeft("SearchLeftByEmptyingTheFieldBesideACard", true, EndSearch::FieldEmptied),
      theSearchLeft("SearchLeftByEscapeInTheResults", false, EndSearch::EscapeInTheResults),
      theSearchLeft("SearchLeftByEscapeInTheResultsBesideACard", true, EndSearch::EscapeInTheResults),
  };
}

std::vector<HeardWay> allHeardWays() {
  std::vector<HeardWay> ways = heardWays();
  for (HeardWay& way : pagesClosedThen()) ways.push_back(std::move(way));
  return ways;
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

INSTANTIATE_TEST_SUITE_P(Ways, SidebarHeardTest, ::testing::ValuesIn(allHeardWays()),
                         [](const ::testing::TestParamInfo<HeardWay>& info) { return info.param.name; });

// A chat of the list as the row shows it, and what a reader must be told as the arrows reach it.
struct RowHeard {
  std::string name;
  bool isShared = false;
  model::ThreadActivity activity = model::ThreadActivity::IDLE;
  const char* description = "";
  friend void PrintTo(const RowHeard& row, std::ostream* out) { *out << row.name; }
};

class SidebarRowHeardTest : public chat_window_fixture::ChatWindowTest, public ::testing::WithParamInterface<RowHeard> {};

TEST_P(SidebarRowHeardTest, TheRowIsToldByItsTitleAndDescribedByWhatItShows) {
  const RowHeard& row = GetParam();
  openWithTheKeyboardInTheHomeBar();
  if (HasFatalFailure()) return;
  model::ChatListItem budget = chat_window_fixture::listed("c2", "Budget", 20);
  budget.isShared = row.isShared;
  budget.activity = row.activity;
  chat_window_fixture::shared().conversationRepo->list.set(
      {chat_window_fixture::listed("c1", "Trip", 30), budget, chat_window_fixture::listed("c3", "Garden", 10)});
  ASSERT_TRUE(waitUntil([&] {
    const auto listed = rows();
    return listed.size() == 3 &&
           (!row.isShared || platform::uitest::findItem(listed[1], QStringLiteral("chatRowFamilyChip"))->isVisible());
  })) << describe();
  settle();
  ScreenReader listening;
  takeTheKeyboardToTheSidebar();
  if (HasFatalFailure()) return;
  const auto isCurrent = [&] { return rows().size() == 3 && rows()[1]->property("isCurrent").toBool(); };
  for (int key = 0; key < 30 && !isCurrent(); ++key) press(Qt::Key_Down);
  ASSERT_TRUE(isCurrent()) << "the arrows never made Budget's row current";
  settle();
  const auto& moves = listening.focusMoves();
  ASSERT_FALSE(moves.empty()) << "nothing was heard";
  const FocusMove& last = moves.back();
  EXPECT_EQ(last.focused.role, QAccessible::ListItem) << platform::uitest::describeWithTeller(last);
  EXPECT_EQ(last.focused.name.toStdString(), "Budget") << platform::uitest::describeWithTeller(last);
  EXPECT_EQ(last.focused.description.toStdString(), row.description)
      << platform::uitest::describeWithTeller(last);
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Chats, SidebarRowHeardTest,
    ::testing::Values(RowHeard{"OwnWithANewReply", false, model::ThreadActivity::UNREAD, "New"},
                      RowHeard{"OwnWaitingOnHer", false, model::ThreadActivity::NEEDS_YOU, "Waiting on you"},
                      RowHeard{"Family", true, model::ThreadActivity::IDLE, "Family"},
                      RowHeard{"FamilyWithANewReply", true, model::ThreadActivity::UNREAD, "Family, New"},
                      RowHeard{"FamilyReplying", true, model::ThreadActivity::REPLYING, "Family, Replying"}),
    [](const ::testing::TestParamInfo<RowHeard>& info) { return info.param.name; });

}  // namespace
}  // namespace vorla::app::sidebar_heard_test
