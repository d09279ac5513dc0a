/*
 * Supplies the checks, names and JSON form behind the runner identity and the outcomes of adopting
 * a runner. An identity from JSON passes through two stages: a plain field record is decoded
 * first, then the identity's constructor applies the rules, so replies and stored text meet the
 * same checks as code that builds one directly. The other functions map enum values to procedure
 * names, log codes and yes-or-no answers, and keep no state beyond one constant set.
 */
#include "shared/family/runner_connection/runner_identity.hpp"

#include <boost/describe.hpp>

#include <algorithm>
#include <cctype>
#include <functional>

#include "shared/model/uuid.hpp"

namespace vorla::family {

// The names are spelled out because they do not all follow from the entries:
// LIST_RUNNER_PERSONAL_GRANT maps to a name ending in "_set".
std::string_view rpc(FamilyRunnerOperation operation) {
  switch (operation) {
    case FamilyRunnerOperation::STATUS:
      return "runner_status";
    case FamilyRunnerOperation::ENROLL:
      return "runner_enrollment_begin";
    case FamilyRunnerOperation::PERSONAL_STATUS:
      return "runner_personal_status";
    case FamilyRunnerOperation::SPACE_STATUS:
      return "space_status";
    case FamilyRunnerOperation::ENVELOPE:
      return "envelope_get";
    case FamilyRunnerOperation::LIST_RUNNER_FAMILY_PROVISION:
      return "list_runner_family_provision";
    case FamilyRunnerOperation::LIST_RUNNER_SET:
      return "list_runner_set";
    case FamilyRunnerOperation::LIST_RUNNER_PERSONAL_GRANT:
      return "list_runner_personal_grant_set";
  }
  // Reached when the argument holds a number that is none of the entries, for instance after a
  // cast.
  throw platform::IllegalArgumentError();
}

void requireCanonicalUuid(std::string_view value) { model::requireCanonicalUuid(value); }

void requireLowerHex64(std::string_view value) {
  // Written as ranges, so the result does not depend on the locale and "A" to "F" fail. An empty
  // text satisfies all_of; the size test below turns it down.
  const bool lowerHex = std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  if (value.size() != 64 || !lowerHex) throw platform::IllegalArgumentError();
}

FamilyRunnerIdentity::FamilyRunnerIdentity(std::string installationId, std::string enrollmentId, std::string familyId,
                                           std::int64_t generation, std::string signingPublicKey,
                                           std::string encryptionPublicKey)
    : installationId(std::move(installationId)),
      enrollmentId(std::move(enrollmentId)),
      familyId(std::move(familyId)),
      generation(generation),
      signingPublicKey(std::move(signingPublicKey)),
      encryptionPublicKey(std::move(encryptionPublicKey)) {
  // Checks the members, after the moves; the parameters of the same names are moved-from by now.
  check();
}

// The fields are public and can be assigned after construction, so this can be run again on an
// identity that was changed.
void FamilyRunnerIdentity::check() const {
  requireCanonicalUuid(installationId);
  requireCanonicalUuid(enrollmentId);
  requireCanonicalUuid(familyId);
  // The upper bound is the largest value up to which a double represents each integer exactly, so
  // a JSON reader that uses doubles does not round a generation.
  if (generation < 1 || generation > kMaxRunnerGeneration) throw platform::IllegalArgumentError();
  requireLowerHex64(signingPublicKey);
  requireLowerHex64(encryptionPublicKey);
  if (signingPublicKey == encryptionPublicKey) throw platform::IllegalArgumentError();
}

// Mixes the same six fields that operator== compares, so equal identities hash alike. The
// multiplication wraps around on size_t, which is well defined.
std::size_t FamilyRunnerIdentity::hashCode() const noexcept {
  const std::hash<std::string> text;
  std::size_t h = text(installationId);
  h = 31 * h + text(enrollmentId);
  h = 31 * h + text(familyId);
  h = 31 * h + std::hash<std::int64_t>()(generation);
  h = 31 * h + text(signingPublicKey);
  return 31 * h + text(encryptionPublicKey);
}

const std::set<std::string>& PERSONAL_SCOPES() {
  // Built on the first call, which C++ makes thread-safe, and alive until the program exits, so
  // the returned reference stays valid for callers.
  static const std::set<std::string> scopes{"personal_context", "linked_integrations"};
  return scopes;
}

// Looks for each required scope in the grant, not the reverse: the two required ones plus "other"
// pass, "personal_context" alone does not.
bool FamilyRunnerPersonalAccess::approved() const {
  return state == "approved" &&
         std::all_of(PERSONAL_SCOPES().begin(), PERSONAL_SCOPES().end(),
                     [&](const std::string& scope) { return scopes.contains(scope); });
}

// CHANGED_DURING_ADOPTION becomes "changed_during_adoption". A value outside the enum gives an
// empty string, the fallback passed to enum_to_string.
std::string code(RunnerAdoption adoption) {
  std::string name = boost::describe::enum_to_string(adoption, "");
  // Taking unsigned char matters because std::tolower is undefined for negative values.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name;
}

bool connected(RunnerAdoption adoption) {
  return adoption == RunnerAdoption::ADOPTED || adoption == RunnerAdoption::ALREADY_CURRENT ||
         adoption == RunnerAdoption::CONNECTED_FROM_LIST;
}

FamilyRunnerPairingException::FamilyRunnerPairingException(FamilyRunnerPairingFailure reason)
    : IllegalStateError("Runner pairing rejected: " + std::string(boost::describe::enum_to_string(reason, ""))),
      reason_(reason) {}

namespace {

// The identity's keys as decoded, before the rules are applied.
struct IdentityFields {
  // Needed because FamilyRunnerIdentity has no default constructor and cannot be filled field by
  // field.
  std::string installationId;
  std::string enrollmentId;
  std::string familyId;
  std::int64_t generation = 0;
  std::string signingPublicKey;
  std::string encryptionPublicKey;

  bool operator==(const IdentityFields&) const = default;
};

// The type_identity argument carries no data; it lets overload lookup find this schema in the
// namespace of IdentityFields.
auto jsonSchema(std::type_identity<IdentityFields>) {
  using namespace model::codec;
  return recordSchema<IdentityFields>(
      "repo.family.FamilyRunnerIdentity", requiredField("installation_id", &IdentityFields::installationId),
      requiredField("enrollment_id", &IdentityFields::enrollmentId), requiredField("family_id", &IdentityFields::familyId),
      requiredField<IntegerOnlyCodec<std::int64_t>>("generation", &IdentityFields::generation),
      requiredField("signing_public_key", &IdentityFields::signingPublicKey),
      requiredField("encryption_public_key", &IdentityFields::encryptionPublicKey));
}

}  // namespace

}  // namespace vorla::family

namespace vorla::model::codec {

Json ValueCodec<family::FamilyRunnerIdentity>::encode(const family::FamilyRunnerIdentity& identity,
                                                      const JsonConfig& config) {
  return RecordCodec<family::IdentityFields>::encode(
      family::IdentityFields{identity.installationId, identity.enrollmentId, identity.familyId, identity.generation,
                             identity.signingPublicKey, identity.encryptionPublicKey},
      config);
}

// A missing or wrongly typed key fails in the record codec; an unsuitable value, such as
// generation 0, fails in the constructor afterwards.
family::FamilyRunnerIdentity ValueCodec<family::FamilyRunnerIdentity>::decode(const Json& json,
                                                                              const JsonConfig& config) {
  family::IdentityFields fields = RecordCodec<family::IdentityFields>::decode(json, config);
  return family::FamilyRunnerIdentity(std::move(fields.installationId), std::move(fields.enrollmentId),
                                      std::move(fields.familyId), fields.generation,
                                      std::move(fields.signingPublicKey), std::move(fields.encryptionPublicKey));
}

}  // namespace vorla::model::codec
