#pragma once
// The PIN setup: the introduction, the new PIN, its confirmation, the save and, for a changed
// or reset PIN, the final page. The steps are the PIN setup flow's; the screen follows
// `uiState`, keeps the first PIN itself until the second one is typed, and forwards each user
// action as one call. `outcome` carries the end of a run until its host consumes it.

#include <boost/describe.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/family/pin/pin_entry_states.hpp"
#include "shared/family/setup/family_setup_snapshot.hpp"
#include "shared/flowcoordinator/flow_back_result.hpp"
#include "shared/flowcoordinator/pin_setup_flow.hpp"
#include "shared/model/pin_policy.hpp"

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

}  // namespace vorla::sharedviewmodel
