// The first run of a new account on the local backend and its stand-ins: the real account
// setup, PIN and access repositories, the real login and PIN setup flows. The account sets its
// PIN and becomes ready; the same device, started again, finds it ready without a PIN setup.
#include <gtest/gtest.h>

#include "shared/account/access/account_access_repo.hpp"
#include "shared/family/pin/pin_account_repo.hpp"
#include "shared/family/pin/pin_recovery_repo.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/account_setup_fakes.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"
#include "testing/family/host_client.hpp"
#include "testing/family/host_fixture.hpp"

namespace vorla::sharedviewmodel::account_setup_first_run_test {
namespace {

using namespace std::chrono_literals;
using flowcoordinator::AccountFlowResult;
using flowcoordinator::LoginFlowOrigin;
using flowcoordinator::LoginFlowStep;
using flowcoordinator::PinSetupMode;
using flowcoordinator::PinSetupStep;
using testing_support::eventually;

// A fresh address per run, so that a repeated run meets a new account too.
std::string freshEmail() {
  static std::atomic<int> runs{0};
  return "first-run-" + std::to_string(++runs) + "@example.test";
}

// The real PIN repository, its registration reads counted.
class CountedPins final : public family::IPinAccountRepo {
 public:
  explicit CountedPins(std::shared_ptr<family::IPinAccountRepo> real) : real_(std::move(real)) {}
  // Atomic, so the test thread can read the count whichever thread asked for the registration.
  std::atomic<int> registrations{0};

  family::PinEntryState attempt(const std::string& a, std::shared_ptr<const family::PinRecoveryMaterial> m,
                                const std::string& pin, const MonotonicNow& now, const Released& released) override {
    return real_->attempt(a, std::move(m), pin, now, released);
  }
  family::PinEntryState attemptStatus(const std::string& a, std::shared_ptr<const family::PinRecoveryMaterial> m,
                                      const MonotonicNow& now) override {
    return real_->attemptStatus(a, std::move(m), now);
  }
  std::shared_ptr<const family::PinRecoveryMaterial> beginRecovery(const std::string& a) override {
    return real_->beginRecovery(a);
  }
  family::FamilySetupSnapshot createAccount(const std::string& a, const std::string& pin,
                                            const StageCallback& onStage) override {
    return real_->createAccount(a, pin, onStage);
  }
  family::FamilySetupSnapshot personalReset(const std::string& a, const std::string& pin,
                                            const StageCallback& onStage) override {
    return real_->personalReset(a, pin, onStage);
  }
  family::PinRegistrationReceipt registerPin(const std::string& a, const std::string& pin,
                                             const StageCallback& onStage) override {
    return real_->registerPin(a, pin, onStage);
  }
  family::PinRegistrationStatus registration(const std::string& a) override {
    // Counted before the call is passed on, so a read that throws is counted too.
    ++registrations;
    return real_->registration(a);
  }
  family::PersonalResetPreview resetPreview(const std::string& a) override { return real_->resetPreview(a); }
  family::PinSettingStatus settingStatus(const std::string& a) override { return real_->settingStatus(a); }

 private:
  std::shared_ptr<family::IPinAccountRepo> real_;
};

// The real account setup, its loads counted.
class CountedSetup final : public family::IAccountSetupRepo {
 public:
  explicit CountedSetup(std::shared_ptr<family::IAccountSetupRepo> real) : real_(std::move(real)) {}
  std::atomic<int> loads{0};

  void cancelApproval(const std::string& a) override { real_->cancelApproval(a); }
  family::FamilySetupSnapshot createFamily(const std::string& a) override { return real_->createFamily(a); }
  std::optional<model::account_access::SpaceReady> keptOwner(const std::string& a) override {
    return real_->keptOwner(a);
  }
  family::FamilySetupSnapshot load(const std::string& a) override {
    // Counts the loads made through this wrapper; a load made directly on the wrapped repository,
    // as the test does near its end, leaves the number alone.
    ++loads;
    return real_->load(a);
  }

 private:
  std::shared_ptr<family::IAccountSetupRepo> real_;
};

// One launch of the app on the device whose keychain the stand-ins keep.
struct Launch {
  // The members from client to pinFlow have their values before this body runs; pins, setup and
  // the two view models stay null until it fills them. The order in the body follows the
  // dependencies: recovery before pins, pins before the PIN setup, and the PIN setup before the
  // account setup that hosts it.
  Launch(localservices::HostStandIns& standIns, std::string email) : email(std::move(email)), client(standIns) {
    family::PinRecoveryRepo::Collaborators recoveryParts;
    recoveryParts.backend = client.setupBackend;
    recoveryParts.devices = client.owners->identities;
    recoveryParts.storage = client.storage;
    recoveryParts.crypto = client.crypto;
    // The callback holds its own copy of client.auth rather than a reference to this launch, and
    // asks for the held account at each call.
    recoveryParts.currentAccount = [auth = client.auth] { return auth->heldAccount(); };
    recoveryParts.lists = client.listRepo;
    auto recovery = std::make_shared<family::PinRecoveryRepo>(std::move(recoveryParts));
    // Both view models get this one wrapper, so its count covers the registration reads of either.
    pins = std::make_shared<CountedPins>(
        std::make_shared<family::PinAccountRepo>(client.owners->setup, recovery, nullptr, nullptr));
    pinSetup = std::make_shared<DefaultPinSetupSharedViewModel>(
        pins, pinFlow, std::make_shared<testing_support::FakeDeviceOwner>(),
        std::make_shared<lumar::NoOpAnalyticsService>(), scope);
    setup = std::make_shared<CountedSetup>(client.owners->setup);
    DefaultAccountSetupSharedViewModel::Collaborators k;
    k.setup = setup;
    k.access = access;
    k.authRepo = client.auth;
    // The lifecycle fake gets a PIN repository of its own, so whatever it does there stays apart
    // from the counted real one.
    k.lifecycle =
        std::make_shared<testing_support::FakeLifecycle>(std::make_shared<testing_support::FakePinAccountRepo>());
    k.loginCoordinator = login;
    k.analytics = std::make_shared<lumar::NoOpAnalyticsService>();
    k.scope = scope;
    k.pins = pins;
    k.pinSetup = pinSetup;
    accountSetup = std::make_unique<DefaultAccountSetupSharedViewModel>(std::move(k));
  }
  // The view models go first, the account setup before the PIN setup it was given. The join then
  // waits for the scope's tasks while the repositories and flows are still there, since members
  // are destroyed after this body.
  ~Launch() {
    accountSetup.reset();
    pinSetup.reset();
    scope.job()->cancelAndJoin();
  }
  // The id of the account, or nullopt in every state other than Authenticated. The state is copied
  // into a local first, so the pointer from get_if stays valid while it is read.
  std::optional<std::string> signedIn() const {
    auto state = client.auth->state().value();
    if (const auto* user = std::get_if<account::auth_state::Authenticated>(&state)) return user->user.id;
    return std::nullopt;
  }
  // The login flow from the mailed code to the account setup.
  void enterAccountSetup() {
    // These calls move the flow alone; they neither send nor check a code. The test therefore
    // signs in through client.auth and waits for signedIn() before it comes here, as the setup
    // needs a signed-in account.
    login->start(LoginFlowOrigin::ONBOARDING, "session-1");
    login->onOtpSent(email);
    login->onOtpVerified(false);
  }
  AccountSetupUiState ui() const { return accountSetup->uiState().value(); }

  std::string email;
  localservices::HostClient client;
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<account::AccountAccessRepo> access = std::make_shared<account::AccountAccessRepo>();
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login =
      std::make_shared<flowcoordinator::LoginFlowCoordinator>();
  std::shared_ptr<flowcoordinator::PinSetupFlowCoordinator> pinFlow =
      std::make_shared<flowcoordinator::PinSetupFlowCoordinator>();
  std::shared_ptr<CountedPins> pins;
  std::shared_ptr<CountedSetup> setup;
  std::shared_ptr<DefaultPinSetupSharedViewModel> pinSetup;
  std::unique_ptr<DefaultAccountSetupSharedViewModel> accountSetup;
};

// Polls every 5 ms in real time for up to 60 s, as the real PIN work takes its time. The condition
// is asked before the deadline, so one that came true during the last sleep still counts; on a
// timeout it returns false and the caller's assertion names the place.
bool awaitLong(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(AccountSetupFirstRunThreads, ANewAccountSetsItsPinAndARestartFindsItReady) {
  auto& standIns = localservices::HostStandIns::shared();
  const std::string email = freshEmail();
  // Declared outside the block, because both values must outlive the first launch to be compared
  // with the second.
  std::string accountId;
  model::AccountAccessState ready;
  {
    Launch first(standIns, email);
    ASSERT_TRUE(first.client.auth->sendOTP(email).isSuccess());
    const auto code = standIns.backend().latestCode(email);
    ASSERT_TRUE(code);
    accountId = first.client.auth->verifyOTP(email, *code).getOrThrow().id;
    // The auth state is a separate observable from the result of verifyOTP, so the test waits for
    // it to name the account before the setup starts.
    ASSERT_TRUE(awaitLong([&] { return first.signedIn() == accountId; }));

    first.enterAccountSetup();
    ASSERT_TRUE(awaitLong([&] { return first.login->currentState().currentStep == LoginFlowStep::PIN_SETUP; }));
    EXPECT_EQ(first.ui(), (AccountSetupUiState{account_setup::PinSetupHost{PinSetupMode::NEW_ACCOUNT}}));
    EXPECT_EQ(first.accountSetup->stateForStep(LoginFlowStep::ACCOUNT_SETUP),
              (AccountSetupUiState{account_setup::Working{"Unlocking your encrypted account…"}}));

    // The steps must come in this order: acknowledge, leave the intro, enter the PIN, repeat it.
    auto& pin = *first.pinSetup;
    pin.setAcknowledged(true);
    pin.continueFromIntro();
    ASSERT_TRUE(pin.firstPinEntered("135791"));
    pin.confirmPinEntered("135791", "135791");
    // Read straight after the confirmation and without waiting, so confirmPinEntered has to move
    // the flow to SAVING before it returns.
    EXPECT_EQ(pin.uiState().value().step, PinSetupStep::SAVING);
    EXPECT_EQ(pin.uiState().value().saveStage, family::PinSaveStage::LOCKING);  // before the slow derivation
    ASSERT_TRUE(awaitLong([&] { return pin.uiState().value().saved; }));
    EXPECT_EQ(pin.uiState().value().saveStage, family::PinSaveStage::SAVING);
    // Stands for the page reporting that it has shown the confirmation; the login flow's result is
    // awaited after this, not after the save alone.
    pin.savedConfirmationShown();

    ASSERT_TRUE(awaitLong([&] { return first.login->currentState().result.has_value(); }));
    EXPECT_EQ(first.login->currentState().result, AccountFlowResult::READY);
    EXPECT_EQ(first.login->currentState().currentStep, LoginFlowStep::DISMISS);
    ASSERT_TRUE(awaitLong([&] { return std::holds_alternative<account_setup::Idle>(first.ui()); }));
    // Completed with the snapshot the PIN save returned: no load after the one that began.
    EXPECT_EQ(first.setup->loads, 1);
    // A copy, since the access repository belongs to this launch and ends with the block.
    ready = *first.access->state().value();
    // Goes to the repository beneath the counter for an independent reading of the ids that the
    // published state must carry. The count of loads is checked before it.
    const auto loaded = first.client.owners->setup->load(accountId);
    ASSERT_EQ(loaded.availability, family::FamilySetupAvailability::READY);
    // Both ids are optional and are dereferenced just below, so their absence has to end the test
    // here.
    ASSERT_TRUE(loaded.deviceKeyId && loaded.personalSpaceId);
    EXPECT_EQ(ready, (model::AccountAccessState{
                         model::account_access::SpaceReady{accountId, *loaded.deviceKeyId, *loaded.personalSpaceId}}));
    EXPECT_TRUE(awaitLong([&] { return first.pinFlow->currentState().currentStep == PinSetupStep::IDLE; }));
  }

  // The same device again: the kept session signs the account in, and it is ready at once.
  Launch again(standIns, email);
  ASSERT_TRUE(awaitLong([&] { return again.signedIn() == accountId; }));
  again.enterAccountSetup();
  ASSERT_TRUE(awaitLong([&] { return again.login->currentState().result.has_value(); }));
  EXPECT_EQ(again.login->currentState().result, AccountFlowResult::READY);
  // Compares the whole state, so the restart must find the same device key and the same personal
  // space, not merely some ready account.
  EXPECT_EQ(*again.access->state().value(), ready);
  EXPECT_EQ(again.pinFlow->currentState().currentStep, PinSetupStep::IDLE);
  // A step this launch did not pass through has no remembered page and reads as Idle.
  EXPECT_EQ(again.accountSetup->stateForStep(LoginFlowStep::PIN_SETUP), (AccountSetupUiState{account_setup::Idle{}}));
  // The counter belongs to this launch alone, so the reads of the first one are not in it: a
  // single registration read was enough to see that the account has its PIN.
  EXPECT_EQ(again.pins->registrations, 1);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::account_setup_first_run_test
