// The held member's card over a scripted family repository.
#include <gtest/gtest.h>

#include "shared/sharedviewmodel/family/held_family_access_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"

namespace vorla::sharedviewmodel::held_family_access_test {
namespace {

using family::FamilyAccessRequest;
using family::FamilyAccessRequestState;
using testing_support::becomes;
using testing_support::FakeAuthRepo;
using testing_support::FakeFamilyRepo;
using testing_support::Gate;
using State = HeldFamilyAccessUiState;

// The fixture signs in under this id, and `held` puts it into its states by default, so a status
// counts as the user's own unless a test passes another id.
constexpr const char* kMe = "me";

// Builds a held family whose defaults let a card show. Passing `statusRead` false or another
// account's id makes `heldView` withhold the card although the request is still there;
// `std::nullopt` stands for a held family with no request.
family::FamilyState held(std::optional<FamilyAccessRequestState> request, bool statusRead = true,
                         const char* accountId = kMe) {
  family::FamilyState state;
  state.accountId = accountId;
  state.familyId = "family-1";
  state.held = true;
  state.statusRead = statusRead;
  if (request) state.request = FamilyAccessRequest{"request-1", *request, "c", "e", std::nullopt};
  return state;
}

// `heldView` is static and works from its three arguments, so the mapping is checked here as a
// table, without a repository, a scope or waiting.
TEST(HeldFamilyView, TheCardByTheRequestsState) {
  const account::AuthState signedIn = account::auth_state::Authenticated{account::AuthUser{kMe, "ada@example.test"}};
  const HeldFamilyAccessSharedViewModel::Action idle;
  struct Case {
    family::FamilyState family;
    std::optional<HeldFamilyCard> card;
    std::optional<std::string> requestId;
  };
  // An approved request on a family that is still held gives ASK_AGAIN, as an expired one does,
  // and keeps its request id. The last two rows carry a pending request too, yet an unread status
  // or another account's status yields neither card nor id.
  const std::vector<Case> cases{
      {held(FamilyAccessRequestState::PENDING), HeldFamilyCard::PENDING, "request-1"},
      {held(FamilyAccessRequestState::DECLINED), HeldFamilyCard::DECLINED, "request-1"},
      {held(FamilyAccessRequestState::EXPIRED), HeldFamilyCard::ASK_AGAIN, "request-1"},
      {held(FamilyAccessRequestState::APPROVED), HeldFamilyCard::ASK_AGAIN, "request-1"},
      {held(std::nullopt), HeldFamilyCard::ASK_AGAIN, std::nullopt},
      {held(FamilyAccessRequestState::PENDING, false), std::nullopt, std::nullopt},
      {held(FamilyAccessRequestState::PENDING, true, "someone-else"), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const State view = HeldFamilyAccessSharedViewModel::heldView(c.family, signedIn, idle);
    EXPECT_EQ(view.card, c.card) << platform::toText(c.family.request);
    EXPECT_EQ(view.requestId, c.requestId);
    // The family id goes with the card: all rows put in "family-1", but the two without a card
    // must leave it out.
    EXPECT_EQ(view.familyId, c.card ? std::optional<std::string>("family-1") : std::nullopt);
  }
  // A pending request does not make a family held by itself, and a held family does not show once
  // the user is signed out.
  auto notHeld = held(FamilyAccessRequestState::PENDING);
  notHeld.held = false;
  EXPECT_FALSE(HeldFamilyAccessSharedViewModel::heldView(notHeld, signedIn, idle).isHeld());
  EXPECT_FALSE(HeldFamilyAccessSharedViewModel::heldView(held(std::nullopt), account::auth_state::Unauthenticated{}, idle)
                   .isHeld());
}

class HeldFamilyAccessThreads : public ::testing::Test {
 protected:
  // Runs after the member initialisers, so `vm` already exists when the account signs in and has
  // to pick the change up from `auth`.
  HeldFamilyAccessThreads() { auth->signIn(kMe, "ada@example.test"); }
  ~HeldFamilyAccessThreads() override { vm.reset(); }

  // Publishes a status and waits until the view model shows exactly what `heldView` gives for it
  // with an idle action. Equality covers the whole state, so an error or working flag left from an
  // earlier action fails the wait. A failed ASSERT leaves this helper, not the calling test.
  void show(const family::FamilyState& state) {
    family->published.set(state);
    const State expected = HeldFamilyAccessSharedViewModel::heldView(state, auth->authState.value(), {});
    ASSERT_TRUE(becomes<State>(vm->uiState(), [&](const State& s) { return s == expected; }))
        << platform::toText(vm->uiState().value()) << " for " << platform::toText(expected);
  }
  bool settles(const std::function<bool(const State&)>& done) { return becomes<State>(vm->uiState(), done); }
  State state() { return vm->uiState().value(); }

  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<FakeFamilyRepo> family = std::make_shared<FakeFamilyRepo>();
  platform::Scope scope = platform::Scope::create();
  // Declared last because its initialiser uses `family`, `auth` and `scope`, which must be built
  // by then.
  std::unique_ptr<HeldFamilyAccessSharedViewModel> vm = std::make_unique<HeldFamilyAccessSharedViewModel>(
      family, auth, std::make_shared<lumar::NoOpAnalyticsService>(), scope);
};

TEST_F(HeldFamilyAccessThreads, EachActionOnlyOnItsCards) {
  show(held(FamilyAccessRequestState::PENDING));
  vm->askAgain();
  vm->leaveFamily();
  show(held(FamilyAccessRequestState::DECLINED));
  vm->cancelRequest();
  show(held(FamilyAccessRequestState::EXPIRED));
  vm->leaveFamily();
  vm->cancelRequest();
  // Covers all five calls above: each was made on a card that does not offer it, so none may reach
  // the repository.
  EXPECT_TRUE(family->recorded().empty());
  EXPECT_FALSE(state().isWorking);

  show(held(FamilyAccessRequestState::PENDING));
  // The status read after the cancel brings the ended request, as the repository publishes it.
  family->after["current"] = [this] { family->published.set(held(FamilyAccessRequestState::CANCELLED)); };
  vm->cancelRequest();
  // Waiting for the card as well matters: `isWorking` can still be false just after the call,
  // before the action has begun. CANCELLED maps to ASK_AGAIN.
  ASSERT_TRUE(settles([](const State& s) { return !s.isWorking && s.card == HeldFamilyCard::ASK_AGAIN; }));
  EXPECT_EQ(family->recorded(), (std::vector<std::string>{"cancelRequest me request-1", "current me"}));
  // Without this, a later status read would publish the cancelled request over the declined one
  // shown next.
  family->after.erase("current");

  show(held(FamilyAccessRequestState::DECLINED));
  vm->leaveFamily();
  ASSERT_TRUE(settles([](const State& s) { return s.leftFamily; }));
  EXPECT_EQ(family->recorded().back(), "leaveHeld me family-1");
  EXPECT_FALSE(state().isWorking);
  EXPECT_EQ(state().errorMessage, std::nullopt);
}

TEST_F(HeldFamilyAccessThreads, AFailedAskAgainShowsItsLineWithoutACardUntilARefresh) {
  show(held(FamilyAccessRequestState::DECLINED));
  // As the repository does: a failed request marks the status unread, then fails.
  family->after["askAgain"] = [this] {
    family->published.set(held(FamilyAccessRequestState::DECLINED, false));
    throw model::AccountRpcException(503);
  };
  family->after["current"] = [this] { family->published.set(held(FamilyAccessRequestState::PENDING)); };
  vm->askAgain();
  ASSERT_TRUE(settles([](const State& s) { return !s.isWorking && s.errorMessage; }));
  EXPECT_EQ(state().errorMessage, "Can’t reach Vorla right now");
  EXPECT_FALSE(state().card);
  EXPECT_FALSE(state().leftFamily);
  // The failed request does not read the status again by itself; the "current" hook set above has
  // to wait for `refresh`.
  EXPECT_EQ(family->count("current"), 0u);
  vm->askAgain();  // no card: nothing
  EXPECT_EQ(family->count("askAgain"), 1u);

  vm->refresh();
  ASSERT_TRUE(settles([](const State& s) { return s.card == HeldFamilyCard::PENDING && !s.isWorking; }));
  EXPECT_EQ(state().errorMessage, std::nullopt);
  EXPECT_EQ(state().requestId, "request-1");
}

TEST_F(HeldFamilyAccessThreads, RefreshRunsForAnyCardAndResetForgetsTheAction) {
  // A default status holds no family and so has no card, yet `refresh` must still run.
  family->published.set(family::FamilyState{});
  auto gate = std::make_shared<Gate>();
  family->gate("current", gate);
  vm->refresh();
  ASSERT_TRUE(settles([](const State& s) { return s.isWorking; }));
  vm->refresh();  // one action at a time
  // Makes sure the read is parked inside the repository, so that `reset` meets an action in
  // progress.
  ASSERT_TRUE(gate->awaitWaiter());
  vm->reset();
  ASSERT_TRUE(settles([](const State& s) { return s == State{}; }));
  gate->open();
  family->gate("current", nullptr);
  // Cancelling and joining lets the released read finish before the checks, so a late result would
  // show up in them. The count of 1 also proves that the second `refresh` was dropped.
  scope.cancel();
  scope.join();
  EXPECT_EQ(family->count("current"), 1u);
  EXPECT_EQ(state(), State{});

  // Signed out: nothing runs.
  auth->authState.set(account::auth_state::Unauthenticated{});
  vm->refresh();
  EXPECT_EQ(family->count("current"), 1u);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::held_family_access_test
