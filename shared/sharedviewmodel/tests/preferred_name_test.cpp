// The preferred name on the sign-up step of the login flow and on the settings page.
#include "shared/sharedviewmodel/auth/preferred_name_shared_view_model.hpp"

#include <gtest/gtest.h>

#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::preferred_name_test {
namespace {

using flowcoordinator::LoginFlowCoordinator;
using flowcoordinator::LoginFlowOrigin;
using flowcoordinator::LoginFlowStep;
using flowcoordinator::SettingsFlowCoordinator;
using flowcoordinator::SettingsFlowStep;
using testing_support::FakeAuthRepo;
using testing_support::FakeProfileRepo;
using testing_support::Gate;
using testing_support::MainThread;

// The tests compare the message in full, so any change of wording, even to the dash in "1–80", has
// to be made here too.
const std::string kRule = "Use 1–80 characters, including at least one letter or symbol, without control characters.";

// GoogleTest builds a new fixture for each test, so the flows, saves and sign-in of one test don't
// reach the next. Rows looped over inside a single test do share them.
class PreferredNameTest : public ::testing::Test {
 protected:
  MainThread main;
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<FakeProfileRepo> profile = std::make_shared<FakeProfileRepo>();
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<SettingsFlowCoordinator> settings = std::make_shared<SettingsFlowCoordinator>();
  std::unique_ptr<PreferredNameSharedViewModel> vm;

  void SetUp() override {
    // The account is signed in before the view model is built, so the view model finds a user from
    // its first moment.
    auth->signIn("account-1", "ann@example.test");
    vm = std::make_unique<PreferredNameSharedViewModel>(
        PreferredNameSharedViewModel::Collaborators{.authRepo = auth,
                                                    .profileRepo = profile,
                                                    .login = login,
                                                    .settings = settings,
                                                    .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
                                                    .scope = scope,
                                                    .followers = main.immediate});
  }
  void TearDown() override {
    // The view model goes before the scope it was given is cancelled and joined. Its destruction
    // waits for a running save, which still needs that scope.
    vm.reset();
    scope.job()->cancelAndJoin();
  }

  // A new sign-up run on its preferred-name step.
  void atSignupStep() {
    // Starting again replaces a run that has already moved on, so a test can call this repeatedly.
    // A failed ASSERT in here returns from this helper alone, and the calling test runs on.
    login->start(LoginFlowOrigin::ONBOARDING, "run");
    login->onOtpSent("ann@example.test");
    login->onOtpVerified(true);
    ASSERT_EQ(login->currentState().currentStep, LoginFlowStep::PREFERRED_NAME);
  }
  // Reads the stream afresh on each call, so it must not be used once vm has been reset.
  PreferredNameUiState state() const { return vm->uiState().value(); }
};

TEST_F(PreferredNameTest, TheRuleRefusesOrSavesTheTrimmedName) {
  struct Case {
    std::string typed;
    std::optional<std::string> saved;  // none: refused with the rule's message
  };
  // Exactly at the upper limit: these 80 letters are saved, and the row that adds one more, making
  // 81, is refused.
  const std::string letters80(80, 'a');
  // Digits alone and punctuation alone are refused, while an emoji counts as a symbol and passes.
  // U+202E, which reverses the text direction, is refused like the tab although it is invisible.
  // Trimming comes before saving, so "  Ann  " is stored as "Ann".
  for (const auto& c : std::vector<Case>{
           {"12345", std::nullopt},
           {"!!!", std::nullopt},
           {letters80 + "a", std::nullopt},
           {"a\tb", std::nullopt},
           {"a\u202Eb", std::nullopt},
           {"A", "A"},
           {"😀", "😀"},
           {letters80, letters80},
           {"  Ann  ", "Ann"},
       }) {
    SCOPED_TRACE(c.typed);
    atSignupStep();
    vm->prepare(true);
    vm->setName(c.typed);
    // The fake repository keeps the saves of earlier rows, so a refusal is checked against this
    // count and not against zero.
    auto savesBefore = profile->saves().size();
    vm->save();
    // A refusal is read straight after save() without draining the main thread, so the rule has to
    // answer synchronously.
    if (!c.saved) {
      EXPECT_EQ(state().errorMessage, kRule);
      EXPECT_FALSE(state().isSaving);
      EXPECT_EQ(profile->saves().size(), savesBefore);
      continue;
    }
    // The step completes, then the screen's state is dropped.
    ASSERT_TRUE(main.drainUntil([&] {
      // Both conditions are awaited, because the step moves before the state is dropped. Waiting
      // for the step alone could start the next row with the old state still in place.
      return login->currentState().currentStep == LoginFlowStep::ACCOUNT_SETUP && state() == PreferredNameUiState{};
    })) << platform::toText(login->currentState().currentStep) << " " << state().name << " " << state().isSaving
        << " " << profile->saves().size() << " " << profile->savesReturned.load();
    EXPECT_EQ(profile->saves().back(), c.saved);
  }
}

TEST_F(PreferredNameTest, ABlankNameSkipsOnSignupAndClearsInSettings) {
  atSignupStep();
  vm->prepare(true);
  vm->setName("   ");
  vm->save();
  EXPECT_EQ(login->currentState().currentStep, LoginFlowStep::ACCOUNT_SETUP);
  EXPECT_TRUE(profile->saves().empty());

  // The profile carries the signed-in account's id. With another id, prepare() would give an empty
  // name.
  profile->stored.set(account::Profile{"account-1", "Ann"});
  settings->onEditPreferredNameSelected();
  vm->prepare(false);
  EXPECT_EQ(state().name, "Ann");
  vm->skip();  // nothing in Settings
  EXPECT_EQ(settings->currentState().currentStep, SettingsFlowStep::EDIT_PREFERRED_NAME);
  vm->setName(" ");
  vm->save();
  ASSERT_TRUE(main.drainUntil([&] { return settings->currentState().currentStep == SettingsFlowStep::SETTINGS_MAIN; }));
  // The whole list is compared: the sign-up skip added nothing, and clearing in Settings saved one
  // entry without a name.
  EXPECT_EQ(profile->saves(), (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(PreferredNameTest, AFailedSaveShowsItsOwnSentenceNotTheRepositorys) {
  profile->saveFailure = "Sign in before saving a name.";
  atSignupStep();
  vm->prepare(true);
  vm->setName("Ann");
  vm->save();
  // The error is part of the condition, so the wait ends on the failure's result and not merely on
  // a state that isn't saving.
  ASSERT_TRUE(main.drainUntil([&] { return !state().isSaving && state().errorMessage; }));
  EXPECT_EQ(state().errorMessage, "Couldn’t save your preferred name. Please try again.");
  EXPECT_EQ(state().name, "Ann");
  EXPECT_EQ(login->currentState().currentStep, LoginFlowStep::PREFERRED_NAME);
}

TEST_F(PreferredNameTest, SigningOutDuringASaveDropsTheScreenAndItsLateResult) {
  // The gate holds the save inside the repository, which lets the sign-out arrive while it is
  // still running.
  profile->saveGate = std::make_shared<Gate>();
  atSignupStep();
  vm->prepare(true);
  vm->setName("Ann");
  vm->save();
  ASSERT_TRUE(profile->saveGate->awaitWaiter());
  vm->setName("Bob");  // ignored while saving
  EXPECT_EQ(state().name, "Ann");

  auth->authState.set(account::auth_state::Unauthenticated{});
  // No draining is needed, as the view model follows the sign-in state on main.immediate.
  EXPECT_EQ(state(), PreferredNameUiState{});
  // The stream is kept separately because state() reads through vm, which is gone when the final
  // value is checked.
  auto stream = vm->uiState();
  profile->saveGate->open();
  vm.reset();  // waits for the save's task
  // Shows that the save really did return, so the empty state below means its result was dropped,
  // not that it was still to come.
  EXPECT_EQ(profile->savesReturned.load(), 1);
  EXPECT_EQ(stream.value(), PreferredNameUiState{});
  EXPECT_EQ(login->currentState().currentStep, LoginFlowStep::PREFERRED_NAME);
}

TEST_F(PreferredNameTest, TheSamePresentationKeepsTheTypedNameAndANewVisitReloads) {
  profile->stored.set(account::Profile{"account-1", "Ann"});
  atSignupStep();
  vm->prepare(true);
  vm->setName("Annie");
  vm->prepare(true);
  EXPECT_EQ(state().name, "Annie");

  // A profile of another account gives an empty name on the next presentation.
  profile->stored.set(account::Profile{"account-2", "Bob"});
  atSignupStep();  // a new run: the watcher drops the old presentation
  EXPECT_EQ(state(), PreferredNameUiState{});
  vm->prepare(true);
  // The stored profile now belongs to account-2 while account-1 is signed in, so "Bob" must not
  // appear.
  EXPECT_EQ(state().name, "");
  EXPECT_TRUE(state().isSignup);
  EXPECT_EQ(PreferredNameUiState{"Ann"}.toText(), "PreferredNameUiState(REDACTED)");
}

TEST_F(PreferredNameTest, BackLeavesWithoutSaving) {
  settings->onEditPreferredNameSelected();
  vm->prepare(false);
  vm->setName("Ann");
  vm->back();
  EXPECT_EQ(settings->currentState().currentStep, SettingsFlowStep::SETTINGS_MAIN);
  EXPECT_TRUE(profile->saves().empty());
  EXPECT_EQ(state(), PreferredNameUiState{});
}

}  // namespace
}  // namespace vorla::sharedviewmodel::preferred_name_test
