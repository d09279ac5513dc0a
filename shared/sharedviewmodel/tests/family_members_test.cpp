// The family members screen over a scripted family repository: the rows from the published
// state, the removal with the settings flow's flag, and the followers.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/async/operators.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"

namespace vorla::sharedviewmodel::family_members_test {
namespace {

using family::FamilyMember;
using family::MemberRemovalRefusal;
using flowcoordinator::SettingsFlowStep;
using testing_support::becomes;
using testing_support::FakeAuthRepo;
using testing_support::FakeFamilyRepo;
using testing_support::FakeProfileRepo;
using testing_support::Gate;
using State = FamilyMembersUiState;

constexpr const char* kMe = "me";

// Members and names are separate lists, so a member without an entry in names gives a row with no
// name. accountId is the account the state belongs to; a test passes another one to publish a
// state the screen must ignore.
family::FamilyState familyOf(std::vector<FamilyMember> members, std::vector<std::pair<std::string, std::string>> names,
                             bool canRemove = true, const char* accountId = kMe) {
  family::FamilyState state;
  state.accountId = accountId;
  state.familyId = "family-1";
  state.statusRead = true;
  state.members = family::FamilyMembers{"family-1", std::move(members), canRemove, true};
  for (auto& [id, name] : names) state.names.put(id, name);
  return state;
}

// Keeps the order of the rows, so comparing the result checks the sorting as well as the members.
std::vector<std::string> idsOf(const State& s) {
  std::vector<std::string> ids;
  for (const auto& row : s.rows) ids.push_back(row.accountId);
  return ids;
}

// Runs the view model over one fake family repository, whose published state supplies the rows and
// whose scripted calls can be held at a gate or made to fail. Results arrive through the state
// stream, so tests wait with settles() before reading state().
class FamilyMembersThreads : public ::testing::Test {
 protected:
  // Runs after the view model was built by its member initializer, so the view model sees the
  // sign-in as a change.
  FamilyMembersThreads() {
    auth->signIn(kMe, "ada@example.test");
    settings->moveTo(SettingsFlowStep::REMOVE_FAMILY_MEMBER);
  }
  // Ends the view model while the members it uses, and the counter its callback reaches through
  // this, still exist.
  ~FamilyMembersThreads() override { vm.reset(); }

  // The same fake stands behind both family and members, so calls from either side land in one
  // record. membersChanged adds to a state stream and not to a plain number, so that a test can
  // wait for it.
  std::unique_ptr<FamilyMembersSharedViewModel> make() {
    return std::make_unique<FamilyMembersSharedViewModel>(FamilyMembersSharedViewModel::Collaborators{
        .family = family,
        .members = family,
        .authRepo = auth,
        .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
        .settings = settings,
        .scope = scope,
        .accountReady = ready.asFlow(),
        .membersChanged = [this] { changes.update([](int n) { return n + 1; }); },
        .profile = profile->profile()});
  }
  bool settles(const std::function<bool(const State&)>& done) { return becomes<State>(vm->uiState(), done); }
  State state() { return vm->uiState().value(); }
  // Reads the settings flow's own state, apart from isRemoving in the view model, so that the
  // tests can check that the two agree.
  bool flag() { return settings->currentState().isMemberRemovalInProgress; }
  // The family with Bea and Cai, shown.
  void showThree() {
    family->published.set(familyOf({{kMe, true, false}, {"bea", false, false}, {"cai", false, true}},
                                   {{"bea", "Bea"}, {"cai", "Cai"}}));
    ASSERT_TRUE(settles([](const State& s) { return s.rows.size() == 3; }));
  }

  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<FakeFamilyRepo> family = std::make_shared<FakeFamilyRepo>();
  std::shared_ptr<FakeProfileRepo> profile = std::make_shared<FakeProfileRepo>();
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings =
      std::make_shared<flowcoordinator::SettingsFlowCoordinator>();
  // Starts empty, so no reload runs in a test until it names a ready account.
  platform::MutableStateStream<std::optional<std::string>> ready{std::nullopt};
  platform::MutableStateStream<int> changes{0};
  platform::Scope scope = platform::Scope::create();
  // Stays last, because make() reads the members above and initializers run in declaration order.
  std::unique_ptr<FamilyMembersSharedViewModel> vm = make();
};

TEST_F(FamilyMembersThreads, TheUsersRowFirstThenByNameInUtf16Order) {
  family->published.set(familyOf({{"zoe-umlaut", false, false}, {"zoe", false, false}, {"nameless", false, false},
                                  {kMe, true, false}, {"tilde", false, false}, {"smile", false, false}},
                                 {{"zoe-umlaut", "Zoë"}, {"zoe", "zoe"}, {"tilde", "～"}, {"smile", "😀"}, {kMe, "Family Me"}}));
  ASSERT_TRUE(settles([](const State& s) { return s.rows.size() == 6; }));
  // After the user's row comes the one without a name. "Zoë" precedes "zoe" because Z is 0x5A and
  // z is 0x7A. The emoji U+1F600 starts with the UTF-16 unit 0xD83D, below the tilde's 0xFF5E, so
  // it comes first; comparing code points or UTF-8 bytes would swap these two.
  EXPECT_EQ(idsOf(state()), (std::vector<std::string>{kMe, "nameless", "zoe-umlaut", "zoe", "smile", "tilde"}));
  EXPECT_EQ(state().rows[0].name, "Family Me");
  EXPECT_FALSE(state().rows[0].removable);
  EXPECT_EQ(state().rows[1].name, std::nullopt);
  EXPECT_TRUE(state().visible());
  EXPECT_EQ(state().accountId, kMe);
  EXPECT_EQ(state().departure, FamilyDeparture::LEAVE);

  // The profile's preferred name wins for the user's own row.
  profile->stored.set(account::Profile{kMe, "Ada"});
  ASSERT_TRUE(settles([](const State& s) { return !s.rows.empty() && s.rows[0].name == "Ada"; }));
  EXPECT_EQ(changes.value(), 0);  // names and order alone never run membersChanged
}

TEST_F(FamilyMembersThreads, AFamilyOfOneEndsAndAnotherAccountsStateIsIgnored) {
  family->published.set(familyOf({{kMe, true, false}}, {}, true, "someone-else"));
  family->published.set(familyOf({{kMe, true, false}}, {}));
  ASSERT_TRUE(settles([](const State& s) { return s.rows.size() == 1; }));
  // With the user as the sole member there is nobody to leave the family to, so the departure is
  // END and not LEAVE.
  EXPECT_EQ(state().departure, FamilyDeparture::END);
  // The user's own row is listed but not removable, and the other id is not listed at all. select
  // refuses both by its return value.
  EXPECT_FALSE(vm->select(kMe));
  EXPECT_FALSE(vm->select("nobody"));
}

TEST_F(FamilyMembersThreads, OnlyAChangedSetOfMembersRunsMembersChanged) {
  showThree();
  EXPECT_EQ(changes.value(), 0);  // the first fill
  // The same three ids with a new name for Bea: the row changes while the count stays at 0.
  family->published.set(familyOf({{kMe, true, false}, {"bea", false, false}, {"cai", false, true}},
                                 {{"bea", "Beatrix"}, {"cai", "Cai"}}));
  ASSERT_TRUE(settles([](const State& s) { return s.rows.size() > 1 && s.rows[1].name == "Beatrix"; }));
  EXPECT_EQ(changes.value(), 0);
  family->published.set(familyOf({{kMe, true, false}, {"bea", false, false}, {"cai", false, true}, {"dan", false, true}},
                                 {{"bea", "Beatrix"}, {"cai", "Cai"}}));
  ASSERT_TRUE(settles([](const State& s) { return s.rows.size() == 4; }));
  // The callback may run after the rows have changed, so the test waits for it first and then
  // checks that it ran exactly once.
  ASSERT_TRUE(becomes<int>(changes.asStateStream(), [](int n) { return n > 0; }));
  EXPECT_EQ(changes.value(), 1);
}

TEST_F(FamilyMembersThreads, RefreshReloadsWhenTheAccountIsReadyAndShowsTheLoadError) {
  auto gate = std::make_shared<Gate>();
  // Set before the account becomes ready, because that is what starts the reload. Holding it here
  // makes the loading state visible for as long as the checks need.
  family->gate("members", gate);
  ready.set(kMe);
  ASSERT_TRUE(gate->awaitWaiter());
  EXPECT_TRUE(settles([](const State& s) { return s.isLoading && s.accountId == kMe; }));
  EXPECT_FALSE(vm->select("bea"));  // the reload holds the slot
  // The repository records the failure in its state; no rows: the plain text.
  family->fail("members", std::make_exception_ptr(platform::IoError("offline")));
  auto failed = familyOf({}, {});
  failed.membersFailure = std::make_exception_ptr(platform::IoError("offline"));
  family->published.set(failed);
  gate->open();
  ASSERT_TRUE(settles([](const State& s) { return !s.isLoading && s.loadError; }));
  EXPECT_EQ(state().loadError, "Can’t reach Vorla right now");
  // The section stays visible without a single row, since it has an error to show.
  EXPECT_TRUE(state().visible());
  // The same failure with rows present gives the milder out-of-date text. The published state
  // alone decides this; no second reload runs.
  auto withRows = familyOf({{kMe, true, false}, {"bea", false, false}}, {});
  withRows.membersFailure = failed.membersFailure;
  family->published.set(withRows);
  ASSERT_TRUE(settles([](const State& s) { return s.rows.size() == 2; }));
  EXPECT_EQ(state().loadError, std::string(FamilyMemberMessages::OUT_OF_DATE));
}

// The account removed from its family while its members reload: the reload fails on the list it
// may no longer read, after the status read named no family. The section shows no family, not
// "Can't reach Vorla right now".
TEST_F(FamilyMembersThreads, AFailedReloadOfAFamilyTheAccountIsNoLongerInShowsNoError) {
  // Filling the rows first makes the wait below meaningful, as an untouched view model would have
  // no rows either.
  showThree();
  // The status was read and names no family, and that outweighs the failure recorded beside it:
  // the failed reload gives no text.
  family::FamilyState removed;
  removed.accountId = kMe;
  removed.statusRead = true;
  removed.membersFailure = std::make_exception_ptr(platform::IoError("list_access_denied"));
  family->published.set(removed);
  ASSERT_TRUE(settles([](const State& s) { return s.rows.empty() && !s.departure; }));
  EXPECT_EQ(state().loadError, std::nullopt);
  EXPECT_FALSE(state().visible());
}

TEST_F(FamilyMembersThreads, ARemovalRunsBehindTheFlagAndKeepsItsRow) {
  showThree();
  vm->remove();
  EXPECT_EQ(family->count("removeMember"), 0u);  // nothing selected
  ASSERT_TRUE(vm->select("cai"));                // pending and removable
  vm->remove();
  EXPECT_EQ(family->count("removeMember"), 0u);  // not acknowledged
  // Holds the removal in the middle, so that the flag, isRemoving and the refused close can be
  // checked while it runs.
  auto gate = std::make_shared<Gate>();
  family->gate("removeMember", gate);
  vm->setAcknowledged(true);
  EXPECT_TRUE(state().canRemove());
  vm->remove();
  ASSERT_TRUE(gate->awaitWaiter());
  EXPECT_TRUE(flag());
  EXPECT_TRUE(state().isRemoving);
  vm->closeRemoval();  // refused while removing
  EXPECT_TRUE(state().selected.has_value());
  gate->open();
  ASSERT_TRUE(settles([](const State& s) { return s.removed; }));
  EXPECT_FALSE(flag());
  // The record names the acting account first and the removed member second.
  EXPECT_EQ(family->recorded().back(), "removeMember me cai");
  // The new list no longer has Cai, yet the selection and the removed mark must survive it. The
  // selection cannot depend on finding its row, or the confirmation would vanish as soon as the
  // list catches up.
  family->published.set(familyOf({{kMe, true, false}, {"bea", false, false}}, {{"bea", "Bea"}}));
  ASSERT_TRUE(settles([](const State& s) { return s.rows.size() == 2; }));
  EXPECT_EQ(state().selected->accountId, "cai");
  EXPECT_TRUE(state().removed);
  vm->remove();  // removed: nothing until select or closeRemoval
  EXPECT_EQ(family->count("removeMember"), 1u);
  vm->closeRemoval();
  EXPECT_FALSE(state().selected);
  EXPECT_FALSE(state().removed);
}

TEST_F(FamilyMembersThreads, RemovalFailuresByTheirKind) {
  // Refusals of the repository and errors of the account call share the same texts. The two 409
  // cases expect different ones, so the reason string decides and not the status alone; the 502
  // carries no reason and gets the general text.
  struct Case {
    std::exception_ptr failure;
    std::string text;
  };
  const std::vector<Case> cases{
      {std::make_exception_ptr(family::MemberRemovalRefusedException(MemberRemovalRefusal::NOT_LISTED)),
       "Your family changed while this was open. Check the members and try again."},
      {std::make_exception_ptr(family::MemberRemovalRefusedException(MemberRemovalRefusal::LAST_MEMBER)),
       "Only a family member with access to shared chats can remove someone."},
      {std::make_exception_ptr(model::AccountRpcException(403, std::string("family_access_held"))),
       "Only a family member with access to shared chats can remove someone."},
      {std::make_exception_ptr(model::AccountRpcException(409, std::string("list_head_changed"))),
       "Your family changed while this was open. Check the members and try again."},
      {std::make_exception_ptr(model::AccountRpcException(409, std::string("list_recipient_listed"))),
       "Vorla is still confirming who can read your chats. Try again in a moment."},
      {std::make_exception_ptr(model::AccountRpcException(502)), "Can’t reach Vorla right now"},
  };
  for (const auto& c : cases) {
    vm = make();  // a fresh one: the last failed task may still be ending in the slot
    showThree();
    family->fail("removeMember", c.failure);
    ASSERT_TRUE(vm->select("bea"));
    vm->setAcknowledged(true);
    vm->remove();
    // Waits for both, the end of the removal and its message, so that the checks below read the
    // finished state.
    ASSERT_TRUE(settles([](const State& s) { return !s.isRemoving && s.errorMessage; }));
    EXPECT_EQ(state().errorMessage, c.text);
    // The acknowledgement stays after a failure and the flag is lowered, so the user can try again
    // and the settings flow is not left blocked.
    EXPECT_TRUE(state().acknowledged);
    EXPECT_FALSE(state().removed);
    EXPECT_FALSE(flag());
  }
}

TEST_F(FamilyMembersThreads, SigningOutDropsEverythingAndCancelsTheRemoval) {
  showThree();
  auto gate = std::make_shared<Gate>();
  // The removal waits at the gate until the end, also when a check fails first: the view
  // model's end waits for it.
  struct OpenAtEnd {
    std::shared_ptr<Gate> gate;
    ~OpenAtEnd() { gate->open(); }
  } openAtEnd{gate};
  family->gate("removeMember", gate);
  ASSERT_TRUE(vm->select("bea"));
  vm->setAcknowledged(true);
  vm->remove();
  ASSERT_TRUE(gate->awaitWaiter());
  // The gate is still closed here, so the state has to be cleared without the removal call having
  // returned.
  auth->authState.set(account::auth_state::Unauthenticated{});
  // Equality with a default state covers the selection, the acknowledgement and the account as
  // well as the rows. The message prints the parts that tell which step did not clear.
  ASSERT_TRUE(settles([](const State& s) { return s == State{}; })) << "rows: " << state().rows.size() << ", account: " << state().accountId.value_or("none") << ", removing: " << state().isRemoving << ", loading: " << state().isLoading;
  EXPECT_FALSE(flag());
}

}  // namespace
}  // namespace vorla::sharedviewmodel::family_members_test
