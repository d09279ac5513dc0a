// Leaving and ending a family over a scripted family repository: which departure the user
// has, the dialog, the settings flow's flag, the failure texts and the landing.
#include <gtest/gtest.h>

#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/family/family_departure_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"

namespace vorla::sharedviewmodel::family_departure_test {
namespace {

using family::FamilyMember;
using family::FamilyMembers;
using family::MemberRemovalRefusal;
using flowcoordinator::SettingsFlowStep;
using testing_support::becomes;
using testing_support::FakeAuthRepo;
using testing_support::FakeFamilyRepo;
using testing_support::Gate;
using State = FamilyDepartureUiState;

// Only a member marked as the account itself counts: alone it may end the family, beside another
// it may leave. Without such a member, without a family id or with the last flag false, there is
// no departure at all.
TEST(FamilyDepartureChoice, EndForTheOnlyMemberLeaveWithOthersElseNone) {
  const FamilyMember self{"me", true, false};
  const FamilyMember other{"bea", false, false};
  struct Case {
    FamilyMembers family;
    std::optional<FamilyDeparture> departure;
  };
  // Each later row changes one part of the first, so a failing row points at the condition that
  // broke. The second row puts the other member first, which shows that the order of members does
  // not decide.
  const std::vector<Case> cases{
      {{"family-1", {self}, true, true}, FamilyDeparture::END},
      {{"family-1", {other, self}, true, true}, FamilyDeparture::LEAVE},
      {{"family-1", {other}, true, true}, std::nullopt},
      {{"family-1", {}, true, true}, std::nullopt},
      {{"family-1", {self}, true, false}, std::nullopt},
      {{std::nullopt, {self}, true, true}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(familyDeparture(c.family), c.departure) << platform::toText(c.family);
}

TEST(FamilyDepartureText, RefusalsAndReasonsByTheirKind) {
  // Both helpers wrap the exception in an exception_ptr, the form departureFailureText takes, so
  // the mapping is tested without a repository or a running departure.
  const auto refused = [](MemberRemovalRefusal r) {
    return FamilyDepartureSharedViewModel::departureFailureText(
        std::make_exception_ptr(family::MemberRemovalRefusedException(r)));
  };
  const auto reason = [](const char* word) {
    return FamilyDepartureSharedViewModel::departureFailureText(
        std::make_exception_ptr(model::AccountRpcException(409, std::string(word))));
  };
  const std::string changed(FamilyDepartureMessages::CHANGED);
  const std::string notAllowed(FamilyDepartureMessages::NOT_ALLOWED);
  EXPECT_EQ(reason("family_end_not_alone"), changed);
  EXPECT_EQ(reason("family_leave_last_member"), changed);
  EXPECT_EQ(reason("list_caller_unlisted"), notAllowed);
  EXPECT_EQ(reason("space_access_denied"), changed);
  // A reason word the mapping does not know gets the general text. The 503 further down carries no
  // word at all and still gets its own text, so the mapping looks at more than the word.
  EXPECT_EQ(reason("something_new"), "Something went wrong. Please try again.");
  EXPECT_EQ(refused(MemberRemovalRefusal::SIGNER_PENDING), notAllowed);
  EXPECT_EQ(refused(MemberRemovalRefusal::OTHERS_REMAIN), changed);
  EXPECT_EQ(FamilyDepartureSharedViewModel::departureFailureText(
                std::make_exception_ptr(model::AccountRpcException(503))),
            "Can’t reach Vorla right now");
}

TEST(FamilyDepartureLandingTest, ANewPrivateChatAndWhatHappenedInAToast) {
  auto scope = platform::Scope::create();
  auto chat = std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, scope);
  chat->startNewChat(true, std::nullopt, true);
  // Read after the first new chat, so the +1 expected below counts only the chat that departed
  // starts.
  const auto revision = chat->currentState().newChatRevision;
  FamilyDepartureNewChat landing(chat);
  landing.departed(true);
  EXPECT_FALSE(chat->currentState().isSharedDraft);
  EXPECT_FALSE(chat->isShown().value()) << "the chat shown until now is put away, not left empty";
  EXPECT_EQ(chat->currentState().newChatRevision, revision + 1);
  // The toast manager is one shared instance, so the toast read here is simply the latest one. The
  // ASSERT comes first because the lines below dereference it.
  auto toast = model::ToastManager::shared().toastState().value();
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->content().message, "Your family has ended.");
  EXPECT_EQ(toast->content().icon, "users");
  landing.departed(false);
  EXPECT_EQ(model::ToastManager::shared().toastState().value()->content().message, "You left your family.");
  // Cancelling before joining ends whatever still runs in the scope, which join would otherwise
  // wait for.
  scope.cancel();
  scope.join();
}

// The departure is recorded before the gate, the cancellation check and the failure, so a landing
// that is held, cancelled or failing still shows that it was reached.
class Landing final : public FamilyDepartureLanding {
 public:
  // Written by the departure's task without a lock. The tests read it only after the state has
  // settled or is done.
  std::vector<bool> departures;
  std::exception_ptr failure;
  std::shared_ptr<Gate> gate;
  void departed(bool ended) override {
    departures.push_back(ended);
    if (gate) gate->pass();
    platform::ensureActive();  // as a landing that waits would see a cancellation
    if (failure) std::rethrow_exception(failure);
  }
};

// The view model is built by its member initializer, before the constructor body signs the user in
// and moves the settings flow. It is declared last because it takes the members above it.
class FamilyDepartureThreads : public ::testing::Test {
 protected:
  FamilyDepartureThreads() {
    auth->signIn("me", "ada@example.test");
    settings->moveTo(SettingsFlowStep::LEAVE_FAMILY);
  }
  // This is unique_ptr's reset, which destroys the view model ahead of the other members, and not
  // the view model's own reset().
  ~FamilyDepartureThreads() override { vm.reset(); }

  // Holds at once for a state that is not working, so it means something only after a confirm()
  // that was accepted.
  bool settles() {
    return becomes<State>(vm->uiState(), [](const State& s) { return !s.isWorking; });
  }
  bool flag() { return settings->currentState().isFamilyDepartureInProgress; }
  State state() { return vm->uiState().value(); }
  // A failed ASSERT here returns from this helper only, and the calling test goes on.
  void openAcknowledged(FamilyDeparture departure) {
    ASSERT_TRUE(vm->open(departure));
    vm->setAcknowledged(true);
  }

  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<FakeFamilyRepo> family = std::make_shared<FakeFamilyRepo>();
  std::shared_ptr<Landing> landing = std::make_shared<Landing>();
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings =
      std::make_shared<flowcoordinator::SettingsFlowCoordinator>();
  platform::Scope scope = platform::Scope::create();
  std::unique_ptr<FamilyDepartureSharedViewModel> vm = std::make_unique<FamilyDepartureSharedViewModel>(
      family, auth, std::make_shared<lumar::NoOpAnalyticsService>(), landing, settings, scope);
};

TEST_F(FamilyDepartureThreads, EndingRunsBehindTheFlagAndLands) {
  vm->confirm();
  EXPECT_EQ(family->recorded().size(), 0u);  // nothing open
  ASSERT_TRUE(vm->open(FamilyDeparture::END));
  vm->confirm();  // not acknowledged
  EXPECT_EQ(family->recorded().size(), 0u);
  EXPECT_FALSE(state().canConfirm());

  auto gate = std::make_shared<Gate>();
  // The gate has to be in place before confirm(), or the call could pass before the test looks at
  // the working state.
  family->gate("end", gate);
  vm->setAcknowledged(true);
  vm->confirm();
  // Once the repository call waits at the gate, the departure is surely running and cannot finish,
  // so the checks up to gate->open() see a steady state.
  ASSERT_TRUE(gate->awaitWaiter());
  EXPECT_TRUE(flag());
  EXPECT_TRUE(state().isWorking);
  EXPECT_FALSE(vm->open(FamilyDeparture::LEAVE));  // the running departure's state stays
  vm->close();
  EXPECT_EQ(state().departure, FamilyDeparture::END);
  gate->open();
  ASSERT_TRUE(settles());
  EXPECT_TRUE(state().done);
  EXPECT_FALSE(flag());
  // One entry for three calls of confirm(): the two made with nothing open and without the
  // acknowledgement never reached the repository.
  EXPECT_EQ(family->recorded(), std::vector<std::string>{"end me"});
  EXPECT_EQ(landing->departures, std::vector<bool>{true});
  vm->setAcknowledged(false);  // done: nothing changes
  EXPECT_TRUE(state().acknowledged);
}

TEST_F(FamilyDepartureThreads, AFailedLeaveShowsItsTextAndMayBeConfirmedAgain) {
  family->fail("leave", std::make_exception_ptr(model::AccountRpcException(409, std::string("family_leave_last_member"))));
  openAcknowledged(FamilyDeparture::LEAVE);
  vm->confirm();
  ASSERT_TRUE(settles());
  EXPECT_EQ(state().errorMessage, std::string(FamilyDepartureMessages::CHANGED));
  EXPECT_FALSE(state().done);
  EXPECT_TRUE(state().acknowledged);
  EXPECT_FALSE(flag());
  EXPECT_TRUE(landing->departures.empty());

  // Clears the scripted failure. The acknowledgement outlived the failed attempt, so the second
  // confirm() needs no new one.
  family->fail("leave", nullptr);
  vm->confirm();
  // Waits for done instead of for the end of work, since the state before this confirm() was
  // already not working and would satisfy settles() too early.
  ASSERT_TRUE(becomes<State>(vm->uiState(), [](const State& s) { return s.done; }));
  EXPECT_EQ(state().errorMessage, std::nullopt);
  // The single false stands for the second attempt, as the failed one never came to the landing.
  EXPECT_EQ(landing->departures, std::vector<bool>{false});
  // Close takes effect again once the work is over and brings back the blank state, unlike the
  // close during a running departure.
  vm->close();
  EXPECT_EQ(state(), State{});
}

TEST_F(FamilyDepartureThreads, AFailingLandingStillEndsDone) {
  // The landing is called after the repository has carried out the departure, so its failure must
  // neither show an error nor invite a second confirm.
  landing->failure = std::make_exception_ptr(platform::Error("no chat"));
  openAcknowledged(FamilyDeparture::LEAVE);
  vm->confirm();
  ASSERT_TRUE(becomes<State>(vm->uiState(), [](const State& s) { return s.done; }));
  EXPECT_FALSE(state().isWorking);
  EXPECT_EQ(state().errorMessage, std::nullopt);
  EXPECT_FALSE(flag());
}

TEST_F(FamilyDepartureThreads, ResetCancelsAndClearsTheFlag) {
  // During the repository call: the blank state stays.
  auto gate = std::make_shared<Gate>();
  family->gate("leave", gate);
  openAcknowledged(FamilyDeparture::LEAVE);
  vm->confirm();
  ASSERT_TRUE(gate->awaitWaiter());
  // The view model's own reset, made while the repository call is still held: the flag and the
  // state are cleared without waiting for that call to end.
  vm->reset();
  EXPECT_FALSE(flag());
  EXPECT_EQ(state(), State{});
  gate->open();

  // During the landing: the cancellation marks the state done.
  family->gate("leave", nullptr);
  auto landed = std::make_shared<Gate>();
  landing->gate = landed;
  // A fresh view model with its own blank state on the same scope, flow and fakes. The old one is
  // destroyed by the assignment, after the new one has been built.
  vm = std::make_unique<FamilyDepartureSharedViewModel>(family, auth, std::make_shared<lumar::NoOpAnalyticsService>(),
                                                        landing, settings, scope);
  openAcknowledged(FamilyDeparture::END);
  vm->confirm();
  ASSERT_TRUE(landed->awaitWaiter());
  scope.cancel();  // the end of the scope, not a reset
  landed->open();
  // The family had already ended when the landing was cut off, so the state must say done and the
  // flag must not stay raised.
  ASSERT_TRUE(becomes<State>(vm->uiState(), [](const State& s) { return s.done; }));
  EXPECT_FALSE(state().isWorking);
  EXPECT_FALSE(flag());
}

}  // namespace
}  // namespace vorla::sharedviewmodel::family_departure_test
