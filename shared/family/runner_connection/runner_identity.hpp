#pragma once
// The family runner as the backend and the runner report it: its identity, the family's runner
// status, the personal grant, the outcome of a replacement adoption, the checks every reply
// passes and the exceptions that tell a caller the runner changed or is out of reach.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/core/errors.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::family {

// The backend procedures that concern the runner.
enum class FamilyRunnerOperation {
  STATUS,
  ENROLL,
  PERSONAL_STATUS,
  SPACE_STATUS,
  ENVELOPE,
  LIST_RUNNER_FAMILY_PROVISION,
  LIST_RUNNER_SET,
  LIST_RUNNER_PERSONAL_GRANT,
};
BOOST_DESCRIBE_ENUM(FamilyRunnerOperation, STATUS, ENROLL, PERSONAL_STATUS, SPACE_STATUS, ENVELOPE,
                    LIST_RUNNER_FAMILY_PROVISION, LIST_RUNNER_SET, LIST_RUNNER_PERSONAL_GRANT)
// The procedure name, "runner_status" and so on.
std::string_view rpc(FamilyRunnerOperation operation);

// IllegalArgumentError "Failed requirement." unless the text is an identifier already in
// canonical form and not the all-zero one (a text that is no identifier at all fails inside
// canonicalUuid with its own message).
void requireCanonicalUuid(std::string_view value);
// IllegalArgumentError "Failed requirement." unless exactly 64 characters of 0-9a-f.
void requireLowerHex64(std::string_view value);

inline constexpr std::int64_t kMaxRunnerGeneration = 9'007'199'254'740'991;  // 2^53 - 1

// The enrolled runner of one family and generation. Every construction checks, in order: the
// three ids, the generation (1 to 2^53 - 1), both keys, and that the keys differ.
struct FamilyRunnerIdentity {
  std::string installationId;
  std::string enrollmentId;
  std::string familyId;
  std::int64_t generation = 0;
  std::string signingPublicKey;
  std::string encryptionPublicKey;

  FamilyRunnerIdentity(std::string installationId, std::string enrollmentId, std::string familyId,
                       std::int64_t generation, std::string signingPublicKey, std::string encryptionPublicKey);

  bool operator==(const FamilyRunnerIdentity&) const = default;
  std::size_t hashCode() const noexcept;

  // The rules above, on the current field values.
  void check() const;
};
BOOST_DESCRIBE_STRUCT(FamilyRunnerIdentity, (),
                      (installationId, enrollmentId, familyId, generation, signingPublicKey, encryptionPublicKey))

// The family's runner as "runner_status" reports it; only built from a checked reply.
struct FamilyRunnerStatus {
  std::string familyId;
  std::int64_t generation = 0;
  std::optional<FamilyRunnerIdentity> identity;
  bool familyReady = false;

  bool operator==(const FamilyRunnerStatus&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyRunnerStatus, (), (familyId, generation, identity, familyReady))

// "personal_context" and "linked_integrations".
const std::set<std::string>& PERSONAL_SCOPES();

// The runner's grant to the personal space of one account; only built from a checked reply.
struct FamilyRunnerPersonalAccess {
  FamilyRunnerIdentity identity;
  std::string personalSpaceId;
  std::string recipientKeyId;
  std::string publicKey;
  std::int64_t revision = 0;
  std::int64_t authorityRevision = 0;
  std::int64_t epoch = 0;
  std::set<std::string> scopes;
  std::string state;

  bool operator==(const FamilyRunnerPersonalAccess&) const = default;
  // "approved" with every personal scope (further scopes do not matter).
  bool approved() const;
};
BOOST_DESCRIBE_STRUCT(FamilyRunnerPersonalAccess, (),
                      (identity, personalSpaceId, recipientKeyId, publicKey, revision, authorityRevision, epoch,
                       scopes, state))

enum class RunnerAdoption {
  ADOPTED,
  ALREADY_CURRENT,
  ENDPOINT_CHANGED,
  OTHER_FAMILY,
  GENERATION_NOT_HIGHER,
  NOT_ACTIVE_ENROLLMENT,
  FAMILY_NOT_PROVISIONED,
  PERSONAL_NOT_APPROVED,
  PERSONAL_UNCONFIRMED,
  CHANGED_DURING_ADOPTION,
  FAILED,
  CONNECTED_FROM_LIST,
  DEVICE_NOT_LISTED,
  NO_LISTED_RUNNER,
  RUNNER_NOT_LISTED,
};
BOOST_DESCRIBE_ENUM(RunnerAdoption, ADOPTED, ALREADY_CURRENT, ENDPOINT_CHANGED, OTHER_FAMILY, GENERATION_NOT_HIGHER,
                    NOT_ACTIVE_ENROLLMENT, FAMILY_NOT_PROVISIONED, PERSONAL_NOT_APPROVED, PERSONAL_UNCONFIRMED,
                    CHANGED_DURING_ADOPTION, FAILED, CONNECTED_FROM_LIST, DEVICE_NOT_LISTED, NO_LISTED_RUNNER,
                    RUNNER_NOT_LISTED)
// The entry name in lower case, as log lines carry it.
std::string code(RunnerAdoption adoption);
// Whether the device ends up connected to a runner it trusts.
bool connected(RunnerAdoption adoption);

struct RunnerAdoptionResult {
  RunnerAdoption outcome = RunnerAdoption::FAILED;
  std::optional<FamilyRunnerIdentity> previous;
  std::optional<FamilyRunnerIdentity> current;
  std::optional<std::string> deviceKeyId;

  bool operator==(const RunnerAdoptionResult&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerAdoptionResult, (), (outcome, previous, current, deviceKeyId))

enum class FamilyRunnerPairingFailure { DIFFERENT_FAMILY };
BOOST_DESCRIBE_ENUM(FamilyRunnerPairingFailure, DIFFERENT_FAMILY)

// "Runner pairing rejected: " followed by the reason's name.
class FamilyRunnerPairingException : public platform::IllegalStateError {
 public:
  explicit FamilyRunnerPairingException(FamilyRunnerPairingFailure reason);
  FamilyRunnerPairingFailure reason() const noexcept { return reason_; }

 private:
  FamilyRunnerPairingFailure reason_;
};

// The runner behind this device changed: the device must reconnect or adopt. Callers catch the
// three kinds below as this one.
class RunnerHostChangedException : public platform::IllegalStateError {
 protected:
  explicit RunnerHostChangedException(std::string message) : IllegalStateError(std::move(message)) {}
};

class RunnerIdentityChangedException : public RunnerHostChangedException {
 public:
  RunnerIdentityChangedException() : RunnerHostChangedException("Runner identity changed; verify it again") {}
};

class RunnerReplacedException : public RunnerHostChangedException {
 public:
  RunnerReplacedException() : RunnerHostChangedException("Runner changed; reconnect to continue") {}
};

class RunnerNotConnectedException : public RunnerHostChangedException {
 public:
  RunnerNotConnectedException()
      : RunnerHostChangedException("This device is not connected to the family's runner") {}
};

class FamilySpacePausedException : public platform::IllegalStateError {
 public:
  FamilySpacePausedException()
      : IllegalStateError("The family space is paused until its host commits the next epoch") {}
};

}  // namespace vorla::family

namespace vorla::model::codec {

// The identity's JSON object with its six keys, in field order; decoding checks the rules.
template <>
struct ValueCodec<family::FamilyRunnerIdentity> {
  static Json encode(const family::FamilyRunnerIdentity& identity, const JsonConfig& config);
  static family::FamilyRunnerIdentity decode(const Json& json, const JsonConfig& config);
};

}  // namespace vorla::model::codec

template <>
struct std::hash<vorla::family::FamilyRunnerIdentity> {
  std::size_t operator()(const vorla::family::FamilyRunnerIdentity& identity) const noexcept {
    return identity.hashCode();
  }
};
