// The main settings view model over scripted repositories and the real settings flow: the
// account rule, the preferred name's owner, the notification row, the support mail, the text
// form, the navigation and the failures of its launched writes.
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/tests/recording_error_reporting.hpp"
#include "shared/model/presentation/app_facts.hpp"
#include "shared/model/presentation/support_email.hpp"
#include "shared/sharedviewmodel/settings/settings_main_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/account_setup_fakes.hpp"
#include "shared/sharedviewmodel/tests/settings_view_model_fakes.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::settings_main_test {
namespace {

using flowcoordinator::SettingsFlowCoordinator;
using flowcoordinator::SettingsFlowStep;
using model::NotificationSetting;
using testing_support::eventually;
using Content = SettingsMainSharedViewModel::Content;
using SupportTopic = SettingsMainSharedViewModel::SupportTopic;
namespace sa = settings_account;

// Drives the real view model and settings flow with fakes in place of the stored data. A test sets
// the fakes, calls make() and reads the derived Content; what it sets before make() feeds the
// first derivation, and what it sets later shows that the page follows. Derivation does not happen
// on the test's thread, so checks of derived values wait through eventually() or showsAccount().
class SettingsMainThreads : public ::testing::Test {
 protected:
  std::shared_ptr<lumar::testing::RecordingErrorReporting> errors =
      std::make_shared<lumar::testing::RecordingErrorReporting>();
  std::shared_ptr<testing_support::FakeSettingsRepo> settingsRepo = std::make_shared<testing_support::FakeSettingsRepo>();
  std::shared_ptr<testing_support::FakeAuthRepo> auth = std::make_shared<testing_support::FakeAuthRepo>();
  std::shared_ptr<SettingsFlowCoordinator> flow = std::make_shared<SettingsFlowCoordinator>();
  std::shared_ptr<testing_support::FakeDeletionRepo> deletion = std::make_shared<testing_support::FakeDeletionRepo>();
  std::shared_ptr<testing_support::FakeProfileRepo> profile = std::make_shared<testing_support::FakeProfileRepo>();
  std::shared_ptr<testing_support::FakePushRegistration> push =
      std::make_shared<testing_support::FakePushRegistration>();
  platform::Scope scope = platform::Scope::create();
  // Handed to the view model as a plain pointer, so it has to outlive it; TearDown() resets the
  // view model long before this member goes.
  model::ToastManager toasts;
  std::unique_ptr<SettingsMainSharedViewModel> vm;

  void TearDown() override {
    // The view model goes first, while its scope still works; the join then leaves no task running
    // on the fakes.
    vm.reset();
    scope.job()->cancelAndJoin();
  }
  // A false flag passes null for that collaborator. The fake itself stays, so a test can fill it
  // and show that its contents have no effect.
  void make(bool withDeletion = true, bool withProfile = true, bool withPush = true) {
    vm = std::make_unique<SettingsMainSharedViewModel>(
        SettingsMainSharedViewModel::Collaborators{.errorReporting = errors,
                                                   .settingsRepo = settingsRepo,
                                                   .authRepo = auth,
                                                   .settingsCoordinator = flow,
                                                   .analyticsService = std::make_shared<lumar::NoOpAnalyticsService>(),
                                                   .scope = scope,
                                                   .accountDeletion = withDeletion ? deletion : nullptr,
                                                   .profileRepo = withProfile ? profile : nullptr,
                                                   .pushRegistration = withPush ? push : nullptr,
                                                   .toasts = &toasts});
  }
  // std::get throws if the state holds another alternative, so a test that reaches the page
  // without Content fails here.
  Content content() const { return std::get<Content>(vm->uiState().value()); }
  // Compares the whole account state, the name included: SignedIn without a name does not match
  // SignedIn with one.
  bool showsAccount(const SettingsAccountState& expected) {
    return eventually([&] { return content().accountState == expected; });
  }
};

TEST(SettingsMainAccountRule, PendingDeletionComesFirstThenTheSignInState) {
  using Inputs = SettingsMainSharedViewModel::SettingsInputs;
  const account::AuthState signedIn = account::auth_state::Authenticated{{"u-1", "ada@example.com"}};
  struct Case {
    account::AuthState auth;
    bool pending;
    std::optional<std::string> name;
    SettingsAccountState expected;
  };
  // The first two rows give the same result for a signed-in and a still starting account, since a
  // pending deletion is looked at before the sign-in state. An absent name stays absent in
  // SignedIn and does not become an empty text.
  const std::vector<Case> cases = {
      {signedIn, true, "Ada", sa::PendingDeletion{}},
      {account::auth_state::Initializing{}, true, std::nullopt, sa::PendingDeletion{}},
      {account::auth_state::Initializing{}, false, std::nullopt, sa::Loading{}},
      {account::auth_state::Unauthenticated{}, false, std::nullopt, sa::SignedOut{}},
      {signedIn, false, "Ada", sa::SignedIn{"ada@example.com", "Ada"}},
      {signedIn, false, std::nullopt, sa::SignedIn{"ada@example.com", std::nullopt}},
      {account::auth_state::Error{"Sign-in is unavailable."}, false, std::nullopt, sa::Error{"Sign-in is unavailable."}},
  };
  for (const auto& c : cases) {
    // A pure function of its inputs, so the rule is checked here without a view model, a scope or
    // waiting.
    Inputs inputs{model::VorlaSettings{}, c.auth, c.name, c.pending};
    EXPECT_EQ(SettingsMainSharedViewModel::accountStateFor(inputs), c.expected) << platform::toText(c.expected);
  }
}

TEST(SettingsMainAccountRule, TextFormsHideTheAccount) {
  EXPECT_EQ(platform::toText(SettingsAccountState(sa::Loading{})), "Loading");
  EXPECT_EQ(platform::toText(SettingsAccountState(sa::SignedOut{})), "SignedOut");
  EXPECT_EQ(platform::toText(SettingsAccountState(sa::PendingDeletion{})), "PendingDeletion");
  // An error's message does appear, unlike the address and name of a signed-in account.
  EXPECT_EQ(platform::toText(SettingsAccountState(sa::Error{"down"})), "Error(message=down)");
  const Content content{"1.0 (7)", sa::SignedIn{"ada@example.com", "Ada Lovelace"}, true, NotificationSetting::ON};
  const auto text = platform::toText(content);
  // rfind with position 0 can match only at the very start, so this is a test for the prefix.
  EXPECT_EQ(text.rfind("Content(versionString=1.0 (7)", 0), 0u) << text;
  EXPECT_NE(text.find("SignedIn(REDACTED)"), std::string::npos) << text;
  EXPECT_EQ(text.find("ada@example.com"), std::string::npos) << text;
  EXPECT_EQ(text.find("Ada Lovelace"), std::string::npos) << text;
}

TEST_F(SettingsMainThreads, StartsLoadingWithTheVersionThenFollowsItsInputs) {
  // Set before make(), so that the first derivation sees an account that is still starting.
  auth->authState.set(account::auth_state::Initializing{});
  make();
  // Read without waiting: the version must be there from the first value, before any input has
  // been derived.
  EXPECT_EQ(content().versionString, model::getAppVersionAndBuild());
  ASSERT_TRUE(showsAccount(sa::Loading{}));
  auth->signIn("u-1", "ada@example.com");
  ASSERT_TRUE(showsAccount(sa::SignedIn{"ada@example.com", std::nullopt}));
  deletion->pending.set(true);
  ASSERT_TRUE(showsAccount(sa::PendingDeletion{}));
  // Has to be cleared first: while it is set, PendingDeletion would hide the error that follows.
  deletion->pending.set(false);
  auth->authState.set(account::auth_state::Error{"Sign-in is unavailable."});
  ASSERT_TRUE(showsAccount(sa::Error{"Sign-in is unavailable."}));
  settingsRepo->snapshot.update([](model::VorlaSettings s) {
    s.showInferenceStats = true;
    return s;
  });
  EXPECT_TRUE(eventually([&] { return content().showInferenceStats; }));
}

TEST_F(SettingsMainThreads, TheNameShowsOnlyForItsOwnAccount) {
  auth->signIn("u-1", "ada@example.com");
  // A profile left over from another account: u-0 is stored while u-1 is signed in, so the name
  // must be held back.
  profile->stored.set(account::Profile{"u-0", "Old Name"});
  make();
  ASSERT_TRUE(showsAccount(sa::SignedIn{"ada@example.com", std::nullopt}));
  // Now the ids agree, and the same stream supplies the name without the view model being made
  // again.
  profile->stored.set(account::Profile{"u-1", "Ada"});
  EXPECT_TRUE(showsAccount(sa::SignedIn{"ada@example.com", "Ada"}));
}

TEST_F(SettingsMainThreads, WithoutTheOptionalRepositoriesThereIsNoNameNoDeletionNoNotifications) {
  auth->signIn("u-1", "ada@example.com");
  profile->stored.set(account::Profile{"u-1", "Ada"});
  // The name and the pending deletion are both set in the fakes. If either were read, the account
  // would show as PendingDeletion or carry the name Ada.
  deletion->pending.set(true);
  make(false, false, false);
  ASSERT_TRUE(showsAccount(sa::SignedIn{"ada@example.com", std::nullopt}));
  // Without a push registration both calls must do nothing, and the notification row stays absent.
  vm->refreshNotifications();
  vm->onNotificationsTapped();
  EXPECT_EQ(content().notifications, std::nullopt);
}

TEST_F(SettingsMainThreads, ADeviceThatCannotReceiveNeverReadsThePermission) {
  push->receives = false;
  // An answer is there to be read, so an empty row can only mean that it was not asked for.
  push->setting = NotificationSetting::ON;
  make();
  vm->refreshNotifications();
  vm->onNotificationsTapped();
  // A sync point: the derivation has run once the settings are shown.
  settingsRepo->snapshot.update([](model::VorlaSettings s) {
    s.showInferenceStats = true;
    return s;
  });
  ASSERT_TRUE(eventually([&] { return content().showInferenceStats; }));
  EXPECT_EQ(content().notifications, std::nullopt);
  // Not a single call is recorded, even after a refresh and a tap: whether the device can receive
  // is decided before the permission is looked at.
  EXPECT_TRUE(push->calls.calls().empty());
}

TEST_F(SettingsMainThreads, ATapAtNotSetAsksOnceThenShowsTheAnswer) {
  for (const auto answer : {NotificationSetting::ON, NotificationSetting::OFF}) {
    SCOPED_TRACE(platform::toText(answer));
    // A fresh fake for each answer: the permission is undecided again and the list of calls starts
    // empty. make() below passes this one on.
    push = std::make_shared<testing_support::FakePushRegistration>();
    push->answer = answer;
    make();
    ASSERT_TRUE(eventually([&] { return content().notifications == NotificationSetting::NOT_SET; }));
    vm->onNotificationsTapped();
    ASSERT_TRUE(eventually([&] { return content().notifications == answer; }));
    // Traced: one read fills the row at the start, the tap reads again and finds NOT_SET, asks
    // once, then reads what the user decided. The row shows that last read, not the result of
    // asking.
    EXPECT_EQ(push->calls.calls(), (std::vector<std::string>{"notificationSetting", "notificationSetting",
                                                           "requestPermissionAndRegister", "notificationSetting"}));
    // Ends this pass's tasks before the next pass replaces the fake and makes another view model.
    vm.reset();
  }
}

TEST_F(SettingsMainThreads, ATapOnADecidedPermissionOpensTheSystemSettingsAndKeepsTheRow) {
  push->setting = NotificationSetting::ON;
  make();
  ASSERT_TRUE(eventually([&] { return content().notifications == NotificationSetting::ON; }));
  push->setting = NotificationSetting::OFF;  // changed in the system's settings, not read yet
  vm->onNotificationsTapped();
  // Both ON and OFF are decided values, so the tap leads to the system's settings whichever of
  // them it goes by. Asking again is only for NOT_SET.
  ASSERT_TRUE(eventually([&] { return push->calls.count("openNotificationSettings") == 1; }));
  EXPECT_EQ(push->calls.count("requestPermissionAndRegister"), 0);
  EXPECT_EQ(content().notifications, NotificationSetting::ON);
  // A refresh picks the change up.
  vm->refreshNotifications();
  EXPECT_TRUE(eventually([&] { return content().notifications == NotificationSetting::OFF; }));
}

TEST_F(SettingsMainThreads, TheSupportMailNamesTheAccountOnlyWhileSignedIn) {
  make();
  const auto environment = model::supportEnvironment();
  // App, System and Device; the signed-in mail adds the Support ID as the fourth and last entry.
  ASSERT_EQ(environment.size(), 3u);
  auto expected = environment;
  EXPECT_EQ(vm->supportEmailUri(SupportTopic::GENERAL), model::supportEmailUri("Vorla support", expected));
  auth->signIn("u-42", "ada@example.com");
  expected.emplace_back("Support ID", "u-42");
  // No wait after signIn(): the mail has to name the account as soon as the sign-in state holds
  // it.
  const auto uri = vm->supportEmailUri(SupportTopic::USAGE);
  EXPECT_EQ(uri, model::supportEmailUri("Vorla usage", expected));
  EXPECT_EQ(uri.rfind("mailto:" + vm->supportEmailAddress() + "?subject=Vorla%20usage&body=", 0), 0u) << uri;
  // App, System, Device and Support ID, in this order.
  std::size_t at = 0;
  // These are the percent-encoded labels: %3A is the colon and %20 the space. Each search starts
  // where the last label was found, so a label out of order is not found and fails the test.
  for (const char* label : {"App%3A%20", "System%3A%20", "Device%3A%20", "Support%20ID%3A%20u-42"}) {
    const auto found = uri.find(label, at);
    ASSERT_NE(found, std::string::npos) << label << " in " << uri;
    at = found;
  }
  // Looks for the address in its encoded form, with %40 for the at sign, as a body in this URI
  // would carry it.
  EXPECT_EQ(uri.find("ada%40example.com"), std::string::npos);
}

TEST_F(SettingsMainThreads, AnEqualDerivationLeavesThePublishedValue) {
  auth->signIn("u-1", "ada@example.com");
  // Without push there is no notification row that could fill in later and add a value of its own
  // to the count below.
  make(true, true, false);
  ASSERT_TRUE(showsAccount(sa::SignedIn{"ada@example.com", std::nullopt}));
  // Guards `seen`, which the watcher fills from the scope while the test reads it.
  std::mutex mutex;
  std::vector<Content> seen;
  auto watcher = scope.launch([&] {
    vm->uiState().asFlow().collect([&](const SettingsMainSharedViewModel::UiState& state) {
      std::lock_guard lock(mutex);
      seen.push_back(std::get<Content>(state));
    });
  });
  // The first value must be recorded before anything changes, or the watcher could start late and
  // miss it.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return seen.size() == 1;
  }));
  // Another account's profile changes nothing shown; then a real change.
  profile->stored.set(account::Profile{"u-0", "Other"});
  // Both profiles belong to u-0 while u-1 is signed in, so each derivation ends in the same
  // Content and must not be published again.
  profile->stored.set(account::Profile{"u-0", "Other again"});
  settingsRepo->snapshot.update([](model::VorlaSettings s) {
    s.showInferenceStats = true;
    return s;
  });
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return seen.back().showInferenceStats;
  }));
  // The watcher would go on collecting, and it refers to locals of this test, so it must be
  // finished before they go out of scope.
  watcher->cancelAndJoin();
  std::lock_guard lock(mutex);
  // Exactly two: the value at the start and the one with the statistics on. A third would mean
  // that an equal Content had been published.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].showInferenceStats);
  EXPECT_TRUE(seen[1].showInferenceStats);
}

TEST_F(SettingsMainThreads, AFailedWriteIsLoggedAndTheDerivationGoesOn) {
  make();
  settingsRepo->failWrites = true;
  ::testing::internal::CaptureStderr();
  vm->setShowInferenceStats(true);
  // The fake records the call even when the write fails, which gives the test something to wait
  // for.
  ASSERT_TRUE(eventually([&] { return settingsRepo->calls.count("setShowInferenceStats true") == 1; }));
  // The derivation still follows the settings after the failure.
  settingsRepo->failWrites = false;
  vm->resetOnboarding();
  ASSERT_TRUE(eventually([&] { return settingsRepo->calls.count("setHasCompletedOnboarding false") == 1; }));
  vm->setShowInferenceStats(true);
  ASSERT_TRUE(eventually([&] { return content().showInferenceStats; }));
  vm.reset();  // joins the tasks: the failed one has logged
  const auto log = ::testing::internal::GetCapturedStderr();
  // The log names what failed and the exception's type; the check after it makes sure that the
  // exception's own text is left out.
  EXPECT_NE(log.find("[Settings] inference statistics write failed: runtime_error"), std::string::npos) << log;
  EXPECT_EQ(log.find("settings store unwritable"), std::string::npos) << log;
}

TEST_F(SettingsMainThreads, NavigationGoesThroughTheSettingsFlow) {
  make();
  vm->cloudSync();
  // Read at once: the flow moves during the call, with no task in between.
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::CLOUD_SYNC);
  // The revision tells a repeated request from a new one, which the step alone cannot: it would be
  // CLOUD_SYNC either way.
  const auto revision = flow->currentState().navigation;
  vm->cloudSync();  // already there
  EXPECT_EQ(flow->currentState().navigation, revision);
  vm->legal();
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::LEGAL);
  vm->editPreferredName();
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::EDIT_PREFERRED_NAME);
  vm->signOut();
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::SIGN_OUT);
  // From here until the sign-out fails, the flow turns down the move to account deletion, and the
  // step stays SIGN_OUT.
  flow->onSignOutStarted();
  vm->deleteAccount();  // not while signing out
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::SIGN_OUT);
  // The failure lifts the block, so the same deleteAccount() call now goes through.
  flow->onSignOutFailed();
  vm->deleteAccount();
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::DELETE_ACCOUNT);
  vm->editEmail();
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::EDIT_EMAIL);
}

TEST_F(SettingsMainThreads, TheDiagnosticsReportToastAndThrow) {
  make();
  ::testing::internal::CaptureStderr();
  vm->testNonFatalCrash();
  // The exception is handed to error reporting and not thrown: testNonFatalCrash() returns, and
  // the toast tells the user.
  ASSERT_EQ(errors->captured().size(), 1u);
  EXPECT_EQ(platform::messageOf(errors->captured()[0]), "TEST: Non-fatal exception from Settings");
  EXPECT_EQ(toasts.toastState().value()->content().message, "Non-fatal crash recorded");
  EXPECT_EQ(toasts.toastState().value()->content().icon, "check_circle");
  // A try block and not EXPECT_THROW, because the text is checked too. If the call returned,
  // ADD_FAILURE would report it.
  try {
    vm->testFatalCrash();
    ADD_FAILURE() << "returned";
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "TEST: Fatal crash from Settings - this is intentional!");
  }
  const auto log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[ERROR] [Settings] Testing non-fatal crash recording - TEST: Non-fatal exception from Settings"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[INFO] [Settings] Non-fatal test exception recorded"), std::string::npos) << log;
  // This line has to be written before the throw, since nothing in the function runs after it.
  EXPECT_NE(log.find("[INFO] [Settings] About to trigger a fatal crash for testing"), std::string::npos) << log;
}

}  // namespace
}  // namespace vorla::sharedviewmodel::settings_main_test
