// The agent setup page on a loopback site: its phases (a main-frame 404 fails, a failing
// sub-frame does not), "Try again" loading the next attempt, a redirect elsewhere failing the
// page without opening anything, a clicked link elsewhere going to the browser once while the
// page stays, links inside the page staying inside, a "file:" link going nowhere, and another
// agent's page starting afresh.
#include <gtest/gtest.h>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QMetaObject>
#include <QScopeGuard>
#include <QTest>
#include <QQuickItem>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/agents/agent_setup_policy.hpp"
#include "app/webview/tests/loopback_site.hpp"
#include "app/webview/web_engine_start.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/menu_keys.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/quick/removed_row_focus.hpp"
#include "platform/qt/quick/text_echo.hpp"
#include "platform/qt/testing/recording_url_opener.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::agent_setup_page_webview_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using testing_support::LoopbackSite;

constexpr const char* kHarness = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Agents
Item {
  width: 640; height: 520
  Environment.theme: AppTheme.theme
  property string address
  property var agent: null
  AgentSetupPage {
    objectName: "page"
    visible: address !== ""
    anchors.fill: parent
    url: address
  }
}
)";

std::string pageWith(const std::string& body) { return "<html><body>" + body + "</body></html>"; }

// Whether `item` lies in `place` (the engine's own items, in the page, are of its library).
__attribute__((no_sanitize("vptr"))) bool liesIn(const QQuickItem* item, const QQuickItem* place) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem())
    if (at == place) return true;
  return false;
}

// The agent's steps page as the site serves it: a list of steps, or a field to type in.
constexpr const char* kStepsWithAList =
    "<html><head><title>Claude</title></head><body><h1>Connect Claude</h1><ol><li>Open Claude's "
    "settings.</li><li>Type the code it shows into Vorla.</li></ol></body></html>";
constexpr const char* kStepsWithAField =
    "<html><head><title>Claude</title></head><body><h1>Connect Claude</h1><input id=\"code\"></body></html>";

class AgentSetupPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AgentSetupPolicy::setUrlOpenerForProcess(opener);
    site.page("/agents/setup/claude",
              {200, pageWith("<a id=\"away\" href=\"/agents/setup/grok\">Grok</a>"
                             "<a id=\"step\" href=\"#step\">Step</a><a id=\"query\" href=\"?x=1\">Query</a>"
                             "<a id=\"file\" href=\"file:///x\">File</a><iframe src=\"/broken\"></iframe>")});
    site.page("/broken", {500, "no"});
    site.page("/agents/setup/grok", {200, pageWith("Grok")});
    site.page("/agents/setup/moved", {302, "", "/agents/setup/grok"});
  }
  void TearDown() override { AgentSetupPolicy::setUrlOpenerForProcess(nullptr); }

  void show(const std::string& path) {
    ASSERT_TRUE(view.loadText(kHarness, {{"address", QString::fromStdString(site.url(path))}}))
        << view.errors().toStdString();
  }
  QQuickItem* page() { return findItem(view.root(), "page"); }
  QString phase() { return page()->property("phase").toString(); }
  bool phaseIs(const char* wanted) {
    return waitUntil([&] { return phase() == wanted; }, std::chrono::seconds(20));
  }
  void click(const char* id) {
    QObject* engine = page()->findChild<QObject*>("webPageEngine");
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(
        engine, "runJavaScript", Q_ARG(QString, QStringLiteral("document.getElementById('%1').click()").arg(id))));
  }
  // The setup page the view made, loaded: its engine's item in `engine`.
  void waitForTheLoadedEngine(QQuickItem*& engine) {
    QQuickItem* setup = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (setup = findItem(view.window(), "agentSetupPage")) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return setup->property("phase").toString() == "loaded"; }, std::chrono::seconds(20)))
        << "the page is " << setup->property("phase").toString().toStdString();
    engine = findItem(setup, "webPageEngine");
    ASSERT_NE(engine, nullptr);
  }
  // The keyboard given to the engine's item as Tab gives it: it rests on one of the engine's own.
  void giveTheEngineTheKeyboard(QQuickItem* engine) {
    engine->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return liesIn(view.window()->activeFocusItem(), engine) && view.window()->activeFocusItem() != engine; },
                          std::chrono::seconds(10)))
        << "the keyboard is not in the page";
  }
  // Main turns in which a late navigation or event would have arrived.
  void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(800)); }
  long asked(const std::string& path) {
    const auto paths = site.requests();
    return std::count(paths.begin(), paths.end(), path);
  }

  std::shared_ptr<platform::uitest::RecordingUrlOpener> opener = std::make_shared<platform::uitest::RecordingUrlOpener>();
  LoopbackSite site;
  QmlView view;
};

// Where the engine cannot start (as the root user with its sandbox on it would end the program),
// the page makes no engine and asks the site nothing: its place says why, without the loading
// or failure view, and the window around it goes on working.
TEST_F(AgentSetupPageTest, AnEngineThatCannotStartShowsWhyInThePagesPlaceAndTheWindowGoesOn) {
  WebEngineStartInputs root;
  root.isRoot = true;
  useWebEngineStartInputsForProcess(root);
  struct Restore {
    ~Restore() { useWebEngineStartInputsForProcess(std::nullopt); }
  } restore;
  QmlView window;
  ASSERT_TRUE(window.loadText(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Agents
Item {
  width: 640; height: 520
  Environment.theme: AppTheme.theme
  property string address
  property int clicks: 0
  AgentSetupPage { objectName: "page"; width: 640; height: 400; url: address }
  Rectangle {
    objectName: "other"; y: 420; width: 640; height: 100
    TapHandler { onTapped: clicks = clicks + 1 }
  }
}
)", {{"address", QString::fromStdString(site.url("/agents/setup/claude"))}}))
      << window.errors().toStdString();
  QQuickItem* setup = findItem(window.root(), "page");
  ASSERT_NE(setup, nullptr);
  QQuickItem* problem = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (problem = platform::uitest::shownItem(setup, "webPageStartProblem")) != nullptr; }));
  EXPECT_EQ(problem->property("text").toString().toStdString(), webEngineRootProblem());
  EXPECT_TRUE(problem->property("text").toString().startsWith("The embedded browser cannot start as the root user"));
  settle();
  EXPECT_EQ(setup->findChild<QObject*>("webPageEngine"), nullptr);
  EXPECT_FALSE(findItem(window.root(), "agentSetupLoading")->isVisible());
  EXPECT_FALSE(findItem(window.root(), "agentSetupFailed")->isVisible());
  EXPECT_EQ(findItem(window.root(), "agentSetupWebView")->opacity(), 1.0);
  EXPECT_TRUE(site.requests().empty());

  platform::uitest::click(findItem(window.root(), "other"));
  EXPECT_TRUE(waitUntil([&] { return window.root()->property("clicks").toInt() == 1; }));
  EXPECT_TRUE(window.window()->isVisible());
}

TEST_F(AgentSetupPageTest, AMissingPageFailsAndEachRetryLoadsTheNextAttempt) {
  show("/agents/setup/nothing");
  EXPECT_EQ(phase(), "loading");
  ASSERT_TRUE(phaseIs("failed"));
  QQuickItem* failed = findItem(view.root(), "agentSetupFailed");
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->isVisible());
  EXPECT_EQ(failed->property("message").toString(), "Vorla couldn’t load these steps.");
  EXPECT_EQ(findItem(view.root(), "agentSetupWebView")->opacity(), 0.0);

  for (int attempt = 1; attempt <= 2; ++attempt) {
    QMetaObject::invokeMethod(failed, "tryAgainAction");
    EXPECT_EQ(phase(), "loading");
    EXPECT_EQ(page()->property("attempt").toInt(), attempt);
    ASSERT_TRUE(phaseIs("failed"));
  }
  EXPECT_EQ(asked("/agents/setup/nothing"), 3);
}

TEST_F(AgentSetupPageTest, ThePageLoadsDespiteAFailingFrameAndKeepsItsLinksInside) {
  show("/agents/setup/claude");
  ASSERT_TRUE(phaseIs("loaded"));
  EXPECT_EQ(findItem(view.root(), "agentSetupWebView")->opacity(), 1.0);

  // Another page of the site: to the browser once, the page stays.
  click("away");
  ASSERT_TRUE(waitUntil([&] { return !opener->opened.empty(); }, std::chrono::seconds(10)));
  settle();
  EXPECT_EQ(opener->opened, std::vector<std::string>{site.url("/agents/setup/grok")});
  EXPECT_EQ(phase(), "loaded");
  EXPECT_EQ(asked("/agents/setup/grok"), 0);

  // The page's own fragment and query stay inside; a file link goes nowhere.
  for (const char* link : {"step", "query", "file"}) {
    click(link);
    settle();
    EXPECT_EQ(opener->opened.size(), 1u) << link;
    EXPECT_EQ(phase(), "loaded") << link;
  }
  EXPECT_EQ(asked("/agents/setup/grok"), 0);
}

TEST_F(AgentSetupPageTest, ARedirectElsewhereFailsThePageAndOpensNothing) {
  show("/agents/setup/moved");
  ASSERT_TRUE(phaseIs("failed"));
  settle();
  EXPECT_TRUE(opener->opened.empty());
  EXPECT_EQ(asked("/agents/setup/grok"), 0);
}

TEST_F(AgentSetupPageTest, AnotherAgentsPageStartsAfresh) {
  // The setup column makes one page per address.
  constexpr const char* kColumn = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Agents
Item {
  width: 640; height: 620
  Environment.theme: AppTheme.theme
  property var agent: null
  AgentSetupView { objectName: "column"; anchors.fill: parent; agent: parent.agent; linking: null }
}
)";
  auto entry = [&](const char* agent, const std::string& path) {
    return QVariantMap{{"agent", agent}, {"name", agent}, {"icon", "ic_bot"},
                       {"setupPageUrl", QString::fromStdString(site.url(path))},
                       {"setupUrl", QString::fromStdString(site.url("/agents#claude"))}};
  };
  ASSERT_TRUE(view.loadText(kColumn, {{"agent", entry("CLAUDE", "/agents/setup/nothing")}})) << view.errors().toStdString();
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* shown = findItem(view.root(), "agentSetupPage");
    return shown && shown->property("phase").toString() == "failed";
  }, std::chrono::seconds(20)));
  QMetaObject::invokeMethod(findItem(view.root(), "agentSetupFailed"), "tryAgainAction");
  EXPECT_EQ(findItem(view.root(), "agentSetupPage")->property("attempt").toInt(), 1);

  view.root()->setProperty("agent", entry("GROK", "/agents/setup/grok"));
  QQuickItem* fresh = findItem(view.root(), "agentSetupPage");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->property("phase").toString(), "loading");
  EXPECT_EQ(fresh->property("attempt").toInt(), 0);
  EXPECT_TRUE(findItem(view.root(), "agentSetupBrowserLink")->isVisible());

  // The browser link hands the agents page to the browser.
  platform::uitest::click(findItem(view.root(), "agentSetupBrowserLink"));
  EXPECT_EQ(opener->opened, std::vector<std::string>{site.url("/agents#claude")});
}

}  // namespace
}  // namespace vorla::app::agent_setup_page_webview_test

namespace vorla::app::agent_setup_page_webview_test {
namespace {

// What a reader reads of the web page's view and document: its role, name and description, how
// many parts it holds, and the dialogs it lies in (innermost first). The objects are the web
// engine's, whose library is built without the type information the undefined-behaviour
// checker's "vptr" rule reads at each call on them: that rule alone is off in this reader.
struct Read {
  platform::uitest::Spoken spoken;
  int parts = 0;
  std::vector<QString> dialogs;
  // The view's place (the first object up from it) as a reader says it.
  platform::uitest::Spoken place;
};

__attribute__((no_sanitize("vptr"))) Read readOf(QAccessibleInterface* face) {
  Read read;
  if (face == nullptr || !face->isValid()) return read;
  read.spoken = {face->role(), face->text(QAccessible::Name), face->text(QAccessible::Description)};
  read.parts = face->childCount();
  if (QAccessibleInterface* up = face->parent())
    read.place = {up->role(), up->text(QAccessible::Name), up->text(QAccessible::Description)};
  for (QAccessibleInterface* up = face->parent(); up != nullptr; up = up->parent()) {
    if (up->role() == QAccessible::Dialog || up->role() == QAccessible::AlertMessage) read.dialogs.push_back(up->text(QAccessible::Name));
    if (up->role() == QAccessible::Window) break;
  }
  return read;
}

// The view's document (its one part), once the engine has told it.
__attribute__((no_sanitize("vptr"))) QAccessibleInterface* documentOf(QAccessibleInterface* view) {
  return view != nullptr && view->childCount() > 0 ? view->child(0) : nullptr;
}


// The setup steps as the agents sheet shows them: in a modal sheet named for a reader (unless a
// test says `named: false`), which closes on Escape when a test says `closesOnEscape`, and whose
// own listener of the cancel keys counts Escape when a test says `listens`.
constexpr const char* kInASheet = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Agents
Item {
  width: 1000; height: 760
  Environment.theme: AppTheme.theme
  property string address
  property bool named: true
  property bool closesOnEscape: false
  property bool listens: false
  property int cancels: 0
  Popup {
    id: sheet
    objectName: "sheet"
    SheetAccessibleName { popup: named ? sheet : null; title: "Agents" }
    parent: Overlay.overlay
    modal: true
    visible: true
    padding: 0
    width: 640; height: 600
    closePolicy: closesOnEscape ? Popup.CloseOnEscape : Popup.NoAutoClose
    contentItem: AgentSetupView {
      agent: ({ agent: "CLAUDE", name: "Claude", icon: "ic_bot", setupPageUrl: address, setupUrl: "" })
      CancelKeys { active: listens; onTriggered: cancels = cancels + 1 }
    }
  }
}
)";

// A screen reader finds the setup steps' page where it shows: its document (named by the page's
// title, the steps inside it) lies in the sheet's dialog, in a group named by the agent. Before,
// the engine's view told the window as its place (the document was "in frame" the window, outside
// the dialog) and the engine left the page out of the tree (a nameless, empty document).
TEST_F(AgentSetupPageTest, ThePageIsReadInTheSheetsDialogNamedByItsTitle) {
  site.page("/agents/setup/claude-steps", {200, kStepsWithAList});
  // Qt's accessibility on, as the desktop turns it on when a reader listens (the page is made
  // after it).
  QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
  QPlatformAccessibility* accessibility = integration != nullptr ? integration->accessibility() : nullptr;
  ASSERT_NE(accessibility, nullptr);
  accessibility->setActive(true);
  const auto off = qScopeGuard([accessibility] { accessibility->setActive(false); });
  ASSERT_TRUE(view.loadText(kInASheet, {{"address", QString::fromStdString(site.url("/agents/setup/claude-steps"))}}))
      << view.errors().toStdString();
  QQuickItem* engine = nullptr;
  waitForTheLoadedEngine(engine);
  if (HasFatalFailure()) return;
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(engine);
  ASSERT_NE(face, nullptr);
  // The view's place: the group named by the agent.
  EXPECT_EQ(platform::uitest::describe(readOf(face).place),
            platform::uitest::describe(platform::uitest::Spoken{QAccessible::Grouping, "Claude", "How to connect it"}));
  // The document, once the engine has told its tree: named by the page's title, the steps in it,
  // in the sheet's dialog.
  Read document;
  const bool told = waitUntil(
      [&] {
        document = readOf(documentOf(face));
        return document.spoken.name == "Claude" && document.parts > 0;
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(told) << "the document is " << platform::uitest::describe(document.spoken) << " with " << document.parts
                    << " parts";
  EXPECT_EQ(document.spoken.role, QAccessible::WebDocument);
  ASSERT_FALSE(document.dialogs.empty()) << "the document lies in no dialog";
  EXPECT_EQ(document.dialogs.front(), "Agents");
}

// The setup steps alone in the window.
constexpr const char* kSteps = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Agents
Item {
  width: 640; height: 600
  Environment.theme: AppTheme.theme
  property string address
  AgentSetupView {
    objectName: "steps"
    anchors.fill: parent
    agent: ({ agent: "CLAUDE", name: "Claude", icon: "ic_bot", setupPageUrl: address, setupUrl: "" })
  }
}
)";

// The keyboard on a loaded steps page (the steps chosen from the keys take it there): it is in the
// page, and a reader hears the page's document, once. The engine's own items take the keyboard
// there, and the rule that tells what the keyboard lands on read them as Qt Quick's (the engine's
// library has no type information for them: the undefined-behaviour checker stopped the program).
TEST_F(AgentSetupPageTest, TheKeyboardOnALoadedStepsPageIsInThePageHeardAsItsDocument) {
  site.page("/agents/setup/claude-steps", {200, kStepsWithAList});
  platform::FocusLanding::install();
  platform::uitest::ScreenReader reader;
  ASSERT_TRUE(view.loadText(kSteps, {{"address", QString::fromStdString(site.url("/agents/setup/claude-steps"))}}))
      << view.errors().toStdString();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* engine = nullptr;
  waitForTheLoadedEngine(engine);
  if (HasFatalFailure()) return;
  reader.clear();
  ASSERT_TRUE(QMetaObject::invokeMethod(findItem(view.window(), "steps"), "takeKeyboard"));
  EXPECT_TRUE(waitUntil([&] { return liesIn(view.window()->activeFocusItem(), engine); }, std::chrono::seconds(10)))
      << "the keyboard is not in the page";
  const auto heardDocument = [&] {
    return std::any_of(reader.focusMoves().begin(), reader.focusMoves().end(), [](const platform::uitest::FocusMove& move) {
      return move.focused.role == QAccessible::WebDocument;
    });
  };
  const auto heard = [&] {
    std::string out;
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) out += platform::uitest::describe(move) + "; ";
    return "heard: " + out;
  };
  EXPECT_TRUE(waitUntil(heardDocument, std::chrono::seconds(10))) << heard();
  // Nothing else comes of the one move.
  waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
  EXPECT_EQ(reader.focusMoves().size(), 1u) << heard();
}

// The application's rules that follow the keyboard or the events of the keyboard's item, each met
// with the keyboard in a loaded page of steps in a sheet (the engine's own items holding it): each
// leaves the engine's items to the engine and goes on with the page's view as the keyboard's place.
// The engine's library has no type information for its items, and a rule's first call on one of
// them (a cast, a walk up from the keyboard's item, a class looked up) stopped the program under the
// undefined-behaviour checker. A row a rule, that rule alone installed.
struct KeyboardInThePage {
  const char* name;
  // The rule, installed for the window (a sheet named for a reader: `named`).
  std::function<void(QQuickWindow*)> install;
  bool named = false;
  // What a person does with the keyboard in the page.
  std::function<void(QQuickWindow*)> act;
  // What then is so, in the window, of the page's view and of the sheet.
  std::function<void(QQuickWindow*, QQuickItem*, QObject*)> then;
};

// The name a reader hears for the sheet's dialog.
QString sheetName(QObject* sheet) {
  auto* content = sheet->property("contentItem").value<QQuickItem*>();
  QAccessibleInterface* face = content != nullptr ? QAccessible::queryAccessibleInterface(content->parentItem()) : nullptr;
  return face != nullptr ? face->text(QAccessible::Name) : QString();
}

class RulesWithTheKeyboardInThePage : public AgentSetupPageTest,
                                      public ::testing::WithParamInterface<KeyboardInThePage> {};

TEST_P(RulesWithTheKeyboardInThePage, LeaveTheEnginesItemsToTheEngine) {
  const KeyboardInThePage& row = GetParam();
  site.page("/agents/setup/claude-steps", {200, kStepsWithAField});
  ASSERT_TRUE(view.loadText(kInASheet, {{"address", QString::fromStdString(site.url("/agents/setup/claude-steps"))},
                                                  {"named", row.named}}))
      << view.errors().toStdString();
  if (row.install) row.install(view.window());
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* engine = nullptr;
  waitForTheLoadedEngine(engine);
  if (HasFatalFailure()) return;
  giveTheEngineTheKeyboard(engine);
  if (HasFatalFailure()) return;
  if (row.act) row.act(view.window());
  // The turns in which the rules follow the keyboard.
  waitUntil([] { return false; }, platform::FocusLanding::kHold + std::chrono::milliseconds(200));
  QObject* sheet = view.root()->findChild<QObject*>("sheet");
  ASSERT_NE(sheet, nullptr);
  row.then(view.window(), engine, sheet);
}

// The keyboard still in the page, and the sheet still open.
void stillInThePage(QQuickWindow* window, QQuickItem* engine, QObject* sheet) {
  EXPECT_TRUE(liesIn(window->activeFocusItem(), engine)) << "the keyboard left the page";
  EXPECT_TRUE(sheet->property("visible").toBool());
}

void key(QQuickWindow* window, Qt::Key key) { QTest::keyClick(window, key); }

INSTANTIATE_TEST_SUITE_P(
    Rules, RulesWithTheKeyboardInThePage,
    ::testing::Values(
        // The sheet is named after the panel holding the keyboard, else by its title.
        KeyboardInThePage{"SheetNameWithTheKeyboardInThePage", nullptr, true, nullptr,
                          [](QQuickWindow* window, QQuickItem* engine, QObject* sheet) {
                            stillInThePage(window, engine, sheet);
                            EXPECT_EQ(sheetName(sheet).toStdString(), "Agents");
                          }},
        // The focus landing (which already left the engine's items alone) and the rows the keyboard
        // was in, followed as the keyboard moves.
        KeyboardInThePage{"FocusLanding", [](QQuickWindow*) { platform::FocusLanding::install(); }, false, nullptr,
                          stillInThePage},
        KeyboardInThePage{"RemovedRowFocus", [](QQuickWindow*) { platform::RemovedRowFocus::install(); }, false, nullptr,
                          stillInThePage},
        // Typing echoed to a reader: the page's field is the engine's to tell.
        KeyboardInThePage{"TextEcho", [](QQuickWindow*) { platform::TextEcho::install(); }, false,
                          [](QQuickWindow* window) { key(window, Qt::Key_A); }, stillInThePage},
        // The window's key listeners and Escape over the layers.
        KeyboardInThePage{"KeyHubAKey", [](QQuickWindow*) { (void)platform::KeyHub::shared(); }, false,
                          [](QQuickWindow* window) { key(window, Qt::Key_A); }, stillInThePage},
        KeyboardInThePage{"KeyHubEscape", [](QQuickWindow*) { (void)platform::KeyHub::shared(); }, false,
                          [](QQuickWindow* window) { key(window, Qt::Key_Escape); }, stillInThePage},
        // The layers' pointer and Escape rule.
        KeyboardInThePage{"PopupPointerRuleEscape", [](QQuickWindow*) { platform::PopupPointerRule::install(); }, false,
                          [](QQuickWindow* window) { key(window, Qt::Key_Escape); }, stillInThePage},
        KeyboardInThePage{"PopupPointerRuleClick", [](QQuickWindow*) { platform::PopupPointerRule::install(); }, false,
                          [](QQuickWindow* window) { QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(500, 380)); },
                          stillInThePage},
        // Tab leaves the page for the sheet's next stop, "Enter code".
        KeyboardInThePage{"FocusChainTab", [](QQuickWindow* window) { platform::FocusChain::install(window); }, false,
                          [](QQuickWindow* window) { key(window, Qt::Key_Tab); },
                          [](QQuickWindow* window, QQuickItem* engine, QObject*) {
                            EXPECT_FALSE(liesIn(window->activeFocusItem(), engine));
                            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window->activeFocusItem());
                            ASSERT_NE(face, nullptr);
                            EXPECT_EQ(face->text(QAccessible::Name).toStdString(), "Enter code");
                          }},
        // A menu's arrows.
        KeyboardInThePage{"MenuKeysLeft", [](QQuickWindow* window) { platform::MenuKeys::install(window); }, false,
                          [](QQuickWindow* window) { key(window, Qt::Key_Left); }, stillInThePage}),
    [](const ::testing::TestParamInfo<KeyboardInThePage>& info) { return std::string(info.param.name); });

// Escape with the keyboard in a loaded page of steps in a sheet, the window's key hub listening (as
// the application's always does), goes as it does from the sheet's other pages: to the sheet's
// own listener of the cancel keys (the Agents header's close, back to the row the steps were
// chosen from), else to the sheet, which closes on it when it closes on Escape. The page's view
// kept every Escape from the sheet around it: a sheet that closes on Escape stayed.
struct EscapeInThePage {
  const char* name;
  bool sheetClosesOnEscape;
  // The sheet's own listener of the cancel keys is on.
  bool sheetListens;
  bool sheetCloses;
  int sheetsListenerHeardIt;
};

class EscapeInAStepsPage : public AgentSetupPageTest, public ::testing::WithParamInterface<EscapeInThePage> {};

TEST_P(EscapeInAStepsPage, GoesOnAsFromTheSheetsOtherPages) {
  const EscapeInThePage& row = GetParam();
  site.page("/agents/setup/claude-steps", {200, kStepsWithAField});
  (void)platform::KeyHub::shared();
  ASSERT_TRUE(view.loadText(kInASheet, {{"address", QString::fromStdString(site.url("/agents/setup/claude-steps"))},
                                        {"closesOnEscape", row.sheetClosesOnEscape},
                                        {"listens", row.sheetListens}}))
      << view.errors().toStdString();
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* engine = nullptr;
  waitForTheLoadedEngine(engine);
  if (HasFatalFailure()) return;
  giveTheEngineTheKeyboard(engine);
  if (HasFatalFailure()) return;
  QObject* sheet = view.root()->findChild<QObject*>("sheet");
  ASSERT_NE(sheet, nullptr);
  QTest::keyClick(view.window(), Qt::Key_Escape);
  // The turns in which what the key does is done.
  settle();
  EXPECT_EQ(!sheet->property("visible").toBool(), row.sheetCloses) << (row.sheetCloses ? "the sheet stayed" : "the sheet closed");
  EXPECT_EQ(view.root()->property("cancels").toInt(), row.sheetsListenerHeardIt);
  if (!row.sheetCloses) EXPECT_TRUE(liesIn(view.window()->activeFocusItem(), engine)) << "the keyboard left the page";
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, EscapeInAStepsPage,
    ::testing::Values(EscapeInThePage{"ASheetThatClosesOnEscapeCloses", true, false, true, 0},
                      EscapeInThePage{"TheSheetsListenerTakesIt", true, true, false, 1},
                      EscapeInThePage{"ASheetThatDoesNotCloseOnEscapeStays", false, false, false, 0}),
    [](const ::testing::TestParamInfo<EscapeInThePage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::agent_setup_page_webview_test
