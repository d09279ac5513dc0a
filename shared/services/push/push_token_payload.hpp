#pragma once
// The body of this device's PUSH_TOKEN record and the small values around it. The body is one
// compact JSON object; its keys, their order and the order in which a read checks them are
// shared with the party that sends the account's notifications.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"
#include "shared/services/storage/push.hpp"

namespace vorla::services {

enum class PushTokenState { ACTIVE, REVOKED };
// "active", "revoked".
std::string_view wire(PushTokenState state);
std::optional<PushTokenState> pushTokenStateFromWire(std::string_view text);

// What the push registration hands the records: the token never shows in the text form.
struct PushRegistration {
  std::string token;
  PushPlatform platform = PushPlatform::MACOS;
  std::optional<ApnsEnvironment> apnsEnvironment;
  std::string appVersion;
  std::optional<std::string> timeZone;

  bool operator==(const PushRegistration&) const = default;
  std::string toText() const;
};

enum class PushRegistrationResult {
  // A record was written.
  WRITTEN,
  // The stored record is current; nothing written.
  UNCHANGED,
  // This token was revoked for this device; nothing written.
  REFUSED_TOKEN,
};

class PushTokenPayload {
 public:
  // IllegalArgumentError "Failed requirement." unless the APNs environment is present exactly
  // when the platform uses APNs.
  PushTokenPayload(std::string deviceKeyId, std::string token, PushPlatform platform,
                   std::optional<ApnsEnvironment> apnsEnvironment, std::string appVersion, std::string createdAt,
                   std::string lastSeenAt, PushTokenState state, std::optional<std::string> timeZone,
                   std::optional<std::string> pushPublicKey);

  const std::string& deviceKeyId() const { return deviceKeyId_; }
  const std::string& token() const { return token_; }
  PushPlatform platform() const { return platform_; }
  const std::optional<ApnsEnvironment>& apnsEnvironment() const { return apnsEnvironment_; }
  const std::string& appVersion() const { return appVersion_; }
  const std::string& createdAt() const { return createdAt_; }
  const std::string& lastSeenAt() const { return lastSeenAt_; }
  PushTokenState state() const { return state_; }
  const std::optional<std::string>& timeZone() const { return timeZone_; }
  const std::optional<std::string>& pushPublicKey() const { return pushPublicKey_; }

  // The same record, revoked as of `lastSeenAt`.
  PushTokenPayload revoked(std::string lastSeenAt) const;

  // The UTF-8 bytes of the compact JSON body, keys in their fixed order; "apns_environment" is
  // null when absent, "time_zone" and "push_public_key" are left out when absent.
  platform::Bytes encode() const;
  // Reads a body. IllegalArgumentError on the first failing check, in the order version,
  // device_key_id, token, platform, apns_environment, app_version, created_at, last_seen_at,
  // state, the APNs rule; a missing or null required key fails with "missing " + key. Keys
  // outside the format are dropped.
  static PushTokenPayload decode(platform::ByteView body);
  // decode, absent instead of failing.
  static std::optional<PushTokenPayload> tryDecode(platform::ByteView body);

  bool operator==(const PushTokenPayload&) const = default;
  std::string toText() const { return "PushTokenPayload(REDACTED)"; }

 private:
  std::string deviceKeyId_;
  std::string token_;
  PushPlatform platform_;
  std::optional<ApnsEnvironment> apnsEnvironment_;
  std::string appVersion_;
  std::string createdAt_;
  std::string lastSeenAt_;
  PushTokenState state_;
  std::optional<std::string> timeZone_;
  std::optional<std::string> pushPublicKey_;
};

}  // namespace vorla::services
