// What a screen reader hears as what the keyboard was in goes by code, not by the person's
// Escape, and gives the keyboard back to where it was, and what closed it then moves the keyboard
// on a moment later: only where it ends is heard, once. One table of the ways back:
// - Settings opened from the sidebar's row, a new chat started while it is up (the family ended
//   in it lands in one) and the sheet closed by that work: the list the row lies in has the
//   keyboard back as the sheet goes, then the new chat's composer takes it; the row is not heard;
// - the home's chat card, entered from the home's bar, closed by what it shows (its family gone
//   for the person: a new chat in place of hers), then the bar swapped for the family host's card:
//   the home's field has the keyboard back as the card goes, then the host's card takes it; the
//   field is not heard.
// A second table follows the keyboard itself over the same ways back, its end known as the sheet
// or the card goes: the one control that takes it is where it ends.
// The window is the chat window fixture's, the chat flow shared with the presenter.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/family/host/runner_settings_snapshot.hpp"
#include "shared/family/tests/family_host_fakes.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"

namespace vorla::app::way_back_heard_test {
namespace {

using chat_window_fixture::openFlowsAsSheets;
using chat_window_fixture::rootStates;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using platform::uitest::FocusMove;
using platform::uitest::ScreenReader;
using platform::uitest::waitUntil;

class WayBackHeardTest;

struct WayBack {
  std::string name;
  // Done with the keyboard in the home's bar of a new chat: up to the moment what holds the
  // keyboard goes by code, the reader cleared just before.
  std::function<void(WayBackHeardTest&)> act;
  // Where the keyboard must end.
  std::function<bool(WayBackHeardTest&)> ended;
  friend void PrintTo(const WayBack& way, std::ostream* out) { *out << way.name; }
};

class WayBackHeardTest : public chat_window_fixture::ChatWindowTest, public ::testing::WithParamInterface<WayBack> {
 public:
  using ChatWindowTest::composerField;
  using ChatWindowTest::composerHoldsKeyboard;
  using ChatWindowTest::describe;
  using ChatWindowTest::focused;
  using ChatWindowTest::focusPath;
  using ChatWindowTest::homeBarHasKeyboard;
  using ChatWindowTest::item;
  using ChatWindowTest::press;
  using ChatWindowTest::services;
  using ChatWindowTest::settle;
  using ChatWindowTest::show;
  using ChatWindowTest::showTheHostCard;
  using ChatWindowTest::sidebarHasKeyboard;
  using ChatWindowTest::takeTheKeyboardToTheSidebar;
  using ChatWindowTest::window;

  void SetUp() override {
    ChatWindowTest::SetUp();
    // The presenter reads the chat flow the window's chat shows, as the application's does.
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    services.registerIn(*module);
    chat_window_fixture::shared().registerIn(*module);
    module->single<flowcoordinator::ChatFlowCoordinator>(
        [flow = chat_window_fixture::shared().chatFlow](platform::Container&) { return flow; });
    platform::Container::startGlobal({module});
    openFlowsAsSheets();
  }
  void TearDown() override {
    MacWindowPresenter::shared().setActions({});
    ChatWindowTest::TearDown();
  }
  using ChatWindowTest::clickIntoTheCardsField;
  using ChatWindowTest::sheetIsUp;
  using ChatWindowTest::toTheRowByTheArrows;
  using ChatWindowTest::waitForTheSheetOpenedWhole;
  // Within `holder` (by objectName), the control that has the keyboard.
  bool keyboardIn(const char* holder) const {
    QQuickItem* place = item(holder);
    for (QQuickItem* at = focused(); place != nullptr && at != nullptr; at = at->parentItem()) {
      if (at == place) return focused() != place;
    }
    return false;
  }

  // The family's host knows the account has no family: the composer's card is "Set up your
  // family to start chatting" in the input bar's place.
  void noFamilyAtTheHost() {
    family::RunnerSettingsSnapshot snapshot;
    snapshot.accountId = "account";
    services.hosts->publish(snapshot);
  }
  // From now on, each item that takes the keyboard (the window's active focus item as it changes).
  void recordTheKeyboard() {
    taken.clear();
    recording = QObject::connect(window(), &QQuickWindow::activeFocusItemChanged, window(), [this] {
      QQuickItem* now = window()->activeFocusItem();
      if (now == nullptr || now == window()->contentItem()) return;
      // A control by its flags and class (platform::FocusLanding::isContainer), as it may be torn
      // down before the end.
      taken.push_back({now, !platform::FocusLanding::isContainer(now), describeItem(now)});
    });
  }
  void stopRecording() { QObject::disconnect(recording); }
  static std::string describeItem(QQuickItem* at) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(at);
    const QString name = face != nullptr ? face->text(QAccessible::Name) : QString();
    return std::string(at->metaObject()->className()) + "(" + at->objectName().toStdString() + ")" +
           (name.isEmpty() ? std::string() : " \"" + name.toStdString() + "\"");
  }

  struct Taken {
    QPointer<QQuickItem> item;
    bool control = false;
    std::string what;
  };
  std::vector<Taken> taken;
  QMetaObject::Connection recording;
  ScreenReader* reader = nullptr;
};

std::vector<std::string> described(const std::vector<FocusMove>& moves) {
  std::vector<std::string> out;
  for (const FocusMove& move : moves) out.push_back(platform::uitest::describeWithTeller(move));
  return out;
}

// The time what the rule holds rests stands still, until the end of the scope: a moment of the
// person's is one however long the machine takes over it.
struct HoldClockStopped {
  HoldClockStopped() { platform::FocusLanding::install().stopTheHoldClockForTesting(true); }
  ~HoldClockStopped() { platform::FocusLanding::install().stopTheHoldClockForTesting(false); }
  HoldClockStopped(const HoldClockStopped&) = delete;
  HoldClockStopped& operator=(const HoldClockStopped&) = delete;
};

// The home's chat card, entered from the home's bar by a click on its field, goes by what it shows
// (the person's family chat gone): the home's field has the keyboard back; the moves settle, then
// the home's bar gives way to the host's card a moment later. On a busy machine (`busy`) that
// moment lasts longer than the field is held for of the machine's time (the loop kept from
// running): the field is still not heard, only the host's card.
WayBack theHomesCardClosedThenTheHostsCard(const std::string& name, bool busy) {
  return {name,
          [busy](WayBackHeardTest& t) {
            chat_window_fixture::shared().chatFlow->show();
            t.clickIntoTheCardsField();
            if (::testing::Test::HasFatalFailure()) return;
            t.reader->clear();
            const HoldClockStopped clock;
            chat_window_fixture::shared().chat->startNewChat(false);
            ASSERT_TRUE(waitUntil([&] { return t.item("homeChatCard") == nullptr && t.homeBarHasKeyboard(); },
                                  std::chrono::seconds(10)))
                << "the focus is on " << t.focusPath();
            for (int turn = 0; turn < 4; ++turn) platform::uitest::nextMainTurns();
            if (busy) QTest::qSleep(static_cast<int>((platform::FocusLanding::kHold * 2).count()));
            ASSERT_NO_FATAL_FAILURE(t.showTheHostCard());
          },
          [](WayBackHeardTest& t) { return t.keyboardIn("composerActionCard"); }};
}

std::vector<WayBack> waysBack() {
  return {
      {"SettingsFromTheSidebarsRowClosedByItsWorkInANewChat",
       [](WayBackHeardTest& t) {
         t.toTheRowByTheArrows("sidebarDestination_settings");
         if (::testing::Test::HasFatalFailure()) return;
         t.press(Qt::Key_Return);
         t.waitForTheSheetOpenedWhole();
         if (::testing::Test::HasFatalFailure()) return;
         t.settle();
         t.reader->clear();
         // Its work opens a new chat (as the family ended does), and the root coordinator answers
         // with the main step.
         chat_window_fixture::shared().chatFlow->startNewChat(false, std::nullopt, false);
         flowcoordinator::RootState main;
         main.currentStep = RootStep::MAIN;
         rootStates().set(main);
         ASSERT_TRUE(waitUntil([&] { return !t.sheetIsUp(); }, std::chrono::seconds(5))) << "the page stayed";
       },
       [](WayBackHeardTest& t) { return t.homeBarHasKeyboard(); }},
      theHomesCardClosedThenTheHostsCard("TheHomesCardClosedByWhatItShowsTheBarSwappedForTheHostsCard", false),
      theHomesCardClosedThenTheHostsCard("TheHomesCardClosedByWhatItShowsTheBarSwappedForTheHostsCardOnABusyMachine",
                                         true),
  };
}

TEST_P(WayBackHeardTest, OnlyWhereTheKeyboardEndsIsHeardOnce) {
  const WayBack& way = GetParam();
  openWithTheKeyboardInTheHomeBar();
  if (HasFatalFailure()) return;
  settle();
  ScreenReader listening;
  reader = &listening;
  way.act(*this);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return way.ended(*this); })) << "the focus is on " << focusPath();
  // Long enough for anything held on the way to be told.
  settle();
  settle();
  const std::vector<FocusMove>& moves = listening.focusMoves();
  ASSERT_EQ(moves.size(), 1U) << ::testing::PrintToString(described(moves));
  EXPECT_EQ(qobject_cast<QQuickItem*>(moves.front().object.data()), focused())
      << ::testing::PrintToString(described(moves)) << "; the focus is on " << focusPath();
  EXPECT_TRUE(platform::uitest::landsOnANamedControl(moves.front())) << ::testing::PrintToString(described(moves));
  reader = nullptr;
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, WayBackHeardTest, ::testing::ValuesIn(waysBack()),
                         [](const ::testing::TestParamInfo<WayBack>& info) { return info.param.name; });

// The same ways back, as the keyboard itself moves (the window's active focus item, with no reader
// listening): where it ends is known as the sheet or the card goes (the family ended, or gone for
// the person, told to the family's host first), and the keyboard goes there straight, taken by
// no control on its way:
// - Settings opened from the sidebar's row, a new chat started while it is up and the sheet closed
//   by that work: the new chat's composer takes the keyboard, not the list the row lies in first;
// - the same, the family ended in it: "Set up" of the card in the composer's place takes it;
// - the home's chat card, entered from the home's bar, closed by what it shows (its family gone,
//   which the host knew first, or in the same turn): "Set up" of the home's bar made anew takes
//   it, not the bar's field nor the going card's own "Set up" first;
// - the host's card's "Connect" clicked, the card working until the host is ready: the input bar
//   back in its place takes the keyboard, not the sidebar's "New chat" first;
// - the application started again, the main view made before the home's feed shows (the notes
//   not shown yet as the composer is asked for): the home's field takes the keyboard once the
//   feed shows, and the keyboard does not rest on nothing.
class WayOnceTest : public WayBackHeardTest {};

std::vector<WayBack> waysOnce() {
  const auto settingsClosedByANewChat = [](WayBackHeardTest& t, bool familyEnded) {
    t.toTheRowByTheArrows("sidebarDestination_settings");
    if (::testing::Test::HasFatalFailure()) return;
    t.press(Qt::Key_Return);
    t.waitForTheSheetOpenedWhole();
    if (::testing::Test::HasFatalFailure()) return;
    t.settle();
    t.recordTheKeyboard();
    // The family ended in it: the host has no family, and the landing opens a new chat; then the
    // root coordinator answers with the main step.
    if (familyEnded) t.noFamilyAtTheHost();
    chat_window_fixture::shared().chatFlow->startNewChat(false, std::nullopt, false);
    flowcoordinator::RootState main;
    main.currentStep = RootStep::MAIN;
    rootStates().set(main);
    ASSERT_TRUE(waitUntil([&] { return !t.sheetIsUp(); }, std::chrono::seconds(5))) << "the page stayed";
  };
  // A new family chat shown in the card, entered by a click on its field; the family gone for the
  // person: the host knows it has none a moment before (its card shown in the card's composer), or
  // in the very turn the card goes (the family state the two follow); the card goes by what it
  // shows (a new chat in place of her family's).
  const auto cardClosedAsTheFamilyWent = [](WayBackHeardTest& t, bool hostKnewFirst) {
    chat_window_fixture::shared().chatFlow->startNewChat(true, std::nullopt, true);
    t.clickIntoTheCardsField();
    if (::testing::Test::HasFatalFailure()) return;
    t.recordTheKeyboard();
    t.noFamilyAtTheHost();
    // Knowing first, the card's own composer shows "Set up" in its input's place, the keyboard left
    // for the composer that follows the chat on its way out.
    if (hostKnewFirst) t.settle();
    chat_window_fixture::shared().chat->startNewChat(false);
    ASSERT_TRUE(waitUntil([&] { return t.item("homeChatCard") == nullptr; }, std::chrono::seconds(10)))
        << "the card stayed; the focus is on " << t.focusPath();
  };
  // A sheet over the main step whose way back is gone (sign-up's last page after an account was
  // deleted: what had the keyboard before the sheet went with the account it was made for), the
  // keyboard in it; the new account's family host not yet connected: the host's
  // card stands in the composer's place as the sheet goes. The card's first control takes the
  // keyboard, as the composer would.
  const auto sheetWithNoWayBackClosedOverTheHostsCard = [](WayBackHeardTest& t) {
    t.window()->contentItem()->forceActiveFocus(Qt::OtherFocusReason);
    chat_window_fixture::showTheSettingsSheet();
    t.waitForTheSheetOpenedWhole();
    if (::testing::Test::HasFatalFailure()) return;
    t.settle();
    t.showTheHostCard();
    if (::testing::Test::HasFatalFailure()) return;
    t.recordTheKeyboard();
    RootState main;
    main.currentStep = RootStep::MAIN;
    rootStates().set(main);
    ASSERT_TRUE(waitUntil([&] { return !t.sheetIsUp(); }, std::chrono::seconds(5))) << "the sheet stayed";
  };
  // The host's card in the composer's place, the composer asked for, and the keyboard left on the
  // page around it (as sign-up's sheet, closing with no way back while the main view is made
  // anew, leaves it on the view's page): the card's first control takes it.
  const auto keyboardLeftOnThePageAroundTheHostsCard = [](WayBackHeardTest& t) {
    t.showTheHostCard();
    if (::testing::Test::HasFatalFailure()) return;
    t.settle();
    chat_window_fixture::windowChat().setInputFocused(true);
    t.settle();
    QQuickItem* page = t.item("detailColumn");
    ASSERT_NE(page, nullptr);
    t.recordTheKeyboard();
    page->forceActiveFocus(Qt::OtherFocusReason);
  };
  // The host's card in the composer's place, its "Connect" clicked: the button shows its work while
  // the repair runs, then the host is ready and the input bar comes back in the card's place. The
  // field takes the keyboard, straight from the button.
  const auto hostsCardConnectedUntilTheHostIsReady = [](WayBackHeardTest& t) {
    t.showTheHostCard();
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return t.keyboardIn("composerActionCard"); })) << "the focus is on " << t.focusPath();
    t.settle();
    t.recordTheKeyboard();
    const int fixesBefore = t.services.hosts->fixCalls.value();
    platform::uitest::click(t.item("composerActionCardAction"));
    ASSERT_TRUE(waitUntil([&] { return t.services.hosts->fixCalls.value() == fixesBefore + 1; })) << "no repair run";
    t.services.hosts->published.update([](family::FamilyHostState state) {
      state.fixing = true;
      return state;
    });
    t.settle();
    const std::string familyId = "33333333-3333-4333-8333-333333333333";
    family::FamilyHostState ready = family::testing::withSnapshot(family::testing::readyFamily(familyId));
    ready.snapshot->connected = true;
    ready.snapshot->personalAccess =
        family::testing::personalGrant(family::testing::hostIdentity(familyId, 1), "approved");
    t.services.hosts->published.set(ready);
  };
  // The application started again: the loading view, then the main view made anew with the
  // notes not shown yet, the composer asked for as the main view shows; then the feed shows.
  const auto restartedTheFeedShownAfterTheMainView = [](WayBackHeardTest& t) {
    auto& notes = chat_window_fixture::shared();
    t.recordTheKeyboard();
    t.show(RootStep::LOADING);
    notes.presented.set(false);
    ASSERT_TRUE(waitUntil([&] {
      return !notes.notesFlow->isActive() && !chat_window_fixture::windowRoot().feedViewModel()->isShowingFeed();
    })) << "the notes stayed shown";
    chat_window_fixture::windowChat().setInputFocused(false);
    t.show(RootStep::MAIN);
    t.settle();
    notes.presented.set(true);
  };
  return {
      {"RestartedTheFeedShownAfterTheMainView",
       [restartedTheFeedShownAfterTheMainView](WayBackHeardTest& t) { restartedTheFeedShownAfterTheMainView(t); },
       [](WayBackHeardTest& t) { return t.homeBarHasKeyboard(); }},
      {"TheHostsCardsConnectClickedUntilTheHostIsReady",
       [hostsCardConnectedUntilTheHostIsReady](WayBackHeardTest& t) { hostsCardConnectedUntilTheHostIsReady(t); },
       [](WayBackHeardTest& t) { return t.homeBarHasKeyboard(); }},
      {"TheHomesCardClosedAsItsFamilyWentTheHostKnowingInTheSameTurn",
       [cardClosedAsTheFamilyWent](WayBackHeardTest& t) { cardClosedAsTheFamilyWent(t, false); },
       [](WayBackHeardTest& t) { return t.keyboardIn("composerActionCard"); }},
      {"SettingsFromTheSidebarsRowClosedByItsWorkInANewChat",
       [settingsClosedByANewChat](WayBackHeardTest& t) { settingsClosedByANewChat(t, false); },
       [](WayBackHeardTest& t) { return t.homeBarHasKeyboard(); }},
      {"SettingsFromTheSidebarsRowTheFamilyEndedInIt",
       [settingsClosedByANewChat](WayBackHeardTest& t) { settingsClosedByANewChat(t, true); },
       [](WayBackHeardTest& t) { return t.keyboardIn("composerActionCard"); }},
      {"ASheetWithNoWayBackClosedOverTheHostsCard",
       [sheetWithNoWayBackClosedOverTheHostsCard](WayBackHeardTest& t) { sheetWithNoWayBackClosedOverTheHostsCard(t); },
       [](WayBackHeardTest& t) { return t.keyboardIn("composerActionCard"); }},
      {"TheKeyboardLeftOnThePageAroundTheHostsCard",
       [keyboardLeftOnThePageAroundTheHostsCard](WayBackHeardTest& t) { keyboardLeftOnThePageAroundTheHostsCard(t); },
       [](WayBackHeardTest& t) { return t.keyboardIn("composerActionCard"); }},
      {"TheHomesCardClosedAsItsFamilyWentTheHostKnowingFirst",
       [cardClosedAsTheFamilyWent](WayBackHeardTest& t) { cardClosedAsTheFamilyWent(t, true); },
       [](WayBackHeardTest& t) { return t.keyboardIn("composerActionCard"); }},
  };
}

TEST_P(WayOnceTest, TheKeyboardGoesStraightToWhereItEnds) {
  const WayBack& way = GetParam();
  openWithTheKeyboardInTheHomeBar();
  if (HasFatalFailure()) return;
  settle();
  way.act(*this);
  if (HasFatalFailure()) {
    stopRecording();
    return;
  }
  const bool ended = waitUntil([&] { return way.ended(*this); });
  // Long enough for anything on its way to move the keyboard on.
  settle();
  settle();
  stopRecording();
  std::vector<std::string> all;
  std::vector<Taken> controls;
  for (const Taken& each : taken) {
    all.push_back(each.what);
    if (each.control) controls.push_back(each);
  }
  ASSERT_TRUE(ended) << "the focus is on " << focusPath() << "; taken by " << ::testing::PrintToString(all);
  ASSERT_EQ(controls.size(), 1U) << ::testing::PrintToString(all);
  EXPECT_EQ(controls.front().item.data(), focused()) << ::testing::PrintToString(all) << "; the focus is on " << focusPath();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, WayOnceTest, ::testing::ValuesIn(waysOnce()),
                         [](const ::testing::TestParamInfo<WayBack>& info) { return info.param.name; });

}  // namespace
}  // namespace vorla::app::way_back_heard_test
