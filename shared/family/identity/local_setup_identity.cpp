/*
 * Folds the fields of the two identity records into hash codes and reads a Boolean that may be
 * null in JSON. A pending reset enters the identity's hash as one field through its own hashCode,
 * so a change in either record's field order changes the result.
 */
#include "shared/family/identity/local_setup_identity.hpp"

#include <functional>

namespace vorla::family {

namespace {

std::size_t hashOf(const std::string& text) { return std::hash<std::string>()(text); }
std::size_t hashOf(const std::optional<std::string>& text) { return text ? hashOf(*text) : 0; }
std::size_t hashOf(bool value) { return value ? 1231 : 1237; }
std::size_t hashOf(const std::optional<PendingReset>& reset) { return reset ? reset->hashCode() : 0; }

}  // namespace

std::size_t PendingReset::hashCode() const noexcept {
  std::size_t h = hashOf(recoveryKeyId);
  // Unsigned arithmetic wraps on overflow, so long chains stay well defined. With field hashes 2
  // and 5 the step gives 31 × 2 + 5 = 67.
  for (const std::string* field : {&recoveryPublicKey, &proofEnvelope, &proofHash}) h = 31 * h + hashOf(*field);
  return h;
}

std::size_t LocalSetupIdentity::hashCode() const noexcept {
  std::size_t h = hashOf(deviceSeed);
  for (const std::string* field :
       {&deviceKeyId, &devicePublicKey, &personalSpaceId, &recoveryKeyId, &recoveryPublicKey, &proofEnvelope, &proofHash}) {
    h = 31 * h + hashOf(*field);
  }
  h = 31 * h + hashOf(confirmed);
  for (const std::optional<std::string>* field :
       {&passwordBackup, &proposedFamilyId, &sessionId, &replacesDeviceKeyId, &pinRegistrationId, &pinBlob,
        &pinCommitment, &pendingPinMaterial}) {
    h = 31 * h + hashOf(*field);
  }
  return 31 * h + hashOf(pendingReset);
}

bool NullAsFalseCodec::decode(const model::codec::Json& json, const model::codec::JsonConfig& config) {
  // Null is settled before the plain Boolean codec sees it; other values go through that codec.
  if (json.is_null()) return false;
  return model::codec::ValueCodec<bool>::decode(json, config);
}

}  // namespace vorla::family
