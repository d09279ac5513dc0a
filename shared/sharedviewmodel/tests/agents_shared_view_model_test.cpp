/*
 * Runs the agents view model against scripted fakes and checks its UI state, its calls and its
 * analytics events. A test writes to the fixture's state streams or calls a method of the view
 * model, whose work runs on tasks beside the test; the result comes back through the UI state
 * stream or a call log. A step that depends on earlier work therefore waits for it first, with a
 * predicate on the state or a count in a log. Fake answers, latches and failures are set before
 * the call that meets them, as the fakes read them during that call.
 */
#include "shared/sharedviewmodel/agents/agents_shared_view_model.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/core/values.hpp"
#include "shared/sharedviewmodel/tests/agent_view_model_fakes.hpp"

namespace vorla::sharedviewmodel::agents_shared_view_model_test {
namespace {

using flowcoordinator::AgentLinkFlowState;
using flowcoordinator::AgentLinkStep;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using model::AgentListStatus;
using model::AgentSpace;
using namespace testing_support;

const std::set<AgentSpace> PERSONAL{AgentSpace::PERSONAL};
const std::set<AgentSpace> FAMILY{AgentSpace::FAMILY};
const std::set<AgentSpace> BOTH{AgentSpace::PERSONAL, AgentSpace::FAMILY};

TEST(AgentsAnalyticsTest, SpacesValueAndTheLinkFailureEvent) {
  EXPECT_EQ(AgentsAnalytics::spacesValue(BOTH), "personal_family");
  EXPECT_EQ(AgentsAnalytics::spacesValue(FAMILY), "family");
  EXPECT_EQ(AgentsAnalytics::spacesValue(PERSONAL), "personal");
  // An empty set has no value of its own and is reported like a personal one.
  EXPECT_EQ(AgentsAnalytics::spacesValue({}), "personal");

  LoggedAnalytics analytics;
  AgentsAnalytics::linkFailed(analytics, AgentLinkEntryPoint::DEEP_LINK, AgentsAnalytics::STAGE_LOOKUP,
                              model::AgentLinkFailure::NOT_FOUND);
  EXPECT_EQ(analytics.events.all(),
            std::vector<std::string>{
                R"(agent_link_failed {"entry_point":"deep_link","stage":"lookup","failure_code":"link_not_found"})"});
  EXPECT_EQ(code(AgentLinkEntryPoint::PANE), "pane");
}

TEST(AgentsValuesTest, RowsIconsAndTextForms) {
  const AgentLinkRow both{"l", std::nullopt, BOTH, "ic_bot"};
  const AgentLinkRow only{"l", std::nullopt, FAMILY, "ic_bot"};
  EXPECT_TRUE(both.canTurnOffSpace(AgentSpace::PERSONAL));
  EXPECT_FALSE(only.canTurnOffSpace(AgentSpace::FAMILY));
  // Turning off a space the row does not have leaves its set {FAMILY} unchanged, so the rule that
  // one space must remain does not forbid it.
  EXPECT_TRUE(only.canTurnOffSpace(AgentSpace::PERSONAL));
  EXPECT_EQ(platform::toText(AgentsDetail{agents_detail::Setup{AvailableAgent::CLAUDE}}), "Setup(agent=CLAUDE)");
  EXPECT_EQ(platform::toText(AgentsDetail{agents_detail::Link{"x"}}), "Link(linkId=x)");
  const std::vector<std::pair<AvailableAgent, std::string_view>> icons{
      {AvailableAgent::CLAUDE, "agent_logo_claude"}, {AvailableAgent::CHATGPT, "agent_logo_chatgpt"},
      {AvailableAgent::GEMINI, "agent_logo_gemini"}, {AvailableAgent::GROK, "agent_logo_grok"},
      {AvailableAgent::MCP_CLIENT, "ic_bot"}};
  for (const auto& [agent, icon] : icons) EXPECT_EQ(AgentIcons::icon(agent), icon);
}

class AgentsViewModelThreads : public ::testing::Test {
 protected:
  AgentsViewModelThreads() {
    family.set(familyOf("acc-1", "fam-1", false));
  }
  // The order matters: the view model goes while its streams still exist, then the scope is
  // cancelled and joined, so that no task is running when the streams, fakes and logs it may use
  // are destroyed.
  ~AgentsViewModelThreads() override {
    viewModel.reset();
    scope.cancel();
    scope.join();
  }

  // Only acc-2 gets a name here, so the tests can tell a member's row, titled Bo, from the own
  // account acc-1.
  static family::FamilyState familyOf(const std::string& account, const std::string& familyId, bool held) {
    family::FamilyState state;
    state.accountId = account;
    state.familyId = familyId;
    state.held = held;
    state.names.put("acc-2", "Bo");
    return state;
  }

  // The own account's links and status vary, while acc-2 carries the link m-1 whatever its status.
  // A test with an unverified member list thus shows that the view model hides links that are
  // present in the data.
  static model::AgentLinks listsWith(std::vector<model::LinkedAgent> own, AgentListStatus status = AgentListStatus::CURRENT,
                                     AgentListStatus memberStatus = AgentListStatus::CURRENT) {
    return model::AgentLinks{"acc-1",
                             {model::AccountAgentLinks{"acc-1", true, status, std::move(own)},
                              model::AccountAgentLinks{"acc-2", false, memberStatus, {linked("acc-2", "m-1", FAMILY)}}}};
  }

  // Separate from the constructor, so that a test can set names, lists or the online flag first
  // and have the view model start from them.
  void build(std::string origin = std::string(AgentsSharedViewModel::DEFAULT_WEBSITE_ORIGIN)) {
    viewModel = std::make_unique<AgentsSharedViewModel>(AgentsSharedViewModel::Collaborators{
        .agentLists = lists,
        .agentNames = names,
        .access = access.asStateStream(),
        .familyState = family.asStateStream(),
        .analytics = analytics,
        .coordinator = RootFlowPresence{root.asStateStream(),
                                        [this](RootStep step) { dismissed.add(std::string(platform::toText(step))); }},
        .linkFlow = linkFlow.asStateStream(),
        .scope = scope,
        .rootState = root.asStateStream(),
        .online = online.asStateStream(),
        .websiteOrigin = std::move(origin)});
  }

  // Returns the very state that satisfied the predicate. Assertions should use it rather than read
  // the stream again, as a later state may have replaced it by then.
  AgentsUiState await(const std::function<bool(const AgentsUiState&)>& pred,
                      std::source_location where = std::source_location::current()) {
    return waitFor(viewModel->uiState(), pred, where);
  }

  std::shared_ptr<FakeAgentLists> lists = std::make_shared<FakeAgentLists>();
  std::shared_ptr<FakeAgentNamesRepo> names = std::make_shared<FakeAgentNamesRepo>();
  platform::MutableStateStream<account::AccountAccessStatePtr> access{spaceReady("acc-1")};
  platform::MutableStateStream<family::FamilyState> family{family::FamilyState{}};
  std::shared_ptr<LoggedAnalytics> analytics = std::make_shared<LoggedAnalytics>();
  platform::MutableStateStream<RootState> root{RootState{RootStep::MAIN, std::nullopt}};
  platform::MutableStateStream<AgentLinkFlowState> linkFlow{AgentLinkFlowState{}};
  platform::MutableStateStream<bool> online{true};
  CallLog dismissed;
  platform::Scope scope = platform::Scope::create();
  std::unique_ptr<AgentsSharedViewModel> viewModel;
};

TEST_F(AgentsViewModelThreads, LoadsAfterAFailedRefreshAndOffersTheFiveAgents) {
  build("http://127.0.0.1:8123");
  const AgentsUiState initial = viewModel->uiState().value();
  EXPECT_TRUE(initial.isLoading);
  EXPECT_FALSE(initial.loadFailed);
  // Comparing whole vectors fixes the order in which the agents are offered as well as their
  // number.
  EXPECT_EQ(initial.available, (std::vector<AvailableAgent>{AvailableAgent::CLAUDE, AvailableAgent::CHATGPT,
                                                             AvailableAgent::GEMINI, AvailableAgent::GROK,
                                                             AvailableAgent::MCP_CLIENT}));
  EXPECT_EQ(viewModel->setupUrl(AvailableAgent::MCP_CLIENT), "http://127.0.0.1:8123/agents#any-mcp-client");
  EXPECT_EQ(viewModel->setupPageUrl(AvailableAgent::CLAUDE), "http://127.0.0.1:8123/agents/setup/claude");

  // No ready account: the pane shows the failure instead of loading, and asks nothing.
  access.set(notReady());
  viewModel->refreshAndAwait();
  await([](const AgentsUiState& s) { return !s.isLoading && s.loadFailed; });
  EXPECT_EQ(lists->calls.all(), std::vector<std::string>{});

  // Lists arrive: loaded, the own list decides.
  lists->published.set(listsWith({linked("acc-1", "l-1", PERSONAL)}));
  // The account is still not ready at this point. The published lists alone end the failed state,
  // so rows can be shown without a successful refresh.
  const AgentsUiState loaded = await([](const AgentsUiState& s) { return !s.links.empty(); });
  EXPECT_FALSE(loaded.isLoading);
  EXPECT_FALSE(loaded.loadFailed);
}

TEST_F(AgentsViewModelThreads, ListStatesFamilyAndIconsShapeTheRows) {
  // Both maps are keyed by link id and have no entry for l-2, which is why its row below has no
  // name and the generic icon.
  names->namesState.set(family::AgentNameMap{{"l-1", "Helper"}});
  names->hostsState.set(family::AgentNameMap{{"l-1", std::string(AgentIcons::CLAUDE_HOST)}});
  build();

  // A list behind the server is shown; the member's unverified list shows without links.
  lists->published.set(listsWith({linked("acc-1", "l-1", BOTH), linked("acc-1", "l-2", PERSONAL)},
                                 AgentListStatus::BEHIND, AgentListStatus::UNVERIFIED));
  AgentsUiState state = await([](const AgentsUiState& s) { return s.links.size() == 2; });
  EXPECT_FALSE(state.loadFailed);
  EXPECT_EQ(state.links[0], (AgentLinkRow{"l-1", "Helper", BOTH, "agent_logo_claude"}));
  EXPECT_EQ(state.links[1], (AgentLinkRow{"l-2", std::nullopt, PERSONAL, "ic_bot"}));
  EXPECT_TRUE(state.inFamily);
  EXPECT_TRUE(state.showsFamily());
  // The list given for acc-2 does hold m-1. The empty links and the false flag come from its
  // UNVERIFIED status.
  EXPECT_EQ(state.family, (std::vector<MemberAgents>{MemberAgents{"acc-2", "Bo", {}, false}}));

  // A verified member list shows its rows.
  lists->published.set(listsWith({linked("acc-1", "l-1", BOTH)}));
  // The predicate runs on states from before the change too, so it must check that there is a
  // member before it indexes the first one.
  state = await([](const AgentsUiState& s) { return !s.family.empty() && s.family[0].verified; });
  EXPECT_EQ(state.family[0].links, (std::vector<AgentLinkRow>{AgentLinkRow{"m-1", std::nullopt, FAMILY, "ic_bot"}}));

  // A held family is no family.
  family.set(familyOf("acc-1", "fam-1", true));
  state = await([](const AgentsUiState& s) { return !s.inFamily; });
  EXPECT_TRUE(state.family.empty());

  // An own list in conflict: nothing to show, and no family either.
  family.set(familyOf("acc-1", "fam-1", false));
  lists->published.set(listsWith({linked("acc-1", "l-1", BOTH)}, AgentListStatus::CONFLICT));
  // The family and the lists come through two streams, so a state with just one of the changes may
  // appear in between. Waiting for both keeps the checks below off that state.
  state = await([](const AgentsUiState& s) { return s.loadFailed && s.inFamily; });
  EXPECT_TRUE(state.links.empty());
  EXPECT_FALSE(state.showsFamily());
}

TEST_F(AgentsViewModelThreads, SpaceChangesWriteOnceAndReportTheirOutcome) {
  lists->published.set(listsWith({linked("acc-1", "l-1", PERSONAL), linked("acc-1", "l-2", BOTH)}));
  build();
  // The space rules are judged against the loaded rows, so the rows must be there before the first
  // change is asked for.
  await([](const AgentsUiState& s) { return s.links.size() == 2; });

  // The last space stays, a space already reached is not written, a member's row is not ours.
  viewModel->setSpace("l-1", AgentSpace::PERSONAL, false);
  viewModel->setSpace("l-2", AgentSpace::FAMILY, true);
  viewModel->setSpace("m-1", AgentSpace::PERSONAL, true);
  // A refused change does not mark its link busy. The exact call log compared further down also
  // proves that none of the three reached the repo.
  EXPECT_EQ(viewModel->uiState().value().busyLinkId, std::nullopt);

  // A change while one runs is ignored.
  lists->latch = std::make_shared<Latch>();
  // The fake publishes these lists once the parked call gets past the latch, so they must be
  // scripted before the change starts.
  lists->after = listsWith({linked("acc-1", "l-1", BOTH), linked("acc-1", "l-2", BOTH)});
  viewModel->setSpace("l-1", AgentSpace::FAMILY, true);
  // Once the call has arrived it is parked inside the repo, so the unlink that follows is certain
  // to meet a running change.
  lists->latch->awaitArrivals();
  viewModel->unlink("l-2");
  EXPECT_EQ(await([](const AgentsUiState& s) { return s.busyLinkId.has_value(); }).busyLinkId, "l-1");
  lists->latch->open();
  await([](const AgentsUiState& s) { return !s.busyLinkId && s.links[0].spaces.size() == 2; });
  names->calls.awaitCount("refreshLinks acc-1");
  // The write carries the whole resulting set, not the space that was switched: l-1 had P, F was
  // turned on, so PF is sent. The absence of a linkRemove entry shows that the unlink was dropped.
  EXPECT_EQ(lists->calls.all(), std::vector<std::string>{"linkUpdate acc-1 l-1 PF"});

  // A failed change shows its error; the next written change clears it.
  lists->failure = std::make_exception_ptr(std::runtime_error("list head moved"));
  // The latch is already open, so this call does not park. The fake throws before it publishes, so
  // l-1 keeps both spaces in the lists.
  viewModel->setSpace("l-1", AgentSpace::PERSONAL, false);
  await([](const AgentsUiState& s) { return s.error == AgentsError::UPDATE_FAILED && !s.busyLinkId; });
  const auto events = analytics->events.all();
  // Compared from the second event on. The spaces value is the set that was asked for: BOTH
  // without PERSONAL gives family, even though that write failed.
  EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.end()),
            (std::vector<std::string>{R"(agent_spaces_changed {"spaces":"personal_family","outcome":"success"})",
                                      R"(agent_spaces_changed {"spaces":"family","outcome":"failed"})"}));
  viewModel->clearError();
  await([](const AgentsUiState& s) { return !s.error; });
}

TEST_F(AgentsViewModelThreads, DetailsCloseWithTheirLinkWithLinkingAndOnLeaving) {
  lists->published.set(listsWith({linked("acc-1", "l-1", PERSONAL), linked("acc-1", "l-2", PERSONAL)}));
  build();
  await([](const AgentsUiState& s) { return s.links.size() == 2; });

  // A member's link opens nothing; closing another detail keeps the open one.
  viewModel->openLink("m-1");
  viewModel->openLink("l-1");
  // The detail passed in names the one to close. It is l-2 while l-1 is open, so nothing changes.
  viewModel->closeDetail(AgentsDetail{agents_detail::Link{"l-2"}});
  EXPECT_EQ(await([](const AgentsUiState& s) { return s.detail.has_value(); }).detailLink()->linkId, "l-1");

  // Unlinking the open link closes its detail once the new lists arrive.
  lists->after = listsWith({linked("acc-1", "l-2", PERSONAL)});
  viewModel->unlink("l-1");
  await([](const AgentsUiState& s) { return s.links.size() == 1 && !s.detail && !s.busyLinkId; });
  // Waited for rather than read, since the event may be logged after the state has changed.
  analytics->events.awaitCount(R"(agent_unlinked {"outcome":"success"})");

  // A completed link closes a setup sheet. The flow's states reach the view model on its own
  // task, so the first completion may still be on its way when the sheet opens; the setup is
  // opened before the second completion (another run's, so no repeat of the first) is set,
  // which therefore closes it whatever the first did.
  viewModel->openLink("l-2");
  linkFlow.set(AgentLinkFlowState{}.withStep(AgentLinkStep::LINKED));
  linkFlow.set(AgentLinkFlowState{});
  viewModel->openSetup(AvailableAgent::GROK);
  AgentLinkFlowState second = AgentLinkFlowState{}.withStep(AgentLinkStep::LINKED);
  second.invocation = "second";
  linkFlow.set(second);
  await([](const AgentsUiState& s) { return !s.detail; });

  viewModel->dismiss();
  // Read without a wait, so the test relies on dismiss calling the coordinator before it returns.
  EXPECT_EQ(dismissed.all(), std::vector<std::string>{"AGENTS_FLOW"});
}

TEST_F(AgentsViewModelThreads, EachEntryLogsAndRefreshesAndTheNetworkReturnRefreshes) {
  lists->published.set(listsWith({linked("acc-1", "l-1", PERSONAL)}));
  // Set before the view model is built and kept false through both entries, so the two entry
  // refreshes also show that being offline does not hold them back.
  online.set(false);
  build();
  await([](const AgentsUiState& s) { return s.offline && !s.links.empty(); });

  root.set(RootState{RootStep::AGENTS_FLOW, std::nullopt});
  lists->calls.awaitCount("refresh acc-1");
  names->calls.awaitCount("refreshLinks acc-1");
  viewModel->openSetup(AvailableAgent::CLAUDE);
  await([](const AgentsUiState& s) { return s.detail.has_value(); });

  // Leaving clears the detail; entering again logs and refreshes again.
  root.set(RootState{RootStep::MAIN, std::nullopt});
  await([](const AgentsUiState& s) { return !s.detail; });
  // Without this wait the second entry could come while the first refresh is still running, and
  // the count of two might never be reached.
  lists->awaitRefreshTaskEnd();
  root.set(RootState{RootStep::AGENTS_FLOW, std::nullopt});
  lists->calls.awaitCount("refresh acc-1", 2);
  names->calls.awaitCount("refreshLinks acc-1", 2);
  // One event for each of the two entries; the empty braces mean that no properties were passed.
  analytics->events.awaitCount("agents_pane_opened {}", 2);

  // Back online while shown: one more.
  lists->awaitRefreshTaskEnd();
  // The root step is still AGENTS_FLOW, so the third refresh comes from the network's return and
  // not from another entry.
  online.set(true);
  lists->calls.awaitCount("refresh acc-1", 3);
  await([](const AgentsUiState& s) { return !s.offline; });
}

}  // namespace
}  // namespace vorla::sharedviewmodel::agents_shared_view_model_test
