// The account-setup pages' rules without a window: the PIN entry's texts, pages and actions by
// state, the no-recovery and starting-over pages, the PIN setup page of each step, the screen's
// digits and kept first PIN over a fake PIN setup, and the view models over fakes.
#include <gtest/gtest.h>

#include "app/signin/account_setup_pages.hpp"
#include "app/signin/account_setup_view_model.hpp"
#include "app/signin/pin_setup_view_model.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/model/account_access.hpp"
#include "shared/runner/failures.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_pin_host.hpp"

namespace vorla::app::account_setup_rules_test {
namespace {

using family::PinRecoveryStage;
using family::PinUnavailableReason;
using flowcoordinator::LoginFlowCoordinator;
using flowcoordinator::LoginFlowOrigin;
using flowcoordinator::LoginFlowStep;
using flowcoordinator::PinSetupMode;
using flowcoordinator::PinSetupStep;
using platform::uitest::nextMainTurns;
using platform::uitest::waitUntil;
using sharedviewmodel::AccountSetupUiState;
using sharedviewmodel::FakeAccountSetupSharedViewModel;
using sharedviewmodel::FakePinSetupSharedViewModel;
using sharedviewmodel::FakeSettingsPinHost;
using sharedviewmodel::PinEntryError;
using sharedviewmodel::PinSetupUiState;
using sharedviewmodel::SetupStepState;
namespace account_setup = sharedviewmodel::account_setup;
namespace pin_entry = family::pin_entry;

// Builds a PIN entry state for pinEntryPage(). The defaults mean no countdown and no submission
// under way; recoveryStage is left alone, so a test that needs one sets it on the result.
account_setup::PinEntry entryOf(family::PinEntryState entry, std::optional<std::int64_t> seconds = std::nullopt,
                                bool isSubmitting = false) {
  account_setup::PinEntry state;
  state.entry = std::move(entry);
  state.secondsRemaining = seconds;
  state.isSubmitting = isSubmitting;
  return state;
}

// Returns an optional so that a row can be compared directly with the page's optional texts, where
// std::nullopt means that no line is shown. The expected texts contain curly apostrophes and
// ellipses, hence the UTF-8 conversion.
std::optional<QString> text(const char* value) { return QString::fromUtf8(value); }

// ---- PIN entry ----

TEST(PinEntryRules, TheStatusLineAndTheWrongPinMessageByState) {
  // One row gives a state and the two texts expected from it. `status` and `incorrect` are
  // separate because a wrong PIN followed by a wait shows both at once.
  struct Case {
    const char* name;
    account_setup::PinEntry state;
    std::optional<QString> status;
    std::optional<QString> incorrect;
  };
  // Ready{25} shows nothing while Ready{24} counts the attempts, and only 1 takes the singular, so
  // 0 reads "0 attempts". The countdown follows the seconds argument alone: Waiting{5000, 20}
  // gives 1 second, 1:00 or 2:05 as that argument is 1, 60 or 125, and without it there is no
  // line. From 60 on the form is minutes and two-digit seconds: 125 = 2 * 60 + 5 gives 2:05, and
  // 61440 = 1024 * 60 gives 1024:00, with no step up to hours.
  const std::vector<Case> cases = {
      {"all attempts", entryOf(pin_entry::Ready{25}), std::nullopt, std::nullopt},
      {"one fewer", entryOf(pin_entry::Ready{24}), text("24 attempts left."), std::nullopt},
      {"one left", entryOf(pin_entry::Ready{1}), text("1 attempt left."), std::nullopt},
      {"wrong, one left", entryOf(pin_entry::Incorrect{1, std::nullopt}), std::nullopt,
       text("That PIN isn’t right. 1 attempt left.")},
      {"wrong, none left", entryOf(pin_entry::Incorrect{0, std::nullopt}), std::nullopt,
       text("That PIN isn’t right. 0 attempts left.")},
      {"wait 1", entryOf(pin_entry::Waiting{5000, 20}, 1), text("Try again in 1 second."), std::nullopt},
      {"wait 59", entryOf(pin_entry::Incorrect{20, 9000}, 59), text("Try again in 59 seconds."),
       text("That PIN isn’t right. 20 attempts left.")},
      {"wait 60", entryOf(pin_entry::Waiting{5000, 20}, 60), text("Try again in 1:00."), std::nullopt},
      {"wait 125", entryOf(pin_entry::Waiting{5000, 20}, 125), text("Try again in 2:05."), std::nullopt},
      {"the wait wins over checking", entryOf(pin_entry::Checking{}, 75), text("Try again in 1:15."), std::nullopt},
      {"checking", entryOf(pin_entry::Checking{}), text("Checking…"), std::nullopt},
      {"preparing", entryOf(pin_entry::Preparing{}), text("Getting ready…"), std::nullopt},
      {"waiting without seconds", entryOf(pin_entry::Waiting{5000, 3}), std::nullopt, std::nullopt},
      // Plain digits, never grouped.
      {"large wait", entryOf(pin_entry::Waiting{0, 1}, 61'440), text("Try again in 1024:00."), std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the row in the output of a failing check; the checks do not stop the loop, so the
    // remaining rows still run.
    SCOPED_TRACE(c.name);
    const auto page = pinEntryPage(c.state);
    EXPECT_EQ(page.statusLine, c.status);
    EXPECT_EQ(page.incorrectMessage, c.incorrect);
    // Holds for every row: waiting, checking and preparing keep the digits on the page under the
    // same headline. Whether they take input is a separate flag, codeDisabled.
    EXPECT_TRUE(page.showsCodeInput);
    EXPECT_EQ(page.headline, QStringLiteral("Enter your PIN"));
  }
}

// A PIN check that failed says what failed: only a connection that failed (or a service that
// said it cannot answer now) is "can't reach"; a changed PIN and a blocked list say so; any other
// failure is the generic retry, never a connection's words.
TEST(PinEntryRules, AFailedCheckShowsTheWordsOfItsCause) {
  const QString unreachable = QStringLiteral("Can’t reach Vorla right now. Check your connection and try again.");
  const QString failed = QStringLiteral("Something went wrong. Please try again.");
  const QString changed = QStringLiteral("Your PIN was just changed on another device. Try again with the new PIN.");
  const QString blocked = QStringLiteral(
      "Vorla couldn’t verify who can read this account, so this device wasn’t added. Trying again won’t help until "
      "it’s fixed: use a device that’s already signed in.");
  // Each failure is a real exception object, as the mapping goes by type, status, reason and
  // nested cause. An IllegalStateError on its own is the generic failure, but with an IoError
  // inside it counts as a lost connection. The same account exception lands in three groups: 503
  // is unreachable, 409 with pin_registration_changed is a changed PIN, and 400 is generic.
  // "Runner identity changed" stays generic too, although its message speaks of a change.
  const struct {
    const char* name;
    std::exception_ptr failure;
    QString description;
  } rows[] = {
      {"no connection", std::make_exception_ptr(platform::IoError("Couldn't connect to server")), unreachable},
      {"a connection under another failure",
       std::make_exception_ptr(platform::IllegalStateError(
           "Check failed.", std::make_exception_ptr(platform::IoError("Connection reset by peer")))),
       unreachable},
      {"the runner unavailable", std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE)),
       unreachable},
      {"the guard's storage unavailable",
       std::make_exception_ptr(runner::RunnerGuardException(runner::RunnerGuardError::STORAGE_UNAVAILABLE)), unreachable},
      {"the backend failing", std::make_exception_ptr(model::AccountRpcException(503)), unreachable},
      {"the PIN changed", std::make_exception_ptr(model::AccountRpcException(409, "pin_registration_changed")), changed},
      {"the guard's PIN changed",
       std::make_exception_ptr(runner::RunnerGuardException(runner::RunnerGuardError::REGISTRATION_CHANGED)), changed},
      {"a list conflict", std::make_exception_ptr(family::ListConflictException()), blocked},
      {"the runner's identity changed", std::make_exception_ptr(platform::IllegalStateError("Runner identity changed")),
       failed},
      {"a refusal", std::make_exception_ptr(model::AccountRpcException(400, "device_not_pending")), failed},
      {"a malformed answer", std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::PROTOCOL)),
       failed},
      {"an invalid request", std::make_exception_ptr(runner::RunnerGuardException(runner::RunnerGuardError::INVALID_REQUEST)),
       failed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Goes through both stages, from the failure to an entry state and from that state to the
    // page, so a wrong mapping in either one shows up here.
    const auto page = pinEntryPage(entryOf(family::PinEntryStates::afterFailure(row.failure)));
    EXPECT_EQ(page.headline, QStringLiteral("Your PIN can’t be checked right now"));
    EXPECT_EQ(page.description, row.description);
    // Holds for every cause, the blocked list included, although its text says that trying again
    // won't help.
    EXPECT_TRUE(page.showsTryAgain);
    EXPECT_FALSE(page.showsCodeInput);
    // The log names the cause.
    EXPECT_FALSE(family::PinEntryStates::describe(row.failure).empty());
  }
  // The description runs from the outer exception to its cause, joined by " <- ". For an account
  // exception it adds the status and reason, because the message alone carries only the 409 and
  // would not tell one refusal from another.
  EXPECT_EQ(family::PinEntryStates::describe(std::make_exception_ptr(platform::IllegalStateError(
                "Check failed.", std::make_exception_ptr(model::AccountRpcException(409, "device_not_pending"))))),
            "IllegalStateError: Check failed. <- AccountRpcException status=409 reason=device_not_pending: "
            "Account request failed (409)");
}

// codeDisabled is apart from showsCodeInput: the digits may stay visible and refuse typing.
// Ready{25} appears twice, and only the isSubmitting argument differs, so that flag alone must
// disable the input.
TEST(PinEntryRules, TheDigitsTakeInputOnlyWhenASubmissionCanRun) {
  EXPECT_FALSE(pinEntryPage(entryOf(pin_entry::Ready{25})).codeDisabled);
  EXPECT_TRUE(pinEntryPage(entryOf(pin_entry::Ready{25}, std::nullopt, true)).codeDisabled);
  // Three attempts are left, yet the input is closed while 4 seconds of waiting remain.
  EXPECT_TRUE(pinEntryPage(entryOf(pin_entry::Incorrect{3, 5000}, 4)).codeDisabled);
  EXPECT_TRUE(pinEntryPage(entryOf(pin_entry::Checking{})).codeDisabled);
}

// Three ways out are checked for each state: trying again, the "forgot" action and starting over
// as the leading action. A state that gains or loses one of them should change here as well.
TEST(PinEntryRules, LockedUnavailableAndRecoveringPagesAndTheirActions) {
  const auto lockedWith = pinEntryPage(entryOf(pin_entry::Locked{true}));
  EXPECT_EQ(lockedWith.headline, QStringLiteral("Your PIN is locked"));
  EXPECT_EQ(lockedWith.iconName, text("ic_lock"));
  EXPECT_FALSE(lockedWith.showsCodeInput);
  EXPECT_TRUE(lockedWith.showsTryAgain);
  EXPECT_TRUE(lockedWith.showsForgot);

  // The flag of Locked decides only about trying again. Starting over through the "forgot" action
  // stays available in both cases, so a locked PIN never leaves the user without a way on.
  const auto lockedAlone = pinEntryPage(entryOf(pin_entry::Locked{false}));
  EXPECT_FALSE(lockedAlone.showsTryAgain);
  EXPECT_TRUE(lockedAlone.showsForgot);
  EXPECT_FALSE(lockedAlone.startOverLeads);
  EXPECT_EQ(lockedAlone.forgotTitle, QStringLiteral("Forgot your PIN? Start over"));

  // Without a host the reset is the leading button, and the "forgot" action is hidden so that the
  // same way out is not offered twice.
  const auto noHost = pinEntryPage(entryOf(pin_entry::Unavailable{PinUnavailableReason::NO_HOST}));
  EXPECT_TRUE(noHost.startOverLeads);
  EXPECT_FALSE(noHost.showsTryAgain);
  EXPECT_FALSE(noHost.showsForgot);
  EXPECT_EQ(noHost.startOverTitle, QStringLiteral("Start over without my personal chats"));
  EXPECT_EQ(noHost.headline, QStringLiteral("Your PIN can’t be checked right now"));
  // The first sentence ends with its full stop and one blank before the second.
  EXPECT_EQ(noHost.description,
            QStringLiteral("Your PIN can’t be checked until your family has a host. You can start over now with a new "
                           "PIN, but any personal chats on this account will be deleted. Or try again once your family "
                           "has a host."));

  // An unreachable service offers a retry only; no action that starts over, and so deletes
  // personal chats, is put forward for it.
  const auto unreachable = pinEntryPage(entryOf(pin_entry::Unavailable{PinUnavailableReason::UNREACHABLE}));
  EXPECT_TRUE(unreachable.showsTryAgain);
  EXPECT_FALSE(unreachable.showsForgot);
  EXPECT_FALSE(unreachable.startOverLeads);
  EXPECT_EQ(unreachable.description, QStringLiteral("Can’t reach Vorla right now. Check your connection and try again."));

  // Unlike UNREACHABLE, this reason offers both the retry and the "forgot" action.
  const auto guard = pinEntryPage(entryOf(pin_entry::Unavailable{PinUnavailableReason::GUARD_MISSING}));
  EXPECT_TRUE(guard.showsTryAgain);
  EXPECT_TRUE(guard.showsForgot);

  const auto recovering = pinEntryPage(entryOf(pin_entry::Recovering{}));
  EXPECT_EQ(recovering.headline, QStringLiteral("Unlocking your chats"));
  EXPECT_EQ(recovering.description, QStringLiteral("This takes a few seconds."));
  EXPECT_FALSE(recovering.showsCodeInput);
  EXPECT_FALSE(recovering.iconName);
  // Joined with "or", so a single action showing during the recovery fails the check.
  EXPECT_FALSE(recovering.showsTryAgain || recovering.showsForgot || recovering.startOverLeads);
}

TEST(PinEntryRules, TheRecoveryStepsAndTheSceneFollowTheStage) {
  using S = SetupStepState;
  // The scene and the step states are separate columns because they do not change together:
  // LOADING and CONNECTING share the scene "loading" but differ in their third and fourth steps.
  struct Case {
    std::optional<PinRecoveryStage> stage;
    QString scene;
    std::vector<S> states;
  };
  // A missing stage must look exactly like UNLOCKING, so the page has a step in progress from its
  // first moment. In each row one step is active, those before it are done and those after it
  // wait. The first step is done from the start, since recovery follows an accepted PIN.
  for (const auto& c : std::vector<Case>{
           {std::nullopt, "unlocking", {S::DONE, S::ACTIVE, S::WAITING, S::WAITING}},
           {PinRecoveryStage::UNLOCKING, "unlocking", {S::DONE, S::ACTIVE, S::WAITING, S::WAITING}},
           {PinRecoveryStage::LOADING, "loading", {S::DONE, S::DONE, S::ACTIVE, S::WAITING}},
           {PinRecoveryStage::CONNECTING, "loading", {S::DONE, S::DONE, S::DONE, S::ACTIVE}},
       }) {
    auto state = entryOf(pin_entry::Recovering{});
    // Set by hand, because entryOf() takes no stage.
    state.recoveryStage = c.stage;
    const auto page = pinEntryPage(state);
    EXPECT_EQ(page.sceneStage, c.scene);
    // An ASSERT and not an EXPECT, as steps[0] and steps[3] are read below and would be out of
    // range in a shorter list.
    ASSERT_EQ(page.steps.size(), 4u);
    std::vector<S> states;
    for (const auto& step : page.steps) states.push_back(step.state);
    // Two rows share each scene name, so the scene printed on failure narrows the row down to a
    // pair; the list of states tells which one it is.
    EXPECT_EQ(states, c.states) << c.scene.toStdString();
    EXPECT_EQ(page.steps[0].title, QStringLiteral("PIN accepted"));
    EXPECT_EQ(page.steps[3].title, QStringLiteral("Connecting to your family’s host"));
  }
}

// These strings select the page that is shown, so a renamed kind has to change together with
// whatever reads it. Idle and Working share "loading".
TEST(PinEntryRules, ThePageKindOfEachState) {
  EXPECT_EQ(accountSetupPageKind(account_setup::Idle{}), QStringLiteral("loading"));
  // The working message is never shown: the spinner alone.
  EXPECT_EQ(accountSetupPageKind(account_setup::Working{"Signing out…"}), QStringLiteral("loading"));
  // The page data is empty as well, so the text of Working has no way to reach the screen through
  // it.
  EXPECT_TRUE(accountSetupPageData(account_setup::Working{"Signing out…"}).isEmpty());
  EXPECT_EQ(accountSetupPageKind(account_setup::PinSetupHost{PinSetupMode::NEW_ACCOUNT}), QStringLiteral("pinSetup"));
  EXPECT_EQ(accountSetupPageKind(entryOf(pin_entry::Ready{25})), QStringLiteral("pinEntry"));
  EXPECT_EQ(accountSetupPageKind(account_setup::NoRecovery{true}), QStringLiteral("noRecovery"));
  EXPECT_EQ(accountSetupPageKind(account_setup::PersonalResetConfirmation{}), QStringLiteral("personalReset"));
  EXPECT_EQ(accountSetupPageKind(account_setup::Error{"x"}), QStringLiteral("error"));
  // The message comes through character for character, tags included: the page data neither strips
  // nor escapes it.
  EXPECT_EQ(accountSetupPageData(account_setup::Error{"<b>x</b>"}).value("message").toString(), QStringLiteral("<b>x</b>"));
}

// ---- No recovery and starting over ----

TEST(ResetPages, NoRecoveryOffersTryAgainOnlyWithAnotherDevice) {
  // The flag is the one member given to NoRecovery here; it adds the retry, and without it the
  // description also says that no other device is signed in.
  EXPECT_TRUE(noRecoveryPage({true}).showsTryAgain);
  const auto alone = noRecoveryPage({false});
  EXPECT_FALSE(alone.showsTryAgain);
  EXPECT_EQ(alone.description, QStringLiteral("Your account has no PIN and no other device is signed in. You can start "
                                               "over without your personal chats."));
}

// One state object is changed step by step, so each block starts from what the one before it left.
// The preview is replaced as a whole, while `acknowledged` carries over until it is set again.
TEST(ResetPages, StaleNotAllowedAndTheOtherDeviceNote) {
  account_setup::PersonalResetConfirmation state;
  // All three flags are on, and the note is the one about signing in, not the one about the other
  // device that the third preview gives. A stale session therefore comes first.
  state.preview = {family::PersonalResetFamilyMode::HELD, true, true, true};
  auto stale = personalResetPage(state);
  EXPECT_TRUE(stale.sessionStale);
  EXPECT_FALSE(stale.errorMessage);
  EXPECT_EQ(stale.actionTitle, QStringLiteral("Sign in again"));
  // The test has ticked nothing at this point, and the button is still enabled: signing in again
  // needs no acknowledgement.
  EXPECT_FALSE(stale.continueDisabled);
  EXPECT_EQ(stale.note, text("To start over, you need to have signed in within the last 15 minutes. Sign in again, "
                             "then choose Start over."));

  state.preview = {family::PersonalResetFamilyMode::NONE, false, false, false};
  // Ticked on purpose, so that the disabled button below can only come from the refusal and not
  // from a missing tick.
  state.acknowledged = true;
  const auto refused = personalResetPage(state);
  EXPECT_EQ(refused.errorMessage, text("Starting over isn’t available for this account right now."));
  EXPECT_TRUE(refused.continueDisabled);  // ticked, but not allowed
  EXPECT_FALSE(refused.note);

  // Allowed and not stale: here the tick alone decides, and the same preview is checked without it
  // and with it.
  state.preview = {family::PersonalResetFamilyMode::RESET, true, false, true};
  state.acknowledged = false;
  auto fresh = personalResetPage(state);
  EXPECT_EQ(fresh.note, text("Still have your other device? Set a new PIN there and keep your chats."));
  EXPECT_TRUE(fresh.continueDisabled);
  EXPECT_EQ(fresh.actionTitle, QStringLiteral("Continue"));
  state.acknowledged = true;
  EXPECT_FALSE(personalResetPage(state).continueDisabled);

  // The headline does not change with the family; the statement does.
  std::set<QString> statements;
  // Only the family mode changes between the rounds, so a difference in the description comes from
  // it alone.
  for (auto mode : {family::PersonalResetFamilyMode::NONE, family::PersonalResetFamilyMode::HELD,
                    family::PersonalResetFamilyMode::RESET}) {
    state.preview.familyMode = mode;
    const auto page = personalResetPage(state);
    EXPECT_EQ(page.headline, QStringLiteral("Start over without your personal chats"));
    statements.insert(page.description);
  }
  // A set drops equal texts, so a size of 3 proves that the three statements differ from each
  // other without fixing their wording here.
  EXPECT_EQ(statements.size(), 3u);
}

// ---- PIN setup pages ----

TEST(PinSetupPages, EachStepsPage) {
  // A state with nothing set is the loading page, which is what a screen shows before the flow has
  // a step.
  PinSetupUiState state;
  EXPECT_TRUE(pinSetupPage(state).isLoading);

  state.step = PinSetupStep::INTRO;
  // Only CHANGE and AFTER_RESET have headlines of their own. A missing mode reads like a new
  // account, so the page has a headline even before the mode is known.
  for (const auto& [mode, headline] : std::vector<std::pair<std::optional<PinSetupMode>, QString>>{
           {PinSetupMode::CHANGE, "Change your PIN"},
           {PinSetupMode::AFTER_RESET, "Create a new PIN"},
           {PinSetupMode::NEW_ACCOUNT, "Create a PIN"},
           {PinSetupMode::FIRST_ON_TRUSTED, "Create a PIN"},
           {std::nullopt, "Create a PIN"}}) {
    state.mode = mode;
    EXPECT_EQ(pinSetupPage(state).headline, headline);
  }
  // The loop ended with no mode, so the tick is required in that case too.
  EXPECT_TRUE(pinSetupPage(state).continueDisabled);
  state.acknowledged = true;
  EXPECT_FALSE(pinSetupPage(state).continueDisabled);

  // The error for the digits is shown beside them through entryErrorText, and errorMessage on the
  // page stays empty, so one problem is not reported in two places.
  state.step = PinSetupStep::CREATE;
  state.entryError = PinEntryError::NOT_ALLOWED;
  auto create = pinSetupPage(state);
  EXPECT_EQ(create.headline, QStringLiteral("Choose a 6-digit PIN"));
  EXPECT_EQ(create.digitsLabel, QStringLiteral("PIN"));
  EXPECT_EQ(create.entryErrorText, text("Choose a PIN that isn’t a repeated digit or a straight run."));
  EXPECT_FALSE(create.errorMessage);
  state.entryError = PinEntryError::MISMATCH;
  EXPECT_EQ(pinSetupPage(state).entryErrorText, text("PINs didn’t match. Choose your PIN again."));
  // Cleared first, so that the next check sees the general message alone. At CREATE that message
  // takes the same place as an entry error.
  state.entryError.reset();
  state.errorMessage = "Can’t reach Vorla right now";
  EXPECT_EQ(pinSetupPage(state).entryErrorText, text("Can’t reach Vorla right now"));

  // Starts from a blank state, so the error and the tick of the steps above do not leak into the
  // next ones.
  state = {};
  state.step = PinSetupStep::CONFIRM;
  EXPECT_EQ(pinSetupPage(state).digitsLabel, QStringLiteral("Retype PIN"));

  using S = SetupStepState;
  // Each stage turns one line on: LOCKING gives active and waiting, SAVING gives done and active.
  state.step = PinSetupStep::SAVING;
  state.saveStage = family::PinSaveStage::LOCKING;
  auto saving = pinSetupPage(state);
  EXPECT_EQ(saving.headline, QStringLiteral("Saving your PIN"));
  EXPECT_EQ(saving.saveSteps, (std::vector<SetupStepLine>{{"Locking your keys with your PIN", S::ACTIVE},
                                                           {"Saving to your account", S::WAITING}}));
  state.saveStage = family::PinSaveStage::SAVING;
  EXPECT_EQ(pinSetupPage(state).saveSteps[1].state, S::ACTIVE);
  EXPECT_EQ(pinSetupPage(state).saveSteps[0].state, S::DONE);
  // saveStage is still SAVING here. The saved flag overrides it, so the second line turns from
  // active to done and the headline changes while the step itself remains SAVING.
  state.saved = true;
  saving = pinSetupPage(state);
  EXPECT_EQ(saving.headline, QStringLiteral("PIN saved"));
  EXPECT_EQ(saving.description, QStringLiteral("Only you know it. Keep it somewhere safe."));
  EXPECT_EQ(saving.saveSteps[1].state, S::DONE);

  // Drops `saved` and the save stage; the DONE page is then checked by mode alone.
  state = {};
  state.step = PinSetupStep::DONE;
  state.mode = PinSetupMode::AFTER_RESET;
  EXPECT_EQ(pinSetupPage(state).headline, QStringLiteral("Your new PIN is set"));
  state.mode = PinSetupMode::CHANGE;
  EXPECT_EQ(pinSetupPage(state).headline, QStringLiteral("Your PIN is changed"));
  EXPECT_EQ(pinSetupPage(state).iconName, text("ic_check_circle"));
}

// ---- The PIN setup screen's own state ----

class PinSetupEntryTest : public ::testing::Test {
 protected:
  // Pushes the fixture's own copy with a new step. Whatever the fake has changed in its state by
  // itself, such as an entry error, is overwritten, so call this at the start of a test and not in
  // the middle.
  void at(PinSetupStep step) {
    state.step = step;
    shared->state.set(state);
  }
  PinSetupUiState state;
  // Must stay above `entry`, which is built from it: members are initialised in the order they are
  // declared.
  std::shared_ptr<FakePinSetupSharedViewModel> shared = std::make_shared<FakePinSetupSharedViewModel>();
  PinSetupEntry entry{shared};
};

// The entry is not connected to the fake's state in these tests. The fake moves its own step, and
// the test then reports the move with stepChanged(), as the view model would.
TEST_F(PinSetupEntryTest, ARefusedFirstPinKeepsNothingAndAMismatchConfirmsBoth) {
  at(PinSetupStep::CREATE);
  entry.setCode("111111");
  // The digits go even though the PIN is refused, so the user starts again from an empty field. A
  // refused PIN must not be kept, or a later confirmation would compare against it.
  entry.submit("111111");
  EXPECT_EQ(entry.code(), "");
  EXPECT_FALSE(entry.hasFirstEntry());
  EXPECT_EQ(shared->state.value().entryError, PinEntryError::NOT_ALLOWED);

  entry.submit("135790");
  EXPECT_TRUE(entry.hasFirstEntry());
  // An ASSERT, because the rest of the test makes sense only if the fake accepted the PIN and
  // moved on.
  ASSERT_EQ(shared->state.value().step, PinSetupStep::CONFIRM);
  entry.stepChanged(PinSetupStep::CREATE, PinSetupStep::CONFIRM);
  EXPECT_TRUE(entry.hasFirstEntry());
  // Differs from the first PIN in the last digit only. The entry does not compare the two: it
  // hands over both, first PIN first, and the mismatch is the shared side's answer.
  entry.submit("135791");
  ASSERT_EQ(shared->confirmations.size(), 1u);
  EXPECT_EQ(shared->confirmations[0], (std::pair<std::string, std::string>{"135790", "135791"}));
  // Gone after a mismatch as well, so the user chooses a first PIN again and does not retype
  // against the old one.
  EXPECT_FALSE(entry.hasFirstEntry());
  EXPECT_EQ(shared->state.value().step, PinSetupStep::CREATE);
  EXPECT_EQ(shared->state.value().entryError, PinEntryError::MISMATCH);
}

// No stepChanged() is called here, so the entry can know about CONFIRM only by asking the shared
// state at the moment of submission.
TEST_F(PinSetupEntryTest, TheStepIsReadFromTheSharedStateAndAConfirmationWithoutAFirstPinStepsBack) {
  at(PinSetupStep::CONFIRM);
  entry.submit("246802");
  // With no first PIN there is nothing to compare, so no confirmation may be sent, not even one
  // with an empty first PIN.
  EXPECT_TRUE(shared->confirmations.empty());
  EXPECT_EQ(shared->backs, 1);
  // The step is recorded whatever the submission leads to, here a step back.
  EXPECT_EQ(entry.handedOverFrom(), PinSetupStep::CONFIRM);
}

TEST_F(PinSetupEntryTest, DigitsSurviveOnlyTheHandOverOfTheUsersOwnSubmission) {
  at(PinSetupStep::CREATE);
  entry.submit("135790");
  entry.setCode("12");  // typed while the step moves on
  entry.stepChanged(PinSetupStep::CREATE, PinSetupStep::CONFIRM);
  EXPECT_EQ(entry.code(), "12");
  // The hand-over has been used up by this one change. That is why the next change clears the
  // digits although it also leads to a step with digits.
  EXPECT_FALSE(entry.handedOverFrom());
  // Any other change clears them: back, a failed save, an outside move.
  entry.stepChanged(PinSetupStep::CONFIRM, PinSetupStep::CREATE);
  // No submission came before this change, so "12" goes. The first PIN goes as well, because the
  // new step is not CONFIRM.
  EXPECT_EQ(entry.code(), "");
  EXPECT_FALSE(entry.hasFirstEntry());
  entry.setCode("99");
  // SAVING takes no digits, so a change to it clears them in any case.
  entry.stepChanged(PinSetupStep::CREATE, PinSetupStep::SAVING);
  EXPECT_EQ(entry.code(), "");
}

// Going back is asked for only when a first PIN was lost. At CREATE nothing but the typed digits
// is dropped, and the user can go on from the same step.
TEST_F(PinSetupEntryTest, TheBackgroundDropsTheFirstPinAtConfirmAndOnlyClearsAtCreate) {
  at(PinSetupStep::CREATE);
  entry.setCode("13");
  entry.scenePhaseChanged(platform::ScenePhase::Inactive);
  // Inactive is a passing state and must not cost the user the digits typed so far.
  EXPECT_EQ(entry.code(), "13");
  entry.scenePhaseChanged(platform::ScenePhase::Background);
  EXPECT_EQ(entry.code(), "");
  EXPECT_EQ(shared->backs, 0);

  // The shared step is still CREATE, since the background asked for no step back, so this PIN is
  // accepted as the first one.
  entry.submit("135790");
  entry.stepChanged(PinSetupStep::CREATE, PinSetupStep::CONFIRM);
  entry.scenePhaseChanged(platform::ScenePhase::Background);
  EXPECT_FALSE(entry.hasFirstEntry());
  // Without the first PIN the CONFIRM step could not be completed, hence exactly one request to go
  // back.
  EXPECT_EQ(shared->backs, 1);
}

// ---- View models ----

TEST(PinSetupViewModelTest, TheSettingsHostForwardsOutcomesAndTheRemovalAccountSetupNeither) {
  // Both kinds of host get the same settings host object. The zero counts for account setup
  // therefore show that the kind decides, and not a missing pointer.
  for (const auto host : {PinSetupHostKind::settings, PinSetupHostKind::accountSetup}) {
    auto shared = std::make_shared<FakePinSetupSharedViewModel>();
    auto settings = std::make_shared<FakeSettingsPinHost>();
    {
      PinSetupViewModel viewModel(host, shared, settings);
      shared->outcomes.set(sharedviewmodel::PinSetupOutcome{"run-1", PinSetupMode::CHANGE,
                                                            flowcoordinator::PinSetupResult::COMPLETED});
      if (host == PinSetupHostKind::settings) {
        // Delivery takes place in a later turn of the main loop, so the outcome is waited for. For
        // account setup there is no event to wait for.
        EXPECT_TRUE(waitUntil([&] { return settings->outcomes.size() == 1; }));
      }
      // Gives a wrong or repeated delivery the time to arrive; without it the zero for account
      // setup could pass merely by being checked too early.
      nextMainTurns();
      viewModel.screenRemoved();
    }
    // The view model has been destroyed by now, so the counts also cover anything its destruction
    // might have sent.
    const bool forwards = host == PinSetupHostKind::settings;
    EXPECT_EQ(settings->outcomes.size(), forwards ? 1u : 0u);
    EXPECT_EQ(settings->screensRemoved, forwards ? 1 : 0);
  }
}

// Covers the way from the shared state through the view model to the entry, which the entry's own
// tests replace with direct calls.
TEST(PinSetupViewModelTest, AStepChangeDeliveredToTheViewModelClearsTheDigits) {
  auto shared = std::make_shared<FakePinSetupSharedViewModel>();
  PinSetupUiState create;
  create.step = PinSetupStep::CREATE;
  // Set before the view model is built, because the constructor copies the current state. The test
  // then begins at CREATE, and the move to INTRO is a real step change.
  shared->state.set(create);
  PinSetupViewModel viewModel(PinSetupHostKind::accountSetup, shared, nullptr);
  viewModel.editCode("12");
  shared->requestBack();  // outside the screen: back to INTRO
  // An ASSERT, since the digits are cleared as part of the same delivery and checking them before
  // it arrives would say nothing.
  ASSERT_TRUE(waitUntil([&] { return viewModel.step() == QStringLiteral("INTRO"); }));
  EXPECT_EQ(viewModel.code(), QString());
}

// The flow stands at PIN_SETUP when a test begins, so a page made for that step is the one in
// front and a page for another step is not.
class AccountSetupViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    login->start(LoginFlowOrigin::ONBOARDING, "setup");
    login->moveTo(LoginFlowStep::PIN_SETUP);
  }
  // Must stay above `shared`, whose initialiser takes it. Both exist before SetUp() moves the
  // flow.
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<FakeAccountSetupSharedViewModel> shared = std::make_shared<FakeAccountSetupSharedViewModel>(login);
};

// The flow is at PIN_SETUP, so neither page is in front. One has a kept state and starts with it;
// the other has none and starts as Idle, and does not borrow the state of the page in front.
TEST_F(AccountSetupViewModelTest, APageNotInFrontStartsWithItsKeptStateOrIdle) {
  shared->keep(LoginFlowStep::NO_RECOVERY, account_setup::NoRecovery{true});
  AccountSetupViewModel kept(LoginFlowStep::NO_RECOVERY, shared, login);
  EXPECT_EQ(kept.uiState(), AccountSetupUiState(account_setup::NoRecovery{true}));
  AccountSetupViewModel never(LoginFlowStep::PIN_ENTRY, shared, login);
  EXPECT_EQ(never.uiState(), AccountSetupUiState(account_setup::Idle{}));
}

// Two pages follow one shared state, which describes only the step in front. A page that took
// every value would turn into its successor while it is still leaving the screen.
TEST_F(AccountSetupViewModelTest, ThePageBeingLeftKeepsItsStateAndNothingArrivesAfterRelease) {
  const AccountSetupUiState host = account_setup::PinSetupHost{PinSetupMode::NEW_ACCOUNT};
  shared->state.set(host);
  AccountSetupViewModel setupPage(LoginFlowStep::PIN_SETUP, shared, login);
  // Made while the flow is still at PIN_SETUP, so it has to pick up its state later, once its own
  // step comes to the front.
  auto entryPage = std::make_unique<AccountSetupViewModel>(LoginFlowStep::PIN_ENTRY, shared, login);
  EXPECT_EQ(setupPage.uiState(), host);

  // The flow moves on; the shared view model keeps the state of the step it left.
  shared->keep(LoginFlowStep::PIN_SETUP, host);
  // The old state is kept first, then the flow moves and the new state is set last. In another
  // order the page being left could find no kept state to hold on to.
  login->moveTo(LoginFlowStep::PIN_ENTRY);
  const AccountSetupUiState entry = entryOf(pin_entry::Ready{25});
  shared->state.set(entry);
  // Waiting for the new page shows that the value has gone out. Only then does the unchanged state
  // of the old page below mean anything.
  ASSERT_TRUE(waitUntil([&] { return entryPage->uiState() == entry; }));
  EXPECT_EQ(setupPage.uiState(), host);
  EXPECT_EQ(entryPage->uiState(), entry);
  EXPECT_EQ(setupPage.page(), QStringLiteral("pinSetup"));
  EXPECT_EQ(entryPage->page(), QStringLiteral("pinEntry"));

}

TEST_F(AccountSetupViewModelTest, AReleasedPageAsksNothingMore) {
  auto page = std::make_unique<AccountSetupViewModel>(LoginFlowStep::PIN_SETUP, shared, login);
  shared->state.set(AccountSetupUiState(account_setup::Working{"Checking your account…"}));
  // Waits until the page has really taken a delivery and read its step. Without this proof that it
  // was following, the absence of reads after its release would prove nothing.
  ASSERT_TRUE(waitUntil([&] { return page->page() == QStringLiteral("loading") && shared->stepReads >= 2; }));
  page.reset();
  // Taken after the release, so that reads made up to and including the destruction do not count
  // against it.
  const int reads = shared->stepReads;
  // Both sources the page depends on change now, the shared state and the flow's step, so a
  // subscription left on either one would show.
  shared->state.set(AccountSetupUiState(account_setup::Error{"gone"}));
  login->moveTo(LoginFlowStep::ACCOUNT_SETUP_ERROR);
  // Several rounds of the main loop, because a delivery already queued may need more than one turn
  // to arrive.
  for (int turn = 0; turn < 5; ++turn) nextMainTurns();
  EXPECT_EQ(shared->stepReads, reads);
}

// The fake records each call, so the counts catch an action that is forwarded twice or triggers
// another one, and the recorded arguments show that they pass through unchanged.
TEST_F(AccountSetupViewModelTest, EachActionIsOneCallOnTheSharedViewModel) {
  AccountSetupViewModel page(LoginFlowStep::PIN_ENTRY, shared, login);
  page.submitPin("135790");
  page.refreshPinEntry();
  page.startOver();
  page.begin();
  page.setResetAcknowledged(true);
  page.continueReset();
  EXPECT_EQ(shared->submittedPins, std::vector<std::string>{"135790"});
  EXPECT_EQ(shared->refreshes, 1);
  EXPECT_EQ(shared->startOvers, 1);
  EXPECT_EQ(shared->begins, 1);
  EXPECT_EQ(shared->acknowledgements, std::vector<bool>{true});
  EXPECT_EQ(shared->continueResets, 1);
}

// PinEntryCode is an object of its own, apart from PinSetupEntry, but follows the same two rules:
// digits are cleared before the PIN is handed on, and the background clears them while Inactive
// does not.
TEST(PinEntryCodeTest, ACompletePinIsClearedBeforeItIsSubmittedAndTheBackgroundClears) {
  PinEntryCode code;
  QString submitted;
  // Starts with a value that is not empty. If the signal never came, an empty start would match
  // the expected QString() and the check would pass for nothing.
  QString codeWhenSubmitted = QStringLiteral("unset");
  QObject::connect(&code, &PinEntryCode::submitted, [&](const QString& pin) {
    submitted = pin;
    // Read inside the handler, which runs directly during the signal. Looking at the code only
    // after complete() returns could not tell clearing before the submission from clearing after
    // it.
    codeWhenSubmitted = code.code();
  });
  code.edit("135790");
  code.complete("135790");
  EXPECT_EQ(submitted, QStringLiteral("135790"));
  EXPECT_EQ(codeWhenSubmitted, QString());
  // The same object takes new digits after a submission, so a second attempt needs no new one.
  code.edit("12");
  code.scenePhaseChanged(static_cast<int>(platform::ScenePhase::Inactive));
  EXPECT_EQ(code.code(), QStringLiteral("12"));
  code.scenePhaseChanged(static_cast<int>(platform::ScenePhase::Background));
  EXPECT_EQ(code.code(), QString());
}

}  // namespace
}  // namespace vorla::app::account_setup_rules_test
