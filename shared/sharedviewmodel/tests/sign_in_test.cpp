// E-mail sign-in: the address form, the code step and the preferred name, on the local
// backend with the real auth and profile repositories, and their edges over fakes.
#include <gtest/gtest.h>

#include "platform/async/flow.hpp"
#include "shared/sharedviewmodel/auth/email_auth_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/preferred_name_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/sign_in_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::sign_in_test {
namespace {

using flowcoordinator::LoginFlowCoordinator;
using flowcoordinator::LoginFlowOrigin;
using flowcoordinator::LoginFlowStep;
using flowcoordinator::SettingsFlowCoordinator;
using testing_support::FakeAuthRepo;
using testing_support::FakeProfileRepo;
using testing_support::Gate;
using testing_support::LocalAccount;
using testing_support::MainThread;

std::shared_ptr<lumar::IAnalyticsService> noAnalytics() { return std::make_shared<lumar::NoOpAnalyticsService>(); }

// The view models meet through the shared `login` coordinator: one moves the flow and the others
// follow its state. Each factory takes its repositories as arguments, so a test can choose the
// local backend or fakes while the coordinators and the scope stay the same.
class SignInTest : public ::testing::Test {
 protected:
  MainThread main;
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<SettingsFlowCoordinator> settings = std::make_shared<SettingsFlowCoordinator>();

  // The view models are locals of the test body and are gone by now. Joining here ends what still
  // runs in the scope before the coordinators and the main thread queue are destroyed.
  void TearDown() override { scope.job()->cancelAndJoin(); }

  // With `main.immediate` the form follows the flow within the call that changes it, so tests can
  // check its state on the next line. The invitation flows give one value each, invited and not
  // invalid.
  std::unique_ptr<EmailAuthSharedViewModel> emailAuth(std::shared_ptr<account::IAuthRepo> auth) {
    return std::make_unique<EmailAuthSharedViewModel>(
        EmailAuthSharedViewModel::Collaborators{.authRepo = auth,
                                                .loginCoordinator = login,
                                                .analytics = noAnalytics(),
                                                .scope = scope,
                                                .invited = platform::flowOf<bool>({true}),
                                                .invalidInvite = platform::flowOf<bool>({false}),
                                                .followers = main.immediate});
  }
  std::unique_ptr<SignInVerificationSharedViewModel> verifier(std::shared_ptr<account::IAuthRepo> auth,
                                                              std::shared_ptr<account::IProfileRepo> profile) {
    return std::make_unique<SignInVerificationSharedViewModel>(auth, profile, login, noAnalytics(), scope,
                                                               main.immediate);
  }
  std::unique_ptr<PreferredNameSharedViewModel> preferredName(std::shared_ptr<account::IAuthRepo> auth,
                                                              std::shared_ptr<account::IProfileRepo> profile) {
    return std::make_unique<PreferredNameSharedViewModel>(
        PreferredNameSharedViewModel::Collaborators{.authRepo = auth,
                                                    .profileRepo = profile,
                                                    .login = login,
                                                    .settings = settings,
                                                    .analytics = noAnalytics(),
                                                    .scope = scope,
                                                    .followers = main.immediate});
  }
  // Runs the main thread's queued work while waiting, since the step may depend on work posted
  // there. A plain blocking wait would leave that work undone. The result must be checked, as the
  // wait can end without reaching the step.
  bool awaitStep(LoginFlowStep step) {
    return main.drainUntil([&] { return login->currentState().currentStep == step; });
  }
};

TEST_F(SignInTest, AFirstRunSignsInNamesTheAccountAndMovesToTheSetup) {
  LocalAccount local;
  login->start(LoginFlowOrigin::ONBOARDING, "first-run");
  auto form = emailAuth(local.auth);
  auto code = verifier(local.auth, local.profile);
  auto name = preferredName(local.auth, local.profile);

  form->setEmail(" New@Example.com ");
  EXPECT_EQ(form->uiState().value().email, "New@Example.com");
  EXPECT_TRUE(form->uiState().value().isEmailValid);
  form->sendOTP();
  // Both conditions are needed: the coordinator's step shows that the code was sent, and the
  // verifier's e-mail shows that it has taken up the visit. Typing a code before that could be
  // lost when the entry starts.
  ASSERT_TRUE(main.drainUntil([&] {
    return login->currentState().currentStep == LoginFlowStep::OTP_VERIFICATION &&
           code->uiState().value().email == "New@Example.com";
  }));
  EXPECT_EQ(local.backend.mailbox("new@example.com").size(), 1u);
  EXPECT_EQ(code->uiState().value().resendSeconds, 60);
  EXPECT_FALSE(form->uiState().value().isSending);

  code->setCode(local.backend.latestCode("new@example.com").value());
  code->verify();
  // Reported straight after verify(), without waiting for its result, so the flow must cope with
  // the confirmation coming before the sign-in has finished.
  code->confirmationShown();
  // This account is new and has no stored name, so the name step comes next. The following test
  // has a name and skips it.
  ASSERT_TRUE(awaitStep(LoginFlowStep::PREFERRED_NAME));
  EXPECT_TRUE(std::holds_alternative<account::auth_state::Authenticated>(local.auth->state().value()));

  name->prepare(true);
  name->setName("  Ann  ");
  name->save();
  // The step alone isn't enough: the name form must also be back to its empty state, which shows
  // that the save has ended and its text won't reappear. The message prints the values that tell
  // which half was missed.
  ASSERT_TRUE(main.drainUntil([&] {
    return login->currentState().currentStep == LoginFlowStep::ACCOUNT_SETUP &&
           name->uiState().value() == PreferredNameUiState{};
  })) << "step " << static_cast<int>(login->currentState().currentStep) << ", saving "
      << name->uiState().value().isSaving << ", name \"" << name->uiState().value().name << "\", error "
      << name->uiState().value().errorMessage.value_or("none");
  auto profile = local.profile->profile().value();
  ASSERT_TRUE(profile);
  // The spaces typed around the name are not stored: "  Ann  " becomes "Ann".
  EXPECT_EQ(profile->preferredName, "Ann");
}

TEST_F(SignInTest, AnAccountWithAStoredNameGoesStraightToTheSetupAndALinkedCodeNeedsNoTyping) {
  LocalAccount local;
  const std::string email = "ann@example.test";
  local.backend.issueSession(email);  // the account exists, with a name
  // The name is stored by user id, which exists only after issueSession has made the account.
  local.functions.setStoredName(local.backend.userId(email).value(), "Ann");
  // Built before the flow starts, so it is already following when the linked code arrives.
  auto code = verifier(local.auth, local.profile);

  login->startAuthVerification(LoginFlowOrigin::EXTERNAL_LINK, email, local.backend.mailCode(email), "linked");
  // The verifier takes the code out of the flow state during the call above. If it stayed there, a
  // later state of the flow could submit it again.
  EXPECT_FALSE(login->currentState().deepLinkedCode);
  EXPECT_TRUE(code->uiState().value().showManualEntry);
  ASSERT_TRUE(awaitStep(LoginFlowStep::ACCOUNT_SETUP));
  EXPECT_EQ(account::nameFor(local.profile->profile().value(), local.backend.userId(email)), "Ann");
}

TEST_F(SignInTest, TheFormSendsOnceAndDropsASendTheFlowLeft) {
  auto auth = std::make_shared<FakeAuthRepo>();
  // The gate holds the request inside the repository, which gives the test a fixed point in the
  // middle of a send.
  auth->sendGate = std::make_shared<Gate>();
  login->start(LoginFlowOrigin::ONBOARDING, "s");
  auto form = emailAuth(auth);
  ASSERT_TRUE(main.drainUntil([&] { return form->uiState().value().invited; }));

  form->setEmail("a@example.test");
  form->sendOTP();
  form->sendOTP();
  // Once the repository has a waiter the request is truly under way, so the checks below don't
  // race with its start.
  ASSERT_TRUE(auth->sendGate->awaitWaiter());
  EXPECT_TRUE(form->uiState().value().isSending);
  form->setEmail("other@example.test");  // locked while sending
  EXPECT_EQ(form->uiState().value().email, "a@example.test");

  // A sign-in link moves the flow while the request runs: the form unlocks, the address stays.
  login->receiveAuthVerification("b@example.test", "123456");
  auto unlocked = form->uiState().value();
  EXPECT_FALSE(unlocked.isSending);
  EXPECT_EQ(unlocked.email, "a@example.test");

  // Opened before the form is destroyed, because the destructor waits for the request and would
  // otherwise wait on a closed gate.
  auth->sendGate->open();
  form.reset();  // waits for the late result
  // One entry for two sendOTP calls: the second came while the first was running and was dropped.
  EXPECT_EQ(auth->recorded(), std::vector<std::string>{"sendOTP a@example.test"});
  EXPECT_EQ(auth->sendsReturned.load(), 1);
  EXPECT_EQ(login->currentState().email, "b@example.test");
}

TEST_F(SignInTest, ACodeAskedForOnTheShownVisitBeforeTheFormHearsOfItIsKept) {
  auto auth = std::make_shared<FakeAuthRepo>();
  auth->sendGate = std::make_shared<Gate>();
  // The form hears of the flow only when the queue is drained.
  auto form = std::make_unique<EmailAuthSharedViewModel>(
      EmailAuthSharedViewModel::Collaborators{.authRepo = auth,
                                              .loginCoordinator = login,
                                              .analytics = noAnalytics(),
                                              .scope = scope,
                                              .invited = platform::flowOf<bool>({true}),
                                              .invalidInvite = platform::flowOf<bool>({false}),
                                              .followers = main.queue});
  // Delivers the state from before the start. The start that follows is then still queued while
  // the form already sends, which is the order under test.
  main.queue->drain();
  login->start(LoginFlowOrigin::ONBOARDING, "s");
  form->setEmail("a@example.test");
  form->sendOTP();
  ASSERT_TRUE(auth->sendGate->awaitWaiter());
  // The form now hears of the visit for the first time. It must see this as the visit the request
  // belongs to; taking it for a move elsewhere would unlock the form and drop the result, as in
  // the test before.
  main.queue->drain();  // the visit the request was made on
  EXPECT_TRUE(form->uiState().value().isSending);
  auth->sendGate->open();
  EXPECT_TRUE(awaitStep(LoginFlowStep::OTP_VERIFICATION));
  EXPECT_EQ(auth->recorded(), std::vector<std::string>{"sendOTP a@example.test"});
}

TEST_F(SignInTest, TheFormShowsFailuresAndDoesNothingWithoutAVisit) {
  auto auth = std::make_shared<FakeAuthRepo>();
  auto form = emailAuth(auth);  // the flow has not started: no visit
  ASSERT_TRUE(main.drainUntil([&] { return form->uiState().value().invited; }));
  form->setEmail("a@example.test");
  // Taken after typing, so the comparison covers the address as well as the sending and error
  // fields.
  auto before = form->uiState().value();
  form->sendOTP();
  EXPECT_EQ(form->uiState().value(), before);
  EXPECT_TRUE(auth->recorded().empty());

  login->start(LoginFlowOrigin::ONBOARDING, "s");
  // `failure` is the text the repository gives, if it gives one. A given text is shown as it is,
  // and an empty one is replaced by the form's general message.
  struct Case {
    std::string typed;
    std::optional<std::string> failure;
    std::string shown;
  };
  // In the first case the repository would fail without a text, which would show the general
  // message. Seeing the address message instead proves that the form rejects the address before
  // sending.
  for (const auto& c : std::vector<Case>{
           {"not-an-address", std::nullopt, "Enter a valid email address."},
           {"a@example.test", "Too many requests. Try again later.", "Too many requests. Try again later."},
           {"a@example.test", std::nullopt, "We couldn’t send a sign-in link."},
       }) {
    auth->sendResult = testing_support::failed(c.failure);
    form->setEmail(c.typed);
    form->sendOTP();
    // Relies on setEmail or sendOTP clearing the error of the case before. A message left over
    // would end this wait at once and fail the comparison below.
    ASSERT_TRUE(main.drainUntil([&] { return form->uiState().value().errorMessage.has_value(); })) << c.shown;
    EXPECT_EQ(form->uiState().value().errorMessage, c.shown);
    EXPECT_FALSE(form->uiState().value().isSending);
  }

  // Ending the flow empties the form; the invitation flags stay.
  form->cancel();
  EXPECT_EQ(login->currentState().currentStep, LoginFlowStep::DISMISS);
  auto emptied = form->uiState().value();
  EXPECT_EQ(emptied.email, "");
  EXPECT_TRUE(emptied.invited);
}

TEST_F(SignInTest, BackDuringTheProfileRefreshLeavesTheFlowOnTheEmailStep) {
  auto auth = std::make_shared<FakeAuthRepo>();
  auto profile = std::make_shared<FakeProfileRepo>();
  // Holds the profile refresh that follows a successful code, so the user can go back at exactly
  // that point.
  profile->refreshGate = std::make_shared<Gate>();
  login->start(LoginFlowOrigin::ONBOARDING, "s");
  auto code = verifier(auth, profile);
  login->onOtpSent("a@example.test");
  EXPECT_EQ(code->uiState().value().email, "a@example.test");

  code->setCode("123456");
  code->verify();
  code->confirmationShown();
  // A waiter here means that the code was accepted and only the refresh is still open.
  ASSERT_TRUE(profile->refreshGate->awaitWaiter());
  code->back();
  EXPECT_EQ(login->currentState().currentStep, LoginFlowStep::EMAIL_ENTRY);
  // Going back empties the entry at once, without waiting for the refresh to end.
  EXPECT_EQ(code->uiState().value(), lumar::EmailOtpState{});

  profile->refreshGate->open();
  code.reset();  // waits for the completion
  // The refresh has returned and its completion had the chance to move the flow. That the step is
  // still EMAIL_ENTRY shows the result was dropped.
  EXPECT_EQ(profile->refreshesReturned.load(), 1);
  EXPECT_EQ(login->currentState().currentStep, LoginFlowStep::EMAIL_ENTRY);
  EXPECT_FALSE(login->currentState().deepLinkedCode);
}

TEST_F(SignInTest, TheVerifierRestartsOnlyOnANewVisitAndStopsWhenTheFlowEnds) {
  auto auth = std::make_shared<FakeAuthRepo>();
  auto profile = std::make_shared<FakeProfileRepo>();
  login->start(LoginFlowOrigin::ONBOARDING, "s");
  auto code = verifier(auth, profile);
  login->onOtpSent("a@example.test");
  // Only part of a code, so nothing is submitted and any restart would show as an empty field.
  code->setCode("12");

  // Another state of the same visit keeps the running entry.
  login->setBackBlocked(true);
  // Sent again without leaving the code step. Restarting here would wipe digits the user is
  // typing, so "12" must survive.
  login->onOtpSent("a@example.test");
  EXPECT_EQ(code->uiState().value().code, "12");
  // Undone so that login->back() below can leave the code step.
  login->setBackBlocked(false);

  // A new visit of the code step restarts it.
  login->back();
  EXPECT_EQ(code->uiState().value(), lumar::EmailOtpState{});
  login->onOtpSent("a@example.test");
  auto restarted = code->uiState().value();
  EXPECT_EQ(restarted.email, "a@example.test");
  EXPECT_EQ(restarted.code, "");
  // A new visit gets the full resend wait of 60 seconds, not what was left of the earlier one.
  EXPECT_EQ(restarted.resendSeconds, 60);

  code->cancel();
  EXPECT_EQ(login->currentState().currentStep, LoginFlowStep::DISMISS);
  EXPECT_EQ(login->currentState().result, flowcoordinator::AccountFlowResult::CANCELLED);
  EXPECT_EQ(code->uiState().value(), lumar::EmailOtpState{});
}

TEST_F(SignInTest, AFailedRefreshIsLoggedAndTheFlowMovesOn) {
  auto auth = std::make_shared<FakeAuthRepo>();
  auto profile = std::make_shared<FakeProfileRepo>();
  profile->refreshFails = true;
  // A profile of another account gives no name.
  profile->stored.set(account::Profile{"someone-else", "Bob"});
  login->start(LoginFlowOrigin::ONBOARDING, "s");
  auto code = verifier(auth, profile);
  login->onOtpSent("a@example.test");

  ::testing::internal::CaptureStderr();
  // Capturing has already begun, because the refresh may fail and log on a task at any time after
  // verify().
  code->setCode("123456");
  code->verify();
  code->confirmationShown();
  // The result is kept and asserted only after the capture has ended. ASSERT_TRUE leaves the test
  // at once on failure, which would keep stderr captured and hide the log.
  bool moved = awaitStep(LoginFlowStep::PREFERRED_NAME);
  auto log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(moved);
  EXPECT_NE(log.find("[SignInVerification] Couldn't refresh the account profile after sign in"), std::string::npos)
      << log;
  // The code is verified once: a failed refresh doesn't repeat the verification or undo the
  // sign-in step.
  EXPECT_EQ(auth->recorded(), std::vector<std::string>{"verifyOTP a@example.test 123456"});
}

}  // namespace
}  // namespace vorla::sharedviewmodel::sign_in_test
