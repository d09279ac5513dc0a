/*
 * Folds four inputs (account access, sign-in, login flow, network) into the one state the sync
 * page shows. The constructor starts from the checking state and hands deriveState to deriveIn,
 * which keeps state_ in step with the four streams. deriveState first lets connectedState pick a
 * page without the network, then swaps in the offline page where that applies. The order of the
 * tests in connectedState is the priority between problems. performPrimaryAction reads the derived
 * state back, so a page offers the setup only if its state carries the action.
 */
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"

#include <variant>

#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/sharedviewmodel/derived_state.hpp"
#include "platform/core/process_static.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::LoginFlowOrigin;
using flowcoordinator::LoginFlowStep;
namespace access = model::account_access;

namespace {

constexpr std::string_view kDetail = "Conversation content is encrypted before upload. Vorla’s cloud stores opaque records.";

// Base of every page: flags, issue fields and action keep their defaults, so each builder sets
// only what differs.
CloudSyncUiState pageState(std::string_view title, std::string_view summary) {
  CloudSyncUiState state;
  state.title = std::string(title);
  state.summary = std::string(summary);
  state.detail = std::string(kDetail);
  return state;
}

// Views into string literals, which live as long as the process; issueState copies them into the
// state's own strings.
struct Issue {
  std::string_view title;
  std::string_view summary;
  std::string_view detail;
  std::string_view label;
};

constexpr Issue kAccessRemoved{"Access removed", "This device is no longer trusted for encrypted sync.",
                               "Sign in and restore access to sync again.", "Restore access"};
constexpr Issue kNeedsRepair{"Encrypted access needs repair", "Vorla cannot open the account store on this device.",
                             "Restore access with another trusted device or your PIN.", "Restore access"};
constexpr Issue kPinNotFinished{"Set your PIN", "Finish setting the PIN that protects access to your chats.",
                                "Your PIN is the only way back into your chats on a new device.", "Continue setup"};
constexpr Issue kDeviceLocked{"Unlock your account", "Enter your PIN or finish restoring access on this device.",
                              "Your chats stay encrypted until this device is unlocked.", "Continue"};
constexpr Issue kSetupFailed{"Setup needs attention", "Vorla could not finish preparing encrypted sync.",
                             "Return to setup to retry or choose another access method.", "Return to setup"};

// Sets the action together with its label, as performPrimaryAction does nothing without the
// action. The page's title and summary are the same for every issue; only the issue fields and the
// label vary.
CloudSyncUiState issueState(const Issue& issue) {
  CloudSyncUiState state = pageState("Action required", "Encrypted access is paused until the issue below is resolved.");
  state.requiresAttention = true;
  state.issueTitle = std::string(issue.title);
  state.issueSummary = std::string(issue.summary);
  state.issueDetail = std::string(issue.detail);
  state.primaryAction = CloudSyncPrimaryAction::RESTORE_ACCESS;
  state.primaryActionLabel = std::string(issue.label);
  return state;
}

// Rules 2 to 5: the page before the network is looked at.
CloudSyncUiState connectedState(const model::AccountAccessState& accessState, const account::AuthState& auth,
                                const flowcoordinator::LoginFlowState& login) {
  // Login steps count only for a flow started in the background. With any other origin the account
  // access alone decides below.
  const bool background = login.origin == LoginFlowOrigin::BACKGROUND;
  // A first failed setup still reads as checking: with priorFailedRuns 0 an ACCOUNT_SETUP_ERROR
  // shows the checking page, with 1 it shows kSetupFailed.
  const bool retried = background && login.priorFailedRuns > 0;
  const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&auth);
  if (!signedIn) return CloudSyncSharedViewModel::checkingState();
  const auto* ready = std::get_if<access::SpaceReady>(&accessState);
  // Access and sign-in come from separate streams and can disagree for a while. If access is ready
  // for account A while B is signed in, the page must not call B synced.
  if (ready && ready->accountId != signedIn->user.id) return CloudSyncSharedViewModel::checkingState();
  if (background) {
    // Comes before the access tests, so an unfinished setup step wins over Revoked or Unavailable.
    // The steps that break say nothing about access and fall through to those tests.
    switch (login.currentStep) {
      case LoginFlowStep::IDLE:
      case LoginFlowStep::EMAIL_ENTRY:
      case LoginFlowStep::OTP_VERIFICATION:
      case LoginFlowStep::PREFERRED_NAME:
      case LoginFlowStep::DISMISS:
        break;
      case LoginFlowStep::ACCOUNT_SETUP:
        return CloudSyncSharedViewModel::checkingState();
      case LoginFlowStep::ACCOUNT_SETUP_ERROR:
        return retried ? issueState(kSetupFailed) : CloudSyncSharedViewModel::checkingState();
      case LoginFlowStep::PIN_SETUP:
        return issueState(kPinNotFinished);
      case LoginFlowStep::PIN_ENTRY:
      case LoginFlowStep::NO_RECOVERY:
      case LoginFlowStep::PERSONAL_RESET_CONFIRMATION:
        return issueState(kDeviceLocked);
    }
  }
  if (std::holds_alternative<access::Revoked>(accessState)) return issueState(kAccessRemoved);
  if (const auto* unavailable = std::get_if<access::Unavailable>(&accessState)) {
    const auto reason = unavailable->reason;
    // Only missing or invalid key material asks the user for a repair. Every other reason shows
    // checking, which deriveState may still turn into offline.
    if (reason == model::AccountAccessUnavailableReason::MISSING_KEY_MATERIAL ||
        reason == model::AccountAccessUnavailableReason::INVALID_KEY_MATERIAL) {
      return issueState(kNeedsRepair);
    }
    return CloudSyncSharedViewModel::checkingState();
  }
  // Reached by SpaceReady for the signed-in account and by any alternative not tested above. A new
  // kind of access state that is not synced needs its own test before this line.
  return CloudSyncSharedViewModel::syncedState();
}

}  // namespace

// isSyncing marks this state for deriveState, which replaces it when the device is offline. A page
// built without that flag would never give way to the offline one.
const CloudSyncUiState& CloudSyncSharedViewModel::checkingState() {
  static const platform::ProcessStatic<CloudSyncUiState> state([] {
    CloudSyncUiState s = pageState("Checking sync", "Confirming encrypted account access…");
    s.isSyncing = true;
    return s;
  }());
  return *state;
}

const CloudSyncUiState& CloudSyncSharedViewModel::offlineState() {
  static const platform::ProcessStatic<CloudSyncUiState> state([] {
    CloudSyncUiState s = pageState("You’re offline", "Vorla checks encrypted sync when you reconnect.");
    s.isOffline = true;
    return s;
  }());
  return *state;
}

// The one state that shows the runner settings; it leaves isSyncing false, so it also stands
// without a network.
CloudSyncUiState CloudSyncSharedViewModel::syncedState() {
  CloudSyncUiState state = pageState("Synced and encrypted", "Your chats are encrypted and available on your devices.");
  state.showsRunnerSettings = true;
  return state;
}

// For example, offline with Revoked access stays on "Access removed", while offline with nobody
// signed in goes from checking to the offline page.
CloudSyncUiState CloudSyncSharedViewModel::deriveState(const model::AccountAccessState& accessState,
                                                       const account::AuthState& auth,
                                                       const flowcoordinator::LoginFlowState& login, bool online) {
  CloudSyncUiState state = connectedState(accessState, auth, login);
  // Offline replaces only the checking state: the synced and attention states stand.
  if (!online && state.isSyncing) return offlineState();
  return state;
}

// Needs resumeSetup or rootCoordinator: the fallback calls through the root coordinator without a
// test. The collaborators are moved out one by one, so the body uses the members and no longer k.
CloudSyncSharedViewModel::CloudSyncSharedViewModel(Collaborators k)
    : SharedViewModel(std::string(SCREEN_NAME), std::move(k.analytics), screenClassOf<CloudSyncSharedViewModel>()),
      access_(std::move(k.accessController)),
      auth_(std::move(k.authRepo)),
      login_(std::move(k.loginFlowCoordinator)),
      resumeSetup_(k.resumeSetup ? std::move(k.resumeSetup)
                                 : ResumeSetup([root = std::move(k.rootCoordinator)](LoginFlowOrigin origin) {
                                     root->resumeAccountSetup(origin);
                                   })),
      network_(std::move(k.network)),
      state_(checkingState()),
      tasks_(k.scope) {
  // The streams are held by value in the lambda, so a derivation reads its inputs without going
  // through the view model.
  const auto accessStates = access_->state();
  const auto authStates = auth_->state();
  const auto loginStates = login_->state();
  const auto online = network_ ? network_->isOnline() : alwaysOnline_.asStateStream();
  deriveIn<CloudSyncUiState>(
      tasks_.scope(), state_,
      [accessStates, authStates, loginStates, online] {
        // Reads the latest value of all four streams whichever one changed. The access value is
        // dereferenced, so that stream must always hold one.
        return deriveState(*accessStates.value(), authStates.value(), loginStates.value(), online.value());
      },
      accessStates, authStates, loginStates, online);
}

// Closed before the members go, because the derivation running in this scope writes state_.
CloudSyncSharedViewModel::~CloudSyncSharedViewModel() { tasks_.close(); }

void CloudSyncSharedViewModel::performPrimaryAction() {
  // The state may have moved on since the button was drawn; checking, offline and synced carry no
  // action, so a late press does nothing.
  if (state_.value().primaryAction != CloudSyncPrimaryAction::RESTORE_ACCESS) return;
  resumeSetup_(LoginFlowOrigin::SETTINGS);
}

}  // namespace vorla::sharedviewmodel
