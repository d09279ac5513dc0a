// The access requests of other members' devices over a scripted family repository, and the
// failure line the family view models share.
#include <gtest/gtest.h>

#include "shared/family/lists/list_exceptions.hpp"
#include "shared/model/account_access.hpp"
#include "shared/sharedviewmodel/family/family_access_request_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"

namespace vorla::sharedviewmodel::family_access_request_test {
namespace {

using family::PendingFamilyAccessRequest;
using testing_support::becomes;
using testing_support::FakeAuthRepo;
using testing_support::FakeFamilyRepo;
using testing_support::Gate;
using testing_support::GatedDeviceOwner;
using State = FamilyAccessRequestsUiState;

constexpr const char* kAccount = "account-1";

// Requests differ by id alone, and each names account-2, not the signed-in account-1.
PendingFamilyAccessRequest request(const std::string& id) {
  return PendingFamilyAccessRequest{id, "account-2", "2026-12-18T10:00:00Z", "2026-12-25T10:00:00Z", "hash", {}};
}

// Wraps the refusal without throwing it, so it can be scripted into the fake repository or handed
// straight to failureMessage.
std::exception_ptr refusal(int status, const std::string& reason) {
  return std::make_exception_ptr(model::AccountRpcException(status, reason));
}

TEST(FamilyFailureMessage, ListsFirstThenWhatThePinFailureCallsFor) {
  // The list conflict is only the cause of an outer error. The message has to look through the
  // nesting, and the conflict's line wins over that of the wrapper.
  const auto nested = std::make_exception_ptr(
      platform::IllegalStateError("write failed", std::make_exception_ptr(family::ListConflictException(family::ListSpace::FAMILY))));
  EXPECT_EQ(failureMessage(nested),
            "Vorla can’t confirm who can read your family space. Adding devices, members and hosts is paused.");
  // Here the reason picks the sentence. The 500 below has a reason without a line of its own and
  // reads as an unreachable service, while an exception of an unknown type gets the general line.
  EXPECT_EQ(failureMessage(refusal(409, "pin_registration_changed")), "Your PIN was just changed on another device.");
  EXPECT_EQ(failureMessage(refusal(500, "boom")), "Can’t reach Vorla right now");
  EXPECT_EQ(failureMessage(std::make_exception_ptr(std::runtime_error("unknown"))),
            "Something went wrong. Please try again.");
}

// The view model follows the repository's published state and is already running when the
// constructor body signs in and publishes. The constructor waits until both requests have arrived,
// so each test starts with a filled list.
class FamilyAccessRequestThreads : public ::testing::Test {
 protected:
  FamilyAccessRequestThreads() {
    auth->signIn(kAccount, "ada@example.test");
    // What a reload returns, as opposed to what publish() pushes to the follower. Tests make the
    // two differ in order to tell a reload from the published list.
    family->pending = {request("request-1"), request("request-2")};
    publish({request("request-1"), request("request-2")});
    EXPECT_TRUE(becomes<State>(vm->uiState(), [](const State& s) { return s.requests.size() == 2; }));
  }
  // Ends the view model while the fakes and the scope it works with still exist.
  ~FamilyAccessRequestThreads() override { vm.reset(); }

  void publish(std::vector<PendingFamilyAccessRequest> requests, const char* accountId = kAccount) {
    family::FamilyState state;
    state.accountId = accountId;
    state.pendingRequests = std::move(requests);
    family->published.set(state);
  }
  bool settles(const std::function<bool(const State&)>& done) { return becomes<State>(vm->uiState(), done); }
  bool idle() {
    return settles([](const State& s) { return !s.isWorking; });
  }
  State state() { return vm->uiState().value(); }

  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<FakeFamilyRepo> family = std::make_shared<FakeFamilyRepo>();
  std::shared_ptr<GatedDeviceOwner> owner = std::make_shared<GatedDeviceOwner>();
  platform::Scope scope = platform::Scope::create();
  std::unique_ptr<FamilyAccessRequestSharedViewModel> make() {
    return std::make_unique<FamilyAccessRequestSharedViewModel>(family, auth, owner,
                                                                std::make_shared<lumar::NoOpAnalyticsService>(), scope);
  }
  // Must stay the last member: its initialiser calls make(), which uses the ones above.
  std::unique_ptr<FamilyAccessRequestSharedViewModel> vm = make();
};

TEST_F(FamilyAccessRequestThreads, ApprovingNeedsTheAcknowledgementDecliningDoesNot) {
  // An id that is not in the list opens nothing and reports false.
  EXPECT_FALSE(vm->select("request-9"));
  vm->setAcknowledged(true);
  EXPECT_FALSE(state().acknowledged);  // nothing open

  ASSERT_TRUE(vm->select("request-1"));
  // Without the acknowledgement the approval stops early: the device owner is not even asked.
  vm->approve();
  EXPECT_EQ(owner->checks.load(), 0);
  EXPECT_EQ(family->count("approve"), 0u);
  EXPECT_TRUE(state().canDecline());
  vm->decline();
  ASSERT_TRUE(settles([](const State& s) { return s.decided == FamilyAccessDecision::DECLINED; }));
  EXPECT_EQ(family->count("decline"), 1u);
  // The decision is the first call the repository records, made for the signed-in account.
  EXPECT_EQ(family->recorded()[0], "decline account-1 request-1");
  // A decided request can be neither approved nor declined again.
  EXPECT_FALSE(state().canApprove());
  EXPECT_FALSE(state().canDecline());
}

TEST_F(FamilyAccessRequestThreads, NoDecisionStartsWhileARefreshRuns) {
  auto gate = std::make_shared<Gate>();
  family->gate("pendingRequests", gate);
  ASSERT_TRUE(vm->select("request-1"));
  vm->setAcknowledged(true);
  vm->refresh();
  // The reload is now held inside the repository, so the three calls below surely fall within it.
  ASSERT_TRUE(gate->awaitWaiter());
  vm->approve();
  vm->decline();
  vm->closeRequest();  // refused while the reload runs
  EXPECT_TRUE(state().selected.has_value());
  // The reload itself does not set isWorking, and the refused decisions did not set it either.
  EXPECT_FALSE(state().isWorking);
  gate->open();
  // Takes the gate off, so that later reloads pass without waiting.
  family->gate("pendingRequests", nullptr);
  ASSERT_TRUE(idle());
  EXPECT_EQ(family->count("approve") + family->count("decline"), 0u);
  EXPECT_EQ(owner->checks.load(), 0);
}

// Once decided, the request closes as its step goes, though the list's reload after the decision
// still runs: the flow moves on as the decision shows, so the close comes while the reload is
// under way, and nothing closes the request afterwards.
TEST_F(FamilyAccessRequestThreads, ADecidedRequestClosesWhileTheListReloads) {
  struct Case {
    const char* name;
    FamilyAccessDecision decision;
  };
  for (const Case& c : {Case{"approved", FamilyAccessDecision::APPROVED}, Case{"declined", FamilyAccessDecision::DECLINED}}) {
    SCOPED_TRACE(c.name);
    vm = make();  // a fresh one: the last case's reload may still hold the kept task
    ASSERT_TRUE(settles([](const State& s) { return s.requests.size() == 2; }));
    // The reload will return one request where the published list has two, which makes its arrival
    // visible.
    family->pending = {request("request-2")};
    auto gate = std::make_shared<Gate>();
    family->gate("pendingRequests", gate);
    ASSERT_TRUE(vm->select("request-1"));
    vm->setAcknowledged(true);
    if (c.decision == FamilyAccessDecision::APPROVED) {
      vm->approve();
    } else {
      vm->decline();
    }
    // The decision shows before its reload has returned, as the gate still holds that call.
    ASSERT_TRUE(settles([&](const State& s) { return s.decided == c.decision; }));
    ASSERT_TRUE(gate->awaitWaiter());  // the reload after the decision
    vm->closeRequest();
    EXPECT_FALSE(state().selected.has_value()) << "the decided request stayed open";
    EXPECT_FALSE(state().decided.has_value());
    gate->open();
    family->gate("pendingRequests", nullptr);
    // The reload's result still reaches the list after the close, and it must not open the request
    // again.
    ASSERT_TRUE(settles([](const State& s) { return s.requests.size() == 1; }));
    EXPECT_FALSE(state().selected.has_value());
    EXPECT_FALSE(state().acknowledged);
  }
}

TEST_F(FamilyAccessRequestThreads, AChangedRequestShowsItsLineAndReloadsOnce) {
  struct Case {
    std::exception_ptr failure;
    std::string line;
    std::size_t reloads;
  };
  // The reason decides, not the status: all three refusals are 409, but authority_changed gets the
  // general line and no reload. The offline error is treated the same way.
  const std::vector<Case> cases{
      {refusal(409, "family_request_expired"), "This request changed. Refresh.", 1},
      {refusal(409, "family_request_decided"), "This request changed. Refresh.", 1},
      {refusal(409, "authority_changed"), "Something went wrong. Please try again.", 0},
      {std::make_exception_ptr(platform::IoError("offline")), "Something went wrong. Please try again.", 0},
  };
  family->pending = {request("request-1")};  // a reload shows as one request left
  for (const auto& c : cases) {
    vm = make();  // a fresh one: the last case's reload may still hold the kept task
    ASSERT_TRUE(settles([](const State& s) { return s.requests.size() == 2; }));
    // The repository is shared by the rows and its counts add up, so each row compares with the
    // count before its own decision.
    const std::size_t before = family->count("pendingRequests");
    family->fail("decline", c.failure);
    ASSERT_TRUE(vm->select("request-1"));
    vm->decline();
    ASSERT_TRUE(settles([](const State& s) { return !s.isWorking && s.errorMessage; }));
    EXPECT_EQ(state().errorMessage, c.line);
    EXPECT_FALSE(state().decided);
    if (c.reloads > 0) {
      // The published list still has two requests, so a list of one can only come from the reload.
      ASSERT_TRUE(settles([](const State& s) { return s.requests.size() == 1; }));
    }
    EXPECT_EQ(family->count("pendingRequests"), before + c.reloads) << c.line;
    EXPECT_EQ(state().selected->id, "request-1");  // still pending: it stays open
  }
}

TEST_F(FamilyAccessRequestThreads, ADeviceWithoutALockApprovesAndReloads) {
  owner->decision = model::device_owner::NoDeviceLock{};
  family->pending = {request("request-2")};
  ASSERT_TRUE(vm->select("request-1"));
  vm->setAcknowledged(true);
  ::testing::internal::CaptureStderr();
  vm->approve();
  // Waits for the reload as well as the decision, so the count of reloads below is final.
  ASSERT_TRUE(settles([](const State& s) { return s.decided == FamilyAccessDecision::APPROVED && s.requests.size() == 1; }));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[FamilyAccessRequest] device owner: no device lock"), std::string::npos) << log;
  EXPECT_EQ(family->count("approve"), 1u);
  EXPECT_EQ(family->count("pendingRequests"), 1u);
  // Decided: the open request stays though the list no longer has it.
  EXPECT_EQ(state().selected->id, "request-1");
}

TEST_F(FamilyAccessRequestThreads, ARefusedOrFailingPromptEndsWithoutALine) {
  ASSERT_TRUE(vm->select("request-1"));
  vm->setAcknowledged(true);
  owner->decision = model::device_owner::Cancelled{};
  vm->approve();
  // isWorking is also false before the approval starts; the count of checks shows that the prompt
  // was really reached.
  ASSERT_TRUE(settles([&](const State& s) { return !s.isWorking && owner->checks.load() == 1; }));
  owner->failure = std::make_exception_ptr(platform::Error("no prompt"));
  ::testing::internal::CaptureStderr();
  vm->approve();
  ASSERT_TRUE(settles([&](const State& s) { return !s.isWorking && owner->checks.load() == 2; }));
  // An exception from the prompt is logged as a failed prompt and goes no further: the screen gets
  // no error line.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("device owner: prompt failed"), std::string::npos);
  EXPECT_EQ(state().errorMessage, std::nullopt);
  // The acknowledgement survives both endings, so the user can approve again without giving it
  // anew.
  EXPECT_TRUE(state().acknowledged);
  EXPECT_TRUE(state().canApprove());
  EXPECT_EQ(family->count("approve"), 0u);
}

TEST_F(FamilyAccessRequestThreads, ADecisionWhoseReloadFailsKeepsDecided) {
  family->fail("pendingRequests", std::make_exception_ptr(platform::IoError("offline")));
  ASSERT_TRUE(vm->select("request-2"));
  vm->decline();
  // Both must hold: the decision went through, and only the reload after it failed.
  ASSERT_TRUE(settles([](const State& s) { return s.decided && s.errorMessage; }));
  EXPECT_EQ(state().decided, FamilyAccessDecision::DECLINED);
  // This line belongs to the reload. The same kind of offline error from the decision itself gives
  // "Something went wrong. Please try again."
  EXPECT_EQ(state().errorMessage, "Can’t reach Vorla right now");
  // A failed reload leaves the old list in place.
  EXPECT_EQ(state().requests.size(), 2u);
}

TEST_F(FamilyAccessRequestThreads, TheListFollowsOnlyTheSignedInAccountsState) {
  ASSERT_TRUE(vm->select("request-1"));
  // A state of another account is passed over. Taken as the list, its empty set would close the
  // open request, which is still undecided.
  publish({}, "account-9");
  publish({request("request-1")});  // a change of the same account after it
  ASSERT_TRUE(settles([](const State& s) { return s.requests.size() == 1; }));
  // An undecided request that leaves the list closes.
  publish({request("request-2")});
  ASSERT_TRUE(settles([](const State& s) { return !s.selected; }));
  // Once signed out, the published state no longer changes the list and a refresh makes no call.
  // The single request from before stays.
  auth->authState.set(account::auth_state::Unauthenticated{});
  publish({});
  vm->refresh();
  EXPECT_EQ(family->count("pendingRequests"), 0u);
  EXPECT_EQ(state().requests.size(), 1u);
}

TEST_F(FamilyAccessRequestThreads, ResetDuringADecisionGivesTheInitialRecord) {
  auto gate = std::make_shared<Gate>();
  family->gate("decline", gate);
  ASSERT_TRUE(vm->select("request-1"));
  vm->decline();
  // The decision has reached the repository and waits there, so the reset comes in the middle of
  // it.
  ASSERT_TRUE(gate->awaitWaiter());
  EXPECT_TRUE(state().isWorking);
  vm->reset();
  // The reset takes effect at once, without waiting for the held call, and clears the list along
  // with the open request.
  EXPECT_EQ(state(), State{});
  gate->open();
  scope.cancel();  // the follower too, so nothing refills the list while the test looks
  // After the join no task is left that could write, so the next look is final.
  scope.join();
  EXPECT_EQ(state(), State{});
  // The decision that was dropped by the reset starts no reload.
  EXPECT_EQ(family->count("pendingRequests"), 0u);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::family_access_request_test
