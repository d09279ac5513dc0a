#pragma once
// What the runner's PIN guard answers: its states and outcomes, the attempt replies, its
// refusals, the session of a device in PIN recovery, and which runner endpoints may be used.

#include <boost/describe.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"

namespace vorla::runner {

enum class PinInstallResult { INSTALLED, UNCHANGED, REPLACED };
BOOST_DESCRIBE_ENUM(PinInstallResult, INSTALLED, UNCHANGED, REPLACED)
std::string_view wire(PinInstallResult result);

enum class PinGuardState { MISSING, READY, WAITING, LOCKED };
BOOST_DESCRIBE_ENUM(PinGuardState, MISSING, READY, WAITING, LOCKED)
std::string_view wire(PinGuardState state);

enum class PinAttemptState { UNAVAILABLE, READY, WAITING, LOCKED };
BOOST_DESCRIBE_ENUM(PinAttemptState, UNAVAILABLE, READY, WAITING, LOCKED)
std::string_view wire(PinAttemptState state);

struct PinGuardStatus {
  std::optional<std::string> registrationId;  // absent when the account has no registration
  PinGuardState state = PinGuardState::MISSING;
  std::int32_t attemptsRemaining = 0;
  std::int64_t retryAfterMs = 0;

  bool operator==(const PinGuardStatus&) const = default;
};
BOOST_DESCRIBE_STRUCT(PinGuardStatus, (), (registrationId, state, attemptsRemaining, retryAfterMs))

struct PinAttemptStatus {
  PinAttemptState state = PinAttemptState::UNAVAILABLE;
  std::int32_t attemptsRemaining = 0;
  std::int64_t retryAfterMs = 0;

  bool operator==(const PinAttemptStatus&) const = default;
};
BOOST_DESCRIBE_STRUCT(PinAttemptStatus, (), (state, attemptsRemaining, retryAfterMs))

namespace pin_attempt {

// A right PIN: the guard released the registration's share, which the receiver owns and wipes
// after use. Compared by identity (hold it as std::shared_ptr<const Released>); prints
// "Released(REDACTED)".
struct Released {
  using IsSecret = void;

  std::string registrationId;
  platform::Bytes share;  // 32 bytes

  Released(std::string registrationId, platform::Bytes share)
      : registrationId(std::move(registrationId)), share(std::move(share)) {}
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
};

struct Incorrect {
  std::int32_t attemptsRemaining = 0;
  std::int64_t retryAfterMs = 0;
  bool operator==(const Incorrect&) const = default;
};
BOOST_DESCRIBE_STRUCT(Incorrect, (), (attemptsRemaining, retryAfterMs))

struct Wait {
  std::int32_t attemptsRemaining = 0;
  std::int64_t retryAfterMs = 0;
  bool operator==(const Wait&) const = default;
};
BOOST_DESCRIBE_STRUCT(Wait, (), (attemptsRemaining, retryAfterMs))

struct Locked {
  bool operator==(const Locked&) const = default;
};
BOOST_DESCRIBE_STRUCT(Locked, (), ())

struct Unavailable {
  bool operator==(const Unavailable&) const = default;
};
BOOST_DESCRIBE_STRUCT(Unavailable, (), ())

}  // namespace pin_attempt

// The answer to one PIN attempt. Released compares by pointer, the others by value.
using PinAttemptReply = std::variant<std::shared_ptr<const pin_attempt::Released>, pin_attempt::Incorrect,
                                     pin_attempt::Wait, pin_attempt::Locked, pin_attempt::Unavailable>;

enum class RunnerGuardError {
  INVALID_REQUEST,
  NOT_AUTHORIZED,
  REGISTRATION_CHANGED,
  COMMITMENT_MISMATCH,
  BUSY,
  AUTHORITY_UNAVAILABLE,
  STORAGE_UNAVAILABLE,
};
BOOST_DESCRIBE_ENUM(RunnerGuardError, INVALID_REQUEST, NOT_AUTHORIZED, REGISTRATION_CHANGED, COMMITMENT_MISMATCH, BUSY,
                    AUTHORITY_UNAVAILABLE, STORAGE_UNAVAILABLE)
// The wire word of the guard's "error" reply.
std::string_view code(RunnerGuardError error);
std::optional<RunnerGuardError> guardErrorOfCode(std::string_view code);

// Message "Runner guard refused: " followed by the error's code. Not a runner client failure.
class RunnerGuardException : public platform::Error {
 public:
  explicit RunnerGuardException(RunnerGuardError error);
  RunnerGuardError error() const noexcept { return error_; }

 private:
  RunnerGuardError error_;
};

// The runner session of a device in PIN recovery. Compared by identity (hold it as
// std::shared_ptr<const PendingRunnerSession>); prints "PendingRunnerSession(REDACTED)".
struct PendingRunnerSession {
  using IsSecret = void;

  std::string endpoint;
  std::string accountId;
  std::string familyId;
  std::string enrollmentId;
  std::int64_t generation = 0;
  platform::Bytes runnerPublicKey;
  std::string pendingDeviceKeyId;
  platform::Bytes pendingDeviceSeed;
  std::string accessToken;

  PendingRunnerSession(std::string endpoint, std::string accountId, std::string familyId, std::string enrollmentId,
                       std::int64_t generation, platform::Bytes runnerPublicKey, std::string pendingDeviceKeyId,
                       platform::Bytes pendingDeviceSeed, std::string accessToken);
  PendingRunnerSession(const PendingRunnerSession&) = delete;
  PendingRunnerSession& operator=(const PendingRunnerSession&) = delete;
};

// Thrown when an endpoint text does not read as a URL.
class RunnerEndpointFormatError : public platform::IllegalArgumentError {
 public:
  using IllegalArgumentError::IllegalArgumentError;
};

// The plain-http loopback endpoint that only tests may point the app at.
inline constexpr std::string_view kLocalTestRunnerEndpoint = "http://127.0.0.1:8787";

// Whether a runner endpoint may be used at all: https with a host, or the local test endpoint
// while the test hook holds exactly it. Throws RunnerEndpointFormatError for a text that is not
// a URL.
bool isAllowedRunnerEndpoint(std::string_view endpoint);

// The process-wide hook that lets tests point the app at a local runner. Empty unless test
// code sets it (through shared/runner/testing/local_runner_test_hook.hpp); nothing in the
// application does. Thread-safe.
class LocalRunnerForTests {
 public:
  static std::optional<std::string> endpoint();

 private:
  friend class LocalRunnerTestHook;
  static void set(std::optional<std::string> endpoint);
};

}  // namespace vorla::runner
