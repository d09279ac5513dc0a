#pragma once
// Everything this device keeps about its own membership in one account, stored as JSON text
// under "identity." + account id by the device identity store: the device seed and keys, the
// personal space, the recovery key and its proof, the PIN registration made here, and the
// steps of a setup or reset that wait for the server's confirmation.

#include <boost/describe.hpp>

#include <cstddef>
#include <optional>
#include <string>

#include "shared/model/codec/record_json.hpp"

namespace vorla::family {

// A personal reset waiting until the server confirms this device. Prints its values.
struct PendingReset {
  std::string recoveryKeyId;
  std::string recoveryPublicKey;
  std::string proofEnvelope;
  std::string proofHash;

  bool operator==(const PendingReset&) const = default;
  std::size_t hashCode() const noexcept;
};
BOOST_DESCRIBE_STRUCT(PendingReset, (), (recoveryKeyId, recoveryPublicKey, proofEnvelope, proofHash))

// Prints "LocalSetupIdentity(REDACTED)" whatever it holds. The JSON keys are the field names,
// in field order; keys deviceSeed to proofHash are required, the others default when missing
// or null.
struct LocalSetupIdentity {
  using IsSecret = void;

  std::string deviceSeed;       // 32 bytes, standard base64 with padding
  std::string deviceKeyId;
  std::string devicePublicKey;  // lower-case hex of the seed's X25519 public key
  std::string personalSpaceId;
  std::string recoveryKeyId;
  std::string recoveryPublicKey;
  std::string proofEnvelope;
  std::string proofHash;
  bool confirmed = false;
  std::optional<std::string> passwordBackup;
  std::optional<std::string> proposedFamilyId;
  std::optional<std::string> sessionId;
  std::optional<std::string> replacesDeviceKeyId;
  std::optional<std::string> pinRegistrationId;
  std::optional<std::string> pinBlob;
  std::optional<std::string> pinCommitment;
  std::optional<std::string> pendingPinMaterial;
  std::optional<PendingReset> pendingReset;

  bool operator==(const LocalSetupIdentity&) const = default;
  // h = hash(field 0), then h = 31 × h + hash(next field); yes 1231, no 1237, absent 0.
  std::size_t hashCode() const noexcept;
};
BOOST_DESCRIBE_STRUCT(LocalSetupIdentity, (),
                      (deviceSeed, deviceKeyId, devicePublicKey, personalSpaceId, recoveryKeyId, recoveryPublicKey,
                       proofEnvelope, proofHash, confirmed, passwordBackup, proposedFamilyId, sessionId,
                       replacesDeviceKeyId, pinRegistrationId, pinBlob, pinCommitment, pendingPinMaterial,
                       pendingReset))

// A JSON null where a Boolean with a default belongs reads as that default (false).
struct NullAsFalseCodec {
  static model::codec::Json encode(bool value, const model::codec::JsonConfig&) { return model::codec::Json(value); }
  static bool decode(const model::codec::Json& json, const model::codec::JsonConfig& config);
};

inline auto jsonSchema(std::type_identity<PendingReset>) {
  using namespace model::codec;
  return recordSchema<PendingReset>("repo.family.PendingReset",  //
                                    requiredField("recoveryKeyId", &PendingReset::recoveryKeyId),
                                    requiredField("recoveryPublicKey", &PendingReset::recoveryPublicKey),
                                    requiredField("proofEnvelope", &PendingReset::proofEnvelope),
                                    requiredField("proofHash", &PendingReset::proofHash));
}

inline auto jsonSchema(std::type_identity<LocalSetupIdentity>) {
  using namespace model::codec;
  using R = LocalSetupIdentity;
  return recordSchema<R>("repo.family.LocalSetupIdentity",  //
                         requiredField("deviceSeed", &R::deviceSeed), requiredField("deviceKeyId", &R::deviceKeyId),
                         requiredField("devicePublicKey", &R::devicePublicKey),
                         requiredField("personalSpaceId", &R::personalSpaceId),
                         requiredField("recoveryKeyId", &R::recoveryKeyId),
                         requiredField("recoveryPublicKey", &R::recoveryPublicKey),
                         requiredField("proofEnvelope", &R::proofEnvelope), requiredField("proofHash", &R::proofHash),
                         optionalField<NullAsFalseCodec>("confirmed", &R::confirmed),
                         optionalField("passwordBackup", &R::passwordBackup),
                         optionalField("proposedFamilyId", &R::proposedFamilyId),
                         optionalField("sessionId", &R::sessionId),
                         optionalField("replacesDeviceKeyId", &R::replacesDeviceKeyId),
                         optionalField("pinRegistrationId", &R::pinRegistrationId),
                         optionalField("pinBlob", &R::pinBlob), optionalField("pinCommitment", &R::pinCommitment),
                         optionalField("pendingPinMaterial", &R::pendingPinMaterial),
                         optionalField("pendingReset", &R::pendingReset));
}

}  // namespace vorla::family
