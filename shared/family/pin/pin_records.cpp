/*
 * Turns two JSON replies into typed records and refuses a reply that breaks a rule, so callers
 * never receive a half-filled record. Each parse first reads the fields through PinReader, which
 * checks type, range and form one field at a time, and then compares fields that must agree with
 * each other. Later code relies on those agreements, for example when it subtracts the attempts
 * from the maximum.
 */
#include "shared/family/pin/pin_records.hpp"

#include <algorithm>
#include <limits>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

// Being noreturn, it lets the readers use a value right after a failed check would have thrown,
// with no fallback return.
[[noreturn]] void unexpected() { throw platform::IllegalStateError(std::string(kUnexpectedPinResponse)); }

// Reads fields of one reply object by the PIN rules; every breach is "Unexpected PIN response".
class PinReader {
 public:
  // Keeps a reference and no copy, so the JSON object must outlive the reader.
  explicit PinReader(const platform::OrderedJson& object) : object_(object) {
    if (!object_.is_object()) unexpected();
  }

  // Absent and JSON null alike read as none.
  const platform::OrderedJson* optional(const char* key) const {
    auto found = object_.find(key);
    if (found == object_.end() || found->is_null()) return nullptr;
    return &*found;
  }
  const platform::OrderedJson& required(const char* key) const {
    const platform::OrderedJson* value = optional(key);
    if (!value) unexpected();
    return *value;
  }

  bool boolean(const char* key) const {
    const platform::OrderedJson& value = required(key);
    if (!value.is_boolean()) unexpected();
    return value.get<bool>();
  }

  // Unsigned values are handled first because converting one above 2^63 - 1 to the signed type
  // would not preserve it: 9223372036854775808 is refused here. A number stored as floating point,
  // such as 3.0, is refused too, even though it is whole.
  static std::int64_t nonNegative(const platform::OrderedJson& value) {
    if (value.is_number_unsigned()) {
      if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) unexpected();
      return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer()) unexpected();
    const std::int64_t number = value.get<std::int64_t>();
    if (number < 0) unexpected();
    return number;
  }
  std::int64_t integer(const char* key) const { return nonNegative(required(key)); }
  std::optional<std::int64_t> optionalInteger(const char* key) const {
    const platform::OrderedJson* value = optional(key);
    // Only absence or null gives none; a value that is present but malformed still fails, as the
    // other optional readers also ensure.
    if (!value) return std::nullopt;
    return nonNegative(*value);
  }
  // A 32-bit field: a value above 2^31 - 1 is refused rather than wrapped.
  std::int32_t integer32(const char* key) const {
    const std::int64_t value = integer(key);
    if (value > std::numeric_limits<std::int32_t>::max()) unexpected();
    return static_cast<std::int32_t>(value);
  }

  // The text is checked but never normalised, so ids from different replies can be compared as
  // plain strings.
  static std::string uuidOf(const platform::OrderedJson& value) {
    if (!value.is_string()) unexpected();
    std::string text = value.get<std::string>();
    if (!model::isInCanonicalForm(text)) unexpected();
    return text;
  }
  std::string uuid(const char* key) const { return uuidOf(required(key)); }
  std::optional<std::string> optionalUuid(const char* key) const {
    const platform::OrderedJson* value = optional(key);
    if (!value) return std::nullopt;
    return uuidOf(*value);
  }

  // The length counts hex digits, not bytes: 64 digits make 32 bytes. Upper-case digits are
  // refused, which leaves one accepted spelling for each value.
  static std::string hexTextOf(const platform::OrderedJson& value, std::size_t length) {
    if (!value.is_string()) unexpected();
    std::string text = value.get<std::string>();
    // all_of is true for an empty range, so emptiness is tested separately.
    const bool lowerHex = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    if (!lowerHex || text.size() != length) unexpected();
    return text;
  }
  std::string hexText(const char* key, std::size_t length) const { return hexTextOf(required(key), length); }
  platform::Bytes hex(const char* key, std::size_t length) const { return platform::fromHex(hexText(key, length)); }
  std::optional<platform::Bytes> optionalHex(const char* key, std::size_t length) const {
    const platform::OrderedJson* value = optional(key);
    if (!value) return std::nullopt;
    return platform::fromHex(hexTextOf(*value, length));
  }

  // An empty string passes; only the type is checked.
  std::string text(const char* key) const {
    const platform::OrderedJson& value = required(key);
    if (!value.is_string()) unexpected();
    return value.get<std::string>();
  }

 private:
  const platform::OrderedJson& object_;
};

// Must equal PinSchedule::MAX_ATTEMPTS: PinEntryStates::from subtracts the parsed attempts from
// that constant, and a higher limit here could make the remainder negative.
constexpr std::int32_t kMaxAttempts = 25;

// The lock must agree with the count: 25 with locked and 24 without pass, while 25 without, 24
// with, and 26 either way fail. A negative count has already been refused by integer32.
void requireAttemptsAndLock(std::int32_t attempts, bool locked) {
  if (attempts > kMaxAttempts || locked != (attempts == kMaxAttempts)) unexpected();
}

// The ids must be canonical, but the two public keys are taken as plain text with no check of
// length or alphabet.
PinRunnerIdentity runnerOf(const platform::OrderedJson& value) {
  const PinReader runner(value);
  return PinRunnerIdentity{runner.uuid("enrollment_id"), runner.uuid("installation_id"), runner.integer("generation"),
                           runner.text("signing_public_key"), runner.text("encryption_public_key")};
}

}  // namespace

PinRegistrationStatus PinRegistrationStatus::parse(const platform::OrderedJson& value) {
  const PinReader reply(value);
  PinRegistrationStatus status;
  status.registered = reply.boolean("registered");
  status.registrationId = reply.optionalUuid("registration_id");
  status.attempts = reply.integer32("attempts");
  status.retryAfterMs = reply.integer("retry_after_ms");
  status.locked = reply.boolean("locked");
  status.trustedDeviceCount = reply.integer32("trusted_device_count");
  status.passwordBackupPresent = reply.boolean("password_backup_present");
  status.personalSpaceId = reply.uuid("personal_space_id");
  status.personalEpoch = reply.integer("personal_epoch");
  status.personalAuthorityRevision = reply.integer("personal_authority_revision");
  status.familyId = reply.optionalUuid("family_id");
  status.familyEpoch = reply.optionalInteger("family_epoch");
  status.familyAuthorityRevision = reply.optionalInteger("family_authority_revision");

  // A registration id must be present exactly when registered is true, so later code can test
  // either one.
  if (status.registered != status.registrationId.has_value()) unexpected();
  // Epoch and authority revision come as a pair, and the pair needs a family id. A family id alone
  // is accepted, so code using the epoch must test for it separately.
  if (status.familyEpoch.has_value() != status.familyAuthorityRevision.has_value()) unexpected();
  if (status.familyEpoch && !status.familyId) unexpected();
  requireAttemptsAndLock(status.attempts, status.locked);
  return status;
}

std::shared_ptr<const PinRecoveryMaterial> PinRecoveryMaterial::parse(const platform::OrderedJson& value) {
  const PinReader reply(value);
  auto material = std::make_shared<PinRecoveryMaterial>();
  material->accountId = reply.uuid("account_id");
  material->deviceKeyId = reply.uuid("device_key_id");
  material->devicePublicKey = reply.hexText("device_public_key", 64);
  material->registrationId = reply.optionalUuid("registration_id");
  // 216 digits become 108 bytes. The device public key above stays as hex text, while this field,
  // the recovery public key and the proof envelope are decoded.
  material->blob = reply.optionalHex("blob", 216);
  material->recoveryKeyId = reply.uuid("recovery_key_id");
  material->recoveryPublicKey = reply.hex("recovery_public_key", 64);
  material->proofEnvelope = reply.hex("proof_envelope", 240);
  material->attempts = reply.integer32("attempts");
  material->retryAfterMs = reply.integer("retry_after_ms");
  material->locked = reply.boolean("locked");
  material->hasTrustedDevices = reply.boolean("has_trusted_devices");
  material->passwordRecoveryAvailable = reply.boolean("password_recovery_available");
  material->familyId = reply.optionalUuid("family_id");
  if (const platform::OrderedJson* runner = reply.optional("runner")) {
    // Checked before PinReader sees the value, so a runner of the wrong type raises
    // IllegalArgumentError instead of the IllegalStateError used for other breaches. An absent or
    // null runner is accepted and later reads as having no host.
    if (!runner->is_object()) throw platform::IllegalArgumentError("Element runner is not a JSON object");
    material->runner = runnerOf(*runner);
  }

  // Registration id and blob are both present or both absent, so code that has found an id can
  // count on the blob.
  if (material->registrationId.has_value() != material->blob.has_value()) unexpected();
  requireAttemptsAndLock(material->attempts, material->locked);
  return material;
}

}  // namespace vorla::family
