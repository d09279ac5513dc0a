// The e-mail change from Settings: the form, the device owner's confirmation, and the code
// step, over fakes and on the local backend.
#include <gtest/gtest.h>

#include "shared/sharedviewmodel/settings/edit_email_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/email_change_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::email_change_test {
namespace {

using flowcoordinator::SettingsFlowCoordinator;
using flowcoordinator::SettingsFlowStep;
using testing_support::FakeAuthRepo;
using testing_support::FakeDeviceOwner;
using testing_support::LocalAccount;
using testing_support::MainThread;

// The settings flow, device owner and toasts belong to the fixture, so every view model a test
// makes shares them: a step that the form moves is the step that the verifier sees. The test's own
// view models are locals and end before TearDown runs.
class EmailChangeTest : public ::testing::Test {
 protected:
  MainThread main;
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<SettingsFlowCoordinator> settings = std::make_shared<SettingsFlowCoordinator>();
  std::shared_ptr<FakeDeviceOwner> owner = std::make_shared<FakeDeviceOwner>();
  model::ToastManager toasts;

  // Cancels and joins what still runs in the scope before the fixture's members go, since the
  // verifier's tasks work with the flow and with the toasts by pointer.
  void TearDown() override { scope.job()->cancelAndJoin(); }

  std::unique_ptr<EditEmailSharedViewModel> form(std::shared_ptr<account::IAuthRepo> auth) {
    return std::make_unique<EditEmailSharedViewModel>(auth, settings, owner,
                                                      std::make_shared<lumar::NoOpAnalyticsService>(), scope);
  }
  // The toasts are passed as a plain pointer to a fixture member, so the verifier must not outlive
  // the fixture. It also gets the main thread's immediate dispatcher, which the form does without.
  std::unique_ptr<EmailChangeVerificationSharedViewModel> verifier(std::shared_ptr<account::IAuthRepo> auth) {
    return std::make_unique<EmailChangeVerificationSharedViewModel>(
        auth, settings, std::make_shared<lumar::NoOpAnalyticsService>(), scope, main.immediate, &toasts);
  }
  // Runs the main queue while it looks, because the step may be moved from a worker and some
  // deliveries are posted. Reading the step once would race with both.
  bool awaitStep(SettingsFlowStep step) {
    return main.drainUntil([&] { return settings->currentState().currentStep == step; });
  }
};

TEST_F(EmailChangeTest, TheFormNormalisesTheAddressAndRefusesTheCurrentOne) {
  auto auth = std::make_shared<FakeAuthRepo>();
  auth->signIn("account-1", "Ada@Example.test");
  auto edit = form(auth);
  settings->onEditEmailSelected();
  edit->prepareForEditing();
  // Before anything is typed the form holds the account's own spelling, capitals included, and no
  // error.
  EXPECT_EQ(edit->uiState().value(), (EditEmailUiState{"Ada@Example.test", "Ada@Example.test", false, std::nullopt}));

  struct Case {
    std::string typed;
    std::string shown;
    std::optional<std::string> error;
  };
  for (const auto& c : std::vector<Case>{
           {" ADA@EXAMPLE.TEST ", "ada@example.test", "Enter a different email address."},
           {" not an address ", "not an address", "Enter a valid email address."},
           {"new@\nexample.com", "new@example.com", std::nullopt},  // the line break is dropped
       }) {
    edit->setEmail(c.typed);
    edit->continueToConfirmation();
    // The normalised text goes back into the field even when the address is refused, so the user
    // sees what was judged.
    EXPECT_EQ(edit->uiState().value().email, c.shown);
    EXPECT_EQ(edit->uiState().value().errorMessage, c.error);
  }
  EXPECT_EQ(settings->currentState().currentStep, SettingsFlowStep::CONFIRM_EMAIL_CHANGE);

  edit->cancelConfirmation();
  edit->setEmail(" New@Example.COM ");
  edit->continueToConfirmation();
  EXPECT_EQ(edit->uiState().value().email, "new@example.com");
  // The flow holds the normalised address, not the text as typed.
  EXPECT_EQ(settings->currentState().pendingEmail, "new@example.com");
  EXPECT_EQ(settings->currentState().currentStep, SettingsFlowStep::CONFIRM_EMAIL_CHANGE);
  EXPECT_TRUE(edit->isEmailValid("other@example.test", " ada@example.TEST"));
  EXPECT_FALSE(edit->isEmailValid(" ADA@example.test ", "ada@example.test"));
}

TEST_F(EmailChangeTest, EachDeviceOwnerDecisionIsLoggedAndOnlySatisfiedOnesSendTheChange) {
  struct Case {
    model::DeviceOwnerDecision decision;
    std::string line;
    bool sent;
  };
  // A device without a lock has nothing to ask the owner with, so it counts as satisfied, just
  // like a passed prompt. A cancelled or failed prompt stops the change before any call to the
  // account repository.
  for (const auto& c : std::vector<Case>{
           {model::device_owner::Authenticated{}, "[EditEmail] device owner: authenticated", true},
           {model::device_owner::NoDeviceLock{}, "[EditEmail] device owner: no device lock", true},
           {model::device_owner::Cancelled{}, "[EditEmail] device owner: prompt cancelled", false},
           {model::device_owner::Failed{}, "[EditEmail] device owner: prompt failed", false},
       }) {
    SCOPED_TRACE(c.line);
    // A fresh repository for each row, so that recorded() holds this row's calls alone. The flow
    // and the owner carry over from row to row.
    auto auth = std::make_shared<FakeAuthRepo>();
    auth->signIn("account-1", "ada@example.test");
    owner->decision = c.decision;
    auto edit = form(auth);
    // After a row that was sent the flow stands on the code step; this brings it back to the form
    // for the next one.
    settings->onEditEmailSelected();
    edit->prepareForEditing();
    edit->setEmail("new@example.com");
    edit->continueToConfirmation();

    ::testing::internal::CaptureStderr();
    edit->confirmEmailChange();
    // The flow marks the change in progress until the task reports how it went.
    bool ended = main.drainUntil([&] {
      // Both flags must be down, the flow's and the form's own, before the row's result is read.
      auto flow = settings->currentState();
      return !flow.isEmailChangeInProgress && !edit->uiState().value().isSaving;
    });
    // Taken before the assertion on purpose: an early return would leave stderr captured, and
    // GoogleTest allows just one capture at a time.
    auto log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    // The owner is shared by the rows and its list of reasons grows, so the last entry is this
    // row's.
    EXPECT_EQ(owner->reasons.back(), "Confirm it’s you before changing your email.");
    if (c.sent) {
      EXPECT_EQ(auth->recorded(), std::vector<std::string>{"changeEmail new@example.com"});
      EXPECT_EQ(settings->currentState().currentStep, SettingsFlowStep::VERIFY_EMAIL_CHANGE);
    } else {
      // A refused prompt leaves the user on the confirmation with nothing sent and the flow
      // unlocked, so confirming again is possible.
      EXPECT_TRUE(auth->recorded().empty());
      EXPECT_EQ(settings->currentState().currentStep, SettingsFlowStep::CONFIRM_EMAIL_CHANGE);
      EXPECT_FALSE(settings->currentState().isEmailChangeInProgress);
    }
  }
}

TEST_F(EmailChangeTest, ARefusedChangeShowsTheSentenceAndUnlocks) {
  struct Case {
    std::optional<std::string> message;
    std::string shown;
  };
  // The failure's own sentence is shown when it has one; without a message the form falls back to
  // its general line.
  for (const auto& c : std::vector<Case>{
           {"That email is already in use. Try a different email address.",
            "That email is already in use. Try a different email address."},
           {std::nullopt, "We couldn’t start the email change."},
       }) {
    auto auth = std::make_shared<FakeAuthRepo>();
    auth->signIn("account-1", "ada@example.test");
    auth->changeResult = testing_support::failed(c.message);
    auto edit = form(auth);
    settings->onEditEmailSelected();
    edit->prepareForEditing();
    edit->setEmail("new@example.com");
    edit->continueToConfirmation();
    edit->confirmEmailChange();
    ASSERT_TRUE(main.drainUntil([&] {
      return !edit->uiState().value().isSaving && !settings->currentState().isEmailChangeInProgress;
    }));
    EXPECT_EQ(edit->uiState().value().errorMessage, c.shown);
    // The refusal keeps the flow on the confirmation, where the error shows, instead of moving to
    // a code step for which no change was started.
    EXPECT_EQ(settings->currentState().currentStep, SettingsFlowStep::CONFIRM_EMAIL_CHANGE);
    EXPECT_FALSE(settings->currentState().isEmailChangeInProgress);
  }
}

// Its tests that race the verifier's workers (run under ThreadSanitizer too).
using EmailChangeThreads = EmailChangeTest;

TEST_F(EmailChangeThreads, TheVerifierFollowsTheSettingsFlow) {
  auto auth = std::make_shared<FakeAuthRepo>();
  // Made before the flow moves, because the verifier acts on the flow's changes.
  auto code = verifier(auth);

  // Without a pending address there is nothing to verify.
  settings->moveTo(SettingsFlowStep::VERIFY_EMAIL_CHANGE);
  // Read without draining the main queue, so the way back to the main step has to run within
  // moveTo itself.
  EXPECT_EQ(settings->currentState().currentStep, SettingsFlowStep::SETTINGS_MAIN);

  // A change link: the code is tested at once and cleared in the flow.
  settings->startEmailChangeVerification("new@example.com", "123456");
  EXPECT_FALSE(settings->currentState().deepLinkedCode);
  // Reports that the success has been shown. Without it the completion would come only when the
  // hold of at most 1.5 s runs out.
  code->confirmationShown();
  // The completion moves the flow from a worker, so the verifier hears of it in a posted
  // delivery: the flow's next change reaches the verifier at once only after that ran.
  ASSERT_TRUE(main.drainUntil([&] {
    return settings->currentState().currentStep == SettingsFlowStep::SETTINGS_MAIN && toasts.toastState().value() &&
           code->uiState().value() == lumar::EmailOtpState{};
  }));
  // Exactly one call: the linked code is not tested a second time by the later changes of the
  // flow.
  EXPECT_EQ(auth->recorded(), std::vector<std::string>{"verifyEmailChange new@example.com 123456"});
  auto toast = toasts.toastState().value();
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->content(), (model::ToastState{"Email updated", "check_circle", std::nullopt}));

  // Cancel returns to the form, which shows the pending address again.
  settings->onEmailChangeRequested("other@example.com");
  ASSERT_EQ(settings->currentState().currentStep, SettingsFlowStep::VERIFY_EMAIL_CHANGE);
  // Also read without draining: on the main thread the immediate dispatcher lets the verifier take
  // up the new request inside the call.
  EXPECT_EQ(code->uiState().value().email, "other@example.com");
  EXPECT_EQ(code->uiState().value().resendSeconds, 60);
  code->cancel();
  EXPECT_EQ(settings->currentState().currentStep, SettingsFlowStep::EDIT_EMAIL);
  EXPECT_EQ(code->uiState().value(), lumar::EmailOtpState{});
  // Nobody is signed in to this repository, so the address in the new form can only be the pending
  // one that the flow kept through the cancel.
  auto edit = form(auth);
  edit->prepareForEditing();
  EXPECT_EQ(edit->uiState().value().email, "other@example.com");
}

// Runs each delivery on the thread that made the change.
struct OnTheChangingThread final : platform::Dispatcher {
  // Running the task in place keeps the changing thread inside the toast's update, which is what
  // lets a watcher hold the completion.
  void dispatch(Task task) override { task(); }
};

// A completion held on its way out (here by the toast's first watcher) while the user asks for
// another address: the newer request stands.
TEST_F(EmailChangeThreads, ACompletionThatLandsAfterANewerRequestLeavesIt) {
  auto auth = std::make_shared<FakeAuthRepo>();
  auto code = verifier(auth);
  auto held = std::make_shared<testing_support::Gate>();
  // Only a shown toast waits at the gate; an empty value goes by without blocking its thread. The
  // gate is captured by value and so lives as long as the watcher.
  auto holder = toasts.toastState().subscribe(std::make_shared<OnTheChangingThread>(), [held](const auto& toast) {
    if (toast) held->pass();
  });

  settings->startEmailChangeVerification("new@example.com", "123456");
  code->confirmationShown();
  // From here the toast is up while the completion has yet to finish, so the next request falls in
  // the middle of it.
  ASSERT_TRUE(held->awaitWaiter());
  settings->onEmailChangeRequested("other@example.com");
  held->open();
  code.reset();  // waits for the completion's task

  // Runs what the completion posted to the main thread. A late move to the main step would show in
  // the checks below.
  main.queue->drain();
  EXPECT_EQ(settings->currentState().currentStep, SettingsFlowStep::VERIFY_EMAIL_CHANGE);
  EXPECT_EQ(settings->currentState().pendingEmail, "other@example.com");
}

TEST_F(EmailChangeTest, AMailedChangeCodeUpdatesTheAddressOnTheLocalBackend) {
  LocalAccount local;
  // Signs in for real first, with a mailed code, since the change works on the account that is
  // signed in.
  ASSERT_TRUE(local.auth->sendOTP("ada@example.test").isSuccess());
  ASSERT_TRUE(local.auth->verifyOTP("ada@example.test", local.backend.latestCode("ada@example.test").value()).isSuccess());
  auto edit = form(local.auth);
  auto code = verifier(local.auth);

  settings->onEditEmailSelected();
  edit->prepareForEditing();
  edit->setEmail("New@Example.com");
  edit->continueToConfirmation();
  edit->confirmEmailChange();
  ASSERT_TRUE(awaitStep(SettingsFlowStep::VERIFY_EMAIL_CHANGE));
  // A second wait, as the step can move before the verifier has heard of it. The code is typed
  // only once the verifier holds the new address.
  ASSERT_TRUE(main.drainUntil([&] { return code->uiState().value().email == "new@example.com"; }));

  // The code was mailed to the new address, and is looked up under its lower-case form although
  // the user typed capitals.
  code->setCode(local.backend.latestCode("new@example.com").value());
  code->verify();
  code->confirmationShown();
  ASSERT_TRUE(main.drainUntil([&] {
    return settings->currentState().currentStep == SettingsFlowStep::SETTINGS_MAIN && toasts.toastState().value();
  }));
  EXPECT_EQ(toasts.toastState().value()->content().message, "Email updated");
  // Completion also clears the pending address, so nothing is left to verify.
  EXPECT_FALSE(settings->currentState().pendingEmail);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::email_change_test
