/*
 * Drives the agent-linking view model through a real flow coordinator while fakes stand in for
 * requests, lists, names, the owner check and analytics. The fixture owns the fakes and the state
 * streams; a test adjusts them, calls build(), then acts as the user would. Work runs in a scope,
 * so tests wait for a matching uiState or a logged call before asserting. Where timing matters, a
 * latch holds a fake's call halfway so that something else can happen during it. The call logs
 * then show what was sent, how often and, where checked, in which order.
 */
#include "shared/sharedviewmodel/agents/agent_link_shared_view_model.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "shared/sharedviewmodel/tests/agent_view_model_fakes.hpp"

namespace vorla::sharedviewmodel::agent_link_shared_view_model_test {
namespace {

using flowcoordinator::AgentLinkFlowCoordinator;
using flowcoordinator::AgentLinkStep;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using model::AgentLinkFailure;
using model::AgentSpace;
using namespace testing_support;

// The fixed clock of these tests. requestFor expires at NOW + 60'000 = 1'060'000, so its requests
// are still open unless a test changes the expiry.
constexpr std::int64_t NOW = 1'000'000;
// Approval is expected to log this as 64 lower-case c's, so the upper case here shows that the
// value is normalised and not passed through as received.
const std::string CREDENTIAL(64, 'C');  // 32 bytes of 0xCC, in upper case

// The id is built from the code it was looked up with, so a later call such as "decline
// req-ABCDEFGH" proves which lookup it belongs to.
model::AgentLinkRequest requestFor(const std::string& code) {
  return model::AgentLinkRequest{"req-" + code, "Claude Desktop", "claude.ai", "link-1", CREDENTIAL, NOW + 60'000};
}

// The label is limited to 64 bytes, not characters, and blank or absent names share one fallback.
TEST(AgentLinkNameLabelTest, TrimsCutsWholeCharactersAndNamesTheUnnamed) {
  std::string threeBytes;
  // 22 characters of 3 bytes make 66 bytes. A cut at 64 would split the last one, so the expected
  // label keeps 21 characters, 63 bytes.
  for (int i = 0; i < 22; ++i) threeBytes += "\xE2\x82\xAC";  // €
  // The row with 63 a's, a space and b is 65 bytes: cutting at 64 leaves a trailing space, which
  // must be trimmed again to give 63.
  const struct {
    std::optional<std::string> clientName;
    std::string label;
  } cases[] = {
      {std::nullopt, "An agent"},
      {"   \t ", "An agent"},
      {"  Claude  ", "Claude"},
      {threeBytes, threeBytes.substr(0, 63)},
      {std::string(63, 'a') + " b", std::string(63, 'a')},
      {std::string(64, 'x') + "yz", std::string(64, 'x')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentLinkSharedViewModel::nameLabel(c.clientName), c.label) << c.clientName.value_or("<none>");
  }
}

// Holds everything the view model is built from, so a test can change a stream or a fake's answer
// before or after build(). Tests must call build() before using viewModel, which is null until
// then.
class AgentLinkViewModelThreads : public ::testing::Test {
 protected:
  // Starts each test inside a family under acc-1, the same account that access reports. Tests
  // about having no family clear this state before build().
  AgentLinkViewModelThreads() {
    family::FamilyState state;
    state.accountId = "acc-1";
    state.familyId = "fam-1";
    family.set(state);
    requests->answer = requestFor;
  }
  // The view model goes first, then the scope is cancelled and joined. Work still running there
  // could otherwise touch the fakes and streams, which are destroyed after this body ends.
  ~AgentLinkViewModelThreads() override {
    viewModel.reset();
    scope.cancel();
    scope.join();
  }

  // Kept out of the constructor so that a test can set the root step or family state the view
  // model first sees. With withRoot false, it gets no root stream at all.
  void build(bool withRoot = true) {
    std::optional<platform::StateStream<RootState>> rootState;
    if (withRoot) rootState = root.asStateStream();
    viewModel = std::make_unique<AgentLinkSharedViewModel>(AgentLinkSharedViewModel::Collaborators{
        .coordinator = coordinator,
        .requests = requests,
        .agentLists = lists,
        .agentNames = names,
        .deviceOwner = owner,
        .access = access.asStateStream(),
        .familyState = family.asStateStream(),
        .analytics = analytics,
        .rootState = rootState,
        .showAgents =
            [this] {
              // Logs the call and also moves the root to the agents flow, so the view model sees
              // the navigation it asked for through rootState.
              shown.add("showAgents");
              root.set(RootState{RootStep::AGENTS_FLOW, std::nullopt});
            },
        .nowMillis = [this] { return now.load(); },
        .scope = scope});
  }

  // The default argument is evaluated at the call site, so where names the waiting test's line and
  // not this helper.
  AgentLinkUiState await(const std::function<bool(const AgentLinkUiState&)>& pred,
                         std::source_location where = std::source_location::current()) {
    return waitFor(viewModel->uiState(), pred, where);
  }

  // Typed, looked up and shown for approval.
  AgentLinkUiState atApproval() {
    // Needs build() first. The wait asks for both the step and the end of the lookup, because the
    // step can change before the lookup's own record is updated.
    viewModel->startLinking();
    viewModel->setCode("abcd-efgh");
    viewModel->lookUp();
    return await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::APPROVE && !s.isLookingUp; });
  }

  std::shared_ptr<AgentLinkFlowCoordinator> coordinator = std::make_shared<AgentLinkFlowCoordinator>();
  std::shared_ptr<FakeLinkRequests> requests = std::make_shared<FakeLinkRequests>();
  std::shared_ptr<FakeAgentLists> lists = std::make_shared<FakeAgentLists>();
  std::shared_ptr<FakeAgentNamesRepo> names = std::make_shared<FakeAgentNamesRepo>();
  std::shared_ptr<ScriptedDeviceOwner> owner = std::make_shared<ScriptedDeviceOwner>();
  // Access is ready for acc-1, the account id that later appears in the writeName and linkAdd
  // calls.
  platform::MutableStateStream<account::AccountAccessStatePtr> access{spaceReady("acc-1")};
  platform::MutableStateStream<family::FamilyState> family{family::FamilyState{}};
  std::shared_ptr<LoggedAnalytics> analytics = std::make_shared<LoggedAnalytics>();
  // The root starts on the agents pane, so startLinking works without any navigation; tests of
  // other screens set it themselves.
  platform::MutableStateStream<RootState> root{RootState{RootStep::AGENTS_FLOW, std::nullopt}};
  // Atomic because the nowMillis callback may read it from work running in the scope.
  std::atomic<std::int64_t> now{NOW};
  CallLog shown;
  platform::Scope scope = platform::Scope::create();
  std::unique_ptr<AgentLinkSharedViewModel> viewModel;
};

TEST_F(AgentLinkViewModelThreads, TypedCodesAreFormattedAndLookedUpOnlyWhenComplete) {
  build();
  viewModel->startLinking();
  // Seven characters: formatting puts the dash after the fourth and upper-cases the rest, but the
  // code is still one short of the eight a lookup needs.
  viewModel->setCode("abcd efg");
  AgentLinkUiState state = await([](const AgentLinkUiState& s) { return s.code == "ABCD-EFG"; });
  EXPECT_FALSE(state.canLookUp);
  viewModel->lookUp();  // seven characters
  viewModel->confirmStarted();  // another step
  viewModel->setCode("abcd efgh");
  state = await([](const AgentLinkUiState& s) { return s.code == "ABCD-EFGH"; });
  EXPECT_TRUE(state.canLookUp);
  // Neither the early lookUp nor confirmStarted, which belongs to another step, reached the
  // request fake.
  EXPECT_EQ(requests->calls.all(), std::vector<std::string>{});

  // A lookup running absorbs the next; the code changed meanwhile leaves the step alone.
  requests->latch = std::make_shared<Latch>();
  viewModel->lookUp();
  viewModel->lookUp();
  // Waits until the first lookup is inside the fake, so the code change below is certain to land
  // while it is running.
  requests->latch->awaitArrivals();
  viewModel->setCode("ABCD-EFGJ");
  requests->latch->open();
  // The finished lookup answered for ABCDEFGH while the field now reads ABCD-EFGJ, so its result
  // must be dropped: no agent name, no approval step.
  state = await([](const AgentLinkUiState& s) { return !s.isLookingUp && s.code == "ABCD-EFGJ"; });
  EXPECT_EQ(state.step, AgentLinkStep::ENTER_CODE);
  EXPECT_EQ(state.agentName, std::nullopt);
  // One entry for two lookUp calls, sent without the dash that the display adds.
  EXPECT_EQ(requests->calls.all(), std::vector<std::string>{"lookup ABCDEFGH"});
  EXPECT_EQ(analytics->events.count(R"(agent_link_started {"entry_point":"pane"})"), 1u);
  EXPECT_EQ(analytics->events.count(R"(agent_link_code_submitted {"entry_point":"pane"})"), 1u);
}

TEST_F(AgentLinkViewModelThreads, ARefusedLookupAlertsAndAnExpiredRequestCannotBeApproved) {
  build();
  requests->answer = [](const std::string&) -> model::AgentLinkRequest {
    throw model::AgentLinkException(AgentLinkFailure::NOT_FOUND);
  };
  viewModel->startLinking();
  viewModel->setCode("abcdefgh");
  viewModel->lookUp();
  AgentLinkUiState state = await([](const AgentLinkUiState& s) { return s.alert.has_value(); });
  EXPECT_EQ(state.alert, AgentLinkAlert::LOOKUP_FAILED);
  EXPECT_EQ(state.lookupFailure, AgentLinkFailure::NOT_FOUND);
  analytics->events.awaitCount(R"(agent_link_failed {"entry_point":"pane","stage":"lookup","failure_code":"link_not_found"})");
  viewModel->setCode("abcdefgj");
  // Editing the code clears the alert and the failure together, so an old error does not stay
  // beside a new code.
  await([](const AgentLinkUiState& s) { return !s.alert && !s.lookupFailure; });

  // Expired when looked up: shown, but approve does nothing.
  requests->answer = [](const std::string& code) {
    auto request = requestFor(code);
    // Expiry equal to the current time already counts as expired; the boundary belongs to the
    // expired side.
    request.expiresAtMs = NOW;
    return request;
  };
  viewModel->lookUp();
  // The flow's new step may show a moment before the record of the lookup that led to it.
  state = await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::APPROVE && s.agentName && !s.isLookingUp; });
  EXPECT_TRUE(state.expired);
  viewModel->approve();
  EXPECT_FALSE(viewModel->uiState().value().isApproving);
  // The refusal comes before the owner check, so the user is not asked to confirm an approval that
  // cannot go ahead.
  EXPECT_EQ(owner->calls.all(), std::vector<std::string>{});
}

TEST_F(AgentLinkViewModelThreads, ApprovalChecksTheOwnerWritesTheNameAndLinks) {
  build();
  AgentLinkUiState state = atApproval();
  EXPECT_TRUE(state.showsFamily);
  EXPECT_EQ(state.agentName, "Claude Desktop");
  EXPECT_EQ(state.iconName(), "agent_logo_claude");
  // Both spaces start on inside a family. Turning personal off leaves family as the last one,
  // which is why the next call is ignored and the link ends up with F.
  viewModel->setSpace(AgentSpace::PERSONAL, false);
  await([](const AgentLinkUiState& s) { return !s.personal; });
  viewModel->setSpace(AgentSpace::FAMILY, false);  // the last chosen space stays
  viewModel->approve();
  state = await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::LINKED; });
  EXPECT_TRUE(state.family);
  EXPECT_FALSE(state.isBackBlocked);
  EXPECT_EQ(owner->calls.all(), std::vector<std::string>{"check Confirm it\u2019s you before linking an agent."});
  // The name record must be the first call on this fake, ahead of the link refresh awaited at the
  // end.
  EXPECT_EQ(names->calls.all().front(), "writeName acc-1 link-1 Claude Desktop claude.ai");
  // The credential arrives in lower case, and F stands for the family space alone.
  EXPECT_EQ(lists->calls.all(),
            std::vector<std::string>{"linkAdd acc-1 link-1 " + std::string(64, '1') + " " + std::string(64, 'c') + " F"});
  analytics->events.awaitCount(R"(agent_link_approved {"entry_point":"pane","spaces":"family"})");
  // Awaited instead of checked at once, since the refresh may still be running when the LINKED
  // step shows.
  names->calls.awaitCount("refreshLinks ");
}

TEST_F(AgentLinkViewModelThreads, AFailedOrRefusedApprovalLeavesTheRightTraces) {
  // Outside a family the approved spaces are the personal one only.
  family.set(family::FamilyState{});
  requests->answer = [](const std::string& code) {
    auto request = requestFor(code);
    request.credentialCommitment = std::string(63, 'c');
    return request;
  };
  build();
  AgentLinkUiState state = atApproval();
  EXPECT_FALSE(state.showsFamily);
  EXPECT_FALSE(state.family);
  // These two calls ask for what this user cannot have: no space at all, then the family space
  // without a family.
  viewModel->setSpace(AgentSpace::PERSONAL, false);
  viewModel->setSpace(AgentSpace::FAMILY, true);

  // 63 digits cannot be decoded: linking fails after the name record was written.
  viewModel->approve();
  state = await([](const AgentLinkUiState& s) { return s.approveFailed; });
  EXPECT_EQ(state.alert, AgentLinkAlert::APPROVE_FAILED);
  // Once an approval has failed, the chosen spaces are locked, so a retry keeps the same choice.
  EXPECT_TRUE(state.spacesLocked);
  EXPECT_EQ(lists->calls.all(), std::vector<std::string>{});
  analytics->events.awaitCount(R"(agent_link_failed {"entry_point":"pane","stage":"approve","failure_code":"failed"})");

  // The owner refuses the retry: the record is as before it, nothing is logged or written.
  owner->decision = model::device_owner::Cancelled{};
  // Taken after the failure event was awaited above, so that event is already counted and any
  // later growth would come from the refused retry.
  const std::size_t logged = analytics->events.all().size();
  viewModel->approve();
  // The first approval accounts for one check, so a count of 2 means that the retry has reached
  // the owner.
  owner->calls.awaitCount("check Confirm it\u2019s you before linking an agent.", 2);
  // The alert went with the start of this approval and only its end unblocks back.
  state = await([](const AgentLinkUiState& s) { return !s.alert && !s.isApproving && !s.isBackBlocked; });
  EXPECT_TRUE(state.approveFailed);
  EXPECT_TRUE(state.spacesLocked);
  EXPECT_EQ(analytics->events.all().size(), logged);
  // The single write is from the first attempt. The refused retry stopped at the owner check,
  // before the name is written.
  EXPECT_EQ(names->calls.count("writeName acc-1 link-1 Claude Desktop claude.ai"), 1u);

  // Looked up again, the request shows fresh.
  ASSERT_EQ(viewModel->requestBack(), flowcoordinator::FlowBackResult::NAVIGATED);
  await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::ENTER_CODE; });
  // The code is not typed again: going back keeps it, so the lookup can run straight away.
  viewModel->lookUp();
  state = await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::APPROVE && !s.isLookingUp; });
  EXPECT_FALSE(state.spacesLocked);
  EXPECT_FALSE(state.approveFailed);
  EXPECT_TRUE(state.personal);

  // A sound request this time: outside a family only the personal space is linked.
  requests->answer = requestFor;
  // A device without a lock does not stop the approval, unlike the cancelled check above.
  owner->decision = model::device_owner::NoDeviceLock{};
  ASSERT_EQ(viewModel->requestBack(), flowcoordinator::FlowBackResult::NAVIGATED);
  await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::ENTER_CODE; });
  viewModel->lookUp();
  await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::APPROVE && !s.isLookingUp; });
  viewModel->setSpace(AgentSpace::PERSONAL, false);
  viewModel->approve();
  await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::LINKED; });
  // Switching off the last space was ignored again, so P is linked. This being the sole entry also
  // confirms that neither earlier approval reached the lists.
  EXPECT_EQ(lists->calls.all(),
            std::vector<std::string>{"linkAdd acc-1 link-1 " + std::string(64, '1') + " " + std::string(64, 'c') + " P"});
  analytics->events.awaitCount(R"(agent_link_approved {"entry_point":"pane","spaces":"personal"})");
}

TEST_F(AgentLinkViewModelThreads, AReceivedLinkWaitsForTheMainScreenAndStartsFromTheLink) {
  root.set(RootState{RootStep::SETTINGS_FLOW, std::nullopt});
  build();
  // The code travels after the # and is formatted like a typed one, giving ABCD-EFGH.
  viewModel->receiveUrl("vorla://link#abcd-efgh");
  // Nothing while the settings flow shows.
  EXPECT_EQ(viewModel->uiState().value().step, AgentLinkStep::IDLE);
  root.set(RootState{RootStep::MAIN, std::nullopt});
  // The flow's new step may show a moment before the record of its invocation.
  await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::CONFIRM_STARTED && s.code == "ABCD-EFGH"; });
  // The main screen is not the agents pane, so the view model asks for it once before showing the
  // confirmation.
  EXPECT_EQ(shown.all(), std::vector<std::string>{"showAgents"});
  analytics->events.awaitCount(R"(agent_link_started {"entry_point":"deep_link"})");
  // Confirming takes the place of typing: it submits the code from the link, and its analytics
  // keep deep_link as the entry point.
  viewModel->confirmStarted();
  await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::APPROVE; });
  analytics->events.awaitCount(R"(agent_link_code_submitted {"entry_point":"deep_link"})");

  // A link without a code opens code entry.
  viewModel->receiveUrl("vorla://link");
  AgentLinkUiState state = await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::ENTER_CODE; });
  // The new link replaces the flow that was waiting at approval, and the earlier code must not
  // carry over into the empty field.
  EXPECT_EQ(state.code, "");
}

TEST_F(AgentLinkViewModelThreads, LeavingThePaneEndsTheFlowAndANewOneStartsAfresh) {
  build();  // at the agents pane
  viewModel->startLinking();
  viewModel->setCode("abcd");
  await([](const AgentLinkUiState& s) { return s.code == "ABCD"; });
  // The root leaves the agents flow while a code is half typed, which must end linking and clear
  // the code.
  root.set(RootState{RootStep::MAIN, std::nullopt});
  AgentLinkUiState state = await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::IDLE; });
  EXPECT_EQ(state.code, "");
  viewModel->startLinking();
  state = await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::ENTER_CODE; });
  EXPECT_EQ(state.code, "");
  // Two starts, two events: the second start is logged as a flow of its own.
  analytics->events.awaitCount(R"(agent_link_started {"entry_point":"pane"})", 2);
}

TEST_F(AgentLinkViewModelThreads, ResetDuringAnApprovalStillLinksButChangesNothingShown) {
  build();
  atApproval();
  owner->latch = std::make_shared<Latch>();
  viewModel->approve();
  // The approval is now held inside the owner check, so the reset below falls in the middle of it
  // and not before or after.
  owner->latch->awaitArrivals();
  viewModel->reset();
  await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::IDLE && !s.isApproving; });
  owner->latch->open();
  // Opening the latch lets the held approval finish with the spaces it began with, both of them,
  // although the flow it came from has ended.
  analytics->events.awaitCount(R"(agent_link_approved {"entry_point":"pane","spaces":"personal_family"})");
  lists->calls.awaitCount("linkAdd acc-1 link-1 " + std::string(64, '1') + " " + std::string(64, 'c') + " PF");
  // Read after the approval's event and list call have been logged, so the check covers what the
  // late finish might have written over the reset state.
  const AgentLinkUiState state = viewModel->uiState().value();
  EXPECT_EQ(state.step, AgentLinkStep::IDLE);
  EXPECT_EQ(state.code, "");
  EXPECT_FALSE(state.isApproving || state.spacesLocked || state.approveFailed);
  EXPECT_EQ(state.agentName, std::nullopt);
}

TEST_F(AgentLinkViewModelThreads, ADeclineThatFailsStillEndsTheFlow) {
  // No root stream is passed, so this also covers linking where the view model cannot follow the
  // root step.
  build(false);
  atApproval();
  viewModel->decline();
  await([](const AgentLinkUiState& s) { return s.step == AgentLinkStep::IDLE; });
  // Counted without waiting, so the decline must already be logged when the step becomes IDLE. The
  // id ties it to the code typed in atApproval.
  EXPECT_EQ(requests->calls.count("decline req-ABCDEFGH"), 1u);
  analytics->events.awaitCount(R"(agent_link_declined {"entry_point":"pane"})");
}

}  // namespace
}  // namespace vorla::sharedviewmodel::agent_link_shared_view_model_test
