// The family step of onboarding: its state rules row by row, and the view model over the real
// invitations, join and members view models on scripted repositories and the onboarding flow over
// settings in memory (the slow joining flag on a virtual clock).
#include <gtest/gtest.h>

#include "platform/async/timer_clock.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"
#include "shared/sharedviewmodel/family/family_step_shared_view_model.hpp"
#include "shared/family/tests/family_host_fakes.hpp"
#include "shared/sharedviewmodel/tests/family_join_fakes.hpp"

namespace vorla::sharedviewmodel::family_step_test {
namespace {

using namespace join_state;
using family::FamilyHostState;
using flowcoordinator::OnboardingFlowStep;
using testing_support::becomes;
using testing_support::FakeAuthRepo;
using testing_support::FakeFamilyRepo;
using testing_support::ScriptedHostRepo;
using testing_support::FakeInvitationsRepo;
using testing_support::FakeJoinRepo;
using testing_support::FakeProfileRepo;
using testing_support::MemoryStorage;
using testing_support::RecordingLanding;
using Phase = FamilyStepPhase;

// Builds a host state for account "me". `family` and `held` count only with a snapshot:
// host(false, true) is the same as host(false, false), an account whose family is not known yet.
// host(true, false) means the snapshot was read and names no family.
FamilyHostState host(bool snapshot, bool family, bool held = false) {
  FamilyHostState state;
  state.accountId = "me";
  if (snapshot) {
    state.snapshot = family::RunnerSettingsSnapshot{};
    state.snapshot->accountId = "me";
    if (family) state.snapshot->familyId = "family-1";
    state.snapshot->familyHeld = held;
  }
  return state;
}

// Takes the state by value, so the caller's copy stays as it was. The two flags sit beside the
// snapshot and can be set without one, which the failed read in the table below needs.
FamilyHostState with(FamilyHostState state, bool failed, bool fixing) {
  state.failed = failed;
  state.fixing = fixing;
  return state;
}

// Pins the order of the rules as well as the rules: several rows satisfy more than one of them,
// and the expected phase shows which wins. A rule moved up or down in `familyStepState` should
// fail here, with the row's name in the message.
TEST(FamilyStepRules, ThePhaseIsTheFirstRuleThatApplies) {
  struct Row {
    const char* name;
    FamilyHostState host;
    JoinUiState join;
    Phase phase;
  };
  // `ends` and `plain` differ in the fourth value alone, whether joining would end the family the
  // account is in. That one flag decides between INVITED and IN_FAMILY for an account with a
  // family.
  const Preview ends{"Ada", false, std::nullopt, true, false};
  const Preview plain{"Ada", false, std::nullopt, false, false};
  // Read the rows in pairs. A failed host without a snapshot gives UNAVAILABLE when the join is
  // hidden, but JOINING while it waits, so waiting comes first. A held family gives HELD with
  // `plain` and INVITED with `ends`, so an ending preview outranks the hold, and the hold outranks
  // IN_FAMILY. A creation under way outranks a plain preview.
  const Row rows[] = {
      {"waiting, whatever the host", with(host(false, false), true, false), Waiting{}, Phase::JOINING},
      {"joined, no family yet", host(true, false), Joined{"Ada"}, Phase::JOINING},
      {"joined, in the family", host(true, true), Joined{"Ada"}, Phase::IN_FAMILY},
      {"no snapshot", host(false, false), Preview{}, Phase::CHECKING},
      {"no snapshot, failed", with(host(false, false), true, false), Hidden{}, Phase::UNAVAILABLE},
      {"family, preview ending it", host(true, true), ends, Phase::INVITED},
      {"family, plain preview", host(true, true), plain, Phase::IN_FAMILY},
      {"family held", host(true, true, true), plain, Phase::HELD},
      {"family held, preview ending it", host(true, true, true), ends, Phase::INVITED},
      {"creating while previewed", with(host(true, false), false, true), plain, Phase::CREATING},
      {"previewed", host(true, false), plain, Phase::INVITED},
      {"checking a link", host(true, false), Checking{}, Phase::CHECKING},
      {"hidden", host(true, false), Hidden{}, Phase::CHOOSE},
      {"held link", host(true, false), Held{}, Phase::CHOOSE},
      {"unavailable", host(true, false), Unavailable{JoinUnavailable::UNAVAILABLE}, Phase::CHOOSE},
      {"already a member", host(true, false), AlreadyMember{}, Phase::CHOOSE},
  };
  // The other inputs stay empty and the onboarding is on WELCOME, so the phase here depends on the
  // host and the join alone.
  for (const Row& row : rows) {
    EXPECT_EQ(familyStepState(row.host, {}, row.join, {}, {}, std::nullopt, OnboardingFlowStep::WELCOME).phase, row.phase)
        << row.name;
  }
}

// Fills the inputs with distinct values, so that a field read from the wrong input shows up as a
// wrong value.
TEST(FamilyStepRules, TheFieldsFollowTheirInputs) {
  InvitationsUiState invitations;
  invitations.canInvite = true;
  invitations.rows = {family::InvitationRow{"inv-1", "bea@example.test"}, family::InvitationRow{"inv-2", "cai@example.test"}};
  invitations.flow = invite_flow::EnterEmail{};
  FamilyMembersUiState members;
  members.rows = {FamilyMemberRow{"me", "Me", true, false, false}, FamilyMemberRow{"bea", "Bea", false, false, true}};
  FamilyHostState inFamily = host(true, true);
  // A failed creation is carried over whatever the phase: here the account is in a family and
  // `createFailed` must still come through.
  inFamily.createFailed = true;

  // The preview supplies three fields at once: "Ada" becomes `inviterName`, its second value
  // `joining`, and its error `inviteProblem`.
  const FamilyStepUiState s = familyStepState(inFamily, invitations, Preview{"Ada", true, JoinUnavailable::ACCOUNT_UNVERIFIED, false, false},
                                              {"Ada Me", "me@example.test"}, members, std::nullopt, OnboardingFlowStep::FAMILY);
  EXPECT_TRUE(s.createFailed);
  EXPECT_TRUE(s.canInvite);
  EXPECT_TRUE(s.inviting);
  // The addresses keep the order of the invitation rows.
  EXPECT_EQ(s.invited, (std::vector<std::string>{"bea@example.test", "cai@example.test"}));
  // Of the two rows, the account's own is left out and Bea's stays, so the list shows the other
  // members.
  EXPECT_EQ(s.members, std::vector<FamilyMemberRow>{members.rows[1]});
  EXPECT_EQ(s.inviterName, "Ada");
  EXPECT_TRUE(s.joining);
  EXPECT_EQ(s.inviteProblem, JoinUnavailable::ACCOUNT_UNVERIFIED);
  EXPECT_EQ(s.ownName, "Ada Me");
  // Being in a family on the family step is not enough for a setup to show: the join state is a
  // preview here, not a completed join.
  EXPECT_EQ(s.setup, std::nullopt);
  // Without a family, nobody else is listed.
  EXPECT_TRUE(familyStepState(host(true, false), invitations, Hidden{}, {}, members, std::nullopt, OnboardingFlowStep::FAMILY)
                  .members.empty());

  const FamilyStepUiState waiting =
      familyStepState(host(true, false), {}, Waiting{"Ada", true, false}, {}, {}, std::nullopt, OnboardingFlowStep::FAMILY);
  EXPECT_FALSE(waiting.joiningHosted);
  EXPECT_TRUE(waiting.checkingJoin);
  const FamilyStepUiState added =
      familyStepState(host(true, false), {}, Joined{"Ada"}, {}, {}, std::nullopt, OnboardingFlowStep::FAMILY);
  // A completed join still counts as checking while the host's snapshot names no family. Once it
  // does, as in `joined` below, the checking ends.
  EXPECT_TRUE(added.checkingJoin);
  EXPECT_TRUE(added.joinedByInvite);
  EXPECT_TRUE(added.joiningHosted);
  // Joined and in the family on the family step: the setup shows before it begins.
  const FamilyStepUiState joined =
      familyStepState(host(true, true), {}, Joined{"Ada"}, {}, {}, std::nullopt, OnboardingFlowStep::FAMILY);
  // No setup was passed in, so this progress is derived from the completed join, the family and
  // the FAMILY step together: the join part is done, the host part waits. The same inputs on
  // WELCOME give no setup.
  EXPECT_EQ(joined.setup, (JoinSetupProgress{SetupStepState::DONE, SetupStepState::WAITING}));
  EXPECT_FALSE(joined.checkingJoin);
  EXPECT_EQ(familyStepState(host(true, true), {}, Joined{"Ada"}, {}, {}, std::nullopt, OnboardingFlowStep::WELCOME).setup,
            std::nullopt);
  // A setup that is passed in is shown as it is, even with the join hidden and the onboarding on
  // another step.
  const JoinSetupProgress failed{SetupStepState::DONE, SetupStepState::FAILED};
  EXPECT_EQ(familyStepState(host(true, true), {}, Hidden{}, {}, {}, failed, OnboardingFlowStep::WELCOME).setup, failed);
  // An unavailable invitation leads back to CHOOSE, as the table above shows, so this field is
  // what still tells the user why the link did not work.
  EXPECT_EQ(familyStepState(host(true, false), {}, Unavailable{JoinUnavailable::NO_LONGER_AVAILABLE}, {}, {}, std::nullopt,
                            OnboardingFlowStep::WELCOME)
                .inviteProblem,
            JoinUnavailable::NO_LONGER_AVAILABLE);
}

TEST(FamilyStepRules, TheOwnNameFallsBackToTheAddress) {
  const account::AuthState signedIn = account::auth_state::Authenticated{account::AuthUser{"me", "me@example.test"}};
  using Pair = std::pair<std::optional<std::string>, std::optional<std::string>>;
  // Signed out, both parts stay empty even though a profile with a name is at hand.
  EXPECT_EQ(familyStepIdentity(account::auth_state::Unauthenticated{}, account::Profile{"me", "Ada"}), Pair{});
  EXPECT_EQ(familyStepIdentity(signedIn, account::Profile{"me", "Ada"}), (Pair{"Ada", "me@example.test"}));
  // Five profiles that give no usable name: none at all, blanks, an empty name, no name, and the
  // profile of another account. The last matters after a change of account, when Bea's name must
  // not appear beside the address of "me".
  for (const std::optional<account::Profile>& profile :
       {std::optional<account::Profile>{}, std::optional<account::Profile>{account::Profile{"me", " \t"}},
        std::optional<account::Profile>{account::Profile{"me", ""}},
        std::optional<account::Profile>{account::Profile{"me", std::nullopt}},
        std::optional<account::Profile>{account::Profile{"other", "Bea"}}}) {
    EXPECT_EQ(familyStepIdentity(signedIn, profile), (Pair{"me@example.test", "me@example.test"}));
  }
}

// Goes through the formatter so that the pasted text is a well-formed link. It is the same on each
// call, so a test can paste it without keeping it.
std::string linkText() {
  return family::InvitationLinks::format(
      family::InvitationLink("aaaaaaaa-2222-4333-8444-555555555555", platform::Bytes(32, 7)));
}

// Tests drive the step from outside, by publishing host and family states, scripting the join's
// wait and moving the virtual clock. The reactions run as tasks on `scope`, so a test waits for a
// state with `settles` or `phaseIs` before it relies on it.
class FamilyStepThreads : public ::testing::Test {
 protected:
  // The inputs are put in place before the view models are built, so that the step starts from a
  // signed-in account on the family step with no family, which is CHOOSE. The step is built last
  // because it takes the other three view models.
  FamilyStepThreads() {
    auth->signIn("me", "me@example.test");
    onboarding->moveTo(OnboardingFlowStep::FAMILY);
    // Drops what moving to the family step recorded. `ended` tells the two endings apart by
    // whether `steps` is empty, so an event left over from here would spoil it.
    steps->take();
    hosts->published.set(host(true, false));
    family->published.set(familyState({}));
    invitations = std::make_shared<FamilyInvitationsSharedViewModel>(invitationsRepo, [] { return std::string("me"); }, scope);
    join = std::make_shared<JoinInvitationSharedViewModel>(JoinInvitationSharedViewModel::Collaborators{
        .invitations = joinRepo,
        .inbox = std::make_shared<family::InvitationInbox>(storage, [] { return std::int64_t{1'000}; }),
        .accountReady = ready.asStateStream(),
        .scope = scope,
        .landing = std::make_shared<RecordingLanding>(),
        .hostConsent = nullptr,
        .members = family,
        .readAccountAgain = [] {}});
    // `family` fills two roles here and a third in the join view model, so publishing one family
    // state reaches them together.
    members = std::make_shared<FamilyMembersSharedViewModel>(FamilyMembersSharedViewModel::Collaborators{
        .family = family,
        .members = family,
        .authRepo = auth,
        .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
        .settings = nullptr,
        .scope = scope,
        .accountReady = ready.asFlow(),
        .membersChanged = [] {},
        .profile = profile->profile()});
    vm = std::make_unique<FamilyStepSharedViewModel>(FamilyStepSharedViewModel::Collaborators{
        .hosts = hosts,
        .invitations = invitations,
        .join = join,
        .onboarding = onboarding,
        .analyticsService = analytics,
        .auth = auth,
        .members = members,
        .profile = profile,
        .scope = scope});
  }
  // Takes the view models down in the reverse of the order they were built in, the step first, and
  // before the scope that their tasks run on is ended.
  ~FamilyStepThreads() override {
    vm.reset();
    members.reset();
    join.reset();
    invitations.reset();
    // The onboarding's own work (a step completed) runs on the scope: it ends before the
    // coordinator goes with the fixture.
    scope.job()->cancelAndJoin();
  }

  static family::FamilyState familyState(std::vector<family::FamilyMember> list) {
    family::FamilyState state;
    state.accountId = "me";
    // Has to come before the next line, which moves `list` away. An empty list means no family id,
    // though `members` is still set, with nobody in it.
    state.familyId = list.empty() ? std::nullopt : std::optional<std::string>("family-1");
    state.members = family::FamilyMembers{"family-1", std::move(list), true, true};
    return state;
  }
  bool settles(const std::function<bool(const FamilyStepUiState&)>& done) {
    return becomes<FamilyStepUiState>(vm->uiState(), done);
  }
  bool phaseIs(Phase phase) {
    return settles([&](const FamilyStepUiState& s) { return s.phase == phase; });
  }
  // The actions in the order they were recorded. Other events, such as the "screen_view" sent at
  // the start, are passed over.
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    for (const auto& event : analytics->events()) {
      if (event.name == FamilyStepSharedViewModel::ACTION_EVENT) out.push_back(event.properties["action"].get<std::string>());
    }
    return out;
  }
  // The onboarding ended: by the family step's own end (a step event) or by finishing into the
  // chat (none).
  bool ended(bool handedBack) {
    const bool dismissed =
        becomes<flowcoordinator::OnboardingFlowState>(onboarding->state(), [](const flowcoordinator::OnboardingFlowState& s) {
          return s.currentStep == OnboardingFlowStep::DISMISS;
        });
    // With `handedBack` true a step event must exist: empty() is false, and false != true holds.
    // With it false there must be none: empty() is true, and true != false holds. The wrong kind
    // of ending therefore fails as surely as no ending.
    return dismissed && steps->events().empty() != handedBack;
  }
  // Accepted, waiting to be added.
  void waitingToBeAdded() {
    // Set before the join is accepted, so that the first look at it already finds it waiting. The
    // preview must be showing before `joinInvite`, since that is what is being accepted.
    joinRepo->setWait(family::InvitationWait{family::invitation_wait::Waiting{"Ada", true}});
    vm->pasteInvite(linkText());
    ASSERT_TRUE(phaseIs(Phase::INVITED));
    vm->joinInvite();
    ASSERT_TRUE(phaseIs(Phase::JOINING));
  }

  // Members are initialised in the order they are declared, so the clock must stand before the
  // scope that takes it, and the scope, `settings` and `steps` before `onboarding`.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<ScriptedHostRepo> hosts = std::make_shared<ScriptedHostRepo>();
  std::shared_ptr<FakeInvitationsRepo> invitationsRepo = std::make_shared<FakeInvitationsRepo>();
  std::shared_ptr<FakeJoinRepo> joinRepo = std::make_shared<FakeJoinRepo>();
  std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
  std::shared_ptr<FakeFamilyRepo> family = std::make_shared<FakeFamilyRepo>();
  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<FakeProfileRepo> profile = std::make_shared<FakeProfileRepo>();
  std::shared_ptr<flowcoordinator::testing::RecordingAnalytics> analytics =
      std::make_shared<flowcoordinator::testing::RecordingAnalytics>();
  std::shared_ptr<flowcoordinator::testing::MemorySettingsRepo> settings =
      std::make_shared<flowcoordinator::testing::MemorySettingsRepo>();
  // Kept apart from `analytics`, which records the step's own events: `ended` reads this one and
  // `actions` the other.
  std::shared_ptr<flowcoordinator::testing::RecordingAnalytics> steps =
      std::make_shared<flowcoordinator::testing::RecordingAnalytics>();
  std::shared_ptr<flowcoordinator::OnboardingFlowCoordinator> onboarding =
      std::make_shared<flowcoordinator::OnboardingFlowCoordinator>(
          settings, [] { return std::int64_t{1}; }, steps, std::make_shared<flowcoordinator::testing::ScriptedLegalRepo>(),
          [] { return false; }, scope);
  platform::MutableStateStream<std::optional<std::string>> ready{std::string("me")};
  std::shared_ptr<FamilyInvitationsSharedViewModel> invitations;
  std::shared_ptr<JoinInvitationSharedViewModel> join;
  std::shared_ptr<FamilyMembersSharedViewModel> members;
  std::unique_ptr<FamilyStepSharedViewModel> vm;
};

TEST_F(FamilyStepThreads, TheFirstHostStateRefreshesTheInvitationsAndTheOtherMembersShowInAFamily) {
  ASSERT_TRUE(phaseIs(Phase::CHOOSE));
  ASSERT_TRUE(invitationsRepo->called("refresh"));
  EXPECT_EQ(analytics->events().front().name, "screen_view");
  // No name is available from the profile, so the address stands in for it.
  EXPECT_EQ(vm->uiState().value().ownName, "me@example.test");
  // The members come from the family state and the phase from the host state. They arrive
  // independently, so the wait below asks for both at once.
  family->published.set(familyState({{"me", true, false}, {"bea", false, false}}));
  hosts->published.set(host(true, true));
  ASSERT_TRUE(settles([](const FamilyStepUiState& s) { return s.phase == Phase::IN_FAMILY && s.members.size() == 1; }));
  EXPECT_EQ(vm->uiState().value().members[0].accountId, "bea");
}

TEST_F(FamilyStepThreads, JoiningTurnsSlowOnlyAfterTwentySecondsWithoutABreak) {
  waitingToBeAdded();
  // The virtual clock moves only when the test advances it, so this is still the moment the
  // joining began, and the times below are exact.
  const auto start = clock->now();
  // The slow flag's wait and the step's next look at the join; the join's own first look is done.
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  ASSERT_TRUE(joinRepo->ended("waiting", 0));
  // The step looks at the join after 2, 6 and 14 s: each look is let finish before the next, so
  // that none is still under way when the host completes the join.
  std::size_t looks = 1;
  // The gaps double: 2 s, then 4 s (at 6 s), then 8 s (at 14 s), which puts the next look 16 s
  // later, at 30 s. That is past the 20 s bound, so no look falls between here and the slow flag.
  // `looks` starts at 1 because look 0 was the join's own.
  for (const auto look : {std::chrono::seconds(2), std::chrono::seconds(6), std::chrono::seconds(14)}) {
    ASSERT_TRUE(clock->awaitTimerDueAt(start + look));
    clock->advanceBy(start + look - clock->now());
    ASSERT_TRUE(joinRepo->ended("waiting", looks++));
  }
  ASSERT_TRUE(clock->awaitTimerDueAt(start + std::chrono::seconds(30)));
  // From 14 s this moves 5,999 ms, to one millisecond short of the bound; the next advance reaches
  // 20 s exactly.
  clock->advanceBy(start + std::chrono::milliseconds(19'999) - clock->now());
  EXPECT_FALSE(vm->uiState().value().joiningSlow);
  clock->advanceBy(std::chrono::milliseconds(1));
  ASSERT_TRUE(settles([](const FamilyStepUiState& s) { return s.joiningSlow; }));
  // Looking at an unfinished join does not read the family again.
  EXPECT_EQ(hosts->count("refreshInBackground"), 0u);
  // Added, and in the family: no longer joining, no longer slow.
  joinRepo->setWait(family::InvitationWait{family::invitation_wait::Joined{"Ada"}});
  family->published.set(familyState({{"me", true, false}, {"ada", false, false}}));
  hosts->published.set(host(true, true));
  // The clock stands at 20 s and the next look is due at 30 s, so it is this press that finds the
  // join complete.
  vm->checkJoinAgain();
  ASSERT_TRUE(settles([](const FamilyStepUiState& s) {
    return s.phase == Phase::IN_FAMILY && s.joinedByInvite && !s.joiningSlow;
  }));
  // "Check again" found the join complete, and that reads the family again, once.
  ASSERT_TRUE(hosts->called("refreshInBackground"));
  EXPECT_EQ(hosts->count("refreshInBackground"), 1u);
  EXPECT_EQ(hosts->count("refreshInBackground true"), 1u);
}

// The host completes the join while the step waits: the step sees it by itself, without a press
// of "Check again".
TEST_F(FamilyStepThreads, AJoinTheHostCompletedShowsWithoutCheckingAgain) {
  waitingToBeAdded();
  joinRepo->setWait(family::InvitationWait{family::invitation_wait::Joined{"Ada"}});
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  clock->advanceBy(FamilyStepSharedViewModel::SETUP_REFRESH_EVERY);
  // The join is complete but the host's snapshot still has no family, so the phase stays JOINING
  // while `joinedByInvite` is already set.
  ASSERT_TRUE(settles([](const FamilyStepUiState& s) { return s.phase == Phase::JOINING && s.joinedByInvite; }));
  EXPECT_FALSE(vm->uiState().value().joiningSlow);
}

// In the family by invitation, the host's wait has the same bound and way on as the join's.
TEST_F(FamilyStepThreads, WaitingForTheHostTurnsSlowAfterTwentySecondsAndContinueFinishes) {
  waitingToBeAdded();
  // The join's own slow wait, and its next look at the join, which finds it done: the wait for
  // the host then starts a slow wait of its own, due 20 s after that look (the join's is
  // cancelled).
  ASSERT_TRUE(clock->awaitTimerDueAt(clock->now() + FamilyStepSharedViewModel::SLOW_JOINING));
  ASSERT_TRUE(clock->awaitTimerDueAt(clock->now() + FamilyStepSharedViewModel::SETUP_REFRESH_EVERY));
  // The join's own first look found it waiting before the host completes it.
  ASSERT_TRUE(joinRepo->ended("waiting", 0));
  joinRepo->setWait(family::InvitationWait{family::invitation_wait::Joined{"Ada"}});
  clock->advanceBy(FamilyStepSharedViewModel::SETUP_REFRESH_EVERY);
  family->published.set(familyState({{"me", true, false}, {"ada", false, false}}));
  // This snapshot has a family, but none of the values that make the host ready in the last test,
  // so the setup stays waiting.
  hosts->published.set(host(true, true));
  ASSERT_TRUE(settles([](const FamilyStepUiState& s) {
    return s.phase == Phase::IN_FAMILY && s.joinedByInvite && s.setup && !s.setup->failed();
  }));
  EXPECT_FALSE(vm->uiState().value().joiningSlow);
  // The timer must exist before the clock moves. Set after the advance, it would count its 20 s
  // from the later time and not fall due in this test.
  ASSERT_TRUE(clock->awaitTimerDueAt(clock->now() + FamilyStepSharedViewModel::SLOW_JOINING));
  clock->advanceBy(FamilyStepSharedViewModel::SLOW_JOINING);
  ASSERT_TRUE(settles([](const FamilyStepUiState& s) { return s.phase == Phase::IN_FAMILY && s.joiningSlow; }));
  // "Check again" reads the family again at once, itself; the join setup's own reads go on
  // beside it on the tasks' threads as the clock moves on.
  EXPECT_EQ(hosts->countOutsideTasks("refreshInBackground"), 0u);
  vm->checkJoinAgain();
  // Read straight after the press, without a wait, because the call is made on the pressing
  // thread.
  EXPECT_EQ(hosts->countOutsideTasks("refreshInBackground"), 1u);
  // The host never became ready, yet continuing finishes into the chat, as it does while joining.
  vm->continueOnboarding();
  ASSERT_TRUE(ended(false));
}

TEST_F(FamilyStepThreads, ContinuingWhileJoiningFinishesIntoTheChat) {
  waitingToBeAdded();
  vm->continueOnboarding();
  ASSERT_TRUE(ended(false));
  EXPECT_EQ(actions(), (std::vector<std::string>{"paste_invite", "join_invite", "continue"}));
}

// With no join under way, the step ends through the onboarding's own step, so a step event is
// recorded. Presses after that end still reach the host and the analytics.
TEST_F(FamilyStepThreads, ContinuingWhileChoosingHandsBackToTheOnboarding) {
  ASSERT_TRUE(phaseIs(Phase::CHOOSE));
  vm->continueOnboarding();
  ASSERT_TRUE(ended(true));
  vm->createFamily();
  EXPECT_EQ(hosts->count("createFamily"), 1u);
  vm->retrySetup();
  EXPECT_EQ(actions(), (std::vector<std::string>{"continue", "create_family", "retry_setup"}));
}

TEST_F(FamilyStepThreads, CreatingAFamilyWithAPreviewOpenPutsTheInvitationAsideFirst) {
  vm->pasteInvite(linkText());
  ASSERT_TRUE(phaseIs(Phase::INVITED));
  ASSERT_TRUE(storage->exists(family::InvitationInbox::KEY));
  // Counted before the press, because pasting may already have deleted something. The stored link
  // is removed by a task, hence the wait for a higher count, while the hidden preview and the call
  // to the host are checked at once.
  const int deletions = storage->deletions.value();
  vm->createFamily();
  // The phase could not prove this: a creation under way shows CREATING even over an open preview,
  // so the join's state is checked itself.
  EXPECT_EQ(join->uiState().value(), JoinUiState{Hidden{}});
  EXPECT_EQ(hosts->count("createFamily"), 1u);
  ASSERT_TRUE(becomes<int>(storage->deletions.asStateStream(), [&](int n) { return n > deletions; }));
  // The scripted host does not begin a creation by itself; this edit plays its part.
  hosts->edit([](FamilyHostState& s) { s.fixing = true; });
  ASSERT_TRUE(phaseIs(Phase::CREATING));
}

TEST_F(FamilyStepThreads, AReadyHostAfterAJoinFinishesIntoTheChat) {
  // The join is complete from the first look, so no waiting comes between. The step still shows
  // JOINING, because the host's snapshot has no family yet.
  joinRepo->setWait(family::InvitationWait{family::invitation_wait::Joined{"Ada"}});
  vm->pasteInvite(linkText());
  ASSERT_TRUE(phaseIs(Phase::INVITED));
  vm->joinInvite();
  ASSERT_TRUE(settles([](const FamilyStepUiState& s) { return s.phase == Phase::JOINING && s.checkingJoin; }));
  // The family appears; the setup begins and finds the host ready.
  family::FamilyHostState ready = host(true, true);
  // A ready host here is a family that is ready, a connection and an approved personal access,
  // published together. The local `ready` hides the fixture's stream of the same name.
  ready.snapshot->familyReady = true;
  ready.snapshot->connected = true;
  ready.snapshot->personalAccess =
      family::testing::personalGrant(family::testing::hostIdentity("30000000-0000-4000-8000-000000000001", 1), "approved");
  hosts->published.set(ready);
  ASSERT_TRUE(ended(false));
  // There is no "continue" among the actions: the step finished by itself once the setup found the
  // host ready, and recorded that as "join_setup_ready".
  EXPECT_EQ(actions(), (std::vector<std::string>{"paste_invite", "join_invite", "join_setup_ready"}));
  ASSERT_TRUE(settles([](const FamilyStepUiState& s) {
    return s.setup == JoinSetupProgress{SetupStepState::DONE, SetupStepState::DONE};
  }));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::family_step_test
