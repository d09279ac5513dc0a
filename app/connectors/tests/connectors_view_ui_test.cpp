// The connectors screen on screen (offscreen) over its own view model, which finds the real
// shared view model on a scripted repository through the process container: the header and
// the refresh button, the stored search searched again, the refresh when the application is
// active again, the browser hand-off of a changed authorization address, closing, the
// catalogue rows and the detail's empty and loading states, the category sheet and the
// three alerts.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/connectors/connectors_view_model.hpp"
#include "app/connectors/tests/connectors_stand_in.hpp"
#include "app/designkit/flow_chrome.hpp"
#include "app/shell/mac_announcements.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/quick/removed_row_focus.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "testing/connectors/connectors_stand_in.hpp"

namespace vorla::app::connectors_view_ui_test {
namespace {

using connectors::ConnectorAction;
using connectors::ConnectorsError;
using connectors::ConnectorsState;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

class RecordingOpener final : public platform::IUrlOpener {
 public:
  bool answer = true;
  std::vector<std::string> opened;
  bool open(std::string_view url) override {
    opened.emplace_back(url);
    return answer;
  }
};

constexpr const char* kHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Connectors
Item {
  id: root
  width: 1000; height: 760
  Environment.theme: AppTheme.theme
  property int phase: Environment.Active
  Environment.scenePhase: root.phase
  property var calls: []
  // Return on a button the keyboard reached as the window's keys do.
  MacKeyboardFocusTracker { window: root.Window.window }
  ConnectorsView {
    objectName: "screen"
    onDismiss: () => root.calls = root.calls.concat(["onDismiss"]) // qmllint disable unqualified
  }
}
)";

model::dto::Connector connector(const std::string& id, const std::string& name) {
  model::dto::Connector c;
  c.id = id;
  c.name = name;
  c.description = name + " for the assistant";
  return c;
}

class ConnectorsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    stand.useInProcessContainer();
    ConnectorsViewModel::setUrlOpenerForProcess(opener);
  }
  void TearDown() override { ConnectorsViewModel::setUrlOpenerForProcess(nullptr); }

  void load() {
    ASSERT_TRUE(view.loadText(kHarness)) << view.errors().toStdString();
    screen = findItem(view.root(), "screen");
    viewModel = qobject_cast<ConnectorsViewModel*>(screen->property("viewModel").value<QObject*>());
    ASSERT_NE(viewModel, nullptr);
  }
  QQuickItem* item(const char* name) const { return findItem(view.window()->contentItem(), QString::fromLatin1(name)); }
  // The content of the popup named `name` while it shows, else null.
  QQuickItem* popup(const char* name) const {
    QObject* found = screen->findChild<QObject*>(QString::fromLatin1(name));
    if (!found || !found->property("visible").toBool()) return nullptr;
    return found->property("contentItem").value<QQuickItem*>();
  }
  // Signed in, the catalogue loaded: Agenda (a proactive connector, shown as a tile too), Mail and
  // Notes.
  void signedInWithAProactiveAgenda() {
    edit([](ConnectorsState& s) {
      s.signedIn = true;
      s.initialLoadComplete = true;
      auto agenda = connector("agenda", "Agenda");
      agenda.proactive = true;
      s.catalog.connectors = {agenda, connector("mail", "Mail"), connector("notes", "Notes")};
      s.catalogLoaded = true;
    });
  }
  void edit(const std::function<void(ConnectorsState&)>& change) {
    stand.repo->edit(change);
  }
  // Waits until the screen's state shows what the repository published last.
  bool settled() {
    return waitUntil([&] { return viewModel->uiState() == stand.repo->published.value(); });
  }
  // Loads a harness that makes the screen (in a sheet of the window's, say) and waits until it is
  // made.
  void loadTheScreen(const QByteArray& harness) {
    ASSERT_TRUE(view.loadText(harness)) << view.errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return item("screen") != nullptr; }));
    screen = item("screen");
    viewModel = qobject_cast<ConnectorsViewModel*>(screen->property("viewModel").value<QObject*>());
    ASSERT_NE(viewModel, nullptr);
  }
  // Whether the proactive tiles above the catalogue show laid out (their grid has its columns).
  bool proactiveTilesLaidOut() {
    return waitUntil([&] {
      QQuickItem* grid = findItem(item("catalogItem_proactive"), "proactiveTileGrid");
      return grid != nullptr && grid->property("columns").toInt() > 0;
    });
  }

  testing_support::ConnectorsStandIn stand;
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
  QmlView view;
  QQuickItem* screen = nullptr;
  ConnectorsViewModel* viewModel = nullptr;
};

TEST_F(ConnectorsViewTest, TheHeaderAndTheStoredSearchSearchedAgain) {
  edit([](ConnectorsState& s) {
    s.query = "cal";
    s.category = "c1";
  });
  load();
  QQuickItem* header = item("scaffoldHeader");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->property("title").toString(), "Connectors");
  EXPECT_EQ(header->property("closeTitle").toString(), "Close connectors");
  EXPECT_EQ(header->property("subtitle").toString(), "Powered by Composio");
  EXPECT_EQ(header->property("subtitleImage").toString(), "composio_logo");
  QQuickItem* refresh = item("macRefreshHeaderButton");
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->property("refresh").value<MacFlowRefresh>().help, "Check your connectors and accounts again");

  // The field shows the stored text, which is searched once more; the screen asked for a refresh.
  EXPECT_EQ(item("connectorsSearch")->property("text").toString(), "cal");
  EXPECT_EQ(stand.repo->calls.count("search cal|c1"), 1);
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("refreshCatalog") == 1; }));

  // Each later edit searches; the refresh button runs the awaited refresh.
  screen->setProperty("query", "mail");
  EXPECT_EQ(stand.repo->calls.count("search mail|c1"), 1);
  QMetaObject::invokeMethod(refresh, "clicked");
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("refreshCatalog") == 2; }));
}

TEST_F(ConnectorsViewTest, TheApplicationActiveAgainRefreshes) {
  edit([](ConnectorsState& s) {
    s.initialLoadComplete = true;
    s.catalogLoaded = true;
  });
  load();
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("refresh") == 1; }));
  view.root()->setProperty("phase", static_cast<int>(platform::ScenePhase::Inactive));
  view.root()->setProperty("phase", static_cast<int>(platform::ScenePhase::Background));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(stand.repo->calls.count("refresh"), 1);
  view.root()->setProperty("phase", static_cast<int>(platform::ScenePhase::Active));
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("refresh") == 2; }));
}

TEST_F(ConnectorsViewTest, OnlyAChangedAuthorizationAddressOpensAndClosingCancelsIt) {
  edit([](ConnectorsState& s) { s.authorization = model::dto::ConnectionAuthorization{"c1", "https://x.io/1"}; });
  load();
  ASSERT_TRUE(settled());
  EXPECT_TRUE(opener->opened.empty());

  edit([](ConnectorsState& s) { s.authorization = model::dto::ConnectionAuthorization{"c1", "https://x.io/2"}; });
  ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 1; }));
  EXPECT_EQ(opener->opened[0], "https://x.io/2");
  edit([](ConnectorsState& s) { s.busy = true; });
  ASSERT_TRUE(settled());
  EXPECT_EQ(opener->opened.size(), 1u);
  EXPECT_FALSE(screen->property("browserFailed").toBool());

  // Refused by the checks or by the browser: the alert, and its OK clears it.
  for (const char* address : {"http://x.io/3", "https://x.io/4"}) {
    opener->answer = false;
    edit([&](ConnectorsState& s) { s.authorization = model::dto::ConnectionAuthorization{"c1", address}; });
    ASSERT_TRUE(waitUntil([&] { return popup("browserFailedAlert") != nullptr; })) << address;
    QQuickItem* alert = popup("browserFailedAlert");
    EXPECT_EQ(findItem(alert, "errorAlertTitle")->property("text").toString(), "Couldn’t open the browser");
    EXPECT_EQ(findItem(alert, "errorAlertMessage")->property("text").toString(),
              "Try opening authorization again, or cancel and reconnect.");
    QMetaObject::invokeMethod(findItem(alert, "errorAlertOK"), "action");
    ASSERT_TRUE(waitUntil([&] { return popup("browserFailedAlert") == nullptr; }));
    EXPECT_FALSE(screen->property("browserFailed").toBool());
  }
  EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://x.io/2", "https://x.io/4"}));

  // Closing: the flow is dismissed (cancelling the authorization), then the holder's action.
  click(findItem(item("scaffoldHeader"), "modalHeaderBack"));
  const auto calls = stand.repo->calls.calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"cancelAuthorization", "clearDetail", "dismissed"}));
  EXPECT_EQ(view.root()->property("calls").toStringList(), QStringList{"onDismiss"});
}

TEST_F(ConnectorsViewTest, CatalogueRowsOpenTheirConnectorAndTheDetailShowsItsState) {
  edit([](ConnectorsState& s) {
    s.catalog.connectors = {connector("mail", "Mail"), connector("calendar", "Calendar")};
    s.catalogLoaded = true;
  });
  load();
  QQuickItem* mail = item("connectorRow_discover:mail");
  ASSERT_NE(mail, nullptr);
  ASSERT_NE(item("connectorRow_discover:calendar"), nullptr);
  EXPECT_EQ(findItem(mail, "catalogRowTitle")->property("text").toString(), "Mail");
  EXPECT_EQ(findItem(mail, "catalogRowSubtitle")->property("text").toString(), "Mail for the assistant");
  EXPECT_TRUE(item("connectorsEmptyDetail")->isVisible());
  EXPECT_EQ(findItem(item("connectorsEmptyDetail"), "emptyDetailTitle")->property("text").toString(),
            "Choose a connector");

  edit([](ConnectorsState& s) { s.detailLoading = true; });
  click(mail);
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("loadDetail mail") == 1; }));
  ASSERT_TRUE(waitUntil([&] { return mail->property("isSelected").toBool(); }));
  EXPECT_FALSE(item("connectorRow_discover:calendar")->property("isSelected").toBool());
  // The detail pane follows the selection from the view model's own state, which may come a
  // turn after the row's.
  EXPECT_TRUE(waitUntil([&] { return item("connectorsDetailLoading")->isVisible(); }));
  EXPECT_FALSE(item("connectorsEmptyDetail")->isVisible());
}

TEST_F(ConnectorsViewTest, TheCategorySheetPicksACategoryAndCloses) {
  edit([](ConnectorsState& s) {
    s.query = "";
    s.catalog.categories = {{"c1", "calendar"}, {"c2", "mail"}};
  });
  load();
  screen->setProperty("categoriesPresented", true);
  ASSERT_TRUE(waitUntil([&] { return popup("connectorsCategorySheet") != nullptr; }));
  QQuickItem* row = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (row = findItem(popup("connectorsCategorySheet"), "categoryRow_c2")) != nullptr; }));
  // No category in force: "All categories" carries the check.
  EXPECT_TRUE(findItem(findItem(popup("connectorsCategorySheet"), "categoryRow_"), "categoryRowCheck")->isVisible());
  click(row);
  EXPECT_EQ(stand.repo->calls.count("search |c2"), 1);
  EXPECT_FALSE(screen->property("categoriesPresented").toBool());
  ASSERT_TRUE(waitUntil([&] { return popup("connectorsCategorySheet") == nullptr; }));
}

// Opened from the keys, the category sheet takes the keyboard: a reader hears a control of it in a
// dialog named "Categories" (no key acts on the column beneath); closed by Escape, the keyboard
// and the reader are back on the filter button.
TEST_F(ConnectorsViewTest, TheCategorySheetOpenedFromTheKeysTakesTheKeyboardAndGivesItBack) {
  platform::PopupPointerRule::install();
  edit([](ConnectorsState& s) {
    s.query = "";
    s.catalog.categories = {{"c1", "calendar"}, {"c2", "mail"}};
  });
  load();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  // The filter's own button (the control that takes the keyboard).
  QQuickItem* filter = nullptr;
  for (QQuickItem* each : item("connectorsCategoryFilter")->childItems()) {
    if (each->inherits("QQuickAbstractButton")) filter = each;
  }
  ASSERT_NE(filter, nullptr);
  filter->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(view.window(), Qt::Key_Shift);  // the keys are the window's last input
  platform::uitest::ScreenReader reader;
  QTest::keyClick(view.window(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return popup("connectorsCategorySheet") != nullptr; })) << "Space opened nothing";
  QQuickItem* sheet = popup("connectorsCategorySheet");
  const auto inSheet = [&](const QObject* object) {
    for (auto* at = qobject_cast<const QQuickItem*>(object); at != nullptr; at = at->parentItem()) {
      if (at == sheet->parentItem()) return true;
    }
    return false;
  };
  const auto focusName = [&] {
    QQuickItem* at = view.window()->activeFocusItem();
    return at == nullptr ? std::string("nothing") : std::string(at->metaObject()->className()) + " " + at->objectName().toStdString();
  };
  EXPECT_TRUE(waitUntil([&] { return inSheet(view.window()->activeFocusItem()); })) << "the keyboard stayed on " << focusName();
  ASSERT_TRUE(waitUntil([&] {
    return !reader.focusMoves().empty() && inSheet(reader.focusMoves().back().object.data()) &&
           !reader.focusMoves().back().dialogs.empty() && reader.focusMoves().back().dialogs.front().name == "Categories";
  })) << "heard " << (reader.focusMoves().empty() ? "nothing" : platform::uitest::describe(reader.focusMoves().back()));
  EXPECT_TRUE(platform::uitest::landsOnANamedControl(reader.focusMoves().back()))
      << platform::uitest::describe(reader.focusMoves().back());
  for (const platform::uitest::FocusMove& move : reader.focusMoves())
    EXPECT_TRUE(inSheet(move.object.data())) << "heard outside the sheet: " << platform::uitest::describe(move);

  reader.clear();
  QTest::keyClick(view.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return popup("connectorsCategorySheet") == nullptr; })) << "Escape left the sheet open";
  EXPECT_TRUE(waitUntil([&] { return filter->hasActiveFocus(); }))
      << "the keyboard is on " << focusName();
  EXPECT_TRUE(waitUntil([&] { return !reader.focusMoves().empty() && reader.focusMoves().back().object == filter; }))
      << "the reader did not hear the keyboard come back";
}

// A connector opened from the keys (Space or Return on its proactive tile or its row), or by a
// click on its row (the keyboard in the search field), gives its details the keyboard once they
// show: a reader hears their first control, and nothing of the catalogue on the way (the clicked
// row took the keyboard on the press, heard before the details' control); Escape there gives it
// back to the tile or row it came from (made anew since, as the selection moved). Opened again
// from there, its details already shown, they take the keyboard again, heard once (Return left it
// on the tile, which a reader heard again).
struct OpenedFromTheKeys {
  const char* name;
  const char* holder;  // the tile's or row's item
  const char* id;
  Qt::Key key;  // Qt::Key_unknown: a click on the row
};

class ConnectorOpenedFromTheKeysTest : public ConnectorsViewTest, public ::testing::WithParamInterface<OpenedFromTheKeys> {};

TEST_P(ConnectorOpenedFromTheKeysTest, ItsDetailsTakeTheKeyboardAndEscapeGivesItBack) {
  const OpenedFromTheKeys& row = GetParam();
  signedInWithAProactiveAgenda();
  load();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  platform::FocusChain::install(view.window());
  const auto stopOf = [&]() -> QQuickItem* {
    QQuickItem* holder = item(row.holder);
    if (holder == nullptr) return nullptr;
    for (QQuickItem* stop : platform::FocusChain::stops(view.window())) {
      for (QQuickItem* at = stop; at != nullptr; at = at->parentItem())
        if (at == holder) return stop;
    }
    return nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return stopOf() != nullptr; })) << "no " << row.holder;
  ASSERT_TRUE(settled());
  const bool clicks = row.key == Qt::Key_unknown;
  if (clicks) {
    findItem(item("connectorsSearch"), "searchInput")->forceActiveFocus(Qt::TabFocusReason);
  } else {
    stopOf()->forceActiveFocus(Qt::TabFocusReason);
  }
  const auto press = [&] {
    if (clicks) {
      click(findItem(item(row.holder), "catalogRowButton"));
    } else {
      QTest::keyClick(view.window(), row.key);
    }
  };
  const auto within = [](const QObject* object, const QQuickItem* holder) {
    for (auto* at = qobject_cast<const QQuickItem*>(object); at != nullptr; at = at->parentItem())
      if (at == holder) return true;
    return false;
  };
  const auto focusName = [&] {
    QQuickItem* at = view.window()->activeFocusItem();
    return at == nullptr ? std::string("nothing") : std::string(at->metaObject()->className()) + " " + at->objectName().toStdString();
  };
  platform::uitest::ScreenReader reader;
  press();
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count(std::string("loadDetail ") + row.id) == 1; }));
  edit([&](ConnectorsState& s) { s.detail = connector(row.id, row.id); });
  QQuickItem* card = item("connectorsDetailCard");
  ASSERT_TRUE(waitUntil([&] { return card->isVisible(); }));
  EXPECT_TRUE(waitUntil([&] { return within(view.window()->activeFocusItem(), card); }))
      << "the keyboard is on " << focusName();
  ASSERT_TRUE(waitUntil([&] { return !reader.focusMoves().empty() && within(reader.focusMoves().back().object.data(), card); }))
      << "heard " << (reader.focusMoves().empty() ? "nothing" : platform::uitest::describe(reader.focusMoves().back()));
  EXPECT_TRUE(platform::uitest::landsOnANamedControl(reader.focusMoves().back()))
      << platform::uitest::describe(reader.focusMoves().back());
  EXPECT_EQ(reader.focusMoves().size(), 1U) << "heard on the way: " << platform::uitest::describe(reader.focusMoves().front());

  reader.clear();
  QTest::keyClick(view.window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return stopOf() != nullptr && stopOf()->hasActiveFocus(); }))
      << "the keyboard is on " << focusName();
  EXPECT_TRUE(waitUntil([&] { return !reader.focusMoves().empty() && reader.focusMoves().back().object == stopOf(); }))
      << "the reader did not hear the keyboard come back";
  // Escape went back to the tile, not to closing the screen.
  EXPECT_EQ(view.root()->property("calls").toStringList(), QStringList{});

  // Again, the details still showing.
  ASSERT_TRUE(waitUntil([&] { return !reader.focusMoves().empty() && reader.focusMoves().back().object == stopOf(); }));
  platform::uitest::nextMainTurns();
  reader.clear();
  press();
  EXPECT_TRUE(waitUntil([&] { return within(view.window()->activeFocusItem(), card); }))
      << "opened again, the keyboard is on " << focusName();
  ASSERT_TRUE(waitUntil([&] { return !reader.focusMoves().empty() && within(reader.focusMoves().back().object.data(), card); }))
      << "opened again, heard " << (reader.focusMoves().empty() ? "nothing" : platform::uitest::describe(reader.focusMoves().back()));
  for (int turn = 0; turn < 10; ++turn) platform::uitest::nextMainTurns();
  EXPECT_EQ(reader.focusMoves().size(), 1U) << "opened again, heard first: " << platform::uitest::describe(reader.focusMoves().front());
  EXPECT_TRUE(within(view.window()->activeFocusItem(), card)) << "the keyboard went on to " << focusName();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ConnectorOpenedFromTheKeysTest,
    ::testing::Values(OpenedFromTheKeys{"SpaceOnItsTile", "proactiveTile_agenda", "agenda", Qt::Key_Space},
                      OpenedFromTheKeys{"SpaceOnItsRow", "connectorRow_discover:mail", "mail", Qt::Key_Space},
                      OpenedFromTheKeys{"ReturnOnItsTile", "proactiveTile_agenda", "agenda", Qt::Key_Return},
                      OpenedFromTheKeys{"ReturnOnItsRow", "connectorRow_discover:mail", "mail", Qt::Key_Return},
                      OpenedFromTheKeys{"ClickOnItsRow", "connectorRow_discover:mail", "mail", Qt::Key_unknown}),
    [](const ::testing::TestParamInfo<OpenedFromTheKeys>& info) { return std::string(info.param.name); });

// The screen in a sheet, as the window shows it: a modal popup over the window's content.
constexpr const char* kSheetHarness = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Connectors
Item {
  id: root
  width: 1000; height: 760
  Environment.theme: AppTheme.theme
  property int phase: Environment.Active
  Environment.scenePhase: root.phase
  MacKeyboardFocusTracker { window: root.Window.window }
  Popup {
    objectName: "sheet"
    parent: Overlay.overlay
    modal: true
    focus: true
    visible: true
    width: 960; height: 720
    padding: 0
    closePolicy: Popup.NoAutoClose
    contentItem: ConnectorsView { objectName: "screen" }
  }
}
)";

// Connect and "Cancel connection" pressed from the keys in details opened from the keys, in the
// screen's sheet: the keyboard stays in the details, on the control that takes the pressed one's
// place once the connection's state has moved on ("Cancel connection" for Connect, Connect for "Cancel
// connection"), heard there last, never given back to (nor heard on) the tile or row the details
// came from. While the work goes on (slow: past the platform's hold), the keyboard stays on the
// pressed control, and a reader hears nothing but where it ends: never the sheet's first control
// ("Close connectors") in passing. The catalogue keeps its scroll, and the rows in view their
// places, across the connection (scrolled: down to Discover, the connector's row in view, its
// "Waiting for authorization" rows coming above the view and going again).
struct ActionFromTheKeys {
  const char* name;
  const char* holder;  // the tile's or row's item
  const char* id;
  bool slowWork;
  bool scrolled;
};

class ConnectorActionFromTheKeysTest : public ConnectorsViewTest, public ::testing::WithParamInterface<ActionFromTheKeys> {};

TEST_P(ConnectorActionFromTheKeysTest, TheKeyboardStaysOnTheControlInThePressedOnesPlace) {
  const ActionFromTheKeys& row = GetParam();
  signedInWithAProactiveAgenda();
  // More of Discover than the column shows at once, Notes amid it; scrolled, three more tiles above.
  edit([&](ConnectorsState& s) {
    auto notes = s.catalog.connectors.back();
    s.catalog.connectors.pop_back();
    if (row.scrolled) {
      for (const char* id : {"calendar", "inbox", "tasks"}) {
        auto tile = connector(id, id);
        tile.proactive = true;
        s.catalog.connectors.push_back(tile);
      }
      // And connected ones above Discover, one a row taller than the others.
      for (int i = 1; i <= 8; ++i) {
        const std::string id = "mine" + std::to_string(i);
        s.connectors.push_back(connector(id, "Mine " + std::to_string(i)));
        s.accounts.push_back({.id = "acc-" + id, .connectorId = id, .label = id, .status = i == 1 ? "expired" : "active"});
      }
    }
    for (int i = 1; i <= 24; ++i) {
      s.catalog.connectors.push_back(connector("more" + std::to_string(i), "More " + std::to_string(i)));
      // Rows of two heights, as descriptions of one line or two make them.
      if (i % 2 == 1) s.catalog.connectors.back().description = "A connector whose description takes more than one line in the column";
      if (i == 4) s.catalog.connectors.push_back(notes);
    }
  });
  // The window's keyboard rules, as the application has them.
  platform::PopupPointerRule::install();
  ASSERT_NO_FATAL_FAILURE(loadTheScreen(QByteArray(kSheetHarness)));
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  platform::FocusChain::install(view.window());
  const auto within = [](const QObject* object, const QQuickItem* holder) {
    for (auto* at = qobject_cast<const QQuickItem*>(object); at != nullptr; at = at->parentItem())
      if (at == holder) return true;
    return false;
  };
  const auto stopIn = [&](QQuickItem* holder) -> QQuickItem* {
    if (holder == nullptr) return nullptr;
    for (QQuickItem* stop : platform::FocusChain::stops(view.window()))
      if (within(stop, holder)) return stop;
    return nullptr;
  };
  const auto focusName = [&] {
    QQuickItem* at = view.window()->activeFocusItem();
    std::string name = at == nullptr ? std::string("nothing") : std::string(at->metaObject()->className()) + " " + at->objectName().toStdString();
    for (QQuickItem* up = at; up != nullptr; up = up->parentItem())
      if (!up->objectName().isEmpty() && up != at) name += " in " + up->objectName().toStdString();
    return name;
  };
  QQuickItem* list = item("connectorsCatalogList");
  ASSERT_NE(list, nullptr);
  const auto contentY = [&] { return list->property("contentY").toReal(); };
  ASSERT_TRUE(settled());
  if (row.scrolled) {
    // Down to Discover's first rows, its header just out of view above, the connector's row a few
    // rows down.
    const auto& rows = viewModel->catalogColumn().records();
    int at = 0;
    while (at < static_cast<int>(rows.size()) && rows[at].key != "discover:more2") ++at;
    ASSERT_LT(at, static_cast<int>(rows.size())) << "no row of Discover";
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, at), Q_ARG(int, 0 /* Beginning */));
    ASSERT_TRUE(waitUntil([&] { return contentY() > list->property("originY").toReal() + 100; })) << "the catalogue does not scroll";
  }
  ASSERT_TRUE(waitUntil([&] { return stopIn(item(row.holder)) != nullptr; })) << "no " << row.holder;
  stopIn(item(row.holder))->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(view.window(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count(std::string("loadDetail ") + row.id) == 1; }));
  edit([&](ConnectorsState& s) { s.detail = connector(row.id, row.id); });
  QQuickItem* card = item("connectorsDetailCard");
  QQuickItem* catalogue = item("connectorsCatalogList");
  ASSERT_TRUE(waitUntil([&] { return within(view.window()->activeFocusItem(), card); })) << "the keyboard is on " << focusName();
  // Tab on to Connect, as a person does.
  QQuickItem* connect = findItem(card, "connectButton");
  for (int tab = 0; tab < 12 && !within(view.window()->activeFocusItem(), connect); ++tab) {
    QTest::keyClick(view.window(), Qt::Key_Tab);
    platform::uitest::nextMainTurns();
  }
  ASSERT_TRUE(within(view.window()->activeFocusItem(), connect)) << "Tab never reached Connect: " << focusName();
  for (int turn = 0; turn < 5; ++turn) platform::uitest::nextMainTurns();
  const qreal scrolledTo = contentY();
  // Where a row that stays in view stands in it.
  const auto placeInView = [&] {
    QQuickItem* staying = item("catalogItem_discover:more2");
    return staying != nullptr ? staying->mapToItem(list, QPointF()).y() : -1.0;
  };
  const qreal placed = placeInView();
  // The work takes its time: past the hold, the keyboard still on the control pressed.
  const auto working = [&](QQuickItem* pressed) {
    if (!row.slowWork) return;
    waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
    EXPECT_TRUE(within(view.window()->activeFocusItem(), pressed)) << "while at work, the keyboard is on " << focusName();
  };

  // Connect: at work, then its authorization waiting, then done working.
  platform::uitest::ScreenReader reader;
  QTest::keyClick(view.window(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count(std::string("connect ") + row.id) == 1; }));
  edit([&](ConnectorsState& s) {
    s.busy = true;
    s.connectingConnectorId = row.id;
  });
  ASSERT_TRUE(settled());
  working(connect);
  edit([&](ConnectorsState& s) {
    s.authorization = model::dto::ConnectionAuthorization{"c1", "https://connect.example.test/1"};
    s.authorizationConnectorId = row.id;
  });
  ASSERT_TRUE(settled());
  edit([](ConnectorsState& s) {
    s.busy = false;
    s.connectingConnectorId.reset();
  });
  QQuickItem* cancel = findItem(card, "cancelConnectionButton");
  EXPECT_TRUE(waitUntil([&] { return within(view.window()->activeFocusItem(), cancel); })) << "the keyboard is on " << focusName();
  // Past the time the keyboard's fall is followed: it stays.
  waitUntil([] { return false; }, std::chrono::milliseconds(platform::RemovedRowFocus::kFallLimitMs + 300));
  EXPECT_TRUE(within(view.window()->activeFocusItem(), cancel)) << "the keyboard went on to " << focusName();
  ASSERT_FALSE(reader.focusMoves().empty());
  EXPECT_TRUE(within(reader.focusMoves().back().object.data(), cancel)) << "heard last " << platform::uitest::describe(reader.focusMoves().back());
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
    EXPECT_FALSE(within(move.object.data(), catalogue)) << "heard in the catalogue: " << platform::uitest::describe(move);
    EXPECT_TRUE(within(move.object.data(), cancel)) << "heard in passing: " << platform::uitest::describe(move);
  }
  EXPECT_EQ(contentY(), scrolledTo) << "the catalogue scrolled";
  if (row.scrolled) {
    EXPECT_EQ(placeInView(), placed) << "the rows in view moved";
  }

  // "Cancel connection": Connect again in its place (and back on it once the removal of the
  // abandoned connection, which disables it for a moment, is done). The removal at work comes a
  // moment after the authorization goes, or (slow, as a window shows it) with it.
  reader.clear();
  QTest::keyClick(view.window(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("cancelAuthorization") == 1; }));
  edit([&](ConnectorsState& s) {
    s.authorization.reset();
    s.authorizationConnectorId.reset();
    if (row.slowWork) {
      s.busy = true;
      s.disconnectingAccountId = "c1";
    }
  });
  ASSERT_TRUE(settled());
  // The abandoned connection removed at the service meanwhile: Connect at work for a moment.
  edit([](ConnectorsState& s) {
    s.busy = true;
    s.disconnectingAccountId = "c1";
  });
  ASSERT_TRUE(settled());
  working(connect);
  edit([](ConnectorsState& s) {
    s.busy = false;
    s.disconnectingAccountId.reset();
  });
  EXPECT_TRUE(waitUntil([&] { return within(view.window()->activeFocusItem(), connect); })) << "the keyboard is on " << focusName();
  waitUntil([] { return false; }, std::chrono::milliseconds(platform::RemovedRowFocus::kFallLimitMs + 300));
  EXPECT_TRUE(within(view.window()->activeFocusItem(), connect)) << "the keyboard went on to " << focusName();
  ASSERT_FALSE(reader.focusMoves().empty());
  EXPECT_TRUE(within(reader.focusMoves().back().object.data(), connect)) << "heard last " << platform::uitest::describe(reader.focusMoves().back());
  // Heard there alone: not also the sheet's first control, where the keyboard waited for Connect.
  std::string heard;
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) heard += platform::uitest::describe(move) + "; ";
  EXPECT_EQ(reader.focusMoves().size(), 1U) << "heard " << heard;
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
    EXPECT_FALSE(within(move.object.data(), catalogue)) << "heard in the catalogue: " << platform::uitest::describe(move);
    EXPECT_TRUE(within(move.object.data(), connect)) << "heard in passing: " << platform::uitest::describe(move);
  }
  EXPECT_EQ(contentY(), scrolledTo) << "the catalogue scrolled";
  if (row.scrolled) {
    EXPECT_EQ(placeInView(), placed) << "the rows in view moved";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ConnectorActionFromTheKeysTest,
    ::testing::Values(ActionFromTheKeys{"FromItsTile", "proactiveTile_agenda", "agenda", false, false},
                      ActionFromTheKeys{"FromItsRow", "connectorRow_discover:mail", "mail", false, false},
                      ActionFromTheKeys{"FromItsTileWorkingSlowly", "proactiveTile_agenda", "agenda", true, false},
                      ActionFromTheKeys{"FromItsRowWorkingSlowly", "connectorRow_discover:mail", "mail", true, false},
                      ActionFromTheKeys{"FromItsRowScrolledDown", "connectorRow_discover:notes", "notes", false, true},
                      ActionFromTheKeys{"FromItsRowScrolledDownWorkingSlowly", "connectorRow_discover:notes", "notes", true, true}),
    [](const ::testing::TestParamInfo<ActionFromTheKeys>& info) { return std::string(info.param.name); });

// The catalogue as the application's window shows it: a sheet of 900 by 680.
constexpr const char* kWindowSheetHarness = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Connectors
Item {
  id: root
  width: 1180; height: 800
  Environment.theme: AppTheme.theme
  property int phase: Environment.Active
  Environment.scenePhase: root.phase
  Popup {
    parent: Overlay.overlay
    modal: true
    visible: true
    width: 900; height: 680
    padding: 0
    closePolicy: Popup.NoAutoClose
    contentItem: ConnectorsView { objectName: "screen" }
  }
}
)";

// Scrolled down past the proactive box and back up, the box is made again above the rows in view
// (the tools above it): from the moment it is made, its row stands at the height it had when shown
// before, and keeps it while the box lays its tiles out. (It was made short and grew once laid
// out, moving the rows in view; in the window, with a connection's rows come and gone above, the
// list then dropped it and made it again without end, eating memory.)
TEST_F(ConnectorsViewTest, TheProactiveBoxMadeAgainAboveTheRowsInViewKeepsItsHeightFromTheStart) {
  edit([](ConnectorsState& s) {
    s.signedIn = true;
    s.initialLoadComplete = true;
    s.catalogLoaded = true;
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"mail", "Mail"}, {"calendar", "Calendar"}, {"gmail", "Inbox"}, {"googlecalendar", "Agenda"}}) {
      auto tile = connector(id, name);
      tile.proactive = true;
      s.catalog.connectors.push_back(tile);
    }
    for (const char* name : {"Notes", "Weather", "Customer Records", "Fax Line", "Files", "Documents", "Spreadsheets",
                             "Tasks", "Chat Rooms", "Contacts", "Code Host", "Issue Tracker", "Build Server",
                             "Design Board", "Photos", "Music", "Podcasts", "Maps", "Trips", "Banking", "Invoices",
                             "Recipes"}) {
      std::string id = name;
      for (char& c : id) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto c = connector(id, name);
      c.description = "A local stand-in connector (" + id + ").";
      s.catalog.connectors.push_back(c);
    }
  });
  // The tools above the box, from the settings as in the application. (Set on the screen's view
  // model instead, they were taken away again when its observation of the shared ones, still
  // none, came after.)
  stand.settings->snapshot.set(model::VorlaSettings{});
  ASSERT_NO_FATAL_FAILURE(loadTheScreen(QByteArray(kWindowSheetHarness)));
  ASSERT_TRUE(settled());
  QQuickItem* list = item("connectorsCatalogList");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitUntil([&] { return item("catalogItem_proactive") != nullptr && item("catalogItem_tool:location") != nullptr; }));
  // Shown: its height once a frame has shown it laid out.
  ASSERT_TRUE(proactiveTilesLaidOut());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
  for (int turn = 0; turn < 5; ++turn) platform::uitest::nextMainTurns();
  const qreal shown = item("catalogItem_proactive")->height();
  const auto contentY = [&] { return list->property("contentY").toReal(); };
  const auto originY = [&] { return list->property("originY").toReal(); };
  const auto scrollTo = [&](qreal to) {
    const qreal step = to > contentY() ? 60 : -60;
    while ((step > 0 && contentY() < to) || (step < 0 && contentY() > to && contentY() > originY())) {
      list->setProperty("contentY", step > 0 ? std::min(to, contentY() + step) : std::max({to, originY(), contentY() + step}));
      platform::uitest::nextMainTurns();
    }
  };
  scrollTo(originY() + 1500);
  ASSERT_TRUE(waitUntil([&] { return item("catalogItem_proactive") == nullptr; })) << "the box is still made at " << contentY();
  // Every height the box's row stands at once made again.
  std::vector<qreal> heights;
  QQuickItem* made = nullptr;
  const QObject watching;
  QObject::connect(list->property("contentItem").value<QQuickItem*>(), &QQuickItem::childrenChanged, &watching, [&] {
    QQuickItem* row = item("catalogItem_proactive");
    if (row == nullptr || row == made) return;
    made = row;
    if (row->height() > 0) heights.push_back(row->height());
    QObject::connect(row, &QQuickItem::heightChanged, &watching, [&heights, row] { heights.push_back(row->height()); });
  });
  scrollTo(-100000);
  ASSERT_NE(made, nullptr) << "the box was not made again";
  std::string seen;
  for (qreal height : heights) seen += std::to_string(static_cast<int>(height)) + " ";
  for (qreal height : heights) EXPECT_EQ(height, shown) << "heights the row stood at: " << seen;
  ASSERT_NE(item("catalogItem_proactive"), nullptr) << "scrolled up to " << contentY();
  EXPECT_EQ(item("catalogItem_proactive")->height(), shown);
}

// The catalogue as the application's window (1600 by 1000) shows it, in a sheet of the given
// size, the sheet's text at the given scale.
constexpr const char* kSizedSheetHarness = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Connectors
Item {
  id: root
  width: 1600; height: 1000
  Environment.theme: AppTheme.theme
  property int phase: Environment.Active
  Environment.scenePhase: root.phase
  Popup {
    parent: Overlay.overlay
    modal: true
    visible: true
    width: %1; height: %2
    padding: 0
    closePolicy: Popup.NoAutoClose
    contentItem: ConnectorsView { objectName: "screen" }
  }
}
)";

struct CatalogueSheet {
  const char* name;
  int width;
  int height;
  double textScale;
};
void PrintTo(const CatalogueSheet& sheet, std::ostream* out) { *out << sheet.name; }

class CatalogueRowsMadeAsTheWheelScrollsTest : public ConnectorsViewTest,
                                               public ::testing::WithParamInterface<CatalogueSheet> {
 protected:
  // One turn of the wheel (a notch: 120; up when positive) over the middle of `over`, a tenth
  // of a second after the last, as a person turns it (the list's speed comes from the events'
  // times): the list moves on its next frame, unless it stands at that end already.
  void wheel(QQuickItem* over, int angle) {
    const QPointF at = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
    QWheelEvent event(at, view.window()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    event.setTimestamp(turnedAt += 100);
    const qreal before = over->property("contentY").toReal();
    QGuiApplication::sendEvent(view.window(), &event);
    EXPECT_TRUE(waitUntil([&] {
      return over->property("contentY").toReal() != before || over->property(angle > 0 ? "atYBeginning" : "atYEnd").toBool();
    })) << "the wheel did not move the list";
  }
  ulong turnedAt = 0;
};

// The stand-ins' whole catalogue, the tools above it, scrolled by the wheel to its very end and
// back to its top: every row the list makes on the way stands, from the moment it is made, at the
// height it keeps. (The connectors' rows were made at their logo's height and grew once their
// name and description were laid out; made above the rows in view as the list scrolled back up
// from its end, each grew under them, and the list dropped it and made it again without end: the
// window hung, eating memory.) A turn of the wheel that makes more rows than the catalogue holds
// fails, and the list's later rows are made empty so that the endless making stops.
TEST_P(CatalogueRowsMadeAsTheWheelScrollsTest, EachRowStandsAtItsHeightFromTheMomentItIsMade) {
  MacTextSize::shared().setScale(GetParam().textScale);
  edit([](ConnectorsState& s) {
    s.signedIn = true;
    s.initialLoadComplete = true;
    s.catalogLoaded = true;
    s.catalog.connectors = localservices::ConnectorsStandIn::sampleCatalogue();
  });
  // The tools, from the settings as in the application.
  stand.settings->snapshot.set(model::VorlaSettings{});
  ASSERT_NO_FATAL_FAILURE(loadTheScreen(QString::fromLatin1(kSizedSheetHarness).arg(GetParam().width).arg(GetParam().height).toUtf8()));
  ASSERT_TRUE(settled());
  QQuickItem* list = item("connectorsCatalogList");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitUntil([&] { return item("catalogItem_tool:location") != nullptr; }))
      << "no tools; rows: " << list->property("count").toInt();
  ASSERT_TRUE(proactiveTilesLaidOut());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
  for (int turn = 0; turn < 5; ++turn) platform::uitest::nextMainTurns();
  const int catalogue = list->property("count").toInt();

  // Each row made from here on, with every height it stands at once it has one (its name comes
  // with it).
  struct Made {
    std::string key;
    std::vector<qreal> heights;
  };
  std::vector<Made> made;
  std::set<QQuickItem*> watched;
  int madeThisTurn = 0;
  int mostInATurn = 0;
  const QObject watching;
  QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
  for (QQuickItem* shown : content->childItems()) watched.insert(shown);
  QObject::connect(content, &QQuickItem::childrenChanged, &watching, [&] {
    for (QQuickItem* row : content->childItems()) {
      if (watched.contains(row)) continue;
      watched.insert(row);
      QObject::connect(row, &QObject::destroyed, &watching, [&watched, row] { watched.erase(row); });
      mostInATurn = std::max(mostInATurn, ++madeThisTurn);
      if (madeThisTurn > catalogue) {
        row->setProperty("active", false);
        continue;
      }
      const std::size_t at = made.size();
      made.push_back({});
      const auto note = [&made, at, row] {
        if (row->height() <= 0) return;
        made[at].key = row->objectName().toStdString();
        made[at].heights.push_back(row->height());
      };
      note();
      QObject::connect(row, &QQuickItem::heightChanged, &watching, note);
    }
  });

  const auto settle = [&] {
    EXPECT_TRUE(waitUntil([&] { return !list->property("moving").toBool(); })) << "the list still moves";
  };
  for (int turn = 0; turn < 200 && !list->property("atYEnd").toBool() && mostInATurn <= catalogue && !HasFailure(); ++turn) {
    madeThisTurn = 0;
    wheel(list, -120);
  }
  settle();
  ASSERT_LE(mostInATurn, catalogue) << "one turn of the wheel down made rows without end";
  ASSERT_TRUE(list->property("atYEnd").toBool()) << "the wheel did not reach the list's end";
  ASSERT_NE(item("catalogItem_discover:recipes"), nullptr);
  // One notch up from the very end, the list left to come to rest; then on up to the top.
  madeThisTurn = 0;
  wheel(list, 120);
  settle();
  EXPECT_LE(mostInATurn, catalogue) << "one notch up from the list's end made rows without end";
  if (!HasFailure()) {
    for (int turn = 0; turn < 200 && !list->property("atYBeginning").toBool() && mostInATurn <= catalogue && !HasFailure(); ++turn) {
      madeThisTurn = 0;
      wheel(list, 120);
    }
    settle();
    EXPECT_LE(mostInATurn, catalogue) << "one turn of the wheel up made rows without end";
    EXPECT_TRUE(list->property("atYBeginning").toBool()) << "the wheel did not bring the list back to its top";
    EXPECT_NE(item("catalogItem_tool:search"), nullptr);
  }
  std::string changed;
  for (const Made& row : made) {
    if (row.heights.empty() || std::all_of(row.heights.begin(), row.heights.end(), [&](qreal h) { return h == row.heights.front(); }))
      continue;
    changed += "\n  " + row.key + ":";
    for (qreal height : row.heights) changed += " " + std::to_string(static_cast<int>(height));
  }
  EXPECT_GT(made.size(), 20U) << "the scrolling made too few rows to tell";
  EXPECT_EQ(changed, "") << "rows whose height changed after they were made (heights in order):";
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, CatalogueRowsMadeAsTheWheelScrollsTest,
    ::testing::Values(CatalogueSheet{"TheWindowsSheet", 900, 680, 1.0},
                      CatalogueSheet{"ANarrowSheet", 600, 520, 1.0},
                      CatalogueSheet{"TheWindowsSheetWithLargerText", 900, 680, 1.3}),
    [](const ::testing::TestParamInfo<CatalogueSheet>& info) { return std::string(info.param.name); });

// The stand-ins' catalogue's first page in the window's sheet, the tools above it, scrolled down
// until Discover's header has just gone above the view (the list still has the rows above made,
// ahead of a scroll back up); a row in view clicked, then Connect in its details clicked: the
// connection's "Waiting for authorization" rows come above the view and its row leaves Discover.
// The rows a person is looking at stay where they are: those above the connector's row do not
// move, those below it move up by its place alone. (They all jumped up by about two rows: the
// list placed the rows inserted above by its estimate of their height.) "Cancel connection"
// clicked: the waiting rows go, the connector's row comes back, and every row stands where it
// stood before the connection.
TEST_F(ConnectorsViewTest, TheRowsInViewKeepTheirPlacesAsAConnectionClickedWaitsAboveThem) {
  edit([](ConnectorsState& s) {
    s.signedIn = true;
    s.initialLoadComplete = true;
    s.catalogLoaded = true;
    // Its first page, as the service gives it: more to come.
    s.catalog.connectors = localservices::ConnectorsStandIn::sampleCatalogue();
    s.catalog.connectors.resize(20);
    s.catalog.nextCursor = "20";
  });
  stand.settings->snapshot.set(model::VorlaSettings{});
  ASSERT_NO_FATAL_FAILURE(loadTheScreen(QString::fromLatin1(kSizedSheetHarness).arg(900).arg(680).toUtf8()));
  ASSERT_TRUE(settled());
  QQuickItem* list = item("connectorsCatalogList");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitUntil([&] { return item("catalogItem_tool:location") != nullptr; }));
  ASSERT_TRUE(proactiveTilesLaidOut());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
  for (int turn = 0; turn < 5; ++turn) platform::uitest::nextMainTurns();
  // The rows in view, by their place in it.
  const auto rowsInView = [&] {
    std::map<std::string, qreal> placed;
    for (QQuickItem* row : list->property("contentItem").value<QQuickItem*>()->childItems()) {
      const std::string key = row->objectName().toStdString();
      if (key.rfind("catalogItem_", 0) != 0 || !row->isVisible()) continue;
      const qreal y = row->mapToItem(list, QPointF()).y();
      if (y + row->height() > 0 && y < list->height()) placed[key] = y;
    }
    return placed;
  };
  // Down, a step at a time, until Discover's header has just gone above the view.
  const auto discoverAbove = [&] {
    const auto placed = rowsInView();
    return !placed.empty() && std::all_of(placed.begin(), placed.end(), [](const auto& row) {
      return row.first.rfind("catalogItem_discover:", 0) == 0;
    });
  };
  for (int step = 0; step < 200 && !discoverAbove(); ++step) {
    list->setProperty("contentY", list->property("contentY").toReal() + 20);
    platform::uitest::nextMainTurns();
  }
  ASSERT_TRUE(discoverAbove());
  const auto before = rowsInView();
  // The lowest row in view, not at the bottom, of a connector one can connect.
  std::string clicked;
  for (const auto& [key, y] : before) {
    if (key.rfind("catalogItem_discover:", 0) == 0 && y > 0 && y < list->height() - 100 &&
        item(key.c_str())->property("status").toString().isEmpty() && (clicked.empty() || y > before.at(clicked)))
      clicked = key;
  }
  ASSERT_FALSE(clicked.empty()) << "no row of Discover in view";
  const std::string id = clicked.substr(std::string("catalogItem_discover:").size());
  click(findItem(item(clicked.c_str()), "catalogRowButton"));
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("loadDetail " + id) == 1; }));
  edit([&](ConnectorsState& s) {
    for (const auto& c : s.catalog.connectors)
      if (c.id == id) s.detail = c;
  });
  QQuickItem* card = item("connectorsDetailCard");
  ASSERT_TRUE(waitUntil([&] { return card->isVisible() && findItem(card, "connectButton") != nullptr; }));
  for (int turn = 0; turn < 5; ++turn) platform::uitest::nextMainTurns();
  const auto shown = rowsInView();
  // The row just below a row in view.
  const auto rowAfter = [&](const std::string& key) {
    std::string next;
    for (const auto& [other, y] : shown)
      if (y > shown.at(key) && (next.empty() || y < shown.at(next))) next = other;
    return next;
  };
  click(findItem(card, "connectButton"));
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("connect " + id) == 1; }));
  edit([&](ConnectorsState& s) {
    s.busy = true;
    s.connectingConnectorId = id;
  });
  ASSERT_TRUE(settled());
  edit([&](ConnectorsState& s) {
    s.authorization = model::dto::ConnectionAuthorization{"c1", "https://connect.example.test/1"};
    s.authorizationConnectorId = id;
  });
  ASSERT_TRUE(settled());
  edit([](ConnectorsState& s) {
    s.busy = false;
    s.connectingConnectorId.reset();
  });
  ASSERT_TRUE(settled());
  for (int turn = 0; turn < 5; ++turn) platform::uitest::nextMainTurns();
  ASSERT_TRUE(waitUntil([&] { return item(clicked.c_str()) == nullptr; })) << clicked << " is still in Discover";
  const auto after = rowsInView();
  // What the connector's row took in Discover: its height and the list's spacing.
  const qreal left = shown.at(rowAfter(clicked)) - shown.at(clicked);
  std::string moved;
  for (const auto& [key, y] : shown) {
    if (key == clicked || !after.contains(key)) continue;
    const qreal expected = y < shown.at(clicked) ? y : y - left;
    if (after.at(key) != expected) moved += "\n  " + key + ": " + std::to_string(y) + " -> " + std::to_string(after.at(key));
  }
  EXPECT_EQ(moved, "") << "rows that moved in view (clicked " << clicked << "):";

  click(findItem(card, "cancelConnectionButton"));
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("cancelAuthorization") == 1; }));
  edit([](ConnectorsState& s) {
    s.authorization.reset();
    s.authorizationConnectorId.reset();
  });
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return item(clicked.c_str()) != nullptr; })) << clicked << " is not back in Discover";
  for (int turn = 0; turn < 5; ++turn) platform::uitest::nextMainTurns();
  const auto back = rowsInView();
  moved.clear();
  for (const auto& [key, y] : shown) {
    if (!back.contains(key) || back.at(key) != y)
      moved += "\n  " + key + ": " + std::to_string(y) + " -> " + (back.contains(key) ? std::to_string(back.at(key)) : "gone");
  }
  EXPECT_EQ(moved, "") << "rows that moved in view once the connection was cancelled:";
}

TEST_F(ConnectorsViewTest, TheDisconnectConfirmationAsksAndCancelDisconnectsNothing) {
  load();
  screen->setProperty("accountToDisconnect", QVariantMap{{"id", "acc-1"}});
  ASSERT_TRUE(waitUntil([&] { return popup("disconnectConfirmation") != nullptr; }));
  QQuickItem* alert = popup("disconnectConfirmation");
  EXPECT_EQ(findItem(alert, "errorAlertTitle")->property("text").toString(), "Disconnect this account?");
  EXPECT_EQ(findItem(alert, "errorAlertMessage")->property("text").toString(),
            "This removes Vorla’s connection on all your devices. You can also revoke the provider’s authorization "
            "in that account’s settings. Content already saved in a conversation remains until you delete it.");
  EXPECT_EQ(findItem(alert, "errorAlertButton0")->property("title").toString(), "Disconnect");
  EXPECT_TRUE(findItem(alert, "errorAlertButton0")->property("isDestructive").toBool());
  EXPECT_EQ(findItem(alert, "errorAlertButton1")->property("title").toString(), "Cancel");

  QMetaObject::invokeMethod(findItem(alert, "errorAlertButton1"), "action");
  ASSERT_TRUE(waitUntil([&] { return popup("disconnectConfirmation") == nullptr; }));
  EXPECT_TRUE(screen->property("accountToDisconnect").isNull());

  screen->setProperty("accountToDisconnect", QVariantMap{{"id", "acc-1"}});
  ASSERT_TRUE(waitUntil([&] { return popup("disconnectConfirmation") != nullptr; }));
  QMetaObject::invokeMethod(findItem(popup("disconnectConfirmation"), "errorAlertButton0"), "action");
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("disconnect acc-1") == 1; }));
  EXPECT_TRUE(screen->property("accountToDisconnect").isNull());
}

TEST_F(ConnectorsViewTest, TheActionFailureAlertsOkClearsItHereAndInTheSharedViewModel) {
  load();
  stand.shared->open("gmail");
  ASSERT_TRUE(waitUntil([&] { return viewModel->selectedId() == "gmail"; }));
  ASSERT_TRUE(stand.fail(ConnectorAction::DISCONNECT, "gmail", ConnectorsError::OFFLINE));
  ASSERT_TRUE(waitUntil([&] { return popup("actionFailureAlert") != nullptr; }));
  QQuickItem* alert = popup("actionFailureAlert");
  EXPECT_EQ(findItem(alert, "errorAlertTitle")->property("text").toString(), "Couldn’t disconnect");
  EXPECT_EQ(findItem(alert, "errorAlertMessage")->property("text").toString(), "You’re offline. Reconnect and try again.");
  QMetaObject::invokeMethod(findItem(alert, "errorAlertOK"), "action");
  ASSERT_TRUE(waitUntil([&] { return popup("actionFailureAlert") == nullptr; }));
  EXPECT_FALSE(viewModel->actionFailure());
  EXPECT_EQ(stand.repo->calls.count("clearError"), 1);
}

// Typing in the search above the rows keeps the field's focus while the rows change under it:
// the list must not hand the focus to a row it makes current.
TEST_F(ConnectorsViewTest, TheSearchKeepsItsFocusWhileTheRowsChange) {
  edit([](ConnectorsState& s) {
    s.catalog.connectors = {connector("weather", "Weather"), connector("mail", "Mail"), connector("notes", "Notes")};
    s.catalogLoaded = true;
  });
  load();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* field = findItem(item("connectorsSearch"), "searchInput");
  ASSERT_NE(field, nullptr);
  click(field);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  QTest::keyClick(view.window(), 'N');
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("search N|") == 1; }));
  // The search's answer replaces the rows before the next key.
  // The search's answer replaces the rows before the next key, through a moment with none.
  edit([](ConnectorsState& s) {
    s.catalog.connectors = {};
    s.catalogLoaded = false;
  });
  ASSERT_TRUE(settled());
  platform::uitest::nextMainTurns();
  edit([](ConnectorsState& s) {
    s.catalog.connectors = {connector("notes", "Notes")};
    s.catalogLoaded = true;
  });
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return item("connectorRow_discover:weather") == nullptr; }));
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(field->hasActiveFocus());
  QTest::keyClick(view.window(), 'o');
  EXPECT_EQ(field->property("text").toString(), "No");
  EXPECT_EQ(screen->property("query").toString(), "No");
}

// The row of the catalogue list a control stands in, and where that row stands in the list.
QQuickItem* catalogRowOf(QQuickItem* item, QQuickItem* content) {
  for (QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at->parentItem() == content) return at;
  }
  return nullptr;
}

// A catalogue far longer than its column (its proactive connectors' tiles in a box at the top, then
// the rows), walked by Tab from the search past the fold (the list
// makes the rows below as it scrolls and drops those above) and back by Shift+Tab: each key goes
// to the next row down (up) as they stand, none skipped, those the list no longer holds made
// again, and Shift+Tab comes back through every row Tab reached, in reverse, to the search field,
// not to it early.
TEST_F(ConnectorsViewTest, TabPastTheFoldAndShiftTabBackWalkTheRowsAsTheyStand) {
  edit([](ConnectorsState& s) {
    // The proactive connectors first, as tiles in a box at the top, then the rows.
    for (const char* name : {"Mail", "Inbox", "Calendar", "Agenda"}) {
      auto tile = connector(std::string("p-") + name, name);
      tile.proactive = true;
      s.catalog.connectors.push_back(tile);
    }
    for (int i = 0; i < 60; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      s.catalog.connectors.push_back(connector("c" + n, "Connector " + n));
    }
    s.catalogLoaded = true;
  });
  load();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  platform::FocusChain::install(view.window());
  QQuickItem* list = item("connectorsCatalogList");
  ASSERT_NE(list, nullptr);
  QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
  QQuickItem* field = findItem(item("connectorsSearch"), "searchInput");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(waitUntil([&] { return item("connectorRow_discover:c05") != nullptr; }));
  field->forceActiveFocus(Qt::TabFocusReason);
  // Where the focused control's row stands in the list's content (the header first).
  const auto place = [&] {
    QQuickItem* row = catalogRowOf(view.window()->activeFocusItem(), content);
    return row == nullptr ? -1.0 : row->mapToItem(content, QPointF(0, 0)).y();
  };
  const auto focusedRow = [&] {
    QQuickItem* row = catalogRowOf(view.window()->activeFocusItem(), content);
    return row == nullptr ? std::string("(outside the list)") : row->objectName().toStdString();
  };
  std::vector<std::string> down{focusedRow()};
  std::vector<qreal> at{place()};
  for (int press = 0; press < 45; ++press) {
    QTest::keyClick(view.window(), Qt::Key_Tab);
    down.push_back(focusedRow());
    at.push_back(place());
    ASSERT_GE(at.back(), at[at.size() - 2]) << "Tab went up the list to " << down.back();
  }
  // Far enough for the rows at the top to have gone (the list keeps a few screens of rows made).
  ASSERT_GT(list->property("contentY").toReal(), 3 * list->height()) << "Tab never went far past the fold";
  std::vector<std::string> up{focusedRow()};
  for (int press = 0; press < 45; ++press) {
    const qreal before = place();
    QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    up.push_back(focusedRow());
    ASSERT_LE(place(), before) << "Shift+Tab went down the list to " << up.back();
  }
  EXPECT_EQ(up, std::vector<std::string>(down.rbegin(), down.rend()));
  EXPECT_TRUE(field->hasActiveFocus()) << "Shift+Tab came back elsewhere than to the search";
}

// Proactive connectors' tiles in a box at the top, then `rows` rows.
void aLongCatalogue(ConnectorsState& s, int rows) {
  for (const char* name : {"Mail", "Inbox", "Calendar", "Agenda"}) {
    auto tile = connector(std::string("p-") + name, name);
    tile.proactive = true;
    s.catalog.connectors.push_back(tile);
  }
  for (int i = 0; i < rows; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    s.catalog.connectors.push_back(connector("c" + n, "Connector " + n));
  }
  s.catalogLoaded = true;
}

// Shift+Tab from the sheet's first control ("Close connectors") goes round to the catalogue's end
// as it stands. With more of it to come, that is the paging row, heard as "Loading more
// connectors" (the page it asks for came after the keyboard landed, and put its rows after the
// row the keyboard had gone to, "Connector 19", which was no end any more); the keyboard waits
// there for the catalogue's end (a page that brought no rows: on the paging row after it), then
// goes to its last row, heard there. With the whole catalogue loaded, the last row is the end.
// Walking down the rows by Tab instead, the rows that come in the paging row's place take the
// keyboard at the first of them, and the walk goes on.
TEST_F(ConnectorsViewTest, ShiftTabFromTheFirstControlLandsOnTheCataloguesEndAsItStands) {
  edit([](ConnectorsState& s) {
    aLongCatalogue(s, 20);
    s.catalog.nextCursor = "24";
  });
  load();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  platform::FocusChain::install(view.window());
  platform::uitest::ScreenReader reader;
  QQuickItem* field = findItem(item("connectorsSearch"), "searchInput");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(waitUntil([&] { return item("connectorRow_discover:c05") != nullptr; }));
  const auto spokenFocus = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    QAccessibleInterface* spoken = focus != nullptr ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    return spoken != nullptr ? spoken->text(QAccessible::Name).toStdString() : std::string("nothing");
  };
  const auto toTheFirstControl = [&] {
    field->forceActiveFocus(Qt::TabFocusReason);
    for (int press = 0; press < 6 && spokenFocus() != "Close connectors"; ++press)
      QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(spokenFocus(), "Close connectors");
  };
  const auto heardLast = [&] {
    return reader.focusMoves().empty() ? std::string("nothing") : reader.focusMoves().back().focused.name.toStdString();
  };
  const auto aPage = [&](int from, int to, bool more) {
    edit([&](ConnectorsState& s) {
      for (int i = from; i < to; ++i) s.catalog.connectors.push_back(connector("c" + std::to_string(i), "Connector " + std::to_string(i)));
      if (more) s.catalog.nextCursor = std::to_string(to + 100);
      else s.catalog.nextCursor.reset();
    });
  };

  toTheFirstControl();
  reader.clear();
  QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
  platform::uitest::nextMainTurns();
  EXPECT_EQ(spokenFocus(), "Loading more connectors");
  EXPECT_EQ(view.window()->activeFocusItem(), item("connectorsPagingRow"));
  ASSERT_TRUE(waitUntil([&] { return heardLast() == "Loading more connectors"; })) << heardLast();
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("loadCatalog more") == 1; }));

  // A page with no rows and a cursor still: the keyboard on the paging row after it.
  edit([](ConnectorsState& s) { s.catalog.nextCursor = "25"; });
  ASSERT_TRUE(waitUntil([&] { return item("catalogItem_spinner:25") != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return view.window()->activeFocusItem() == item("connectorsPagingRow"); }))
      << spokenFocus();
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("loadCatalog more") == 2; }));
  // A page with rows and more to come: the next paging row, at the end again.
  aPage(20, 24, true);
  ASSERT_TRUE(waitUntil([&] { return item("catalogItem_spinner:124") != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return view.window()->activeFocusItem() == item("connectorsPagingRow"); }))
      << spokenFocus();
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("loadCatalog more") == 3; }));
  // The last page: its last row is the end, heard there; Shift+Tab goes up from it.
  aPage(24, 28, false);
  ASSERT_TRUE(waitUntil([&] { return spokenFocus().rfind("Connector 27", 0) == 0; })) << spokenFocus();
  ASSERT_TRUE(waitUntil([&] { return heardLast().rfind("Connector 27", 0) == 0; })) << heardLast();
  EXPECT_EQ(item("connectorsPagingRow"), nullptr);
  QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(spokenFocus().rfind("Connector 26", 0), 0U) << spokenFocus();

  // All loaded: Shift+Tab from the first control lands on the last row, and nothing more loads.
  toTheFirstControl();
  QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
  platform::uitest::nextMainTurns();
  EXPECT_EQ(spokenFocus().rfind("Connector 27", 0), 0U) << spokenFocus();
  EXPECT_EQ(stand.repo->calls.count("loadCatalog more"), 3);

  // More again, walked down to by Tab from the last row: the first row of the page that comes.
  aPage(28, 28, true);
  ASSERT_TRUE(waitUntil([&] { return item("connectorsPagingRow") != nullptr; }));
  QTest::keyClick(view.window(), Qt::Key_Tab);
  platform::uitest::nextMainTurns();
  ASSERT_EQ(spokenFocus(), "Loading more connectors");
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("loadCatalog more") == 4; }));
  aPage(28, 32, false);
  ASSERT_TRUE(waitUntil([&] { return spokenFocus().rfind("Connector 28", 0) == 0; })) << spokenFocus();
}

// A person who moves the keyboard on from the paging row before the page comes keeps it where
// they put it: the rows that come do not take it back.
TEST_F(ConnectorsViewTest, TheNextPageLeavesTheKeyboardWhereThePersonMovedItFromThePagingRow) {
  edit([](ConnectorsState& s) {
    aLongCatalogue(s, 20);
    s.catalog.nextCursor = "24";
  });
  load();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  platform::FocusChain::install(view.window());
  QQuickItem* field = findItem(item("connectorsSearch"), "searchInput");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(waitUntil([&] { return item("connectorRow_discover:c05") != nullptr; }));
  field->forceActiveFocus(Qt::TabFocusReason);
  QQuickItem* paging = nullptr;
  for (int press = 0; press < 6 && paging == nullptr; ++press) {
    QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    if (view.window()->activeFocusItem() == item("connectorsPagingRow")) paging = item("connectorsPagingRow");
  }
  ASSERT_NE(paging, nullptr);
  platform::uitest::nextMainTurns();
  QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
  QQuickItem* chosen = view.window()->activeFocusItem();
  ASSERT_NE(chosen, nullptr);
  ASSERT_NE(chosen, paging);
  edit([](ConnectorsState& s) {
    for (int i = 20; i < 24; ++i) s.catalog.connectors.push_back(connector("c" + std::to_string(i), "Connector " + std::to_string(i)));
    s.catalog.nextCursor.reset();
  });
  ASSERT_TRUE(waitUntil([&] { return item("connectorRow_discover:c20") != nullptr || item("catalogItem_discover:c20") != nullptr; }));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(view.window()->activeFocusItem(), chosen);
}

// Down and Up on the catalogue's rows (from its first tile, past the fold and back): each goes to
// the control of the row below (above), in the order Tab walks them, the keyboard never leaving the
// rows (never to the list's search row nor to the sheet's header); at either end it stays.
TEST_F(ConnectorsViewTest, DownAndUpOnTheRowsGoRowToRowAndStayAtTheEnds) {
  edit([](ConnectorsState& s) { aLongCatalogue(s, 14); });
  load();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  platform::FocusChain::install(view.window());
  QQuickItem* list = item("connectorsCatalogList");
  ASSERT_NE(list, nullptr);
  QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
  QQuickItem* field = findItem(item("connectorsSearch"), "searchInput");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(waitUntil([&] { return item("connectorRow_discover:c05") != nullptr; }));
  QQuickItem* header = list->property("headerItem").value<QQuickItem*>();
  const auto inRows = [&](QQuickItem* focus) {
    QQuickItem* row = catalogRowOf(focus, content);
    return row != nullptr && row != header ? row : nullptr;
  };
  // The focused control, by its row and its spoken name.
  const auto focusedRow = [&] {
    QQuickItem* focus = view.window()->activeFocusItem();
    if (focus == nullptr) return std::string("nothing");
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(focus);
    const std::string name = spoken != nullptr ? spoken->text(QAccessible::Name).toStdString() : "";
    QQuickItem* row = inRows(focus);
    return (row != nullptr ? row->objectName().toStdString() : std::string("(outside the rows)")) + " " +
           focus->objectName().toStdString() + " " + name;
  };
  // Tab's order over the rows, from the search row to the last row.
  const auto toTheFirstRow = [&] {
    field->forceActiveFocus(Qt::TabFocusReason);
    for (int press = 0; press < 4 && inRows(view.window()->activeFocusItem()) == nullptr; ++press)
      QTest::keyClick(view.window(), Qt::Key_Tab);
  };
  toTheFirstRow();
  std::vector<std::string> tabbed;
  for (int press = 0; press < 40 && inRows(view.window()->activeFocusItem()) != nullptr; ++press) {
    tabbed.push_back(focusedRow());
    QTest::keyClick(view.window(), Qt::Key_Tab);
  }
  ASSERT_GT(tabbed.size(), 14U);
  platform::uitest::nextMainTurns();
  toTheFirstRow();
  ASSERT_EQ(focusedRow(), tabbed.front());
  std::vector<std::string> down{focusedRow()};
  for (std::size_t press = 0; press < tabbed.size(); ++press) {  // one more than the rows below
    QTest::keyClick(view.window(), Qt::Key_Down);
    platform::uitest::nextMainTurns();
    if (focusedRow() != down.back()) down.push_back(focusedRow());
  }
  EXPECT_EQ(down, tabbed);
  std::vector<std::string> up{focusedRow()};
  for (std::size_t press = 0; press < tabbed.size(); ++press) {
    QTest::keyClick(view.window(), Qt::Key_Up);
    platform::uitest::nextMainTurns();
    if (focusedRow() != up.back()) up.push_back(focusedRow());
  }
  EXPECT_EQ(up, std::vector<std::string>(tabbed.rbegin(), tabbed.rend()));
}

TEST_F(ConnectorsViewTest, TheColumnFollowsTheCatalogueStates) {
  std::vector<std::string> spoken;
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { spoken.push_back(alert.text().toStdString()); });
  edit([](ConnectorsState& s) {
    s.signedIn = true;
    s.initialLoadComplete = true;
    s.catalogLoaded = true;
    s.catalog.connectors = {connector("notes", "Notes"), connector("files", "Files"), connector("docs", "Docs")};
    s.catalog.categories = {{"dev", "developer tools"}};
    s.catalog.nextCursor = "3";
    s.accounts = {model::dto::ConnectedAccount{.id = "a1", .connectorId = "notes", .status = "expired"}};
  });
  load();
  // The connected section, the discover rows without the connected one, the paging spinner,
  // which asks for the next page as soon as it is made.
  ASSERT_NE(item("connectorRow_connected:notes"), nullptr);
  EXPECT_EQ(findItem(item("connectorRow_connected:notes"), "catalogRowSubtitle")->property("text").toString(),
            "Authorization expired");
  EXPECT_EQ(item("connectorRow_discover:notes"), nullptr);
  ASSERT_NE(item("connectorRow_discover:files"), nullptr);
  ASSERT_NE(item("connectorsPagingSpinner"), nullptr);
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("loadCatalog more") == 1; }));
  EXPECT_EQ(findItem(item("connectorsCategoryFilter"), "macCircleIconImage") != nullptr, true);
  EXPECT_EQ(item("connectorsCategoryFilter")->property("title").toString(), "All categories");

  // A failed page keeps the rows and offers "Try again"; no spinner.
  edit([](ConnectorsState& s) {
    s.catalogError = true;
    s.catalogErrorOnMore = true;
  });
  ASSERT_TRUE(waitUntil([&] { return item("connectorsTryAgain") != nullptr; }));
  EXPECT_EQ(item("connectorsPagingSpinner"), nullptr);
  ASSERT_NE(item("connectorRow_discover:files"), nullptr);
  click(item("connectorsTryAgain"));
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("loadCatalog more") == 2; }));

  // Nothing matches in a chosen category: the chip, the no-match block (spoken), and "Clear
  // filters" empties the search text, then the category.
  screen->setProperty("query", "zzz");
  edit([](ConnectorsState& s) {
    s.catalogError = false;
    s.catalog.connectors.clear();
    s.catalog.nextCursor.reset();
    s.category = "dev";
  });
  ASSERT_TRUE(waitUntil([&] { return item("connectorsClearFilters") != nullptr; }));
  EXPECT_EQ(spoken, std::vector<std::string>{"No matching connectors"});
  EXPECT_EQ(item("connectorsCategoryFilter")->property("title").toString(), "Developer Tools");
  EXPECT_TRUE(item("connectorsCategoryFilter")->property("isActive").toBool());
  ASSERT_NE(item("connectorsCategoryChip"), nullptr);
  EXPECT_EQ(item("connectorRow_connected:notes"), nullptr);  // the search hides it too
  click(item("connectorsClearFilters"));
  EXPECT_EQ(screen->property("query").toString(), "");
  const auto calls = stand.repo->calls.calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"search |dev", "search |"}));
  MacAnnouncements::setPosterForTesting({});
}

TEST_F(ConnectorsViewTest, TheDetailCardShowsItsStateAndSendsItsActions) {
  edit([](ConnectorsState& s) {
    s.signedIn = true;
    s.initialLoadComplete = true;
    s.detail = connector("notes", "Notes");
    s.detail->permissions = "Reads your notes";
    s.detail->categories = {{"p", "productivity"}};
  });
  load();
  QQuickItem* card = item("connectorsDetailCard");
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(waitUntil([&] { return card->isVisible(); }));
  EXPECT_FALSE(item("connectorsEmptyDetail")->isVisible());
  EXPECT_EQ(findItem(card, "connectorDetailStatusLine")->property("text").toString(), "Connect your account");
  EXPECT_TRUE(findItem(card, "connectorDetailAccess")->isVisible());
  ASSERT_TRUE(findItem(card, "connectButton")->isVisible());
  click(findItem(card, "connectButton"));
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("connect notes") == 1; }));

  // Another connection waiting: Connect is blocked with its reason.
  edit([](ConnectorsState& s) {
    s.authorization = model::dto::ConnectionAuthorization{"c9", "https://connect.example.test/9"};
    s.authorizationConnectorId = "other";
  });
  ASSERT_TRUE(waitUntil([&] { return findItem(card, "connectBlockedReason")->isVisible(); }));
  EXPECT_EQ(opener->opened.size(), 1u);  // the frame opened the new address by itself
  EXPECT_EQ(findItem(card, "connectBlockedReason")->property("text").toString(),
            "Finish or cancel the connection already in progress.");
  EXPECT_FALSE(findItem(card, "connectButton")->isEnabled());

  // Its own authorization pending: the two authorization buttons.
  edit([](ConnectorsState& s) { s.authorizationConnectorId = "notes"; });
  ASSERT_TRUE(waitUntil([&] { return findItem(card, "openAuthorizationButton")->isVisible(); }));
  EXPECT_FALSE(findItem(card, "connectButton")->isVisible());
  click(findItem(card, "openAuthorizationButton"));
  EXPECT_EQ(opener->opened,
            (std::vector<std::string>{"https://connect.example.test/9", "https://connect.example.test/9"}));
  click(findItem(card, "cancelConnectionButton"));
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("cancelAuthorization") == 1; }));

  // Connected, offline: the note, a disabled use-in-chat button, a disconnect that asks first.
  edit([](ConnectorsState& s) {
    s.authorization.reset();
    s.authorizationConnectorId.reset();
    s.online = false;
    s.accounts = {model::dto::ConnectedAccount{.id = "a1", .connectorId = "notes", .status = "active"}};
  });
  ASSERT_TRUE(waitUntil([&] { return findItem(card, "connectorOfflineNote")->isVisible(); }));
  EXPECT_EQ(findItem(card, "connectorOfflineNote")->property("text").toString(),
            "You’re offline. Reconnect to use or change this connection.");
  EXPECT_EQ(findItem(card, "connectorDetailStatusLine")->property("text").toString(), "Connected");
  EXPECT_FALSE(findItem(card, "connectorUseInChatButton")->isEnabled());
  edit([](ConnectorsState& s) { s.online = true; });
  QQuickItem* disconnect = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    disconnect = findItem(findItem(card, "accountRow_a1"), "disconnectTextButton");
    return disconnect && disconnect->isEnabled();
  }));
  QMetaObject::invokeMethod(disconnect, "action");
  EXPECT_EQ(screen->property("accountToDisconnect").value<QJSValue>().property("id").toString(), "a1");
  ASSERT_TRUE(waitUntil([&] { return popup("disconnectConfirmation") != nullptr; }));

  // A failed detail load of a remembered connector offers a retry.
  edit([](ConnectorsState& s) {
    s.detail.reset();
    s.detailError = true;
  });
  stand.shared->open("notes");
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("loadDetail notes") == 1; }));
  ASSERT_TRUE(waitUntil([&] { return item("connectorsRetryDetails")->isVisible(); }));
  EXPECT_TRUE(item("connectorsEmptyDetail")->isVisible());
  QMetaObject::invokeMethod(item("connectorsRetryDetails"), "action");
  ASSERT_TRUE(waitUntil([&] { return stand.repo->calls.count("loadDetail notes") == 2; }));
}

}  // namespace
}  // namespace vorla::app::connectors_view_ui_test
