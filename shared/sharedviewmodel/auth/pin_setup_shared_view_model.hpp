#pragma once
// The PIN setup: the introduction, the new PIN, its confirmation, the save and, for a changed
// or reset PIN, the final page. The steps are the PIN setup flow's; the screen follows
// `uiState`, keeps the first PIN itself until the second one is typed, and forwards each user
// action as one call. `outcome` carries the end of a run until its host consumes it.

#include <boost/describe.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/family/pin/pin_account_repo.hpp"
#include "shared/family/pin/pin_entry_states.hpp"
#include "shared/family/setup/family_setup_snapshot.hpp"
#include "shared/flowcoordinator/flow_back_result.hpp"
#include "shared/flowcoordinator/pin_setup_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/model/pin_policy.hpp"
#include "shared/services/device_owner_repo.hpp"

namespace vorla::sharedviewmodel {

// Why a typed PIN was refused.
enum class PinEntryError {
  NOT_ALLOWED,  // a repeated digit or a straight run
  MISMATCH,     // the second PIN differs from the first
};
BOOST_DESCRIBE_ENUM(PinEntryError, NOT_ALLOWED, MISMATCH)

struct PinSetupUiState {
  flowcoordinator::PinSetupStep step = flowcoordinator::PinSetupStep::IDLE;
  std::optional<flowcoordinator::PinSetupMode> mode;
  bool acknowledged = false;  // the intro's tick
  std::optional<PinEntryError> entryError;
  std::optional<std::string> errorMessage;  // of the last failed save
  bool isAuthenticating = false;            // the device owner is being asked
  std::optional<family::PinSaveStage> saveStage;
  bool saved = false;  // the saved confirmation is on screen

  bool canContinueFromIntro() const { return step == flowcoordinator::PinSetupStep::INTRO && acknowledged; }

  bool operator==(const PinSetupUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(PinSetupUiState, (),
                      (step, mode, acknowledged, entryError, errorMessage, isAuthenticating, saveStage, saved))

// The end of one run: its invocation, mode and result, the snapshot a completed save returned
// (new account and after a reset), and whether the run was cancelled to sign in again.
struct PinSetupOutcome {
  std::string invocation;
  flowcoordinator::PinSetupMode mode = flowcoordinator::PinSetupMode::NEW_ACCOUNT;
  flowcoordinator::PinSetupResult result = flowcoordinator::PinSetupResult::CANCELLED;
  std::optional<family::FamilySetupSnapshot> snapshot;
  bool signInAgain = false;

  bool operator==(const PinSetupOutcome&) const = default;
};
BOOST_DESCRIBE_STRUCT(PinSetupOutcome, (), (invocation, mode, result, snapshot, signInAgain))

class PinSetupSharedViewModel {
 public:
  virtual ~PinSetupSharedViewModel() = default;

  // Its current value can be read at once.
  virtual platform::StateStream<PinSetupUiState> uiState() const = 0;
  // None while no run has finished (or its outcome was consumed).
  virtual platform::StateStream<std::optional<PinSetupOutcome>> outcome() const = 0;
  // At INTRO: the tick.
  virtual void setAcknowledged(bool value) = 0;
  // At INTRO with the tick: on to CREATE, the entry error cleared.
  virtual void continueFromIntro() = 0;
  // At CREATE: an allowed PIN moves on to CONFIRM (true); any other sets NOT_ALLOWED (false).
  // False at any other step. Never log `pin`.
  virtual bool firstPinEntered(const std::string& pin) = 0;
  // At CONFIRM: equal and allowed PINs are saved (SAVING); otherwise back to CREATE with
  // MISMATCH. Never log either PIN.
  virtual void confirmPinEntered(const std::string& first, const std::string& second) = 0;
  // One step back (or the run cancelled at its first), the entry error cleared.
  virtual flowcoordinator::FlowBackResult requestBack() = 0;
  // The saved confirmation has been on screen long enough: the run goes on.
  virtual void savedConfirmationShown() = 0;
  // The user left the DONE page: the run ends.
  virtual void acknowledgeDone() = 0;
};

// Steps like the flow on the calls the screen makes (the PIN rule included), records them and
// publishes what the test sets; for tests of the screens.
class FakePinSetupSharedViewModel final : public PinSetupSharedViewModel {
 public:
  using Step = flowcoordinator::PinSetupStep;

  platform::StateStream<PinSetupUiState> uiState() const override { return state.asStateStream(); }
  platform::StateStream<std::optional<PinSetupOutcome>> outcome() const override { return outcomes.asStateStream(); }

  void setAcknowledged(bool value) override {
    acknowledgements.push_back(value);
    edit([&](PinSetupUiState& s) {
      if (s.step == Step::INTRO) s.acknowledged = value;
    });
  }
  void continueFromIntro() override {
    ++continues;
    edit([](PinSetupUiState& s) {
      if (!s.canContinueFromIntro()) return;
      s.step = Step::CREATE;
      s.entryError.reset();
    });
  }
  bool firstPinEntered(const std::string& pin) override {
    firstPins.push_back(pin);
    if (state.value().step != Step::CREATE) return false;
    const bool allowed = model::PinPolicy::isAllowedNew(pin);
    edit([&](PinSetupUiState& s) {
      if (allowed) s.step = Step::CONFIRM;
      s.entryError = allowed ? std::nullopt : std::optional(PinEntryError::NOT_ALLOWED);
    });
    return allowed;
  }
  void confirmPinEntered(const std::string& first, const std::string& second) override {
    confirmations.emplace_back(first, second);
    edit([&](PinSetupUiState& s) {
      if (s.step != Step::CONFIRM) return;
      if (first == second && model::PinPolicy::isAllowedNew(second)) {
        s.step = Step::SAVING;
        s.saveStage = family::PinSaveStage::LOCKING;
        s.entryError.reset();
      } else {
        s.step = Step::CREATE;
        s.entryError = PinEntryError::MISMATCH;
      }
    });
  }
  flowcoordinator::FlowBackResult requestBack() override {
    ++backs;
    edit([](PinSetupUiState& s) {
      if (s.step == Step::CONFIRM) s.step = Step::CREATE;
      else if (s.step == Step::CREATE) s.step = Step::INTRO;
      s.entryError.reset();
    });
    return flowcoordinator::FlowBackResult::NAVIGATED;
  }
  void savedConfirmationShown() override { ++savedShown; }
  void acknowledgeDone() override { ++doneAcknowledged; }

  platform::MutableStateStream<PinSetupUiState> state{PinSetupUiState{}};
  platform::MutableStateStream<std::optional<PinSetupOutcome>> outcomes{std::nullopt};
  std::vector<bool> acknowledgements;
  int continues = 0;
  std::vector<std::string> firstPins;
  std::vector<std::pair<std::string, std::string>> confirmations;
  int backs = 0;
  int savedShown = 0;
  int doneAcknowledged = 0;

 private:
  template <class F>
  void edit(F change) {
    state.update([&](PinSetupUiState s) {
      change(s);
      return s;
    });
  }
};

// The PIN setup over the PIN setup flow and the PIN account repository. A run starts with
// `begin` (or, for a change, `beginFromSettings` behind the device owner's confirmation) and
// ends in one outcome keyed by its invocation; the host acts on it and calls
// `consumeInvocation`. The save and the owner check run as tasks of `scope`; every change of
// the UI state and of the outcome is one atomic update.
class DefaultPinSetupSharedViewModel final : public PinSetupSharedViewModel, public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "pinSetup";
  static constexpr std::string_view LOG_TAG = "PinSetup";
  static constexpr std::string_view CHANGE_FROM_SETTINGS = "Changing the PIN starts from Settings";
  static constexpr std::chrono::milliseconds SAVED_CONFIRMATION_HOLD{1500};

  // `scope`: a supervisor on the default pool; its clock times the saved confirmation's hold.
  DefaultPinSetupSharedViewModel(std::shared_ptr<family::IPinAccountRepo> pins,
                                 std::shared_ptr<flowcoordinator::PinSetupFlowCoordinator> coordinator,
                                 std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner,
                                 std::shared_ptr<lumar::IAnalyticsService> analytics, const platform::Scope& scope);
  ~DefaultPinSetupSharedViewModel() override;

  platform::StateStream<PinSetupUiState> uiState() const override { return state_.asStateStream(); }
  platform::StateStream<std::optional<PinSetupOutcome>> outcome() const override { return outcome_.asStateStream(); }
  void setAcknowledged(bool value) override;
  void continueFromIntro() override;
  bool firstPinEntered(const std::string& pin) override;
  void confirmPinEntered(const std::string& first, const std::string& second) override;
  flowcoordinator::FlowBackResult requestBack() override;
  void savedConfirmationShown() override;
  void acknowledgeDone() override;

  // Starts a run in `mode` for the account, or rejoins the active run of that mode; its
  // invocation. CHANGE is refused (IllegalArgumentError): it starts from Settings.
  std::string begin(flowcoordinator::PinSetupMode mode, const std::string& accountId);
  // Asks the device owner, then starts a CHANGE run and calls `onStarted`. Nothing while a
  // check or a run is in progress; a refused check starts nothing.
  void beginFromSettings(const std::string& accountId, std::function<void()> onStarted);
  // Abandons the run (not while saving).
  void cancel();
  // The host has acted on the outcome of `invocation`: the flow returns to idle. The outcome of
  // another run is left alone.
  void consumeInvocation(const std::string& invocation);
  // Drops the run's tasks and private state; the outcome and the flow stay.
  void reset() override;
  // At INTRO with nothing to go back to.
  bool isAtRoot() const;

  // Copies the flow's step into the UI state and publishes the outcome of an ended run; the
  // first form keeps the entry error and the message.
  void syncFromFlow();
  void syncFromFlow(std::optional<PinEntryError> entryError, std::optional<std::string> errorMessage);
  const std::shared_ptr<flowcoordinator::PinSetupFlowCoordinator>& coordinator() const { return coordinator_; }

 private:
  std::string startFlow(flowcoordinator::PinSetupMode mode, const std::string& accountId);
  void publishOutcome(bool signInAgain);
  void save(flowcoordinator::PinSetupMode mode, const std::string& accountId, const std::string& pin,
            const std::string& invocation);
  void finishSaved(flowcoordinator::PinSetupMode mode, const std::string& invocation);
  void saveFailed(const std::exception_ptr& failure);
  // The save task gives up its slot once the flow has left SAVING and before the screen is
  // told: a confirmation made once the outcome shows starts the next save even while the task
  // is still winding down. No-op outside the task holding the slot.
  void endSave();
  bool isCurrentInvocation(const std::string& invocation) const;
  template <class F>
  void edit(F change) {
    state_.update([&](PinSetupUiState s) {
      change(s);
      return s;
    });
  }

  std::shared_ptr<family::IPinAccountRepo> pins_;
  std::shared_ptr<flowcoordinator::PinSetupFlowCoordinator> coordinator_;
  std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner_;
  platform::MutableStateStream<PinSetupUiState> state_{PinSetupUiState{}};
  platform::MutableStateStream<std::optional<PinSetupOutcome>> outcome_{std::nullopt};
  platform::MutableStateStream<bool> savedConfirmationSeen_{false};

  mutable std::mutex mutex_;  // the fields below; never held while calling out
  std::optional<std::string> accountId_;
  std::optional<family::FamilySetupSnapshot> snapshot_;
  std::shared_ptr<platform::Job> saveJob_;  // the save until the flow has left SAVING
  std::shared_ptr<platform::Job> startJob_;

  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
