// The sign-in screens' view models: the cancel confirmation over a real login flow, the e-mail
// screen's focus and texts on a virtual clock, and the code screen over a real shared verifier
// whose checks the test scripts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include <QAccessible>
#include <QQuickWindow>

#include "app/signin/email_auth_view_model.hpp"
#include "app/signin/email_verification_view_model.hpp"
#include "app/signin/focus_on_appear.hpp"
#include "app/signin/login_flow_view_model.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/sign_in_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/email_change_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"
#include "shared/sharedviewmodel/verification/email_verification_shared_view_model.hpp"

namespace vorla::app::signin_view_models_test {
namespace {

using namespace std::chrono_literals;
using flowcoordinator::LoginFlowCoordinator;
using flowcoordinator::LoginFlowOrigin;
using flowcoordinator::LoginFlowStep;
using platform::uitest::nextMainTurns;
using platform::uitest::waitUntil;
using sharedviewmodel::EmailAuthSharedViewModel;
using sharedviewmodel::EmailVerificationSharedViewModel;
using sharedviewmodel::FakeAccountSetupSharedViewModel;
using sharedviewmodel::VerificationOutcome;
namespace support = sharedviewmodel::testing_support;

// Tests the sign-in view models with a real flow coordinator and real shared view models, while
// fakes take the place of the account setup, the repositories and the code checks. Delays run on a
// virtual clock that a test moves by hand, so 499 ms and 500 ms can be told apart; results that
// arrive through state streams are awaited with waitUntil instead. The fixtures that own a scope
// tear down in one order: view model, shared view model, then the scope, which is cancelled and
// joined. The small free functions for subtitles, labels and step names are checked directly from
// tables or single values.
std::shared_ptr<lumar::IAnalyticsService> noAnalytics() { return std::make_shared<lumar::NoOpAnalyticsService>(); }

// ---- Cancel confirmation ----

class LoginFlowViewModelTest : public ::testing::Test {
 protected:
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<FakeAccountSetupSharedViewModel> accountSetup = std::make_shared<FakeAccountSetupSharedViewModel>();
  // Built from the two members above, and C++ initialises members in declaration order, so it has
  // to stay below them.
  LoginFlowViewModel viewModel{login, accountSetup};

  bool cancelled() const { return login->currentState().result == flowcoordinator::AccountFlowResult::CANCELLED; }
};

TEST_F(LoginFlowViewModelTest, WithoutARequestOrAVisitBackingOutOnlyHides) {
  viewModel.setShowingDismissConfirmation(true);
  viewModel.backOut();
  EXPECT_FALSE(viewModel.isShowingDismissConfirmation());
  // No current visit when asked: nothing remembered, and confirming only hides.
  viewModel.requestDismissConfirmation();
  EXPECT_TRUE(viewModel.isShowingDismissConfirmation());
  EXPECT_FALSE(viewModel.dismissalVisitId());
  viewModel.backOut();
  EXPECT_FALSE(viewModel.isShowingDismissConfirmation());
  EXPECT_FALSE(cancelled());
  EXPECT_EQ(accountSetup->backOuts, 0);
}

TEST_F(LoginFlowViewModelTest, AConfirmationForAScreenTheFlowLeftDoesNothingAndKeepsTheVisit) {
  login->start(LoginFlowOrigin::ONBOARDING, "s");
  login->onOtpSent("ada@example.test");
  viewModel.requestDismissConfirmation();
  const auto asked = viewModel.dismissalVisitId();
  ASSERT_TRUE(asked);
  // The step changes to PREFERRED_NAME, so the visit asked about is no longer the current one;
  // cancelling now would end a screen the user was not asked about.
  login->onOtpVerified(true);
  ASSERT_EQ(login->currentState().currentStep, LoginFlowStep::PREFERRED_NAME);
  viewModel.backOut();
  EXPECT_FALSE(viewModel.isShowingDismissConfirmation());
  EXPECT_EQ(viewModel.dismissalVisitId(), asked);
  EXPECT_FALSE(cancelled());
  EXPECT_EQ(accountSetup->backOuts, 0);
}

TEST_F(LoginFlowViewModelTest, ConfirmingCancelsTheSignInBeforeTheSetupAndBacksOutOfTheSetupAfter) {
  login->start(LoginFlowOrigin::ONBOARDING, "s");
  viewModel.requestDismissConfirmation();
  viewModel.backOut();
  EXPECT_TRUE(cancelled());
  EXPECT_FALSE(viewModel.dismissalVisitId());
  EXPECT_EQ(accountSetup->backOuts, 0);

  // The first flow is already cancelled, so the second case needs its own coordinator.
  // accountSetup is shared by both, which is why its count must be 0 above for the 1 below to
  // belong to the PIN step.
  auto other = std::make_shared<LoginFlowCoordinator>();
  LoginFlowViewModel onSetup{other, accountSetup};
  other->start(LoginFlowOrigin::ONBOARDING, "t");
  // Jumps past the sign-in steps. What backOut does depends on the step: the coordinator is
  // cancelled at the start of the flow, the setup is backed out of here.
  other->moveTo(LoginFlowStep::PIN_ENTRY);
  ASSERT_EQ(other->currentState().currentStep, LoginFlowStep::PIN_ENTRY);
  onSetup.requestDismissConfirmation();
  onSetup.backOut();
  EXPECT_EQ(accountSetup->backOuts, 1);
  EXPECT_NE(other->currentState().result, flowcoordinator::AccountFlowResult::CANCELLED);
}

// ---- E-mail screen ----

class EmailAuthViewModelTest : public ::testing::Test {
 protected:
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<support::FakeAuthRepo> auth = std::make_shared<support::FakeAuthRepo>();
  platform::MutableStateStream<bool> invited{false};
  platform::MutableStateStream<bool> invalidInvite{false};
  std::shared_ptr<EmailAuthSharedViewModel> shared;
  std::unique_ptr<EmailAuthViewModel> viewModel;

  void SetUp() override {
    login->start(LoginFlowOrigin::ONBOARDING, "s");
    shared = std::make_shared<EmailAuthSharedViewModel>(
        EmailAuthSharedViewModel::Collaborators{.authRepo = auth,
                                                .loginCoordinator = login,
                                                .analytics = noAnalytics(),
                                                .scope = scope,
                                                .invited = invited.asStateStream().asFlow(),
                                                .invalidInvite = invalidInvite.asStateStream().asFlow()});
    viewModel = std::make_unique<EmailAuthViewModel>(shared, login, clock);
  }
  void TearDown() override {
    // The view model uses the shared one, whose work runs in scope. Dropping the users first and
    // joining last means no work is still running when the clock, repository and streams are
    // destroyed.
    viewModel.reset();
    shared.reset();
    scope.job()->cancelAndJoin();
  }
  void advance(std::chrono::milliseconds by) {
    clock->advanceBy(by);
    nextMainTurns();
    nextMainTurns();
  }
};

TEST_F(EmailAuthViewModelTest, FocusComesHalfASecondAfterAppearingAndLeavesAtOnceWhenTheFlowMovesOn) {
  viewModel->appear();
  advance(499ms);
  EXPECT_FALSE(viewModel->isEmailFieldFocused());
  advance(1ms);
  EXPECT_TRUE(viewModel->isEmailFieldFocused());

  // Again, the flow reaching the code step at 0.3 s: unfocused at once, and the wait on
  // appearing, which does not follow the step, still focuses at 0.5 s.
  viewModel->disappear();
  viewModel->setEmailFieldFocused(false);
  viewModel->appear();
  advance(300ms);
  // Set by hand, because at 0.3 s the wait has not focused the field yet and leaving the step
  // would have nothing to clear.
  viewModel->setEmailFieldFocused(true);
  login->onOtpSent("ada@example.test");
  ASSERT_TRUE(waitUntil([&] { return !viewModel->isInFront(); }));
  EXPECT_FALSE(viewModel->isEmailFieldFocused());
  advance(200ms);
  EXPECT_TRUE(viewModel->isEmailFieldFocused());
  // Back at the e-mail step: focused again 0.5 s later.
  viewModel->setEmailFieldFocused(false);
  login->back();
  // The new wait starts when the step reaches the view model. Moving the clock before that would
  // count the time too early, and the 499 ms check would no longer mark the edge.
  ASSERT_TRUE(waitUntil([&] { return viewModel->isInFront(); }));
  advance(499ms);
  EXPECT_FALSE(viewModel->isEmailFieldFocused());
  advance(1ms);
  EXPECT_TRUE(viewModel->isEmailFieldFocused());
}

TEST_F(EmailAuthViewModelTest, ReturnWithNoAddressShowsTheErrorAndClosingItRefocuses) {
  viewModel->appear();
  // Lets the wait from appear() finish first, so that the focus seen at the end can only come from
  // closing the error.
  advance(500ms);
  viewModel->setEmailFieldFocused(false);
  viewModel->sendOTP();  // unchecked: the shared view model reports the error
  ASSERT_TRUE(waitUntil([&] { return viewModel->uiState().errorMessage.has_value(); }));
  EXPECT_EQ(*viewModel->uiState().errorMessage, EmailAuthSharedViewModel::INVALID_EMAIL);
  EXPECT_FALSE(viewModel->isEmailFieldFocused());
  viewModel->dismissError();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->uiState().errorMessage.has_value(); }));
  // No time is moved here: this focus comes at once, without the half second.
  EXPECT_TRUE(viewModel->isEmailFieldFocused());
}

TEST(EmailAuthFocus, OnlyAnErrorClearedGivesTheFieldTheFocus) {
  using Error = std::optional<std::string>;
  // Replacing one error with another ("x" to "y") leaves an error showing, so only a present error
  // becoming absent counts.
  const struct {
    Error before, after;
    bool focuses;
  } cases[] = {{std::nullopt, "x", false}, {"x", "y", false}, {"x", "x", false}, {"x", std::nullopt, true},
               {std::nullopt, std::nullopt, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(errorClearingFocuses(c.before, c.after), c.focuses) << c.before.value_or("none") << " -> " << c.after.value_or("none");
  }
}

TEST(FocusOnAppear, EachAppearanceWaitsHalfASecondAndAScreenThatWentNeverTakesTheFocus) {
  auto clock = std::make_shared<platform::VirtualClock>();
  int focused = 0;
  FocusOnAppear focus([&] { ++focused; }, clock);
  const auto advance = [&](std::chrono::milliseconds by) {
    clock->advanceBy(by);
    nextMainTurns();
  };
  focus.appear();
  advance(400ms);
  focus.disappear();
  // 1000 ms in total, twice the wait, so a wait that was only postponed would show.
  advance(600ms);
  EXPECT_EQ(focused, 0);
  // Appears, goes and appears again: only the last wait focuses.
  focus.appear();
  advance(300ms);
  focus.disappear();
  focus.appear();
  // At 600 ms the first wait, due at 500, would have fired had disappear() left it running. The
  // second began at 300 and is due at 800, which the next 200 ms reach.
  advance(300ms);
  EXPECT_EQ(focused, 0);
  advance(200ms);
  EXPECT_EQ(focused, 1);
  advance(1s);
  EXPECT_EQ(focused, 1);
}

TEST(LoginFlowScreen, EachStepHasItsScreen) {
  const std::pair<const char*, const char*> cases[] = {
      {"IDLE", ""},         {"EMAIL_ENTRY", "email"},   {"OTP_VERIFICATION", "code"},
      {"PREFERRED_NAME", "name"}, {"ACCOUNT_SETUP", "setup"}, {"ACCOUNT_SETUP_ERROR", "setup"},
      {"PIN_SETUP", "setup"}, {"PIN_ENTRY", "setup"},   {"NO_RECOVERY", "setup"},
      {"PERSONAL_RESET_CONFIRMATION", "setup"}, {"DISMISS", ""}, {"pin_entry", ""}, {"", ""},
  };
  // The step name is matched exactly: "PIN_ENTRY" gives "setup", while "pin_entry" and the empty
  // name give no screen.
  for (const auto& [step, screen] : cases) EXPECT_EQ(loginFlowScreenFor(step), QString(screen)) << step;
}

TEST(EmailAuthSubtitle, TheInviteWinsThenTheIncompleteLinkThenTheDefault) {
  sharedviewmodel::EmailAuthUiState state;
  EXPECT_EQ(emailAuthSubtitle(state), QStringLiteral("We’ll send you a secure link to sign in"));
  state.invalidInvite = true;
  EXPECT_EQ(emailAuthSubtitle(state), QStringLiteral("That invite link isn’t complete. Ask for a new one."));
  // invalidInvite is still true here, so this checks which flag wins, not just what invited says.
  state.invited = true;
  EXPECT_EQ(emailAuthSubtitle(state), QStringLiteral("Your invite is saved. Sign in with the email it was sent to."));
}

// ---- Code screen ----

class ScriptedVerifier final : public EmailVerificationSharedViewModel {
 public:
  explicit ScriptedVerifier(platform::Scope scope)
      : EmailVerificationSharedViewModel("scripted", "ScriptedVerifier", noAnalytics(), std::move(scope)) {}
  // Closes from this destructor rather than leaving it to the base: once this part is destroyed,
  // its gate and flags are gone and virtual calls no longer reach the overrides below.
  ~ScriptedVerifier() override { closeVerification(); }

  std::optional<std::string> verifyFailure;
  std::shared_ptr<support::Gate> verifyGate;  // set: each check waits here
  std::atomic<bool> nextStepFails{false};
  std::atomic<int> completions{0};
  std::atomic<bool> resendFails{false};  // set: a resend is refused at once, as with no connection

 protected:
  bool isVerificationActive() override { return true; }
  void onVerificationCompleted(const std::string&) override {
    ++completions;
    if (nextStepFails) throw std::runtime_error(std::string(COMPLETION_FAILED));
  }
  VerificationOutcome resendCode(const std::string&) override {
    return resendFails ? support::failed(std::string(RESEND_FAILED)) : support::ok();
  }
  VerificationOutcome verifyCode(const std::string&, const std::string&) override {
    // A held check returns only after the test opens the gate, which must happen before TearDown
    // joins the scope. The verdict is read after the wait.
    if (verifyGate) verifyGate->pass();
    return verifyFailure ? support::failed(verifyFailure) : support::ok();
  }
};

class ScriptedCodeViewModel final : public detail::SharedEmailVerificationViewModel {
 public:
  explicit ScriptedCodeViewModel(std::shared_ptr<ScriptedVerifier> verifier)
      : SharedEmailVerificationViewModel(std::move(verifier), QStringLiteral("Verify"), nullptr) {}
};

class EmailVerificationViewModelTest : public ::testing::Test {
 protected:
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // The scope gets the clock, so the verifier's countdown and its pause after a correct code
  // follow virtual time.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<ScriptedVerifier> verifier = std::make_shared<ScriptedVerifier>(scope);
  std::unique_ptr<ScriptedCodeViewModel> viewModel;

  void SetUp() override {
    // Starts the 60-second resend wait, so each test begins with the countdown at 60 and the view
    // model is built over a verification already running.
    verifier->startVerification("ada@example.test");
    verifier->toggleManualEntry();
    viewModel = std::make_unique<ScriptedCodeViewModel>(verifier);
  }
  void TearDown() override {
    viewModel.reset();
    verifier.reset();
    scope.job()->cancelAndJoin();
  }
  void typeCode(const QString& code) {
    // Writes growing prefixes as a keyboard would: "123" becomes "1", "12", "123". An empty code
    // writes nothing.
    for (qsizetype i = 1; i <= code.size(); ++i) viewModel->writeCode(code.left(i));
  }
};

// A resend refused at once (the connection refused: the answer in the same moment) is shown
// and stays shown, and the digits typed stay, whichever of the verifier's states reach the
// screen; it is told once.
TEST_F(EmailVerificationViewModelTest, AResendRefusedAtOnceIsShownOnceAndKeepsTheDigits) {
  for (int second = 1; second <= 60; ++second) {  // the first code's wait counted down
    // The countdown sets a new timer each second. Moving the clock before that timer exists would
    // lose the second, so each round waits for the timer, moves one second, and waits for the new
    // value, 59 after the first and 0 after the last.
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    clock->advanceBy(1s);
    ASSERT_TRUE(waitUntil([&] { return verifier->uiState().value().resendSeconds == 60 - second; }));
  }
  // The refusal sets and clears the shared error in quick succession, and which of those states
  // reach the screen depends on timing, so the case is repeated. A refused resend starts no new
  // wait, so each attempt can resend without moving the clock.
  for (int attempt = 0; attempt < 50; ++attempt) {
    verifier->resendFails = true;
    typeCode("12");
    int told = 0;
    // Counts only changes that leave an error shown, not the one that clears it. The view model is
    // also the context object, so the connection ends with it.
    QObject::connect(viewModel.get(), &EmailVerificationViewModel::shownErrorChanged, viewModel.get(),
                     [&] { told += viewModel->shownError().has_value() ? 1 : 0; });
    viewModel->resend();
    // Waits until the shared error is gone too, so the text checked next is the one the view model
    // keeps itself.
    ASSERT_TRUE(waitUntil([&] {
      const auto now = verifier->uiState().value();
      return !now.isResending && !now.errorMessage && viewModel->shownError().has_value();
    })) << "attempt " << attempt;
    EXPECT_EQ(*viewModel->shownError(), "We couldn't resend the code.") << "attempt " << attempt;
    EXPECT_EQ(viewModel->code(), "12") << "attempt " << attempt;
    EXPECT_EQ(told, 1) << "attempt " << attempt;
    // Goes before the end of the round, because the connected lambda refers to told, which lives
    // only that long.
    viewModel.reset();
    viewModel = std::make_unique<ScriptedCodeViewModel>(verifier);
  }
}

TEST_F(EmailVerificationViewModelTest, AFailedCheckIsShownAndKeptUntilTheUserTypesAgain) {
  verifier->verifyFailure = std::string(EmailVerificationSharedViewModel::VERIFICATION_FAILED);
  typeCode("123456");
  viewModel->verify();
  ASSERT_TRUE(waitUntil([&] { return viewModel->shownError().has_value() && viewModel->code().empty(); }));
  EXPECT_EQ(*viewModel->shownError(), "That code couldn't be verified.");
  ASSERT_TRUE(waitUntil([&] { return !verifier->uiState().value().errorMessage; }));  // cleared on the shared side
  viewModel->writeCode("");  // every digit deleted: the error stays
  EXPECT_TRUE(viewModel->shownError());
  viewModel->writeCode("1");
  EXPECT_FALSE(viewModel->shownError());
  EXPECT_FALSE(viewModel->feedbackSucceeded());
}

TEST_F(EmailVerificationViewModelTest, TheResendButtonCountsDownAndWaitsForAnyCheck) {
  EXPECT_EQ(viewModel->resendLabel(), "Resend email (60s)");
  EXPECT_EQ(resendLabelFor(1), QStringLiteral("Resend email (1s)"));
  EXPECT_EQ(resendLabelFor(0), QStringLiteral("Resend email"));
  for (int second = 1; second <= 60; ++second) {
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    clock->advanceBy(1s);
    ASSERT_TRUE(waitUntil([&] { return viewModel->uiState().resendSeconds == 60 - second; }));
    if (second == 59) EXPECT_EQ(viewModel->resendLabel(), "Resend email (1s)");
  }
  EXPECT_EQ(viewModel->resendLabel(), "Resend email");
  EXPECT_FALSE(viewModel->isBusy());

  // On the screen: "Resend email" is enabled once counted down, and disabled while a check runs.
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn
Item {
  width: 520; height: 760
  Environment.theme: AppTheme.theme
  required property var model
  EmailVerificationView { viewModel: parent.model; anchors.fill: parent }
}
)", {{"model", QVariant::fromValue<QObject*>(viewModel.get())}})) << view.errors().toStdString();
  // Not drawn: Qt keeps the painted spinner's raster engine until exit.
  view.window()->hide();
  auto* resend = platform::uitest::findItem(view.root(), "verificationResend");
  ASSERT_NE(resend, nullptr);
  EXPECT_EQ(resend->property("title").toString(), QStringLiteral("Resend email"));
  EXPECT_FALSE(resend->property("isDisabled").toBool());
  verifier->verifyGate = std::make_shared<support::Gate>();
  typeCode("123456");
  viewModel->verify();
  // The check is now inside verifyCode, so isVerifying stays true until open() and cannot be
  // missed.
  ASSERT_TRUE(verifier->verifyGate->awaitWaiter());
  ASSERT_TRUE(waitUntil([&] { return viewModel->uiState().isVerifying; }));
  // The countdown is at 0, so the running check alone disables the button.
  EXPECT_TRUE(resend->property("isDisabled").toBool());
  verifier->verifyGate->open();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->uiState().isVerifying; }));
  EXPECT_FALSE(resend->property("isDisabled").toBool());
}

// The resend button counts down on screen; a reader hears it named once, disabled and described
// by how long it waits, whether the screen shows as the wait begins or halfway through it (a
// screen placed again), and after a resend: nothing is told by the second, only the wait's
// description as a wait begins or ends.
TEST_F(EmailVerificationViewModelTest, TheResendButtonIsDescribedByItsWaitToldOnlyAsAWaitBeginsOrEnds) {
  const QString aMinute = QStringLiteral("Available again within a minute");

  platform::uitest::ScreenReader reader;
  struct Screen {
    const char* name;
    int shownAt;  // the seconds counted down before it shows
    // Declared before view, so it is destroyed after it: the QML holds a plain pointer to this
    // object.
    std::unique_ptr<ScriptedCodeViewModel> model;
    std::unique_ptr<platform::uitest::QmlView> view;
    QQuickItem* button = nullptr;
  };
  // The second screen is placed after 42 seconds, with 60 - 42 = 18 left.
  Screen screens[] = {{"shown as the wait begins", 0, nullptr, nullptr},
                      {"shown halfway through the wait", 42, nullptr, nullptr}};
  // ASSERT macros in a lambda leave only the lambda, not the test; the same goes for countDown.
  const auto place = [&](Screen& screen) {
    screen.model = std::make_unique<ScriptedCodeViewModel>(verifier);
    screen.view = std::make_unique<platform::uitest::QmlView>();
    ASSERT_TRUE(screen.view->loadText(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn
Item {
  width: 520; height: 760
  Environment.theme: AppTheme.theme
  required property var model
  EmailVerificationView { viewModel: parent.model; anchors.fill: parent }
}
)", {{"model", QVariant::fromValue<QObject*>(screen.model.get())}})) << screen.view->errors().toStdString();
    // The accessible item is the inner button, so both the spoken text and the filter on told
    // events use it rather than the outer component.
    screen.button = platform::uitest::findItem(platform::uitest::findItem(screen.view->root(), "verificationResend"),
                                               "textButton");
    ASSERT_NE(screen.button, nullptr);
  };
  // The button as a reader says it: its name, then its description.
  const auto heard = [&](const Screen& screen) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(screen.button);
    return (face->text(QAccessible::Name) + QStringLiteral(" — ") + face->text(QAccessible::Description)).toStdString();
  };
  const std::string waiting = "Resend email — " + aMinute.toStdString();
  const std::string ready = "Resend email — ";
  // The changes of the button's name and description told since the reader was last cleared.
  const auto told = [&](const Screen& screen) {
    QStringList changes;
    for (const auto& each : reader.told()) {
      if (each.object != screen.button) continue;
      if (each.type == QAccessible::NameChanged) changes << QStringLiteral("name: ") + each.spoken.name;
      if (each.type == QAccessible::DescriptionChanged)
        changes << QStringLiteral("description: ") + each.spoken.description;
    }
    return changes;
  };
  const auto countDown = [&](int seconds) {
    for (int second = 1; second <= seconds; ++second) {
      const int before = verifier->uiState().value().resendSeconds;
      ASSERT_TRUE(clock->awaitPendingTimers(1));
      clock->advanceBy(1s);
      ASSERT_TRUE(waitUntil([&] { return verifier->uiState().value().resendSeconds == before - 1; }));
      for (Screen& screen : screens) {
        // A screen not placed yet has no model to wait for. Each placed one must show this second
        // before the next begins; otherwise two updates could merge and a message told by the
        // second could be missed.
        if (screen.view) ASSERT_TRUE(waitUntil([&] { return screen.model->uiState().resendSeconds == before - 1; }));
      }
    }
    nextMainTurns();
  };

  // The first wait places the screens on the way, at 0 and 42 seconds. In the second both are
  // already up, so counted stays 0 and the whole 60 seconds run below.
  for (int wait = 1; wait <= 2; ++wait) {
    SCOPED_TRACE(wait == 1 ? "the first code's wait" : "the wait after a resend");
    int counted = 0;
    for (Screen& screen : screens) {
      SCOPED_TRACE(screen.name);
      if (!screen.view) {
        // The difference, since the clock has already moved for the screens before: 0, then 42.
        // This needs the screens listed by rising shownAt.
        countDown(screen.shownAt - counted);
        counted = screen.shownAt;
        for (const Screen& other : screens) {
          if (other.view) EXPECT_EQ(told(other), QStringList()) << other.name << ": told by the second";
        }
        place(screen);
        reader.clear();
      }
      // The visible label carries the seconds, while the spoken name checked next does not.
      EXPECT_TRUE(platform::uitest::findItem(screen.button, "textButtonLabel")
                      ->property("text")
                      .toString()
                      .startsWith(QStringLiteral("Resend email (")));
      EXPECT_EQ(heard(screen), waiting);
    }
    reader.clear();
    countDown(60 - counted);
    for (Screen& screen : screens) {
      SCOPED_TRACE(screen.name);
      EXPECT_EQ(heard(screen), ready);
      // One change in total: the description becoming empty. The name is not told again, nor are
      // the seconds that passed.
      EXPECT_EQ(told(screen), QStringList{QStringLiteral("description: ")});
    }
    if (wait == 2) break;
    reader.clear();
    // Resent from one screen only. Both models share the verifier, so the second one must start at
    // 60 as well and its button be described again.
    screens[0].model->resend();
    ASSERT_TRUE(waitUntil([&] { return screens[1].model->uiState().resendSeconds == 60; }));
    nextMainTurns();
    for (Screen& screen : screens) {
      SCOPED_TRACE(screen.name);
      EXPECT_EQ(heard(screen), waiting);
      EXPECT_EQ(told(screen), QStringList{QStringLiteral("description: ") + aMinute}) << "the new wait told once";
    }
    for (Screen& screen : screens) screen.shownAt = 0;
  }
  // The views go first because they still point at the models, and the models go before TearDown
  // releases the verifier.
  for (Screen& screen : screens) screen.view.reset();
  for (Screen& screen : screens) screen.model.reset();
}

TEST_F(EmailVerificationViewModelTest, AnAcceptedCodeWhoseNextStepFailsShowsTheErrorNeverVerified) {
  verifier->nextStepFails = true;
  typeCode("123456");
  viewModel->verify();
  // The code itself is right, so success shows first; the failure comes only from the completion
  // that follows.
  ASSERT_TRUE(waitUntil([&] { return viewModel->uiState().isVerified; }));
  EXPECT_TRUE(viewModel->feedbackSucceeded());
  viewModel->confirmationShown();
  // The completion waits for this pause after the confirmation is shown, so without moving the
  // clock no error would appear.
  clock->advanceBy(EmailVerificationSharedViewModel::CONFIRMATION_HOLD);
  ASSERT_TRUE(waitUntil([&] { return viewModel->shownError().has_value(); }));
  EXPECT_EQ(verifier->completions, 1);
  EXPECT_TRUE(viewModel->uiState().isVerified);  // the shared state still says verified
  // Success on screen needs more than isVerified: the error shown takes it back.
  EXPECT_FALSE(viewModel->feedbackSucceeded());
}

TEST(EmailVerificationKinds, SignInIsVerifyAndAnEmailChangeIsVerifyEmail) {
  platform::Scope scope = platform::Scope::create();
  auto auth = std::make_shared<support::FakeAuthRepo>();
  {
    // The inner block destroys both view models before the scope they were given is cancelled and
    // joined.
    EmailVerificationSignInViewModel signIn(std::make_shared<sharedviewmodel::SignInVerificationSharedViewModel>(
        auth, std::make_shared<support::FakeProfileRepo>(), std::make_shared<LoginFlowCoordinator>(), noAnalytics(), scope));
    EmailVerificationEmailChangeViewModel change(std::make_shared<sharedviewmodel::EmailChangeVerificationSharedViewModel>(
        auth, std::make_shared<flowcoordinator::SettingsFlowCoordinator>(), noAnalytics(), scope));
    EXPECT_EQ(signIn.navigationTitle(), QStringLiteral("Verify"));
    EXPECT_EQ(change.navigationTitle(), QStringLiteral("Verify Email"));
  }
  scope.job()->cancelAndJoin();
}

}  // namespace
}  // namespace vorla::app::signin_view_models_test
