#pragma once
// The settings presentation: which page shows, the visits back navigation walks, the values one
// page hands to the next, and six flags of a long operation in progress. While any flag is set
// the flow refuses back, pop, dismissal and the selections that would leave the running page.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/lumar/flowcoordinator/flow_coordinator.hpp"
#include "shared/lumar/flowcoordinator/flow_history.hpp"

namespace vorla::flowcoordinator {

enum class SettingsFlowStep {
  SETTINGS_MAIN,          // the main page; first visit of a new flow
  EDIT_EMAIL,             // editing the account's e-mail address
  EDIT_PREFERRED_NAME,    // editing the preferred name
  CONFIRM_EMAIL_CHANGE,   // confirming the new address before the change is requested
  VERIFY_EMAIL_CHANGE,    // entering the code sent to the new address
  CLOUD_SYNC,             // parent of the family and device pages
  DEVICES,                // the device list
  ACCESS_ACTIVITY,        // the access activity page
  INVITE,                 // inviting a family member
  RUNNER,                 // the runner (family host) page
  PIN_SETUP,              // setting the PIN
  FAMILY_ACCESS_REQUEST,  // one family access request
  REMOVE_FAMILY_MEMBER,   // removing one family member
  LEAVE_FAMILY,           // leaving the family
  LEGAL,                  // the legal texts
  THIRD_PARTY_SOFTWARE,   // the software notices
  SIGN_OUT,               // sign-out confirmation
  DELETE_ACCOUNT,         // account deletion
  DISMISS,                // no page: the flow asks to be closed
};
BOOST_DESCRIBE_ENUM(SettingsFlowStep, SETTINGS_MAIN, EDIT_EMAIL, EDIT_PREFERRED_NAME, CONFIRM_EMAIL_CHANGE,
                    VERIFY_EMAIL_CHANGE, CLOUD_SYNC, DEVICES, ACCESS_ACTIVITY, INVITE, RUNNER, PIN_SETUP,
                    FAMILY_ACCESS_REQUEST, REMOVE_FAMILY_MEMBER, LEAVE_FAMILY, LEGAL, THIRD_PARTY_SOFTWARE, SIGN_OUT,
                    DELETE_ACCOUNT, DISMISS)

// The text form shows the pending address and a linked code: never log a state.
struct SettingsFlowState {
  SettingsFlowStep currentStep = SettingsFlowStep::SETTINGS_MAIN;
  // The visits, oldest first; the last is the current one. A default state has one fresh visit.
  lumar::FlowHistory<SettingsFlowStep> navigation = lumar::FlowHistory<SettingsFlowStep>::restore({currentStep});
  std::optional<std::string> pendingEmail;    // the new address being confirmed or verified
  std::optional<std::string> deepLinkedCode;  // a verification code that came by link
  bool isEmailChangeInProgress = false;
  bool isSignOutInProgress = false;
  bool isDeletionInProgress = false;
  bool isRunnerUpdateInProgress = false;
  bool isMemberRemovalInProgress = false;
  bool isFamilyDepartureInProgress = false;
  std::optional<std::string> familyAccessRequestId;  // shown on FAMILY_ACCESS_REQUEST
  std::optional<std::string> familyMemberToRemove;   // account id shown on REMOVE_FAMILY_MEMBER

  // The visits' steps, oldest first.
  std::vector<SettingsFlowStep> history() const { return navigation.steps(); }
  // Any of the six flags: the flow may not be left.
  bool isBlockingOperationInProgress() const {
    return isEmailChangeInProgress || isSignOutInProgress || isDeletionInProgress || isRunnerUpdateInProgress ||
           isMemberRemovalInProgress || isFamilyDepartureInProgress;
  }
  // At `step`, the history moved there (back to its latest visit, or a new one); nothing else changes.
  SettingsFlowState withStep(SettingsFlowStep step) const {
    SettingsFlowState next = *this;
    next.currentStep = step;
    next.navigation = navigation.moveTo(step);
    return next;
  }

  bool operator==(const SettingsFlowState&) const = default;
};
BOOST_DESCRIBE_STRUCT(SettingsFlowState, (),
                      (currentStep, navigation, pendingEmail, deepLinkedCode, isEmailChangeInProgress,
                       isSignOutInProgress, isDeletionInProgress, isRunnerUpdateInProgress, isMemberRemovalInProgress,
                       isFamilyDepartureInProgress, familyAccessRequestId, familyMemberToRemove))

// One operation per user action or reported outcome; an operation whose condition does not hold
// changes nothing. Each is one compare-and-set change of the state, or two where it changes
// fields and then moves (observers may see the fields change first), so calls from several
// threads lose nothing. "Busy" is isBlockingOperationInProgress.
class SettingsFlowCoordinator : public lumar::FlowCoordinator<SettingsFlowState, SettingsFlowStep> {
 public:
  SettingsFlowCoordinator() : FlowCoordinator(SettingsFlowState{}) {}

  void onEditPreferredNameSelected();
  void onEditPreferredNameCompleted();  // at EDIT_PREFERRED_NAME
  // Both clear the pending address, the linked code and the e-mail change flag first.
  void onEditEmailSelected();
  void onEditEmailCompleted();
  // As onEditEmailCompleted, only at VERIFY_EMAIL_CHANGE with `email` pending: a verification
  // that ends after the user moved on leaves the newer state alone. True when it acted.
  bool onEmailChangeVerified(const std::string& email);
  // Not while the change is being sent.
  void onEmailChangeConfirmationRequested(const std::string& email);
  void onEmailChangeConfirmationCancelled();
  void onEmailChangeStarted();  // at CONFIRM_EMAIL_CHANGE
  void onEmailChangeFailed();   // at CONFIRM_EMAIL_CHANGE
  void onEmailChangeRequested(const std::string& email);
  void onEmailChangeVerificationCancelled();
  // A fresh flow holding the address and the code, at VERIFY_EMAIL_CHANGE over SETTINGS_MAIN.
  void startEmailChangeVerification(const std::string& email, const std::string& code);
  void clearDeepLinkedCode();

  // Acts while busy: clears the e-mail change and sign-out flags, then moves to SIGN_OUT.
  void onSignOutSelected();
  void onSignOutCancelled();  // not while signing out
  void onSignOutStarted();    // at SIGN_OUT
  void onSignOutFailed();     // at SIGN_OUT
  void onSignOutCompleted();  // at SIGN_OUT

  void onDeleteAccountSelected();  // not busy
  void onDeletionStarted();        // at DELETE_ACCOUNT
  void onDeletionFailed();         // at any step
  void onDeletionCompleted();      // at DELETE_ACCOUNT
  void onDeletionBack();           // not busy: to the previous visit

  void onCloudSyncSelected();
  // Not busy, at CLOUD_SYNC.
  void onDevicesSelected();
  void onAccessActivitySelected();
  void onInviteSelected();
  void onFamilyAccessRequestSelected(const std::string& requestId);
  void onRemoveFamilyMemberSelected(const std::string& accountId);
  void onLeaveFamilySelected();
  void onPinSetupSelected();
  // Back to CLOUD_SYNC from their page; the last two then clear their id even when back was
  // refused.
  void onInviteFinished();
  void onFamilyAccessRequestFinished();
  void onRemoveFamilyMemberFinished();
  // Clears the family-departure flag and ends the flow.
  void onLeaveFamilyFinished();
  // The account is in no family any more. Not busy: at the invite, access request or member
  // removal page, back to CLOUD_SYNC with the request and member ids cleared; at LEAVE_FAMILY,
  // to DISMISS, as a finished departure; anywhere else nothing.
  void onFamilyGone();
  // At PIN_SETUP: dismisses a flow that is PIN setup alone, else back to CLOUD_SYNC.
  void onPinSetupFinished();
  // The history is one PIN_SETUP visit.
  bool isPinSetupRoot() const;

  void onRunnerSelected();  // not busy, any step
  void onLegalSelected();
  void onThirdPartySoftwareSelected();

  // True only at their page; false anywhere.
  void setMemberRemovalInProgress(bool value);
  void setFamilyDepartureInProgress(bool value);
  // Only at RUNNER, for both values.
  void setRunnerUpdateInProgress(bool value);

  // Not busy: back to the latest earlier visit of `step` (never the current visit).
  void onBackNavigationRequested(SettingsFlowStep step);
  // Not busy: cut back to the earlier visit with that id (never the current visit).
  void popTo(const std::string& visitId);
  // Not busy: to DISMISS.
  void onDismiss();

 private:
  using State = SettingsFlowState;

  // One change: the move to `step` when `condition` holds for the current state.
  template <class Condition>
  void moveIf(SettingsFlowStep step, Condition condition);
  // Two changes: the fields when `condition` holds, then, only then, the move from the newest state.
  template <class Condition, class Change>
  void changeThenMove(SettingsFlowStep step, Condition condition, Change change);
  template <class Condition, class Change>
  bool changeIf(Condition condition, Change change);
};

}  // namespace vorla::flowcoordinator
