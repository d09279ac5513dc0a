// The root view model over a scripted root state: which flag is up after each script of root
// states, sheets coming on screen and dismissal reports, whether it awaits a dismissal and for
// what, and which dismissals reach the root coordinator; its QML face by step names; and its
// observation of the root state stream.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariant>

#include <optional>
#include <string>
#include <vector>

#include "app/rootflow/model/root_view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::root_view_model_test {
namespace {

using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using Step = std::optional<RootStep>;

// One event of a script: a root state arrives, a sheet's content comes on screen, or a sheet
// reports its dismissal.
struct Event {
  enum Kind { State, OnScreen, Dismissed } kind;
  RootStep step;
};
Event state(RootStep step) { return {Event::State, step}; }
Event onScreen(RootStep step) { return {Event::OnScreen, step}; }
Event dismissed(RootStep step) { return {Event::Dismissed, step}; }

class RootViewModelTest : public ::testing::Test {
 protected:
  RootFlowCoordination coordination() {
    return {.rootState = rootState.asStateStream(),
            .onFlowPresentationDismissed = [this](RootStep step) { told.push_back(step); }};
  }
  static void run(RootViewModel& vm, const std::vector<Event>& script) {
    for (const Event& e : script) {
      switch (e.kind) {
        case Event::State:
          vm.apply(RootState{.currentStep = e.step});
          break;
        case Event::OnScreen:
          vm.setVisibleFlowStep(e.step);
          break;
        case Event::Dismissed:
          vm.flowPresentationDismissed(e.step);
          break;
      }
    }
  }
  void run(const std::vector<Event>& script) { run(viewModel, script); }
  // The flags that are up, by their steps, in the fields' order.
  std::vector<RootStep> flagsUp() const {
    std::vector<RootStep> up;
    if (viewModel.showOnboardingFlow()) up.push_back(RootStep::ONBOARDING_FLOW);
    if (viewModel.showLoginFlow()) up.push_back(RootStep::LOGIN_FLOW);
    if (viewModel.showSettingsFlow()) up.push_back(RootStep::SETTINGS_FLOW);
    if (viewModel.showLegalUpdate()) up.push_back(RootStep::LEGAL_UPDATE);
    if (viewModel.showAppUpdate()) up.push_back(RootStep::APP_UPDATE);
    if (viewModel.isShowingConnectors()) up.push_back(RootStep::CONNECTORS_FLOW);
    if (viewModel.isShowingAgents()) up.push_back(RootStep::AGENTS_FLOW);
    return up;
  }

  platform::MutableStateStream<RootState> rootState{RootState{}};
  std::vector<RootStep> told;
  RootViewModel viewModel{nullptr, nullptr, nullptr, coordination()};
};

TEST_F(RootViewModelTest, ScriptsOfRootStatesSheetsAndDismissals) {
  struct Case {
    const char* name;
    std::vector<Event> script;
    Step presented;
    bool awaiting;
    Step pending;
    Step visible;
    bool loading;
    std::vector<RootStep> told;
  };
  using enum RootStep;
  const std::vector<Case> cases = {
      {"a new one loads and shows nothing", {}, {}, false, {}, {}, true, {}},
      {"a flow step shows at once", {state(LOGIN_FLOW)}, LOGIN_FLOW, false, {}, {}, false, {}},
      {"the same step again changes nothing", {state(LOGIN_FLOW), onScreen(LOGIN_FLOW), state(LOGIN_FLOW)},
       LOGIN_FLOW, false, {}, LOGIN_FLOW, false, {}},
      {"MAIN with no sheet up shows nothing", {state(MAIN)}, {}, false, {}, {}, false, {}},
      {"MAIN over the visible login sheet closes it and awaits its dismissal",
       {state(LOGIN_FLOW), onScreen(LOGIN_FLOW), state(MAIN)}, {}, true, {}, LOGIN_FLOW, false, {}},
      {"then its report presents nothing and tells no one",
       {state(LOGIN_FLOW), onScreen(LOGIN_FLOW), state(MAIN), dismissed(LOGIN_FLOW)}, {}, false, {}, {}, false, {}},
      {"settings over the visible login sheet waits for its report",
       {state(LOGIN_FLOW), onScreen(LOGIN_FLOW), state(SETTINGS_FLOW)}, {}, true, SETTINGS_FLOW, LOGIN_FLOW, false, {}},
      {"then settings shows after the report",
       {state(LOGIN_FLOW), onScreen(LOGIN_FLOW), state(SETTINGS_FLOW), dismissed(LOGIN_FLOW)}, SETTINGS_FLOW, false,
       {}, {}, false, {}},
      {"agents arriving before the report wins",
       {state(LOGIN_FLOW), onScreen(LOGIN_FLOW), state(SETTINGS_FLOW), state(AGENTS_FLOW), dismissed(LOGIN_FLOW)},
       AGENTS_FLOW, false, {}, {}, false, {}},
      {"settings before the login sheet is on screen swaps at once", {state(LOGIN_FLOW), state(SETTINGS_FLOW)},
       SETTINGS_FLOW, false, {}, {}, false, {}},
      {"another step on screen counts as not on screen",
       {state(LOGIN_FLOW), onScreen(LEGAL_UPDATE), state(SETTINGS_FLOW)}, SETTINGS_FLOW, false, {}, LEGAL_UPDATE,
       false, {}},
      {"the user closes settings: the coordinator is told",
       {state(SETTINGS_FLOW), onScreen(SETTINGS_FLOW), dismissed(SETTINGS_FLOW)}, SETTINGS_FLOW, false, {}, {}, false,
       {SETTINGS_FLOW}},
      {"a report for another step leaves the visible step",
       {state(SETTINGS_FLOW), onScreen(SETTINGS_FLOW), dismissed(LOGIN_FLOW)}, SETTINGS_FLOW, false, {}, SETTINGS_FLOW,
       false, {LOGIN_FLOW}},
      {"a report for another step still ends the wait",
       {state(LOGIN_FLOW), onScreen(LOGIN_FLOW), state(SETTINGS_FLOW), dismissed(AGENTS_FLOW)}, SETTINGS_FLOW, false,
       {}, LOGIN_FLOW, false, {}},
      {"LOADING over a visible sheet closes it like MAIN",
       {state(MAIN), state(CONNECTORS_FLOW), onScreen(CONNECTORS_FLOW), state(LOADING)}, {}, true, {}, CONNECTORS_FLOW,
       true, {}},
      {"the latest state wins while awaiting, LOADING included",
       {state(LOGIN_FLOW), onScreen(LOGIN_FLOW), state(SETTINGS_FLOW), state(LOADING)}, {}, true, {}, LOGIN_FLOW, true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    told.clear();
    RootViewModel vm{nullptr, nullptr, nullptr, coordination()};
    run(vm, c.script);
    EXPECT_EQ(vm.presentedFlowStep(), c.presented);
    EXPECT_EQ(vm.isAwaitingFlowDismissal(), c.awaiting);
    EXPECT_EQ(vm.pendingFlowStep(), c.pending);
    EXPECT_EQ(vm.visibleFlowStep(), c.visible);
    EXPECT_EQ(vm.isLoading(), c.loading);
    EXPECT_EQ(told, c.told);
  }
}

// At most one flag is ever up, and it is the presented step's; `present` sets exactly one.
TEST_F(RootViewModelTest, PresentSetsExactlyTheStepsFlag) {
  using enum RootStep;
  for (const RootStep step : {ONBOARDING_FLOW, LOGIN_FLOW, SETTINGS_FLOW, LEGAL_UPDATE, APP_UPDATE, CONNECTORS_FLOW,
                              AGENTS_FLOW}) {
    viewModel.present(step);
    EXPECT_EQ(flagsUp(), std::vector<RootStep>{step}) << rootStepName(step).toStdString();
    EXPECT_EQ(viewModel.presentedFlowStep(), step);
  }
  viewModel.present(std::nullopt);
  EXPECT_TRUE(flagsUp().empty());
  // Two flags written up by hand: the first in the fields' order is the presented one.
  viewModel.setShowingAgents(true);
  viewModel.setShowLoginFlow(true);
  EXPECT_EQ(viewModel.presentedFlowStep(), LOGIN_FLOW);
}

// A swap notifies once per flag that changed and once for the presented step, and every notice
// goes out when the flags already hold their new values.
TEST_F(RootViewModelTest, ASwapNotifiesEachChangeOnceAfterTheFlagsAreSet) {
  run({state(RootStep::LOGIN_FLOW)});
  QSignalSpy login(&viewModel, &RootViewModel::showLoginFlowChanged);
  QSignalSpy settings(&viewModel, &RootViewModel::showSettingsFlowChanged);
  QSignalSpy presented(&viewModel, &RootViewModel::presentedFlowStepChanged);
  QSignalSpy agents(&viewModel, &RootViewModel::isShowingAgentsChanged);
  std::vector<std::vector<RootStep>> seen;
  QObject::connect(&viewModel, &RootViewModel::showLoginFlowChanged, &viewModel, [&] { seen.push_back(flagsUp()); });
  run({state(RootStep::SETTINGS_FLOW)});
  EXPECT_EQ(login.count(), 1);
  EXPECT_EQ(settings.count(), 1);
  EXPECT_EQ(presented.count(), 1);
  EXPECT_EQ(agents.count(), 0);
  EXPECT_EQ(seen, (std::vector<std::vector<RootStep>>{{RootStep::SETTINGS_FLOW}}));
}

// QML writes flags and the visible step and reports by name; an unknown name changes nothing.
TEST_F(RootViewModelTest, QmlFaceTakesStepNames) {
  run({state(RootStep::SETTINGS_FLOW)});
  EXPECT_EQ(viewModel.property("presentedFlowStep").toString(), "SETTINGS_FLOW");
  EXPECT_EQ(viewModel.property("visibleFlowStep").toString(), "");
  viewModel.setProperty("visibleFlowStep", "SETTINGS_FLOW");
  EXPECT_EQ(viewModel.visibleFlowStep(), RootStep::SETTINGS_FLOW);

  QMetaObject::invokeMethod(&viewModel, "flowPresentationDismissed", Q_ARG(QString, "NOT_A_STEP"));
  QMetaObject::invokeMethod(&viewModel, "flowPresentationDismissed", Q_ARG(QString, ""));
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(viewModel.visibleFlowStep(), RootStep::SETTINGS_FLOW);

  // The sheet writes its flag false on a user's close, then reports.
  viewModel.setProperty("showSettingsFlow", false);
  EXPECT_EQ(viewModel.property("presentedFlowStep").toString(), "");
  QMetaObject::invokeMethod(&viewModel, "flowPresentationDismissed", Q_ARG(QString, "SETTINGS_FLOW"));
  EXPECT_EQ(told, std::vector<RootStep>{RootStep::SETTINGS_FLOW});
  EXPECT_EQ(viewModel.property("visibleFlowStep").toString(), "");

  viewModel.setProperty("visibleFlowStep", "BOGUS");
  EXPECT_EQ(viewModel.visibleFlowStep(), std::nullopt);
}

// The observation applies the current state, then each later one, and nothing after it is
// dropped; without a root state it follows nothing.
TEST_F(RootViewModelTest, ObservationFollowsTheRootStateUntilDropped) {
  rootState.set(RootState{.currentStep = RootStep::ONBOARDING_FLOW});
  {
    SharedStateObservation observation = viewModel.observe();
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return viewModel.showOnboardingFlow(); }));
    EXPECT_FALSE(viewModel.isLoading());
    rootState.set(RootState{.currentStep = RootStep::MAIN});
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return !viewModel.showOnboardingFlow(); }));
  }
  rootState.set(RootState{.currentStep = RootStep::LOGIN_FLOW});
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(viewModel.showLoginFlow());

  RootViewModel unscripted{nullptr, nullptr, nullptr};
  EXPECT_FALSE(unscripted.observe().isActive());
}

}  // namespace
}  // namespace vorla::app::root_view_model_test
