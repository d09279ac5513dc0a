/*
 * Converts the push-token record between typed values and JSON bytes. Reading parses strictly,
 * checks the version, then takes the fields one by one and ends in the constructor, so a decoded
 * payload meets the same APNs rule as one built directly. tryDecode serves callers for whom an
 * unreadable record is simply absent. Reading accepts more than encode writes: a required text key
 * may hold a number or boolean, which is taken as text.
 */
#include "shared/services/push/push_token_payload.hpp"

#include <utility>

#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "platform/json/strict_parse.hpp"

namespace vorla::services {

namespace {

using platform::IllegalArgumentError;
using platform::OrderedJson;

// The library counts null and binary values as primitive too. Binary is ruled out here but null is
// not, so callers test for null themselves.
bool isPrimitive(const OrderedJson& value) { return value.is_primitive() && !value.is_binary(); }

// A primitive's content as text: a string's characters, a number or boolean as written.
std::string contentOf(const OrderedJson& value) {
  // Dumping a string would add quotes and escapes, hence the separate branch; the number 5 gives 5
  // and true gives true.
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// Null counts as missing, and an object or array is refused. An empty string passes, and a token
// given as the number 12 reads as the text 12.
std::string required(const OrderedJson& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) throw IllegalArgumentError(std::string("missing ") + key);
  if (!isPrimitive(*it)) throw IllegalArgumentError(std::string(key) + " is not a primitive");
  return contentOf(*it);
}

void checkVersion(const OrderedJson& object) {
  auto it = object.find("version");
  if (it == object.end()) throw IllegalArgumentError("missing version");
  if (!isPrimitive(*it) || it->is_null()) throw IllegalArgumentError("version is not a primitive");
  // An integer by its content: a number without fraction, or a text of digits.
  const std::string content = contentOf(*it);
  // Skips one leading sign, after which at least one digit must follow. A lone "-" fails because
  // digits and the size are both 1; 1.0 fails at its point.
  std::size_t digits = 0;
  if (!content.empty() && (content[0] == '-' || content[0] == '+')) digits = 1;
  bool integer = digits < content.size();
  for (std::size_t i = digits; i < content.size(); ++i) integer = integer && content[i] >= '0' && content[i] <= '9';
  if (!integer) throw IllegalArgumentError("version is not an integer");
  // Compared as text: 1, "1" and "+1" pass, while "01" counts as an integer but is unsupported.
  if (content != "1" && content != "+1") throw IllegalArgumentError("unsupported version " + content);
}

// For optional keys: a value of the wrong type counts as absent instead of failing the whole
// record.
std::optional<std::string> stringOnly(const OrderedJson& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string_view wire(PushTokenState state) { return state == PushTokenState::ACTIVE ? "active" : "revoked"; }

// The match is exact, so "Active" gives none.
std::optional<PushTokenState> pushTokenStateFromWire(std::string_view text) {
  if (text == "active") return PushTokenState::ACTIVE;
  if (text == "revoked") return PushTokenState::REVOKED;
  return std::nullopt;
}

std::string PushRegistration::toText() const { return "PushRegistration(" + std::string(wire(platform)) + ")"; }

PushTokenPayload::PushTokenPayload(std::string deviceKeyId, std::string token, PushPlatform platform,
                                   std::optional<ApnsEnvironment> apnsEnvironment, std::string appVersion,
                                   std::string createdAt, std::string lastSeenAt, PushTokenState state,
                                   std::optional<std::string> timeZone, std::optional<std::string> pushPublicKey)
    : deviceKeyId_(std::move(deviceKeyId)),
      token_(std::move(token)),
      platform_(platform),
      apnsEnvironment_(apnsEnvironment),
      appVersion_(std::move(appVersion)),
      createdAt_(std::move(createdAt)),
      lastSeenAt_(std::move(lastSeenAt)),
      state_(state),
      timeZone_(std::move(timeZone)),
      pushPublicKey_(std::move(pushPublicKey)) {
  // Both sides are booleans, so this catches an APNs platform without an environment as well as
  // another platform with one.
  if (apnsEnvironment_.has_value() != usesApns(platform_)) throw IllegalArgumentError();
}

// The copy skips the constructor's check, which still holds because platform and environment do
// not change. The token stays too, which lets registerDevice recognise and refuse it later.
PushTokenPayload PushTokenPayload::revoked(std::string lastSeenAt) const {
  PushTokenPayload copy = *this;
  copy.lastSeenAt_ = std::move(lastSeenAt);
  copy.state_ = PushTokenState::REVOKED;
  return copy;
}

platform::Bytes PushTokenPayload::encode() const {
  // The ordered type keeps keys as inserted, so the order of these assignments is the order in the
  // bytes; moving a line changes the format.
  OrderedJson body = OrderedJson::object();
  body["version"] = 1;
  body["device_key_id"] = deviceKeyId_;
  body["token"] = token_;
  body["platform"] = std::string(wire(platform_));
  body["apns_environment"] = apnsEnvironment_ ? OrderedJson(std::string(wire(*apnsEnvironment_))) : OrderedJson();
  body["app_version"] = appVersion_;
  body["created_at"] = createdAt_;
  body["last_seen_at"] = lastSeenAt_;
  body["state"] = std::string(wire(state_));
  platform::putIfPresent(body, "time_zone", timeZone_);
  platform::putIfPresent(body, "push_public_key", pushPublicKey_);
  const std::string text = platform::toJsonText(body);
  return platform::Bytes(text.begin(), text.end());
}

PushTokenPayload PushTokenPayload::decode(platform::ByteView body) {
  OrderedJson object;
  try {
    object = platform::parseStrict(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  } catch (const std::exception& error) {
    // One fixed message replaces the parser's own, so no piece of the body, such as the token,
    // reaches the error text.
    throw IllegalArgumentError("not a JSON object");
  }
  if (!object.is_object()) throw IllegalArgumentError("not a JSON object");
  checkVersion(object);
  // Read here but judged only after the platform, which keeps the order of checks. Null, an object
  // or an array counts as no environment, and the constructor then refuses that for an APNs
  // platform.
  std::optional<std::string> environmentText;
  if (auto it = object.find("apns_environment"); it != object.end() && !it->is_null() && isPrimitive(*it)) {
    environmentText = contentOf(*it);
  }
  // Each required value gets its own statement because C++ leaves the evaluation order of function
  // arguments open, and the first failing key must decide the error.
  std::string deviceKeyId = required(object, "device_key_id");
  std::string token = required(object, "token");
  const std::optional<PushPlatform> platform = pushPlatformFromWire(required(object, "platform"));
  if (!platform) throw IllegalArgumentError("unknown platform");
  std::optional<ApnsEnvironment> environment;
  if (environmentText) {
    environment = apnsEnvironmentFromWire(*environmentText);
    if (!environment) throw IllegalArgumentError("unknown apns_environment");
  }
  std::string appVersion = required(object, "app_version");
  std::string createdAt = required(object, "created_at");
  std::string lastSeenAt = required(object, "last_seen_at");
  const std::optional<PushTokenState> state = pushTokenStateFromWire(required(object, "state"));
  if (!state) throw IllegalArgumentError("unknown state");
  return PushTokenPayload(std::move(deviceKeyId), std::move(token), *platform, environment, std::move(appVersion),
                          std::move(createdAt), std::move(lastSeenAt), *state, stringOnly(object, "time_zone"),
                          stringOnly(object, "push_public_key"));
}

std::optional<PushTokenPayload> PushTokenPayload::tryDecode(platform::ByteView body) {
  try {
    return decode(body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vorla::services
