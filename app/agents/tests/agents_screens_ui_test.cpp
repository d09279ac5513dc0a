// The agents screens on screen (offscreen) over stand-in view models that record their calls:
// the pushed link steps following the flow's path and the pop that stops at a refusal; the
// code field (display form, a pasted link, a short code, a late echo, the focus after an
// alert); the approval, linked and detail screens' texts and disabled controls; the agents
// screen's cards, family card, blank detail, unlink confirmation and error alert.
#include <gtest/gtest.h>

#include <QMetaObject>
#include <QQmlContext>
#include <QQmlProperty>
#include <QtQml/qqml.h>
#include <QQuickItem>
#include <QVariantList>
#include <QAccessible>
#include <QScopeGuard>
#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QTest>

#include "app/agents/agent_setup_policy.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::agents_screens_ui_test {
namespace {

using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// The stand-ins (a host below follows): `linking` answers requestBack from `backAnswers` in turn; both record calls.
constexpr const char* kStandIns = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Agents
Item {
  id: root
  width: 1000; height: 760
  Environment.theme: AppTheme.theme
  property var calls: []
  QtObject {
    id: linking
    objectName: "linking"
    property var uiState: ({ step: "IDLE", path: [], code: "", canLookUp: false, isLookingUp: false, alert: null,
                             personal: true, family: true, showsFamily: false, iconName: "ic_bot",
                             canTurnOffPersonal: false, canTurnOffFamily: true })
    property string alertTitle: "Couldn’t use that code"
    property string codeAlertMessage: ""
    property string approvalAlertMessage: ""
    property var backAnswers: []
    function observe() {}
    function endObservation() {}
    function startLinking() { root.calls = root.calls.concat(["startLinking"]) }
    function setCode(code) { root.calls = root.calls.concat(["setCode " + code]) }
    function lookUp() { root.calls = root.calls.concat(["lookUp"]) }
    function confirmStarted() { root.calls = root.calls.concat(["confirmStarted"]) }
    function setSpace(space, on) { root.calls = root.calls.concat(["setSpace " + space + " " + on]) }
    function approve() { root.calls = root.calls.concat(["approve"]) }
    function decline() { root.calls = root.calls.concat(["decline"]) }
    function done() { root.calls = root.calls.concat(["done"]) }
    function dismissAlert() { root.calls = root.calls.concat(["dismissAlert"]) }
    function popSteps(removed) {
      root.calls = root.calls.concat(["popSteps " + removed])
      return true
    }
  }
  QtObject {
    id: agents
    objectName: "agents"
    property var uiState: ({ available: [], isLoading: false, loadFailed: false, offline: false, links: [],
                             inFamily: false, showsFamily: false, family: [], busyLinkId: null, error: null,
                             detail: null, detailLink: null })
    property var errorText: null
    function refresh() { root.calls = root.calls.concat(["refresh"]) }
    function observe() {}
    function endObservation() {}
    function openLink(id) { root.calls = root.calls.concat(["openLink " + id]) }
    function openSetup(agent) { root.calls = root.calls.concat(["openSetup " + agent]) }
    function setSpace(id, space, on) { root.calls = root.calls.concat(["setSpace " + id + " " + space + " " + on]) }
    function unlink(id) { root.calls = root.calls.concat(["unlink " + id]) }
    function clearError() { root.calls = root.calls.concat(["clearError"]) }
    function dismiss() { root.calls = root.calls.concat(["dismiss"]) }
  }
)";

// The agents screen as the window's own content.
constexpr const char* kAsContent = R"(
  AgentsView {
    objectName: "screen"
    viewModel: agents
    linking: linking
  }
}
)";

// The agents screen as the window shows it: in a modal sheet named for a reader, the window's
// focus ring following the keyboard (a ringed button acts on Return).
constexpr const char* kInASheet = R"(
  MacKeyboardFocusTracker { objectName: "focusMark"; window: root.Window.window }
  Popup {
    id: sheet
    objectName: "sheet"
    SheetAccessibleName { popup: sheet }
    parent: Overlay.overlay
    modal: true
    focus: true
    visible: true
    padding: 0
    width: 900; height: 680
    closePolicy: Popup.CloseOnEscape
    contentItem: AgentsView {
      objectName: "screen"
      viewModel: agents
      linking: linking
    }
  }
}
)";

class AgentsScreensTest : public ::testing::Test {
 protected:
  // What shows the agents screen.
  virtual const char* host() const { return kAsContent; }
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    ASSERT_TRUE(view.loadText(QByteArray(kStandIns) + host())) << view.errors().toStdString();
  }

  QObject* linking() { return view.root()->findChild<QObject*>("linking"); }
  QObject* agents() { return view.root()->findChild<QObject*>("agents"); }
  // Merges `changes` into a stand-in's uiState.
  void state(QObject* standIn, const QVariantMap& changes) {
    QVariantMap next = standIn->property("uiState").toMap();
    for (auto it = changes.begin(); it != changes.end(); ++it) next.insert(it.key(), it.value());
    standIn->setProperty("uiState", next);
  }
  QStringList calls() { return view.root()->property("calls").toStringList(); }
  // An item of the window, in its content or in a popup's layer (a sheet's).
  QQuickItem* item(const char* name) { return findItem(view.window(), QString::fromLatin1(name)); }
  // An alert is a popup, not an item of the tree: a child of the screen that declares it.
  QObject* alert(const char* name, const char* screen = "screen") {
    QQuickItem* owner = item(screen);
    return owner ? owner->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
  }
  bool shows(const char* name) {
    QQuickItem* found = item(name);
    return found != nullptr && found->isVisible();
  }
  QString heroText(QQuickItem* screen, const char* property) {
    QQuickItem* hero = findItem(screen, "agentLinkHero");
    return hero ? hero->property(property).toString() : QString("<no hero>");
  }

  QmlView view;
};

TEST_F(AgentsScreensTest, ThePushedStepsFollowTheFlowsPath) {
  state(linking(), {{"step", "APPROVE"}, {"path", QStringList{"ENTER_CODE", "APPROVE"}}});
  ASSERT_TRUE(waitUntil([&] { return item("agentsLinkStep_1") != nullptr; }));
  // Two pushed screens: the lower the code screen, the upper (shown) the approval.
  QQuickItem* lower = item("agentsLinkDestination_ENTER_CODE");
  QQuickItem* upper = item("agentsLinkDestination_APPROVE");
  ASSERT_NE(lower, nullptr);
  ASSERT_NE(upper, nullptr);
  EXPECT_NE(findItem(lower, "agentLinkCode"), nullptr);
  EXPECT_NE(findItem(upper, "agentLinkApproval"), nullptr);
  EXPECT_FALSE(item("agentsLinkStep_0")->isVisible());
  EXPECT_TRUE(item("agentsLinkStep_1")->isVisible());

  // The flow moving on leaves the code screen a code screen.
  state(linking(), {{"step", "LINKED"}, {"path", QStringList{"ENTER_CODE", "APPROVE", "LINKED"}}});
  ASSERT_TRUE(waitUntil([&] { return item("agentsLinkDestination_LINKED") != nullptr; }));
  EXPECT_NE(findItem(item("agentsLinkDestination_ENTER_CODE"), "agentLinkCode"), nullptr);

  // The shown step's back control pops one step through the view model.
  QObject* presenter = item("agentsLinkStep_2")->findChild<QObject*>("agentsLinkBack");
  ASSERT_NE(presenter, nullptr);
  QMetaObject::invokeMethod(presenter, "dismiss");
  EXPECT_TRUE(calls().contains("popSteps 1")) << calls().join(", ").toStdString();

  // The flow ending empties the path: every pushed screen goes.
  state(linking(), {{"step", "IDLE"}, {"path", QStringList{}}});
  ASSERT_TRUE(waitUntil([&] { return item("agentsLinkStep_0") == nullptr; }));
}

// A pushed step takes every press, of any button, where its own content leaves it: nothing of the
// agents screen beneath it (its rows, its refresh's menu) hears one.
TEST_F(AgentsScreensTest, APushedStepTakesEveryPressSoTheScreenBeneathHearsNone) {
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* page = item("agentsPage");
  ASSERT_NE(page, nullptr);
  QObject* probe = platform::uitest::countPressesOn(page);
  ASSERT_NE(probe, nullptr);
  const QPoint beside = page->mapToScene(QPointF(page->width() - 8, page->height() / 2)).toPoint();
  // The control: with no step over it, the screen hears the press.
  QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, beside);
  ASSERT_EQ(probe->property("presses").toInt(), 1) << "the spot is not the screen's";

  state(linking(), {{"step", "APPROVE"}, {"path", QStringList{"APPROVE"}}, {"agentName", "Local agent"}});
  ASSERT_TRUE(waitUntil([&] { return shows("agentLinkApproval"); }));
  for (const auto& [name, button] : std::vector<std::pair<const char*, Qt::MouseButton>>{
           {"left", Qt::LeftButton}, {"right", Qt::RightButton}, {"middle", Qt::MiddleButton}}) {
    SCOPED_TRACE(name);
    QTest::mouseClick(view.window(), button, Qt::NoModifier, beside);
    platform::uitest::nextMainTurns();
    EXPECT_EQ(probe->property("presses").toInt(), 1) << "the screen beneath the step heard the press";
    EXPECT_TRUE(platform::openPopupLayers(view.window()).empty()) << "a menu opened beneath the step";
  }
}

// A pushed step hides the agents screen: Tab and Shift+Tab go round the step's own controls and
// never stop on the screen's refresh button or rows beneath it.
TEST_F(AgentsScreensTest, APushedStepAloneTakesTheKeyboard) {
  platform::FocusChain::install(view.window());
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  const auto stopsUnder = [&](QQuickItem* part) {
    int under = 0;
    for (QQuickItem* stop : platform::FocusChain::stops(view.window())) under += part->isAncestorOf(stop) ? 1 : 0;
    return under;
  };
  ASSERT_GT(stopsUnder(item("agentsScaffold")), 0) << "the agents screen has stops of its own";

  state(linking(), {{"step", "APPROVE"}, {"path", QStringList{"APPROVE"}}, {"agentName", "Local agent"},
                    {"showsFamily", true}});
  ASSERT_TRUE(waitUntil([&] { return shows("agentLinkApproval"); }));
  QQuickItem* step = item("agentsLinkStep_0");
  const auto stops = platform::FocusChain::stops(view.window());
  ASSERT_FALSE(stops.empty());
  EXPECT_EQ(stopsUnder(step), static_cast<int>(stops.size())) << "a stop beneath the pushed step";
  for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    for (std::size_t press = 0; press <= stops.size(); ++press) {
      QTest::keyClick(view.window(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      QQuickItem* focused = view.window()->activeFocusItem();
      EXPECT_TRUE(focused != nullptr && step->isAncestorOf(focused))
          << "the keyboard went beneath the step: " << (focused ? focused->objectName().toStdString() : "nowhere");
    }
  }
}

// Escape in a pushed step goes back that one step (never closing the agents screen under it),
// and the keyboard goes back to the control of the screen that opened the step.
TEST_F(AgentsScreensTest, EscapeInAPushedStepGoesBackToWhatOpenedIt) {
  platform::FocusChain::install(view.window());
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  QQuickItem* opener = nullptr;
  for (QQuickItem* stop : platform::FocusChain::stops(view.window())) {
    if (item("agentsScaffold")->isAncestorOf(stop)) opener = stop;
  }
  ASSERT_NE(opener, nullptr) << "the agents screen has no stop";
  opener->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(view.window(), Qt::Key_Shift);
  state(linking(), {{"step", "ENTER_CODE"}, {"path", QStringList{"ENTER_CODE"}}});
  ASSERT_TRUE(waitUntil([&] { return shows("agentLinkCode"); }));
  QQuickItem* step = item("agentsLinkStep_0");
  ASSERT_TRUE(waitUntil([&] { return step->isAncestorOf(view.window()->activeFocusItem()); }));
  QTest::keyClick(view.window(), Qt::Key_Escape);
  EXPECT_TRUE(calls().contains("popSteps 1")) << calls().join(", ").toStdString();
  EXPECT_FALSE(calls().contains("dismiss")) << "Escape closed the agents screen: " << calls().join(", ").toStdString();
  // The view model pops the step.
  state(linking(), {{"step", "IDLE"}, {"path", QStringList{}}});
  ASSERT_TRUE(waitUntil([&] { return item("agentsLinkStep_0") == nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return opener->hasActiveFocus(); }))
      << "the keyboard is on "
      << (view.window()->activeFocusItem() ? view.window()->activeFocusItem()->objectName().toStdString() : "nothing");
}

// The agents screen shows Claude's setup steps (no embedded page: no web engine here).
QVariantMap claudeSetup() {
  return {{"available", QVariantList{QVariantMap{{"agent", "CLAUDE"}, {"name", "Claude"}, {"icon", "ic_bot"},
                                                 {"setupPageUrl", ""},
                                                 {"setupUrl", "https://vorla.example.test/agents#claude"}}}},
          {"detail", QVariantMap{{"kind", "Setup"}, {"agent", "CLAUDE"}}}};
}

// The first stop of the window's Tab loop at or below `part`, else null.
QQuickItem* stopIn(QQuickItem* part) {
  if (part == nullptr) return nullptr;
  for (QQuickItem* stop : platform::FocusChain::stops(part->window())) {
    if (stop == part || part->isAncestorOf(stop)) return stop;
  }
  return nullptr;
}

std::string nameOf(const QQuickItem* item) {
  if (item == nullptr) return "nothing";
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(const_cast<QQuickItem*>(item));
  return std::string(item->metaObject()->className()) + " " + item->objectName().toStdString() + " \"" +
         (face ? face->text(QAccessible::Name).toStdString() : std::string()) + "\"";
}

// A pushed step that goes back (Escape, or its Back button pressed from the keys) gives the
// keyboard back to the control that opened it, "Enter code" of the agent's setup steps, ringed as
// after a Tab, and a reader hears that control: with the screen in a sheet, as the window shows it
// (the keyboard fell to the sheet's first stop, "Close agents": the steps' return waited while any
// modal layer was up, the sheet itself included).
struct StepBack {
  const char* name;
  bool byBackButton;  // else Escape
};

class PushedStepBackTest : public AgentsScreensTest, public ::testing::WithParamInterface<StepBack> {
 protected:
  const char* host() const override { return kInASheet; }
};

TEST_P(PushedStepBackTest, TheKeyboardGoesBackToEnterCode) {
  const StepBack& row = GetParam();
  platform::PopupPointerRule::install();
  platform::FocusChain::install(view.window());
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  state(agents(), claudeSetup());
  ASSERT_TRUE(waitUntil([&] { return shows("agentSetupEnterCode") && stopIn(item("agentSetupEnterCode")) != nullptr; }));
  QQuickItem* const enterCode = stopIn(item("agentSetupEnterCode"));
  enterCode->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(view.window(), Qt::Key_Space);
  EXPECT_TRUE(calls().contains("startLinking")) << calls().join(", ").toStdString();
  state(linking(), {{"step", "ENTER_CODE"}, {"path", QStringList{"ENTER_CODE"}}});
  QQuickItem* step = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    step = item("agentsLinkStep_0");
    return step != nullptr && step->isAncestorOf(view.window()->activeFocusItem());
  })) << "the step did not take the keyboard: " << nameOf(view.window()->activeFocusItem());

  QQuickItem* const back = stopIn(findItem(step, "modalHeaderBack"));
  ASSERT_NE(back, nullptr) << "the step has no Back button";
  if (row.byBackButton) back->forceActiveFocus(Qt::BacktabFocusReason);
  platform::uitest::ScreenReader reader;
  QSignalSpy ringed(&platform::KeyboardReturns::shared(), &platform::KeyboardReturns::returnedFromKeys);
  QTest::keyClick(view.window(), row.byBackButton ? Qt::Key_Space : Qt::Key_Escape);
  EXPECT_TRUE(calls().contains("popSteps 1")) << calls().join(", ").toStdString();
  EXPECT_FALSE(calls().contains("dismiss")) << "the agents screen closed: " << calls().join(", ").toStdString();
  // The view model pops the step.
  state(linking(), {{"step", "IDLE"}, {"path", QStringList{}}});
  ASSERT_TRUE(waitUntil([&] { return item("agentsLinkStep_0") == nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return enterCode->hasActiveFocus(); }))
      << "the keyboard is on " << nameOf(view.window()->activeFocusItem());
  EXPECT_TRUE(waitUntil([&] { return !reader.focusMoves().empty() && reader.focusMoves().back().object == enterCode; }))
      << "heard " << (reader.focusMoves().empty() ? "nothing" : platform::uitest::describe(reader.focusMoves().back()));
  if (!reader.focusMoves().empty()) {
    const auto& dialogs = reader.focusMoves().back().dialogs;
    EXPECT_TRUE(!dialogs.empty() && dialogs.front().name == "Agents") << platform::uitest::describe(reader.focusMoves().back());
  }
  for (const platform::uitest::FocusMove& move : reader.focusMoves())
    EXPECT_TRUE(move.object == enterCode) << "heard on the way: " << platform::uitest::describe(move);
  const auto ringedOn = [&] {
    for (const QList<QVariant>& each : ringed)
      if (each.value(0).value<QQuickItem*>() == enterCode) return true;
    return false;
  };
  EXPECT_TRUE(waitUntil(ringedOn)) << "\"Enter code\" took the keyboard without its ring";
}

INSTANTIATE_TEST_SUITE_P(Ways, PushedStepBackTest,
                         ::testing::Values(StepBack{"InASheetByEscape", false}, StepBack{"InASheetByItsBackButton", true}),
                         [](const ::testing::TestParamInfo<StepBack>& info) { return std::string(info.param.name); });

// An agent chosen from its row by the keys (Return, Space) shows its setup steps, which take the
// keyboard as they show: a reader hears their first control, named, in the dialog "Agents", and
// nothing of the catalogue on the way (the keyboard stayed on the row, and a reader heard nothing
// of the steps). Chosen while another agent's steps show, the same. Escape there goes back to the
// row, a second Escape closes the sheet.
struct ChosenByKeys {
  const char* name;
  const char* row;
  const char* agent;
  Qt::Key key;
  bool anotherShown;  // Claude's steps show as the row is chosen
};

class AgentChosenByKeysTest : public AgentsScreensTest, public ::testing::WithParamInterface<ChosenByKeys> {
 protected:
  const char* host() const override { return kInASheet; }
};

TEST_P(AgentChosenByKeysTest, ItsStepsTakeTheKeyboard) {
  const ChosenByKeys& row = GetParam();
  platform::PopupPointerRule::install();
  platform::FocusChain::install(view.window());
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  const auto agent = [](const char* id, const char* name) {
    return QVariantMap{{"agent", id}, {"name", name}, {"icon", "ic_bot"}, {"setupPageUrl", ""},
                       {"setupUrl", QString("https://vorla.example.test/agents#") + id}};
  };
  state(agents(), {{"available", QVariantList{agent("CLAUDE", "Claude"), agent("CHATGPT", "ChatGPT")}},
                   {"detail", row.anotherShown ? QVariant(QVariantMap{{"kind", "Setup"}, {"agent", "CLAUDE"}}) : QVariant()}});
  ASSERT_TRUE(waitUntil([&] { return stopIn(item(row.row)) != nullptr; })) << "no " << row.row;
  if (row.anotherShown) ASSERT_TRUE(waitUntil([&] { return shows("agentSetupView"); }));
  QQuickItem* const rowStop = stopIn(item(row.row));
  rowStop->forceActiveFocus(Qt::TabFocusReason);
  platform::uitest::ScreenReader reader;
  QTest::keyClick(view.window(), row.key);
  EXPECT_TRUE(calls().contains(QString("openSetup ") + row.agent)) << calls().join(", ").toStdString();
  // The view model shows the agent's steps.
  state(agents(), {{"detail", QVariantMap{{"kind", "Setup"}, {"agent", row.agent}}}});
  const auto inSteps = [&](const QObject* object) {
    QQuickItem* steps = item("agentSetupView");
    for (auto* at = qobject_cast<const QQuickItem*>(object); at != nullptr; at = at->parentItem())
      if (at == steps) return true;
    return false;
  };
  EXPECT_TRUE(waitUntil([&] { return inSteps(view.window()->activeFocusItem()); }))
      << "the keyboard is on " << nameOf(view.window()->activeFocusItem());
  ASSERT_TRUE(waitUntil([&] { return !reader.focusMoves().empty() && inSteps(reader.focusMoves().back().object.data()); }))
      << "heard " << (reader.focusMoves().empty() ? "nothing" : platform::uitest::describe(reader.focusMoves().back()));
  const platform::uitest::FocusMove& heard = reader.focusMoves().back();
  EXPECT_TRUE(platform::uitest::landsOnANamedControl(heard)) << platform::uitest::describe(heard);
  EXPECT_TRUE(!heard.dialogs.empty() && heard.dialogs.front().name == "Agents") << platform::uitest::describe(heard);
  for (const platform::uitest::FocusMove& move : reader.focusMoves())
    EXPECT_TRUE(inSteps(move.object.data())) << "heard on the way: " << platform::uitest::describe(move);
  // Escape in the steps goes back to the row they were chosen from, heard there; a second Escape
  // closes the sheet (the first closed it).
  reader.clear();
  QTest::keyClick(view.window(), Qt::Key_Escape);
  EXPECT_FALSE(calls().contains("dismiss")) << "Escape in the steps closed the sheet: " << calls().join(", ").toStdString();
  EXPECT_TRUE(waitUntil([&] { return view.window()->activeFocusItem() == stopIn(item(row.row)); }))
      << "Escape took the keyboard to " << nameOf(view.window()->activeFocusItem());
  EXPECT_TRUE(waitUntil([&] { return !reader.focusMoves().empty() && reader.focusMoves().back().object == stopIn(item(row.row)); }))
      << "heard " << (reader.focusMoves().empty() ? "nothing" : platform::uitest::describe(reader.focusMoves().back()));
  QTest::keyClick(view.window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return calls().contains("dismiss"); })) << calls().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AgentChosenByKeysTest,
    ::testing::Values(ChosenByKeys{"ReturnOnClaude", "agentAvailableRow_CLAUDE", "CLAUDE", Qt::Key_Return, false},
                      ChosenByKeys{"SpaceOnChatGPTWhileClaudesStepsShow", "agentAvailableRow_CHATGPT", "CHATGPT",
                                   Qt::Key_Space, true}),
    [](const ::testing::TestParamInfo<ChosenByKeys>& info) { return std::string(info.param.name); });

// An agent's setup steps: "Open these steps in your browser" takes the keyboard by Tab, is heard
// by its words as a link (it opens a web address; made as a button control, a reader heard a
// push button), and Space opens it.
TEST_F(AgentsScreensTest, TheSetupStepsBrowserLinkIsATabStop) {
  struct Opener final : platform::IUrlOpener {
    std::vector<std::string> opened;
    bool open(std::string_view url) override {
      opened.emplace_back(url);
      return true;
    }
  };
  auto opener = std::make_shared<Opener>();
  AgentSetupPolicy::setUrlOpenerForProcess(opener);
  const auto restore = qScopeGuard([] { AgentSetupPolicy::setUrlOpenerForProcess(nullptr); });
  platform::FocusChain::install(view.window());
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  // A reader listens as the steps are made.
  platform::uitest::ScreenReader reader;
  state(agents(), {{"available", QVariantList{QVariantMap{{"agent", "CLAUDE"}, {"name", "Claude"}, {"icon", "ic_bot"},
                                                          {"setupPageUrl", ""},
                                                          {"setupUrl", "https://vorla.example.test/agents#claude"}}}},
                   {"detail", QVariantMap{{"kind", "Setup"}, {"agent", "CLAUDE"}}}});
  ASSERT_TRUE(waitUntil([&] { return shows("agentSetupBrowserLink"); }));
  QQuickItem* link = item("agentSetupBrowserLink");
  const auto stops = platform::FocusChain::stops(view.window());
  EXPECT_NE(std::find(stops.begin(), stops.end(), link), stops.end()) << "the link is no Tab stop";
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(link);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->text(QAccessible::Name), "Open these steps in your browser");
  EXPECT_EQ(face->role(), QAccessible::Link);
  link->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(view.window(), Qt::Key_Space);
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://vorla.example.test/agents#claude"});
}

TEST_F(AgentsScreensTest, TheCodeFieldFormatsAndKeepsWhatWasTyped) {
  state(linking(), {{"step", "ENTER_CODE"}, {"path", QStringList{"ENTER_CODE"}}});
  ASSERT_TRUE(waitUntil([&] { return item("agentLinkCodeField") != nullptr; }));
  QQuickItem* field = item("agentLinkCodeField");
  auto edit = [&](const QString& text) { QMetaObject::invokeMethod(field, "textEdited", Q_ARG(QString, text)); };

  edit("abcd efgh");
  EXPECT_EQ(field->property("text").toString(), "ABCD-EFGH");
  EXPECT_TRUE(calls().contains("setCode ABCD-EFGH"));
  edit("vorla://link#ABCD-EFGH");
  EXPECT_EQ(field->property("text").toString(), "ABCD-EFGH");

  // A late echo of an earlier text leaves what was typed since.
  edit("A");
  edit("AB");
  edit("ABC");
  state(linking(), {{"code", "AB"}});
  EXPECT_EQ(field->property("text").toString(), "ABC");
  // A code from elsewhere replaces it.
  state(linking(), {{"code", "WXYZ-1234"}});
  EXPECT_EQ(field->property("text").toString(), "WXYZ-1234");

  // Seven characters: Continue disabled, Return inert.
  edit("ABCD-EFG");
  state(linking(), {{"code", "ABCD-EFG"}, {"canLookUp", false}});
  EXPECT_TRUE(item("agentLinkCodeContinue")->property("isDisabled").toBool());
  QMetaObject::invokeMethod(field, "submitted");
  EXPECT_FALSE(calls().contains("lookUp"));
  // Complete, and again while a lookup runs.
  state(linking(), {{"canLookUp", true}});
  QMetaObject::invokeMethod(field, "submitted");
  EXPECT_EQ(calls().count("lookUp"), 1);
  state(linking(), {{"isLookingUp", true}});
  QMetaObject::invokeMethod(field, "submitted");
  EXPECT_EQ(calls().count("lookUp"), 1);
  EXPECT_TRUE(item("agentLinkCodeContinue")->property("isLoading").toBool());

  // A lookup alert shows here; closed, the field has the focus again.
  state(linking(), {{"isLookingUp", false}, {"alert", "LOOKUP_FAILED"}});
  linking()->setProperty("codeAlertMessage", "Vorla couldn’t check that code. Try again.");
  QObject* codeAlert = alert("agentLinkCodeAlert", "agentLinkCode");
  ASSERT_NE(codeAlert, nullptr);
  EXPECT_EQ(codeAlert->property("text").toString(), "Vorla couldn’t check that code. Try again.");
  EXPECT_EQ(codeAlert->property("title").toString(), "Couldn’t use that code");
  view.window()->contentItem()->forceActiveFocus();
  ASSERT_FALSE(field->hasActiveFocus());
  linking()->setProperty("codeAlertMessage", "");
  state(linking(), {{"alert", QVariant()}});
  EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
}

TEST_F(AgentsScreensTest, ApprovalLinkedAndDetailTexts) {
  state(linking(), {{"step", "APPROVE"}, {"path", QStringList{"APPROVE"}}, {"agentName", QVariant()},
                    {"redirectHost", QVariant()}});
  ASSERT_TRUE(waitUntil([&] { return item("agentLinkApproval") != nullptr; }));
  QQuickItem* approval = item("agentLinkApproval");
  EXPECT_EQ(heroText(approval, "headline"), "An agent");
  EXPECT_EQ(heroText(approval, "description"), "Wants to work with your notes.");
  // Only Personal chosen: its toggle cannot be turned off.
  EXPECT_TRUE(item("agentLinkApprovalPersonal")->property("isDisabled").toBool());
  EXPECT_FALSE(item("agentLinkApprovalFamily")->isVisible());
  // Declining: everything disabled.
  state(linking(), {{"showsFamily", true}, {"family", false}, {"isDeclining", true}});
  EXPECT_TRUE(item("agentLinkApprovalFamily")->property("isDisabled").toBool());
  EXPECT_TRUE(item("agentLinkApprovalApprove")->property("isDisabled").toBool());
  EXPECT_TRUE(item("agentLinkApprovalDecline")->property("isDisabled").toBool());
  // A failed approval: "Try again" and the approval alert.
  state(linking(), {{"isDeclining", false}, {"approveFailed", true}, {"alert", "APPROVE_FAILED"}});
  linking()->setProperty("alertTitle", "Couldn’t link this agent");
  linking()->setProperty("approvalAlertMessage", "Linking didn’t finish. Check your connection and try again.");
  EXPECT_EQ(item("agentLinkApprovalApprove")->property("title").toString(), "Try again");
  EXPECT_FALSE(item("agentLinkApprovalFamily")->property("isDisabled").toBool());
  EXPECT_EQ(alert("agentLinkApprovalAlert", "agentLinkApproval")->property("title").toString(), "Couldn’t link this agent");

  state(linking(), {{"step", "LINKED"}, {"path", QStringList{"APPROVE", "LINKED"}}, {"alert", QVariant()}});
  linking()->setProperty("approvalAlertMessage", "");
  ASSERT_TRUE(waitUntil([&] { return item("agentLinkLinked") != nullptr; }));
  EXPECT_EQ(heroText(item("agentLinkLinked"), "description"), "Go back to An agent to finish.");

  // A busy detail.
  const QVariantMap row{{"linkId", "l1"}, {"name", QVariant()}, {"title", "An agent"}, {"iconName", "ic_bot"},
                        {"personal", true}, {"family", false}, {"canTurnOffPersonal", false}, {"canTurnOffFamily", true},
                        {"spacesSummary", "Personal notes"}};
  state(linking(), {{"step", "IDLE"}, {"path", QStringList{}}});
  state(agents(), {{"links", QVariantList{row}}, {"detail", QVariantMap{{"kind", "Link"}, {"linkId", "l1"}}},
                   {"detailLink", row}, {"busyLinkId", "l1"}, {"inFamily", true}});
  ASSERT_TRUE(waitUntil([&] { return item("agentLinkDetailStatus") != nullptr; }));
  EXPECT_EQ(item("agentLinkDetailStatus")->property("text").toString(), "Saving…");
  EXPECT_TRUE(item("agentLinkDetailUnlink")->property("isDisabled").toBool());
  EXPECT_EQ(QQmlProperty::read(item("agentLinkDetailUnlink"), "Accessible.name", qmlContext(item("agentLinkDetailUnlink"))).toString(), "Unlink An agent");
  state(agents(), {{"busyLinkId", QVariant()}});
  EXPECT_EQ(item("agentLinkDetailStatus")->property("text").toString(), "Linked");
  EXPECT_TRUE(item("agentLinkDetailPersonal")->property("isDisabled").toBool());
  EXPECT_FALSE(item("agentLinkDetailFamily")->property("isDisabled").toBool());
  EXPECT_TRUE(item("agentLinkRow_l1")->property("isSelected").toBool());
}

TEST_F(AgentsScreensTest, TheAgentsScreensCardsFamilyDetailAndAlerts) {
  const QVariantMap row{{"linkId", "l1"}, {"title", "Claude"}, {"iconName", "agent_logo_claude"},
                        {"spacesSummary", "Personal notes"}};
  // Links while loading: the loading card.
  state(agents(), {{"links", QVariantList{row}}, {"isLoading", true}});
  EXPECT_TRUE(shows("agentsStateLoading"));
  EXPECT_EQ(item("agentLinkRow_l1"), nullptr);
  // A failed load, offline and online.
  state(agents(), {{"isLoading", false}, {"loadFailed", true}, {"offline", true}});
  EXPECT_EQ(item("agentsStateMessage")->property("text").toString(),
            "You’re offline. Vorla checks your agents when you reconnect.");
  EXPECT_EQ(item("agentsTryAgain"), nullptr);
  state(agents(), {{"offline", false}});
  EXPECT_EQ(item("agentsStateMessage")->property("text").toString(), "Vorla couldn’t check your agents.");
  ASSERT_TRUE(waitUntil([&] { return item("agentsTryAgain") != nullptr; }));
  QMetaObject::invokeMethod(item("agentsTryAgain"), "action");
  EXPECT_EQ(calls().count("refresh"), 2);  // once when shown
  // Loaded: the rows.
  state(agents(), {{"loadFailed", false}});
  ASSERT_TRUE(waitUntil([&] { return item("agentLinkRow_l1") != nullptr; }));
  EXPECT_FALSE(shows("agentsStateCard"));

  // The family: a member without links left out upstream leaves the card's message.
  state(agents(), {{"showsFamily", true}, {"family", QVariantList{}}});
  EXPECT_TRUE(shows("agentsFamilyEmpty"));
  state(agents(), {{"family", QVariantList{QVariantMap{{"accountId", "b"}, {"title", "Family member"}, {"verified", false},
                                                       {"links", QVariantList{}}}}}});
  EXPECT_FALSE(shows("agentsFamilyEmpty"));
  EXPECT_NE(item("agentsFamilyMember_b"), nullptr);

  // A link detail naming an unknown link: a blank column.
  state(agents(), {{"detail", QVariantMap{{"kind", "Link"}, {"linkId", "gone"}}}, {"detailLink", QVariant()}});
  EXPECT_FALSE(shows("agentsEmptyDetail"));
  EXPECT_EQ(item("agentLinkDetail"), nullptr);
  state(agents(), {{"detail", QVariant()}});
  EXPECT_TRUE(shows("agentsEmptyDetail"));

  // Unlink asks first; Cancel calls nothing.
  state(agents(), {{"detail", QVariantMap{{"kind", "Link"}, {"linkId", "l1"}}}, {"detailLink", row}});
  ASSERT_TRUE(waitUntil([&] { return item("agentLinkDetailUnlink") != nullptr; }));
  QMetaObject::invokeMethod(item("agentLinkDetailUnlink"), "action");
  QObject* confirm = alert("agentsUnlinkConfirmation");
  ASSERT_FALSE(confirm->property("text").isNull());
  EXPECT_EQ(confirm->property("title").toString(), "Unlink this agent?");
  QMetaObject::invokeMethod(confirm, "action", Q_ARG(int, 1));
  QMetaObject::invokeMethod(confirm, "dismiss");
  EXPECT_TRUE(confirm->property("text").isNull());
  for (const auto& call : calls()) EXPECT_FALSE(call.startsWith("unlink")) << call.toStdString();
  QMetaObject::invokeMethod(item("agentLinkDetailUnlink"), "action");
  QMetaObject::invokeMethod(confirm, "action", Q_ARG(int, 0));
  QMetaObject::invokeMethod(confirm, "dismiss");
  EXPECT_TRUE(calls().contains("unlink l1"));

  // The error alert.
  agents()->setProperty("errorText", "Its spaces didn’t change. Check your connection and try again.");
  QObject* error = alert("agentsErrorAlert");
  EXPECT_EQ(error->property("title").toString(), "Your agents couldn’t be updated");
  EXPECT_EQ(error->property("text").toString(), "Its spaces didn’t change. Check your connection and try again.");
  QMetaObject::invokeMethod(error, "dismiss");
  EXPECT_TRUE(calls().contains("clearError"));
}

}  // namespace
}  // namespace vorla::app::agents_screens_ui_test
