// Signing out and deleting the account from the settings pages, as the application wires them:
// the container's real view models, auth, lifecycle and deletion repositories against the local
// backend, and the device owner's check through the polkit stand-in on a private system bus.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <variant>

#include "platform/dbus/private_bus.hpp"
#include "platform/di/container.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/deletion/pending_account_deletion_store.hpp"
#include "shared/desktop/device_owner_authenticator.hpp"
#include "shared/di/init_container.hpp"
#include "shared/di/inject.hpp"
#include "shared/di/tests/common_test_doubles.hpp"
#include "shared/di/tests/container_start_fixture.hpp"
#include "shared/di/tests/local_walk_support.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/settings/delete_account_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/edit_email_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/email_change_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_main_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/sign_out_shared_view_model.hpp"
#include "testing/program/local_services.hpp"
#include "testing/systembus/fake_authority.hpp"

namespace vorla::di::settings_account_end_to_end_test {
namespace {

using flowcoordinator::SettingsFlowCoordinator;
using flowcoordinator::SettingsFlowStep;
using sharedviewmodel::DeleteAccountSharedViewModel;

const char* kEmail = "settings-user@example.com";
const char* kNewEmail = "settings-user.new@example.com";

using local_walk::ReleasableOwnerPrompt;

class SettingsAccountEndToEnd : public testing::Test {
 protected:
  SettingsAccountEndToEnd() {
    platform::Dispatchers::setMain(main);
    model::ToastManager::shared().dismissToast();
  }
  ~SettingsAccountEndToEnd() override {
    prompt->release();
    testing_support::closeContainerAndDrain(*main);
    platform::Dispatchers::setMain(nullptr);
  }

  // Runs the main thread's tasks until `done` holds, for up to twenty seconds.
  template <class F>
  bool eventually(F done) {
    return testing_support::drainUntil(*main, done, 20);
  }

  // The container over the local services, the owner's check going to polkit's stand-in.
  void start() {
    ServiceSettings settings = testing_support::localServiceSettings(services);
    di::initContainer(std::make_shared<testing_support::NullPostHogClient>(),
                      prompt, false, settings);
    auth = platform::Container::global().get<account::IAuthRepo>();
    flow = platform::Container::global().get<SettingsFlowCoordinator>();
  }
  // Signs in with a mailed code; returns the session's access token.
  std::string signIn() {
    EXPECT_TRUE(auth->sendOTP(kEmail).isSuccess());
    EXPECT_TRUE(auth->verifyOTP(kEmail, services.backend().latestCode(kEmail).value()).isSuccess());
    EXPECT_TRUE(eventually(
        [&] { return std::holds_alternative<account::auth_state::Authenticated>(auth->state().value()); }));
    return auth->getCurrentToken().value_or("");
  }
  bool signedOut() { return std::holds_alternative<account::auth_state::Unauthenticated>(auth->state().value()); }
  std::optional<std::string> toast() {
    auto notice = model::ToastManager::shared().toastState().value();
    if (!notice) return std::nullopt;
    return notice->content().message;
  }

  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  // Before the machine: the container, and with it the owner check's bus connection, ends first.
  platform::PrivateSystemBus bus;
  // Authorized without a challenge: this device has no lock.
  localservices::FakeAuthority authority{localservices::AuthorityResult{.authorized = true}};
  std::shared_ptr<ReleasableOwnerPrompt> prompt = std::make_shared<ReleasableOwnerPrompt>();
  testing_support::ContainerMachine machine;
  localservices::LocalServices services;
  Inject inject;
  std::shared_ptr<account::IAuthRepo> auth;
  std::shared_ptr<SettingsFlowCoordinator> flow;
};

TEST_F(SettingsAccountEndToEnd, TheSignOutPageSignsTheDeviceOut) {
  start();
  const auto token = signIn();
  ASSERT_FALSE(token.empty());
  ASSERT_TRUE(services.backend().acceptsAccessToken(token));
  auto signOut = inject.signOutSharedViewModel();
  auto mainPage = inject.settingsMainSharedViewModel();
  mainPage->signOut();
  ASSERT_EQ(flow->currentState().currentStep, SettingsFlowStep::SIGN_OUT);
  signOut->confirmSignOut();
  ASSERT_TRUE(eventually([&] { return flow->currentState().currentStep == SettingsFlowStep::SETTINGS_MAIN; }))
      << signOut->uiState().value().errorMessage.value_or("no error");
  EXPECT_EQ(toast(), "Signed out");
  EXPECT_EQ(signOut->uiState().value(), sharedviewmodel::SignOutUiState{});
  EXPECT_TRUE(signedOut());
  // The backend holds no session of this device any more.
  EXPECT_FALSE(services.backend().acceptsAccessToken(token));
  EXPECT_TRUE(eventually([&] {
    using Content = sharedviewmodel::SettingsMainSharedViewModel::Content;
    return std::get<Content>(mainPage->uiState().value()).accountState ==
           sharedviewmodel::SettingsAccountState(sharedviewmodel::settings_account::SignedOut{});
  }));
}

TEST_F(SettingsAccountEndToEnd, AnEmailChangeTheOwnerConfirmsAndTheMailedCodeVerifiesChangesTheAddress) {
  start();
  ASSERT_FALSE(signIn().empty());
  auto mainPage = inject.settingsMainSharedViewModel();
  auto edit = inject.editEmailSharedViewModel();
  auto verification = inject.emailChangeVerificationSharedViewModel();
  ASSERT_EQ(edit, platform::Container::global().get<sharedviewmodel::EditEmailSharedViewModel>());
  mainPage->editEmail();
  ASSERT_EQ(flow->currentState().currentStep, SettingsFlowStep::EDIT_EMAIL);
  edit->prepareForEditing();
  EXPECT_EQ(edit->uiState().value().currentEmail, kEmail);
  edit->setEmail(kNewEmail);
  ASSERT_TRUE(edit->isEmailValid(kNewEmail, kEmail));
  edit->continueToConfirmation();
  ASSERT_EQ(flow->currentState().currentStep, SettingsFlowStep::CONFIRM_EMAIL_CHANGE);
  EXPECT_EQ(edit->uiState().value().email, kNewEmail);
  edit->confirmEmailChange();
  ASSERT_TRUE(eventually([&] { return flow->currentState().currentStep == SettingsFlowStep::VERIFY_EMAIL_CHANGE; }))
      << edit->uiState().value().errorMessage.value_or("no error");
  // The owner was asked through polkit before the change was requested.
  ASSERT_FALSE(authority.requests().empty());
  ASSERT_TRUE(eventually([&] { return services.backend().latestCode(kNewEmail).has_value(); }));
  // The code is typed on the code-entry page once it has taken up the new address: the page
  // follows the flow on the main thread, so the step can read VERIFY_EMAIL_CHANGE before the
  // page has started (and a code typed then is cleared when it starts).
  ASSERT_TRUE(eventually([&] { return verification->uiState().value().email == kNewEmail; }));
  verification->setCode(*services.backend().latestCode(kNewEmail));
  verification->verify();
  ASSERT_TRUE(eventually([&] { return flow->currentState().currentStep != SettingsFlowStep::VERIFY_EMAIL_CHANGE; }));
  EXPECT_TRUE(eventually([&] {
    using Content = sharedviewmodel::SettingsMainSharedViewModel::Content;
    const auto state = mainPage->uiState().value();
    const auto* signedIn = std::get_if<sharedviewmodel::settings_account::SignedIn>(&std::get<Content>(state).accountState);
    return signedIn != nullptr && signedIn->email == kNewEmail;
  }));
}

TEST_F(SettingsAccountEndToEnd, AnAcknowledgedDeletionDeletesTheAccount) {
  start();
  signIn();
  auto deletion = inject.deleteAccountSharedViewModel();
  inject.settingsMainSharedViewModel()->deleteAccount();
  ASSERT_EQ(flow->currentState().currentStep, SettingsFlowStep::DELETE_ACCOUNT);
  deletion->setAcknowledged(true);
  deletion->beginDeletion();
  ASSERT_TRUE(eventually([&] { return flow->currentState().currentStep == SettingsFlowStep::SETTINGS_MAIN; }))
      << deletion->uiState().value().errorMessage.value_or("no error");
  EXPECT_EQ(toast(), "Account deleted");
  EXPECT_TRUE(eventually([&] { return deletion->uiState().value() == sharedviewmodel::DeleteAccountUiState{}; }));
  EXPECT_TRUE(signedOut());
  EXPECT_EQ(services.accountFunctions().deletionRequests(), 1);
  // The owner was asked through polkit.
  ASSERT_FALSE(authority.requests().empty());
  EXPECT_EQ(authority.requests()[0].actionId, desktop::kConfirmOwnerAction);
}

// A refused request keeps the deletion pending: the device hands out no token for the account
// any more (so a later session value signs it out locally), and a retry sends the same request.
TEST_F(SettingsAccountEndToEnd, ADeletionFunctionAnswering500ShowsTheGenericTextAndARetrySendsTheSameRequest) {
  start();
  signIn();
  localservices::RouteScript failing;
  failing.reply = localservices::Reply{500, R"({"error":"internal"})"};
  services.backend().server().keepLog(true);
  services.backend().server().script("POST", "/functions/v1/account-delete", failing);
  auto deletion = inject.deleteAccountSharedViewModel();
  flow->onDeleteAccountSelected();
  deletion->setAcknowledged(true);
  deletion->beginDeletion();
  ASSERT_TRUE(eventually([&] { return deletion->uiState().value().errorMessage.has_value(); }));
  EXPECT_TRUE(eventually([&] { return !deletion->uiState().value().isBusy; }));
  EXPECT_EQ(deletion->uiState().value().errorMessage, std::string(DeleteAccountSharedViewModel::FAILED));
  EXPECT_TRUE(eventually([&] { return deletion->uiState().value().hasPendingDeletion; }));
  // The flow hears of the failure on its own stream, a moment after the view model.
  EXPECT_TRUE(eventually([&] { return !flow->currentState().isDeletionInProgress; }));
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::DELETE_ACCOUNT);
  EXPECT_NE(toast(), "Account deleted");
  EXPECT_EQ(auth->getCurrentToken(), std::nullopt);
  const auto pending = platform::Container::global().get<account::PendingAccountDeletionStore>()->read();
  ASSERT_TRUE(pending.has_value());

  services.backend().server().clearScript("POST", "/functions/v1/account-delete");
  deletion->retryDeletion();
  ASSERT_TRUE(eventually([&] { return flow->currentState().currentStep == SettingsFlowStep::SETTINGS_MAIN; }))
      << deletion->uiState().value().errorMessage.value_or("no error");
  EXPECT_EQ(toast(), "Account deleted");
  EXPECT_TRUE(signedOut());
  EXPECT_TRUE(services.accountFunctions().deletedAccount(pending->requestId).has_value());
  // The refused request and the retry: the same request id and the same session's token.
  const auto sent = services.backend().server().requests("/functions/v1/account-delete");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body, sent[1].body);
  EXPECT_EQ(sent[0].header("Authorization"), sent[1].header("Authorization"));
}

}  // namespace
}  // namespace vorla::di::settings_account_end_to_end_test
