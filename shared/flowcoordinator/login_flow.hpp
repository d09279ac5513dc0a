#pragma once
// The sign-in flow: from the e-mail address through the mailed one-time code, an optional
// preferred name and the account setup with its PIN steps, to an end with a result. The
// coordinator holds the whole flow as one immutable state and does no input or output of its
// own: view models and the root coordinator call it, screens render its state.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/flowcoordinator/flow_back_result.hpp"
#include "shared/flowcoordinator/hook_slot.hpp"
#include "shared/lumar/flowcoordinator/flow_coordinator.hpp"
#include "shared/lumar/flowcoordinator/flow_history.hpp"

namespace vorla::flowcoordinator {

// Where the flow was started.
enum class LoginFlowOrigin { ONBOARDING, SETTINGS, EXTERNAL_LINK, BACKGROUND };
BOOST_DESCRIBE_ENUM(LoginFlowOrigin, ONBOARDING, SETTINGS, EXTERNAL_LINK, BACKGROUND)

// The analytics screen names of the login screens are made from these names.
enum class LoginFlowStep {
  IDLE,                         // no sign-in runs
  EMAIL_ENTRY,                  // the address is entered
  OTP_VERIFICATION,             // the mailed code is entered, or verified when it came with a link
  PREFERRED_NAME,               // a preferred name is asked for
  ACCOUNT_SETUP,                // the account is being set up
  ACCOUNT_SETUP_ERROR,          // setting the account up failed
  PIN_SETUP,                    // a PIN is chosen
  PIN_ENTRY,                    // the PIN is entered
  NO_RECOVERY,                  // the PIN can be neither checked nor restored: only starting over
  PERSONAL_RESET_CONFIRMATION,  // starting over without the personal chats is to be confirmed
  DISMISS,                      // the flow has ended
};
BOOST_DESCRIBE_ENUM(LoginFlowStep, IDLE, EMAIL_ENTRY, OTP_VERIFICATION, PREFERRED_NAME, ACCOUNT_SETUP,
                    ACCOUNT_SETUP_ERROR, PIN_SETUP, PIN_ENTRY, NO_RECOVERY, PERSONAL_RESET_CONFIRMATION, DISMISS)
// In declaration order.
const std::vector<LoginFlowStep>& allLoginFlowSteps();

// How the flow, and the account child flow the root opens with it, ended.
enum class AccountFlowResult { READY, CANCELLED };
BOOST_DESCRIBE_ENUM(AccountFlowResult, READY, CANCELLED)

// The text form shows the e-mail address and the waiting code: never log a state.
struct LoginFlowState {
  LoginFlowStep currentStep = LoginFlowStep::IDLE;
  std::optional<LoginFlowOrigin> origin;
  std::optional<std::string> email;  // the address the code was sent to
  std::optional<std::string> deepLinkedCode;  // a code from a sign-in link, waiting to be verified
  std::optional<AccountFlowResult> result;  // set when the flow ends
  bool isBackBlocked = false;
  // One run of the flow; the root registers the account child flow under it.
  std::string sessionId;
  lumar::FlowHistory<LoginFlowStep> navigation;  // the sheet's screens, oldest first
  std::string setupId;  // one account-setup attempt; a fresh state's is its session id
  bool resumedFromBackground = false;  // the setup on screen was taken over from the background
  std::int32_t priorFailedRuns = 0;  // earlier failed background runs of the setup

  // Step IDLE, an empty history, the session id given (else a new random one) as both
  // `sessionId` and `setupId`.
  static LoginFlowState fresh(std::optional<LoginFlowOrigin> origin = std::nullopt,
                              std::optional<std::string> sessionId = std::nullopt, std::int32_t priorFailedRuns = 0);

  // The steps of the history's visits, in order.
  std::vector<LoginFlowStep> history() const { return navigation.steps(); }

  // This state at `step`, with the history the step calls for; every other field kept.
  LoginFlowState withStep(LoginFlowStep step) const;

  bool operator==(const LoginFlowState&) const = default;
};
BOOST_DESCRIBE_STRUCT(LoginFlowState, (),
                      (currentStep, origin, email, deepLinkedCode, result, isBackBlocked, sessionId, navigation,
                       setupId, resumedFromBackground, priorFailedRuns))

class LoginFlowCoordinator : public lumar::FlowCoordinator<LoginFlowState, LoginFlowStep> {
 public:
  // The account-setup view model's own back navigation.
  using BackHandler = std::function<FlowBackResult()>;
  // Sends an account setup that is on screen back to the background; true when it did.
  using ReturnToBackground = std::function<bool()>;
  // Blocks until whatever must happen before the flow ends as ready has happened; its failure
  // stops the ending.
  using BeforeReady = std::function<void(const LoginFlowState&)>;

  // Starts at a fresh state with a random session id; the hook slots are empty.
  LoginFlowCoordinator();

  // A fresh run at EMAIL_ENTRY.
  void start(LoginFlowOrigin origin, const std::string& sessionId);
  // A fresh run at OTP_VERIFICATION over EMAIL_ENTRY, the link's code waiting.
  void startAuthVerification(LoginFlowOrigin origin, const std::string& email, const std::string& code,
                             const std::string& sessionId);
  // The same run, with the link's address and code, at a new OTP_VERIFICATION visit (even when
  // already there).
  void receiveAuthVerification(const std::string& email, const std::string& code);
  // Stores the address and moves to OTP_VERIFICATION (the history stays when already there).
  void onOtpSent(const std::string& email);
  // PREFERRED_NAME when a name is to be collected, else ACCOUNT_SETUP.
  void onOtpVerified(bool collectPreferredName);
  // ACCOUNT_SETUP, only from PREFERRED_NAME.
  void onPreferredNameCompleted();
  // A fresh run at ACCOUNT_SETUP.
  void resumeAccountSetup(LoginFlowOrigin origin, const std::string& sessionId, std::int32_t priorFailedRuns);
  // Brings a running setup to the screen: origin and session replaced, `resumedFromBackground`
  // recomputed, everything else kept.
  void presentCurrentAccountSetup(LoginFlowOrigin origin, const std::string& sessionId);
  // From OTP_VERIFICATION back to the e-mail step, the waiting code dropped; elsewhere nothing.
  void back();
  // The back request of the sheet and the screens. A back handler is called after the decision,
  // with no lock held; its failure propagates.
  FlowBackResult requestBack();
  void setBackBlocked(bool blocked);
  void clearDeepLinkedCode();
  // Blocks while `beforeReady` runs (its failure propagates and the flow stays as it is), then
  // ends the flow as READY unless a newer run replaced this one or the flow has ended meanwhile.
  void completeReady();
  // Stores the result and moves to DISMISS; at DISMISS already, only the result changes.
  void finish(AccountFlowResult result);
  void cancel() { finish(AccountFlowResult::CANCELLED); }
  void onAccountReady() { finish(AccountFlowResult::READY); }

  // The hook slots; an empty function clears one. Readable and writable from any thread.
  void setBackHandler(BackHandler handler) { backHandler_.set(std::move(handler)); }
  BackHandler backHandler() const { return read(backHandler_); }
  void setReturnToBackground(ReturnToBackground fn) { returnToBackground_.set(std::move(fn)); }
  ReturnToBackground returnToBackground() const { return read(returnToBackground_); }
  void setBeforeReady(BeforeReady fn) { beforeReady_.set(std::move(fn)); }
  BeforeReady beforeReady() const { return read(beforeReady_); }

 private:
  template <class Signature>
  static std::function<Signature> read(const HookSlot<Signature>& slot) {
    auto fn = slot.get();
    return fn ? *fn : std::function<Signature>();
  }

  HookSlot<FlowBackResult()> backHandler_;
  HookSlot<bool()> returnToBackground_;
  HookSlot<void(const LoginFlowState&)> beforeReady_;
};

}  // namespace vorla::flowcoordinator
