#pragma once
// What the backend reports about an account's PIN registration ("pin_status"), the material a
// new device needs to recover the account with its PIN ("pin_material"), the receipt of a PIN
// registration and an opened recovery key. The parsers read one JSON object strictly: any breach
// of a field rule fails the whole parse with IllegalStateError "Unexpected PIN response".

#include <boost/describe.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/json/json.hpp"
#include "shared/family/family_access.hpp"

namespace vorla::family {

struct PinRegistrationStatus {
  bool registered = false;
  std::optional<std::string> registrationId;
  std::int32_t attempts = 0;
  std::int64_t retryAfterMs = 0;
  bool locked = false;
  std::int32_t trustedDeviceCount = 0;
  bool passwordBackupPresent = false;
  std::string personalSpaceId;
  std::int64_t personalEpoch = 0;
  std::int64_t personalAuthorityRevision = 0;
  std::optional<std::string> familyId;
  std::optional<std::int64_t> familyEpoch;
  std::optional<std::int64_t> familyAuthorityRevision;

  bool operator==(const PinRegistrationStatus&) const = default;

  // The "pin_status" reply. 32-bit fields above 2^31 - 1 are refused, not wrapped.
  static PinRegistrationStatus parse(const platform::OrderedJson& value);
};
BOOST_DESCRIBE_STRUCT(PinRegistrationStatus, (),
                      (registered, registrationId, attempts, retryAfterMs, locked, trustedDeviceCount,
                       passwordBackupPresent, personalSpaceId, personalEpoch, personalAuthorityRevision, familyId,
                       familyEpoch, familyAuthorityRevision))

// The family's runner as the recovery material names it.
struct PinRunnerIdentity {
  std::string enrollmentId;
  std::string installationId;
  std::int64_t generation = 0;
  std::string signingPublicKey;
  std::string encryptionPublicKey;

  bool operator==(const PinRunnerIdentity&) const = default;
};
BOOST_DESCRIBE_STRUCT(PinRunnerIdentity, (),
                      (enrollmentId, installationId, generation, signingPublicKey, encryptionPublicKey))

// Compared by identity (held as std::shared_ptr<const PinRecoveryMaterial>); prints
// "PinRecoveryMaterial(REDACTED)".
struct PinRecoveryMaterial {
  using IsSecret = void;

  std::string accountId;
  std::string deviceKeyId;
  std::string devicePublicKey;  // 64 lower-case hex characters, kept as text
  std::optional<std::string> registrationId;
  std::optional<platform::Bytes> blob;  // 108 bytes
  std::string recoveryKeyId;
  platform::Bytes recoveryPublicKey;  // 32 bytes
  platform::Bytes proofEnvelope;      // 120 bytes
  std::int32_t attempts = 0;
  std::int64_t retryAfterMs = 0;
  bool locked = false;
  bool hasTrustedDevices = false;
  bool passwordRecoveryAvailable = false;
  std::optional<std::string> familyId;
  std::optional<PinRunnerIdentity> runner;

  PinRecoveryMaterial() = default;
  PinRecoveryMaterial(const PinRecoveryMaterial&) = delete;
  PinRecoveryMaterial& operator=(const PinRecoveryMaterial&) = delete;
  bool operator==(const PinRecoveryMaterial&) const = delete;
  std::string toText() const { return "PinRecoveryMaterial(REDACTED)"; }

  // The "pin_material" reply. A "runner" that is present but no object fails with the JSON
  // layer's type error (IllegalArgumentError), not the PIN message.
  static std::shared_ptr<const PinRecoveryMaterial> parse(const platform::OrderedJson& value);
};

struct PinRegistrationReceipt {
  std::string registrationId;
  std::string recoveryKeyId;
  bool guardInstalled = false;

  bool operator==(const PinRegistrationReceipt&) const = default;
};
BOOST_DESCRIBE_STRUCT(PinRegistrationReceipt, (), (registrationId, recoveryKeyId, guardInstalled))

// An opened recovery key. Compared by identity (held as std::shared_ptr<const OpenRecoveryKey>);
// prints "OpenRecoveryKey(REDACTED)"; the seed wipes itself.
struct OpenRecoveryKey {
  using IsSecret = void;

  std::string keyId;
  platform::SecretBytes seed;  // 32 bytes
  platform::Bytes publicKey;

  OpenRecoveryKey(std::string keyId, platform::SecretBytes seed, platform::Bytes publicKey)
      : keyId(std::move(keyId)), seed(std::move(seed)), publicKey(std::move(publicKey)) {}
  OpenRecoveryKey(const OpenRecoveryKey&) = delete;
  OpenRecoveryKey& operator=(const OpenRecoveryKey&) = delete;
  bool operator==(const OpenRecoveryKey&) const = delete;
  std::string toText() const { return "OpenRecoveryKey(REDACTED)"; }
};

}  // namespace vorla::family
