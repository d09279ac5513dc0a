/*
 * Converts between JSON records and the user and session types. The decoders read through small
 * helpers whose errors name the key but never its value, so no token ends up in a message. The
 * encoder writes a record the session decoder can read back, with the expiry under "expiresAt"
 * alone.
 */
#include "platform/backend/backend_session.hpp"

#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"

namespace platform {

namespace {

// The static null gives a missing key something to refer to after the call returns, and makes it
// look the same to callers as an explicit null.
const OrderedJson& member(const OrderedJson& json, const char* key) {
  static const OrderedJson null;
  auto it = json.find(key);
  return it == json.end() ? null : *it;
}

std::string requiredText(const OrderedJson& json, const char* key) {
  const auto& value = member(json, key);
  if (!value.is_string()) throw IllegalArgumentError(std::string("Missing or invalid text \"") + key + "\"");
  return value.get<std::string>();
}

std::optional<std::string> optionalText(const OrderedJson& json, const char* key) {
  const auto& value = member(json, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw IllegalArgumentError(std::string("Invalid text \"") + key + "\"");
  return value.get<std::string>();
}

// A number with a fraction part is refused even when it is whole: 3600 passes, 3600.0 throws.
std::optional<std::int64_t> optionalInteger(const OrderedJson& json, const char* key) {
  const auto& value = member(json, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_number_integer()) throw IllegalArgumentError(std::string("Invalid integer \"") + key + "\"");
  return value.get<std::int64_t>();
}

template <class T>
OrderedJson orNull(const std::optional<T>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

}  // namespace

BackendUser decodeBackendUser(const OrderedJson& json) {
  if (!json.is_object()) throw IllegalArgumentError("The user record is not an object");
  return BackendUser{requiredText(json, "id"), requiredText(json, "aud"), optionalText(json, "email"), json};
}

BackendSession decodeBackendSession(const OrderedJson& json) {
  if (!json.is_object()) throw IllegalArgumentError("The session record is not an object");
  BackendSession session;
  session.accessToken = requiredText(json, "access_token");
  session.refreshToken = requiredText(json, "refresh_token");
  session.providerRefreshToken = optionalText(json, "provider_refresh_token");
  session.providerToken = optionalText(json, "provider_token");
  auto expiresIn = optionalInteger(json, "expires_in");
  // A null "expires_in" also ends here, since optionalInteger reads null as absent.
  if (!expiresIn) throw IllegalArgumentError("Missing integer \"expires_in\"");
  session.expiresIn = *expiresIn;
  session.tokenType = requiredText(json, "token_type");
  const auto& user = member(json, "user");
  // A missing or null user is allowed, but a malformed one fails the whole session.
  if (!user.is_null()) session.user = decodeBackendUser(user);
  session.type = optionalText(json, "type");
  // The stored spelling wins when both are present. A null counts as absent, so "expiresAt": null
  // with "expires_at": 1800003600 gives 1800003600.
  session.expiresAt = optionalInteger(json, "expiresAt");
  // The backend's own reply names it "expires_at".
  if (!session.expiresAt) session.expiresAt = optionalInteger(json, "expires_at");
  return session;
}

OrderedJson encodeBackendSession(const BackendSession& session) {
  OrderedJson json = OrderedJson::object();
  json["access_token"] = session.accessToken;
  json["refresh_token"] = session.refreshToken;
  json["provider_refresh_token"] = orNull(session.providerRefreshToken);
  json["provider_token"] = orNull(session.providerToken);
  json["expires_in"] = session.expiresIn;
  json["token_type"] = session.tokenType;
  // The record is written, not the decoded fields: a change to `id` or `email` alone would be lost
  // on the next load.
  json["user"] = session.user ? session.user->record : OrderedJson(nullptr);
  json["type"] = orNull(session.type);
  json["expiresAt"] = orNull(session.expiresAt);
  return json;
}

}  // namespace platform
