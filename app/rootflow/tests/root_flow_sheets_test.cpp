// The root flow's sheets on screen (offscreen) over a root view model on a scripted root state:
// each flag's sheet at its size, recording its step; Escape closes the sheets the user may close
// and only those; "Onboarding shown" once per showing; the join sheet hidden during onboarding,
// then the join flow at its size; the permission sheet covered while loading, closing a sheet or
// requesting one; and a sheet destroyed while up reporting its dismissal once.
#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/connectors/tests/connectors_stand_in.hpp"
#include "shared/sharedviewmodel/agents/agents_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/agent_view_model_fakes.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/settings/join_invitation_view_model.hpp"
#include "app/settings/push_permission_view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/log/system_log.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::root_flow_sheets_test {
namespace {

using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using platform::uitest::activate;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// A join invitation whose flow asks for its sheet (a preview of Ada's family) when the test says
// so; its calls are recorded.
struct AskingJoinInvitation {
  void ask(bool asks) {
    state.set(asks ? sharedviewmodel::JoinUiState{sharedviewmodel::join_state::Preview{.inviterName = "Ada"}}
                   : sharedviewmodel::JoinUiState{sharedviewmodel::join_state::Hidden{}});
    ASSERT_TRUE(waitUntil([&] { return viewModel.presentsFlow() == asks; }));
  }
  bool isCovered() const { return viewModel.isCovered(); }

  platform::MutableStateStream<sharedviewmodel::JoinUiState> state{sharedviewmodel::join_state::Hidden{}};
  std::vector<std::string> calls;
  JoinInvitationViewModel viewModel{JoinInvitationCalls{.states = state.asStateStream(),
                                                        .join = [this] { calls.push_back("join"); },
                                                        .notNow = [this] { calls.push_back("notNow"); },
                                                        .close = [this] { calls.push_back("close"); },
                                                        .setAcknowledged = [](bool) {}}};
};

const char* const kSheets = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.RootFlow
import Vorla.RootFlow.Model
import Vorla.Settings
Item {
  id: root
  width: 1200; height: 900
  required property RootViewModel rootViewModel
  required property JoinInvitationViewModel join
  required property PushPermissionViewModel push
  property bool built: true
  Environment.theme: AppTheme.theme
  Loader {
    anchors.fill: parent
    active: root.built
    sourceComponent: RootFlowSheets {
      objectName: "sheets"
      anchors.fill: parent
      viewModel: root.rootViewModel
      joinInvitation: root.join
      pushPermission: root.push
    }
  }
}
)";

class RootFlowSheetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The connectors screen finds its shared view model in the process container; it closes
    // through the flow's dismissal, which the coordinator answers by leaving the flow.
    connectors.onDismissed = [this] {
      told.push_back(RootStep::CONNECTORS_FLOW);
      state(RootStep::MAIN);
    };
    // The agents screen likewise: its close (Escape included) dismisses the flow.
    agents = std::make_shared<sharedviewmodel::AgentsSharedViewModel>(sharedviewmodel::AgentsSharedViewModel::Collaborators{
        .agentLists = std::make_shared<sharedviewmodel::testing_support::FakeAgentLists>(),
        .agentNames = std::make_shared<sharedviewmodel::testing_support::FakeAgentNamesRepo>(),
        .access = access.asStateStream(),
        .familyState = family.asStateStream(),
        .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
        .coordinator = sharedviewmodel::RootFlowPresence{root.asStateStream(),
                                                         [this](RootStep step) {
                                                           if (step != RootStep::AGENTS_FLOW) return;
                                                           told.push_back(step);
                                                           state(RootStep::MAIN);
                                                         }},
        .scope = agentsScope,
        .online = online.asStateStream()});
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    module->single<sharedviewmodel::ConnectorsSharedViewModel>(
        [this](platform::Container&) { return connectors.shared; });
    module->single<sharedviewmodel::AgentsSharedViewModel>([this](platform::Container&) { return agents; });
    platform::Container::startGlobal({module});
    ASSERT_TRUE(view.loadText(kSheets, {{"rootViewModel", QVariant::fromValue<QObject*>(&viewModel)},
                                        {"join", QVariant::fromValue<QObject*>(&join.viewModel)},
                                        {"push", QVariant::fromValue<QObject*>(&push)}}))
        << view.errors().toStdString();
    ASSERT_TRUE(activate(view.window()));
  }

  void state(RootStep step) { viewModel.apply(RootState{.currentStep = step}); }
  QObject* sheet(const char* name) const { return view.root()->findChild<QObject*>(name); }
  bool isUp(const char* name) const {
    QObject* s = sheet(name);
    return s != nullptr && s->property("opened").toBool();
  }
  void escape() { QTest::keyClick(view.window(), Qt::Key_Escape); }

  testing_support::ConnectorsStandIn connectors;
  platform::Scope agentsScope = platform::Scope::create();
  platform::MutableStateStream<account::AccountAccessStatePtr> access{sharedviewmodel::testing_support::notReady()};
  platform::MutableStateStream<family::FamilyState> family{family::FamilyState{}};
  platform::MutableStateStream<bool> online{true};
  platform::MutableStateStream<flowcoordinator::RootState> root{RootState{.currentStep = RootStep::MAIN}};
  std::shared_ptr<sharedviewmodel::AgentsSharedViewModel> agents;
  std::vector<RootStep> told;
  RootViewModel viewModel{nullptr, nullptr, nullptr,
                          {.rootState = std::nullopt,
                           .onFlowPresentationDismissed = [this](RootStep step) { told.push_back(step); }}};
  AskingJoinInvitation join;
  PushPermissionViewModel push;
  QmlView view;
};

// Each flag's sheet comes up at its size and records its step; Escape closes settings,
// connectors and agents (the flag false, the coordinator told) and no other.
TEST_F(RootFlowSheetsTest, EachFlagsSheetAtItsSizeAndEscapeClosesOnlyTheDismissibleOnes) {
  struct Row {
    RootStep step;
    const char* sheet;
    const char* flag;
    double width, height;
    bool dismissible;
    // The screen the sheet shows while up.
    const char* screen;
  };
  using enum RootStep;
  const std::vector<Row> rows = {
      {ONBOARDING_FLOW, "onboardingSheet", "showOnboardingFlow", 560, 720, false, "composedFlowView"},
      {LEGAL_UPDATE, "legalUpdateSheet", "showLegalUpdate", 560, 720, false, "legalUpdateView"},
      {APP_UPDATE, "appUpdateSheet", "showAppUpdate", 560, 720, false, "appUpdateView"},
      {LOGIN_FLOW, "loginSheet", "showLoginFlow", 560, 720, false, "composedFlowView"},
      {SETTINGS_FLOW, "settingsSheet", "showSettingsFlow", 560, 680, true, "composedFlowView"},
      {CONNECTORS_FLOW, "connectorsSheet", "isShowingConnectors", 900, 680, true, "connectorsView"},
      {AGENTS_FLOW, "agentsSheet", "isShowingAgents", 900, 680, true, "agentsView"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sheet);
    told.clear();
    state(MAIN);
    ASSERT_FALSE(viewModel.isAwaitingFlowDismissal());
    state(row.step);
    ASSERT_TRUE(waitUntil([&] { return isUp(row.sheet); }));
    EXPECT_EQ(viewModel.visibleFlowStep(), row.step);
    ASSERT_TRUE(waitUntil([&] { return sheet(row.sheet)->property("width").toDouble() == row.width; }))
        << sheet(row.sheet)->property("width").toDouble();
    EXPECT_EQ(sheet(row.sheet)->property("height").toDouble(), row.height);
    // Its screen, read from its file as the sheet came up, lies in the sheet.
    EXPECT_NE(findItem(view.window()->contentItem(), row.screen), nullptr);

    escape();
    EXPECT_EQ(isUp(row.sheet), !row.dismissible);
    EXPECT_EQ(viewModel.property(row.flag).toBool(), !row.dismissible);
    EXPECT_EQ(told, row.dismissible ? std::vector<RootStep>{row.step} : std::vector<RootStep>{});
    EXPECT_EQ(viewModel.visibleFlowStep(), row.dismissible ? std::nullopt : std::optional(row.step));
  }
  // A sheet the view model closed is not the user's: the coordinator hears nothing.
  told.clear();
  state(MAIN);
  EXPECT_FALSE(isUp("loginSheet"));
  EXPECT_FALSE(viewModel.isAwaitingFlowDismissal());
  EXPECT_TRUE(told.empty());
}

// Moving from one flow to another closes the first sheet, then shows the next.
TEST_F(RootFlowSheetsTest, AnotherFlowWaitsForTheVisibleSheetToGo) {
  state(RootStep::LOGIN_FLOW);
  ASSERT_TRUE(waitUntil([&] { return isUp("loginSheet"); }));
  state(RootStep::SETTINGS_FLOW);
  ASSERT_TRUE(waitUntil([&] { return isUp("settingsSheet"); }));
  EXPECT_FALSE(isUp("loginSheet"));
  EXPECT_FALSE(viewModel.isAwaitingFlowDismissal());
  EXPECT_EQ(viewModel.visibleFlowStep(), RootStep::SETTINGS_FLOW);
  EXPECT_TRUE(told.empty());
}

TEST_F(RootFlowSheetsTest, OnboardingShownIsLoggedOncePerShowing) {
  const auto log = std::make_shared<platform::CapturingLogSink>();
  const platform::ScopedLogSink installed(log);
  const auto shown = [&] {
    int n = 0;
    for (const platform::LogRecord& r : log->records()) {
      if (r.message != "Onboarding shown") continue;
      EXPECT_EQ(r.subsystem, "ai.vorlaapp.vorla.macos");
      EXPECT_EQ(r.category, "Launch");
      ++n;
    }
    return n;
  };
  state(RootStep::ONBOARDING_FLOW);
  ASSERT_TRUE(waitUntil([&] { return isUp("onboardingSheet"); }));
  EXPECT_EQ(shown(), 1);
  state(RootStep::ONBOARDING_FLOW);
  EXPECT_EQ(shown(), 1);
  state(RootStep::MAIN);
  EXPECT_FALSE(isUp("onboardingSheet"));
  state(RootStep::ONBOARDING_FLOW);
  ASSERT_TRUE(waitUntil([&] { return isUp("onboardingSheet"); }));
  EXPECT_EQ(shown(), 2);
}

TEST_F(RootFlowSheetsTest, TheJoinSheetIsHiddenDuringOnboardingAndShownAfter) {
  state(RootStep::ONBOARDING_FLOW);
  ASSERT_TRUE(waitUntil([&] { return isUp("onboardingSheet"); }));
  join.ask(true);
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(isUp("joinSheet"));
  EXPECT_TRUE(join.isCovered());

  state(RootStep::MAIN);
  ASSERT_TRUE(waitUntil([&] { return isUp("joinSheet"); }));
  EXPECT_FALSE(join.isCovered());
  // The join flow at its size, showing the preview; Escape does not close it: only its flow does.
  QQuickItem* flowView = findItem(view.window()->contentItem(), "joinInvitationFlowView");
  ASSERT_NE(flowView, nullptr);
  ASSERT_TRUE(waitUntil([&] { return sheet("joinSheet")->property("width").toDouble() == 520; }));
  EXPECT_EQ(sheet("joinSheet")->property("height").toDouble(), 620);
  QQuickItem* hero = findItem(flowView, "joinHero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->property("headline").toString(), QString::fromUtf8("Join Ada’s family?"));
  escape();
  EXPECT_TRUE(isUp("joinSheet"));
  EXPECT_TRUE(join.calls.empty());
  join.ask(false);
  EXPECT_TRUE(waitUntil([&] { return !isUp("joinSheet"); }));
}

TEST_F(RootFlowSheetsTest, ThePermissionSheetIsCoveredWhileLoadingClosingOrRequestingAFlow) {
  push.setPresented(true);
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(viewModel.isLoading());
  EXPECT_FALSE(isUp("permissionSheet"));
  EXPECT_TRUE(push.isCovered());

  state(RootStep::LOGIN_FLOW);
  ASSERT_TRUE(waitUntil([&] { return isUp("loginSheet"); }));
  EXPECT_FALSE(isUp("permissionSheet"));
  EXPECT_TRUE(push.isCovered());

  // While the login sheet closes to make room, the permission sheet stays down.
  std::vector<bool> upWhileAwaiting;
  QObject::connect(&viewModel, &RootViewModel::isAwaitingFlowDismissalChanged, &viewModel, [&] {
    if (viewModel.isAwaitingFlowDismissal()) upWhileAwaiting.push_back(isUp("permissionSheet") || !push.isCovered());
  });
  state(RootStep::MAIN);
  EXPECT_EQ(upWhileAwaiting, std::vector<bool>{false});
  ASSERT_TRUE(waitUntil([&] { return isUp("permissionSheet"); }));
  EXPECT_FALSE(push.isCovered());
  // The permission screen over the sheets' view model.
  QQuickItem* permission = findItem(view.window()->contentItem(), "pushPermissionView");
  ASSERT_NE(permission, nullptr);
  EXPECT_EQ(permission->property("viewModel").value<QObject*>(), &push);

  // Escape is the user's "Not now".
  escape();
  EXPECT_FALSE(isUp("permissionSheet"));
  EXPECT_FALSE(push.presented());
}

// A sheet destroyed while up (its content rebuilt) reports its dismissal once: the view model
// does not wait for it afterwards, and the rebuilt sheets show the flow again.
TEST_F(RootFlowSheetsTest, ASheetDestroyedWhileUpReportsItsDismissalOnce) {
  state(RootStep::LOGIN_FLOW);
  ASSERT_TRUE(waitUntil([&] { return isUp("loginSheet"); }));
  view.root()->setProperty("built", false);
  platform::uitest::nextMainTurns();
  ASSERT_EQ(sheet("loginSheet"), nullptr);
  EXPECT_EQ(told, std::vector<RootStep>{RootStep::LOGIN_FLOW});
  EXPECT_EQ(viewModel.visibleFlowStep(), std::nullopt);

  // The coordinator moves on: nothing is on screen, so nothing is awaited.
  state(RootStep::SETTINGS_FLOW);
  EXPECT_FALSE(viewModel.isAwaitingFlowDismissal());
  EXPECT_TRUE(viewModel.showSettingsFlow());

  view.root()->setProperty("built", true);
  ASSERT_TRUE(waitUntil([&] { return isUp("settingsSheet"); }));
  EXPECT_EQ(viewModel.visibleFlowStep(), RootStep::SETTINGS_FLOW);
  EXPECT_EQ(told, std::vector<RootStep>{RootStep::LOGIN_FLOW});
}

}  // namespace
}  // namespace vorla::app::root_flow_sheets_test
