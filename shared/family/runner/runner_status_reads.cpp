/*
 * Turns the backend's JSON replies about a family's runner into typed values, failing on the first
 * field that breaks a rule. RunnerStatusReads sends the two procedures through a single callable,
 * whichever client lies behind it, and CheckedRunnerReads interprets what comes back using the
 * small field readers at the top. A runner status reaches the cache after its whole reply has been
 * checked, under an observation taken before the call. Personal grants and space statuses are
 * checked in the same manner but are not cached.
 */
#include "shared/family/runner/runner_status_reads.hpp"

#include <charconv>

#include "platform/json/json_error.hpp"
#include "platform/json/readers.hpp"

namespace vorla::family {

namespace runner_reply {

namespace {

// Returns a reference, so a missing key needs an object that outlives the call: the shared static
// null. Callers therefore cannot tell a missing key from an explicit null.
const platform::OrderedJson& member(const platform::OrderedJson& object, const std::string& key) {
  static const platform::OrderedJson null;
  auto found = object.find(key);
  return found == object.end() ? null : *found;
}

// A JSON null counts as primitive here, so callers for whom null has a meaning of its own test for
// it first.
bool isPrimitive(const platform::OrderedJson& value) { return !value.is_object() && !value.is_array(); }

}  // namespace

std::optional<std::string> textOf(const platform::OrderedJson& object, const std::string& key) {
  const platform::OrderedJson& value = member(object, key);
  if (value.is_null()) return std::nullopt;
  if (!isPrimitive(value)) throw platform::IllegalArgumentError("Element " + key + " is not a JSON primitive");
  return platform::primitiveContent(value);
}

std::int64_t integerOf(const platform::OrderedJson& object, const std::string& key) {
  auto found = object.find(key);
  if (found == object.end() || !isPrimitive(*found)) {
    throw platform::IllegalArgumentError("Element " + key + " is not a JSON primitive");
  }
  const std::string content = platform::primitiveContent(*found);
  std::int64_t value = 0;
  const char* begin = content.data();
  const char* end = begin + content.size();
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is skipped by hand
  // and "+7" reads as 7.
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole text must be consumed: "12a" stops before its end, empty text has no digits, and a
  // number beyond 64 bits sets an error code. All of them end in the same failure.
  if (begin == end || ec != std::errc() || ptr != end) {
    throw platform::NumberFormatError("For input string: \"" + content + "\"");
  }
  // Text such as "-1" is a well-formed integer, so it passes the parse above and is refused here
  // as out of range.
  if (value < 0 || value > kMaxRunnerGeneration) throw platform::IllegalArgumentError();
  return value;
}

}  // namespace runner_reply

using runner_reply::integerOf;
using runner_reply::textOf;

namespace {

// Compares the primitive's content with the exact lower-case words, so "True" or 1 is refused
// rather than converted. A missing key fails too; it does not count as false.
bool readsAsBoolean(const platform::OrderedJson& object, const std::string& key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_object() || found->is_array()) {
    throw platform::IllegalArgumentError("Element " + key + " is not a JSON primitive");
  }
  const std::string content = platform::primitiveContent(*found);
  if (content == "true") return true;
  if (content == "false") return false;
  throw platform::JsonError(platform::JsonErrorKind::WrongType, "\"" + content + "\" does not represent a Boolean", key,
                            "/" + key);
}

// Called before fields are looked up, so that a reply of the wrong shape fails as such and not as
// a missing or mismatched field.
void requireObject(const platform::OrderedJson& reply) {
  if (!reply.is_object()) throw platform::IllegalArgumentError("Element is not a JSON object");
}

// Missing and null both fail, but empty text passes; callers that need a particular form check it
// afterwards.
std::string requireText(const platform::OrderedJson& object, const std::string& key) {
  std::optional<std::string> text = textOf(object, key);
  if (!text) throw platform::NullValueError();
  return std::move(*text);
}

}  // namespace

RunnerStatusReads RunnerStatusReads::over(std::shared_ptr<IFamilyRunnerBackend> backend) {
  return RunnerStatusReads([backend = std::move(backend)](const std::string& accountId, FamilyRunnerOperation operation,
                                                          const platform::OrderedJson& parameters) {
    return backend->call(accountId, operation, parameters);
  });
}

RunnerStatusReads RunnerStatusReads::over(std::shared_ptr<services::IAccountRpc> rpc) {
  return RunnerStatusReads([rpc = std::move(rpc)](const std::string& accountId, FamilyRunnerOperation operation,
                                                  const platform::OrderedJson& parameters) {
    // The captured client is also called rpc and hides the function that maps an operation to its
    // procedure name, hence the family:: qualification.
    return rpc->call(accountId, std::string(family::rpc(operation)), parameters);
  });
}

platform::OrderedJson RunnerStatusReads::status(const std::string& accountId, const std::string& familyId) const {
  return call_(accountId, FamilyRunnerOperation::STATUS, platform::OrderedJson{{"p_family_id", familyId}});
}

platform::OrderedJson RunnerStatusReads::personal(const std::string& accountId, const std::string& enrollmentId) const {
  return call_(accountId, FamilyRunnerOperation::PERSONAL_STATUS,
               platform::OrderedJson{{"p_enrollment_id", enrollmentId}});
}

CheckedRunnerReads::CheckedRunnerReads(RunnerStatusReads reads, SpaceKeyReads spaceKeys,
                                       std::shared_ptr<RunnerStatusCache> cache)
    : reads_(std::move(reads)), spaceKeys_(std::move(spaceKeys)), cache_(std::move(cache)) {}

FamilyRunnerStatus CheckedRunnerReads::readStatus(const std::string& accountId, const std::string& familyId) {
  requireCanonicalUuid(familyId);
  // Must come before the call: a forget that arrives while the reply is under way then raises the
  // generation past this one, and the outdated status is not stored.
  const RunnerStatusCache::Observation observation = cache_->observing();
  const platform::OrderedJson reply = reads_.status(accountId, familyId);
  requireObject(reply);
  // textOf yields an optional, so a reply without family_id compares unequal and fails here as
  // well.
  if (textOf(reply, "family_id") != familyId) throw platform::IllegalStateError();
  const std::int64_t generation = integerOf(reply, "generation");
  const std::optional<std::string> enrollmentId = textOf(reply, "enrollment_id");

  std::optional<FamilyRunnerIdentity> identity;
  // Without an enrollment there is no runner, and stray runner keys would contradict that. The
  // generation is still required and kept in the status, although no identity is built from it.
  if (!enrollmentId) {
    for (const char* key : {"installation_id", "signing_public_key", "encryption_public_key"}) {
      if (textOf(reply, key)) throw platform::IllegalStateError();
    }
  } else {
    std::string installationId = requireText(reply, "installation_id");
    std::string signingPublicKey = requireText(reply, "signing_public_key");
    std::string encryptionPublicKey = requireText(reply, "encryption_public_key");
    identity.emplace(std::move(installationId), *enrollmentId, familyId, generation, std::move(signingPublicKey),
                     std::move(encryptionPublicKey));
  }
  // Required in both cases, with or without a runner.
  const bool familyReady = readsAsBoolean(reply, "space_writable");
  FamilyRunnerStatus status{familyId, generation, std::move(identity), familyReady};
  // Reached only when the whole reply was acceptable, so a broken reply changes nothing in the
  // cache from here. A status without an identity makes the cache forget the account.
  cache_->observed(accountId, status, observation);
  return status;
}

std::optional<FamilyRunnerPersonalAccess> CheckedRunnerReads::readPersonal(const FamilyDeviceIdentity& device,
                                                                           const FamilyRunnerIdentity& identity) {
  const platform::OrderedJson reply = reads_.personal(device.accountId, identity.enrollmentId);
  // Has to precede requireObject, which would reject null, although null is the regular answer for
  // a runner without a grant.
  if (reply.is_null()) return std::nullopt;
  requireObject(reply);
  // The grant must belong to this device's personal space and also deliver to its own account; a
  // match on one of the two is not enough.
  if (textOf(reply, "space_id") != device.personalSpaceId || textOf(reply, "output_account_id") != device.accountId) {
    throw platform::IllegalStateError();
  }
  if (textOf(reply, "enrollment_id") != identity.enrollmentId) throw platform::IllegalStateError();

  std::string recipientKeyId = requireText(reply, "recipient_key_id");
  requireCanonicalUuid(recipientKeyId);
  // The personal recipient key needs an id of its own; one that repeats the enrollment id is
  // refused.
  if (recipientKeyId == identity.enrollmentId) throw platform::IllegalStateError();
  std::string publicKey = requireText(reply, "public_key");
  requireLowerHex64(publicKey);

  auto scopesFound = reply.find("scopes");
  if (scopesFound == reply.end() || !scopesFound->is_array()) {
    throw platform::IllegalArgumentError("Element scopes is not a JSON array");
  }
  // The set folds duplicates, so a scope listed twice is kept once. An empty array is accepted and
  // gives a grant without scopes.
  std::set<std::string> scopes;
  for (const auto& element : *scopesFound) {
    if (element.is_object() || element.is_array()) {
      throw platform::IllegalArgumentError("Element of scopes is not a JSON primitive");
    }
    scopes.insert(platform::primitiveContent(element));
  }
  // One unknown scope fails the whole reply; dropping it silently would present the grant as
  // something other than what the backend recorded.
  for (const std::string& scope : scopes) {
    if (!PERSONAL_SCOPES().contains(scope)) throw platform::IllegalStateError();
  }

  std::string state = requireText(reply, "state");
  if (state != "pending" && state != "approved" && state != "revoked") throw platform::IllegalStateError();
  const std::int64_t revision = integerOf(reply, "revision");
  // integerOf allows zero, but a grant's revision must be at least 1. The authority revision and
  // the epoch below may be zero.
  if (revision == 0) throw platform::IllegalStateError();
  const std::int64_t authorityRevision = integerOf(reply, "authority_revision");
  const std::int64_t epoch = integerOf(reply, "epoch");
  return FamilyRunnerPersonalAccess{identity,     device.personalSpaceId, std::move(recipientKeyId),
                                    std::move(publicKey), revision, authorityRevision, epoch, std::move(scopes),
                                    std::move(state)};
}

// Only the space id is checked here. The rest of the object goes back unread, and callers can
// apply the runner_reply readers to the further keys they need.
platform::OrderedJson CheckedRunnerReads::spaceStatus(const std::string& accountId, const std::string& spaceId) {
  platform::OrderedJson reply = spaceKeys_.status(accountId, spaceId);
  if (textOf(reply, "space_id") != spaceId) throw platform::IllegalStateError();
  return reply;
}

}  // namespace vorla::family
