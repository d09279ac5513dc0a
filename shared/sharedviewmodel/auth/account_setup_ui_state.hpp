#pragma once
// What the account setup after a sign-in shows: nothing yet, an operation running, the PIN
// setup, the PIN entry that recovers the account on this device, no recovery possible, the
// confirmation of starting over, or an error. Immutable records; a closed family.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "shared/family/family_access_operations.hpp"
#include "shared/family/pin/pin_entry_states.hpp"
#include "shared/flowcoordinator/pin_setup_flow.hpp"

namespace vorla::sharedviewmodel {

namespace account_setup {

struct Idle {
  bool operator==(const Idle&) const = default;
};
BOOST_DESCRIBE_STRUCT(Idle, (), ())

// `message`: the progress line ("Unlocking your encrypted account…", "Signing out…", ...).
struct Working {
  std::string message;
  bool operator==(const Working&) const = default;
};
BOOST_DESCRIBE_STRUCT(Working, (), (message))

// The PIN setup runs in `mode` inside the sign-in flow; its screen draws from the PIN setup.
struct PinSetupHost {
  flowcoordinator::PinSetupMode mode = flowcoordinator::PinSetupMode::NEW_ACCOUNT;
  bool operator==(const PinSetupHost&) const = default;
};
BOOST_DESCRIBE_STRUCT(PinSetupHost, (), (mode))

struct PinEntry {
  family::PinEntryState entry = family::pin_entry::Preparing{};
  // Whole seconds, rounded up, until the wait before the next try ends; none without a wait.
  std::optional<std::int64_t> secondsRemaining;
  bool hasTrustedDevices = false;
  // A check, a refresh or the recovery after an accepted PIN runs.
  bool isSubmitting = false;
  std::optional<family::PinRecoveryStage> recoveryStage;

  // No submission runs and the entry takes a PIN now: Ready, or Incorrect without a wait.
  bool canSubmit() const;
  // Whether starting over is offered: never while recovering; for Unavailable only the
  // reasons GUARD_MISSING, NO_FAMILY and NO_HOST; always otherwise.
  bool offersStartOver() const;

  bool operator==(const PinEntry&) const = default;
};
BOOST_DESCRIBE_STRUCT(PinEntry, (), (entry, secondsRemaining, hasTrustedDevices, isSubmitting, recoveryStage))

struct NoRecovery {
  bool hasTrustedDevices = false;
  bool operator==(const NoRecovery&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoRecovery, (), (hasTrustedDevices))

struct PersonalResetConfirmation {
  family::PersonalResetPreview preview;
  bool acknowledged = false;

  // Continuing resets: the user ticked the acknowledgement and the server allows starting over.
  bool canContinue() const { return acknowledged && preview.allowed; }

  bool operator==(const PersonalResetConfirmation&) const = default;
};
BOOST_DESCRIBE_STRUCT(PersonalResetConfirmation, (), (preview, acknowledged))

struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};
BOOST_DESCRIBE_STRUCT(Error, (), (message))

}  // namespace account_setup

// Prints as the member's name and its fields ("PinEntry(entry=Ready(attemptsRemaining=25), ..."),
// "Idle" for the empty state.
using AccountSetupUiState =
    std::variant<account_setup::Idle, account_setup::Working, account_setup::PinSetupHost, account_setup::PinEntry,
                 account_setup::NoRecovery, account_setup::PersonalResetConfirmation, account_setup::Error>;

}  // namespace vorla::sharedviewmodel
