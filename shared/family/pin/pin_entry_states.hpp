#pragma once
// The states of the PIN entry and the pure functions that compute them from the recovery
// material, the runner's replies and failures, against a monotonic clock the caller reads
// (milliseconds; never wall-clock time); the attempt schedule; and what a caller does next
// after a failure. Nothing here does input or output, holds a lock or reads a clock.

#include <boost/describe.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "shared/family/pin/pin_records.hpp"
#include "shared/runner/pin_guard_records.hpp"

namespace vorla::family {

// UNREACHABLE: the connection failed (or the service said it cannot answer now); FAILED: any
// other failure of a check, which is neither a refusal of the PIN nor a connection's.
enum class PinUnavailableReason { UNREACHABLE, NOT_READY, NO_FAMILY, NO_HOST, GUARD_MISSING, CHANGED, LIST_BLOCKED, FAILED };
BOOST_DESCRIBE_ENUM(PinUnavailableReason, UNREACHABLE, NOT_READY, NO_FAMILY, NO_HOST, GUARD_MISSING, CHANGED,
                    LIST_BLOCKED, FAILED)

enum class PinRecoveryStage { UNLOCKING, LOADING, CONNECTING };
BOOST_DESCRIBE_ENUM(PinRecoveryStage, UNLOCKING, LOADING, CONNECTING)

enum class PinFailureAction {
  REGISTRATION_CHANGED,
  REBUILD_AND_RETRY_ONCE,
  RENEW_DEVICE_AND_RETRY_ONCE,
  SIGN_IN_AGAIN,
  RETRY_AFTER_ONE_SECOND,
  DROP_LOCAL_MATERIAL,
  REFRESH_ACCOUNT,
  UNREACHABLE,
  GENERIC,
};
BOOST_DESCRIBE_ENUM(PinFailureAction, REGISTRATION_CHANGED, REBUILD_AND_RETRY_ONCE, RENEW_DEVICE_AND_RETRY_ONCE,
                    SIGN_IN_AGAIN, RETRY_AFTER_ONE_SECOND, DROP_LOCAL_MATERIAL, REFRESH_ACCOUNT, UNREACHABLE, GENERIC)

enum class PinSaveStage { LOCKING, SAVING };
BOOST_DESCRIBE_ENUM(PinSaveStage, LOCKING, SAVING)

namespace pin_entry {

struct Preparing {
  bool operator==(const Preparing&) const = default;
};
BOOST_DESCRIBE_STRUCT(Preparing, (), ())

struct Ready {
  std::int32_t attemptsRemaining = 0;
  bool operator==(const Ready&) const = default;
};
BOOST_DESCRIBE_STRUCT(Ready, (), (attemptsRemaining))

struct Checking {
  bool operator==(const Checking&) const = default;
};
BOOST_DESCRIBE_STRUCT(Checking, (), ())

// With a deadline, the next attempt waits until the monotonic clock reaches it.
struct Incorrect {
  std::int32_t attemptsRemaining = 0;
  std::optional<std::int64_t> untilMonotonicMs;
  bool operator==(const Incorrect&) const = default;
};
BOOST_DESCRIBE_STRUCT(Incorrect, (), (attemptsRemaining, untilMonotonicMs))

struct Waiting {
  std::int64_t untilMonotonicMs = 0;
  std::int32_t attemptsRemaining = 0;
  bool operator==(const Waiting&) const = default;
};
BOOST_DESCRIBE_STRUCT(Waiting, (), (untilMonotonicMs, attemptsRemaining))

struct Locked {
  bool hasTrustedDevices = false;
  bool operator==(const Locked&) const = default;
};
BOOST_DESCRIBE_STRUCT(Locked, (), (hasTrustedDevices))

struct Unavailable {
  PinUnavailableReason reason = PinUnavailableReason::UNREACHABLE;
  bool operator==(const Unavailable&) const = default;
};
BOOST_DESCRIBE_STRUCT(Unavailable, (), (reason))

struct Recovering {
  bool operator==(const Recovering&) const = default;
};
BOOST_DESCRIBE_STRUCT(Recovering, (), ())

}  // namespace pin_entry

// Records print "Waiting(untilMonotonicMs=5100, attemptsRemaining=22)", singletons their name.
using PinEntryState = std::variant<pin_entry::Preparing, pin_entry::Ready, pin_entry::Checking, pin_entry::Incorrect,
                                   pin_entry::Waiting, pin_entry::Locked, pin_entry::Unavailable, pin_entry::Recovering>;

struct PinSchedule {
  static constexpr std::int64_t BASE_DELAY_MS = 60'000;
  static constexpr std::int32_t MAX_ATTEMPTS = 25;
  static constexpr std::int32_t FREE_ATTEMPTS = 5;

  // The wait before attempt k (1 to 25, else "Failed requirement."): none for the free attempts,
  // then BASE_DELAY_MS × 2^(k − 6).
  static std::int64_t waitBefore(std::int32_t k);
};

struct PinFailures {
  // What the caller does next after `failure` (none: GENERIC). Only the failure itself is
  // classified, never its causes.
  static PinFailureAction action(const std::exception_ptr& failure, bool onRecoveryRoute);
};

struct PinEntryStates {
  // NO_FAMILY and NO_HOST.
  static const std::set<PinUnavailableReason>& HOSTLESS();

  static PinEntryState from(const PinRecoveryMaterial& material, std::int64_t nowMonotonicMs);
  static PinEntryState fromStatus(const runner::PinAttemptStatus& status, bool hasTrustedDevices,
                                  std::int64_t nowMonotonicMs);
  static PinEntryState afterReply(const runner::PinAttemptReply& reply, bool hasTrustedDevices,
                                  std::int64_t nowMonotonicMs);
  // Always Unavailable: LIST_BLOCKED (the chain holds a list conflict), CHANGED (the
  // registration changed), UNREACHABLE (the failure's action is UNREACHABLE, or a connection
  // failed: an I/O error in the chain), else FAILED.
  static PinEntryState afterFailure(const std::exception_ptr& failure);
  // The failure for the log: each element of its chain by type, with its message and, for the
  // runner's and the backend's refusals, their codes. Never a PIN or a key: no element carries one.
  static std::string describe(const std::exception_ptr& failure);
  // Whether the failure or any of its causes is a list conflict or unverifiable recipients.
  static bool listBlocked(const std::exception_ptr& failure);
  static std::optional<PinEntryState> tick(const std::optional<PinEntryState>& state, std::int64_t nowMonotonicMs);
  static bool canAttempt(const std::optional<PinEntryState>& state);
  static std::optional<PinUnavailableReason> hostless(const PinRecoveryMaterial& material);
  static bool startOverLeads(const std::optional<PinEntryState>& entry);
};

}  // namespace vorla::family
